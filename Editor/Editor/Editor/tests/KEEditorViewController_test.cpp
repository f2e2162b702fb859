#include "Editor/KEEditorViewController.h"

#include "EditorSurface/KEPatchEditorSurface.h"
#include "EditorSurface/KEPlaceholderSurface.h"
#include "Editor/tests/KEEditorTestSupport.h"

#include "Model/KEPortModel.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PerformanceTracker/KEPerformanceTrackerController.h"
#include "SharedViews/KEUserErrors.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/queue.h"
#include "Gatepass/OVAuthenticationManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace keeditortest;
using kedocumenttest::runUntil;

namespace {

class EditorTest : public EditorFixture {
  protected:
    // The library's patch of `prototype` with fresh identifiers, inserted into the current patch and laid
    // out; its identifier.
    std::uint64_t insertLibraryPatch(const std::string& prototype) {
        const KEPatchAndValuesModelRef entry = editor_->patchLibrary().defaultPrototypeWithKey(prototype);
        EXPECT_TRUE(entry) << prototype;
        if (!entry) {
            return 0;
        }
        const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
        editor_->insertInsertionModel(editor_->currentPatchInsertionModel()
                                          ->insertPatchFromLibrary(copy)
                                          ->insertionModelWithPatchesToLayout(KEIdentifierList{copy->patch()->identifier()}));
        return copy->patch()->identifier();
    }

    // Groups the two named subpatches of the root; the group.
    KEPatchModelRef groupTwo(const std::string& first, const std::string& second) {
        const KEPatchModelRef root = editor_->root();
        const KEInsertionModelRef grouped = editor_->currentPatchInsertionModel()->groupPatches(
            {subpatchNamed(root, first)->identifier(), subpatchNamed(root, second)->identifier()},
            editor_->patchLibrary(), *editor_->bindingsState());
        EXPECT_TRUE(grouped);
        editor_->insertInsertionModel(grouped);
        const KEPatchModelRef group = editor_->root()->findPatchWithIdentifier(editor_->focus()->selectedPatch());
        EXPECT_TRUE(group && !group->subpatches().empty());
        return group;
    }

    std::shared_ptr<KEUndoManager> undoManager() const { return document_->undoManager(); }
};

// ======== Set-up and readiness

TEST_F(EditorTest, BuiltinsAfterTheDocumentMakeTheEditorReadyOnceAndRunDeferredWorkFirst) {
    document_ = kedocumenttest::makeDocument(folder_.path());
    editor_ = std::make_unique<KEEditorViewController>(document_);
    EXPECT_TRUE(editor_->awaitingDocumentLoading());
    EXPECT_TRUE(editor_->awaitingBuiltinPatchesLoading());
    EXPECT_TRUE(editor_->awaitingOtherSourcesLoading());
    editor_->setAwaitingDocumentLoading(false);
    EXPECT_FALSE(editor_->isReady());

    std::vector<std::string> order;
    editor_->scheduleWorkAfterBuiltinPatchesLoaded([&](KEEditorControllerInterface&) {
        order.push_back(editor_->isReady() ? "work after ready" : "work before ready");
        EXPECT_FALSE(editor_->patchLibrary().libraryPatches().empty());
    });
    // The status message shows one main-queue turn after the flag was set.
    kelvo::dispatch::mainQueue().drain();
    if (editor_->awaitingOtherSourcesLoading()) {
        EXPECT_EQ(editor_->patchEditor()->statusMessage(), KEEditorViewController::kLoadingPatchLibraryMessage);
    }
    ASSERT_TRUE(runUntil([&] { return editor_->isReady(); }));
    EXPECT_EQ(order, std::vector<std::string>{"work before ready"});

    // Work scheduled now runs at once.
    editor_->scheduleWorkAfterBuiltinPatchesLoaded([&](KEEditorControllerInterface&) { order.push_back("at once"); });
    EXPECT_EQ(order.back(), "at once");
    EXPECT_EQ(order.size(), 2u);

    // Once every source is in, the message goes and the upgrade moment has come, once.
    ASSERT_TRUE(runUntil([&] { return !editor_->awaitingOtherSourcesLoading(); }));
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(editor_->patchEditor()->statusMessage(), "");
    EXPECT_TRUE(editor_->upgradeCheckDone());
    // The surfaces have the library's lookups.
    EXPECT_TRUE(editor_->graphSurface()->prototypeNameLookup());
}

TEST_F(EditorTest, TheDocumentAfterTheBuiltinsMakesTheEditorReady) {
    document_ = kedocumenttest::makeDocument(folder_.path());
    editor_ = std::make_unique<KEEditorViewController>(document_);
    ASSERT_TRUE(runUntil([&] { return !editor_->awaitingBuiltinPatchesLoading(); }));
    EXPECT_FALSE(editor_->isReady());
    EXPECT_FALSE(editor_->upgradeCheckDone());
    editor_->setAwaitingDocumentLoading(false);
    EXPECT_TRUE(editor_->isReady());
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Graph);
    EXPECT_EQ(editor_->graphSurface()->root(), document_->modelController()->root());
}

