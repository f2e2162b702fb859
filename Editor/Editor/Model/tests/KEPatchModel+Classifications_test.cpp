#include "Model/KEPatchModel.h"

#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;

KEPatchModelRef withPrototype(std::string prototype, KEPortList inputs = {}, KEPortList outputs = {}) {
    return makePatch({.identifier = 1,
                      .prototype = std::move(prototype),
                      .inputs = std::move(inputs),
                      .outputs = std::move(outputs)});
}

TEST(KEPatchModelClassifications, ConsumersAndProducers) {
    const struct {
        const char* name;
        KEPatchModelRef patch;
        bool consumer;
        bool producer;
    } cases[] = {
        {"one input, no outputs", withPrototype("x", {makePort({.identifier = 2})}), true, false},
        {"no ports", withPrototype("x"), false, false},
        {"one output, no inputs", withPrototype("x", {}, {makePort({.identifier = 2})}), false, true},
        {"hidden output", withPrototype("x", {makePort({.identifier = 2})}, {hiddenPort(3)}), true, false},
        {"output without editor data",
         withPrototype("x", {makePort({.identifier = 2})}, {makePort({.identifier = 3})}), false, false},
        {"hidden input", withPrototype("x", {hiddenPort(2)}, {makePort({.identifier = 3})}), false, true},
        {"combiner without ports", withPrototype("builtin.layer.combiner"), true, false},
        {"layer binding with only an output",
         withPrototype("builtin.layer.binding", {}, {makePort({.identifier = 3})}), true, true},
        {"output binding", withPrototype("builtin.layer.outputBinding", {makePort({.identifier = 2})}), true,
         true},
        {"keyboard",
         withPrototype("builtin.keyboard", {makePort({.identifier = 2})}, {makePort({.identifier = 3})}),
         false, true},
        {"drag", withPrototype("lattix.drag"), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.patch->isConsumer(), c.consumer) << c.name;
        EXPECT_EQ(c.patch->isProducer(), c.producer) << c.name;
    }
}

