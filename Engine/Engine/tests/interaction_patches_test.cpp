#include "Engine/builtins/interaction_patches.h"

#include "Engine/evaluator/builtin_registry.h"

#include "Base/unstructured.h"
#include "patch_harness.h"
#include "renderer_input_rig.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::layerRef;
using testing::identical;
using testing::layerNode;
using testing::makeTouch;
using testing::RendererInputRig;

constexpr std::uint64_t kRectangle = 20;
constexpr std::uint64_t kInteraction = 30;
constexpr std::uint64_t kHover = 31;
constexpr std::uint64_t kOther = 99; // a layer id that no patch has

// A touch with `id` on the rectangle (copy `loopIndex`) at the screen point `at`; its layer location is the
// same point moved by (100, 50).
Touch onRectangle(std::uint64_t id, FloatVec2 at, double force = 0.5, std::uint64_t loopIndex = 0) {
    return makeTouch({.id = id,
                      .location = at,
                      .layerId = kRectangle,
                      .loopIndex = loopIndex,
                      .layerLocation = {at.x + 100.0, at.y + 50.0},
                      .force = force});
}

Touch elsewhere(std::uint64_t id, FloatVec2 at) {
    return makeTouch({.id = id, .location = at, .layerId = kOther, .layerLocation = at});
}

// A rectangle (looped `copies` times through its Position input) and an interaction and a hover patch
// naming it.
struct ButtonRig : RendererInputRig {
    explicit ButtonRig(std::size_t copies = 1, Value layer = layerRef(kRectangle)) {
        load({make(BuiltinLayerLayer, kRectangle, 2),
              with(make(BuiltinLayerInteraction, kInteraction), kLayerLoopedLayerTag, layer),
              with(make(BuiltinLayerHover, kHover), kLayerLoopedLayerTag, layer)},
             {layerNode(kRectangle)});
        if (copies > 1) {
            setLoop(kRectangle, 2, Loop(copies, Value(FloatVec3{0.0, 0.0, 0.0})));
        }
        // The first frame builds the hierarchy the slices are counted from.
        step();
    }

    bool down(std::size_t slice = 0) {
        return static_cast<bool>(output(kInteraction, kInteractionDownTag, slice));
    }
    bool tap(std::size_t slice = 0) {
        return static_cast<bool>(output(kInteraction, kInteractionTapTag, slice));
    }
    Value position(std::size_t slice = 0) { return output(kInteraction, kInteractionPositionTag, slice); }
    Value force(std::size_t slice = 0) { return output(kInteraction, kInteractionForceTag, slice); }
    bool hover(std::size_t slice = 0) { return static_cast<bool>(output(kHover, kHoverHoverTag, slice)); }
    Value hoverPosition(std::size_t slice = 0) { return output(kHover, kHoverPositionTag, slice); }

    // Sends the touches and steps one frame.
    void frameWith(std::vector<Touch> touches) {
        this->touches(std::move(touches));
        step();
    }
};

// ---- Records

TEST(InteractionPatch, RecordHasItsPortsInOrderWithTheirDefaultsAndLibraryInformation) {
    const Patch record = InteractionPatch().prototypePatch();
    EXPECT_EQ(record.name, "Interaction");
    EXPECT_TRUE(record.prototype.empty());
    ASSERT_EQ(record.inputs.size(), 2u);
    ASSERT_EQ(record.outputs.size(), 4u);
    struct Row {
        const Port& port;
        std::uint64_t tag;
        const char* name;
        Type type;
        std::uint8_t subtype;
        Value defaultValue;
    };
    const Row rows[] = {
        {record.inputs[0], 100, "Layer", TypeUnstructured, 1, layerRef(0)},
        {record.inputs[1], 1, "Enable", TypeBoolean, 0, Value(true)},
        {record.outputs[0], 1001, "Down", TypeBoolean, 0, Value(false)},
        {record.outputs[1], 1003, "Tap", TypeBoolean, 1, Value()},
        {record.outputs[2], 1010, "Position", TypeVec2, 1, Value(FloatVec2{0.0, 0.0})},
        {record.outputs[3], 1005, "Force", TypeFloat, 0, Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.port.tag, row.tag);
        EXPECT_EQ(row.port.name, row.name);
        EXPECT_EQ(row.port.typeInfo.type, row.type);
        EXPECT_EQ(row.port.typeInfo.subtype, row.subtype);
        EXPECT_TRUE(identical(row.port.defaultValue, row.defaultValue));
        EXPECT_FALSE(row.port.typeInfo.minimumValue || row.port.typeInfo.maximumValue);
        if (row.tag == 1010) {
            EXPECT_EQ(row.port.editorData, (Unstructured::Map{{"hiddenValue", Unstructured(1LL)}}));
        } else {
            EXPECT_TRUE(row.port.editorData.empty());
        }
    }
    const Unstructured::Map info = record.editorData.at("libraryInfo").asMap();
    EXPECT_EQ(info.at("hotkeys"), Unstructured(Unstructured::Array{Unstructured("i")}));
    EXPECT_EQ(info.at("tags"), Unstructured(Unstructured::Array{Unstructured("important")}));
    EXPECT_EQ(info.count("aliases"), 0u) << "empty lists are left out";
}