TEST_F(EditorTest, ClosingWhileTheLibraryLoadsChangesNothingLater) {
    document_ = kedocumenttest::makeDocument(folder_.path());
    editor_ = std::make_unique<KEEditorViewController>(document_);
    editor_->invalidate();
    EXPECT_TRUE(editor_->surfaces().empty());
    editor_.reset();
    // Batches arriving now find no editor.
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    SUCCEED();
}

// ======== Insertion

TEST_F(EditorTest, AnInsertionIsOneUndoStepThatReachesTheEngineAndUndoAndRedoDoToo) {
    open("counter_toggle");
    const std::size_t before = editor_->root()->subpatches().size();
    const std::uint64_t added = insertLibraryPatch("builtin.math.add");
    ASSERT_NE(added, 0u);
    const KEPatchModelRef placed = editor_->root()->findPatchWithIdentifier(added);
    ASSERT_TRUE(placed);
    EXPECT_EQ(editor_->root()->subpatches().size(), before + 1);
    // Placed through the graph's layout, and focused.
    EXPECT_EQ(editor_->focus()->selectedPatch(), added);
    EXPECT_TRUE(engineRoot()->findPatchWithIdentifier(added));

    ASSERT_TRUE(undoManager()->canUndo());
    editor_->undo();
    // The restored root comes back as a graph update.
    settle();
    EXPECT_FALSE(editor_->root()->findPatchWithIdentifier(added));
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Graph);
    EXPECT_FALSE(engineRoot()->findPatchWithIdentifier(added));
    // One group: a single undo took everything back.
    EXPECT_FALSE(undoManager()->canUndo());

    editor_->redo();
    settle();
    EXPECT_TRUE(editor_->root()->findPatchWithIdentifier(added));
    EXPECT_TRUE(engineRoot()->findPatchWithIdentifier(added));
}

TEST_F(EditorTest, NewPatchesArePlacedBesideTheFocusedOutput) {
    open("counter_toggle");
    const KEPatchModelRef count = subpatchNamed(editor_->root(), "#TEST_count");
    const std::uint64_t output = count->outputs().front()->identifier();
    editor_->focusGraphPort(output, false);
    const KEPoint expected = editor_->patchEditor()->insertionPointForOutputPort(output);
    const std::uint64_t added = insertLibraryPatch("builtin.math.add");
    const KEPoint position = editor_->root()->findPatchWithIdentifier(added)->position();
    // Placed from that point rightwards (and moved down past overlapping nodes).
    EXPECT_GE(position.x, std::round(expected.x));
    EXPECT_GE(position.y, std::round(expected.y));
}

