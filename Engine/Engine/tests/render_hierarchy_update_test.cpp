// The evaluator keeps its render hierarchy from frame to frame and refills only the records of the layer
// patches whose ports changed. These tests hold it to the whole build: seeded random graphs of every
// layer arrangement the walk knows (groups, masks, loops, components with placeholders, wiring through
// splitters) are edited frame by frame, and after every frame the kept hierarchy must equal a fresh
// build over the same evaluator.

#include "Engine/builtins/fill_layer_patches.h"
#include "Engine/builtins/layer_patch.h"
#include "Engine/builtins/shape_layer_patch.h"
#include "Engine/builtins/splitter.h"
#include "Engine/builtins/text_layer_patch.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/patchmap.h"
#include "Engine/id_generator.h"
#include "Engine/renderer/engine_to_render.h"
#include "Engine/renderer/shared_render_hierarchy.h"
#include "Engine/resource/resource_manager.h"
#include "Wire/renderer_records.h"

#include "Base/graph_lookups.h"
#include "Base/path.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;
using testing::NoResources;
using Update = RenderHierarchyBuilder::Update;

ModelLayer node(std::uint64_t id, std::vector<ModelLayer> sublayers = {},
                std::vector<ModelLayer> masked = {}) {
    return ModelLayer{id, std::move(sublayers), std::move(masked)};
}

const char* const kKinds[] = {"builtin.layer.rectangle", "builtin.layer.layer", "builtin.layer.image",
                              "builtin.layer.text",      "builtin.layer.shape", "builtin.layer.fill",
                              "builtin.layer.gradient"};

// The first record in which two trees differ, with the names of the fields that differ; empty when equal.
std::string firstDifference(const RenderLayerHierarchy& a, const RenderLayerHierarchy& b) {
    std::string fields;
#define KELVO_COMPARE(field)                                                                                 \
    if (!(a.layer.field == b.layer.field)) {                                                                 \
        fields += " " #field;                                                                                \
    }
    KELVO_COMPARE(type)
    KELVO_COMPARE(id) KELVO_COMPARE(loopIndex) KELVO_COMPARE(loopCount) KELVO_COMPARE(parentId)
        KELVO_COMPARE(interactive) KELVO_COMPARE(hover) KELVO_COMPARE(position) KELVO_COMPARE(anchor)
            KELVO_COMPARE(size) KELVO_COMPARE(pivot) KELVO_COMPARE(rotation) KELVO_COMPARE(backgroundColor)
                KELVO_COMPARE(opacity) KELVO_COMPARE(scale) KELVO_COMPARE(shadow) KELVO_COMPARE(resourceId)
                    KELVO_COMPARE(contentMode) KELVO_COMPARE(foregroundColor) KELVO_COMPARE(particles)
                        KELVO_COMPARE(stroke) KELVO_COMPARE(path) KELVO_COMPARE(gradient) KELVO_COMPARE(video)
                            KELVO_COMPARE(blur) KELVO_COMPARE(text)
#undef KELVO_COMPARE
                                if (!std::equal(&a.layer.transform.m[0][0], &a.layer.transform.m[0][0] + 16,
                                                &b.layer.transform.m[0][0])) {
        fields += " transform";
    }
    if (!fields.empty()) {
        return "layer " + std::to_string(a.layer.id) + " slice " + std::to_string(a.layer.loopIndex) + ":" +
               fields;
    }
    for (const auto& lists :
         {std::pair{&a.sublayers, &b.sublayers}, std::pair{&a.maskedLayers, &b.maskedLayers}}) {
        if (lists.first->size() != lists.second->size()) {
            return "under layer " + std::to_string(a.layer.id) + ": child counts differ";
        }
        for (std::size_t at = 0; at < lists.first->size(); ++at) {
            std::string inner = firstDifference((*lists.first)[at], (*lists.second)[at]);
            if (!inner.empty()) {
                return inner;
            }
        }
    }
    return {};
}

