#include "Model/KEWireConversions.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPathModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include "Base/patch.h"
#include "Base/path.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;
namespace engine = kelvo::engine;

TEST(KEWireConversions, TypeNumbersBothWays) {
    const struct {
        KEValueType editor;
        std::uint8_t wire;
    } rows[] = {
        {KEValueType::Float, 0},   {KEValueType::Vec2, 1},          {KEValueType::Vec3, 2},
        {KEValueType::Vec4, 3},    {KEValueType::Mat4, 4},          {KEValueType::Integer, 6},
        {KEValueType::Bool, 5},    {KEValueType::Image, 7},         {KEValueType::Video, 8},
        {KEValueType::Sound, 9},   {KEValueType::Model, 12},        {KEValueType::Path, 10},
        {KEValueType::String, 11}, {KEValueType::Unstructured, 13},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kelvo::wireTypeFromKEValueType(row.editor), row.wire);
        EXPECT_EQ(kelvo::KEValueTypeFromWireType(row.wire), row.editor);
    }
    for (std::uint8_t invalid : {14, 255}) {
        EXPECT_EQ(kelvo::wireTypeFromKEValueType(static_cast<KEValueType>(invalid)), 255);
        EXPECT_EQ(static_cast<int>(kelvo::KEValueTypeFromWireType(invalid)), 255);
    }
}

TEST(KEWireConversions, ValuesRoundTrip) {
    KEFloatMat4 matrix;
    for (int i = 0; i < 16; ++i) {
        matrix.m[i] = i + 0.5;
    }
    engine::Path path;
    path.elements.push_back({engine::PathInstruction::MoveTo, {{1, 2}}});
    const KEValueRef values[] = {
        KEValue::valueWithFloat(2.5),
        KEValue::valueWithFloatVec2({1, 2}),
        KEValue::valueWithFloatVec3({1, 2, 3}),
        KEValue::valueWithColor({0.1, 0.2, 0.3, 0.4}),
        KEValue::valueWithFloatMat4(matrix),
        KEValue::valueWithInteger(-7),
        KEValue::valueWithBool(true),
        KEValue::valueWithImage(nullptr, 42),
        KEValue::valueWithVideoPreviewImage(nullptr, 43),
        KEValue::valueWithSoundData(nullptr, 44),
        KEValue::valueWithModelData(nullptr, 45),
        KEValue::valueWithPath(KEPathModel::modelWithEnginePath(path)),
        KEValue::valueWithPath(nullptr),
        KEValue::valueWithString("text"),
        KEValue::valueWithUnstructured(
            engine::Unstructured(engine::Unstructured::Map{{"a", engine::Unstructured(1LL)}})),
    };
    for (const KEValueRef& value : values) {
        const KEValueRef back = KEValue::valueWithWireValue(value->wireValue());
        ASSERT_TRUE(back) << value->description();
        EXPECT_TRUE(back->isEqualToKEValue(*value) || value->type() >= KEValueType::Image)
            << value->description();
        EXPECT_EQ(back->type(), value->type());
        EXPECT_EQ(back->hint(), 0u) << "subtypes travel only in type information";
        EXPECT_EQ(back->opaqueValue(), value->opaqueValue());

        const std::vector<std::uint8_t> bytes = value->serializedForPasteboard();
        const KEValueRef pasted = KEValue::valueFromPasteboardData(bytes.data(), bytes.size());
        ASSERT_TRUE(pasted) << value->description();
        EXPECT_EQ(pasted->type(), value->type());
    }
    EXPECT_EQ(KEValue::valueWithWireValue(KEValue::valueWithPath(nullptr)->wireValue())->pathValue(),
              nullptr);
    EXPECT_EQ(KEValue::valueWithImage(nullptr, 42)->wireValue(), engine::Value::Image(42));
}

TEST(KEWireConversions, PasteboardValueBytes) {
    EXPECT_EQ(KEValue::valueWithBool(true)->serializedForPasteboard(),
              (std::vector<std::uint8_t>{0x92, 0x05, 0xc3}));
    const std::uint8_t integerForFloat[] = {0x92, 0x00, 0x07};
    EXPECT_EQ(KEValue::valueFromPasteboardData(integerForFloat, sizeof integerForFloat)->floatValue(), 7.0);
    const std::uint8_t shortArray[] = {0x91, 0x00};
    EXPECT_EQ(KEValue::valueFromPasteboardData(shortArray, sizeof shortArray)->floatValue(), 0.0);
    KELogCapture log;
    const std::uint8_t truncated[] = {0x92, 0x00};
    EXPECT_EQ(KEValue::valueFromPasteboardData(truncated, sizeof truncated), nullptr);
    EXPECT_EQ(KEValue::valueFromPasteboardData(nullptr, 0), nullptr);
    const std::uint8_t wrongShape[] = {0x92, 0x05, 0xa1, 'x'};
    EXPECT_EQ(KEValue::valueFromPasteboardData(wrongShape, sizeof wrongShape), nullptr);
    EXPECT_EQ(log.count("Could not read a value from the pasteboard"), 3u);
}

