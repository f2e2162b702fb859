// The editor's menu commands and their validation, its hotkey, running and pausing the composition, the
// login toggle, and the debug switches and commands.

#include "Editor/KEEditorViewController.h"

#include "Editor/KEEditorToolbarController.h"
#include "EditorSurface/KEPatchEditorSurface.h"
#include "EditorSurface/KEPlaceholderSurface.h"

#include "Document/KEDocument.h"
#include "EngineBridge/KEEngineBridge.h"
#include "Gatepass/OVAuthenticationManager.h"
#include "Model/KEPatchEditorData.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchPicker/KEPatchPickerInsertion.h"
#include "PerformanceTracker/KEPerformanceTrackerController.h"

#include "Preferences/preferences.h"
#include "Quiltwork/mount.h"

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

using kelvo::preferences::KEPreferences;

namespace {

QString localizedCommandTitle(const char* text) {
    return QCoreApplication::translate("KEEditorViewController", text);
}

// "Component" for a layer-type patch (a component), "Patch Group" for any other.
QString groupNameForPatchType(const KEPatchModelRef& patch) {
    return localizedCommandTitle(patch && patch->isLayer() ? "Component" : "Patch Group");
}

} // namespace

// ======== Menu validation

bool KEEditorViewController::validateUserInterfaceItem(KEUserInterfaceItem& item) {
    if (const std::optional<bool> enabled = validatePasteboardItem(item)) {
        return *enabled;
    }
    if (const std::optional<bool> enabled = validateLibraryItem(item)) {
        return *enabled;
    }
    const KEPatchModelRef selected =
        focus_ && !focus_->selectedPatches().empty() ? findSubpatchOfCurrentPatch(focus_->selectedPatch()) : nullptr;
    if (item.isAction<&KEEditorMenuActions::runRuneSetPlugin>() ||
        item.isAction<&KEEditorMenuActions::runPanelSetPlugin>()) {
        // A plug-in runs on the editor's document.
        return document_ != nullptr;
    }
    if (item.isAction<&KEEditorMenuActions::toggleLayerHierarchyCollapsed>()) {
        const auto layers = splitViewController_ ? splitViewController_->itemWithIdentifier(kLayersItem) : nullptr;
        item.setTitle(localizedCommandTitle(layers && layers->isCollapsed() ? "Show Layers" : "Hide Layers"));
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::toggleShowExecutionOrder>()) {
        item.setChecked(debugShowExecutionOrder_);
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::toggleShowPerformanceTracker>()) {
        item.setChecked(debugShowPerformanceTracker_);
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::toggleShowAllGuides>()) {
        item.setChecked(KEPreferences::showAllGuides());
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::toggleDebugComponents>()) {
        item.setChecked(kelvo::quiltwork::QWComponentDebugController::debugMode());
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::toggleDebugShowHiddenPatchesAndPorts>()) {
        item.setChecked(debugShowHiddenPatchesAndPorts());
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::forceUpgradeOfSelectedPatches>()) {
        return focus_ && !focus_->selectedPatches().empty();
    }
    if (item.isAction<&KEEditorMenuActions::linkOrUnlinkPatch>()) {
        const KEPatchEditorDataRef data = selected ? selected->editorData() : nullptr;
        const bool unlinked = data && data->unlinkedPrototype() && !data->unlinkedPrototype()->empty();
        item.setTitle(localizedCommandTitle(unlinked ? "Relink Patch to Library" : "Unlink Patch from Library"));
        return focus_ && !focus_->selectedPatches().empty();
    }
    if (item.isAction<&KEEditorMenuActions::expandPatchGroup>()) {
        item.setTitle(localizedCommandTitle("Enter %1").arg(groupNameForPatchType(selected)));
        return selected && canEnterPatchGroup(*selected);
    }
    if (item.isAction<&KEEditorMenuActions::collapsePatchGroup>()) {
        item.setTitle(localizedCommandTitle("Exit %1").arg(groupNameForPatchType(currentPatch_)));
        return canExitCurrentPatchGroup();
    }
    if (item.isAction<&KEEditorMenuActions::toggleOrvantaLogin>()) {
        const bool loggedIn = OVAuthenticationManager::sharedInstance().orvantaUser().has_value();
        item.setTitle(localizedCommandTitle(loggedIn ? "Log out of Orvanta" : "Log into Orvanta..."));
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::stopComposition>()) {
        return !paused_;
    }
    if (item.isAction<&KEEditorMenuActions::resume>()) {
        return paused_;
    }
    if (item.isAction<&KEEditorMenuActions::undoAction>()) {
        const auto undo = undoManager_.lock();
        item.setTitle(undo ? QString::fromStdString(undo->undoMenuItemTitle()) : localizedCommandTitle("Undo"));
        return undo && undo->canUndo();
    }
    if (item.isAction<&KEEditorMenuActions::redoAction>()) {
        const auto undo = undoManager_.lock();
        item.setTitle(undo ? QString::fromStdString(undo->redoMenuItemTitle()) : localizedCommandTitle("Redo"));
        return undo && undo->canRedo();
    }
    return true;
}

