#include "Engine/builtins/layer_info_patch.h"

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
using testing::RendererInputRig;

constexpr std::uint64_t kGroup = 40;
constexpr std::uint64_t kChild = 41;
constexpr std::uint64_t kInfo = 50;
constexpr std::uint64_t kParentInfo = 51;
constexpr std::uint64_t kSizeTag = 3;
constexpr std::uint64_t kEnableTag = 1;

struct Reported {
    Value enabled, size, anchor, scale, parent;
};

Reported fallback() {
    return {Value(false), Value(FloatVec2{0.0, 0.0}), Value(FloatVec2{0.5, 0.5}), Value(1.0), layerRef(0)};
}

// A group holding a rectangle of size (80, 40), anchor (0, 1) and scale 2; a layer info naming `layer`
// and a second one naming the first one's Parent.
struct InfoRig : RendererInputRig {
    explicit InfoRig(Value layer = layerRef(kChild)) {
        Patch child = make(BuiltinLayerLayer, kChild, 2);
        child = with(child, kSizeTag, Value(FloatVec2{80.0, 40.0}));
        child = with(child, 14, Value(FloatVec2{0.0, 1.0}));
        child = with(child, 13, Value(2.0));
        Patch info = with(make(BuiltinLayerSize, kInfo), kLayerInfoLayerTag, std::move(layer));
        Patch parentInfo = make(BuiltinLayerSize, kParentInfo);
        const Connection parentToLayer{kInfo, info.outputs[4].identifier, kParentInfo,
                                       parentInfo.inputs[0].identifier};
        load({make(BuiltinLayerLayer, kGroup, 0), child, info, parentInfo},
             {layerNode(kGroup, {layerNode(kChild)})}, {parentToLayer});
    }

    Reported reported(std::uint64_t info = kInfo) {
        return {output(info, kLayerInfoEnabledTag), output(info, kLayerInfoSizeTag),
                output(info, kLayerInfoAnchorTag), output(info, kLayerInfoScaleTag),
                output(info, kLayerInfoParentTag)};
    }
};

void expectReported(const Reported& actual, const Reported& expected) {
    EXPECT_TRUE(identical(actual.enabled, expected.enabled)) << "Enabled";
    EXPECT_TRUE(identical(actual.size, expected.size)) << "Size";
    EXPECT_TRUE(identical(actual.anchor, expected.anchor)) << "Anchor";
    EXPECT_TRUE(identical(actual.scale, expected.scale)) << "Scale";
    EXPECT_TRUE(identical(actual.parent, expected.parent)) << "Parent";
}

TEST(LayerInfoPatch, RecordListsItsOutputsOutOfTagOrder) {
    const Patch record = LayerInfoPatch().prototypePatch();
    EXPECT_EQ(record.name, "Layer Info");
    EXPECT_TRUE(record.editorData.empty());
    ASSERT_EQ(record.inputs.size(), 1u);
    EXPECT_EQ(record.inputs[0].tag, 100u);
    EXPECT_EQ(record.inputs[0].typeInfo.type, TypeUnstructured);
    EXPECT_EQ(record.inputs[0].typeInfo.subtype, SubtypeLayer);
    EXPECT_TRUE(identical(record.inputs[0].defaultValue, layerRef(0)));
    struct Row {
        std::uint64_t tag;
        const char* name;
        Type type;
        std::uint8_t subtype;
        Value defaultValue;
    };
    const Row rows[] = {
        {1005, "Enabled", TypeBoolean, 0, Value(true)},
        {1001, "Size", TypeVec2, 2, Value(FloatVec2{0.0, 0.0})},
        {1003, "Scale", TypeFloat, 6, Value(1.0)},
        {1002, "Anchor", TypeVec2, 5, Value(FloatVec2{0.5, 0.5})},
        {1004, "Parent", TypeUnstructured, 1, layerRef(0)},
    };
    ASSERT_EQ(record.outputs.size(), std::size(rows));
    for (std::size_t at = 0; at < std::size(rows); ++at) {
        SCOPED_TRACE(rows[at].name);
        const Port& port = record.outputs[at];
        EXPECT_EQ(port.tag, rows[at].tag);
        EXPECT_EQ(port.name, rows[at].name);
        EXPECT_EQ(port.typeInfo.type, rows[at].type);
        EXPECT_EQ(port.typeInfo.subtype, rows[at].subtype);
        EXPECT_TRUE(identical(port.defaultValue, rows[at].defaultValue));
        EXPECT_TRUE(port.editorData.empty());
    }
}

TEST(LayerInfoPatch, AnEmptyLayerReportsTheFallbacksThoughEnabledDefaultsToTrue) {
    InfoRig rig(layerRef(0));
    rig.step();
    expectReported(rig.reported(), fallback());
}

TEST(LayerInfoPatch, ReportsTheDrawnLayerAndItsParentWhichFeedsAnotherLayerInfo) {
    InfoRig rig;
    rig.step();
    expectReported(rig.reported(), {Value(true), Value(FloatVec2{80.0, 40.0}), Value(FloatVec2{0.0, 1.0}),
                                    Value(2.0), layerRef(kGroup)});
    expectReported(rig.reported(kParentInfo), {Value(true), Value(FloatVec2{300.0, 300.0}),
                                               Value(FloatVec2{0.5, 0.5}), Value(1.0), layerRef(0)});
}

TEST(LayerInfoPatch, FollowsAChangedLayerOneFrameLater) {
    InfoRig rig;
    rig.step(2);
    rig.set(kChild, kSizeTag, Value(FloatVec2{10.0, 20.0}));
    rig.step();
    EXPECT_TRUE(identical(rig.reported().size, Value(FloatVec2{80.0, 40.0})));
    rig.step();
    EXPECT_TRUE(identical(rig.reported().size, Value(FloatVec2{10.0, 20.0})));
}

TEST(LayerInfoPatch, ALayerLeftOutOfTheHierarchyReportsTheFallbacks) {
    for (const std::uint64_t disabled : {kChild, kGroup}) {
        SCOPED_TRACE(disabled == kChild ? "the layer disabled" : "its group disabled");
        InfoRig rig;
        rig.step();
        rig.set(disabled, kEnableTag, Value(false));
        rig.step(2);
        expectReported(rig.reported(), fallback());
    }
}

TEST(LayerInfoPatch, ALoopedLayerReportsItsFirstCopyInOneSlice) {
    InfoRig rig;
    rig.setLoop(kChild, kSizeTag,
                {Value(FloatVec2{1.0, 1.0}), Value(FloatVec2{2.0, 2.0}), Value(FloatVec2{3.0, 3.0})});
    rig.step(2);
    ASSERT_EQ(rig.layers().hierarchy.sublayers.at(0).sublayers.size(), 3u);
    EXPECT_EQ(rig.outputLoop(kInfo, kLayerInfoSizeTag).size(), 1u);
    EXPECT_TRUE(identical(rig.reported().size, Value(FloatVec2{1.0, 1.0})));
}

TEST(LayerInfoPatch, ALayerGivenAsANumberNamesThatIdAndAStringNamesNone) {
    struct Row {
        const char* name;
        Value layer;
        bool found;
    };
    const Row rows[] = {
        {"float", Value(static_cast<double>(kChild)), true},
        {"integer", Value(static_cast<long long>(kChild)), true},
        {"string", Value("41"), false},
        {"an id no layer has", layerRef(12345), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InfoRig rig(row.layer);
        rig.step();
        EXPECT_TRUE(identical(rig.reported().enabled, Value(row.found)));
    }
}

} // namespace
} // namespace kelvo::engine
