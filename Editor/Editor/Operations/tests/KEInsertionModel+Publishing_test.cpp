#include "Operations/KEInsertionModel.h"

#include "Operations/KEEditorRendererBridge.h"
#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEPortBindingsState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace keoperationstest;

constexpr std::uint64_t kRoot = 1;

KEPortBindingsStateRef noBindings() {
    return KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
}

KEPatchModelRef plainPatch(std::uint64_t identifier, KEPoint position, KEPortList inputs, KEPortList outputs,
                           std::string name = "") {
    return makePatch({.identifier = identifier,
                      .prototype = "test.plain",
                      .name = std::move(name),
                      .inputs = std::move(inputs),
                      .outputs = std::move(outputs),
                      .editorData = editorDataWith(0, position)});
}

KEPatchModelRef groupPortPrototype(std::uint64_t identifier, bool isInput,
                                   KEValueType type = KEValueType::Float) {
    return makePatch({.identifier = identifier,
                      .prototype = isInput ? "builtin.group.input" : "builtin.group.output",
                      .name = isInput ? "Group Input" : "Group Output",
                      .inputs = {makePort({.identifier = identifier + 1,
                                           .type = type,
                                           .tag = 1,
                                           .editorData = isInput ? KEPortEditorData::hidePort() : nullptr})},
                      .outputs = {makePort({.identifier = identifier + 2,
                                            .type = type,
                                            .tag = 2,
                                            .editorData = isInput ? nullptr : KEPortEditorData::hidePort()})},
                      .builtin = 4001});
}

// Every connection of the patch, and of its subpatches, joins two ports that exist on its own patches.
void expectConnectionsValid(const KEPatchModel& container) {
    for (const KEConnectionModel& connection : container.connections()) {
        const KEPatchModelRef from = connection.fromPatch() == container.identifier()
                                         ? container.shared_from_this()
                                         : container.findPatchWithIdentifier(connection.fromPatch());
        const KEPatchModelRef to = connection.toPatch() == container.identifier()
                                       ? container.shared_from_this()
                                       : container.findPatchWithIdentifier(connection.toPatch());
        ASSERT_TRUE(from && to) << connection.debugDescription();
        EXPECT_TRUE(from.get() == &container ? from->findInputPort(connection.fromPort())
                                             : from->findOutputPort(connection.fromPort()))
            << connection.debugDescription();
        EXPECT_TRUE(to.get() == &container ? to->findOutputPort(connection.toPort())
                                           : to->findInputPort(connection.toPort()))
            << connection.debugDescription();
    }
    for (const KEPatchModelRef& subpatch : container.subpatches()) {
        expectConnectionsValid(*subpatch);
    }
}

// ======== Publishing