class RenderHierarchyUpdateTest : public ::testing::Test {
  protected:
    RenderHierarchyUpdateTest() : composition(std::make_unique<NoResources>()) {
        add(BuiltinLayerLayer, std::make_unique<LayerPatch>());
        add(BuiltinLayerSublayerPlaceholder, std::make_unique<SublayerPlaceholderLayerPatch>());
        add(BuiltinLayerShape, std::make_unique<ShapeLayerPatch>());
        add(BuiltinLayerText, std::make_unique<TextLayerPatch>());
        add(BuiltinLayerFill, std::make_unique<FillLayerPatch>());
        add(BuiltinLayerGradient, std::make_unique<GradientLayerPatch>());
        registry.registerBuiltin(BuiltinSplitter, std::make_unique<SplitterPatch>());
    }

    void add(Builtin builtin, std::unique_ptr<PatchPrototype> kind) {
        PatchPrototype& object = *kind;
        registry.registerBuiltin(builtin, std::move(kind));
        registry.registerBuiltinPrototypes(builtin, ids, object.prototypePatches());
    }

    // A patch made from the registered record; port ids are id * 1000 + position.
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

    // A splitter of one type: input tag 1, output tag 2.
    static Patch splitter(std::uint64_t id, Type type) {
        Patch patch;
        patch.identifier = id;
        patch.builtin = BuiltinSplitter;
        Port input;
        input.tag = 1;
        input.typeInfo.type = type;
        input.defaultValue = Value::defaultValue(type, 0);
        Port output = input;
        output.tag = 2;
        patch.inputs = Array<Port>(std::vector<Port>{input});
        patch.outputs = Array<Port>(std::vector<Port>{output});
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

    void setRoot(std::vector<Patch> children, ModelLayer layers, std::vector<Connection> connections = {}) {
        Patch root;
        root.identifier = 1;
        root.subpatches = Array<Patch>(std::move(children));
        root.layerHierarchy = std::move(layers);
        root.connections = Array<Connection>(std::move(connections));
        composition.setRootPatch(root);
        if (!evaluator) {
            evaluator =
                std::make_unique<Evaluator>(EvaluatorType::Default, &registry, &composition, &config, &ids);
        }
    }

    void frame() {
        evaluator->beginFrame();
        evaluator->evaluatePatch(EvalPatch{}, composition.rootEvalPatch());
        evaluator->endFrame();
    }

    // The kept hierarchy against a whole build over the same evaluator, after a frame.
    void expectWhole(const std::string& context) {
        const RenderLayerHierarchy whole =
            createRenderHierarchy(*evaluator, evaluator->renderedRoot(), evaluator->renderedPatches());
        const RenderLayerHierarchy& kept = evaluator->getRenderHierarchy();
        if (kept != whole) {
            std::ostringstream keptText;
            std::ostringstream wholeText;
            keptText << kept;
            wholeText << whole;
            ADD_FAILURE() << context << ": " << firstDifference(kept, whole) << "\nkept:\n"
                          << keptText.str() << "whole:\n"
                          << wholeText.str();
        }
    }

    std::uint64_t inPort(std::uint64_t patchId, std::uint64_t tag) const {
        const Patch* patch = findPatchRecursive(composition.rootPatch(), patchId);
        const Port* port = patch != nullptr ? inPortForTag(*patch, tag) : nullptr;
        return port != nullptr ? port->identifier : 0;
    }

    Update lastUpdate() const { return evaluator->renderHierarchyBuilder().lastUpdate(); }

    EngineConfig config;
    CountingIds ids{900000};
    Composition composition;
    BuiltinRegistry registry;
    std::unique_ptr<Evaluator> evaluator;
};

// ---- What a frame costs

TEST_F(RenderHierarchyUpdateTest, AStillFrameKeepsTheTreeAndAMovedLayerRefillsItsRecordsOnly) {
    std::vector<Patch> children;
    ModelLayer tree = node(0);
    for (std::uint64_t id = 10; id < 210; ++id) {
        children.push_back(layer(id, "builtin.layer.rectangle"));
        tree.sublayers.push_back(node(id));
    }
    // A looped group with a child: the child is shown once per slice.
    children.push_back(layer(300, "builtin.layer.layer"));
    children.push_back(layer(301, "builtin.layer.rectangle"));
    tree.sublayers.push_back(node(300, {node(301)}));
    setRoot(std::move(children), tree);
    evaluator->executionState().setLoop(inPort(300, 2), Loop{Value(FloatVec3{}), Value(FloatVec3{1, 0, 0})});
    frame();
    EXPECT_EQ(lastUpdate(), Update::Whole);
    frame();
    EXPECT_EQ(lastUpdate(), Update::Unchanged);
    expectWhole("still");

    evaluator->executionState().setLoop(inPort(57, 2), Loop{Value(FloatVec3{5, 6, 0})});
    frame();
    EXPECT_EQ(lastUpdate(), Update::Refilled);
    EXPECT_EQ(evaluator->renderHierarchyBuilder().lastRefilledRecords(), 1u);
    EXPECT_EQ(evaluator->getRenderHierarchy().sublayers[47].layer.position, (FloatVec3{5, 6, 0}));
    expectWhole("moved");

    // The child of the looped group: one record per slice of its parent.
    evaluator->executionState().setLoop(inPort(301, 6), Loop{Value(FloatVec4{1, 0, 0, 1})});
    frame();
    EXPECT_EQ(lastUpdate(), Update::Refilled);
    EXPECT_EQ(evaluator->renderHierarchyBuilder().lastRefilledRecords(), 2u);
    expectWhole("child of a loop");

    // What reshapes the tree builds it whole: an Enable, a loop count, an override.
    evaluator->executionState().setLoop(inPort(12, 1), Loop{Value(false)});
    frame();
    EXPECT_EQ(lastUpdate(), Update::Whole);
    expectWhole("disabled");
    evaluator->executionState().setLoop(
        inPort(300, 2), Loop{Value(FloatVec3{}), Value(FloatVec3{}), Value(FloatVec3{2, 0, 0})});
    frame();
    EXPECT_EQ(lastUpdate(), Update::Whole);
    expectWhole("loop count");
    evaluator->executionState().setOverrideValues({{inPort(20, 6), Value(FloatVec4{0, 1, 0, 1})}});
    frame();
    EXPECT_EQ(lastUpdate(), Update::Whole);
    expectWhole("override");
    evaluator->executionState().setOverrideValues({});
    frame();
    EXPECT_EQ(lastUpdate(), Update::Whole);
    expectWhole("override dropped");
    frame();
    EXPECT_EQ(lastUpdate(), Update::Unchanged);

    // A reset starts over.
    evaluator->reset();
    frame();
    EXPECT_EQ(lastUpdate(), Update::Whole);
    expectWhole("after reset");
}

// Renderers in the process draw the tree they were handed while the evaluator goes on: a tree handed out
// never changes, a still frame hands out the same one, and a copy nobody holds is brought up to date by the
// records that changed (the whole tree after a whole build).
TEST_F(RenderHierarchyUpdateTest, TreesHandedToRenderersStayAsTheyWereHanded) {
    using Share = SharedRenderHierarchy::Share;
    std::vector<Patch> children;
    ModelLayer tree = node(0);
    for (std::uint64_t id = 10; id < 210; ++id) {
        children.push_back(layer(id, "builtin.layer.rectangle"));
        tree.sublayers.push_back(node(id));
    }
    setRoot(std::move(children), tree);
    const auto lastShare = [&] { return evaluator->renderHierarchySharing().lastShare(); };
    // The tree handed out, and what it says changed since the one before.
    std::shared_ptr<const SharedRenderTree> handed;
    const auto share = [&] {
        handed = evaluator->sharedRenderHierarchy();
        return handed->hierarchy;
    };
    const auto move = [&](float x) {
        evaluator->executionState().setLoop(inPort(57, 2), Loop{Value(FloatVec3{x, 6, 0})});
        frame();
    };
    frame();
    std::shared_ptr<const RenderLayerHierarchy> first = share();
    EXPECT_EQ(lastShare(), Share::Made);
    EXPECT_EQ(handed->changedSince, 0u);
    const std::uint64_t firstSerial = handed->serial;
    frame();
    EXPECT_EQ(share(), first);
    EXPECT_EQ(lastShare(), Share::Kept);
    const RenderLayerHierarchy asFirst = *first;

    // While the first is held, the moved layer comes in a new copy.
    move(5);
    std::shared_ptr<const RenderLayerHierarchy> second = share();
    EXPECT_EQ(lastShare(), Share::Made);
    EXPECT_EQ(*first, asFirst);
    EXPECT_EQ(*second, evaluator->getRenderHierarchy());
    EXPECT_EQ(second->sublayers[47].layer.position, (FloatVec3{5, 6, 0}));
    // The root is record 0, so layer 57, the 48th sublayer, is record 48.
    EXPECT_EQ(handed->changedSince, firstSerial);
    EXPECT_EQ(handed->changed, (std::vector<std::uint32_t>{48}));
    const std::uint64_t secondSerial = handed->serial;
    const RenderLayerHierarchy asSecond = *second;

    // Let go, the first copy takes the records that changed since it was handed out: two moves.
    first.reset();
    move(7);
    move(9);
    std::shared_ptr<const RenderLayerHierarchy> third = share();
    EXPECT_EQ(lastShare(), Share::Patched);
    EXPECT_EQ(*third, evaluator->getRenderHierarchy());
    EXPECT_EQ(third->sublayers[47].layer.position, (FloatVec3{9, 6, 0}));
    EXPECT_EQ(handed->changedSince, secondSerial);
    EXPECT_EQ(handed->changed, (std::vector<std::uint32_t>{48}));
    EXPECT_EQ(*second, asSecond);

    // A value written again as it was changes nothing.
    move(9);
    EXPECT_EQ(share(), third);

    // A whole build while all are held makes a new copy; one that gives the tree handed out keeps that
    // one; with copies let go, the next whole build is copied into one of them.
    const RenderLayerHierarchy asThird = *third;
    evaluator->executionState().setLoop(inPort(12, 1), Loop{Value(false)});
    frame();
    ASSERT_EQ(lastUpdate(), Update::Whole);
    const std::shared_ptr<const RenderLayerHierarchy> whole = share();
    EXPECT_EQ(lastShare(), Share::Made);
    EXPECT_EQ(*whole, evaluator->getRenderHierarchy());
    EXPECT_EQ(whole->sublayers.size(), 199u);
    EXPECT_EQ(handed->changedSince, 0u);
    EXPECT_EQ(*third, asThird);
    evaluator->executionState().setOverrideValues({});
    frame();
    ASSERT_EQ(lastUpdate(), Update::Whole);
    EXPECT_EQ(share(), whole);
    EXPECT_EQ(lastShare(), Share::Kept);
    const RenderLayerHierarchy asWhole = *whole;
    second.reset();
    third.reset();
    evaluator->executionState().setLoop(inPort(12, 1), Loop{Value(true)});
    frame();
    ASSERT_EQ(lastUpdate(), Update::Whole);
    EXPECT_EQ(*share(), evaluator->getRenderHierarchy());
    EXPECT_EQ(lastShare(), Share::Copied);
    EXPECT_EQ(handed->changedSince, 0u);
    EXPECT_EQ(*whole, asWhole);
}

TEST_F(RenderHierarchyUpdateTest, ADocumentThatPrintsIsBuiltWholeEveryFrame) {
    // Layer 99 names no patch: each whole build prints its line, so none is skipped.
    setRoot({layer(10, "builtin.layer.rectangle")}, node(0, {node(10), node(99)}));
    frame();
    frame();
    EXPECT_EQ(lastUpdate(), Update::Whole);
    expectWhole("missing layer");
}

// ---- Random graphs and edits against the whole build

// A document the test edits: layer patches, splitters feeding some of their inputs, and a layer tree.
struct Document {
    std::vector<Patch> patches;          // top-level patches
    std::vector<Connection> connections; // splitter outputs to layer inputs
    ModelLayer tree = node(0);
    std::vector<std::uint64_t> layerIds;  // layer patches of the top level (components included)
    std::vector<std::uint64_t> allLayers; // every layer patch, inside components too
    std::vector<std::uint64_t> splitters;
    std::uint64_t nextId = 10;
    bool printing = false; // names a missing layer
};

class RandomDocuments : public RenderHierarchyUpdateTest, public ::testing::WithParamInterface<unsigned> {
  protected:
    std::mt19937 random{GetParam()};

    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
    double number() { return static_cast<double>(pick(200)) - 100.0; }

