#include "Engine/serializer/yaml_document.h"
#include "Engine/serializer/yaml_parser.h"
#include "Engine/serializer/yaml_scalars.h"

#include "Base/utf8.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

// A text form of a tree for comparisons: kinds, texts and tags. Untagged scalars show no tag, whichever
// quoting gave them, because "?" and "!" mean the same to every reader.
std::string dump(YamlNode node) {
    std::string out;
    std::vector<std::pair<YamlNode, int>> pending{{node, 0}};
    while (!pending.empty()) {
        auto [current, depth] = pending.back();
        pending.pop_back();
        out.append(static_cast<std::size_t>(depth), ' ');
        std::string tag(current.tag());
        if (tag == "?" || tag == "!") {
            tag.clear();
        }
        switch (current.kind()) {
        case YamlNodeKind::Null:
            out += "null\n";
            break;
        case YamlNodeKind::Scalar:
            out += "scalar <" + std::string(current.scalar()) + "> " + tag + "\n";
            break;
        case YamlNodeKind::Sequence:
            out += "sequence " + tag + "\n";
            break;
        case YamlNodeKind::Map:
            out += "map " + tag + "\n";
            break;
        default:
            out += "undefined\n";
            break;
        }
        std::vector<YamlNode> children;
        for (YamlNode child : current.children()) {
            children.push_back(child);
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.emplace_back(*it, depth + 1);
        }
    }
    return out;
}

// --- Scalars -----------------------------------------------------------------------------------------------

TEST(YamlScalars, ConversionsAgreeWithYamlCpp) {
    const char* const texts[] = {"0",
                                 "12",
                                 "007",
                                 "08",
                                 "0x1F",
                                 "0X1f",
                                 "0x",
                                 "-12",
                                 "+12",
                                 "-0",
                                 " 5",
                                 "5 ",
                                 "5\n",
                                 "5x",
                                 "",
                                 "-",
                                 "+",
                                 "1.5",
                                 ".5",
                                 "5.",
                                 ".",
                                 "1e3",
                                 "1E-3",
                                 "1e",
                                 "1e+",
                                 "-1.5",
                                 "+.5",
                                 "1.2.3",
                                 ".inf",
                                 "-.Inf",
                                 "+.INF",
                                 ".nan",
                                 "inf",
                                 "nan",
                                 "NaN",
                                 "1e400",
                                 "-1e400",
                                 "1e-400",
                                 "4.9e-324",
                                 "18446744073709551615",
                                 "18446744073709551616",
                                 "9223372036854775807",
                                 "9223372036854775808",
                                 "-9223372036854775808",
                                 "-9223372036854775809",
                                 "0x8000000000000000",
                                 "-0x10",
                                 "true",
                                 "True",
                                 "TRUE",
                                 "tRUE",
                                 "yes",
                                 "Y",
                                 "n",
                                 "off",
                                 "On",
                                 "OFF",
                                 "no",
                                 "NO",
                                 "nO",
                                 "1",
                                 "y "};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("text <") + text + ">");
        const YAML::Node node(text);
        unsigned long long u = 0;
        EXPECT_EQ(YAML::convert<unsigned long long>::decode(node, u), parseYamlUnsigned(text).has_value());
        if (auto parsed = parseYamlUnsigned(text)) {
            EXPECT_EQ(*parsed, u);
        }
        long long s = 0;
        EXPECT_EQ(YAML::convert<long long>::decode(node, s), parseYamlSigned(text).has_value());
        if (auto parsed = parseYamlSigned(text)) {
            EXPECT_EQ(*parsed, s);
        }
        double d = 0;
        EXPECT_EQ(YAML::convert<double>::decode(node, d), parseYamlDouble(text).has_value());
        if (auto parsed = parseYamlDouble(text); parsed && !std::isnan(d)) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(d));
        }
        bool b = false;
        EXPECT_EQ(YAML::convert<bool>::decode(node, b), parseYamlBool(text).has_value());
        if (auto parsed = parseYamlBool(text)) {
            EXPECT_EQ(*parsed, b);
        }
    }
}