TEST(KEInsertionModelPublishing, PublishedPortsAndTheirNames) {
    struct Row {
        const char* name;
        std::uint64_t port;
        std::string ownerName;
        bool customName;
        std::string expectedName;
        bool isInput;
    };
    const Row rows[] = {
        {"a named input", 11, "Counter", true, "Amount", true},
        {"an unnamed input of a patch named by the user", 12, "Counter", true, "Counter", true},
        {"an unnamed input of a patch with its library name", 12, "Plain", false, "Input", true},
        {"an unnamed output", 13, "Plain", false, "Output", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPortModelRef named = makePort({.identifier = 11,
                                               .name = "Amount",
                                               .editorData = KEPortEditorData::hideValue(),
                                               .defaultValue = KEValue::valueWithFloat(3)});
        const KEPatchModelRef owner =
            plainPatch(10, {4, 4}, {named, tagged(12, 1)}, {tagged(13, 2)}, row.ownerName);
        const KEPatchModelRef patch = currentPatch({owner});
        FakePatchLibrary library;
        library.add(plainPatch(90, {}, {}, {}, row.customName ? "Plain" : row.ownerName)
                        ->modelByChangingPrototype("test.plain"));
        const KEInsertionModelRef start = startingModel(patch);
        const KEInsertionModelRef published =
            start->publishPort(row.port, *library.prototypeNameLookup(), {30, 40}, *noBindings());
        ASSERT_TRUE(published && published->focus());
        const KEPatchModelRef portPatch =
            published->patch()->findPatchWithIdentifier(published->focus()->selectedPatch());
        ASSERT_TRUE(portPatch);
        const KEPortModelRef source =
            owner->findInputPort(row.port) ? owner->findInputPort(row.port) : owner->findOutputPort(row.port);
        EXPECT_EQ(portPatch->name(), row.expectedName);
        EXPECT_EQ(portPatch->prototype(), row.isInput ? "builtin.group.input" : "builtin.group.output");
        EXPECT_EQ(portPatch->builtin(), 4001u);
        EXPECT_EQ(portPatch->editorData()->position(), (KEPoint{30, 40}));
        const KEPortModelRef inner = portPatch->inputs().front();
        const KEPortModelRef innerOut = portPatch->outputs().front();
        EXPECT_EQ(inner->tag(), 1u);
        EXPECT_EQ(innerOut->tag(), 2u);
        EXPECT_EQ((row.isInput ? inner : innerOut)->isHidden(), true);
        EXPECT_EQ((row.isInput ? innerOut : inner)->editorData(), nullptr);

        const KEPortList& ports = row.isInput ? published->patch()->inputs() : published->patch()->outputs();
        ASSERT_EQ(ports.size(), 1u);
        const KEPortModelRef outer = ports.front();
        const KEPortModelRef expectedOuter = KEPortModel::modelWithName(
            row.expectedName, outer->identifier(), 0, source->typeInfo(), source->defaultValue(),
            source->editorData() ? source->editorData()->withHidden(false) : nullptr);
        EXPECT_TRUE(outer->isEqualToPort(*expectedOuter)) << outer->description();

        const KEConnectionList connections =
            row.isInput
                ? KEConnectionList{connect(outer->identifier(), kRoot, inner->identifier(),
                                           portPatch->identifier()),
                                   connect(innerOut->identifier(), portPatch->identifier(), row.port, 10)}
                : KEConnectionList{
                      connect(innerOut->identifier(), portPatch->identifier(), outer->identifier(), kRoot),
                      connect(row.port, 10, inner->identifier(), portPatch->identifier())};
        const KEPatchModelRef expectedPatch =
            (row.isInput ? patch->modelWithInputs({outer}) : patch->modelWithOutputs({outer}))
                ->modelWithSubpatches({owner, portPatch})
                ->modelWithConnections(connections);
        expectSameModel(published,
                        start->insertionModelWithPatch(expectedPatch)
                            ->insertionModelWithFocus(KEEditorFocus::graphPatch(portPatch->identifier())));
    }
}

TEST(KEInsertionModelPublishing, WhatCannotBePublished) {
    const KEPatchModelRef patch = currentPatch({plainPatch(10, {}, {tagged(11, 1)}, {tagged(12, 2)}),
                                                plainPatch(20, {}, {tagged(21, 1)}, {tagged(22, 2)})},
                                               {connect(12, 10, 21, 20)});
    const FakePatchLibrary library;
    const KEInsertionModelRef start = startingModel(patch);
    EXPECT_FALSE(start->publishPort(21, *library.prototypeNameLookup(), {}, *noBindings()))
        << "an input already fed";
    EXPECT_FALSE(start->publishPort(99, *library.prototypeNameLookup(), {}, *noBindings())) << "no such port";

    // An output may be published as often as asked.
    const KEInsertionModelRef twice =
        start->publishPort(12, *library.prototypeNameLookup(), {}, *noBindings())
            ->publishPort(12, *library.prototypeNameLookup(), {}, *noBindings());
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->patch()->outputs().size(), 2u);
    EXPECT_EQ(twice->patch()->subpatches().size(), 4u);
    expectConnectionsValid(*twice->patch());
}