TEST(KEWireConversions, TypeInformationKeepsExactlyItsBounds) {
    const KETypeInfoRef typeInfo =
        KETypeInfo::typeInfoWithType(KEValueType::Float, 6, KEValue::valueWithFloat(0.5));
    const engine::TypeInfo wire = kelvo::wireTypeInfoFromKETypeInfo(typeInfo.get());
    EXPECT_TRUE(wire.minimumValue);
    EXPECT_FALSE(wire.maximumValue);
    EXPECT_FALSE(wire.autoSentinelValue);
    EXPECT_EQ(wire.subtype, 6);
    EXPECT_TRUE(KETypeInfo::isEqual(kelvo::KETypeInfoFromWireTypeInfo(wire), typeInfo));
    const engine::TypeInfo none = kelvo::wireTypeInfoFromKETypeInfo(nullptr);
    EXPECT_EQ(none.type, 0);
    EXPECT_FALSE(none.minimumValue);
}

TEST(KEWireConversions, PatchTreesRoundTrip) {
    KEPatchEditorData::Fields fields;
    fields.position = {3, 4};
    fields.hidden = true;
    const KEPatchModelRef child =
        makePatch({.identifier = 10,
                   .prototype = "builtin.layer.fill",
                   .type = KEPatchType::Layer,
                   .name = "Fill",
                   .inputs = {makePort({.identifier = 11,
                                        .type = KEValueType::Vec4,
                                        .subtype = 4,
                                        .tag = 6,
                                        .name = "Color",
                                        .editorData = KEPortEditorData::hidePort(),
                                        .defaultValue = KEValue::valueWithFloatVec4({1, 1, 1, 1})})},
                   .editorData = KEPatchEditorData::editorDataWithFields(fields),
                   .builtin = 7004});
    const KEPatchModelRef root =
        makePatch({.identifier = 1,
                   .prototype = "root",
                   .name = "Root",
                   .outputs = {makePort({.identifier = 2, .name = "Out"})},
                   .subpatches = {child, makePatch({.identifier = 20, .name = "N", .builtin = 2001})},
                   .connections = {connect(0, 20, 11, 10)},
                   .layerHierarchy = layer(0, {layer(10)}, {})});
    const KEPatchModelRef back = kelvo::patchModelFromWirePatch(kelvo::wirePatchFromPatchModel(*root));
    EXPECT_EQ(back->identifier(), 1u);
    EXPECT_EQ(back->name(), "Root");
    EXPECT_EQ(back->connections(), root->connections());
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(back->layerHierarchy(), root->layerHierarchy()));
    const KEPatchModelRef backChild = back->subpatches()[0];
    EXPECT_TRUE(backChild->isLayer());
    EXPECT_TRUE(KEPatchEditorData::isEqual(backChild->editorData(), child->editorData()));
    EXPECT_TRUE(backChild->inputs()[0]->isHidden());
    EXPECT_EQ(backChild->inputs()[0]->hint(), 4u);
    EXPECT_EQ(back->subpatches()[1]->type(), KEPatchType::Patch);
    EXPECT_EQ(back->outputs()[0]->name(), "Out");

    // Builtins decide the type; names read empty as none.
    const struct {
        std::uint64_t builtin;
        KEPatchType type;
        std::uint64_t sent;
    } kinds[] = {{7000, KEPatchType::Layer, 7000}, {7010, KEPatchType::Layer, 7010},
                 {6999, KEPatchType::Patch, 6999}, {7011, KEPatchType::Patch, 7011},
                 {0, KEPatchType::Patch, 0},       {65536 + 7004, KEPatchType::Layer, 7004}};
    for (const auto& kind : kinds) {
        const engine::Patch wire =
            kelvo::wirePatchFromPatchModel(*makePatch({.identifier = 5, .builtin = kind.builtin}));
        EXPECT_EQ(wire.builtin, kind.sent);
        EXPECT_EQ(kelvo::patchModelFromWirePatch(wire)->type(), kind.type) << kind.builtin;
    }
    EXPECT_EQ(kelvo::patchModelFromWirePatch(engine::Patch{})->name(), "Untitled");
    const engine::ModelLayer none = kelvo::wireModelLayerHierarchyFromLayerHierarchyModel(nullptr);
    EXPECT_EQ(none.identifier, 0u);
    EXPECT_TRUE(kelvo::layerHierarchyModelFromWireEditorLayerHierarchy(none)->hasSublayerList());
}

TEST(KEWireConversions, PortsWithoutDefaultsGetTheTypeDefault) {
    const KEPortModelRef colour = makePort({.identifier = 3, .type = KEValueType::Vec4, .subtype = 4});
    const engine::Port wire = kelvo::wirePortFromPortModel(*colour);
    EXPECT_EQ(wire.defaultValue, engine::Value(engine::FloatVec4{0, 0, 0, 0}));
    EXPECT_TRUE(wire.editorData.empty());
    EXPECT_TRUE(kelvo::portModelFromWirePort(wire)->editorData());
}

} // namespace