    // A component: a group with a rectangle of its own holding a placeholder, sometimes two top layers.
    Patch component(Document& document) {
        const std::uint64_t id = document.nextId++;
        const std::uint64_t inner = document.nextId++;
        const std::uint64_t placeholder = document.nextId++;
        Patch patch = layer(id, "builtin.layer.layer");
        std::vector<Patch> inside{layer(inner, "builtin.layer.rectangle"),
                                  layer(placeholder, "builtin.layer.sublayerPlaceholder")};
        ModelLayer own = node(0, {node(inner, {node(placeholder)})});
        document.allLayers.push_back(inner);
        document.allLayers.push_back(placeholder);
        if (chance(30)) {
            const std::uint64_t second = document.nextId++;
            inside.push_back(layer(second, "builtin.layer.fill"));
            own.sublayers.push_back(node(second));
            document.allLayers.push_back(second);
        }
        patch.subpatches = Array<Patch>(std::move(inside));
        patch.layerHierarchy = std::move(own);
        return patch;
    }

    std::uint64_t addLayer(Document& document) {
        if (chance(15)) {
            document.patches.push_back(component(document));
        } else {
            document.patches.push_back(layer(document.nextId++, kKinds[pick(std::size(kKinds))]));
        }
        const std::uint64_t id = document.patches.back().identifier;
        document.layerIds.push_back(id);
        document.allLayers.push_back(id);
        return id;
    }

