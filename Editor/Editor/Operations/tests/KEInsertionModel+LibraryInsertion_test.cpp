#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEResourceInfo.h"
#include "Model/KEWirelessBroadcastState.h"

#include <gtest/gtest.h>

namespace {

using namespace keoperationstest;

KEPatchModelRef source(std::uint64_t identifier, KEValueType type = KEValueType::Float) {
    return makePatch(
        {.identifier = identifier, .name = "Source", .outputs = {tagged(identifier + 1, 1, type)}});
}

KEPatchModelRef sink(std::uint64_t identifier, KEValueType type = KEValueType::Float) {
    return makePatch({.identifier = identifier, .name = "Sink", .inputs = {tagged(identifier + 1, 1, type)}});
}

// A library patch with one input and one output, which passes its input through.
KEPatchModelRef passThrough(std::uint64_t identifier) {
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.splitter",
                      .name = "Splitter",
                      .inputs = {tagged(identifier + 1, 1)},
                      .outputs = {tagged(identifier + 2, 2)}});
}

KEResourceList noResources() {
    return std::make_shared<const std::vector<KEResourceInfoRef>>();
}

struct AttachRow {
    const char* name;
    std::uint64_t port;        // the port the new patch attaches to (0 for none)
    KEConnectionList expected; // the connections afterwards
    KEEditorFocusRef focus;    // the focus afterwards
    KEValuesMap values;        // the values afterwards
};

TEST(KEInsertionModelLibraryInsertion, SplicesTheNewPatchIntoThePortsConnections) {
    // 10 feeds 20 and 30; 40 (entry) passes its input 41 through to its output 42.
    const KEPatchModelRef patch =
        currentPatch({source(10), sink(20), sink(30)}, {connect(11, 10, 21, 20), connect(11, 10, 31, 30)});
    const KEValuesMap entryValues{{41, KEValue::valueWithFloat(9)}};
    const KEPatchAndValuesModelRef entry =
        KEPatchAndValuesModel::modelWithPatch(passThrough(40), entryValues);
    const KEValuesMap live{{21, KEValue::valueWithFloat(5)}, {11, KEValue::valueWithFloat(3)}};

    const AttachRow rows[] = {
        {"downstream of an output that feeds two inputs",
         11,
         {connect(11, 10, 41, 40), connect(42, 40, 21, 20), connect(42, 40, 31, 30)},
         KEEditorFocus::graphPort(42, 40, false),
         {{41, KEValue::valueWithFloat(9)}, {42, KEValue::valueWithFloat(3)}}},
        {"upstream of a fed input",
         21,
         {connect(11, 10, 31, 30), connect(42, 40, 21, 20), connect(11, 10, 41, 40)},
         KEEditorFocus::graphPort(41, 40, true),
         {{41, KEValue::valueWithFloat(5)}}},
        {"unattached",
         0,
         {connect(11, 10, 21, 20), connect(11, 10, 31, 30)},
         KEEditorFocus::graphPort(42, 40, false),
         entryValues},
        {"a port that is not in the patch",
         999,
         {connect(11, 10, 21, 20), connect(11, 10, 31, 30)},
         KEEditorFocus::graphPort(42, 40, false),
         entryValues},
    };
    for (const AttachRow& row : rows) {
        const KEPortModelRef port = row.port ? tagged(row.port, 1) : nullptr;
        const KEInsertionModelRef result =
            startingModel(patch)->insertPatchFromLibrary(entry, nullptr, port, live, nullptr);
        const KEPatchModelRef expectedPatch =
            currentPatch({source(10), sink(20), sink(30), passThrough(40)}, row.expected);
        SCOPED_TRACE(row.name);
        expectSameModel(result, KEInsertionModel::modelWithPatch(expectedPatch, row.values, row.focus,
                                                                 std::nullopt, noResources()));
    }
}