TEST_F(EditorTest, AnInsertionEqualToTheCurrentOneSendsNothing) {
    open("counter_toggle");
    const KEPatchModelRef root = editor_->root();
    editor_->insertInsertionModel(editor_->currentPatchInsertionModel());
    editor_->insertInsertionModel(nullptr);
    EXPECT_EQ(editor_->root(), root);
    EXPECT_EQ(document_->modelController()->root(), root);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(EditorTest, AnEditThatCannotBeRepairedIsRefusedAndChangesNothing) {
    open("counter_toggle");
    const KEPatchModelRef root = editor_->root();
    const KEPatchModelRef first = root->subpatches().front();
    // A second patch with the first's identifier, connected through it: no repair is possible.
    KEPatchList subpatches = root->subpatches();
    const std::uint64_t second = root->subpatches()[1]->identifier();
    subpatches.push_back(root->subpatches()[1]->modelByChangingName("twin")->copyByApplyingIdentifierMap(
        [&](std::uint64_t identifier) { return identifier == second ? first->identifier() : identifier; }));
    KELogCapture log;
    editor_->insertInsertionModel(editor_->currentPatchInsertionModel()->insertionModelWithPatch(
        root->modelWithSubpatches(subpatches)));
    EXPECT_EQ(editor_->root(), root);
    EXPECT_FALSE(undoManager()->canUndo());
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().name, "invalidEdit");
    // The user is told.
    const auto boxes = editor_->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->text().toStdString(), KEUserErrors::invalidEditError().message);
}

TEST_F(EditorTest, AnEditWhoseResourcesCannotBeUploadedIsRefused) {
    open("counter_toggle");
    const KEPatchModelRef root = editor_->root();
    const KEResourceInfoRef missing = KEResourceInfo::newWithOpaque(
        0, KEResourceType::Image, 0, {10, 10}, 1, 0, std::string("missing.png"), std::nullopt,
        {{KEResourceURLType::File, (folder_.path() / "missing.png").string()}});
    const KEInsertionModelRef edit = editor_->currentPatchInsertionModel()
                                         ->insertionModelWithPatch(root->modelWithSubpatches({root->subpatches().front()}))
                                         ->insertionModelWithResources(
                                             std::make_shared<const std::vector<KEResourceInfoRef>>(1, missing));
    editor_->insertInsertionModel(edit);
    runUntil([&] { return document_->undoManager()->undoGroupCount() == 0; });
    EXPECT_EQ(document_->undoManager()->undoGroupCount(), 0u);
    EXPECT_EQ(editor_->root(), root);
    EXPECT_FALSE(undoManager()->canUndo());
    EXPECT_EQ(editor_->findChildren<QMessageBox*>().size(), 1);
}

// ======== Deletion

TEST_F(EditorTest, DeletingAFedPatchFocusesTheOutputThatFedIt) {
    open("counter_toggle");
    const KEPatchModelRef root = editor_->root();
    const KEPatchModelRef andPatch = subpatchNamed(root, "#TEST_toggle_after_five");
    const KEConnectionModel feeding = root->inboundConnectionsForSubpatches({andPatch->identifier()}).front();
    editor_->focusGraphPatch(andPatch->identifier());
    editor_->deleteSelection();
    EXPECT_FALSE(editor_->root()->findPatchWithIdentifier(andPatch->identifier()));
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::OutputPort);
    EXPECT_EQ(editor_->focus()->selectedPort(), feeding.fromPort());
    EXPECT_EQ(editor_->focus()->selectedPatch(), feeding.fromPatch());
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().name, "patchDeleted");
    EXPECT_EQ(events_.back().properties["isConnected"], "true");
}

TEST_F(EditorTest, DeletingAPatchThatFeedsOthersOnlyFocusesTheInputItFed) {
    open("counter_toggle");
    const KEPatchModelRef root = editor_->root();
    // Delete everything that feeds "reached five" except nothing feeds the count's delay from outside.
    const KEPatchModelRef compare = subpatchNamed(root, "#TEST_reached_five");
    const KEPatchModelRef count = subpatchNamed(root, "#TEST_count");
    const KEPatchModelRef previous = subpatchNamed(root, "Previous count");
    editor_->focusGraphPatches({count->identifier(), previous->identifier()});
    editor_->deleteSelection();
    // The loop had no feeder outside the selection, so the focus is on an input it fed.
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::InputPort);
    EXPECT_EQ(editor_->focus()->selectedPatch(), compare->identifier());
}