TEST(HoverPatch, RecordHasLayerEnableThenHoverAndAHiddenPosition) {
    const Patch record = HoverPatch().prototypePatch();
    EXPECT_EQ(record.name, "Hover");
    EXPECT_TRUE(record.editorData.empty());
    ASSERT_EQ(record.inputs.size(), 2u);
    ASSERT_EQ(record.outputs.size(), 2u);
    EXPECT_EQ(record.inputs[0].tag, 100u);
    EXPECT_TRUE(identical(record.inputs[0].defaultValue, layerRef(0)));
    EXPECT_EQ(record.inputs[1].tag, 1u);
    EXPECT_EQ(record.outputs[0].tag, 1001u);
    EXPECT_EQ(record.outputs[0].name, "Hover");
    EXPECT_TRUE(identical(record.outputs[0].defaultValue, Value(false)));
    EXPECT_TRUE(record.outputs[0].editorData.empty());
    EXPECT_EQ(record.outputs[1].tag, 1010u);
    EXPECT_EQ(record.outputs[1].editorData, (Unstructured::Map{{"hiddenValue", Unstructured(1LL)}}));
}

TEST(LayerInputs, NameALayerByIdOrByTheirIntegerReading) {
    EXPECT_EQ(layerIdOfLayerInput(layerRef(7)), 7u);
    EXPECT_EQ(layerIdOfLayerInput(Value(7LL)), 7u);
    EXPECT_EQ(layerIdOfLayerInput(Value(3.9)), 3u);
    EXPECT_EQ(layerIdOfLayerInput(Value("12")), 0u);
    EXPECT_EQ(layerIdOfLayerInput(Value(FloatVec2{4.0, 4.0})), 0u);
}

// ---- Interaction: taps and drags

TEST(InteractionPatch, ATouchHeldStillThenLiftedIsDownWhileHeldAndTapsOnce) {
    ButtonRig rig;
    EXPECT_FALSE(rig.down());
    EXPECT_FALSE(rig.tap());

    for (int frame = 0; frame < 3; ++frame) {
        rig.frameWith({onRectangle(5, {10.0, 20.0}, 0.75)});
        EXPECT_TRUE(rig.down());
        EXPECT_FALSE(rig.tap());
        EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{110.0, 70.0})));
        EXPECT_TRUE(identical(rig.force(), Value(0.75)));
    }
    rig.frameWith({});
    EXPECT_FALSE(rig.down());
    EXPECT_TRUE(rig.tap());
    EXPECT_TRUE(identical(rig.force(), Value(0LL))) << "no touch gives the integer 0";
    EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{0.0, 0.0})));
    rig.step();
    EXPECT_FALSE(rig.tap());
}