TEST(KEInsertionModelLibraryInsertion, APatchWithoutAMatchingPortGoesInUnconnected) {
    const KEPatchModelRef patch = currentPatch({source(10), sink(20)}, {connect(11, 10, 21, 20)});
    // Its only input is hidden: nothing can take the source's value.
    const KEPatchModelRef entryPatch =
        makePatch({.identifier = 40, .inputs = {hiddenPort(41)}, .outputs = {tagged(42, 2)}});
    const KEInsertionModelRef result = startingModel(patch)->insertPatchFromLibrary(
        KEPatchAndValuesModel::modelWithPatch(entryPatch, {}), nullptr, tagged(11, 1), {}, nullptr);
    expectSameModel(result, KEInsertionModel::modelWithPatch(patch->modelByAddingPatch(entryPatch), {},
                                                             KEEditorFocus::graphPort(42, 40, false),
                                                             std::nullopt, noResources()));
}

TEST(KEInsertionModelLibraryInsertion, ALayerIsFocusedInTheLayerPanelAndNeverConnected) {
    const KEPatchModelRef patch =
        currentPatch({source(10), makePatch({.identifier = 5, .type = KEPatchType::Layer})});
    const KEPatchModelRef withTree = patch->modelByUpdatingLayerHierarchy(layer(0, {layer(5)}));
    const KEPatchModelRef layerPatch =
        makePatch({.identifier = 40, .type = KEPatchType::Layer, .inputs = {tagged(41, 1)}});
    const KEResourceInfoRef image =
        KEResourceInfo::newWithOpaque(3, KEResourceType::Image, 0, {}, 1, 0, std::nullopt, std::nullopt, {});
    const KEResourceInfoRef earlier =
        KEResourceInfo::newWithOpaque(4, KEResourceType::Image, 0, {}, 1, 0, std::nullopt, std::nullopt, {});
    const KEInsertionModelRef start = startingModel(withTree)->insertionModelWithResources(
        std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{earlier}));
    const KEInsertionModelRef result = start->insertPatchFromLibrary(
        KEPatchAndValuesModel::modelWithPatch(
            layerPatch, {},
            std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{image})),
        nullptr, tagged(11, 1), {}, nullptr);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->patch()->connections().empty());
    EXPECT_TRUE(result->focus()->isEqualToEditorFocus(*KEEditorFocus::layerPatch(40)));
    EXPECT_TRUE(
        result->patch()->layerHierarchy()->isEqualToLayerHierarchyModel(*layer(0, {layer(5), layer(40)})))
        << result->patch()->layerHierarchy()->recursiveDescription();
    ASSERT_TRUE(result->resources());
    EXPECT_EQ(*result->resources(), (std::vector<KEResourceInfoRef>{earlier, image}));
}

KEPatchModelRef broadcaster(std::uint64_t identifier, std::string name, KEValueType type) {
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.wirelessBroadcaster",
                      .name = std::move(name),
                      .inputs = {tagged(identifier + 1, 1, type)},
                      .outputs = {tagged(identifier + 2, 2, type)}});
}

KEPatchModelRef receiver(std::uint64_t identifier, KEValueType type) {
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.wirelessReceiver",
                      .name = "Receiver",
                      .inputs = {tagged(identifier + 1, 1, type)},
                      .outputs = {tagged(identifier + 2, 2, type)}});
}

