// The model controller over a real engine: creation, loading with validation, edits with undo and redo
// that reach the engine, device changes and the graph observers.

#include "ModelController/KEModelController.h"

#include "ModelController/tests/KEModelControllerTestSupport.h"

#include "Model/tests/KEModelTestSupport.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchEditorData.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEUserErrors.h"

#include "Outcome/KELog.h"

#include "Engine/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

namespace {

using namespace kecontrollertest;
using kebridgetest::TestRenderer;
using kemodeltest::identifiersOf;

constexpr const char* kRepaired = "Composition was invalid, but we were able to make it valid.";
constexpr std::uint64_t kFirstInput = 21;
constexpr std::uint64_t kSum = 29;
constexpr const char* kStrayLayer = "    layer_hierarchy:\n"
                                    "      patch_id: 0\n"
                                    "      sublayers:\n"
                                    "        - patch_id: 55\n";

double floatOf(const KEValuesMap& values, std::uint64_t port) {
    const auto found = values.find(port);
    return found != values.end() && found->second ? found->second->floatValue() : -1.0;
}

TEST(KEModelController, CreationSendsTheEmptyDocumentToTheEngine) {
    Document document;
    const KEPatchModelRef root = document.controller->root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "root");
    EXPECT_FALSE(document.controller->portValues()->empty());
    EXPECT_EQ(document.controller->device(), document.device);
    EXPECT_EQ(document.controller->resourceManager(), document.resources);
    EXPECT_EQ(document.resources->bridge(), document.bridge);

    const KELoadedComposition engine = document.engineComposition();
    ASSERT_TRUE(engine.patch);
    EXPECT_EQ(engine.patch->identifier(), root->identifier());
    EXPECT_EQ(identifiersOf(engine.patch->subpatches()), identifiersOf(root->subpatches()));
    for (const auto& [port, value] : *document.controller->portValues()) {
        const auto found = engine.values.find(port);
        ASSERT_NE(found, engine.values.end()) << port;
        EXPECT_TRUE(found->second->isEqualToKEValue(*value)) << port;
    }
}

TEST(KEModelController, WithoutAFactoryThereIsNoResourceManager) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    auto controller = KEModelController::create(bridge, std::make_shared<KEBasicUndoManager>(),
                                                std::make_shared<TestDevice>("phone"), nullptr);
    EXPECT_EQ(controller->resourceManager(), nullptr);
    // A device change skips the missing manager.
    controller->setDevice(std::make_shared<TestDevice>("tablet"));
    EXPECT_EQ(controller->device()->key(), "tablet");
    controller->undoManager()->removeAllActions();
    controller.reset();
    kelvo::dispatch::mainQueue().drain();
}

TEST(KEModelController, MakesTheDocumentsResourceManagerOnItsSyncQueue) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    auto controller = KEModelController::create(bridge, std::make_shared<KEBasicUndoManager>(),
                                                std::make_shared<TestDevice>("phone"), nullptr,
                                                &KEResourceManager::makeForDocument);
    {
        const auto manager = std::dynamic_pointer_cast<KEResourceManager>(controller->resourceManager());
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->previewImageForOpaque(42), nullptr);
    }
    controller->setDevice(std::make_shared<TestDevice>("tablet"));
    EXPECT_EQ(controller->device()->key(), "tablet");
    // The manager goes with the controller and its queue.
    controller->undoManager()->removeAllActions();
    controller.reset();
    kelvo::dispatch::mainQueue().drain();
    bridge->invalidate();
}

struct LoadCase {
    const char* name;
    std::string graph;
    std::int64_t errorCode; // 0 for success
    bool invalidComposition;
    bool repaired;
};

const LoadCase kLoadCases[] = {
    {"AValidDocument", addGraph(), 0, false, false},
    // The layer tree names a layer that is no patch: the node is dropped.
    {"ARepairableDocument", addGraph("", kStrayLayer), 0, false, true},
    // A repeated patch identifier cannot be repaired.
    {"AnUnrepairableDocument", addGraph(addPatch(2, 31, 39, {"4", "5", "6"})), 0, true, false},
    {"AnUnreadableDocument", "_version: x", 201, false, false},
};

class KEModelControllerLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(KEModelControllerLoad, ValidatesWhatTheEngineRead) {
    const LoadCase& row = GetParam();
    KELogCapture log;
    Document document;
    const KEPatchModelRef before = document.controller->root();
    const KEPortValuesRef valuesBefore = document.controller->portValues();