TEST_F(EditorTest, DeletingLayersFocusesTheLayerThatMovesIntoTheirPlace) {
    open("");
    // Four more layers beside the empty document's one: five rows.
    const KEPatchModelRef layer = editor_->root()->subpatches().front();
    ASSERT_TRUE(layer->isLayer());
    for (int i = 0; i < 4; ++i) {
        const auto copy = KEPatchAndValuesModel::modelWithPatch(layer, {})->copyByChangingAllIdentifiersRecursively();
        editor_->insertInsertionModel(editor_->currentPatchInsertionModel()->insertPatchFromLibrary(copy));
    }
    const auto rowIdentifiers = [&] {
        KEIdentifierList identifiers;
        for (const KELayerRowModelRef& row : *editor_->props()->layerRowModels()) {
            if (row->identifier() != 0 && row->identifier() != editor_->root()->identifier()) {
                identifiers.push_back(row->identifier());
            }
        }
        return identifiers;
    };
    KEIdentifierList rows = rowIdentifiers();
    ASSERT_EQ(rows.size(), 5u);

    struct Row {
        const char* name;
        std::vector<std::size_t> deleted;
        std::size_t focused;
    };
    // Each case starts again from five rows (undo).
    const Row cases[] = {
        {"the last two: the third", {3, 4}, 2},
        {"the first: the former second", {0}, 1},
        {"the second and fourth: the former third", {1, 3}, 2},
    };
    for (const Row& row : cases) {
        KEIdentifierList deleted;
        for (std::size_t index : row.deleted) {
            deleted.push_back(rows[index]);
        }
        editor_->focusLayers(deleted);
        editor_->deleteSelection();
        EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::LayerHierarchy) << row.name;
        EXPECT_EQ(editor_->focus()->selectedPatch(), rows[row.focused]) << row.name;
        editor_->undo();
        settle();
        ASSERT_EQ(rowIdentifiers(), rows) << row.name;
    }
}

TEST_F(EditorTest, DeletingTheOnlyLayerFocusesTheCanvasAndAMixedSelectionTheGraph) {
    open("");
    const KEPatchModelRef layer = editor_->root()->subpatches().front();
    editor_->focusLayer(layer->identifier());
    editor_->deleteSelection();
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Canvas);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().name, "layerDeleted");
    editor_->undo();
    settle();

    const std::uint64_t added = insertLibraryPatch("builtin.math.add");
    editor_->focusPatches({layer->identifier(), added});
    editor_->deleteSelection();
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Graph);
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::None);
}

// ======== State, focus and groups

TEST_F(EditorTest, EnteringAndLeavingAGroupMovesTheCurrentPatchAndSelectsTheGroupAfter) {
    open("counter_toggle");
    const KEPatchModelRef group = groupTwo("#TEST_count", "Previous count");
    ASSERT_TRUE(group);
    ASSERT_TRUE(editor_->canEnterPatchGroup(*group));
    EXPECT_FALSE(editor_->canExitCurrentPatchGroup());
    editor_->enterPatchGroup(group);
    EXPECT_EQ(editor_->currentPatch()->identifier(), group->identifier());
    EXPECT_EQ(editor_->graphSurface()->currentPatch(), editor_->currentPatch());
    EXPECT_EQ(editor_->patchBackStack().identifiers(),
              (KEIdentifierList{editor_->root()->identifier(), group->identifier()}));
    EXPECT_EQ(events_.back().name, "patchGroupEntered");

    // A new root keeps the editor in the group's new version.
    const std::uint64_t added = insertLibraryPatch("builtin.math.add");
    EXPECT_EQ(editor_->currentPatch()->identifier(), group->identifier());
    EXPECT_TRUE(editor_->currentPatch()->findPatchWithIdentifier(added));

    editor_->exitPatchGroup();
    EXPECT_EQ(editor_->currentPatch(), editor_->root());
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::Patches);
    EXPECT_EQ(editor_->focus()->selectedPatch(), group->identifier());
    // At the root, leaving does nothing.
    editor_->exitPatchGroup();
    EXPECT_EQ(editor_->currentPatch(), editor_->root());
}