TEST(KEInsertionModelPublishing, APortOfALayerBindingTakesTheLayerInputsTag) {
    const KEPortModelRef position = tagged(31, 2, KEValueType::Float, "Position");
    const KEPatchModelRef layerPatch =
        makePatch({.identifier = 30, .type = KEPatchType::Layer, .inputs = {position}});
    const KEPatchModelRef binding = makePatch({.identifier = 40,
                                               .prototype = "builtin.layer.binding",
                                               .inputs = {tagged(41, 1)},
                                               .outputs = {tagged(42, 2)},
                                               .editorData = editorDataWith(30)});
    const KEPatchModelRef patch = currentPatch({layerPatch, binding}, {connect(42, 40, 31, 30)});
    const KEPortBindingsStateRef bindings = KEPortBindingsState::stateWithBindings(
        {{30, {{31, KEPortBindingModel::modelWithLayerPort(position, nullptr)}}}}, {}, false, nullptr);
    const FakePatchLibrary library;
    const KEInsertionModelRef bound =
        startingModel(patch)->publishPort(41, *library.prototypeNameLookup(), {}, *bindings);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->patch()->inputs().front()->tag(), 2u);
    const KEInsertionModelRef unbound =
        startingModel(patch)->publishPort(41, *library.prototypeNameLookup(), {}, *noBindings());
    ASSERT_TRUE(unbound);
    EXPECT_EQ(unbound->patch()->inputs().front()->tag(), 0u);
}

// ======== Grouping

FakePatchLibrary groupPortLibrary(bool withOutputs = true) {
    FakePatchLibrary library;
    library.add(groupPortPrototype(800, true));
    if (withOutputs) {
        library.add(groupPortPrototype(810, false));
    }
    return library;
}

