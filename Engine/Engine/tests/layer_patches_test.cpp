#include "Engine/builtins/fill_layer_patches.h"
#include "Engine/builtins/layer_looped_patch_prototype.h"
#include "Engine/builtins/layer_patch.h"
#include "Engine/builtins/shape_layer_patch.h"
#include "Engine/builtins/text_layer_patch.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource_manager.h"
#include "Wire/renderer_records.h"

#include "Base/graph_lookups.h"
#include "Base/path.h"
#include "Base/unstructured.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;
using testing::NoResources;

std::vector<std::uint64_t> tagsOf(const Patch& patch) {
    std::vector<std::uint64_t> tags;
    for (const Port& port : patch.inputs) {
        tags.push_back(port.tag);
    }
    return tags;
}

const Port& input(const Patch& patch, std::uint64_t tag) {
    const Port* port = inPortForTag(patch, tag);
    EXPECT_NE(port, nullptr) << "tag " << tag;
    static const Port none;
    return port != nullptr ? *port : none;
}

Unstructured::Map categoryMap(const char* name) {
    return {{"category", Unstructured(name)}};
}

Unstructured::Map libraryTags(const char* tag) {
    return {
        {"libraryInfo", Unstructured(Unstructured::Map{{"tags", Unstructured(Unstructured::Array{tag})}})}};
}

Unstructured::Map enumOptions(std::vector<const char*> names, const char* category = nullptr) {
    Unstructured::Array options;
    for (const char* name : names) {
        options.emplace_back(name);
    }
    Unstructured::Map map{{"enumOptions", Unstructured(std::move(options))}};
    if (category != nullptr) {
        map.emplace("category", Unstructured(category));
    }
    return map;
}

const std::vector<std::uint64_t> kGroupTags{1, 2, 14, 3, 7, 13, 4, 5, 160, 161, 163, 162};

// ---- LayerPatch

TEST(LayerPatch, NeverAsksToBeEvaluatedAndHasThreeRecords) {
    LayerPatch kind;
    const std::vector<Patch> records = kind.prototypePatches();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].prototype, "builtin.layer.layer");
    EXPECT_EQ(records[0].name, "Group");
    EXPECT_EQ(records[1].prototype, "builtin.layer.image");
    EXPECT_EQ(records[1].name, "Image File");
    EXPECT_EQ(records[2].prototype, "builtin.layer.rectangle");
    EXPECT_EQ(records[2].name, "Rectangle");
    for (const Patch& record : records) {
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_EQ(record.builtin, 0u);
        EXPECT_EQ(record.outputs.size(), 0u);
        EXPECT_EQ(record.subpatches.size(), 0u);
        EXPECT_EQ(record.layerHierarchy, ModelLayer{});
    }
    EXPECT_EQ(tagsOf(records[0]), kGroupTags);
    EXPECT_EQ(tagsOf(records[1]),
              (std::vector<std::uint64_t>{1, 2, 14, 3, 7, 13, 4, 5, 9, 26, 160, 161, 163, 162}));
    EXPECT_EQ(tagsOf(records[2]),
              (std::vector<std::uint64_t>{1, 2, 14, 3, 6, 7, 13, 4, 5, 160, 161, 163, 162}));

    EXPECT_TRUE(records[0].editorData.empty());
    EXPECT_EQ(records[1].editorData, libraryTags("mediaLayer"));
    EXPECT_EQ(records[2].editorData, libraryTags("shapeLayer"));
}