    const KEResult<void> result = document.load(row.graph);
    EXPECT_EQ(log.count(kRepaired), row.repaired ? 1u : 0u);
    if (row.errorCode != 0 || row.invalidComposition) {
        ASSERT_FALSE(result.ok());
        if (row.invalidComposition) {
            // The editor's error, with the refusal that names the identifier after its reason.
            const KEError invalid = KEUserErrors::invalidCompositionError();
            EXPECT_EQ(result.error().domain, invalid.domain);
            EXPECT_EQ(result.error().code, invalid.code);
            EXPECT_EQ(result.error().message, invalid.message);
            const std::string reason = invalid.recoverySuggestion + " Identifier 2 was used twice.";
            EXPECT_EQ(result.error().recoverySuggestion.rfind(reason, 0), 0u)
                << result.error().recoverySuggestion;
        } else {
            EXPECT_EQ(result.error().code, row.errorCode);
        }
        EXPECT_TRUE(document.lastLoadOnCallbackQueue) << "failures are told on the callback queue";
        EXPECT_EQ(document.controller->root(), before);
        EXPECT_EQ(document.controller->portValues(), valuesBefore);
        EXPECT_EQ(document.controller->device(), document.device);
        return;
    }
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(document.lastLoadOnCallbackQueue) << "success is told on the sync queue";
    const KEPatchModelRef root = document.controller->root();
    EXPECT_EQ(root->identifier(), 1u);
    EXPECT_EQ(root->subpatches().size(), 1u);
    // The loaded values stand for the ports until something changes them.
    EXPECT_EQ(heldFloat(*document.controller, kFirstInput), 1.5);
    EXPECT_EQ(document.resources->added(), std::vector<std::size_t>{0});

    // The engine holds the root the editor shows, repaired or not, so a save loses nothing.
    const KELoadedComposition engine = document.engineComposition();
    ASSERT_TRUE(engine.patch);
    EXPECT_TRUE(engine.patch->isEqualToPatch(*root)) << engine.patch->debugDescription() << "\n"
                                                     << root->debugDescription();
}