TEST(YamlScalars, EveryDoubleReadsBackExactly) {
    std::mt19937_64 random(7);
    std::vector<double> numbers = {0.0,
                                   -0.0,
                                   1.0,
                                   0.1 + 0.2,
                                   1e20,
                                   2.5e-7,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::lowest(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 20000; ++i) {
        double number = std::bit_cast<double>(random());
        if (!std::isnan(number)) {
            numbers.push_back(number);
        }
    }
    char buffer[kYamlNumberBufferSize];
    for (double number : numbers) {
        const std::string text(formatYamlDouble(number, buffer));
        auto parsed = parseYamlDouble(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(number)) << text;
    }
    EXPECT_EQ(formatYamlDouble(std::numeric_limits<double>::quiet_NaN(), buffer), ".nan");
    EXPECT_TRUE(std::isnan(*parseYamlDouble(".nan")));
    EXPECT_EQ(formatYamlDouble(2.0, buffer), "2");
    // An exponent form gets a fraction, which YAML 1.1 readers need to take it as a float.
    EXPECT_EQ(formatYamlDouble(1e20, buffer), "1.0e+20");
    EXPECT_EQ(formatYamlDouble(-1e-7, buffer), "-1.0e-07");
    EXPECT_EQ(formatYamlDouble(2.5e-7, buffer), "2.5e-07");
    EXPECT_EQ(formatYamlDouble(std::numeric_limits<double>::lowest(), buffer), "-1.7976931348623157e+308");
    EXPECT_EQ(formatYamlDouble(-std::numeric_limits<double>::infinity(), buffer), "-.inf");
}

// A locale whose decimal point is a comma, as a desktop session may set it.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(YamlScalars, IgnoreTheProcessLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    char buffer[kYamlNumberBufferSize];
    const std::string text(formatYamlDouble(1234.5, buffer));
    const auto parsed = parseYamlDouble("1234.5");
    const auto grouped = parseYamlUnsigned("1.234");
    std::locale::global(previous);
    EXPECT_EQ(text, "1234.5");
    EXPECT_EQ(parsed, 1234.5);
    EXPECT_FALSE(grouped.has_value());
}

// --- Loading ----------------------------------------------------------------------------------------------

struct LoadCase {
    const char* name;
    const char* text;
};

const LoadCase kLoadCases[] = {
    {"nulls", "a: ~\nb: null\nc: Null\nd:\ne: NULL\nf: nULL\ng: \"~\"\n"},
    {"tags", "h: !float ~\ni: !!int 5\nj: !<!float> 2\nk: !<tag:yaml.org,2002:str> x\nl: !str 12\n"},
    {"quoting", "l: 'it''s'\nm: \"\\x41\\u00e9\\t\\N\\L\\P\\_\\/\\\\\\\"\\0\\e\\ \"\nt: \"a: b\"\n\"\": 3\n"},
    {"plain texts", "o: \xC3\xA9\np: -1.5\nq: -x\nr: a b c\ns: http://x.y\nkey with spaces: value\n"},
    {"null keys", "~: 4\nnull: 5\n"},
    {"sequences", "- a\n- b:\n    c: 1\n  d: 2\n-\n  - 1\n  - 2\n- []\n- {}\n- ~\n-\n- !str 12\n"},
    {"indentless sequence", "a:\n- x\n- y\nb:\n  - z\nc: 1\n"},
    {"compact maps", "-   a: 1\n    b: 2\n-   c\n"},
    {"duplicate keys", "a: 1\na: 2\n"},
    {"blank lines", "a: 1\n\n\nb:\n\n  c: 2\n"},
    {"comment lines", "# head\na:\n  # inside\n  b: 1\n# between, less indented\n  c: 2\nd:\n    # deeper\n- x\n#\n"},
    {"comment line inside a scalar's lines", "a: b\n  # c\n  d\n"},
    {"comment line inside a quoted scalar", "a: \"x\n  # y\n  z\"\n"},
    {"graph shape", "_version: 112\nroot:\n  patch:\n    id: 1\n    inports:\n      - port:\n          id: "
                    "2\n          typeInfo:\n"
                    "            type: float\n    subpatches:\n    - patch:\n        id: 3\n"},
    {"flat flow sequences", "a: [1, 2]\np: [30, -8]\nq: [ 1.5 ,2,x_y ]\n- [a]\n"},
    {"flat flow sequence items", "- [0, 0]\n- [null, ~, true, -x, +1, .5]\n-   k: [1]\n"},
    // Texts that the fast reader leaves to yaml-cpp; the result must still be yaml-cpp's.
    {"flow sequence", "a: [1, \"2\"]\n"},
    {"nested flow sequence", "a: [1, [2]]\n"},
    {"flow sequence, empty item", "a: [1,, 2]\nb: [1, ]\n"},
    {"flow sequence and comment", "a: [1, 2] # c\n"},
    {"flow sequence of indicators", "a: [-, 1]\nb: [., 2]\nc: [a: 1]\nd: [a b]\n"},
    {"flow sequence, unclosed", "a: [1, 2\nb: 3]\n"},
    {"comment", "a: 1 # note\n"},
    {"anchor", "a: &x 1\nb: *x\n"},
    {"multi-line plain", "a: b\n  c\n"},
    {"multi-line quoted", "a: 'x\n  y'\n"},
    {"nested compact sequence", "- - x\n"},
    {"explicit key", "? \"k\"\n: 1\n"},
    {"tag without value", "a: !float\nb: 1\n"},
    {"bad indentation", "a:\n    b: 1\n  c: 2\n"},
    {"bad escape", "a: \"\\u12\"\n"},
    {"surrogate escape", "a: \"\\uD800\"\n"},
    {"second document", "a: 1\n---\nb: [\n"},
    {"top-level scalar", "x\n"},
    {"indented top level", " a: 1\n"},
    {"carriage returns", "a: 1\r\nb: 2\r\n"},
    {"tabs", "a:\t1\n"},
    {"long implicit key", nullptr},
};