TEST(InteractionPatch, AMoveOfExactlyTheToleranceStillTapsAndAnyMoreDoesNot) {
    struct Row {
        const char* name;
        std::vector<FloatVec2> path; // after the start point (0, 0)
        bool taps;
    };
    const Row rows[] = {
        {"still", {}, true},
        {"exactly 4 to the right", {{4.0, 0.0}}, true},
        {"exactly 4 down, then back", {{0.0, 4.0}, {0.0, 0.0}}, true},
        {"4.01 up", {{0.0, -4.01}}, false},
        {"4.01 away and back before lifting", {{4.01, 0.0}, {0.0, 0.0}}, false},
        {"a diagonal of 5", {{3.0, 4.0}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonRig rig;
        rig.frameWith({onRectangle(1, {0.0, 0.0})});
        for (const FloatVec2& point : row.path) {
            rig.frameWith({onRectangle(1, point)});
            EXPECT_TRUE(rig.down());
            EXPECT_FALSE(rig.tap());
        }
        rig.frameWith({});
        EXPECT_EQ(rig.tap(), row.taps);
    }
}

TEST(InteractionPatch, ADragThatLeavesTheLayerEndsTheTouchThereAndTapsOnlyIfItHadNotMoved) {
    for (const bool movedFirst : {false, true}) {
        SCOPED_TRACE(movedFirst ? "moved before leaving" : "left at once");
        ButtonRig rig;
        rig.frameWith({onRectangle(3, {0.0, 0.0})});
        if (movedFirst) {
            rig.frameWith({onRectangle(3, {10.0, 0.0})});
        }
        // Still down, now over another layer.
        rig.frameWith({elsewhere(3, {12.0, 0.0})});
        EXPECT_FALSE(rig.down());
        EXPECT_EQ(rig.tap(), !movedFirst);
        rig.frameWith({});
        EXPECT_FALSE(rig.tap());
    }
}

TEST(InteractionPatch, ATouchThatSlidesOntoTheLayerStartsWhereItIsFirstFound) {
    ButtonRig rig;
    rig.frameWith({elsewhere(4, {-50.0, 0.0})});
    EXPECT_FALSE(rig.down());
    rig.frameWith({onRectangle(4, {-10.0, 0.0})});
    EXPECT_TRUE(rig.down());
    rig.frameWith({onRectangle(4, {-7.0, 0.0})}); // 3 from where it came onto the layer
    rig.frameWith({});
    EXPECT_TRUE(rig.tap());
}

TEST(InteractionPatch, FollowsTheFirstOfTwoTouchesAndTakesUpTheSecondWhenTheFirstEnds) {
    ButtonRig rig;
    rig.frameWith({onRectangle(1, {0.0, 0.0}), onRectangle(2, {30.0, 30.0})});
    EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{100.0, 50.0})));
    rig.frameWith({onRectangle(2, {30.0, 30.0})});
    EXPECT_TRUE(rig.tap()) << "the first touch ended without moving";
    EXPECT_TRUE(rig.down());
    EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{130.0, 80.0})));
    // The second starts afresh where it was taken up.
    rig.frameWith({onRectangle(2, {32.0, 30.0})});
    rig.frameWith({});
    EXPECT_TRUE(rig.tap());
}

TEST(InteractionPatch, ATouchWithIdentifierZeroIsStillATouchAndItsEndTaps) {
    ButtonRig rig;
    rig.frameWith({onRectangle(0, {5.0, 5.0})});
    EXPECT_TRUE(rig.down());
    rig.frameWith({onRectangle(0, {5.0, 7.0})});
    rig.frameWith({});
    EXPECT_TRUE(rig.tap());
    // It also starts from its own point: a move beyond the tolerance from there prevents the tap.
    rig.frameWith({onRectangle(0, {20.0, 20.0})});
    rig.frameWith({onRectangle(0, {26.0, 20.0})});
    rig.frameWith({});
    EXPECT_FALSE(rig.tap());
}

TEST(InteractionPatch, TouchesOnNoLayerOrOnLayersAndCopiesThatDoNotExistMatchNothing) {
    ButtonRig rig;
    rig.frameWith({makeTouch({.id = 1, .layerId = 0}), makeTouch({.id = 2, .layerId = 123456789}),
                   makeTouch({.id = 3, .layerId = kRectangle, .loopIndex = 7}),
                   makeTouch({.id = 4, .layerId = kOther, .layerIds = {kOther + 1, 0}})});
    EXPECT_FALSE(rig.down());
    rig.frameWith({});
    EXPECT_FALSE(rig.tap());
}

TEST(InteractionPatch, WithoutALayerTheFirstTouchAnywhereIsFollowedEvenOverNoLayer) {
    ButtonRig rig(1, layerRef(0));
    rig.frameWith({makeTouch({.id = 8, .location = {1.0, 2.0}, .layerId = 0, .layerLocation = {3.0, 4.0}}),
                   onRectangle(9, {0.0, 0.0})});
    EXPECT_TRUE(rig.down());
    EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{3.0, 4.0})));
    rig.frameWith({});
    EXPECT_TRUE(rig.tap());
}

TEST(InteractionPatch, ATouchOnASublayerMatchesThroughItsFurtherLayers) {
    ButtonRig rig;
    rig.frameWith({makeTouch({.id = 1,
                              .layerId = kOther,
                              .loopIndex = 4,
                              .layerLocation = {-6.0, 2.0},
                              .layerIds = {kRectangle}})});
    EXPECT_TRUE(rig.down());
    EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{-6.0, 2.0})));
}

