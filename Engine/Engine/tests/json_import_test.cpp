#include "Engine/json_import.h"

#include "Base/value_budget.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

Unstructured parse(const std::string& text) {
    return parseJSONToUnstructured(bytes(text));
}

using Map = Unstructured::Map;
using Array = Unstructured::Array;

struct ParseCase {
    const char* name;
    std::string json;
    Unstructured expected;
};

class JsonImport : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JsonImport, ConvertsEachKindByItsJsonKind) {
    ::testing::internal::CaptureStdout();
    const Unstructured result = parse(GetParam().json);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, GetParam().expected);
    // Exactly the refused inputs are logged.
    EXPECT_EQ(log.empty(), result.type() != Unstructured::Type::UNDEFINED);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JsonImport,
    ::testing::Values(
        ParseCase{"Booleans", R"({"a": true, "b": false})",
                  Unstructured(Map{{"a", Unstructured(1LL)}, {"b", Unstructured(0LL)}})},
        ParseCase{
            "MixedArray", R"([1, 2.5, "x", null])",
            Unstructured(Array{Unstructured(1LL), Unstructured(2.5), Unstructured("x"), Unstructured()})},
        ParseCase{"FractionIsFloat", R"({"n": 1.0})", Unstructured(Map{{"n", Unstructured(1.0)}})},
        ParseCase{"ExponentIsFloat", R"([1e2])", Unstructured(Array{Unstructured(100.0)})},
        ParseCase{"IntegerIsInteger", R"({"n": 1})", Unstructured(Map{{"n", Unstructured(1LL)}})},
        ParseCase{"NegativeInteger", R"([-9223372036854775808])",
                  Unstructured(Array{Unstructured(std::numeric_limits<long long>::min())})},
        ParseCase{"LargestSignedIsInteger", R"([9223372036854775807])",
                  Unstructured(Array{Unstructured(std::numeric_limits<long long>::max())})},
        ParseCase{"BeyondSignedIsId", R"([9223372036854775808, 18446744073709551615])",
                  Unstructured(Array{Unstructured(9223372036854775808ULL),
                                     Unstructured(std::numeric_limits<unsigned long long>::max())})},
        ParseCase{"BeyondUnsignedIsFloat", R"([18446744073709551616])",
                  Unstructured(Array{Unstructured(18446744073709551616.0)})},
        ParseCase{"NestedAndEmpty", R"({"m": {}, "a": [[]], "s": ""})",
                  Unstructured(Map{{"a", Unstructured(Array{Unstructured(Array{})})},
                                   {"m", Unstructured(Map{})},
                                   {"s", Unstructured("")}})},
        ParseCase{"RepeatedKeyKeepsTheLast", R"({"k": 1, "k": 2})",
                  Unstructured(Map{{"k", Unstructured(2LL)}})},
        ParseCase{"UnicodeEscapes", R"(["\u00e9\n"])", Unstructured(Array{Unstructured("\xc3\xa9\n")})},
        ParseCase{"EmptyInput", "", Unstructured()}, ParseCase{"TopLevelNumber", "42", Unstructured()},
        ParseCase{"TopLevelString", R"("text")", Unstructured()},
        ParseCase{"TopLevelNull", "null", Unstructured()},
        ParseCase{"Malformed", R"({"a": )", Unstructured()},
        ParseCase{"TrailingText", R"([1] x)", Unstructured()},
        ParseCase{"InvalidUtf8IsReplaced", "[\"\xff\"]", Unstructured(Array{Unstructured("\xEF\xBF\xBD")})},
        ParseCase{"NotANumberLiteral", "[NaN]", Unstructured()}),
    [](const auto& info) { return std::string(info.param.name); });

// A data file in another encoding (Latin-1, say) is read, not refused: each ill-formed part of its text
// becomes U+FFFD, in keys and in texts alike.
TEST(JsonImport, TextThatIsNotUtf8IsReadWithReplacementCharacters) {
    const Unstructured result = parse("{\"caf\xE9\": [\"na\xEFve\", \"\xC3\xA9\"]}");
    EXPECT_EQ(result, Unstructured(Unstructured::Map{
                          {"caf\xEF\xBF\xBD", Unstructured(Array{Unstructured("na\xEF\xBF\xBDve"),
                                                                 Unstructured("\xC3\xA9")})}}));
}

TEST(JsonImport, KeysComeOutInByteOrder) {
    const Unstructured result = parse(R"({"b": 1, "a": 2, "B": 3, "ab": 4})");
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.asMap()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(JsonImport, ATopLevelScalarIsRefusedWithTheParseFailureLine) {
    std::string error;
    ::testing::internal::CaptureStdout();
    const Unstructured result = parseJSONToUnstructured(bytes("3.5"), &error);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.type(), Unstructured::Type::UNDEFINED);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(log, "Failed to parse JSON from data with error: " + error + "\n");
}

TEST(JsonImport, MalformedInputReportsTheErrorThroughTheOutParameter) {
    std::string error;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parseJSONToUnstructured(bytes("[1,"), &error).type(), Unstructured::Type::UNDEFINED);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Failed to parse JSON from data with error: "),
              std::string::npos);
    EXPECT_FALSE(error.empty());

    std::string untouched = "kept";
    EXPECT_EQ(parseJSONToUnstructured(bytes("[1]"), &untouched), Unstructured(Array{Unstructured(1LL)}));
    EXPECT_EQ(untouched, "kept");
}

