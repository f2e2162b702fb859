#include "Engine/renderer/engine_to_render.h"

#include "Engine/builtins/fill_layer_patches.h"
#include "Engine/builtins/layer_patch.h"
#include "Engine/builtins/recorder_patch_state.h"
#include "Engine/builtins/shape_layer_patch.h"
#include "Engine/builtins/text_layer_patch.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/evaluator/patchmap.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource_manager.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include "Base/graph_lookups.h"
#include "Base/path.h"
#include "Base/unstructured.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;
using testing::NoResources;

struct PortSpec {
    std::uint64_t tag = 0;
    Type type = TypeFloat;
    Value defaultValue{};
};

ModelLayer layerNode(std::uint64_t id, std::vector<ModelLayer> sublayers = {},
                     std::vector<ModelLayer> masked = {}) {
    return ModelLayer{id, std::move(sublayers), std::move(masked)};
}

Loop loopOf(std::initializer_list<Value> values) {
    return Loop(values);
}

Path somePath() {
    return PathBuilder().moveTo({0, 0}).lineTo({10, 0}).lineTo({10, 10}).close().build();
}

class EngineToRenderTest : public ::testing::Test {
  protected:
    EngineToRenderTest() : composition(std::make_unique<NoResources>()) {
        add(BuiltinLayerLayer, std::make_unique<LayerPatch>());
        add(BuiltinLayerSublayerPlaceholder, std::make_unique<SublayerPlaceholderLayerPatch>());
        add(BuiltinLayerShape, std::make_unique<ShapeLayerPatch>());
        add(BuiltinLayerModel, std::make_unique<ModelLayerPatch>());
        add(BuiltinLayerText, std::make_unique<TextLayerPatch>());
        add(BuiltinLayerFill, std::make_unique<FillLayerPatch>());
        add(BuiltinLayerGradient, std::make_unique<GradientLayerPatch>());
    }

    void add(Builtin builtin, std::unique_ptr<PatchPrototype> kind) {
        PatchPrototype& object = *kind;
        registry.registerBuiltin(builtin, std::move(kind));
        registry.registerBuiltinPrototypes(builtin, ids, object.prototypePatches());
    }

    // A patch made from the registered record of that identifier; port ids are id * 1000 + position.
    Patch layer(std::uint64_t id, const std::string& prototype) const {
        for (const Patch& record : registry.prototypePatches()) {
            if (record.prototype == prototype) {
                Patch patch = record;
                patch.identifier = id;
                number(patch);
                return patch;
            }
        }
        ADD_FAILURE() << "no record " << prototype;
        return Patch{};
    }

    // A patch of any Builtin with exactly these ports.
    static Patch custom(std::uint64_t id, Builtin builtin, const std::vector<PortSpec>& inputs,
                        const std::vector<PortSpec>& outputs = {}) {
        Patch patch;
        patch.identifier = id;
        patch.builtin = builtin;
        const auto ports = [](const std::vector<PortSpec>& specs) {
            std::vector<Port> made;
            for (const PortSpec& spec : specs) {
                Port port;
                port.tag = spec.tag;
                port.typeInfo.type = spec.type;
                port.defaultValue = spec.defaultValue;
                made.push_back(port);
            }
            return Array<Port>(std::move(made));
        };
        patch.inputs = ports(inputs);
        patch.outputs = ports(outputs);
        number(patch);
        return patch;
    }

    static void number(Patch& patch) {
        std::uint64_t next = patch.identifier * 1000;
        std::vector<Port> inputs(patch.inputs.begin(), patch.inputs.end());
        for (Port& port : inputs) {
            port.identifier = next++;
        }
        std::vector<Port> outputs(patch.outputs.begin(), patch.outputs.end());
        for (Port& port : outputs) {
            port.identifier = next++;
        }
        patch.inputs = Array<Port>(std::move(inputs));
        patch.outputs = Array<Port>(std::move(outputs));
    }

    static Patch withChildren(Patch patch, std::vector<Patch> children, ModelLayer layers) {
        patch.subpatches = Array<Patch>(std::move(children));
        patch.layerHierarchy = std::move(layers);
        return patch;
    }

    void start(std::vector<Patch> children, std::vector<ModelLayer> layers) {
        Patch root;
        root.identifier = 1;
        root = withChildren(root, std::move(children), layerNode(0, std::move(layers)));
        composition.setRootPatch(root);
        evaluator =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry, &composition, &config, &ids);
    }

    void frame() {
        evaluator->beginFrame();
        evaluator->evaluatePatch(EvalPatch{}, composition.rootEvalPatch());
        evaluator->endFrame();
    }

    std::uint64_t portId(std::uint64_t patchId, std::uint64_t tag) const {
        const Patch* patch = findPatchRecursive(composition.rootPatch(), patchId);
        const Port* port = patch != nullptr ? inPortForTag(*patch, tag) : nullptr;
        EXPECT_NE(port, nullptr) << patchId << "/" << tag;
        return port != nullptr ? port->identifier : 0;
    }

    void set(std::uint64_t patchId, std::uint64_t tag, Loop loop) {
        evaluator->executionState().setLoop(portId(patchId, tag), std::move(loop));
    }
    void set(std::uint64_t patchId, std::uint64_t tag, Value value) {
        set(patchId, tag, Loop{std::move(value)});
    }

    // The hierarchy as a renderer receives it: a GetLayers answer through the codec.
    RenderLayerHierarchy received() const {
        WireRendererResponse response;
        response.type = WireRendererRequestType::GetLayers;
        response.getLayers.hierarchy = evaluator->getRenderHierarchy();
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        EXPECT_TRUE(serialize(response, length, bytes));
        WireRendererResponse decoded;
        EXPECT_TRUE(deserialize(decoded, length, bytes));
        std::free(bytes);
        EXPECT_EQ(decoded.getLayers.hierarchy, evaluator->getRenderHierarchy());
        return decoded.getLayers.hierarchy;
    }

    EngineConfig config;
    CountingIds ids{900000};
    Composition composition;
    BuiltinRegistry registry;
    std::unique_ptr<Evaluator> evaluator;
};