TEST(InteractionPatch, ALongTouchListIsSearchedUpToTheFirstTouchOnTheLayer) {
    ButtonRig rig;
    std::vector<Touch> many(20000, elsewhere(1, {0.0, 0.0}));
    for (std::size_t at = 0; at < many.size(); ++at) {
        many[at].id = at + 10;
        many[at].layerIds.assign(8, kOther);
    }
    many.push_back(onRectangle(5, {1.0, 1.0}));
    rig.frameWith(many);
    EXPECT_TRUE(rig.down());
    EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{101.0, 51.0})));
}

// ---- Interaction: looped layers

TEST(InteractionPatch, EachCopyOfALoopedLayerHasItsOwnDownAndTap) {
    ButtonRig rig(3);
    rig.frameWith({onRectangle(1, {0.0, 0.0}, 0.5, 1)});
    ASSERT_EQ(rig.outputLoop(kInteraction, kInteractionDownTag).size(), 3u);
    EXPECT_FALSE(rig.down(0));
    EXPECT_TRUE(rig.down(1));
    EXPECT_FALSE(rig.down(2));
    rig.frameWith({});
    EXPECT_FALSE(rig.tap(0));
    EXPECT_TRUE(rig.tap(1));
    EXPECT_FALSE(rig.tap(2));
    // A touch on a sublayer that lists the looped layer counts for every copy.
    rig.frameWith({makeTouch({.id = 2, .layerId = kOther, .loopIndex = 2, .layerIds = {kRectangle}})});
    EXPECT_TRUE(rig.down(0) && rig.down(1) && rig.down(2));
}

TEST(InteractionPatch, RenderLayersOfAnEnabledInteractionAreMarkedInteractive) {
    ButtonRig rig;
    rig.step();
    const WireGetLayersResponse layers = rig.layers();
    ASSERT_EQ(layers.hierarchy.sublayers.size(), 1u);
    EXPECT_EQ(layers.hierarchy.sublayers[0].layer.id, kRectangle);
    EXPECT_TRUE(layers.hierarchy.sublayers[0].layer.interactive);
    EXPECT_TRUE(layers.hierarchy.sublayers[0].layer.hover);
}

// ---- Interaction: Enable

TEST(InteractionPatch, DisabledFromTheStartWritesItsClearedOutputsOnceAndIgnoresTouches) {
    RendererInputRig rig;
    rig.load({rig.make(BuiltinLayerLayer, kRectangle, 2),
              RendererInputRig::with(RendererInputRig::with(rig.make(BuiltinLayerInteraction, kInteraction),
                                                            kLayerLoopedLayerTag, layerRef(kRectangle)),
                                     kLayerLoopedEnableTag, Value(false))},
             {layerNode(kRectangle)});
    for (int frame = 0; frame < 3; ++frame) {
        rig.touches({onRectangle(1, {0.0, 0.0})});
        rig.step();
        EXPECT_TRUE(identical(rig.output(kInteraction, kInteractionDownTag), Value(false)));
        EXPECT_TRUE(identical(rig.output(kInteraction, kInteractionTapTag), Value(false)));
        EXPECT_TRUE(identical(rig.output(kInteraction, kInteractionPositionTag), Value(FloatVec2{0.0, 0.0})));
        EXPECT_TRUE(identical(rig.output(kInteraction, kInteractionForceTag), Value()));
    }
    EXPECT_FALSE(rig.layers().hierarchy.sublayers.at(0).layer.interactive);
}

TEST(InteractionPatch, DisablingKeepsTheFollowedTouchAndTheLastForceAndReenablingTapsForIt) {
    ButtonRig rig;
    rig.frameWith({onRectangle(1, {0.0, 0.0}, 0.25)});
    rig.set(kInteraction, kLayerLoopedEnableTag, Value(false));
    rig.frameWith({onRectangle(1, {0.0, 0.0}, 0.25)});
    EXPECT_FALSE(rig.down());
    EXPECT_FALSE(rig.tap());
    EXPECT_TRUE(identical(rig.position(), Value(FloatVec2{0.0, 0.0})));
    EXPECT_TRUE(identical(rig.force(), Value(0.25)));
    // The touch ends while disabled; nothing is evaluated then.
    rig.frameWith({});
    rig.step();
    EXPECT_FALSE(rig.tap());
    rig.set(kInteraction, kLayerLoopedEnableTag, Value(true));
    rig.step();
    EXPECT_TRUE(rig.tap());
    rig.step();
    EXPECT_FALSE(rig.tap());
}