TEST(KEPatchModelClassifications, KindsByPrototype) {
    using Predicate = bool (KEPatchModel::*)() const;
    const struct {
        const char* prototype;
        Predicate predicate;
        bool expected;
    } cases[] = {
        {"builtin.loop.builder", &KEPatchModel::isLoopPatch, true},
        {"builtin.loop", &KEPatchModel::isLoopPatch, true},
        {"builtin.lo", &KEPatchModel::isLoopPatch, false},
        {"builtin.point3D", &KEPatchModel::isHiddenVecBindingPatch, true},
        {"builtin.vec3", &KEPatchModel::isHiddenVecBindingPatch, false},
        {"builtin.layer.binding", &KEPatchModel::isLayerBinding, true},
        {"builtin.layer.combiner", &KEPatchModel::isLayerBinding, false},
        {"builtin.layer.combiner", &KEPatchModel::isLayerBindingOrCombiner, true},
        {"builtin.layer.outputBinding", &KEPatchModel::isLayerOutput, true},
        {"builtin.group.output", &KEPatchModel::isGroupInputOrOutput, true},
        {"builtin.layer.layer", &KEPatchModel::canContainChildLayers, true},
        {"builtin.comment", &KEPatchModel::isComment, true},
        {"builtin.comment", &KEPatchModel::shouldScrollGraphToFocus, false},
        {"builtin.add", &KEPatchModel::shouldScrollGraphToFocus, true},
        {"lattix.kineticSwitch", &KEPatchModel::hasLayerPreviewBasedOnLayerPort, true},
        {"lattix.scroll", &KEPatchModel::hasLayerPreviewBasedOnLayerPort, false},
        {"builtin.network.request", &KEPatchModel::isExperimental, true},
        {"builtin.faceDetection", &KEPatchModel::isExperimental, true},
        {"builtin.camera", &KEPatchModel::isExperimental, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((withPrototype(c.prototype).get()->*c.predicate)(), c.expected) << c.prototype;
    }
    const auto component = makePatch(
        {.identifier = 1,
         .subpatches = {makePatch({.identifier = 2, .prototype = "builtin.layer.sublayerPlaceholder"})}});
    EXPECT_TRUE(component->hasSublayerPlaceholder());
    EXPECT_TRUE(component->canContainChildLayers());
}

KEPatchModelRef boundTo(std::string prototype, std::uint64_t identifier, std::uint64_t layerId) {
    return makePatch(
        {.identifier = identifier, .prototype = std::move(prototype), .editorData = editorDataWith(layerId)});
}

TEST(KEPatchModelClassifications, Copyability) {
    const KEIdentifierSet withLayer{30};
    const KEIdentifierSet withoutLayer{31};
    EXPECT_FALSE(boundTo("builtin.layer.combiner", 1, 30)->isCopyableAlongsideIdentifiers(withLayer));
    EXPECT_FALSE(withPrototype("builtin.group.input")->isCopyableAlongsideIdentifiers(withLayer));
    EXPECT_TRUE(boundTo("builtin.layer.binding", 1, 30)->isCopyableAlongsideIdentifiers(withLayer));
    EXPECT_FALSE(boundTo("builtin.layer.binding", 1, 30)->isCopyableAlongsideIdentifiers(withoutLayer));
    EXPECT_FALSE(boundTo("builtin.layer.outputBinding", 1, 30)->isCopyableAlongsideIdentifiers(withoutLayer));
    EXPECT_TRUE(withPrototype("builtin.add")->isCopyableAlongsideIdentifiers({}));
}

TEST(KEPatchModelClassifications, GroupingRule) {
    // Broadcaster 1 (output 2, tag 2) feeds receivers 3 (input 4, tag 1) and 5 (input 6); receiver 7 (input
    // 8) is unfed.
    const auto broadcaster = makePatch({.identifier = 1,
                                        .prototype = "builtin.wirelessBroadcaster",
                                        .outputs = {makePort({.identifier = 2, .tag = 2})}});
    const auto receiver = [](std::uint64_t identifier, std::uint64_t port) {
        return makePatch({.identifier = identifier,
                          .prototype = "builtin.wirelessReceiver",
                          .inputs = {makePort({.identifier = port, .tag = 1})}});
    };
    const auto container =
        makePatch({.identifier = 100,
                   .subpatches = {broadcaster, receiver(3, 4), receiver(5, 6), receiver(7, 8)},
                   .connections = {connect(2, 1, 4, 3), connect(2, 1, 6, 5)}});
    const struct {
        const char* name;
        KEPatchModelRef patch;
        KEIdentifierSet selection;
        bool groupable;
    } cases[] = {
        {"broadcaster with all its receivers", broadcaster, {1, 3, 5}, true},
        {"broadcaster without one receiver", broadcaster, {1, 3}, false},
        {"unfed receiver alone", container->subpatches()[3], {7}, true},
        {"receiver without its broadcaster", container->subpatches()[1], {3}, false},
        {"receiver with its broadcaster", container->subpatches()[1], {1, 3}, true},
        {"group output", withPrototype("builtin.group.output"), {1}, false},
        {"combiner without its layer", boundTo("builtin.layer.combiner", 9, 30), {9}, false},
        {"combiner with its layer", boundTo("builtin.layer.combiner", 9, 30), {9, 30}, true},
        {"output binding with its layer", boundTo("builtin.layer.outputBinding", 9, 30), {9, 30}, true},
        {"anything else", withPrototype("builtin.add"), {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.patch->isGroupableWithSelection(c.selection, *container), c.groupable) << c.name;
    }
    const auto lonelyBroadcaster = makePatch({.identifier = 1, .prototype = "builtin.wirelessBroadcaster"});
    EXPECT_TRUE(lonelyBroadcaster->isGroupableWithSelection({1}, *container)) << "no broadcaster port";
}

TEST(KEPatchModelLayout, Bounds) {
    const auto at = [](KEPoint position, KEPatchType type = KEPatchType::Patch) {
        return makePatch({.identifier = 1,
                          .type = type,
                          .editorData = KEPatchEditorData::editorDataWithPosition(position)});
    };
    EXPECT_EQ(at({100, 40})->bounds(), (KERect{{90, 30}, {20, 20}}));
    EXPECT_EQ(makePatch({.identifier = 1})->bounds(), (KERect{{-10, -10}, {20, 20}}));
    EXPECT_EQ(KEPatchModel::boundsOfPatches({at({0, 0}), at({100, 40})}), (KERect{{-10, -10}, {120, 60}}));
    EXPECT_EQ(KEPatchModel::boundsOfPatches({at({0, 0}), at({500, 500}, KEPatchType::Layer)}),
              (KERect{{-10, -10}, {20, 20}}));
    EXPECT_EQ(KEPatchModel::boundsOfPatches({}), KERect{});
    EXPECT_TRUE(KEPatchModel::boundsOfPatches({at({1, 1}, KEPatchType::Layer)}).isNull());
}

} // namespace