TEST(YamlLoader, FastReaderAgreesWithYamlCpp) {
    for (const LoadCase& loadCase : kLoadCases) {
        SCOPED_TRACE(loadCase.name);
        const std::string text = loadCase.text ? loadCase.text : std::string(1100, 'k') + ": 1\n";
        const YamlLoadResult slow = loadYamlWithYamlCpp(text);
        YamlDocument fast;
        if (loadYamlFast(text, fast)) {
            ASSERT_TRUE(slow.ok()) << slow.error;
            EXPECT_EQ(dump(fast.root()), dump(slow.document.root()));
        }
        const YamlLoadResult either = loadYaml(text);
        EXPECT_EQ(either.ok(), slow.ok());
        if (either.ok()) {
            EXPECT_EQ(dump(either.document.root()), dump(slow.document.root()));
        }
    }
}

TEST(YamlLoader, FastReaderTakesFlatFlowSequencesOnly) {
    // Positions as generators and other tools write them stay on the fast road; every other flow
    // collection goes to yaml-cpp (the agreement with yaml-cpp is checked with the cases above).
    struct Case {
        const char* text;
        bool fast;
    };
    for (const Case& c :
         {Case{"position: [30, -8]\n", true}, Case{"- [1.5, x_y, null]\n", true},
          Case{"a: [1, [2]]\n", false}, Case{"a: [\"1\"]\n", false}, Case{"a: [1, ]\n", false},
          Case{"a: [-, 1]\n", false}, Case{"a: [1] # c\n", false}, Case{"a: [a b]\n", false}}) {
        SCOPED_TRACE(c.text);
        YamlDocument fast;
        EXPECT_EQ(loadYamlFast(c.text, fast), c.fast);
    }
}

// Whole-line comments stay on the fast road (a graph of comments is not read twice); the cases above check
// that it reads them as yaml-cpp does.
TEST(YamlLoader, FastReaderTakesCommentLines) {
    YamlDocument fast;
    EXPECT_TRUE(loadYamlFast("# head\na:\n  # inside\n  b: 1\n# less indented\n  c: 2\n", fast));
    EXPECT_EQ(fast.root()["a"]["c"].scalar(), "2");
    EXPECT_FALSE(loadYamlFast("a: b\n  # c\n  d\n", fast));
}

TEST(YamlLoader, GivesScalarsTheirResolvedTags) {
    const YamlLoadResult loaded = loadYaml("a: !<!float> 2\nb: !!int 5\nc: \"q\"\nd: p\ne: ~\n");
    ASSERT_TRUE(loaded.ok());
    const YamlNode root = loaded.document.root();
    EXPECT_EQ(root["a"].tag(), "!float");
    EXPECT_EQ(root["b"].tag(), "tag:yaml.org,2002:int");
    EXPECT_EQ(root["c"].tag(), "!");
    EXPECT_EQ(root["d"].tag(), "?");
    EXPECT_TRUE(root["e"].isNull());
    EXPECT_FALSE(root["f"].isDefined());
    EXPECT_THROW(root["a"]["x"], YamlReadError);
}

TEST(YamlLoader, RefusesMalformedText) {
    for (const char* text : {"a: [1, 2\n", "a: b: c\n", "a: 1\n b: 2\n c", "{a: 1, b}: [", "]\n", "a: *y\n",
                             "a:\n  - 1\n  b: 2\n"}) {
        SCOPED_TRACE(text);
        const YamlLoadResult loaded = loadYaml(text);
        EXPECT_FALSE(loaded.ok());
        EXPECT_FALSE(loaded.document.root().isDefined());
    }
}