TEST_F(EditorTest, ARootWithoutTheCurrentGroupSendsTheEditorToTheRoot) {
    open("counter_toggle");
    const KEPatchModelRef group = groupTwo("#TEST_count", "Previous count");
    editor_->enterPatchGroup(group);
    editor_->undo(); // the grouping goes
    settle();
    EXPECT_EQ(editor_->currentPatch(), editor_->root());
    EXPECT_EQ(editor_->patchBackStack().identifiers(), KEIdentifierList{editor_->root()->identifier()});
}

TEST_F(EditorTest, EqualFocusAndEqualPropsTouchNoSurface) {
    open("counter_toggle");
    const std::uint64_t patch = editor_->root()->subpatches().front()->identifier();
    editor_->focusGraphPatch(patch);
    const KEEditorFocusRef held = editor_->graphSurface()->focus();
    const KEGraphPropsRef props = editor_->graphSurface()->props();
    editor_->focusGraphPatch(patch);
    EXPECT_EQ(editor_->graphSurface()->focus(), held);
    editor_->invalidateProps();
    EXPECT_EQ(editor_->graphSurface()->props(), props);
    // A port no subpatch holds changes nothing; a future patch's port is focused anyway.
    editor_->focusGraphPort(987654321, true);
    EXPECT_EQ(editor_->focus(), held);
    editor_->focusGraphPort(987654321, 42, true);
    EXPECT_EQ(editor_->focus()->selectedPatch(), 42u);
    // Empty lists: the plain graph, the canvas.
    editor_->focusGraphPatches({});
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::None);
    editor_->focusLayers({});
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Canvas);
}

TEST_F(EditorTest, LeavingAValueEditEndsTheUndoGroupTheSurfaceOpened) {
    open("counter_toggle");
    const KEPatchModelRef count = subpatchNamed(editor_->root(), "#TEST_count");
    const std::uint64_t input = count->inputs().back()->identifier();
    editor_->focusGraphPortValue(input);
    editor_->beginUndoGrouping();
    EXPECT_EQ(undoManager()->undoGroupCount(), 1u);
    editor_->focusGraphPatch(count->identifier());
    EXPECT_EQ(undoManager()->undoGroupCount(), 0u);
    // Leaving a patch selection ends nothing.
    editor_->beginUndoGrouping();
    editor_->focusGraph();
    EXPECT_EQ(undoManager()->undoGroupCount(), 1u);
    editor_->endUndoGrouping();
}

// ======== Values

TEST_F(EditorTest, AValueForAConnectedInputRemovesTheConnectionFirst) {
    open("counter_toggle");
    const KEPatchModelRef root = editor_->root();
    const KEPatchModelRef compare = subpatchNamed(root, "#TEST_reached_five");
    const KEConnectionModel feeding = root->inboundConnectionsForSubpatches({compare->identifier()}).front();
    editor_->setValue(KEValue::valueWithFloat(3), feeding.toPort());
    EXPECT_FALSE(editor_->root()->findConnectionToInputPort(feeding.toPort()));
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(feeding.toPort()), KEValue::valueWithFloat(3)));
    EXPECT_EQ(events_.back().name, "connectionDestroyedDueToEditing");
}

TEST_F(EditorTest, AComponentEditOfANumberIsIgnoredInsteadOfClearingIt) {
    open("counter_toggle");
    const KEPatchModelRef count = subpatchNamed(editor_->root(), "#TEST_count");
    const std::uint64_t input = count->inputs().back()->identifier();
    editor_->setValue(KEValue::valueWithFloat(7), input);
    KELogCapture log;
    editor_->setValue(2.0, 1, input);
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(input), KEValue::valueWithFloat(7)));
    // A port nobody holds changes nothing and is logged.
    editor_->setValue(KEValue::valueWithFloat(1), 42);
    EXPECT_EQ(log.count("Failed to find port model for port 42"), 1u);
}