// ======== Menu commands

void KEEditorViewController::selectAll(QAction*) {
    if (!currentPatch_) {
        return;
    }
    KEIdentifierList all;
    for (const KEPatchModelRef& subpatch : currentPatch_->subpatches()) {
        all.push_back(subpatch->identifier());
    }
    focusPatches(all);
}

void KEEditorViewController::linkOrUnlinkPatch(QAction*) {
    if (focus_ && !focus_->selectedPatches().empty()) {
        linkOrUnlinkPatchModel(findSubpatchOfCurrentPatch(focus_->selectedPatch()));
    }
}

void KEEditorViewController::expandPatchGroup(QAction*) {
    if (focus_ && !focus_->selectedPatches().empty()) {
        enterPatchGroup(findSubpatchOfCurrentPatch(focus_->selectedPatch()));
    }
}

void KEEditorViewController::toggleLayerHierarchyCollapsed(QAction*) {
    if (const auto layers = splitViewController_ ? splitViewController_->itemWithIdentifier(kLayersItem) : nullptr) {
        layers->setCollapsed(!layers->isCollapsed());
    }
}

void KEEditorViewController::showLayerPicker(QAction*) {
    // The picker lives outside this library; the program hooks it in (it makes this window key first).
    if (const auto& show = KEEditorToolbarHooks::installed().showLayerPickerFromMenu) {
        show(*this);
    }
}

// ======== Hotkeys

bool KEEditorViewController::handleSpecialHotkeyWithEvent(const QKeyEvent&) {
    return false;
}

bool KEEditorViewController::handleHotkey(std::string_view characters, bool isARepeat) {
    if (characters != "." || isARepeat) {
        return false;
    }
    KEPatchModelRef hovered;
    for (KEEditorSurfaceViewController* surface : surfaces()) {
        if ((hovered = surface->hoveredPatch())) {
            break;
        }
    }
    linkOrUnlinkPatchModel(hovered);
    // Taken even with nothing under the pointer, so the key never beeps.
    return true;
}

// ======== Running

void KEEditorViewController::setPaused(bool paused) {
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    // The viewer hears it first, then the engine.
    if (viewer_) {
        viewer_->setPaused(paused);
    }
    if (const auto bridge = engineBridge_.lock()) {
        bridge->setPaused(paused);
    }
}

void KEEditorViewController::stopComposition(QAction*) {
    // During a recording the command belongs to the recording, and the composition keeps running.
    if (viewer_ && viewer_->recordingMode()) {
        viewer_->recordStopOrCancelRequested();
        return;
    }
    setPaused(true);
    if (const auto bridge = engineBridge_.lock()) {
        bridge->restartEngine();
    }
}

// ======== Debug switches

void KEEditorViewController::toggleShowExecutionOrder(QAction*) {
    setDebugShowExecutionOrder(!debugShowExecutionOrder_);
}

void KEEditorViewController::setDebugShowExecutionOrder(bool show) {
    KEPreferences::setShowExecutionOrder(show);
    debugShowExecutionOrder_ = show;
    invalidateProps();
}

void KEEditorViewController::toggleShowPerformanceTracker(QAction*) {
    setDebugShowPerformanceTracker(!debugShowPerformanceTracker_);
}

void KEEditorViewController::setDebugShowPerformanceTracker(bool show) {
    KEPreferences::setShowPerformanceTracker(show);
    debugShowPerformanceTracker_ = show;
    if (show) {
        debugPerformanceController_ = std::make_unique<KEPerformanceTrackerController>();
        if (graph_) {
            debugPerformanceController_->showInTopRightCornerOf(graph_);
        }
    } else {
        // The controller deletes its chart with it.
        debugPerformanceController_.reset();
    }
}