// The yaml-cpp parser recurses per level and stops at its own limit; its road ends there. The fast road
// reads the block style that the writer produces as deep as the writer goes, and no deeper.
TEST(YamlLoader, BoundsNesting) {
    auto flow = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto block = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i + 1 < depth; ++i) {
            text += std::string(i, ' ') + "a:\n";
        }
        return text + std::string(depth - 1, ' ') + "x\n";
    };
    EXPECT_TRUE(loadYaml(flow(kYamlMaxDepth)).ok());
    EXPECT_FALSE(loadYaml(flow(kYamlMaxDepth + 1)).ok());
    EXPECT_TRUE(loadYaml(block(kYamlMaxDepth)).ok());
    EXPECT_EQ(yamlDepth(loadYaml(block(kYamlMaxDepth)).document.root()), kYamlMaxDepth);
    EXPECT_FALSE(loadYaml(block(kYamlMaxDepth + 1)).ok());
    // What the writer writes, nested maps in its own style, reads on the fast road to the writer's limit.
    const auto written = [](std::size_t depth) {
        YamlDocument document;
        const std::uint32_t top = document.addMap();
        std::uint32_t at = top;
        for (std::size_t level = 2; level < depth; ++level) {
            const std::uint32_t inner = document.addMap();
            document.set(at, "a", inner);
            at = inner;
        }
        document.set(at, "a", document.addPlainScalar("x"));
        document.setRoot(top);
        return emitYaml(document);
    };
    std::size_t deepest = 0;
    for (std::size_t depth = kYamlMaxWrittenDepth - 3; depth <= kYamlMaxWrittenDepth + 1; ++depth) {
        const YamlText text = written(depth);
        ASSERT_EQ(text.depth, depth);
        if (loadYaml(text.text()).ok()) {
            deepest = depth;
        }
    }
    // (A line is refused when what it opens could lie beyond the limit, a level early; the composition
    // writer checks that the fast road reads what it wrote.)
    ASSERT_GE(deepest, kYamlMaxWrittenDepth - 1);
    EXPECT_LE(deepest, kYamlMaxWrittenDepth);
    EXPECT_EQ(yamlDepth(loadYaml(written(deepest).text()).document.root()), deepest);
    EXPECT_EQ(loadYaml(written(kYamlMaxWrittenDepth + 1).text()).error,
              "the document nests deeper than 2304 levels");
    // Both roads name their limit (yaml-cpp itself would call the text a "bad file").
    const std::string tooDeep = "the document nests deeper than 499 levels";
    EXPECT_EQ(loadYaml(flow(kYamlMaxDepth + 1)).error, tooDeep);
    EXPECT_EQ(loadYaml(block(kYamlMaxDepth + 1)).error, tooDeep);
    EXPECT_EQ(loadYaml(flow(200000)).error, tooDeep);
    EXPECT_EQ(
        loadYaml("a: &x [[[1]]]\nb: " + flow(kYamlMaxDepth - 2).insert(kYamlMaxDepth - 2, "*x") + "\n").error,
        tooDeep);
    EXPECT_FALSE(loadYaml(flow(200000)).ok());
    std::string dashes;
    for (int i = 0; i < 100000; ++i) {
        dashes += "- ";
    }
    EXPECT_FALSE(loadYaml(dashes + "x\n").ok());
}

// A document is bounded by what it weighs, not by the length of its text: "0," is two bytes but an item of
// a list, and a dense list of them would take a hundred times its text once read. Both roads stop at the
// limit with one reason, and a document right at the limit reads.
TEST(YamlLoader, BoundsTheWeightADocumentHolds) {
    const auto tooMany = [](std::size_t limit) {
        return "the graph is too large: it weighs more than " + std::to_string(limit) +
               " values, keys and lists (an item of a list counting " + std::to_string(kYamlItemWeight) +
               ", a text one more for every " + std::to_string(kYamlTextBytesPerNode) + " bytes)";
    };
    // Each text holds items under the key "a" weighing at most `units` together (the root, the key and the
    // list weigh three more); `step` is what one item more weighs.
    const auto flatFlow = [](std::size_t units) {
        std::string text = "a: [";
        for (std::size_t i = 1; i < units / kYamlItemWeight; ++i) {
            text += "0,";
        }
        return text + "0]\n";
    };
    const struct {
        const char* name;
        std::function<std::string(std::size_t)> text;
        std::size_t limit;
        std::size_t step;
    } cases[] = {
        {"flat flow list (fast road), at the documents' own limit", flatFlow, kYamlMaxNodes, kYamlItemWeight},
        {"flat flow list (fast road)", flatFlow, 1000, kYamlItemWeight},
        {"flow list with a quoted item (yaml-cpp road)",
         [](std::size_t units) {
             std::string text = "a: ['q'";
             for (std::size_t i = 1; i < units / kYamlItemWeight; ++i) {
                 text += ",0";
             }
             return text + "]\n";
         },
         1000, kYamlItemWeight},
        {"block list",
         [](std::size_t units) {
             std::string text = "a:\n";
             for (std::size_t i = 0; i < units / kYamlItemWeight; ++i) {
                 text += "- 0\n";
             }
             return text;
         },
         1000, kYamlItemWeight},
        {"one long text",
         [](std::size_t units) {
             return "a: [" + std::string(kYamlTextBytesPerNode * (units - kYamlItemWeight), 'x') + "]\n";
         },
         1000, 1},
        {"texts of 63 bytes, each counting one more for every 8 bytes",
         [](std::size_t units) {
             const std::size_t weight = kYamlItemWeight + 63 / kYamlTextBytesPerNode;
             std::string text = "a: [";
             for (std::size_t i = 0; i < units / weight; ++i) {
                 text += "'" + std::string(63, 'x') + "',";
             }
             for (std::size_t i = 0; i < units % weight / kYamlItemWeight; ++i) {
                 text += "0,";
             }
             text.back() = ']';
             return text + "\n";
         },
         1000, kYamlItemWeight + 63 / kYamlTextBytesPerNode},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const YamlLoadResult fits = loadYaml(each.text(each.limit - 3), each.limit);
        ASSERT_TRUE(fits.ok()) << fits.error;
        const YamlLoadResult beyond = loadYaml(each.text(each.limit - 3 + each.step), each.limit);
        EXPECT_EQ(beyond.error, tooMany(each.limit));
        EXPECT_FALSE(beyond.document.root().isDefined());
    }
    // The nodes of a patch tree weigh one each: a map of as many entries as a list's items weighs less.
    std::string entries = "a:\n";
    for (std::size_t i = 0; i < 300; ++i) {
        entries += "  k" + std::to_string(i) + ": 0\n";
    }
    EXPECT_TRUE(loadYaml(entries, 1000).ok());
    EXPECT_FALSE(loadYaml(flatFlow(kYamlItemWeight * 300), 1000).ok());
    // An alias's copy weighs as much as what it copies.
    const std::string text400(kYamlTextBytesPerNode * 400, 'x');
    const YamlLoadResult copied = loadYaml("a: &x [" + text400 + "]\nb: *x\n", 1000);
    ASSERT_TRUE(copied.ok()) << copied.error;
    const std::string text500(kYamlTextBytesPerNode * 500, 'x');
    EXPECT_EQ(loadYaml("a: &x [" + text500 + "]\nb: *x\n", 1000).error, tooMany(1000));
}

