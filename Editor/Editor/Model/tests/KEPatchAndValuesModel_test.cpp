#include "Model/KEPatchAndValuesModel.h"

#include "Model/KEPatchModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;
using kelvo::engine::Unstructured;

std::uint64_t shift(std::uint64_t identifier) {
    return identifier + 1000;
}

// A root (1) holding a layer (10) and an interaction patch (20) whose layer input (21) is typed as a layer
// reference, and a data patch (30) with a JSON input (31) and a float input (32).
KEPatchModelRef sampleRoot() {
    return makePatch({
        .identifier = 1,
        .subpatches = {makePatch({.identifier = 10,
                                  .type = KEPatchType::Layer,
                                  .inputs = {makePort({.identifier = 11})}}),
                       makePatch({.identifier = 20,
                                  .inputs = {makePort({.identifier = 21,
                                                       .type = KEValueType::Unstructured,
                                                       .subtype = KEUnstructuredSubtype::Layer})}}),
                       makePatch({.identifier = 30,
                                  .inputs = {makePort({.identifier = 31, .type = KEValueType::Unstructured}),
                                             makePort({.identifier = 32})}})},
        .layerHierarchy = layer(0, {layer(10)}),
    });
}

KEValueRef number(Unstructured node) {
    return KEValue::valueWithUnstructured(node);
}

TEST(KEPatchAndValuesModel, CopyMovesValuesWithTheirPorts) {
    const KEValueRef three = KEValue::valueWithFloat(3);
    const KEValueRef reference = number(Unstructured(10ULL));
    const auto model =
        KEPatchAndValuesModel::modelWithPatch(sampleRoot(), {{32, three}, {21, reference}, {11, nullptr}});
    const auto copy = model->copyByChangingAllIdentifiersRecursivelyWithMap(shift);

    EXPECT_EQ(copy->patch()->identifier(), 1001u);
    EXPECT_EQ(copy->values().size(), 3u);
    EXPECT_FALSE(copy->values().contains(32));
    EXPECT_EQ(copy->values().at(1032), three) << "the same value object";
    ASSERT_TRUE(copy->values().contains(1011));
    EXPECT_EQ(copy->values().at(1011), nullptr) << "the reset marker stays a reset marker";

    const KEValueRef& moved = copy->values().at(1021);
    EXPECT_EQ(moved->type(), KEValueType::Unstructured);
    EXPECT_EQ(moved->hint(), 0);
    EXPECT_EQ(moved->identifierValue(), 1010u) << "the layer reference names the copied layer";
    EXPECT_EQ(moved->unstructured()->type(), Unstructured::Type::ID);
}

TEST(KEPatchAndValuesModel, CopyRemapsOnlyIdentifiersHeldInValues) {
    const struct {
        const char* name;
        std::uint64_t port;
        KEValueRef value;
        std::uint64_t expectedIdentifier; // 0: the same value object comes back
    } cases[] = {
        {"JSON data that is a bare number", 31, number(Unstructured(42LL)), 0},
        {"a data file's resource opaque", 31, number(Unstructured(987654321ULL)), 0},
        {"a map", 31, number(Unstructured(Unstructured::Map{{"X", Unstructured(10ULL)}})), 0},
        {"an array", 31, number(Unstructured(Unstructured::Array{Unstructured(10ULL)})), 0},
        {"a text", 31, number(Unstructured("10")), 0},
        {"the number 0 on a layer port", 21, number(Unstructured(0ULL)), 0},
        {"a number naming a copied patch", 31, number(Unstructured(30LL)), 1030},
        {"a layer reference outside the copy", 21, number(Unstructured(555ULL)), 1555},
        {"a layer reference stored signed", 21, number(Unstructured(10LL)), 1010},
        {"an integer value", 32, KEValue::valueWithInteger(10), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = KEPatchAndValuesModel::modelWithPatch(sampleRoot(), {{c.port, c.value}});
        const auto copy = model->copyByChangingAllIdentifiersRecursivelyWithMap(shift);
        const KEValueRef& copied = copy->values().at(shift(c.port));
        if (c.expectedIdentifier == 0) {
            EXPECT_EQ(copied, c.value);
        } else {
            EXPECT_NE(copied, c.value);
            EXPECT_EQ(copied->identifierValue(), c.expectedIdentifier);
        }
    }
}

TEST(KEPatchAndValuesModel, FreshCopiesDifferAndGivenMapsRepeat) {
    const auto resources = std::make_shared<const std::vector<KEResourceInfoRef>>(1);
    const auto model =
        KEPatchAndValuesModel::modelWithPatch(sampleRoot(), {{32, KEValue::valueWithFloat(1)}}, resources);
    const auto first = model->copyByChangingAllIdentifiersRecursively();
    const auto second = model->copyByChangingAllIdentifiersRecursively();
    EXPECT_NE(first->patch()->identifier(), second->patch()->identifier());
    EXPECT_NE(first->values().begin()->first, second->values().begin()->first);
    EXPECT_EQ(first->resources(), resources) << "the resources are the same list";

    const auto again = model->copyByChangingAllIdentifiersRecursivelyWithMap(shift);
    const auto repeated = model->copyByChangingAllIdentifiersRecursivelyWithMap(shift);
    EXPECT_TRUE(again->patch()->isEqualToPatch(*repeated->patch()));
    EXPECT_EQ(again->values().begin()->first, repeated->values().begin()->first);
}

TEST(KEPatchAndValuesModel, ModelWithoutValues) {
    const auto model = KEPatchAndValuesModel::modelWithPatch(sampleRoot(), {});
    const auto copy = model->copyByChangingAllIdentifiersRecursively();
    EXPECT_TRUE(copy->values().empty());
    EXPECT_EQ(copy->resources(), nullptr);
}

} // namespace