void KEEditorViewController::toggleShowAllGuides(QAction*) {
    KEPreferences::setShowAllGuides(!KEPreferences::showAllGuides());
}

void KEEditorViewController::toggleDebugComponents(QAction*) {
    kelvo::quiltwork::QWComponentDebugController::setDebugMode(
        !kelvo::quiltwork::QWComponentDebugController::debugMode());
}

bool KEEditorViewController::debugShowHiddenPatchesAndPorts() const {
    return KEPreferences::showHiddenPatchesAndPorts();
}

void KEEditorViewController::setDebugShowHiddenPatchesAndPorts(bool show) {
    KEPreferences::setShowHiddenPatchesAndPorts(show);
    invalidateProps();
}

void KEEditorViewController::toggleDebugShowHiddenPatchesAndPorts(QAction*) {
    setDebugShowHiddenPatchesAndPorts(!debugShowHiddenPatchesAndPorts());
}

void KEEditorViewController::upgradeHere(QAction*) {
    // Applied at once, without asking.
    if (currentPatch_) {
        patchUpgradeController().checkForUpgradesInRoot(currentPatch_, *patchLibrary_, KEPatchUpgradeMode::atOnce);
    }
}

void KEEditorViewController::forceUpgradeOfSelectedPatches(QAction*) {
    if (!currentPatch_ || !focus_ || focus_->selectedPatches().empty()) {
        return;
    }
    const KEIdentifierSet selected(focus_->selectedPatches().begin(), focus_->selectedPatches().end());
    patchUpgradeController().forceUpgradesInRoot(currentPatch_, selected, *patchLibrary_, KEPatchUpgradeMode::atOnce);
}

void KEEditorViewController::logDebugInfo(QAction*) {
    KELog("Debug info: " + makeProps()->description());
}

void KEEditorViewController::crashNow(QAction*) {
    // Window-modal and without a nested event loop; closing it any other way than "Crash" does nothing.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), localizedCommandTitle("Crash Now?"), QMessageBox::NoButton, this);
    box->setInformativeText(localizedCommandTitle("Are you sure you want to force a crash?"));
    QPushButton* crash = box->addButton(localizedCommandTitle("Crash"), QMessageBox::DestructiveRole);
    box->addButton(localizedCommandTitle("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(crash);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, box, [crash](QAbstractButton* button) {
        if (button == crash) {
            // Abnormal on purpose: the crash handler, when enabled, records it.
            std::abort();
        }
    });
    box->open();
}

void KEEditorViewController::toggleOrvantaLogin(QAction*) {
    OVAuthenticationManager& manager = OVAuthenticationManager::sharedInstance();
    if (manager.orvantaUser()) {
        manager.logout();
        return;
    }
    // The callback runs on the manager's queue and only logs, so it holds nothing of the editor.
    manager.loginWithBacklotAccess(false, [](int result) {
        if (result == OVAuthenticationManager::kLoginFailed) {
            KELog("Failed to login to Orvanta.");
        }
    });
}

bool KEEditorViewController::insertPatchForHotkey(std::string_view characters, const KEPortModelRef& port) {
    const KEPatchAndValuesModelRef entry = patchLibrary().patchForHotkey(characters, port.get());
    if (!entry) {
        return false;
    }
    insertLibraryPatch(entry, port, KEPatchInsertionSource::KeyboardShortcut);
    return true;
}

void KEEditorViewController::insertLibraryPatch(const KEPatchAndValuesModelRef& entry, const KEPortModelRef& port,
                                                KEPatchInsertionSource source) {
    if (!entry || !entry->patch() || !currentPatch_) {
        return;
    }
    // Fresh identifiers for this copy; the placement puts it beside the focused port or in the middle.
    const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
    // The port's live value as the model controller holds it now: the frames' copy may be a frame late.
    const KEInsertionModelRef inserted = KEPatchPickerInsertion::libraryInsertion(
        *currentPatchInsertionModel(), copy, patchLibrary_.get(), port,
        KEPatchPickerInsertion::liveValueOfPort(*this, port), wirelessBroadcastState_.get());
    if (!inserted) {
        return;
    }
    usageEvents_.trackInsertionEventForPatch(*copy->patch(), source);
    insertInsertionModel(inserted->insertionModelWithPatchesToLayout(KEIdentifierList{copy->patch()->identifier()}));
}