TEST(KEInsertionModelLibraryInsertion, ANewReceiverJoinsTheLastNamedBroadcaster) {
    FakePatchLibrary library;
    library.add(receiver(600, KEValueType::Float));
    library.add(receiver(700, KEValueType::Vec2));
    const KEPatchModelRef named = broadcaster(50, "Speed", KEValueType::Vec2);
    const KEPatchModelRef untitled = broadcaster(80, "Untitled", KEValueType::Float);
    const KEPatchModelRef patch = currentPatch({named, untitled});
    const KEPatchAndValuesModelRef entry =
        KEPatchAndValuesModel::modelWithPatch(receiver(60, KEValueType::Float), {});

    const auto state = KEWirelessBroadcastState::stateWithBroadcasterPatches({named, untitled}, {});
    const KEInsertionModelRef joined =
        startingModel(patch)->insertPatchFromLibrary(entry, &library, nullptr, {}, state.get());
    ASSERT_TRUE(joined);
    const KEPatchList added = addedSubpatches(*joined, *patch);
    ASSERT_EQ(added.size(), 1u);
    const KEPatchModelRef joinedReceiver = added.front();
    EXPECT_EQ(joinedReceiver->typeVariant(), KEValueType::Vec2);
    EXPECT_EQ(joinedReceiver->name(), "Receiver");
    const std::uint64_t input = joinedReceiver->findInputPortWithTag(1)->identifier();
    const std::uint64_t output = joinedReceiver->findOutputPortWithTag(2)->identifier();
    expectSameModel(joined, KEInsertionModel::modelWithPatch(
                                currentPatch({named, untitled, joinedReceiver},
                                             {connect(52, 50, input, joinedReceiver->identifier())}),
                                {}, KEEditorFocus::graphPort(output, joinedReceiver->identifier(), false),
                                std::nullopt, noResources()));

    // Without a broadcaster named by the user the receiver stays as it is, unconnected.
    const auto unnamed = KEWirelessBroadcastState::stateWithBroadcasterPatches({untitled}, {});
    const KEInsertionModelRef alone =
        startingModel(currentPatch({untitled}))
            ->insertPatchFromLibrary(entry, &library, nullptr, {}, unnamed.get());
    expectSameModel(alone, KEInsertionModel::modelWithPatch(
                               currentPatch({untitled, receiver(60, KEValueType::Float)}), {},
                               KEEditorFocus::graphPort(62, 60, false), std::nullopt, noResources()));
}

TEST(KEInsertionModelLibraryInsertion, ChangingTheTypeReplacesThePatchWithTheLibraryVariant) {
    FakePatchLibrary library;
    library.add(broadcaster(600, "Broadcaster", KEValueType::Float));
    library.add(broadcaster(700, "Broadcaster", KEValueType::Vec3));
    library.add(receiver(800, KEValueType::Float));
    library.add(receiver(900, KEValueType::Vec3));

    const KEPatchModelRef sending = broadcaster(50, "Speed", KEValueType::Float);
    const KEPatchModelRef listening = receiver(60, KEValueType::Float);
    const KEPatchModelRef patch =
        currentPatch({source(10), sending, listening, sink(20)},
                     {connect(11, 10, 51, 50), connect(52, 50, 61, 60), connect(62, 60, 21, 20)});
    const KEInsertionModelRef start = startingModel(patch);

    EXPECT_EQ(start->changeTypeInfoForPatch(*KETypeInfo::typeInfoWithType(KEValueType::Mat4), 50, library),
              start)
        << "no variant for the type";

    const KEInsertionModelRef changed =
        start->changeTypeInfoForPatch(*KETypeInfo::typeInfoWithType(KEValueType::Vec3), 50, library);
    ASSERT_TRUE(changed);
    const KEPatchList& subpatches = changed->patch()->subpatches();
    ASSERT_EQ(subpatches.size(), 4u);
    const KEPatchModelRef& newBroadcaster = subpatches[1];
    const KEPatchModelRef& newReceiver = subpatches[2];
    EXPECT_EQ(newBroadcaster->prototype(), "builtin.wirelessBroadcaster");
    EXPECT_EQ(newBroadcaster->name(), "Speed");
    EXPECT_EQ(newBroadcaster->typeVariant(), KEValueType::Vec3);
    EXPECT_EQ(newReceiver->typeVariant(), KEValueType::Vec3) << "the receiver follows its broadcaster";
    EXPECT_NE(newBroadcaster->identifier(), 50u) << "variants come with fresh identifiers";
    const std::uint64_t b = newBroadcaster->identifier();
    const std::uint64_t r = newReceiver->identifier();
    EXPECT_EQ(changed->patch()->connections(),
              (KEConnectionList{connect(11, 10, newBroadcaster->inputs()[0]->identifier(), b),
                                connect(newBroadcaster->outputs()[0]->identifier(), b,
                                        newReceiver->inputs()[0]->identifier(), r),
                                connect(newReceiver->outputs()[0]->identifier(), r, 21, 20)}));
}