TEST_F(EditorTest, RunningPausesAndRestartsTheEngine) {
    open("counter_toggle");
    EXPECT_FALSE(editor_->paused());
    editor_->pause(nullptr);
    editor_->pause(nullptr);
    EXPECT_TRUE(editor_->paused());
    editor_->resume(nullptr);
    EXPECT_FALSE(editor_->paused());
    editor_->stopComposition(nullptr);
    EXPECT_TRUE(editor_->paused());
}

// A viewer stand-in that notes every running state it is given.
class PauseRecordingSurface final : public KEEditorSurfaceViewController {
  public:
    PauseRecordingSurface() : KEEditorSurfaceViewController({}) {}
    void setPaused(bool paused) override { heard.push_back(paused); }
    std::vector<bool> heard;
};

TEST_F(EditorTest, OnlyAChangeOfTheRunningStateReachesTheViewer) {
    open("counter_toggle");
    PauseRecordingSurface viewer;
    editor_->setViewerSurface(&viewer);
    editor_->pause(nullptr);
    editor_->pause(nullptr);
    EXPECT_EQ(viewer.heard, std::vector<bool>{true});
    editor_->resume(nullptr);
    editor_->resume(nullptr);
    editor_->stopComposition(nullptr);
    EXPECT_EQ(viewer.heard, (std::vector<bool>{true, false, true}));
    // Stopping while paused still restarts the engine but tells the viewer nothing new.
    editor_->stopComposition(nullptr);
    EXPECT_EQ(viewer.heard.size(), 3u);
    editor_->setViewerSurface(nullptr);
}

TEST_F(EditorTest, OnlyAFailedLoginIsLoggedAndNoBacklotAccessIsAskedFor) {
    open("");
    OVAuthenticationManager& manager = OVAuthenticationManager::sharedInstance();
    manager.setOrvantaUserForTesting(std::nullopt);
    std::vector<bool> backlotAsked;
    const std::vector<int> results{OVAuthenticationManager::kLoginCancelled, OVAuthenticationManager::kLoginSucceeded,
                                   OVAuthenticationManager::kLoginFailed};
    std::size_t next = 0;
    // Runs on the manager's serial queue only.
    manager.setLoginOperationForTesting([&](bool backlotAccess) {
        backlotAsked.push_back(backlotAccess);
        return results.at(next++);
    });
    KELogCapture log;
    for (std::size_t i = 0; i < results.size(); ++i) {
        editor_->toggleOrvantaLogin(nullptr);
    }
    manager.operationQueue().sync([] {});
    manager.setLoginOperationForTesting({});
    EXPECT_EQ(backlotAsked, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(log.count("Failed to login to Orvanta."), 1u);

    // Without a login service the attempt fails at once.
    log.clear();
    editor_->toggleOrvantaLogin(nullptr);
    log.waitForCount("Failed to login to Orvanta.", 1);
}

TEST_F(EditorTest, CrashNowAsksFirstAndCancelLeavesEverything) {
    open("");
    editor_->crashNow(nullptr);
    const auto boxes = editor_->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox* box = boxes.front();
    EXPECT_EQ(box->text(), "Crash Now?");
    EXPECT_EQ(box->informativeText(), "Are you sure you want to force a crash?");
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->isVisible());
    QStringList titles;
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        titles.push_back(button->text());
        if (button->text() == "Cancel") {
            cancel = button;
        }
    }
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Cancel", "Crash"}));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), "Crash");
    if (!qEnvironmentVariableIsEmpty("KELVO_SCREENSHOT_DIR")) {
        box->grab().save(qEnvironmentVariable("KELVO_SCREENSHOT_DIR") + "/crash-now-alert.png");
    }

    ASSERT_TRUE(cancel);
    const QPointer<QMessageBox> watched(box);
    cancel->click();
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return watched.isNull(); }));
    EXPECT_TRUE(editor_->isReady());
}