void expectIdentity(const RenderLayer& layer, std::uint64_t id, std::uint64_t loopIndex,
                    std::uint64_t loopCount, std::uint64_t parentId) {
    EXPECT_EQ(layer.id, id);
    EXPECT_EQ(layer.loopIndex, loopIndex);
    EXPECT_EQ(layer.loopCount, loopCount);
    EXPECT_EQ(layer.parentId, parentId);
}

std::vector<std::uint64_t> layerIdsOf(const std::vector<RenderLayerHierarchy>& nodes) {
    std::vector<std::uint64_t> ids;
    for (const RenderLayerHierarchy& node : nodes) {
        ids.push_back(node.layer.id);
    }
    return ids;
}

// ---- The walk

TEST_F(EngineToRenderTest, GroupWithMaskAndLoopedRectangleReachesTheRenderer) {
    // Group 10 holds a shape 30 that masks text 40, then a rectangle 20 looped three times through its
    // position, whose image child 50 has a loop of five positions of its own.
    start({layer(10, "builtin.layer.layer"), layer(20, "builtin.layer.rectangle"),
           layer(30, "builtin.layer.shape"), layer(40, "builtin.layer.text"),
           layer(50, "builtin.layer.image")},
          {layerNode(10, {layerNode(30, {}, {layerNode(40)}), layerNode(20, {layerNode(50)})})});
    set(20, 2, loopOf({Value(FloatVec3{0, 0, 0}), Value(FloatVec3{10, 0, 0}), Value(FloatVec3{20, 0, 0})}));
    set(20, 6, Value(FloatVec4{1, 0, 0, 1}));
    set(50, 9, Value::Image(77));
    set(50, 2,
        loopOf({Value(FloatVec3{1, 1, 0}), Value(FloatVec3{2, 2, 0}), Value(FloatVec3{3, 3, 0}),
                Value(FloatVec3{4, 4, 0}), Value(FloatVec3{5, 5, 0})}));
    set(30, 10, Value(somePath()));
    set(30, 11, Value(FloatVec4{0, 1, 0, 1}));
    set(40, 12, Value("Hello"));
    frame();

    const RenderLayerHierarchy root = received();
    EXPECT_EQ(root.layer, RenderLayer{}); // the root container
    ASSERT_EQ(layerIdsOf(root.sublayers), (std::vector<std::uint64_t>{10}));
    EXPECT_TRUE(root.maskedLayers.empty());

    const RenderLayerHierarchy& group = root.sublayers[0];
    expectIdentity(group.layer, 10, 0, 1, 0);
    EXPECT_EQ(group.layer.type, RenderLayerType::Layer);
    EXPECT_EQ(group.layer.size, (FloatVec2{300, 300}));
    EXPECT_EQ(group.layer.contentMode, ContentMode::Stretch); // no fill style port: 2
    ASSERT_EQ(layerIdsOf(group.sublayers), (std::vector<std::uint64_t>{30, 20, 20, 20}));

    const RenderLayerHierarchy& mask = group.sublayers[0];
    expectIdentity(mask.layer, 30, 0, 1, 10);
    EXPECT_EQ(static_cast<int>(mask.layer.type), 2);
    EXPECT_EQ(mask.layer.path, somePath());
    EXPECT_EQ(mask.layer.foregroundColor, (FloatVec4{0, 1, 0, 1}));
    EXPECT_FALSE(mask.layer.stroke.has_value()); // width 0
    ASSERT_EQ(layerIdsOf(mask.maskedLayers), (std::vector<std::uint64_t>{40}));
    const RenderLayer& text = mask.maskedLayers[0].layer;
    expectIdentity(text, 40, 0, 1, 30);
    EXPECT_EQ(static_cast<int>(text.type), 1);
    ASSERT_TRUE(text.text.has_value());
    EXPECT_EQ(*text.text, (TextSettings{"Hello", "System-Bold", 50.0, -10000.0, 0.0, 0.0}));
    EXPECT_EQ(text.foregroundColor, (FloatVec4{1, 1, 1, 1}));

    for (std::uint64_t slice = 0; slice < 3; ++slice) {
        SCOPED_TRACE(slice);
        const RenderLayerHierarchy& rectangle = group.sublayers[1 + slice];
        expectIdentity(rectangle.layer, 20, slice, 3, 10);
        EXPECT_EQ(rectangle.layer.type, RenderLayerType::Layer);
        EXPECT_EQ(rectangle.layer.position, (FloatVec3{10.0 * static_cast<double>(slice), 0, 0}));
        EXPECT_EQ(rectangle.layer.backgroundColor, (FloatVec4{1, 0, 0, 1}));
        EXPECT_FALSE(rectangle.layer.shadow.has_value());
        ASSERT_EQ(layerIdsOf(rectangle.sublayers), (std::vector<std::uint64_t>{50}));
        const RenderLayer& image = rectangle.sublayers[0].layer;
        expectIdentity(image, 50, slice, 3, 20); // the child does not loop itself
        EXPECT_EQ(image.resourceId, 77u);
        EXPECT_EQ(image.contentMode, ContentMode::Stretch);
        const double at = static_cast<double>(slice + 1);
        EXPECT_EQ(image.position, (FloatVec3{at, at, 0}));
    }
}