TEST(YamlLoader, RefusesAliasCyclesAndExplosions) {
    const YamlLoadResult cycle = loadYaml("a: &x [1, *x]\n");
    EXPECT_FALSE(cycle.ok());
    EXPECT_NE(cycle.error.find("contains it"), std::string::npos) << cycle.error;

    std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char level = 'b'; level <= 'k'; ++level) {
        std::string previous(1, static_cast<char>(level - 1));
        laughs += std::string(1, level) + ": &" + level + " [";
        for (int i = 0; i < 10; ++i) {
            laughs += (i ? ", *" : "*") + previous;
        }
        laughs += "]\n";
    }
    EXPECT_FALSE(loadYaml(laughs).ok());

    const YamlLoadResult shared = loadYaml("a: &x {k: [1, 2]}\nb: *x\n");
    ASSERT_TRUE(shared.ok()) << shared.error;
    EXPECT_EQ(dump(shared.document.root()["b"]), dump(shared.document.root()["a"]));
}

// The line of every node in document order: the lines that read errors name.
std::vector<std::uint32_t> linesOf(YamlNode node) {
    std::vector<std::uint32_t> lines;
    std::vector<YamlNode> pending{node};
    while (!pending.empty()) {
        const YamlNode current = pending.back();
        pending.pop_back();
        lines.push_back(current.line());
        std::vector<YamlNode> children;
        for (YamlNode child : current.children()) {
            children.push_back(child);
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return lines;
}

TEST(YamlLoader, NodesKnowTheLinesTheyStartOn) {
    // Plain, quoted and escaped scalars, nulls, empty and block collections, and a value left empty.
    const std::string text = "a: 1\nb:\n  c: \"q\\tr\"\n  d: 'it''s'\n  e: ~\n  f:\n  g: []\n"
                             "h:\n- x\n- k: v\n  m: {}\n";
    const std::vector<std::uint32_t> lines = {1, 1, 1, 2, 3, 3, 3,  4,  4,  5,  5, 6,
                                              7, 7, 7, 8, 9, 9, 10, 10, 10, 11, 11};
    YamlDocument fast;
    ASSERT_TRUE(loadYamlFast(text, fast));
    EXPECT_EQ(linesOf(fast.root()), lines);
    const YamlLoadResult slow = loadYamlWithYamlCpp(text);
    ASSERT_TRUE(slow.ok()) << slow.error;
    EXPECT_EQ(linesOf(slow.document.root()), lines);

    // A copy that an alias makes keeps the lines of what it copies.
    const YamlLoadResult aliased = loadYaml("a: &x\n  k: [1,\n    \"2\"]\nb: *x\n");
    ASSERT_TRUE(aliased.ok()) << aliased.error;
    EXPECT_EQ(linesOf(aliased.document.root()["b"]), linesOf(aliased.document.root()["a"]));
    EXPECT_EQ(linesOf(aliased.document.root()["a"]), (std::vector<std::uint32_t>{1, 2, 2, 2, 3}));

    const YamlDocument* const readByEachRoad[] = {&fast, &slow.document};
    for (const YamlDocument* document : readByEachRoad) {
        try {
            (void)document->root()["b"]["d"]["z"];
            ADD_FAILURE() << "a scalar gave an entry";
        } catch (const YamlReadError& error) {
            EXPECT_NE(std::string(error.what()).find("(line 4)"), std::string::npos) << error.what();
        }
    }
}

TEST(YamlDocument, AppendsToCollectionsItRead) {
    YamlLoadResult loaded = loadYaml("a:\n- 1\n- 2\nb: []\n");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    YamlDocument& document = loaded.document;
    const std::uint32_t items = document.root()["a"].index();
    document.append(items, document.addScalar("3"));
    document.append(items, document.addScalar("4"));
    document.append(document.root()["b"].index(), document.addScalar("5"));
    EXPECT_EQ(dump(document.root()), dump(loadYaml("a: [1, 2, 3, 4]\nb: [5]\n").document.root()));
}

TEST(YamlLoader, SurvivesArbitraryBytes) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 300; ++i) {
        std::string text(random() % 200, '\0');
        for (char& c : text) {
            c = static_cast<char>(random());
        }
        (void)loadYaml(text);
    }
    (void)loadYaml(std::string("\0\0\0\0a: 1", 9));
    (void)loadYaml("\xFF\xFE\x00a");
}