    // Every node of the tree, for picking a place.
    static void nodesOf(ModelLayer& at, std::vector<ModelLayer*>& out) {
        out.push_back(&at);
        for (ModelLayer& child : at.sublayers) {
            nodesOf(child, out);
        }
        for (ModelLayer& child : at.maskedLayers) {
            nodesOf(child, out);
        }
    }

    void placeInTree(Document& document, std::uint64_t id) {
        std::vector<ModelLayer*> nodes;
        nodesOf(document.tree, nodes);
        ModelLayer& parent = *nodes[pick(nodes.size())];
        std::vector<ModelLayer>& list =
            chance(20) && parent.identifier != 0 ? parent.maskedLayers : parent.sublayers;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(pick(list.size() + 1)), node(id));
    }

    static bool removeFromTree(ModelLayer& at, std::uint64_t id) {
        for (std::vector<ModelLayer>* list : {&at.sublayers, &at.maskedLayers}) {
            for (auto it = list->begin(); it != list->end(); ++it) {
                if (it->identifier == id) {
                    list->erase(it);
                    return true;
                }
                if (removeFromTree(*it, id)) {
                    return true;
                }
            }
        }
        return false;
    }

    static void shuffleTree(ModelLayer& at, std::mt19937& random) {
        std::shuffle(at.sublayers.begin(), at.sublayers.end(), random);
        for (ModelLayer& child : at.sublayers) {
            shuffleTree(child, random);
        }
    }