TEST(LayerPatch, CommonPortsKeepTheirTypesDefaultsAndBounds) {
    LayerPatch kind;
    const std::vector<Patch> records = kind.prototypePatches();
    const Patch& image = records[1];

    struct Row {
        std::uint64_t tag;
        const char* name;
        Type type;
        std::uint8_t subtype;
        Value defaultValue;
    };
    const Row rows[] = {
        {1, "Enable", TypeBoolean, 0, Value(true)},
        {2, "Position", TypeVec3, 1, Value(FloatVec3{0, 0, 0})},
        {14, "Anchor", TypeVec2, 5, Value(FloatVec2{0.5, 0.5})},
        {3, "Size", TypeVec2, 2, Value(FloatVec2{300, 300})},
        {7, "Opacity", TypeFloat, 6, Value(1.0)},
        {13, "Scale", TypeFloat, 6, Value(1.0)},
        {4, "Rotation", TypeVec3, 3, Value(FloatVec3{0, 0, 0})},
        {5, "Pivot", TypeVec3, 5, Value(FloatVec3{0.5, 0.5, 0})},
        {9, "Image", TypeImage, 0, Value::Image(0)},
        {26, "Fill Style", TypeInt, 2, Value(2LL)},
        {160, "Color", TypeVec4, 4, Value(FloatVec4{0, 0, 0, 1})},
        // Integers on float ports, as documents store them: not equal to the doubles.
        {161, "Opacity", TypeFloat, 6, Value(0LL)},
        {163, "Radius", TypeFloat, 0, Value(1LL)},
        {162, "Offset", TypeVec2, 1, Value(FloatVec2{0, 0})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        const Port& port = input(image, row.tag);
        EXPECT_EQ(port.identifier, 0u);
        EXPECT_EQ(port.name, row.name);
        EXPECT_EQ(port.typeInfo.type, row.type);
        EXPECT_EQ(port.typeInfo.subtype, row.subtype);
        EXPECT_EQ(port.defaultValue, row.defaultValue);
        EXPECT_FALSE(port.typeInfo.autoSentinelValue.has_value());
    }
    EXPECT_NE(input(image, 161).defaultValue, Value(0.0));

    EXPECT_EQ(input(image, 7).typeInfo.minimumValue, Value(0.0));
    EXPECT_EQ(input(image, 7).typeInfo.maximumValue, Value(1.0));
    EXPECT_FALSE(input(image, 13).typeInfo.minimumValue.has_value());
    EXPECT_EQ(input(image, 161).typeInfo.minimumValue, Value(0.0));
    EXPECT_EQ(input(image, 161).typeInfo.maximumValue, Value(1.0));
    EXPECT_EQ(input(image, 163).typeInfo.minimumValue, Value(0LL));
    EXPECT_FALSE(input(image, 163).typeInfo.maximumValue.has_value());

    EXPECT_EQ(input(image, 26).editorData, enumOptions({"Fill", "Fit", "Stretch", "Tile"}));
    for (const std::uint64_t tag : {160, 161, 162, 163}) {
        EXPECT_EQ(input(image, tag).editorData, categoryMap("Shadow"));
    }
    EXPECT_TRUE(input(image, 2).editorData.empty());

    // The rectangle's colour is a plain vec4, the shadow's a colour.
    const Port& color = input(records[2], 6);
    EXPECT_EQ(color.name, "Color");
    EXPECT_EQ(color.typeInfo.type, TypeVec4);
    EXPECT_EQ(color.typeInfo.subtype, 0);
    EXPECT_EQ(color.defaultValue, Value(FloatVec4{0.5, 0.5, 0.5, 1}));
}

TEST(LayerPatch, PortBuildersMakeIndependentPorts) {
    Port first = makeOpacityPort();
    first.name = "changed";
    EXPECT_EQ(makeOpacityPort().name, "Opacity");
    EXPECT_EQ(makeShadowColorPort().tag, 160u);
    EXPECT_EQ(makeShadowOpacityPort().tag, 161u);
    EXPECT_EQ(makeShadowRadiusPort().tag, 163u);
    EXPECT_EQ(makeShadowOffsetPort().tag, 162u);
}

// A State on a patch whose every input changed, for the whole-patch question.
TEST(LayerPatch, EveryPassiveKindSaysNoWhateverChanged) {
    EngineConfig config;
    CountingIds ids{700};
    Composition composition(std::make_unique<NoResources>());
    BuiltinRegistry registry;
    Evaluator evaluator(EvaluatorType::Default, &registry, &composition, &config, &ids);
    RenderLayerHierarchy hierarchy;

    std::unique_ptr<PatchPrototype> kinds[] = {
        std::make_unique<LayerPatch>(),      std::make_unique<ShapeLayerPatch>(),
        std::make_unique<FillLayerPatch>(),  std::make_unique<GradientLayerPatch>(),
        std::make_unique<ModelLayerPatch>(), std::make_unique<SublayerPlaceholderLayerPatch>(),
        std::make_unique<TextLayerPatch>(),
    };
    for (auto& kind : kinds) {
        Patch record = kind->prototypePatches().front();
        record.identifier = 5;
        std::uint64_t next = 50;
        std::vector<Port> ports(record.inputs.begin(), record.inputs.end());
        for (Port& port : ports) {
            port.identifier = next++;
        }
        record.inputs = Array<Port>(std::move(ports));
        const EvalPatch patch(record);
        // Inputs with values unlike their defaults: dirty from the evaluator's point of view.
        for (const EvalPort& port : patch.inputs) {
            evaluator.executionState().setToSingle(port.identifier, Value(123.0));
        }
        const PatchPrototype::State state(&evaluator, &config, EvalPatch{}, patch, hierarchy, nullptr, &ids,
                                          nullptr, nullptr);
        EXPECT_FALSE(kind->needsEvaluate(state)) << record.name;
        EXPECT_EQ(kind->initialState(), nullptr);
        EXPECT_FALSE(kind->loopAware());
    }
}

// ---- Shape, fill, gradient, model, placeholder and text records

TEST(ShapeLayerPatch, RecordHasFifteenPortsShadowBeforeStroke) {
    ShapeLayerPatch kind;
    const std::vector<Patch> records = kind.prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    const Patch& shape = records[0];
    EXPECT_EQ(shape.name, "Shape Layer");
    EXPECT_EQ(shape.prototype, "");
    EXPECT_EQ(shape.editorData, libraryTags("shapeLayer"));
    EXPECT_EQ(tagsOf(shape),
              (std::vector<std::uint64_t>{1, 11, 10, 2, 7, 13, 160, 161, 163, 162, 18, 20, 21, 22, 27}));

    EXPECT_EQ(input(shape, 11).defaultValue, Value(FloatVec4{1, 0, 0, 1}));
    EXPECT_EQ(input(shape, 11).typeInfo.subtype, 0);
    EXPECT_EQ(input(shape, 18).typeInfo.subtype, SubtypeColor);
    EXPECT_EQ(input(shape, 18).defaultValue, Value(FloatVec4{0, 0, 0, 1}));
    EXPECT_EQ(input(shape, 20).defaultValue, Value(0.0));
    EXPECT_EQ(input(shape, 20).typeInfo.subtype, 2);
    EXPECT_EQ(input(shape, 21).defaultValue, Value(0.0));
    EXPECT_EQ(input(shape, 22).defaultValue, Value(1.0));
    EXPECT_EQ(input(shape, 27).defaultValue, Value(0LL));
    EXPECT_EQ(input(shape, 27).editorData, enumOptions({"Butt", "Round", "Square"}, "Stroke"));
    for (const std::uint64_t tag : {18, 20, 21, 22}) {
        EXPECT_EQ(input(shape, tag).editorData, categoryMap("Stroke"));
    }
    const Port& path = input(shape, 10);
    EXPECT_EQ(path.typeInfo.type, TypePath);
    EXPECT_EQ(static_cast<Path>(path.defaultValue), *Path::EmptyPath());

    BuiltinRegistry registry;
    CountingIds ids{700};
    registry.registerBuiltinPrototypes(BuiltinLayerShape, ids, records);
    EXPECT_EQ(registry.prototypePatches().back().prototype, "builtin.layer.shape");
    EXPECT_EQ(registry.prototypePatches().back().builtin, BuiltinLayerShape);
}

TEST(FillLayerPatches, RecordsMatchTheirKinds) {
    struct Row {
        const char* name;
        std::unique_ptr<PatchPrototype> kind;
        Builtin builtin;
        const char* identifier;
        std::vector<std::uint64_t> tags;
        Unstructured::Map editorData;
    };
    Row rows[] = {
        {"Color Fill",
         std::make_unique<FillLayerPatch>(),
         BuiltinLayerFill,
         "builtin.layer.fill",
         {1, 7, 6},
         {}},
        {"Gradient Fill",
         std::make_unique<GradientLayerPatch>(),
         BuiltinLayerGradient,
         "builtin.layer.gradient",
         {1, 125, 123, 124, 121, 122, 7},
         {}},
        {"Model Layer",
         std::make_unique<ModelLayerPatch>(),
         BuiltinLayerModel,
         "builtin.layer.model",
         {1, 15, 2, 14, 3, 7, 13, 4, 5},
         libraryTags("hidden")},
        {"Sublayer Placeholder", std::make_unique<SublayerPlaceholderLayerPatch>(),
         BuiltinLayerSublayerPlaceholder, "builtin.layer.sublayerPlaceholder", kGroupTags,
         libraryTags("hidden")},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Patch> records = row.kind->prototypePatches();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, row.name);
        EXPECT_EQ(tagsOf(records[0]), row.tags);
        EXPECT_EQ(records[0].editorData, row.editorData);
        EXPECT_EQ(records[0].outputs.size(), 0u);
        BuiltinRegistry registry;
        CountingIds ids{700};
        registry.registerBuiltinPrototypes(row.builtin, ids, records);
        EXPECT_EQ(registry.prototypePatches().back().prototype, row.identifier);
    }

    const Patch fill = FillLayerPatch().prototypePatches()[0];
    EXPECT_EQ(input(fill, 6).defaultValue, Value(FloatVec4{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(input(fill, 6).typeInfo.subtype, 0);

    const Patch gradient = GradientLayerPatch().prototypePatches()[0];
    EXPECT_EQ(input(gradient, 125).defaultValue, Value(0LL));
    EXPECT_EQ(input(gradient, 125).editorData, enumOptions({"Linear", "Radial"}));
    EXPECT_EQ(input(gradient, 123).defaultValue, Value(FloatVec2{0.5, 0}));
    EXPECT_EQ(input(gradient, 124).defaultValue, Value(FloatVec2{0.5, 1}));
    EXPECT_EQ(input(gradient, 121).defaultValue, Value(FloatVec4{0, 0, 0, 1}));
    EXPECT_EQ(input(gradient, 122).defaultValue, Value(FloatVec4{1, 1, 1, 1}));
    EXPECT_EQ(input(gradient, 121).typeInfo.subtype, SubtypeColor);
    EXPECT_EQ(input(gradient, 122).typeInfo.subtype, SubtypeColor);

    const Patch model = ModelLayerPatch().prototypePatches()[0];
    EXPECT_EQ(input(model, 15).defaultValue, Value::Model(0));
    EXPECT_EQ(input(model, 15).typeInfo.type, TypeModel);

    // The placeholder's inputs are the group's, port for port.
    const Patch placeholder = SublayerPlaceholderLayerPatch().prototypePatches()[0];
    const Patch group = LayerPatch().prototypePatches()[0];
    ASSERT_EQ(placeholder.inputs.size(), group.inputs.size());
    for (std::size_t at = 0; at < group.inputs.size(); ++at) {
        EXPECT_EQ(placeholder.inputs[at], group.inputs[at]);
    }
}

TEST(TextLayerPatch, NewTextLayerShowsTextInBoldWhiteWithAutomaticTypography) {
    const std::vector<Patch> records = TextLayerPatch().prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    const Patch& text = records[0];
    EXPECT_EQ(text.name, "Text Layer");
    EXPECT_EQ(text.prototype, "");
    EXPECT_TRUE(text.editorData.empty());
    EXPECT_EQ(text.outputs.size(), 0u);
    EXPECT_EQ(tagsOf(text), (std::vector<std::uint64_t>{1, 12, 16, 17, 11, 2, 14, 3, 7, 13, 4, 5, 180, 181,
                                                        182, 160, 161, 163, 162}));
    EXPECT_EQ(input(text, 1).defaultValue, Value(true));
    EXPECT_EQ(input(text, 12).defaultValue, Value("Text"));
    EXPECT_EQ(input(text, 16).defaultValue, Value("System-Bold"));
    EXPECT_EQ(input(text, 16).typeInfo.subtype, 1);
    EXPECT_EQ(input(text, 17).defaultValue, Value(50.0));
    EXPECT_EQ(input(text, 11).defaultValue, Value(FloatVec4{1, 1, 1, 1}));
    EXPECT_EQ(input(text, 11).typeInfo.subtype, 0);

    const Port& spacing = input(text, 180);
    EXPECT_EQ(spacing.typeInfo.type, TypeFloat);
    EXPECT_EQ(spacing.typeInfo.subtype, 11);
    EXPECT_EQ(spacing.defaultValue, Value(-10000LL));
    EXPECT_NE(spacing.defaultValue, Value(-10000.0));
    EXPECT_EQ(static_cast<double>(spacing.defaultValue), -10000.0);
    EXPECT_EQ(spacing.typeInfo.autoSentinelValue, Value(-10000LL));
    for (const std::uint64_t tag : {181, 182}) {
        const Port& port = input(text, tag);
        EXPECT_EQ(port.defaultValue, Value(0.0));
        EXPECT_EQ(port.typeInfo.minimumValue, Value(0.0));
        EXPECT_EQ(port.typeInfo.autoSentinelValue, Value(0.0));
        EXPECT_FALSE(port.typeInfo.maximumValue.has_value());
    }
    for (const std::uint64_t tag : {180, 181, 182}) {
        EXPECT_EQ(input(text, tag).editorData, categoryMap("Typography"));
    }

    BuiltinRegistry registry;
    CountingIds ids{700};
    registry.registerBuiltinPrototypes(BuiltinLayerText, ids, records);
    EXPECT_EQ(registry.prototypePatches().back().prototype, "builtin.layer.text");
}

// ---- Layer-looped patches

class LoopedKind final : public LayerLoopedPatchPrototype {
  public:
    void evaluate(State&) override {}
};

RenderLayerHierarchy node(std::uint64_t id, std::uint64_t loopIndex, std::uint64_t loopCount,
                          std::vector<RenderLayerHierarchy> sublayers = {},
                          std::vector<RenderLayerHierarchy> masked = {}) {
    RenderLayerHierarchy hierarchy;
    hierarchy.layer.id = id;
    hierarchy.layer.loopIndex = loopIndex;
    hierarchy.layer.loopCount = loopCount;
    hierarchy.sublayers = std::move(sublayers);
    hierarchy.maskedLayers = std::move(masked);
    return hierarchy;
}

class LayerLoopedTest : public ::testing::Test {
  protected:
    LayerLoopedTest()
        : composition(std::make_unique<NoResources>()),
          evaluator(EvaluatorType::Default, &registry, &composition, &config, &ids) {
        // Root container; a group (10) drawn 3 times with a child (11); a rectangle (20) drawn 5 times; a
        // mask (30) whose masked layer (31) appears nowhere else.
        hierarchy =
            node(0, 0, 0,
                 {node(10, 0, 3, {node(11, 0, 3)}), node(10, 1, 3, {node(11, 1, 3)}),
                  node(10, 2, 3, {node(11, 2, 3)}), node(20, 0, 5), node(20, 1, 5), node(20, 2, 5),
                  node(20, 3, 5), node(20, 4, 5), node(30, 0, 1, {}, {node(31, 0, 2)}), node(40, 0, 1)});
    }

    // A patch whose only input is the layer reference (tag 100) holding `layer` as its own loop.
    std::uint64_t countFor(std::vector<Value> layer, std::uint64_t tag = 100) {
        Port port;
        port.identifier = 1;
        port.tag = tag;
        port.typeInfo.type = TypeUnstructured;
        port.typeInfo.subtype = SubtypeLayer;
        EvalPatch patch;
        patch.identifier = 2;
        EvalPort evalPort(port);
        evalPort.values = std::move(layer);
        patch.inputs = MutableArray<EvalPort>(std::vector<EvalPort>{evalPort});
        return kind.loopCount(&evaluator, patch, hierarchy);
    }

    EngineConfig config;
    CountingIds ids{700};
    Composition composition;
    BuiltinRegistry registry;
    Evaluator evaluator;
    RenderLayerHierarchy hierarchy;
    LoopedKind kind;
};

TEST_F(LayerLoopedTest, CountFollowsTheNamedLayersCopies) {
    struct Row {
        const char* name;
        std::vector<Value> layer;
        std::uint64_t count;
    };
    const Row rows[] = {
        {"no layer", {Value(Unstructured(0ULL))}, 1},
        {"unlooped layer", {Value(Unstructured(40ULL))}, 1},
        {"deleted layer", {Value(Unstructured(99ULL))}, 1},
        {"looped rectangle", {Value(Unstructured(20ULL))}, 5},
        {"child of a looped group", {Value(Unstructured(11ULL))}, 3},
        {"masked layer only", {Value(Unstructured(31ULL))}, 2},
        {"integer tree", {Value(Unstructured(20LL))}, 5},
        {"double tree", {Value(Unstructured(20.0))}, 5},
        {"string tree", {Value(Unstructured("20"))}, 1},
        {"loop of ids counts the first", {Value(Unstructured(10ULL)), Value(Unstructured(20ULL))}, 3},
        {"empty loop", {}, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(countFor(row.layer), row.count) << row.name;
    }
    EXPECT_EQ(countFor({Value(Unstructured(20ULL))}, 101), 1u) << "no port with tag 100";
}

} // namespace
} // namespace kelvo::engine