// --- Emitting ---------------------------------------------------------------------------------------------

const char* const kTexts[] = {"",
                              "~",
                              "null",
                              "Null",
                              "NULL",
                              "a",
                              "a b",
                              "12",
                              "-12",
                              "1.5",
                              ".5",
                              "1e3",
                              "true",
                              "- x",
                              "-x",
                              "a: b",
                              "a:b",
                              "#x",
                              "x #y",
                              "it's",
                              "\"q\"",
                              "\\",
                              "[x",
                              "x]",
                              "{}",
                              "[]",
                              ",",
                              ":",
                              "?",
                              "? x",
                              "!x",
                              "&a",
                              "*a",
                              "|",
                              "> x",
                              "%x",
                              "@x",
                              "`x",
                              "...",
                              "---",
                              "--- x",
                              "\xC3\xA9",
                              "\xE6\x97\xA5",
                              "\x01",
                              "\t",
                              "\n",
                              "a\nb",
                              " lead",
                              "trail ",
                              " ",
                              "\xC2\x85",
                              "\xE2\x80\xA8",
                              "\xEF\xBB\xBF",
                              "0x1F",
                              "007",
                              "+5",
                              ".inf",
                              "!<!float>",
                              "a\x7F"};
const char* const kTags[] = {"", "", "", "!float", "!int", "!id", "!str"};

std::string randomText(std::mt19937_64& random) {
    const std::size_t count = sizeof kTexts / sizeof *kTexts;
    if (random() % 4 != 0) {
        return kTexts[random() % count];
    }
    std::string text;
    for (std::uint64_t parts = random() % 6; parts > 0; --parts) {
        text += kTexts[random() % count];
    }
    return text;
}

std::uint32_t randomNode(YamlDocument& document, std::mt19937_64& random, int depth) {
    const std::uint64_t kind = depth > 6 ? random() % 4 : random() % 10;
    if (kind < 3) {
        std::uint32_t node = document.addScalar(randomText(random));
        document.setTag(node, document.internTag(kTags[random() % 7]));
        return node;
    }
    if (kind == 3) {
        return document.addNull();
    }
    if (kind < 7) {
        std::uint32_t sequence = document.addSequence();
        for (std::uint64_t n = random() % 4; n > 0; --n) {
            document.append(sequence, randomNode(document, random, depth + 1));
        }
        return sequence;
    }
    std::uint32_t map = document.addMap();
    for (std::uint64_t n = random() % 4; n > 0; --n) {
        const std::string key = random() % 100 == 0 ? std::string(1100, 'k') : randomText(random);
        document.setCopied(map, key, randomNode(document, random, depth + 1));
    }
    return map;
}

YamlDocument randomDocument(std::mt19937_64& random) {
    YamlDocument document;
    const bool isMap = random() % 2 == 0;
    std::uint32_t root = isMap ? document.addMap() : document.addSequence();
    for (std::uint64_t n = 1 + random() % 5; n > 0; --n) {
        if (isMap) {
            document.setCopied(root, randomText(random), randomNode(document, random, 1));
        } else {
            document.append(root, randomNode(document, random, 1));
        }
    }
    document.setRoot(root);
    return document;
}