    Document makeDocument() {
        Document document;
        const std::size_t layers = 4 + pick(20);
        for (std::size_t at = 0; at < layers; ++at) {
            placeInTree(document, addLayer(document));
        }
        for (std::size_t at = 0; at < 3; ++at) {
            const std::uint64_t id = document.nextId++;
            document.patches.push_back(splitter(id, at == 0 ? TypeBoolean : at == 1 ? TypeVec3 : TypeVec4));
            document.splitters.push_back(id);
        }
        // A layer that names no patch, now and then (every frame of such a document is built whole).
        if (chance(5)) {
            document.tree.sublayers.push_back(node(999999));
            document.printing = true;
        }
        return document;
    }

    void publish(const Document& document) { setRoot(document.patches, document.tree, document.connections); }

    Value valueFor(Type type) {
        switch (type) {
        case TypeBoolean:
            return Value(!chance(25));
        case TypeFloat:
            return Value(number());
        case TypeVec2:
            return Value(FloatVec2{number(), number()});
        case TypeVec3:
            return Value(FloatVec3{number(), number(), 0});
        case TypeVec4:
            return Value(FloatVec4{0.01 * number(), 0.5, 0.5, 1});
        case TypeString:
            return Value(std::string(1 + pick(5), 'a'));
        default:
            return Value::defaultValue(type, 0);
        }
    }