TEST(KEInsertionModelPublishing, AGroupOfThreeHasAPortPerCrossingConnection) {
    // S feeds X and Y from one output; Z feeds two inputs of O; X feeds Y inside; S feeds O outside.
    const KEPatchModelRef s = plainPatch(10, {-100, 0}, {}, {tagged(11, 1001)});
    const KEPatchModelRef x =
        plainPatch(20, {0, 0}, {tagged(21, 101, KEValueType::Float, "Amount")}, {tagged(22, 1001)});
    const KEPatchModelRef y = plainPatch(30, {100, 40}, {tagged(31, 101), tagged(32, 102)}, {});
    const KEPatchModelRef z = plainPatch(40, {50, 80}, {}, {tagged(41, 1001)});
    const KEPatchModelRef o = plainPatch(
        50, {200, 40}, {tagged(51, 101, KEValueType::Float, "Target"), tagged(52, 102), tagged(53, 103)}, {});
    // An outgoing connection listed first: the group's inputs and their patches still come first.
    const KEPatchModelRef patch = currentPatch(
        {s, x, y, z, o}, {connect(41, 40, 51, 50), connect(11, 10, 21, 20), connect(11, 10, 31, 30),
                          connect(22, 20, 32, 30), connect(41, 40, 52, 50), connect(11, 10, 53, 50)});
    const KEInsertionModelRef start =
        startingModel(patch)->insertionModelWithValues({{7, KEValue::valueWithFloat(1)}});
    const FakePatchLibrary library = groupPortLibrary();

    const KEInsertionModelRef grouped = start->groupPatches({40, 99, 20, 30}, library, *noBindings());

    ASSERT_TRUE(grouped && grouped->focus());
    const KEPatchModelRef group =
        grouped->patch()->findPatchWithIdentifier(grouped->focus()->selectedPatch());
    ASSERT_TRUE(group);
    ASSERT_EQ(group->inputs().size(), 2u);
    ASSERT_EQ(group->outputs().size(), 2u);
    ASSERT_EQ(group->subpatches().size(), 7u);
    const std::uint64_t g = group->identifier();
    // Bounds (-10, -10) to (110, 90): the centre is (50, 40).
    const auto port = [](const KEPortModelRef& actual, std::string name) {
        return KEPortModel::modelWithName(std::move(name), actual->identifier(), 0,
                                          KETypeInfo::typeInfoWithType(KEValueType::Float, 0), nullptr,
                                          nullptr);
    };
    const KEPortList inputs{port(group->inputs()[0], "Amount"), port(group->inputs()[1], "Input")};
    const KEPortList outputs{port(group->outputs()[0], "Target"), port(group->outputs()[1], "Output")};
    KEPatchList portPatches;
    const std::pair<const KEPortModelRef*, KEPoint> expectedPortPatches[] = {{&inputs[0], {-150, -40}},
                                                                             {&inputs[1], {-150, -40}},
                                                                             {&outputs[0], {150, 0}},
                                                                             {&outputs[1], {150, 0}}};
    for (std::size_t index = 0; index < 4; ++index) {
        const KEPatchModelRef actual = group->subpatches()[3 + index];
        const auto& [groupPort, position] = expectedPortPatches[index];
        const KEPatchModelRef expected = reidentified(*groupPortPrototype(index < 2 ? 800 : 810, index < 2)
                                                           ->modelByChangingName((*groupPort)->name())
                                                           ->modelWithPosition(position),
                                                      *actual);
        EXPECT_TRUE(actual->isEqualToPatch(*expected)) << index;
        portPatches.push_back(actual);
    }
    const auto in = [](const KEPatchModelRef& p) { return p->inputs()[0]->identifier(); };
    const auto out = [](const KEPatchModelRef& p) { return p->outputs()[0]->identifier(); };
    const KEPatchModelRef expectedGroup = KEPatchModel::modelWithIdentifier(
        g, 0, "", KEPatchType::Patch, std::string("New Group"), inputs, outputs,
        {x->modelWithPosition({-50, -40}), y->modelWithPosition({50, 0}), z->modelWithPosition({0, 40}),
         portPatches[0], portPatches[1], portPatches[2], portPatches[3]},
        nullptr,
        {connect(22, 20, 32, 30),
         connect(inputs[0]->identifier(), g, in(portPatches[0]), portPatches[0]->identifier()),
         connect(out(portPatches[0]), portPatches[0]->identifier(), 21, 20),
         connect(inputs[1]->identifier(), g, in(portPatches[1]), portPatches[1]->identifier()),
         connect(out(portPatches[1]), portPatches[1]->identifier(), 31, 30),
         connect(41, 40, in(portPatches[2]), portPatches[2]->identifier()),
         connect(out(portPatches[2]), portPatches[2]->identifier(), outputs[0]->identifier(), g),
         connect(41, 40, in(portPatches[3]), portPatches[3]->identifier()),
         connect(out(portPatches[3]), portPatches[3]->identifier(), outputs[1]->identifier(), g)},
        KEPatchEditorData::editorDataWithPosition({50, 40}));
    const KEPatchModelRef expectedPatch =
        patch->modelWithSubpatches({s, o, expectedGroup})
            ->modelWithConnections({connect(11, 10, 53, 50), connect(11, 10, inputs[0]->identifier(), g),
                                    connect(11, 10, inputs[1]->identifier(), g),
                                    connect(outputs[0]->identifier(), g, 51, 50),
                                    connect(outputs[1]->identifier(), g, 52, 50)});
    expectSameModel(
        grouped,
        start->insertionModelWithPatch(expectedPatch)->insertionModelWithFocus(KEEditorFocus::graphPatch(g)));
}