TEST(YamlEmitter, EveryTreeReadsBackTheSameOnBothRoads) {
    std::mt19937_64 random(12345);
    int fastRoad = 0;
    for (int i = 0; i < 1500; ++i) {
        const YamlDocument document = randomDocument(random);
        const std::string text = emitYaml(document).text();
        const YamlLoadResult slow = loadYamlWithYamlCpp(text);
        ASSERT_TRUE(slow.ok()) << slow.error << "\n" << text;
        EXPECT_EQ(dump(slow.document.root()), dump(document.root())) << text;
        YamlDocument fast;
        if (loadYamlFast(text, fast)) {
            ++fastRoad;
            EXPECT_EQ(dump(fast.root()), dump(document.root())) << text;
        }
    }
    // Only long keys (explicit notation) leave the fast road.
    EXPECT_GT(fastRoad, 1300);
}

// Writes each deferred value by copying the node of the original document that it stands for into a
// document of its own, whose values are deferred in turn: every value but the root's keys goes through it.
class CopyingDeferredValues final : public YamlDeferredValues {
  public:
    explicit CopyingDeferredValues(const YamlDocument& original) : original_(original) {}

    std::size_t write(const void* payload, YamlValuePosition position,
                      std::vector<std::uint8_t>& out) override {
        ++calls;
        YamlDocument part;
        const std::uint32_t copy =
            copyDeferringValues(part, YamlNode(&original_, *static_cast<const std::uint32_t*>(payload)));
        return emitYamlValue(part, copy, position, out, this);
    }

    std::uint32_t copyDeferringValues(YamlDocument& to, YamlNode node) {
        switch (node.kind()) {
        case YamlNodeKind::Scalar:
            return to.addScalar(node.scalar(), node.tag());
        case YamlNodeKind::Sequence:
        case YamlNodeKind::Map: {
            const bool map = node.isMap();
            const std::uint32_t collection = map ? to.addMap() : to.addSequence();
            bool key = map;
            for (YamlNode child : node.children()) {
                to.append(collection,
                          key ? to.addScalar(child.scalar(), child.tag())
                              : to.addDeferred(&payloads_.emplace_back(child.index()), child.kind()));
                key = map && !key;
            }
            return collection;
        }
        default:
            return to.addNull();
        }
    }

    int calls = 0;

  private:
    const YamlDocument& original_;
    std::deque<std::uint32_t> payloads_; // stable addresses
};

TEST(YamlEmitter, DeferredValuesWriteAsTheNodesInTheirPlace) {
    std::mt19937_64 random(777);
    for (int i = 0; i < 500; ++i) {
        const YamlDocument original = randomDocument(random);
        CopyingDeferredValues deferred(original);
        YamlDocument outline;
        outline.setRoot(deferred.copyDeferringValues(outline, original.root()));
        const YamlText expected = emitYaml(original);
        const YamlText written = emitYaml(outline, &deferred);
        ASSERT_EQ(written.text(), expected.text());
        EXPECT_EQ(written.depth, expected.depth) << expected.text();
        EXPECT_EQ(deferred.calls > 0, original.root().size() > 0);
    }
}

// Damaged emitter output: whatever the fast reader takes, it must read as yaml-cpp does.
TEST(YamlLoader, FastReaderNeverDisagreesOnDamagedText) {
    const char* const insertions[] = {" ",  "  ", "\n",  "-",          "- ", ":",    ": ", "#",    " #",
                                      "\"", "'",  "!",   "!<!float> ", "~",  "[",    "]",  "{",    "}",
                                      ",",  "?",  "&a ", "*a",         "x",  "\n  ", "\\", "\\x4", "0"};
    std::mt19937_64 random(99);
    for (int i = 0; i < 4000; ++i) {
        std::string text = emitYaml(randomDocument(random)).text();
        for (std::uint64_t n = 1 + random() % 3; n > 0 && !text.empty(); --n) {
            const std::size_t position = random() % text.size();
            switch (random() % 3) {
            case 0:
                text.erase(position, 1 + random() % 3);
                break;
            case 1:
                text.insert(position, insertions[random() % (sizeof insertions / sizeof *insertions)]);
                break;
            default: {
                const std::size_t lineStart = text.rfind('\n', position);
                text.insert(lineStart == std::string::npos ? 0 : lineStart + 1, random() % 2 ? " " : "  ");
            }
            }
        }
        YamlDocument fast;
        if (loadYamlFast(text, fast)) {
            const YamlLoadResult slow = loadYamlWithYamlCpp(text);
            ASSERT_TRUE(slow.ok()) << slow.error << "\n" << text;
            ASSERT_EQ(dump(fast.root()), dump(slow.document.root())) << text;
        }
    }
}