TEST_F(EngineToRenderTest, EmptyLayerTreeGivesTheRootContainerAlone) {
    start({}, {});
    frame();
    EXPECT_EQ(received(), RenderLayerHierarchy{});
}

TEST_F(EngineToRenderTest, TopLevelLayersComeBottomMostFirstUnderParentZero) {
    start({layer(10, "builtin.layer.rectangle"), layer(11, "builtin.layer.fill")},
          {layerNode(11), layerNode(10)});
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(layerIdsOf(root.sublayers), (std::vector<std::uint64_t>{11, 10}));
    for (const RenderLayerHierarchy& node : root.sublayers) {
        EXPECT_EQ(node.layer.parentId, 0u);
        EXPECT_EQ(node.layer.loopCount, 1u);
    }
}

TEST_F(EngineToRenderTest, DisabledSliceDropsOutAndTheOthersKeepTheCount) {
    start({layer(10, "builtin.layer.rectangle")}, {layerNode(10)});
    set(10, 1, loopOf({Value(true), Value(false), Value(true)}));
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 2u);
    expectIdentity(root.sublayers[0].layer, 10, 0, 3, 0);
    expectIdentity(root.sublayers[1].layer, 10, 2, 3, 0);
}

TEST_F(EngineToRenderTest, LongLoopShowsAThousandCopies) {
    start({layer(10, "builtin.layer.rectangle")}, {layerNode(10)});
    Loop sizes;
    for (int i = 0; i < 1500; ++i) {
        sizes.emplace_back(FloatVec2{static_cast<double>(i), 1});
    }
    set(10, 3, sizes);
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 1000u);
    expectIdentity(root.sublayers.back().layer, 10, 999, 1000, 0);
    EXPECT_EQ(root.sublayers.back().layer.size, (FloatVec2{999, 1}));
}

TEST_F(EngineToRenderTest, MissingLayerIsReportedAndItsSiblingsStay) {
    start({layer(10, "builtin.layer.rectangle"), layer(11, "builtin.layer.rectangle")},
          {layerNode(10), layerNode(99, {layerNode(11)}), layerNode(11)});
    ::testing::internal::CaptureStdout();
    frame();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(layerIdsOf(received().sublayers), (std::vector<std::uint64_t>{10, 11}));

    ::testing::internal::CaptureStdout();
    const EvalPatch& root = composition.rootEvalPatch();
    createRenderHierarchy(*evaluator, root, mapPatches(root));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't find layer99"); // no line end
}

TEST_F(EngineToRenderTest, DisabledGroupHidesItsSublayersAndMasks) {
    start({layer(10, "builtin.layer.layer"), layer(11, "builtin.layer.rectangle"),
           layer(12, "builtin.layer.rectangle"), layer(13, "builtin.layer.rectangle")},
          {layerNode(10, {layerNode(11)}, {layerNode(12)}), layerNode(13)});
    set(10, 1, Value(false));
    frame();
    EXPECT_EQ(layerIdsOf(received().sublayers), (std::vector<std::uint64_t>{13}));
}

// ---- Components and sublayer placeholders

class ComponentTest : public EngineToRenderTest {
  protected:
    // Component 20 (a group with patches of its own): its own tree is rectangle 21 holding placeholder 22.
    Patch component(bool withPlaceholder = true) const {
        std::vector<Patch> inside{layer(21, "builtin.layer.rectangle")};
        ModelLayer top = layerNode(21);
        if (withPlaceholder) {
            inside.push_back(layer(22, "builtin.layer.sublayerPlaceholder"));
            top.sublayers.push_back(layerNode(22));
        }
        return withChildren(layer(20, "builtin.layer.layer"), std::move(inside), layerNode(0, {top}));
    }
};

TEST_F(ComponentTest, InstanceSublayersGoWhereThePlaceholderStandsAndMasksHangOnTheTopLayer) {
    start({layer(10, "builtin.layer.layer"), component(), layer(30, "builtin.layer.fill"),
           layer(31, "builtin.layer.rectangle")},
          {layerNode(10, {layerNode(20, {layerNode(30)}, {layerNode(31)})})});
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 1u);
    const RenderLayerHierarchy& group = root.sublayers[0];
    ASSERT_EQ(group.sublayers.size(), 1u);

    // The component's top layer stands for the instance and carries its id and parent.
    const RenderLayerHierarchy& top = group.sublayers[0];
    expectIdentity(top.layer, 20, 0, 1, 10);
    EXPECT_EQ(top.layer.backgroundColor, (FloatVec4{0.5, 0.5, 0.5, 1})); // rectangle 21's colour
    ASSERT_EQ(layerIdsOf(top.maskedLayers), (std::vector<std::uint64_t>{31}));
    expectIdentity(top.maskedLayers[0].layer, 31, 0, 1, 10);

    ASSERT_EQ(layerIdsOf(top.sublayers), (std::vector<std::uint64_t>{22}));
    const RenderLayerHierarchy& placeholder = top.sublayers[0];
    expectIdentity(placeholder.layer, 22, 0, 1, 21); // children of the top layer name its own id
    EXPECT_EQ(placeholder.layer.type, RenderLayerType::Layer);
    ASSERT_EQ(layerIdsOf(placeholder.sublayers), (std::vector<std::uint64_t>{30}));
    expectIdentity(placeholder.sublayers[0].layer, 30, 0, 1, 22);
    EXPECT_EQ(static_cast<int>(placeholder.sublayers[0].layer.type), 7);
}