TEST(KEInsertionModelPublishing, GroupingEdges) {
    const KEPatchModelRef x = plainPatch(20, {0, 0}, {tagged(21, 101)}, {tagged(22, 1001)});
    const KEPatchModelRef y = plainPatch(30, {10, 0}, {tagged(31, 101)}, {});
    const KEPatchModelRef o = plainPatch(50, {0, 30}, {tagged(51, 101)}, {});
    // The current patch's own input feeds X.
    const KEPatchModelRef patch =
        currentPatch({x, y, o}, {connect(2, kRoot, 21, 20), connect(22, 20, 31, 30), connect(22, 20, 51, 50)})
            ->modelWithInputs({tagged(2, 0)});

    const KEInsertionModelRef inner =
        startingModel(patch)->groupPatches({30}, groupPortLibrary(), *noBindings());
    ASSERT_TRUE(inner);
    const KEPatchModelRef alone = inner->patch()->findPatchWithIdentifier(inner->focus()->selectedPatch());
    EXPECT_EQ(alone->inputs().size(), 1u);

    const KEInsertionModelRef noCrossing =
        startingModel(currentPatch({y, o}))->groupPatches({30, 50}, groupPortLibrary(), *noBindings());
    ASSERT_TRUE(noCrossing);
    const KEPatchModelRef closed =
        noCrossing->patch()->findPatchWithIdentifier(noCrossing->focus()->selectedPatch());
    EXPECT_TRUE(closed->inputs().empty());
    EXPECT_TRUE(closed->outputs().empty());
    EXPECT_EQ(closed->editorData()->position(), (KEPoint{5, 15})) << "the centre of both";

    EXPECT_FALSE(startingModel(patch)->groupPatches({20}, FakePatchLibrary{}, *noBindings()))
        << "no group input patch for an incoming connection";

    // Without a group output patch, the outgoing connections are dropped.
    const KEInsertionModelRef dropped =
        startingModel(patch)->groupPatches({20}, groupPortLibrary(false), *noBindings());
    ASSERT_TRUE(dropped);
    const KEPatchModelRef group =
        dropped->patch()->findPatchWithIdentifier(dropped->focus()->selectedPatch());
    EXPECT_TRUE(group->outputs().empty());
    // The container's own input still reaches X, through the group.
    ASSERT_EQ(group->inputs().size(), 1u);
    EXPECT_EQ(dropped->patch()->connections(),
              (KEConnectionList{connect(2, kRoot, group->inputs()[0]->identifier(), group->identifier())}));
    expectConnectionsValid(*dropped->patch());
}

// ======== Components

class FakeRendererBridge final : public KEEditorRendererBridge {
  public:
    KERect boundingRectOfLayerPatch(std::uint64_t layer) const override {
        return layer == 20 ? KERect{{10, 10}, {100, 50}} : KERect{};
    }
    KERect convertRectToLayerPatch(const KERect& rect, std::uint64_t, std::uint64_t) const override {
        return rect;
    }
};