INSTANTIATE_TEST_SUITE_P(Documents, KEModelControllerLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KEModelController, ASaveBeforeAnyEditKeepsTheRepairedRoot) {
    kelvo::engine::testing::TempFolder folder("kelvo-controller-test");
    KEPatchModelRef repaired;
    {
        KELogCapture log;
        Document document;
        ASSERT_TRUE(document.load(addGraph("", kStrayLayer)).ok());
        ASSERT_EQ(log.count(kRepaired), 1u);
        repaired = document.controller->root();
        const KESerializedMembers saved = document.save();
        const auto& graph = std::get<std::vector<std::uint8_t>>(saved.at("graph"));
        folder.file("Saved.kelvo/graph", std::string(graph.begin(), graph.end()));
    }

    std::ifstream file(folder.path() + "/Saved.kelvo/graph", std::ios::binary);
    const std::string graph((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    KELogCapture log;
    Document reopened;
    ASSERT_TRUE(reopened.load(graph).ok());
    EXPECT_EQ(log.count(kRepaired), 0u) << "the saved document needs no repair";
    EXPECT_TRUE(reopened.controller->root()->isEqualToPatch(*repaired));
    EXPECT_EQ(heldFloat(*reopened.controller, kFirstInput), 1.5);
}

TEST(KEModelController, ALoadTakesTheDeviceTheRootSelects) {
    const auto tablet = std::make_shared<TestDevice>("tablet");
    Document document(30s, {tablet});
    ASSERT_TRUE(document.load(addGraph("", "    editorData:\n      selectedDevice: \"tablet\"\n")).ok());
    EXPECT_EQ(document.controller->device(), tablet);
    // The resource manager keeps the device it was made with.
    EXPECT_TRUE(document.resources->devices().empty());
}

TEST(KEModelController, ValueEditsUndoAndRedoReachTheEngine) {
    Document document;
    ASSERT_TRUE(document.load(addGraph()).ok());
    TestRenderer renderer(*document.bridge);
    KEModelController& controller = *document.controller;
    controller.setVisiblePorts({kSum});
    controller.startObservingExecution();
    const auto sumIs = [&](double sum) {
        return stepUntil(document, renderer, [&] { return heldFloat(controller, kSum) == sum; });
    };
    ASSERT_TRUE(sumIs(6.5));

    controller.setValue(KEValue::valueWithFloat(10), kFirstInput);
    EXPECT_EQ(heldFloat(controller, kFirstInput), 10.0) << "a getter right after an edit sees it";
    EXPECT_TRUE(sumIs(15));

    // The undo puts the loaded value back (it does not clear the port).
    kelvo::dispatch::mainQueue().drain();
    ASSERT_TRUE(document.undoManager->canUndo());
    document.undoManager->undo();
    EXPECT_EQ(heldFloat(controller, kFirstInput), 1.5);
    EXPECT_TRUE(sumIs(6.5));
    EXPECT_EQ(floatOf(document.engineComposition().values, kFirstInput), 1.5);

    document.undoManager->redo();
    EXPECT_EQ(heldFloat(controller, kFirstInput), 10.0);
    EXPECT_TRUE(sumIs(15));
    EXPECT_EQ(floatOf(document.engineComposition().values, kFirstInput), 10.0);
}

// The loaded root replaces whatever the controller held: an edit made while a load runs is not taken (no
// change, no undo), and one made once it has loaded is.
TEST(KEModelController, EditsWhileADocumentLoadsAreNotTaken) {
    Document document;
    KEModelController& controller = *document.controller;
    // The load's answer waits on the callback queue until the edits are made, however fast the engine reads.
    std::promise<void> editsMade;
    document.bridge->callbackQueue().async([made = editsMade.get_future().share()] { made.wait(); });
    kebridgetest::Answer<bool> loaded;
    controller.loadFromSerializedRepresentation(
        kebridgetest::documentWithGraph(addGraph()), "com.orvanta.kelvo.composition",
        [completion = loaded.completion()](KEResult<void> result) { completion(result.ok()); });
    EXPECT_TRUE(controller.isLoading());
    KELogCapture log;
    controller.updatePatch(KEPatchAndValuesModel::emptyDocument()->patch());
    controller.setValue(KEValue::valueWithFloat(10), kFirstInput);
    EXPECT_EQ(log.count("while the document loads is not taken"), 2u);
    editsMade.set_value();
    ASSERT_TRUE(loaded.get());
    EXPECT_FALSE(controller.isLoading());
    kelvo::dispatch::mainQueue().drain();
    EXPECT_FALSE(document.undoManager->canUndo());
    EXPECT_EQ(heldFloat(controller, kFirstInput), 1.5);
    EXPECT_EQ(controller.root()->name(), "Document");

    controller.setValue(KEValue::valueWithFloat(10), kFirstInput);
    EXPECT_EQ(heldFloat(controller, kFirstInput), 10.0);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_TRUE(document.undoManager->canUndo());
}

TEST(KEModelController, ClearingAValueAndUndoingAValueOnAPortWithoutOne) {
    Document document;
    ASSERT_TRUE(document.load(addGraph()).ok());
    TestRenderer renderer(*document.bridge);
    KEModelController& controller = *document.controller;
    controller.setVisiblePorts({kSum});
    controller.startObservingExecution();

    controller.setValue(nullptr, kFirstInput);
    EXPECT_FALSE(valueOf(controller.portValues(), kFirstInput));
    EXPECT_TRUE(stepUntil(document, renderer, [&] { return heldFloat(controller, kSum) == 5.0; }));
    EXPECT_FALSE(document.engineComposition().values.contains(kFirstInput));

    controller.setValue(KEValue::valueWithFloat(7), kFirstInput);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_TRUE(stepUntil(document, renderer, [&] { return heldFloat(controller, kSum) == 12.0; }));
    // Undoing a value given to a port that had none clears it again, here and in the engine.
    document.undoManager->undo();
    EXPECT_FALSE(valueOf(controller.portValues(), kFirstInput));
    EXPECT_TRUE(stepUntil(document, renderer, [&] { return heldFloat(controller, kSum) == 5.0; }));
    EXPECT_FALSE(document.engineComposition().values.contains(kFirstInput));
}

TEST(KEModelController, RootEditsUndoAndRedoReachTheEngineAsWholeRoots) {
    Document document;
    ASSERT_TRUE(document.load(addGraph()).ok());
    KEModelController& controller = *document.controller;
    RecordingObserver observer;
    controller.addGraphObserver(&observer);
    const KEPatchModelRef original = controller.root();

    const KEPatchModelRef renamed = original->modelByChangingName("Renamed");
    controller.updatePatch(renamed);
    EXPECT_EQ(controller.root(), renamed);
    EXPECT_EQ(document.engineComposition().patch->name(), "Renamed");
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(observer.roots, std::vector<KEPatchModelRef>{renamed});

    document.undoManager->undo();
    EXPECT_EQ(controller.root(), original) << "undo keeps the snapshot itself";
    EXPECT_EQ(document.engineComposition().patch->name(), "Document");
    document.undoManager->redo();
    EXPECT_EQ(controller.root(), renamed);
    EXPECT_EQ(document.engineComposition().patch->name(), "Renamed");
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(observer.roots.back(), renamed);
    controller.removeGraphObserver(&observer);
}

TEST(KEModelController, TwoRootUpdatesInOneTurnAreToldOnceAndUndoneTogether) {
    Document document;
    ASSERT_TRUE(document.load(addGraph()).ok());
    KEModelController& controller = *document.controller;
    RecordingObserver observer;
    controller.addGraphObserver(&observer);
    const KEPatchModelRef original = controller.root();

    const KEPatchModelRef first = original->modelByChangingName("First");
    const KEPatchModelRef second = first->modelByChangingName("Second");
    controller.updatePatch(first);
    controller.updatePatch(second);
    // The burst ends with the request made after the last store on the sync queue: the getter waits for
    // that store, so the drain below finds the request (draining earlier raced with it).
    EXPECT_EQ(controller.root(), second);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(observer.roots, std::vector<KEPatchModelRef>{second});
    EXPECT_EQ(document.engineComposition().patch->name(), "Second");

    // Both undo registrations went into the turn's one step.
    document.undoManager->undo();
    EXPECT_EQ(controller.root(), original);
    EXPECT_FALSE(document.undoManager->canUndo());
    controller.removeGraphObserver(&observer);
}

TEST(KEModelController, UpdatingAPatchTheRootDoesNotHoldStillRecordsAndTells) {
    Document document;
    KEModelController& controller = *document.controller;
    RecordingObserver observer;
    controller.addGraphObserver(&observer);
    const KEPatchModelRef original = controller.root();
    controller.updatePatch(original->subpatches()
                               .front()
                               ->modelByChangingName("Stray")
                               ->copyByChangingAllIdentifiersRecursively());
    EXPECT_EQ(controller.root(), original);
    EXPECT_TRUE(document.undoManager->canUndo());
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(observer.roots, std::vector<KEPatchModelRef>{original});
    controller.removeGraphObserver(&observer);
}

TEST(KEModelController, ADeviceChangeSelectsTheDeviceInTheRootWithoutUndo) {
    Document document;
    KEModelController& controller = *document.controller;
    const KEPatchModelRef original = controller.root();

    // The same device, or one the editor does not take, changes nothing.
    for (const KEDeviceDescriptionRef& device : {KEDeviceDescriptionRef(document.device),
                                                 KEDeviceDescriptionRef(std::make_shared<TestDevice>(""))}) {
        controller.setDevice(device);
        EXPECT_EQ(controller.device(), document.device);
        EXPECT_EQ(controller.root(), original);
    }
    EXPECT_TRUE(document.resources->devices().empty());

    const auto tablet = std::make_shared<TestDevice>("tablet");
    controller.setDevice(tablet);
    EXPECT_EQ(controller.device(), tablet);
    EXPECT_EQ(document.resources->devices(), std::vector<KEDeviceDescriptionRef>{tablet});
    ASSERT_TRUE(controller.root()->editorData());
    EXPECT_EQ(controller.root()->editorData()->selectedDevice(), "tablet");
    EXPECT_FALSE(document.undoManager->canUndo());
    const KEPatchModelRef engineRoot = document.engineComposition().patch;
    ASSERT_TRUE(engineRoot->editorData());
    EXPECT_EQ(engineRoot->editorData()->selectedDevice(), "tablet");
}

TEST(KEModelController, AnObserverAddedTwiceHearsTwiceAndGoesAtOnce) {
    Document document;
    KEModelController& controller = *document.controller;
    RecordingObserver twice;
    RecordingObserver once;
    controller.addGraphObserver(&twice);
    controller.addGraphObserver(&once);
    controller.addGraphObserver(&twice);

    controller.setValue(KEValue::valueWithFloat(1), 1234);
    controller.setValue(KEValue::valueWithFloat(2), 1234);
    pumpMainQueueUntil([&] { return once.executionUpdates == 2; });
    EXPECT_EQ(twice.executionUpdates, 4) << "value changes are not coalesced";

    controller.removeGraphObserver(&twice);
    controller.setValue(KEValue::valueWithFloat(3), 1234);
    pumpMainQueueUntil([&] { return once.executionUpdates == 3; });
    EXPECT_EQ(twice.executionUpdates, 4);
    controller.removeGraphObserver(&once);
}

} // namespace