TEST_F(ComponentTest, WithoutPlaceholderTheInstanceSublayersAreNotShown) {
    start({component(false), layer(30, "builtin.layer.fill")}, {layerNode(20, {layerNode(30)})});
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 1u);
    EXPECT_EQ(root.sublayers[0].layer.id, 20u);
    EXPECT_TRUE(root.sublayers[0].sublayers.empty());
}

TEST_F(ComponentTest, PlaceholderOutsideAnyComponentHasNoSublayers) {
    start({layer(22, "builtin.layer.sublayerPlaceholder"), layer(30, "builtin.layer.fill")},
          {layerNode(22, {layerNode(30)})});
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(layerIdsOf(root.sublayers), (std::vector<std::uint64_t>{22}));
    EXPECT_TRUE(root.sublayers[0].sublayers.empty());
}

TEST_F(ComponentTest, OnlyTheFirstTopLayerThatShowsStandsForTheInstance) {
    Patch instance = withChildren(layer(20, "builtin.layer.layer"),
                                  {layer(21, "builtin.layer.rectangle"), layer(23, "builtin.layer.fill"),
                                   layer(24, "builtin.layer.fill")},
                                  layerNode(0, {layerNode(21), layerNode(23), layerNode(24)}));
    start({instance}, {layerNode(20)});
    set(21, 1, Value(false));
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 1u);
    EXPECT_EQ(root.sublayers[0].layer.id, 20u);
    EXPECT_EQ(static_cast<int>(root.sublayers[0].layer.type), 7); // fill 23, not rectangle 21 or fill 24

    set(20, 1, Value(false)); // the instance's own Enable still decides
    frame();
    EXPECT_TRUE(received().sublayers.empty());
}

TEST_F(ComponentTest, ComponentInsideItsOwnLayersIsLeftOut) {
    // A crafted document: the component's own tree names the component, and a placeholder's children
    // name the placeholder again.
    Patch looping =
        withChildren(layer(20, "builtin.layer.layer"),
                     {layer(21, "builtin.layer.rectangle"), layer(22, "builtin.layer.sublayerPlaceholder")},
                     layerNode(0, {layerNode(20), layerNode(21, {layerNode(22)})}));
    start({looping}, {layerNode(20, {layerNode(22, {layerNode(22), layerNode(22)})})});
    ::testing::internal::CaptureStdout();
    frame();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Component 20"), std::string::npos) << printed;
    EXPECT_NE(printed.find("the rest is left out"), std::string::npos) << printed;
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 1u);
    EXPECT_EQ(root.sublayers[0].layer.id, 20u); // rectangle 21, the second top layer
}

// ---- Interaction and hover marks

TEST_F(ComponentTest, ListenedLayersAreMarkedFromTheNextFrame) {
    const auto listener = [](std::uint64_t id, Builtin builtin, std::uint64_t layerId) {
        return custom(id, builtin,
                      {{100, TypeUnstructured, Value(Unstructured(static_cast<unsigned long long>(layerId)))},
                       {1, TypeBoolean, Value(true)}});
    };
    start({layer(10, "builtin.layer.rectangle"), component(), listener(40, BuiltinLayerInteraction, 10),
           listener(41, BuiltinLayerHover, 20)},
          {layerNode(10), layerNode(20)});
    frame();
    RenderLayerHierarchy root = received();
    EXPECT_FALSE(root.sublayers[0].layer.interactive);
    EXPECT_FALSE(root.sublayers[1].layer.hover);

    frame();
    root = received();
    EXPECT_TRUE(root.sublayers[0].layer.interactive);
    EXPECT_FALSE(root.sublayers[0].layer.hover);
    EXPECT_TRUE(root.sublayers[1].layer.hover); // names the component its record stands for
    EXPECT_FALSE(root.sublayers[1].layer.interactive);
    EXPECT_FALSE(root.sublayers[1].sublayers[0].layer.hover); // the placeholder is not named
}

// ---- The fill step by kind

struct KindRow {
    const char* name;
    Builtin builtin;
    std::vector<PortSpec> inputs;
    std::vector<PortSpec> outputs;
    int type;
};

std::vector<PortSpec> geometry() {
    return {{2, TypeVec3}, {4, TypeVec3}, {3, TypeVec2}, {5, TypeVec3}, {7, TypeFloat}, {13, TypeFloat}};
}

std::vector<PortSpec> plus(std::vector<PortSpec> ports, std::vector<PortSpec> more) {
    ports.insert(ports.end(), more.begin(), more.end());
    return ports;
}