    const Patch* findLayer(std::uint64_t id) const { return findPatchRecursive(composition.rootPatch(), id); }

    // Writes a value, or a short loop, to an input of a layer patch.
    std::string setSomeInput(const Document& document) {
        const Patch* patch = findLayer(document.allLayers[pick(document.allLayers.size())]);
        if (patch == nullptr || patch->inputs.size() == 0) {
            return "";
        }
        // Position, colours and Enable most often: they are what edits and animations change.
        static const std::uint64_t kTags[] = {1, 2, 3, 6, 7, 11, 12, 161, 162, 163, 160};
        const Port* port = chance(70) ? inPortForTag(*patch, kTags[pick(std::size(kTags))]) : nullptr;
        if (port == nullptr) {
            port = &patch->inputs[pick(patch->inputs.size())];
        }
        Loop loop;
        const std::size_t length = chance(80) ? 1 : 1 + pick(4);
        for (std::size_t at = 0; at < length; ++at) {
            loop.push_back(valueFor(port->typeInfo.type));
        }
        const std::string what = "(" + std::to_string(patch->identifier) + " tag " +
                                 std::to_string(port->tag) + " length " + std::to_string(loop.size()) + ")";
        if (chance(10)) {
            evaluator->executionState().clearValue(port->identifier);
            return what + " cleared";
        }
        evaluator->executionState().setLoop(port->identifier, std::move(loop));
        return what;
    }

    void rewire(Document& document) {
        if (!document.connections.empty() && chance(40)) {
            document.connections.erase(document.connections.begin() +
                                       static_cast<std::ptrdiff_t>(pick(document.connections.size())));
            return;
        }
        const std::uint64_t from = document.splitters[pick(document.splitters.size())];
        const Patch* source = findLayer(from);
        const Patch* target = findLayer(document.layerIds[pick(document.layerIds.size())]);
        if (source == nullptr || target == nullptr) {
            return;
        }
        const Type type = source->outputs[0].typeInfo.type;
        for (const Port& port : target->inputs) {
            if (port.typeInfo.type != type) {
                continue;
            }
            const bool taken = std::any_of(document.connections.begin(), document.connections.end(),
                                           [&](const Connection& c) { return c.toPort == port.identifier; });
            if (!taken) {
                document.connections.push_back(
                    Connection{from, source->outputs[0].identifier, target->identifier, port.identifier});
                return;
            }
        }
    }

    void reshape(Document& document) {
        switch (pick(4)) {
        case 0:
            placeInTree(document, addLayer(document));
            break;
        case 1: {
            if (document.layerIds.size() < 2) {
                break;
            }
            const std::uint64_t id = document.layerIds[pick(document.layerIds.size())];
            removeFromTree(document.tree, id);
            if (chance(50)) {
                placeInTree(document, id); // moved
            } else {
                // Removed with its patch; its children go with it, and so do connections to it.
                std::erase_if(document.patches, [&](const Patch& patch) { return patch.identifier == id; });
                std::erase(document.layerIds, id);
                std::erase_if(document.connections, [&](const Connection& c) { return c.toPatch == id; });
            }
            break;
        }
        case 2:
            shuffleTree(document.tree, random);
            break;
        default:
            rewire(document);
            break;
        }
        publish(document);
    }
};