// ---- Hover

TEST(HoverPatch, EntersAndLeavesWithThePointerAndReportsItsScreenPoint) {
    ButtonRig rig;
    EXPECT_FALSE(rig.hover());
    EXPECT_TRUE(identical(rig.hoverPosition(), Value(FloatVec2{0.0, 0.0})));

    rig.hovers({makeTouch({.location = {7.0, -3.0}, .layerId = kRectangle, .layerLocation = {1.0, 1.0}})});
    rig.step();
    EXPECT_TRUE(rig.hover());
    EXPECT_TRUE(identical(rig.hoverPosition(), Value(FloatVec2{7.0, -3.0})))
        << "the point, not the layer location";

    rig.hovers({makeTouch({.location = {300.0, 0.0}, .layerId = kOther})});
    rig.step();
    EXPECT_FALSE(rig.hover());
    EXPECT_TRUE(identical(rig.hoverPosition(), Value(FloatVec2{0.0, 0.0})));
}

TEST(HoverPatch, TheFirstMatchingRecordWins) {
    ButtonRig rig;
    rig.hovers({makeTouch({.location = {1.0, 1.0}, .layerId = kOther}),
                makeTouch({.location = {2.0, 2.0}, .layerId = kRectangle}),
                makeTouch({.location = {3.0, 3.0}, .layerId = kRectangle})});
    rig.step();
    EXPECT_TRUE(identical(rig.hoverPosition(), Value(FloatVec2{2.0, 2.0})));
}

TEST(HoverPatch, RecordsCountOnlyForTheirOwnLoopIndexAlsoThroughFurtherLayers) {
    ButtonRig rig(3);
    rig.hovers({makeTouch({.layerId = kRectangle, .loopIndex = 2})});
    rig.step();
    EXPECT_FALSE(rig.hover(0));
    EXPECT_FALSE(rig.hover(1));
    EXPECT_TRUE(rig.hover(2));

    for (const std::uint64_t loopIndex : {std::uint64_t{2}, std::uint64_t{0}}) {
        rig.hovers({makeTouch({.layerId = kOther, .loopIndex = loopIndex, .layerIds = {kRectangle}})});
        rig.step();
        EXPECT_EQ(rig.hover(0), loopIndex == 0);
        EXPECT_FALSE(rig.hover(1));
        EXPECT_EQ(rig.hover(2), loopIndex == 2);
    }
}

TEST(HoverPatch, AnEmptyLayerIsComparedLikeAnyOtherId) {
    ButtonRig rig(1, layerRef(0));
    rig.hovers({makeTouch({.layerId = kRectangle})});
    rig.step();
    EXPECT_FALSE(rig.hover());
    rig.hovers({makeTouch({.location = {4.0, 4.0}, .layerId = 0})});
    rig.step();
    EXPECT_TRUE(rig.hover()) << "a pointer over no layer is over layer 0";
}

TEST(HoverPatch, ALayerGivenAsANumberNamesThatIdAndAStringNamesNone) {
    struct Row {
        const char* name;
        Value layer;
        bool hovers;
    };
    const Row rows[] = {
        {"float", Value(static_cast<double>(kRectangle)), true},
        {"integer", Value(static_cast<long long>(kRectangle)), true},
        {"string", Value("20"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonRig rig(1, row.layer);
        rig.hovers({makeTouch({.layerId = kRectangle})});
        rig.step();
        EXPECT_EQ(rig.hover(), row.hovers);
    }
}

TEST(HoverPatch, DisablingClearsTheOutputsOnceAndReenablingFollowsThePointerAgain) {
    ButtonRig rig;
    rig.hovers({makeTouch({.location = {5.0, 5.0}, .layerId = kRectangle})});
    rig.step();
    ASSERT_TRUE(rig.hover());
    rig.set(kHover, kLayerLoopedEnableTag, Value(false));
    rig.step();
    EXPECT_FALSE(rig.hover());
    EXPECT_TRUE(identical(rig.hoverPosition(), Value(FloatVec2{0.0, 0.0})));
    rig.step(2);
    EXPECT_FALSE(rig.hover());
    rig.set(kHover, kLayerLoopedEnableTag, Value(true));
    rig.step();
    EXPECT_TRUE(rig.hover());
}

} // namespace
} // namespace kelvo::engine
