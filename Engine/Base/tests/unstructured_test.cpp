#include "Base/unstructured.h"

#include "Base/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kelvo::engine {

// Readable failure messages; internal linkage so other test files may print these types their own way.
static void PrintTo(const Unstructured& node, std::ostream* out) {
    switch (node.type()) {
    case Unstructured::Type::UNDEFINED:
        *out << "undefined";
        return;
    case Unstructured::Type::MAP:
        *out << "{";
        for (const auto& [key, value] : *node.mapPtr()) {
            *out << '"' << key << "\": ";
            PrintTo(value, out);
            *out << ", ";
        }
        *out << "}";
        return;
    case Unstructured::Type::ARRAY:
        *out << "[";
        for (const Unstructured& value : *node.arrayPtr()) {
            PrintTo(value, out);
            *out << ", ";
        }
        *out << "]";
        return;
    case Unstructured::Type::FLOAT:
        *out << "float " << node.asFloat();
        return;
    case Unstructured::Type::INTEGER:
        *out << "integer " << node.asInteger();
        return;
    case Unstructured::Type::ID:
        *out << "id " << node.asId();
        return;
    case Unstructured::Type::STRING:
        *out << "string \"" << node.asString() << '"';
        return;
    }
}

} // namespace kelvo::engine

namespace {

using kelvo::engine::FloatVec2;
using kelvo::engine::FloatVec3;
using kelvo::engine::FloatVec4;
using kelvo::engine::Unstructured;
using kelvo::engine::Value;
using Kind = Unstructured::Type;
using Map = Unstructured::Map;
using Array = Unstructured::Array;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr long long Int64Max = std::numeric_limits<long long>::max();
constexpr long long Int64Min = std::numeric_limits<long long>::min();
constexpr unsigned long long Uint64Max = std::numeric_limits<unsigned long long>::max();

TEST(Unstructured, ConstructorsMakeTheirKind) {
    struct Row {
        const char* name;
        Unstructured node;
        Kind kind;
    };
    const Row rows[] = {
        {"default", Unstructured(), Kind::UNDEFINED},
        {"Undefined", Unstructured::Undefined(), Kind::UNDEFINED},
        {"map", Unstructured(Map{}), Kind::MAP},
        {"array", Unstructured(Array{}), Kind::ARRAY},
        {"std::string", Unstructured(std::string("a")), Kind::STRING},
        {"C string", Unstructured("a"), Kind::STRING},
        {"signed", Unstructured(-3LL), Kind::INTEGER},
        {"double", Unstructured(0.5), Kind::FLOAT},
        {"unsigned", Unstructured(7ULL), Kind::ID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.node.type(), row.kind);
    }
    // The kind numbers travel on the wire.
    EXPECT_EQ(static_cast<int>(Unstructured(Map{}).type()), 1);
    EXPECT_EQ(static_cast<int>(Unstructured("").type()), 6);
}

TEST(Unstructured, ConstructorFromValueForwardsToItsTreeForm) {
    const Unstructured fromVector(Value(FloatVec3{1.0, 2.0, 3.0}));
    EXPECT_EQ(fromVector, Unstructured(Map{{"X", 1.0}, {"Y", 2.0}, {"Z", 3.0}}));
    EXPECT_EQ(Unstructured(Value(true)), Unstructured(1LL));
    EXPECT_EQ(Unstructured(Value::Image(7)), Unstructured::Undefined());
}

TEST(Unstructured, Equality) {
    struct Row {
        const char* name;
        Unstructured a;
        Unstructured b;
        bool equal;
    };
    const Row rows[] = {
        {"float and integer of the same number", Unstructured(1.0), Unstructured(1LL), false},
        {"id and integer of the same number", Unstructured(5ULL), Unstructured(5LL), false},
        {"string and integer", Unstructured("1"), Unstructured(1LL), false},
        {"two undefined", Unstructured::Undefined(), Unstructured(), true},
        {"undefined and empty map", Unstructured(), Unstructured(Map{}), false},
        {"empty map and empty array", Unstructured(Map{}), Unstructured(Array{}), false},
        {"NaN and itself", Unstructured(NaN), Unstructured(NaN), false},
        {"zero and negative zero", Unstructured(0.0), Unstructured(-0.0), true},
        {"equal ids", Unstructured(Uint64Max), Unstructured(Uint64Max), true},
        {"strings differing after a NUL byte", Unstructured(std::string("a\0b", 3)),
         Unstructured(std::string("a\0c", 3)), false},
        {"string and its prefix", Unstructured("ab"), Unstructured("a"), false},
        {"maps with values integer 0 and float 0", Unstructured(Map{{"k", 0LL}}),
         Unstructured(Map{{"k", 0.0}}), false},
        {"maps with different keys", Unstructured(Map{{"a", 1LL}}), Unstructured(Map{{"b", 1LL}}), false},
        {"map and its superset", Unstructured(Map{{"a", 1LL}}), Unstructured(Map{{"a", 1LL}, {"b", 1LL}}),
         false},
        {"arrays in a different order", Unstructured(Array{1LL, 2LL}), Unstructured(Array{2LL, 1LL}), false},
        {"array and its prefix", Unstructured(Array{1LL, 2LL}), Unstructured(Array{1LL}), false},
        {"nested equal", Unstructured(Array{Map{{"a", Array{"x", 2.5}}}}),
         Unstructured(Array{Map{{"a", Array{"x", 2.5}}}}), true},
        {"nested differing deep inside", Unstructured(Array{Map{{"a", Array{"x", 2.5}}}}),
         Unstructured(Array{Map{{"a", Array{"x", 2.6}}}}), false},
        {"array holding NaN", Unstructured(Array{NaN}), Unstructured(Array{NaN}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        EXPECT_EQ(row.b == row.a, row.equal);
        EXPECT_EQ(row.a != row.b, !row.equal);
    }
}

TEST(Unstructured, MapsBuiltInDifferentOrdersAreEqual) {
    Map first;
    first["b"] = 2LL;
    first["a"] = Array{1.0};
    first["c"] = "three";
    Map second;
    second["c"] = "three";
    second["a"] = Array{1.0};
    second["b"] = 2LL;
    EXPECT_EQ(Unstructured(first), Unstructured(second));
}

TEST(Unstructured, MapKeysOrderAsUnsignedBytes) {
    Map map;
    for (const char* key : {"b", "\xC3\xA9", "ab", "\x80", "", "Z", "a", "\x7F"}) {
        map[key] = Unstructured();
    }
    std::vector<std::string> keys;
    const Unstructured node(map);
    for (const auto& entry : *node.mapPtr()) {
        keys.push_back(entry.first);
    }
    // Bytes of 0x80 and above come after 0x7F, and a proper prefix comes first.
    const std::vector<std::string> expected = {"", "Z", "a", "ab", "b", "\x7F", "\x80", "\xC3\xA9"};
    EXPECT_EQ(keys, expected);
}

TEST(Unstructured, LenientNumbers) {
    struct Row {
        const char* name;
        Unstructured node;
        long long integer;
        double number;
        unsigned long long id;
        bool truth;
    };
    const Row rows[] = {
        {"undefined", Unstructured(), 0, 0.0, 0, false},
        {"empty map", Unstructured(Map{}), 0, 0.0, 0, true},
        {"map", Unstructured(Map{{"X", 3LL}}), 0, 0.0, 0, true},
        {"empty array", Unstructured(Array{}), 0, 0.0, 0, true},
        {"array", Unstructured(Array{3LL}), 0, 0.0, 0, true},
        {"float -2.7", Unstructured(-2.7), -2, -2.7, 0, true},
        {"float 3.9", Unstructured(3.9), 3, 3.9, 3, true},
        {"float 0", Unstructured(0.0), 0, 0.0, 0, false},
        {"float -0", Unstructured(-0.0), 0, -0.0, 0, false},
        {"float above the integer range", Unstructured(1e300), Int64Max, 1e300, Uint64Max, true},
        {"float below the integer range", Unstructured(-1e300), Int64Min, -1e300, 0, true},
        {"float 2^63", Unstructured(9223372036854775808.0), Int64Max, 9223372036854775808.0,
         9223372036854775808ULL, true},
        {"float -2^63", Unstructured(-9223372036854775808.0), Int64Min, -9223372036854775808.0, 0, true},
        {"float 2^64", Unstructured(18446744073709551616.0), Int64Max, 18446744073709551616.0, Uint64Max,
         true},
        {"float infinity", Unstructured(std::numeric_limits<double>::infinity()), Int64Max,
         std::numeric_limits<double>::infinity(), Uint64Max, true},
        {"integer -1", Unstructured(-1LL), -1, -1.0, Uint64Max, true},
        {"integer 0", Unstructured(0LL), 0, 0.0, 0, false},
        {"integer minimum", Unstructured(Int64Min), Int64Min, -9223372036854775808.0, 9223372036854775808ULL,
         true},
        {"id 5", Unstructured(5ULL), 0, 0.0, 5, true},
        {"id 0", Unstructured(0ULL), 0, 0.0, 0, false},
        {"largest id", Unstructured(Uint64Max), 0, 0.0, Uint64Max, true},
        {"string 3.5", Unstructured("3.5"), 0, 0.0, 0, true},
        {"string 0", Unstructured("0"), 0, 0.0, 0, true},
        {"empty string", Unstructured(""), 0, 0.0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.node.asInteger(), row.integer);
        EXPECT_EQ(row.node.asFloat(), row.number);
        EXPECT_EQ(row.node.asId(), row.id);
        EXPECT_EQ(row.node.asBool(), row.truth);
    }
}

TEST(Unstructured, NaNFloatIsTrueAndConvertsToZeroIntegers) {
    const Unstructured node(NaN);
    EXPECT_TRUE(node.asBool());
    EXPECT_TRUE(std::isnan(node.asFloat()));
    EXPECT_EQ(node.asInteger(), 0);
    EXPECT_EQ(node.asId(), 0u);
}

TEST(Unstructured, PayloadAccessorsGiveEmptySubstitutesForOtherKinds) {
    const Unstructured map(Map{{"a", 1LL}});
    const Unstructured array(Array{1LL, "b"});
    const Unstructured string("text");
    EXPECT_EQ(map.asMap(), (Map{{"a", 1LL}}));
    EXPECT_EQ(array.asArray(), (Array{1LL, "b"}));
    EXPECT_EQ(string.asString(), "text");

    for (const Unstructured& other :
         {Unstructured(), Unstructured(1.0), Unstructured(1LL), Unstructured(1ULL)}) {
        EXPECT_TRUE(other.asMap().empty());
        EXPECT_TRUE(other.asArray().empty());
        EXPECT_EQ(other.asString(), "");
        EXPECT_EQ(other.mapPtr(), nullptr);
        EXPECT_EQ(other.arrayPtr(), nullptr);
        EXPECT_EQ(other.stringPtr(), nullptr);
    }
    EXPECT_TRUE(map.asArray().empty());
    EXPECT_EQ(map.asString(), "");
    EXPECT_TRUE(string.asMap().empty());
}

TEST(Unstructured, NodesAreIndependentCopies) {
    Map source{{"k", 1LL}};
    const Unstructured node(source);
    source["k"] = 2LL;
    Map copy = node.asMap();
    copy["k"] = 3LL;
    Unstructured assigned = node;
    assigned = Unstructured("replaced");
    EXPECT_EQ(node, Unstructured(Map{{"k", 1LL}}));
}

TEST(Unstructured, VectorConversions) {
    struct Row {
        const char* name;
        Unstructured node;
        FloatVec4 expected; // the FloatVec2 and FloatVec3 conversions give its first components
    };
    const Row rows[] = {
        {"map with integer X and float Y", Unstructured(Map{{"X", 1LL}, {"Y", 2.0}}), {1, 2, 0, 0}},
        {"map with lower-case keys only", Unstructured(Map{{"x", 1LL}, {"y", 1LL}}), {0, 0, 0, 0}},
        {"map whose X is a string", Unstructured(Map{{"X", "5"}}), {0, 0, 0, 0}},
        {"map without W", Unstructured(Map{{"X", 1LL}, {"Y", 1LL}, {"Z", 1LL}}), {1, 1, 1, 0}},
        {"map with all four and extra keys",
         Unstructured(Map{{"W", 4.0}, {"X", 1.0}, {"Y", 2.0}, {"Z", 3.0}, {"V", 9.0}}),
         {1, 2, 3, 4}},
        {"array of one", Unstructured(Array{1LL}), {1, 0, 0, 0}},
        {"array of five", Unstructured(Array{1LL, 2LL, 3LL, 4LL, 5LL}), {1, 2, 3, 4}},
        {"array holding a string", Unstructured(Array{"1", 2.0}), {0, 2, 0, 0}},
        {"integer 2", Unstructured(2LL), {2, 2, 2, 2}},
        {"float 0.5", Unstructured(0.5), {0.5, 0.5, 0.5, 0.5}},
        {"string", Unstructured("1"), {0, 0, 0, 0}},
        {"id", Unstructured(3ULL), {0, 0, 0, 0}},
        {"undefined", Unstructured(), {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatVec4 v4 = static_cast<FloatVec4>(row.node);
        const FloatVec3 v3 = static_cast<FloatVec3>(row.node);
        const FloatVec2 v2 = static_cast<FloatVec2>(row.node);
        EXPECT_EQ(v4.x, row.expected.x);
        EXPECT_EQ(v4.y, row.expected.y);
        EXPECT_EQ(v4.z, row.expected.z);
        EXPECT_EQ(v4.w, row.expected.w);
        EXPECT_EQ(v3.x, row.expected.x);
        EXPECT_EQ(v3.y, row.expected.y);
        EXPECT_EQ(v3.z, row.expected.z);
        EXPECT_EQ(v2.x, row.expected.x);
        EXPECT_EQ(v2.y, row.expected.y);
    }
}

TEST(Unstructured, RemoveEmptyValuesFiltersOnlyTheTopLevel) {
    const Map input{
        {"a", Unstructured()}, {"b", ""},  {"c", Array{}}, {"d", Map{}}, {"e", 0LL},
        {"f", Map{{"g", ""}}}, {"h", 0.0}, {"i", 0ULL},    {"j", "x"},   {"k", Array{Unstructured(Array{})}},
    };
    const Map expected{
        {"a", Unstructured()},
        {"e", 0LL},
        {"f", Map{{"g", ""}}},
        {"h", 0.0},
        {"i", 0ULL},
        {"j", "x"},
        {"k", Array{Unstructured(Array{})}},
    };
    EXPECT_EQ(Unstructured(Unstructured::removeEmptyValues(input)), Unstructured(expected));
    EXPECT_TRUE(Unstructured::removeEmptyValues(Map{}).empty());
}

// Build a chain `depth` levels deep, alternating arrays and maps, with `leaf` at the bottom.
Unstructured nested(std::size_t depth, const Unstructured& leaf) {
    Unstructured node = leaf;
    for (std::size_t level = 0; level < depth; ++level) {
        // Moved in, not listed in braces: an initializer list would copy the subtree at every level.
        if (level % 2 == 0) {
            Array array;
            array.push_back(std::move(node));
            node = Unstructured(std::move(array));
        } else {
            Map map;
            map.emplace("k", std::move(node));
            node = Unstructured(std::move(map));
        }
    }
    return node;
}

TEST(Unstructured, TreesAtTheDecoderDepthLimitCopyCompareAndDestroy) {
    const Unstructured tree = nested(kelvo::engine::kUnstructuredMaxDepth, 1LL);
    const Unstructured copy = tree;
    EXPECT_EQ(copy, tree);
    EXPECT_NE(nested(kelvo::engine::kUnstructuredMaxDepth, 2LL), tree);
    Unstructured source = nested(kelvo::engine::kUnstructuredMaxDepth, 1LL);
    const Unstructured moved = std::move(source);
    EXPECT_EQ(moved, tree);
}

} // namespace