TEST(YamlEmitter, WritesTheUsualBlockStyle) {
    YamlDocument document;
    std::uint32_t root = document.addMap();
    std::uint32_t list = document.addSequence();
    std::uint32_t entry = document.addMap();
    document.set(entry, "x", document.addScalar("1"));
    document.set(entry, "y", document.addScalar("2", kYamlFloatTag));
    document.append(list, entry);
    document.append(list, document.addNull());
    document.set(root, "list", list);
    document.set(root, "empty", document.addMap());
    document.set(root, "null", document.addScalar("null"));
    document.setRoot(root);
    EXPECT_EQ(emitYaml(document).text(),
              "list:\n  - x: \"1\"\n    y: !<!float> 2\n  - ~\nempty: {}\n\"null\": \"null\"\n");
}

TEST(YamlEmitter, ReportsTheDepthItWrote) {
    YamlDocument document;
    std::uint32_t root = document.addMap();
    std::uint32_t list = document.addSequence();
    document.append(list, document.addSequence());
    document.set(root, "a", list);
    document.set(root, "b", document.addScalar("x"));
    document.setRoot(root);
    EXPECT_EQ(emitYaml(document).depth, 3u);
    EXPECT_EQ(yamlDepth(document.root()), 3u);
    EXPECT_EQ(emitYaml(YamlDocument()).depth, 0u);
}

// A byte outside UTF-8 is written as the code point of its number, so the text is UTF-8 and texts that differ
// in such bytes stay apart, as keys too.
TEST(YamlEmitter, WritesBytesThatAreNotUtf8AsCodePoints) {
    YamlDocument document;
    std::uint32_t root = document.addMap();
    document.set(root, "k", document.addScalar("a\xFFz"));
    document.set(root, "a\xFE", document.addScalar("1"));
    document.set(root, "a\xFD", document.addScalar("2"));
    document.setRoot(root);
    const std::string text = emitYaml(document).text();
    EXPECT_TRUE(isValidUtf8(text));
    const YamlLoadResult loaded = loadYaml(text);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.document.root()["k"].scalar(), "a\xC3\xBFz");
    EXPECT_EQ(loaded.document.root()["a\xC3\xBE"].scalar(), "1");
    EXPECT_EQ(loaded.document.root()["a\xC3\xBD"].scalar(), "2");
}

// Texts that a YAML 1.1 or 1.2 reader would take as a boolean, null, number or date are quoted when they
// stand untagged, as values and as keys; an explicit tag decides the type, so tagged ones may stay plain.
TEST(YamlEmitter, QuotesTextsThatOtherReadersWouldRetype) {
    const char* retyped[] = {
        "yes", "No",   "ON",  "off",  "y",     "N",     "True",  "false",      "~",     "null",
        "010", "0x10", "0o7", "0b1",  "1_000", "+1",    "-0",    "0",          "00",    "1.50",
        ".5",  "-.5",  "1e5", ".nan", ".NaN",  "-.inf", "+.INF", "2001-12-14", "12:30", "9223372036854775808",
        "<<",  "="};
    for (const char* text : retyped) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(yamlTextIsPlain(text));
        YamlDocument document;
        std::uint32_t root = document.addMap();
        document.setCopied(root, text, document.addScalar(text));
        document.set(root, "tagged", document.addScalar(text, kYamlStrTag));
        document.setRoot(root);
        const std::string written = emitYaml(document).text();
        EXPECT_EQ(written.substr(0, 1), "\"") << written;
        const YamlLoadResult loaded = loadYaml(written);
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        const YamlNode key = loaded.document.root().firstChild();
        EXPECT_EQ(key.scalar(), text);
        EXPECT_EQ(key.tag(), "!");
        EXPECT_EQ(key.nextSibling().scalar(), text);
        EXPECT_EQ(key.nextSibling().tag(), "!");
        EXPECT_EQ(loaded.document.root()["tagged"].scalar(), text);
    }
    for (const char* text : {"plain text", "Photo 2", "x1", "v1.2.3a", "-name", "yesterday", "nope"}) {
        EXPECT_TRUE(yamlTextIsPlain(text)) << text;
    }
    EXPECT_TRUE(yamlTextCanStandPlain("010"));
}

TEST(YamlLoader, ReadsEscapesAndBadBytesAsUtf8OnEveryRoad) {
    const std::string text = "a: \"\\N\\_\\L\"\nb: caf\xE9\n";
    auto expectUtf8 = [](const YamlLoadResult& loaded) {
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        EXPECT_EQ(loaded.document.root()["a"].scalar(), "\xC2\x85\xC2\xA0\xE2\x80\xA8");
        EXPECT_EQ(loaded.document.root()["b"].scalar(), "caf\xEF\xBF\xBD");
    };
    expectUtf8(loadYaml(text));
    expectUtf8(loadYamlWithYamlCpp(validUtf8(text)));
    YamlDocument fast;
    if (loadYamlFast("a: \"\\N\\_\"\n", fast)) {
        EXPECT_EQ(fast.root()["a"].scalar(), "\xC2\x85\xC2\xA0");
    }
}

} // namespace
} // namespace kelvo::engine
