#include "EngineBridge/KEUnstructuredConversions.h"

#include "Outcome/KELog.h"

#include "Base/unstructured.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace engine = kelvo::engine;
using json = nlohmann::json;
using Kind = engine::Unstructured::Type;

TEST(KEUnstructuredConversions, ScalarsByKind) {
    const std::uint64_t large = std::numeric_limits<std::uint64_t>::max() - 1;
    const struct {
        const char* name;
        json object;
        engine::Unstructured tree;
    } rows[] = {
        {"true", json(true), engine::Unstructured(1LL)},
        {"false", json(false), engine::Unstructured(0LL)},
        {"signed", json(-5), engine::Unstructured(-5LL)},
        {"unsigned", json(std::uint64_t{7}), engine::Unstructured(7ULL)},
        {"above the signed range", json(large), engine::Unstructured(static_cast<unsigned long long>(large))},
        {"double", json(2.5), engine::Unstructured(2.5)},
        {"string", json("text"), engine::Unstructured("text")},
        {"string with a NUL", json(std::string("ab\0cd", 5)), engine::Unstructured("ab")},
        {"null", json(), engine::Unstructured::Undefined()},
    };
    for (const auto& row : rows) {
        const engine::Unstructured tree = kelvo::unstructuredFromObject(row.object);
        EXPECT_EQ(tree.type(), row.tree.type()) << row.name;
        EXPECT_EQ(tree, row.tree) << row.name;
    }
}

TEST(KEUnstructuredConversions, RoundTripKeepsEveryKindButBooleans) {
    const json object = {
        {"b", 1},
        {"a", {{"list", {1.5, "x", nullptr, std::uint64_t{18446744073709551615ULL}}}, {"flag", true}}},
        {"empty", json::object()},
        {"none", json::array()},
    };
    const engine::Unstructured tree = kelvo::unstructuredFromObject(object);
    ASSERT_EQ(tree.type(), Kind::MAP);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *tree.mapPtr()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "empty", "none"})) << "ordered by the keys' bytes";

    const json back = kelvo::unstructuredFromWire(tree);
    json expected = object;
    expected["a"]["flag"] = 1; // a boolean comes back as the integer 1
    EXPECT_EQ(back, expected);
    EXPECT_TRUE(back["a"]["flag"].is_number_integer());
    EXPECT_TRUE(back["a"]["list"][3].is_number_unsigned());
    EXPECT_EQ(back["a"]["list"][3].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_TRUE(back["empty"].is_object() && back["empty"].empty());
    EXPECT_TRUE(back["none"].is_array() && back["none"].empty());
}

TEST(KEUnstructuredConversions, ObjectsThatAreNoJSONBecomeUndefinedWithOneLogLine) {
    KELogCapture log;
    const json object = {{"data", json::binary({1, 2, 3})}, {"n", 1}};
    const engine::Unstructured tree = kelvo::unstructuredFromObject(object);
    EXPECT_EQ(log.count("Invalid object in unstructured data"), 1u);
    EXPECT_EQ(tree.mapPtr()->at("data").type(), Kind::UNDEFINED);
    EXPECT_EQ(tree.mapPtr()->at("n"), engine::Unstructured(1LL));
    EXPECT_TRUE(kelvo::unstructuredFromWire(tree)["data"].is_null());

    log.clear();
    EXPECT_EQ(kelvo::unstructuredFromObject(json()).type(), Kind::UNDEFINED);
    EXPECT_EQ(log.lines().size(), 0u) << "null is no error";
    EXPECT_TRUE(kelvo::unstructuredFromWire(engine::Unstructured::Undefined()).is_null());
}

TEST(KEUnstructuredConversions, NestingBeyondTheTreeLimitIsCutOff) {
    json deep = 1;
    for (std::size_t i = 0; i < engine::kUnstructuredMaxDepth + 10; ++i) {
        deep = json::array({deep});
    }
    KELogCapture log;
    engine::Unstructured tree = kelvo::unstructuredFromObject(deep);
    EXPECT_EQ(log.count("Invalid object in unstructured data"), 1u);
    std::size_t depth = 0;
    while (tree.type() == Kind::ARRAY) {
        tree = engine::Unstructured(tree.arrayPtr()->front());
        ++depth;
    }
    EXPECT_EQ(depth, engine::kUnstructuredMaxDepth);
    EXPECT_EQ(tree.type(), Kind::UNDEFINED);
}

} // namespace