TEST_F(EngineToRenderTest, LayerTypeNumbersFollowTheKind) {
    // Builtin numbers as stored documents and the library give them, not the named constants.
    const std::vector<PortSpec> text = plus(geometry(), {{11, TypeVec4}, {16, TypeString}, {12, TypeString}});
    const KindRow rows[] = {
        {"plain", 7000, geometry(), {}, 0},
        {"placeholder", 7008, geometry(), {}, 0},
        {"not a layer kind", 1000, geometry(), {}, 0},
        {"text", 7002, text, {}, 1},
        {"text input", 7010, plus(geometry(), {{11, TypeVec4}, {16, TypeString}}), {{1001, TypeString}}, 1},
        {"shape",
         7001,
         {{2, TypeVec3}, {7, TypeFloat}, {13, TypeFloat}, {10, TypePath}, {11, TypeVec4}},
         {},
         2},
        {"model", 7003, geometry(), {}, 3},
        {"particle",
         7005,
         {{2, TypeVec3},
          {101, TypeFloat},
          {102, TypeFloat},
          {103, TypeFloat},
          {104, TypeFloat},
          {105, TypeFloat},
          {106, TypeFloat},
          {107, TypeVec3},
          {110, TypeVec4},
          {109, TypeFloat},
          {13, TypeFloat},
          {11, TypeVec4}},
         {},
         4},
        {"gradient",
         7006,
         {{121, TypeVec4}, {122, TypeVec4}, {123, TypeVec2}, {124, TypeVec2}, {7, TypeFloat}},
         {},
         5},
        {"video",
         7007,
         plus(geometry(), {{141, TypeBoolean},
                           {142, TypeBoolean},
                           {144, TypeFloat},
                           {146, TypeFloat},
                           {145, TypeBoolean}}),
         {{1001, TypeFloat}, {1002, TypeFloat}, {1004, TypeVec2}},
         6},
        {"fill", 7004, {{7, TypeFloat}, {6, TypeVec4}}, {}, 7},
        {"blur", 7009, {{7, TypeFloat}, {171, TypeFloat}, {172, TypeFloat}}, {}, 8},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        start({custom(10, row.builtin, row.inputs, row.outputs)}, {layerNode(10)});
        ::testing::internal::CaptureStdout();
        frame();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), ""); // every required port is there
        const RenderLayerHierarchy root = received();
        ASSERT_EQ(root.sublayers.size(), 1u);
        EXPECT_EQ(static_cast<int>(root.sublayers[0].layer.type), row.type);
    }
}

TEST_F(EngineToRenderTest, LayerLackingARequiredPortIsLeftOutWithALine) {
    const KindRow rows[] = {
        {"rectangle without size",
         BuiltinLayerLayer,
         {{2, TypeVec3}, {4, TypeVec3}, {5, TypeVec3}, {7, TypeFloat}, {13, TypeFloat}},
         {},
         0},
        {"size of another type", BuiltinLayerLayer, plus({{3, TypeVec3}}, geometry()), {}, 0},
        {"shape without path",
         BuiltinLayerShape,
         {{2, TypeVec3}, {7, TypeFloat}, {13, TypeFloat}, {11, TypeVec4}},
         {},
         2},
        {"text input without its text output",
         BuiltinLayerTextInput,
         plus(geometry(), {{11, TypeVec4}, {16, TypeString}, {12, TypeString}}),
         {},
         1},
        {"fill with an integer colour", BuiltinLayerFill, {{7, TypeFloat}, {6, TypeInt}}, {}, 7},
        {"no ports at all", BuiltinLayerText, {}, {}, 1},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        start({custom(10, row.builtin, row.inputs, row.outputs), layer(11, "builtin.layer.fill")},
              {layerNode(10, {layerNode(11)}), layerNode(11)});
        ::testing::internal::CaptureStdout();
        frame();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(layerIdsOf(received().sublayers), (std::vector<std::uint64_t>{11}));

        // One line per build.
        ::testing::internal::CaptureStdout();
        const EvalPatch& root = composition.rootEvalPatch();
        createRenderHierarchy(*evaluator, root, mapPatches(root));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.substr(0, 18), "Layer 10 left out:") << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
}

TEST_F(EngineToRenderTest, ShapeStrokeShowsOnlyWhenVisible) {
    struct Row {
        const char* name;
        double width;
        double alpha;
        long long cap;
        double start;
        double end;
        bool visible;
    };
    const Row rows[] = {
        {"visible", 2, 1, 0, 0, 1, true},
        {"zero width", 0, 1, 0, 0, 1, false},
        {"faint", 2, 0.01, 0, 0, 1, false},
        {"butt of no length", 2, 1, 0, 0.5, 0.5, false},
        {"round of no length", 2, 1, 1, 0.5, 0.5, true},
        {"square of no length", 2, 1, 2, 0.5, 0.5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start({layer(10, "builtin.layer.shape")}, {layerNode(10)});
        set(10, 18, Value(FloatVec4{0.2, 0.3, 0.4, row.alpha}));
        set(10, 20, Value(row.width));
        set(10, 21, Value(row.start));
        set(10, 22, Value(row.end));
        set(10, 27, Value(row.cap));
        frame();
        const RenderLayer layer = received().sublayers.at(0).layer;
        ASSERT_EQ(layer.stroke.has_value(), row.visible);
        if (row.visible) {
            EXPECT_EQ(*layer.stroke, (StrokeSettings{{0.2, 0.3, 0.4, row.alpha},
                                                     row.width,
                                                     row.start,
                                                     row.end,
                                                     static_cast<LineCap>(row.cap)}));
        }
        // A shape keeps the fresh geometry whatever its ports.
        EXPECT_EQ(layer.anchor, (FloatVec2{0.5, 0.5}));
        EXPECT_EQ(layer.size, (FloatVec2{100, 100}));
        EXPECT_EQ(layer.pivot, (FloatVec3{0.5, 0.5, 0}));
        EXPECT_EQ(layer.rotation, (FloatVec3{0, 0, 0}));
        EXPECT_EQ(layer.backgroundColor, (FloatVec4{0, 0, 0, 0}));
        EXPECT_EQ(layer.path, *Path::EmptyPath());
    }
}

TEST_F(EngineToRenderTest, ShadowShowsWhenItsOpacityIsAboveZero) {
    start({layer(10, "builtin.layer.rectangle"), layer(11, "builtin.layer.rectangle")},
          {layerNode(10), layerNode(11)});
    set(10, 161, Value(0.5));
    set(10, 163, Value(4.0));
    set(10, 162, Value(FloatVec2{1, 2}));
    set(10, 160, Value(FloatVec4{0, 0, 1, 1}));
    set(11, 161, Value(std::numeric_limits<double>::quiet_NaN()));
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_TRUE(root.sublayers[0].layer.shadow.has_value());
    EXPECT_EQ(*root.sublayers[0].layer.shadow, (ShadowSettings{0.5, 4.0, {1, 2}, {0, 0, 1, 1}}));
    EXPECT_FALSE(root.sublayers[1].layer.shadow.has_value());
}

TEST_F(EngineToRenderTest, ShadowWithoutItsPortsIsDroppedButTheLayerStays) {
    start({custom(10, BuiltinLayerLayer, plus(geometry(), {{161, TypeFloat, Value(0.5)}}))}, {layerNode(10)});
    ::testing::internal::CaptureStdout();
    frame();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Layer 10 has no shadow"), std::string::npos) << printed;
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 1u);
    EXPECT_FALSE(root.sublayers[0].layer.shadow.has_value());
}