TEST_F(EditorTest, DebugSwitchesGoToThePreferencesAndTheProps) {
    open("counter_toggle");
    editor_->setDebugShowExecutionOrder(true);
    EXPECT_TRUE(editor_->props()->debugShowExecutionOrder());
    editor_->toggleShowExecutionOrder(nullptr);
    EXPECT_FALSE(editor_->props()->debugShowExecutionOrder());
    EXPECT_FALSE(kelvo::preferences::KEPreferences::showExecutionOrder());

    editor_->setDebugShowPerformanceTracker(false);
    EXPECT_FALSE(editor_->performanceTracker());
    editor_->setDebugShowPerformanceTracker(true);
    ASSERT_TRUE(editor_->performanceTracker());
    EXPECT_EQ(editor_->performanceTracker()->view()->parentWidget(), editor_->graphSurface());
    editor_->setDebugShowPerformanceTracker(false);
    EXPECT_FALSE(editor_->performanceTracker());

    editor_->toggleDebugShowHiddenPatchesAndPorts(nullptr);
    EXPECT_TRUE(editor_->props()->debugShowHiddenPatchesAndPorts());
    editor_->toggleDebugShowHiddenPatchesAndPorts(nullptr);
    EXPECT_FALSE(editor_->props()->debugShowHiddenPatchesAndPorts());
    editor_->setShowCanvas(true);
    EXPECT_FALSE(editor_->showingCanvas());
}

TEST_F(EditorTest, TheGraphPreferencesReachThePropsWhenTheyChange) {
    open("counter_toggle");
    using kelvo::preferences::KEPreferences;
    const bool highlight = KEPreferences::highlightBackwardsConnections();
    EXPECT_EQ(editor_->props()->debugHighlightBackwardsConnections(), highlight);
    KEPreferences::setHighlightBackwardsConnections(!highlight);
    EXPECT_EQ(editor_->props()->debugHighlightBackwardsConnections(), !highlight);
    KEPreferences::setShowHiddenPatchesAndPorts(true);
    EXPECT_TRUE(editor_->props()->debugShowHiddenPatchesAndPorts());
    KEPreferences::setShowHiddenPatchesAndPorts(false);
    KEPreferences::setHighlightBackwardsConnections(highlight);
    EXPECT_EQ(editor_->props()->debugHighlightBackwardsConnections(), highlight);
}

// Results whose parts are the objects the props hold make no new props; a changed part or loop index does.
TEST_F(EditorTest, OnlyChangedExecutionResultsRenewTheProps) {
    open("counter_toggle");
    KEModelController& controller = *document_->modelController();
    editor_->graphObserverExecutionUpdated(controller);
    const KEGraphPropsRef props = editor_->props();
    editor_->graphObserverExecutionUpdated(controller);
    EXPECT_EQ(editor_->props(), props);

    editor_->setVisibleLoopIndex(2);
    editor_->graphObserverExecutionUpdated(controller);
    EXPECT_EQ(editor_->props()->selectedLoopIndex(), 2u);

    const KEPatchModelRef count = subpatchNamed(editor_->root(), "#TEST_count");
    ASSERT_TRUE(count);
    const std::uint64_t port = count->inputs().back()->identifier();
    controller.setValue(KEValue::valueWithFloat(42), port);
    EXPECT_TRUE(runUntil([&] {
        const KEGraphProps::PortValues& values = editor_->props()->portValues();
        if (!values) {
            return false;
        }
        const auto found = values->find(port);
        return found != values->end() && KEValue::isEqual(found->second, KEValue::valueWithFloat(42));
    }));
}

TEST_F(EditorTest, TheDotKeyUnlinksALibraryPatchAndRelinksIt) {
    open("counter_toggle");
    const KEPatchModelRef count = subpatchNamed(editor_->root(), "#TEST_count");
    editor_->linkOrUnlinkPatchModel(count);
    const KEPatchModelRef unlinked = editor_->root()->findPatchWithIdentifier(count->identifier());
    EXPECT_EQ(unlinked->prototype(), "");
    editor_->linkOrUnlinkPatchModel(unlinked);
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(count->identifier())->prototype(), "builtin.math.add");
    // Nothing under the pointer: taken without a beep; a repeat is not taken.
    EXPECT_TRUE(editor_->handleHotkey(".", false));
    EXPECT_FALSE(editor_->handleHotkey(".", true));
    EXPECT_FALSE(editor_->handleHotkey("x", false));
}

} // namespace