TEST(KEInsertionModelLibraryInsertion, ChangingAPublishedInputPatchRetypesItsPort) {
    FakePatchLibrary library;
    const auto groupInput = [](std::uint64_t identifier, KEValueType type) {
        return makePatch({.identifier = identifier,
                          .prototype = "builtin.group.input",
                          .inputs = {makePort({.identifier = identifier + 1,
                                               .type = type,
                                               .tag = 1,
                                               .editorData = KEPortEditorData::hidePort()})},
                          .outputs = {tagged(identifier + 2, 2, type)}});
    };
    library.add(groupInput(600, KEValueType::Float));
    library.add(groupInput(700, KEValueType::Bool));
    const KEPatchModelRef patch = makePatch({.identifier = 1,
                                             .inputs = {tagged(5, 0, KEValueType::Float, "Enabled")},
                                             .subpatches = {groupInput(10, KEValueType::Float)},
                                             .connections = {connect(5, 1, 11, 10)}});
    const KETypeInfoRef boolean = KETypeInfo::typeInfoWithType(KEValueType::Bool, 1);
    library.add(groupInput(800, KEValueType::Bool)
                    ->modelWithInputs(
                        {makePort({.identifier = 801, .type = KEValueType::Bool, .subtype = 1, .tag = 1})}));
    const KEInsertionModelRef changed = startingModel(patch)->changeTypeInfoForPatch(*boolean, 10, library);
    ASSERT_NE(changed->patch(), patch);
    EXPECT_TRUE(changed->patch()->inputs().front()->typeInfo()->isEqualToTypeInfo(*boolean));
    EXPECT_EQ(changed->patch()->inputs().front()->name(), "Enabled");
}

TEST(KEInsertionModelLibraryInsertion, UnlinkingAndRelinkingRoundTripsThePrototype) {
    const auto counter = [](std::uint64_t identifier, bool withReset) {
        KEPortList inputs{tagged(identifier + 1, 1, KEValueType::Float, "Increase")};
        if (withReset) {
            inputs.push_back(tagged(identifier + 3, 3, KEValueType::Bool, "Reset"));
        }
        return makePatch({.identifier = identifier,
                          .prototype = "builtin.counter",
                          .name = "My Counter",
                          .inputs = inputs,
                          .outputs = {tagged(identifier + 2, 2)},
                          .editorData = editorDataWith(0, {4, 5})});
    };
    FakePatchLibrary library;
    library.add(counter(600, true));
    const KEPatchModelRef patch = currentPatch({counter(10, false)});

    const KEInsertionModelRef unlinked = startingModel(patch)->unlinkPatches({10, 99});
    const KEPatchModelRef loose = unlinked->patch()->findPatchWithIdentifier(10);
    EXPECT_EQ(loose->prototype(), "");
    EXPECT_EQ(loose->name(), "My Counter") << "unlinking does not rename";
    EXPECT_EQ(loose->editorData()->unlinkedPrototype(), std::optional<std::string>("builtin.counter"));
    EXPECT_EQ(loose->editorData()->position(), (KEPoint{4, 5}));
    EXPECT_TRUE(unlinked->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatches({10, 99})));

    const KEInsertionModelRef twice = unlinked->unlinkPatches({10});
    EXPECT_EQ(twice->patch()->findPatchWithIdentifier(10)->editorData()->unlinkedPrototype(),
              std::optional<std::string>("builtin.counter"))
        << "unlinking again keeps the prototype it remembers";

    const KEInsertionModelRef relinked = unlinked->relinkPatchesWithPatchLibrary({10}, library);
    const KEPatchModelRef linked = relinked->patch()->findPatchWithIdentifier(10);
    EXPECT_EQ(linked->prototype(), "builtin.counter");
    EXPECT_FALSE(linked->editorData()->unlinkedPrototype());
    EXPECT_EQ(linked->inputs().size(), 2u) << "brought up to the library's version";
    EXPECT_EQ(linked->inputs()[0]->identifier(), 11u);
    EXPECT_TRUE(relinked->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatches({10})));
}

} // namespace