TEST(KEInsertionModelPublishing, AComponentKeepsWhatCrossesItsBorder) {
    // Layer A: its Position driven by a layer binding fed from S, its Size fed directly by W (unbound), its
    // output shown by an output binding that feeds T. X, a plain patch, is grouped with A.
    const KEPatchModelRef a =
        makePatch({.identifier = 20,
                   .prototype = "builtin.layer.rectangle",
                   .type = KEPatchType::Layer,
                   .inputs = {tagged(21, 2, KEValueType::Vec2), tagged(22, 3, KEValueType::Vec2),
                              tagged(23, 14, KEValueType::Vec2)},
                   .outputs = {tagged(24, 50, KEValueType::Bool)}});
    const KEPatchModelRef binding = makePatch({.identifier = 30,
                                               .prototype = "builtin.layer.binding",
                                               .inputs = {tagged(31, 1, KEValueType::Vec2)},
                                               .outputs = {tagged(32, 2, KEValueType::Vec2)},
                                               .editorData = editorDataWith(20)});
    KEPatchEditorData::Fields deleteWithA;
    deleteWithA.deleteWith = KEPatchEditorData::IdentifierSet{20};
    const KEPatchModelRef outputBinding =
        makePatch({.identifier = 40,
                   .prototype = "builtin.layer.outputBinding",
                   .inputs = {tagged(41, 1, KEValueType::Bool)},
                   .outputs = {tagged(42, 2, KEValueType::Bool)},
                   .editorData = KEPatchEditorData::editorDataWithFields(deleteWithA)});
    const KEPatchModelRef s = plainPatch(50, {-20, 0}, {}, {tagged(51, 1001, KEValueType::Vec2)});
    const KEPatchModelRef w = plainPatch(60, {-20, 10}, {}, {tagged(61, 1001, KEValueType::Vec2)});
    const KEPatchModelRef t = plainPatch(70, {20, 0}, {tagged(71, 101, KEValueType::Bool)}, {});
    const KEPatchModelRef x = plainPatch(80, {0, 0}, {}, {tagged(81, 1001, KEValueType::Vec2)});
    const KEPatchModelRef patch =
        currentPatch({a, binding, outputBinding, s, w, t, x},
                     {connect(51, 50, 31, 30), connect(32, 30, 21, 20), connect(61, 60, 22, 20),
                      connect(24, 20, 41, 40), connect(42, 40, 71, 70), connect(81, 80, 23, 20)})
            ->modelByUpdatingLayerHierarchy(layer(0, {layer(20)}));
    FakePatchLibrary library = groupPortLibrary();
    library.add(groupPortPrototype(820, true, KEValueType::Vec2));
    library.add(groupPortPrototype(830, false, KEValueType::Bool));
    library.add(makePatch({.identifier = 900,
                           .prototype = "builtin.layer.layer",
                           .type = KEPatchType::Layer,
                           .inputs = {tagged(901, 2, KEValueType::Vec2), tagged(902, 3, KEValueType::Vec2),
                                      tagged(903, 14, KEValueType::Vec2)},
                           .builtin = 7000}));
    const FakeRendererBridge bridge;
    const KEInsertionModelRef start = startingModel(patch);

    const KEInsertionModelRef made =
        start->createComponentWithPatches({20, 80}, {375, 667}, {}, library, *noBindings(), &bridge);

    ASSERT_TRUE(made && made->focus());
    const KEPatchModelRef component = made->patch()->findPatchWithIdentifier(made->focus()->selectedPatch());
    ASSERT_TRUE(component);
    EXPECT_TRUE(KEEditorFocus::isEqual(made->focus(), KEEditorFocus::graphPatch(component->identifier())));
    EXPECT_EQ(component->name(), "New Component");
    EXPECT_EQ(component->builtin(), 7000u);
    EXPECT_EQ(component->prototype(), "");
    EXPECT_EQ(component->type(), KEPatchType::Layer);
    // The group layer that sizes the layers stays around them inside: it is what keeps them in place.
    const auto groupLayer = std::find_if(component->subpatches().begin(), component->subpatches().end(),
                                         [](const KEPatchModelRef& inside) { return inside->builtin() == 7000; });
    ASSERT_NE(groupLayer, component->subpatches().end());
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(
        component->layerHierarchy(),
        layer(component->identifier(), {layer((*groupLayer)->identifier(), {layer(20)})}, {})));
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(made->patch()->layerHierarchy(),
                                               layer(0, {layer(component->identifier(), {}, {})})));

    // Outside: S, W and T, and the component; inside: the layer, what drives and shows it, X.
    EXPECT_EQ(identifiersOf(made->patch()->subpatches()),
              (KEIdentifierList{50, 60, 70, component->identifier()}));
    KEIdentifierList inside = identifiersOf(component->subpatches());
    for (std::uint64_t moved : {20, 30, 40, 80}) {
        EXPECT_NE(std::find(inside.begin(), inside.end(), moved), inside.end()) << moved;
    }
    // One port per crossing connection: S into the binding, W into the unbound Size, the output binding to T.
    ASSERT_EQ(component->inputs().size(), 2u);
    ASSERT_EQ(component->outputs().size(), 1u);
    const std::uint64_t k = component->identifier();
    EXPECT_EQ(made->patch()->connections(),
              (KEConnectionList{connect(51, 50, component->inputs()[0]->identifier(), k),
                                connect(61, 60, component->inputs()[1]->identifier(), k),
                                connect(component->outputs()[0]->identifier(), k, 71, 70)}));
    // The connections among the moved patches stay inside.
    for (const KEConnectionModel& kept :
         {connect(32, 30, 21, 20), connect(24, 20, 41, 40), connect(81, 80, 23, 20)}) {
        EXPECT_NE(std::find(component->connections().begin(), component->connections().end(), kept),
                  component->connections().end())
            << kept.debugDescription();
    }
    expectConnectionsValid(*made->patch());

    EXPECT_FALSE(start->createComponentWithPatches({20, 80}, {375, 667}, {}, library, *noBindings(), nullptr))
        << "without the viewer's geometry the layers are not grouped";
}