TEST_P(RandomDocuments, EveryFrameEqualsTheWholeBuild) {
    Document document = makeDocument();
    publish(document);
    std::map<Update, int> updates;
    // Renderers in the process hold the trees they were handed for a while: what they hold must never
    // change, and what they are handed must be the frame's tree.
    std::vector<std::pair<std::shared_ptr<const RenderLayerHierarchy>, RenderLayerHierarchy>> held;
    std::shared_ptr<const RenderLayerHierarchy> handedLast;
    std::uint64_t versionLast = 0;
    std::uint64_t serialLast = 0;
    for (int step = 0; step < 120; ++step) {
        const std::size_t edits = pick(4);
        std::string done;
        for (std::size_t edit = 0; edit < edits; ++edit) {
            const std::size_t what = pick(100);
            done += " " + std::to_string(what);
            if (what < 55) {
                done += setSomeInput(document);
            } else if (what < 70) {
                const Patch* source = findLayer(document.splitters[pick(document.splitters.size())]);
                evaluator->executionState().setLoop(source->inputs[0].identifier,
                                                    Loop{valueFor(source->inputs[0].typeInfo.type)});
            } else if (what < 85) {
                reshape(document);
            } else if (what < 90) {
                const Patch* patch = findLayer(document.allLayers[pick(document.allLayers.size())]);
                if (patch != nullptr && patch->inputs.size() > 0) {
                    const Port& port = patch->inputs[pick(patch->inputs.size())];
                    evaluator->executionState().setOverrideValues(
                        {{port.identifier, valueFor(port.typeInfo.type)}});
                }
            } else if (what < 93) {
                evaluator->executionState().setOverrideValues({});
            } else if (what < 95) {
                evaluator->reset();
            }
        }
        frame();
        ++updates[lastUpdate()];
        const std::string context =
            "seed " + std::to_string(GetParam()) + " step " + std::to_string(step) + " edits" + done;
        expectWhole(context);
        const std::shared_ptr<const SharedRenderTree> sharedTree = evaluator->sharedRenderHierarchy();
        const std::shared_ptr<const RenderLayerHierarchy> handed = sharedTree->hierarchy;
        EXPECT_EQ(*handed, evaluator->getRenderHierarchy()) << context;
        // What it says changed since the tree before: the others are as they were there.
        if (sharedTree->changedSince != 0 && handedLast != nullptr && sharedTree->serial != serialLast) {
            EXPECT_EQ(sharedTree->changedSince, serialLast) << context;
            std::vector<const RenderLayer*> now;
            std::vector<const RenderLayer*> was;
            collectRenderLayers(*handed, now);
            collectRenderLayers(*handedLast, was);
            ASSERT_EQ(now.size(), was.size()) << context;
            for (std::size_t at = 0; at < now.size(); ++at) {
                if (!std::ranges::binary_search(sharedTree->changed, static_cast<std::uint32_t>(at))) {
                    EXPECT_EQ(*now[at], *was[at]) << context << " record " << at;
                }
            }
        }
        serialLast = sharedTree->serial;
        if (handedLast != nullptr && evaluator->renderHierarchyVersion() == versionLast) {
            EXPECT_EQ(handed.get(), handedLast.get()) << context;
        }
        handedLast = handed;
        versionLast = evaluator->renderHierarchyVersion();
        for (const auto& [tree, asHanded] : held) {
            EXPECT_EQ(*tree, asHanded) << context;
        }
        if (chance(50)) {
            held.emplace_back(handed, *handed);
        }
        while (!held.empty() && (held.size() > 2 || chance(40))) {
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(pick(held.size())));
        }
        if (HasFailure()) {
            return;
        }
    }
    // The frames must have taken the kept paths too, or the comparison proved nothing about them.
    if (!document.printing) {
        EXPECT_GT(updates[Update::Unchanged] + updates[Update::Refilled], 0) << "seed " << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomDocuments, ::testing::Range(1u, 41u));

} // namespace
} // namespace kelvo::engine