namespace {

class Recorder final : public KEEditorHotkeyHandler {
  public:
    bool handleSpecialHotkeyWithEvent(const QKeyEvent&) override { return false; }
    bool handleHotkey(std::string_view characters, bool) override {
        heard.emplace_back(characters);
        return true;
    }
    std::vector<std::string> heard;
};

TEST_F(EditorTest, KeysTypedInASurfaceReachTheShortcutRouter) {
    open("counter_toggle");
    Recorder recorder;
    editor_->shortcutRouter().addHandlerForHotkeys(&recorder);
    QTest::keyClick(editor_->graphSurface(), Qt::Key_Q);
    QTest::keyClick(editor_->layerSurface(), Qt::Key_W);
    // Keys with a command modifier are the menus'.
    QTest::keyClick(editor_->graphSurface(), Qt::Key_E, Qt::ControlModifier);
    editor_->shortcutRouter().removeHandlerForHotkeys(&recorder);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"q", "w"}));
}

} // namespace

namespace {

TEST_F(EditorTest, ExpandedGroupsAndCategoriesAreSavedButNeverUndone) {
    open("");
    const std::uint64_t layer = editor_->root()->subpatches().front()->identifier();
    editor_->updateExpandedLayerGroups({layer});
    editor_->updateExpandedLayerPortCategories({{layer, {"Style"}}});
    settle();
    const KEPatchEditorDataRef data = editor_->root()->editorData();
    ASSERT_TRUE(data && data->expandedLayerGroups());
    EXPECT_EQ(*data->expandedLayerGroups(), KEPatchEditorData::IdentifierSet{layer});
    ASSERT_TRUE(data->expandedLayerPortCategories());
    EXPECT_EQ(data->expandedLayerPortCategories()->at(layer), std::set<std::string>{"Style"});
    EXPECT_FALSE(document_->undoManager()->canUndo());
    const KEPatchEditorDataRef saved = engineRoot()->editorData();
    ASSERT_TRUE(saved && saved->expandedLayerGroups());
    EXPECT_EQ(*saved->expandedLayerGroups(), KEPatchEditorData::IdentifierSet{layer});
}

} // namespace

namespace {

TEST_F(EditorTest, GraphUpdatedCallbacksRunOnceInOrderAfterTheNextUpdate) {
    open("counter_toggle");
    std::vector<std::string> ran;
    editor_->addGraphUpdatedCallback([&] {
        ran.push_back("first");
        // Added while they run: waits for the next update.
        editor_->addGraphUpdatedCallback([&] { ran.push_back("later"); });
    });
    editor_->addGraphUpdatedCallback([&] { ran.push_back("second"); });
    const KEPatchModelRef root = editor_->root();
    editor_->graphUpdated(root);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    editor_->graphUpdated(root);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "later"}));
    editor_->graphUpdated(root);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(EditorTest, TheVisibleLoopPortAndIndexGoToTheModelController) {
    open("counter_toggle");
    editor_->setVisibleLoopPort(77);
    EXPECT_EQ(document_->modelController()->fullLoopPorts(), KEIdentifierSet{77});
    editor_->setVisibleLoopPort(0);
    EXPECT_TRUE(document_->modelController()->fullLoopPorts().empty());
    editor_->setVisibleLoopIndex(3);
    EXPECT_EQ(document_->modelController()->loopIndex(), 3u);
    EXPECT_EQ(editor_->props()->selectedLoopIndex(), 0u);
    editor_->invalidateProps();
    EXPECT_EQ(editor_->props()->selectedLoopIndex(), 3u);
}

} // namespace