// An interaction patch watches its layer through a layer reference on an input, not through a connection:
// it moves into the component with its layer, and its outputs leave the component through ports of it.
TEST(KEInsertionModelPublishing, AComponentTakesAlongThePatchesWatchingItsLayers) {
    const auto layerPatch = [](std::uint64_t identifier) {
        return makePatch({.identifier = identifier,
                          .prototype = "builtin.layer.rectangle",
                          .type = KEPatchType::Layer,
                          .inputs = {tagged(identifier + 1, 2, KEValueType::Vec2),
                                     tagged(identifier + 2, 3, KEValueType::Vec2)}});
    };
    const auto interaction = [](std::uint64_t identifier, KEPoint position) {
        return plainPatch(identifier, position,
                          {tagged(identifier + 1, 100, KEValueType::Unstructured, "Layer", KEUnstructuredSubtype::Layer)},
                          {tagged(identifier + 2, 2, KEValueType::Bool)});
    };
    const auto reference = [](std::uint64_t layer) {
        return KEValue::valueWithUnstructured(kelvo::engine::Unstructured(static_cast<unsigned long long>(layer)));
    };
    // 90 watches the grouped layer 20 (its reference a live value), 93 watches 20 too but its layer input is
    // fed by 99, 96 watches layer 25, which stays; 70 takes 90's output.
    const KEPatchModelRef t = plainPatch(70, {20, 0}, {tagged(71, 101, KEValueType::Bool)}, {});
    const KEPatchModelRef feeder =
        plainPatch(99, {-20, 0}, {}, {tagged(98, 1, KEValueType::Unstructured, "", KEUnstructuredSubtype::Layer)});
    const KEPatchModelRef patch =
        currentPatch({layerPatch(20), layerPatch(25), interaction(90, {0, 0}), interaction(93, {0, 5}),
                      interaction(96, {0, 10}), t, feeder},
                     {connect(92, 90, 71, 70), connect(98, 99, 94, 93)})
            ->modelByUpdatingLayerHierarchy(layer(0, {layer(20), layer(25)}));
    FakePatchLibrary library = groupPortLibrary();
    library.add(groupPortPrototype(830, false, KEValueType::Bool));
    library.add(groupPortPrototype(840, true, KEValueType::Unstructured));
    library.add(makePatch({.identifier = 900,
                           .prototype = "builtin.layer.layer",
                           .type = KEPatchType::Layer,
                           .inputs = {tagged(901, 2, KEValueType::Vec2), tagged(902, 3, KEValueType::Vec2)},
                           .builtin = 7000}));
    const FakeRendererBridge bridge;
    const KEValuesMap live{{91, reference(20)}, {94, reference(20)}, {97, reference(25)}};

    const KEInsertionModelRef made =
        startingModel(patch)->createComponentWithPatches({20}, {375, 667}, live, library, *noBindings(), &bridge);

    ASSERT_TRUE(made && made->focus());
    const KEPatchModelRef component = made->patch()->findPatchWithIdentifier(made->focus()->selectedPatch());
    ASSERT_TRUE(component);
    const KEIdentifierList inside = identifiersOf(component->subpatches());
    EXPECT_NE(std::find(inside.begin(), inside.end(), 90), inside.end()) << "the patch watching the layer";
    EXPECT_EQ(identifiersOf(made->patch()->subpatches()), (KEIdentifierList{25, 93, 96, 70, 99, component->identifier()}))
        << "a fed layer input or another layer's reference keeps its patch where it is";
    // The watched layer is in the component's tree beside the patch that watches it.
    ASSERT_TRUE(component->layerHierarchy());
    EXPECT_TRUE(component->layerHierarchy()->find(20));
    // Its output still reaches 70, through an output of the component.
    ASSERT_EQ(component->outputs().size(), 1u);
    EXPECT_EQ(made->patch()->connections(),
              (KEConnectionList{connect(98, 99, 94, 93),
                                connect(component->outputs()[0]->identifier(), component->identifier(), 71, 70)}));
    expectConnectionsValid(*made->patch());
}

} // namespace