std::string nestedArrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonImport, NestingIsBoundedByTheTreeDepthLimit) {
    // The outermost array is at depth 0, so kUnstructuredMaxDepth + 1 levels reach the limit exactly.
    const Unstructured deepest = parse(nestedArrays(kUnstructuredMaxDepth + 1));
    EXPECT_EQ(deepest.type(), Unstructured::Type::ARRAY);

    std::string error;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parseJSONToUnstructured(bytes(nestedArrays(kUnstructuredMaxDepth + 2)), &error).type(),
              Unstructured::Type::UNDEFINED);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(error.find("nesting"), std::string::npos);

    // A scalar one level below the deepest allowed container is refused as well.
    const std::string tooDeepScalar =
        std::string(kUnstructuredMaxDepth + 1, '[') + "1" + std::string(kUnstructuredMaxDepth + 1, ']');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parse(tooDeepScalar).type(), Unstructured::Type::UNDEFINED);
    ::testing::internal::GetCapturedStdout();
}

TEST(JsonImport, VeryDeepInputIsRefusedWithoutExhaustingTheStack) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parse(nestedArrays(1'000'000)).type(), Unstructured::Type::UNDEFINED);
    ::testing::internal::GetCapturedStdout();
}

// A data file is held to the value budget before its tree is made: a file too long to give a tree within
// it is not parsed, and reading stops at a text or a count of values past it, each said in its own words.
TEST(JsonImport, ADataFileIsHeldToTheValueBudgetAsItIsRead) {
    const std::size_t longest = (kValueMaxTreeNodes - 1) * Unstructured::kTextBytesPerNode;
    const auto values = [](std::size_t count) {
        std::string text = "[0";
        for (std::size_t index = 1; index < count; ++index) {
            text += ",0";
        }
        return text + "]";
    };
    // The same key three times: only the last value weighs.
    const std::string again =
        "{\"a\": " + values(40'000) + ", \"a\": " + values(40'000) + ", \"a\": " + values(40'000) + "}";
    struct Row {
        const char* name;
        std::string json;
        std::string error; // empty when it is read
        std::uint32_t nodes;
    };
    const Row rows[] = {
        {"as many values as the budget holds", values(kValueMaxTreeNodes - 1), "", kValueMaxTreeNodes},
        {"one value more", values(kValueMaxTreeNodes), "more than 100000 values, past the value budget", 0},
        {"the longest text the budget holds", "[\"" + std::string(longest - 1, 'a') + "\"]", "",
         kValueMaxTreeNodes},
        {"a text a byte longer", "[\"" + std::string(longest, 'a') + "\"]",
         "a text of " + std::to_string(longest) + " bytes, more than a tree within the value budget holds",
         0},
        {"a key met again", again, "", 40'002},
        {"a file too long to be read", std::string(kDataFileMaxBytes + 1, ' '),
         "it is " + std::to_string(kDataFileMaxBytes + 1) + " bytes long, more than the " +
             std::to_string(kDataFileMaxBytes) + " bytes a data file may have within the value budget",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        ::testing::internal::CaptureStdout();
        const Unstructured tree = parseJSONDataFile(bytes(row.json), &error);
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(error, row.error);
        if (row.error.empty()) {
            EXPECT_EQ(tree.nodeCount(), row.nodes);
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(tree.type(), Unstructured::Type::UNDEFINED);
            EXPECT_EQ(log, "A data file is not read: " + row.error + "\n");
        }
    }
    // Malformed text is no budget matter.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parseJSONDataFile(bytes("[1,"), nullptr).type(), Unstructured::Type::UNDEFINED);
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout().rfind("Failed to parse JSON from data with error: ", 0), 0u);
}

TEST(JsonImport, ObjectsAlreadyParsedConvertTheSameWay) {
    const nlohmann::json object = nlohmann::json::parse(R"({"t": true, "i": -3, "u": 18446744073709551615,
        "small": 5, "f": 0.5, "s": "x", "n": null, "a": [false]})");
    EXPECT_EQ(unstructuredFromObject(object),
              Unstructured(Map{{"t", Unstructured(1LL)},
                               {"i", Unstructured(-3LL)},
                               {"u", Unstructured(std::numeric_limits<unsigned long long>::max())},
                               {"small", Unstructured(5LL)},
                               {"f", Unstructured(0.5)},
                               {"s", Unstructured("x")},
                               {"n", Unstructured()},
                               {"a", Unstructured(Array{Unstructured(0LL)})}}));
}

TEST(JsonImport, AnObjectOfAnotherClassBecomesUndefinedAndIsLogged) {
    nlohmann::json object = nlohmann::json::array({1, nlohmann::json::binary({1, 2})});
    ::testing::internal::CaptureStdout();
    const Unstructured result = unstructuredFromObject(object);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, Unstructured(Array{Unstructured(1LL), Unstructured()}));
    EXPECT_EQ(log, "Invalid object in unstructured data: binary\n");
}

TEST(JsonImport, IsEqComparesLengthAndBytes) {
    EXPECT_TRUE(isEq("q", "q"));
    EXPECT_FALSE(isEq("q", "qq"));
    EXPECT_FALSE(isEq("c", "B"));
    EXPECT_TRUE(isEq("", ""));
}

} // namespace
} // namespace kelvo::engine