TEST_F(EngineToRenderTest, FillGradientModelAndImageFields) {
    start({layer(10, "builtin.layer.fill"), layer(11, "builtin.layer.gradient"),
           layer(12, "builtin.layer.model"), layer(13, "builtin.layer.image"),
           layer(14, "builtin.layer.image"),
           custom(15, BuiltinLayerLayer, plus(geometry(), {{8, TypeMat4}, {14, TypeVec2}}))},
          {layerNode(10), layerNode(11), layerNode(12), layerNode(13), layerNode(14), layerNode(15)});
    set(10, 7, Value(0.25));
    set(11, 125, Value(1LL));
    set(12, 15, Value::Model(88));
    set(12, 3, Value(FloatVec2{40, 30}));
    set(13, 9, Value::Image(5));
    set(13, 26, Value(1LL));
    set(14, 9, Value::Video(6)); // a value of another kind on the image port
    FloatMat4 matrix = FloatMat4Identity;
    matrix.m[3][0] = 7.0;
    set(15, 8, Value(matrix));
    set(15, 14, Value(FloatVec2{0, 1}));
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 6u);

    const RenderLayer& fill = root.sublayers[0].layer;
    EXPECT_EQ(fill.opacity, 0.25);
    EXPECT_EQ(fill.backgroundColor, (FloatVec4{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(fill.size, (FloatVec2{1000000, 1000000}));
    EXPECT_FALSE(fill.shadow.has_value());

    const RenderLayer& gradient = root.sublayers[1].layer;
    ASSERT_TRUE(gradient.gradient.has_value());
    EXPECT_EQ(*gradient.gradient,
              (GradientSettings{
                  {{0, 0, 0, 1}, {1, 1, 1, 1}}, {0.0, 1.0}, {0.5, 0}, {0.5, 1}, GradientType::Radial}));
    EXPECT_EQ(gradient.size, (FloatVec2{100, 100}));

    const RenderLayer& model = root.sublayers[2].layer;
    EXPECT_EQ(model.resourceId, 88u);
    EXPECT_EQ(model.size, (FloatVec2{40, 30}));
    EXPECT_EQ(model.contentMode, ContentMode::Fill); // only plain and video layers read a fill style

    EXPECT_EQ(root.sublayers[3].layer.resourceId, 5u);
    EXPECT_EQ(root.sublayers[3].layer.contentMode, ContentMode::Fit);
    EXPECT_EQ(root.sublayers[4].layer.resourceId, 0u);

    const RenderLayer& custom15 = root.sublayers[5].layer;
    EXPECT_EQ(custom15.transform.m[3][0], 7.0);
    EXPECT_EQ(custom15.anchor, (FloatVec2{0, 1}));
}

TEST_F(EngineToRenderTest, VideoParticleBlurAndTextInputFields) {
    const std::vector<PortSpec> video = plus(geometry(), {{23, TypeVideo},
                                                          {141, TypeBoolean},
                                                          {142, TypeBoolean},
                                                          {144, TypeFloat},
                                                          {146, TypeFloat},
                                                          {145, TypeBoolean}});
    const std::vector<PortSpec> particle{
        {2, TypeVec3},    {101, TypeFloat}, {102, TypeFloat}, {103, TypeFloat}, {104, TypeFloat},
        {105, TypeFloat}, {106, TypeFloat}, {107, TypeVec3},  {110, TypeVec4},  {109, TypeFloat},
        {13, TypeFloat},  {11, TypeVec4},   {9, TypeImage},   {7, TypeFloat}};
    start(
        {custom(10, BuiltinLayerVideo, video, {{1001, TypeFloat}, {1002, TypeFloat}, {1004, TypeVec2}}),
         custom(11, BuiltinLayerParticle, particle),
         custom(12, BuiltinLayerBlur, {{7, TypeFloat}, {171, TypeFloat}, {172, TypeFloat}, {173, TypeFloat}}),
         custom(13, BuiltinLayerTextInput,
                plus(geometry(), {{11, TypeVec4}, {16, TypeString}, {12, TypeString}}),
                {{1001, TypeString}})},
        {layerNode(10), layerNode(11), layerNode(12), layerNode(13)});
    set(10, 23, Value::Video(31));
    set(10, 141, Value(true));
    set(10, 144, Value(1.5));
    set(10, 146, Value(0.5));
    evaluator->executionState().setLoop(10000 + video.size(), Loop{Value(2.0)});     // Current Time
    evaluator->executionState().setLoop(10000 + video.size() + 1, Loop{Value(9.0)}); // Duration
    evaluator->executionState().setLoop(10000 + video.size() + 2, Loop{Value(FloatVec2{640, 480})});
    set(11, 101, Value(3.0));
    set(11, 107, Value(FloatVec3{0, -9.8, 0}));
    set(11, 9, Value::Image(44));
    set(11, 7, Value(0.1));
    set(12, 171, Value(8.0));
    set(12, 172, Value(1.2));
    set(12, 173, Value(0.5));
    set(13, 12, Value("typed into the input"));
    evaluator->executionState().setLoop(13000 + 9, Loop{Value("what the field holds")});
    frame();
    const RenderLayerHierarchy root = received();
    ASSERT_EQ(root.sublayers.size(), 4u);

    const RenderLayer& videoLayer = root.sublayers[0].layer;
    EXPECT_EQ(videoLayer.resourceId, 31u);
    EXPECT_EQ(videoLayer.contentMode, ContentMode::Stretch);
    ASSERT_TRUE(videoLayer.video.has_value());
    EXPECT_EQ(
        *videoLayer.video,
        (VideoSettings{2.0, 9.0, {640, 480}, true, false, 1.5, 0.5, false, VideoPlaybackType::Asynchronous}));

    const RenderLayer& particles = root.sublayers[1].layer;
    ASSERT_TRUE(particles.particles.has_value());
    EXPECT_EQ(particles.particles->lifetime, 3.0);
    EXPECT_EQ(particles.particles->acceleration, (FloatVec3{0, -9.8, 0}));
    EXPECT_EQ(particles.resourceId, 44u);
    EXPECT_EQ(particles.opacity, 1.0); // its Opacity port is not read

    const RenderLayer& blur = root.sublayers[2].layer;
    ASSERT_TRUE(blur.blur.has_value());
    EXPECT_EQ(*blur.blur, (BlurSettings{8.0, 1.2, 0.0, 0.5}));

    const RenderLayer& input = root.sublayers[3].layer;
    ASSERT_TRUE(input.text.has_value());
    EXPECT_EQ(input.text->text, "what the field holds");
    EXPECT_EQ(input.text->fontSize, 30.0); // no Font Size port: the default
}

// ---- Renderer patch information

class PatchInfoTest : public EngineToRenderTest {
  protected:
    static Patch soundPlayer(std::uint64_t id) {
        return custom(id, BuiltinSoundPlayer,
                      {{1, TypeSound, Value::Sound(0)},
                       {2, TypeBoolean, Value(false)},
                       {3, TypeBoolean, Value(false)},
                       {4, TypeBoolean, Value(false)},
                       {5, TypeUnstructured, Value(Unstructured())}});
    }
    static Patch group(std::uint64_t id, std::vector<Patch> children) {
        return withChildren(custom(id, 0, {}), std::move(children), ModelLayer{});
    }
    RendererPatchInfo gather() const { return gatherRendererPatchInfo(*evaluator, composition.rootPatch()); }
};

TEST_F(PatchInfoTest, NothingToAskForGivesAnEmptyRecord) {
    start({layer(10, "builtin.layer.rectangle")}, {layerNode(10)});
    frame();
    const RendererPatchInfo info = gather();
    EXPECT_TRUE(info.playingSounds.empty());
    EXPECT_TRUE(info.haptics.empty());
    EXPECT_TRUE(info.mediaCaptures.empty());
    EXPECT_TRUE(info.interactiveLayers.empty());
    EXPECT_TRUE(info.hoverLayers.empty());
    EXPECT_FALSE(info.wantsFaceTracking);
    EXPECT_EQ(info.rendererInfo, RendererBrowserInfo{});
}

TEST_F(PatchInfoTest, SoundSettingsFollowTheSettingsTree) {
    struct Row {
        const char* name;
        Unstructured settings;
        double volume, rate, pitch, pan;
    };
    const Row rows[] = {
        {"undefined", Unstructured(), 1.0, 1.0, 1.0, 0.0},
        {"volume only", Unstructured(Unstructured::Map{{"Volume", Unstructured(0.5)}}), 0.5, 0.0, 0.0, 0.0},
        {"integer entry", Unstructured(Unstructured::Map{{"Rate", Unstructured(2LL)}}), 0.0, 2.0, 0.0, 0.0},
        {"string entry", Unstructured(Unstructured::Map{{"Pan", Unstructured("left")}}), 0.0, 0.0, 0.0, 0.0},
        {"a number", Unstructured(3.0), 0.0, 0.0, 0.0, 0.0},
        {"an array", Unstructured(Unstructured::Array{Unstructured(1.0)}), 0.0, 0.0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start({soundPlayer(10)}, {});
        set(10, 5, Value(row.settings));
        set(10, 2, Value(true));
        frame();
        ASSERT_EQ(evaluator->getPlayingSounds().size(), 1u);
        EXPECT_EQ(evaluator->getPlayingSounds()[0],
                  (SoundSettings{10, 0, true, false, false, row.volume, row.rate, row.pitch, row.pan}));
    }
}

TEST_F(PatchInfoTest, SoundsComeInPreOrderWithTheFirstSliceOfALoop) {
    start({group(5, {soundPlayer(10)}), soundPlayer(20)}, {});
    set(10, 1, loopOf({Value::Sound(7), Value::Sound(8), Value::Sound(9)}));
    set(20, 1, Value::Image(3)); // no sound value: id 0, still listed
    frame();
    const std::vector<SoundSettings>& sounds = evaluator->getPlayingSounds();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].patchId, 10u);
    EXPECT_EQ(sounds[0].soundId, 7u);
    EXPECT_EQ(sounds[1].patchId, 20u);
    EXPECT_EQ(sounds[1].soundId, 0u);

    start({soundPlayer(20), group(5, {soundPlayer(10)})}, {});
    frame();
    ASSERT_EQ(evaluator->getPlayingSounds().size(), 2u);
    EXPECT_EQ(evaluator->getPlayingSounds()[0].patchId, 20u);
}

// Writes a camera state as a capturing camera would: recorder id 61, a recording under index 3 and, in
// the first frame only, a still under index 4.
class FakeCamera final : public PatchPrototype {
  public:
    bool needsEvaluate(const State&) override { return true; }
    void evaluate(State& state) override {
        auto* next = static_cast<CameraPatchState*>(state.nextState);
        next->captureId = 61;
        next->recordingIndex = 3;
        next->captureRequestIndex = state.evaluator->info().frameNumber == 1 ? 4 : 0;
    }
    std::unique_ptr<IPersistent> initialState() override { return std::make_unique<CameraPatchState>(); }
};

TEST_F(PatchInfoTest, CapturesReadTheCameraAndMicrophoneStates) {
    add(BuiltinCamera, std::make_unique<FakeCamera>());
    const std::vector<PortSpec> cameraPorts{{1, TypeBoolean, Value(true)}, {2, TypeInt, Value(1LL)}};
    start({custom(10, BuiltinCamera, cameraPorts), custom(11, BuiltinMicrophone, {{1, TypeBoolean}}),
           custom(12, BuiltinCamera, cameraPorts)},
          {});
    frame();
    std::vector<CaptureSettings> captures = evaluator->getMediaCaptures();
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_EQ(captures[0], (CaptureSettings{61, RecorderType::Camera, true, 1, 3, 0, 4}));
    // A microphone that has no state yet: everything from the state is 0.
    EXPECT_EQ(captures[1], (CaptureSettings{0, RecorderType::Microphone, false, 0, 0, 0, 0}));

    frame();
    captures = evaluator->getMediaCaptures();
    EXPECT_EQ(captures[0], (CaptureSettings{61, RecorderType::Camera, true, 1, 3, 0, 0}));
}

TEST_F(PatchInfoTest, HapticsBrowserChromeFaceTrackingAndListenedLayers) {
    start({custom(10, BuiltinHapticPlayer, {{1, TypeInt, Value(257LL)}}, {{1001, TypeInt, Value(-1LL)}}),
           custom(20, BuiltinBrowserChrome,
                  {{100, TypeBoolean, Value(true)},
                   {102, TypeString, Value("first")},
                   {111, TypeBoolean},
                   {112, TypeBoolean}}),
           custom(21, BuiltinBrowserChrome,
                  {{100, TypeBoolean, Value(true)},
                   {102, TypeString, Value("https://example.test")},
                   {111, TypeBoolean, Value(true)},
                   {112, TypeBoolean, Value(false)}}),
           custom(22, BuiltinBrowserChrome, {{100, TypeBoolean}, {102, TypeString}}), // lacks two: ignored
           custom(30, BuiltinFaceDetection, {{1, TypeBoolean, Value(true)}}),
           custom(31, BuiltinFaceDetection, {{1, TypeBoolean, Value(false)}}),
           custom(40, BuiltinLayerInteraction,
                  {{100, TypeUnstructured, Value(Unstructured(7ULL))}, {1, TypeBoolean, Value(true)}}),
           custom(41, BuiltinLayerInteraction,
                  {{100, TypeUnstructured, Value(Unstructured(7ULL))}, {1, TypeBoolean, Value(true)}}),
           custom(42, BuiltinLayerInteraction,
                  {{100, TypeUnstructured, Value(Unstructured(8LL))}, {1, TypeBoolean, Value(true)}}),
           custom(43, BuiltinLayerInteraction,
                  {{100, TypeUnstructured, Value(Unstructured(9ULL))}, {1, TypeBoolean, Value(false)}}),
           custom(44, BuiltinLayerHover,
                  {{100, TypeUnstructured, Value(Unstructured())}, {1, TypeBoolean, Value(true)}})},
          {});
    frame();
    ASSERT_EQ(evaluator->getHaptics().size(), 1u);
    EXPECT_EQ(evaluator->getHaptics()[0], (HapticSettings{10, HapticType::Selection, -1}));
    EXPECT_EQ(evaluator->getRendererInfo(), (RendererBrowserInfo{true, true, false, "https://example.test"}));
    EXPECT_TRUE(evaluator->wantsFaceTracking());
    EXPECT_EQ(evaluator->getInteractiveLayers(), (std::set<std::uint64_t>{7, 8}));
    EXPECT_EQ(evaluator->getHoverLayers(), (std::set<std::uint64_t>{0}));
}

TEST_F(PatchInfoTest, MediaPatchLackingAPortIsLeftOutWithALine) {
    start({custom(10, BuiltinSoundPlayer,
                  {{1, TypeSound}, {2, TypeBoolean}, {3, TypeBoolean}, {4, TypeBoolean}}),
           custom(11, BuiltinCamera, {{1, TypeBoolean}, {2, TypeFloat}}),
           custom(12, BuiltinHapticPlayer, {{1, TypeInt}}), custom(13, BuiltinMicrophone, {}),
           soundPlayer(14)},
          {});
    ::testing::internal::CaptureStdout();
    frame();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    for (const char* line : {"Sound player 10 left out", "Camera 11 left out", "Haptic player 12 left out",
                             "Microphone 13 left out"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in " << printed;
    }
    ASSERT_EQ(evaluator->getPlayingSounds().size(), 1u);
    EXPECT_EQ(evaluator->getPlayingSounds()[0].patchId, 14u);
    EXPECT_TRUE(evaluator->getMediaCaptures().empty());
    EXPECT_TRUE(evaluator->getHaptics().empty());
}

} // namespace
} // namespace kelvo::engine
