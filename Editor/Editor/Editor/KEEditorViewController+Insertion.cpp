// The editor's edits: every structural change as one insertion (merged, validated, placed, uploaded and
// committed as one undo group and one engine transaction), deletion with the focus that follows it,
// connections, link and unlink, the layer commands and the undo operations.

#include "Editor/KEEditorViewController.h"

#include "EditorSurface/KEPatchEditorSurface.h"
#include "EditorSurface/KEPlaceholderSurface.h"

#include "Document/KEDocument.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortModel.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PerformanceTracker/KEPerformanceTrackerController.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEUserErrors.h"

#include "Dispatch/main_queue.h"

#include <QMessageBox>
#include <QPointer>

#include <algorithm>

namespace dispatch = kelvo::dispatch;

// ======== Insertion

KEInsertionModelRef KEEditorViewController::currentPatchInsertionModel() const {
    return KEInsertionModel::modelWithPatch(currentPatch_, {}, focus_, std::nullopt, nullptr);
}

void KEEditorViewController::insertInsertionModel(const KEInsertionModelRef& given) {
    if (!given) {
        KELog("Attempted to insert nil insertion model. No-op.");
        return;
    }
    if (KEInsertionModel::isEqual(given, currentPatchInsertionModel())) {
        return;
    }
    const auto controller = modelController_.lock();
    if (!controller || !root_ || !given->patch()) {
        return;
    }
    // The document's own root replaces what the surfaces show once it is loaded: an edit now would be lost.
    if (controller->isLoading()) {
        KELog("The document is still loading: the edit is not taken.");
        return;
    }
    KEInsertionModelRef model = given;

    const KEPatchAndValuesModelRef merged =
        KEPatchAndValuesModel::modelWithPatch(root_->modelWithUpdate(given->patch()), given->values());
    std::vector<KEError> errors;
    const KEPatchAndValuesModelRef validated = merged->validatedModelWithErrors(&errors);
    if (!validated) {
        for (const KEError& error : errors) {
            KELog("Validation Error: " + error.message);
        }
        presentError(KEUserErrors::invalidEditError());
        usageEvents_.track("invalidEdit");
        KELog("Validation error trying to insert model.");
        return;
    }
    if (validated != merged) {
        // The repaired whole root goes in; the edit's resources stay with it, since its values name them.
        model = KEInsertionModel::modelWithPatch(validated->patch(), validated->values(), given->focus(),
                                                 given->patchesToLayout(), given->resources());
    }

    if (model->patchesToLayout() && !model->patchesToLayout()->empty()) {
        if (const KEPatchEditorSurface* editor = patchEditor()) {
            model = model->positionPatchesUsingStartingInsertionPoint(startingInsertionPoint(*editor),
                                                                      editor->layoutCoordinator());
        }
    }

    beginUndoGrouping();
    const std::vector<KEResourceInfoRef> resources =
        model->resources() ? *model->resources() : std::vector<KEResourceInfoRef>{};
    const auto manager = std::dynamic_pointer_cast<KEResourceManager>(controller->resourceManager());
    if (resources.empty() || !manager) {
        commitInsertion(model);
        return;
    }
    const QPointer<KEEditorViewController> guard(this);
    const std::weak_ptr<KEUndoManager> undo = undoManager_;
    const std::size_t expected = resources.size();
    manager->uploadResourcesToEngine(resources, [guard, undo, model, expected](KEResourceUploadBatch batch) {
        dispatch::mainQueue().async([guard, undo, model, expected, batch = std::move(batch)] {
            if (!guard) {
                if (const auto manager = undo.lock()) {
                    manager->endUndoGrouping();
                }
                return;
            }
            // Values would name resources the engine lacks: the edit is refused.
            if (!batch.errors.empty() || batch.uploaded.size() < expected) {
                KELog("Resource upload failed; the edit is not applied.");
                guard->endUndoGrouping();
                guard->presentError(batch.errors.empty() ? KEUserErrors::invalidEditError() : batch.errors.front());
                return;
            }
            guard->commitInsertion(model);
        });
    });
}

KEPoint KEEditorViewController::startingInsertionPoint(const KEPatchEditorSurface& editor) const {
    if (focus_ && focus_->responder() == KEEditorResponder::Graph) {
        if (focus_->target() == KEEditorFocusTarget::OutputPort) {
            return editor.insertionPointForOutputPort(focus_->selectedPort());
        }
        if (focus_->target() == KEEditorFocusTarget::InputPort) {
            return editor.insertionPointForInputPort(focus_->selectedPort());
        }
    }
    return editor.centerInsertionPoint();
}

void KEEditorViewController::insertInsertionModelPlacingNewPatchesApart(const KEInsertionModelRef& model) {
    const KEPatchEditorSurface* editor = patchEditor();
    if (!model || !model->patch() || !currentPatch_ || !editor ||
        model->patch()->identifier() != currentPatch_->identifier()) {
        insertInsertionModel(model);
        return;
    }
    insertInsertionModel(model->placePatchesAddedSincePatch(*currentPatch_, startingInsertionPoint(*editor),
                                                            editor->layoutCoordinator()));
}

void KEEditorViewController::commitInsertion(const KEInsertionModelRef& model) {
    const auto controller = modelController_.lock();
    if (!controller || !root_) {
        endUndoGrouping();
        return;
    }
    controller->beginTransaction();
    const KEPatchModelRef newRoot = root_->modelWithUpdate(model->patch());
    const bool changed = newRoot != root_;
    setRoot(newRoot);
    controller->updatePatch(newRoot);
    for (const auto& [port, value] : model->values()) {
        controller->setValue(value, port);
    }
    controller->commitTransaction();
    if (model->focus()) {
        setFocus(model->focus());
        if (changed) {
            registerFocusForRedo(model->focus());
        }
    }
    endUndoGrouping();
}

void KEEditorViewController::registerFocusForRedo(const KEEditorFocusRef& focus) {
    const auto undo = undoManager_.lock();
    if (!undo) {
        return;
    }
    const QPointer<KEEditorViewController> guard(this);
    // Registered after the root, this runs first on undo and registers its redo before the root's; a redo
    // then sets the root first and this focus after it, once the redone root has reached the surfaces.
    undo->registerUndo(this, [guard, focus] {
        const auto undo = guard ? guard->undoManager_.lock() : nullptr;
        if (!undo) {
            return;
        }
        undo->registerUndo(guard.data(), [guard, focus] {
            if (!guard) {
                return;
            }
            guard->addGraphUpdatedCallback([guard, focus] {
                if (guard) {
                    guard->setFocus(focus);
                }
            });
            guard->registerFocusForRedo(focus);
        });
    });
}

void KEEditorViewController::presentError(const KEError& error) {
    KELog("Edit refused: " + error.message);
    // Window-modal and without a nested event loop: the edit that failed has already ended.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(error.message),
                                QMessageBox::Ok, this);
    box->setInformativeText(QString::fromStdString(error.recoverySuggestion));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// ======== Deletion

void KEEditorViewController::deleteSelection() {
    if (!currentPatch_ || !focus_) {
        return;
    }
    const KEPatchModelRef remaining = currentPatch_->modelByDeletingPatchesWithIdentifiers(focus_->selectedPatches());
    KEPatchList deleted;
    KEIdentifierList deletedIdentifiers;
    for (const KEPatchModelRef& subpatch : currentPatch_->subpatches()) {
        if (!remaining->findPatchWithIdentifier(subpatch->identifier())) {
            deleted.push_back(subpatch);
            deletedIdentifiers.push_back(subpatch->identifier());
        }
    }
    if (bindingsState_) {
        usageEvents_.trackDeletionEventForPatches(deleted, *currentPatch_, *bindingsState_);
    }
    const KEEditorFocusRef focus = focusAfterDeletingPatches(deletedIdentifiers);
    insertInsertionModel(currentPatchInsertionModel()->insertionModelWithPatch(remaining)->insertionModelWithFocus(focus));
}

KEEditorFocusRef KEEditorViewController::focusAfterDeletingPatches(const KEIdentifierList& deleted) const {
    KEEditorFocusRef focus;
    switch (KEEditorFocus::selectionTypeForPatchSelection(deleted, *currentPatch_)) {
    case KEEditorSelectionType::Layers:
        focus = layerFocusAfterDeleting(deleted);
        break;
    case KEEditorSelectionType::Patches:
        focus = patchFocusAfterDeleting(deleted);
        break;
    default:
        focus = KEEditorFocus::graph();
        break;
    }
    const KEEditorFocusTarget target = focus->target();
    if (target == KEEditorFocusTarget::InputPort || target == KEEditorFocusTarget::OutputPort) {
        const std::uint64_t port = focus->selectedPort();
        currentPatch_->findPortIdentifier(port, [&](const KEPortModelRef& model, const KEPatchModelRef& holder, bool,
                                                    std::size_t) {
            if (model->isHidden()) {
                focus = KEEditorFocus::graphPatch(holder->identifier());
            }
        });
    }
    return focus;
}

KEEditorFocusRef KEEditorViewController::layerFocusAfterDeleting(const KEIdentifierList& deleted) const {
    const auto isDeleted = [&](std::uint64_t layer) {
        return std::find(deleted.begin(), deleted.end(), layer) != deleted.end();
    };
    const KELayerRowList rows = rowModelsForBackStack();
    std::optional<std::size_t> firstDeleted;
    KELayerRowList remaining;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (isDeleted(rows[index]->identifier())) {
            if (!firstDeleted) {
                firstDeleted = index;
            }
        } else {
            remaining.push_back(rows[index]);
        }
    }
    if (!firstDeleted || remaining.empty()) {
        return KEEditorFocus::canvas();
    }
    const KELayerRowModelRef& row = *firstDeleted < remaining.size() ? remaining[*firstDeleted] : remaining.back();
    return row->identifier() != 0 ? KEEditorFocus::layerPatch(row->identifier()) : KEEditorFocus::canvas();
}

KEEditorFocusRef KEEditorViewController::patchFocusAfterDeleting(const KEIdentifierList& deleted) const {
    const auto isCandidate = [&](std::uint64_t patch) {
        const KEPatchModelRef subpatch = currentPatch_->findPatchWithIdentifier(patch);
        return subpatch && subpatch->type() == KEPatchType::Patch;
    };
    for (const KEConnectionModel& connection : currentPatch_->inboundConnectionsForSubpatches(deleted)) {
        if (isCandidate(connection.fromPatch())) {
            return KEEditorFocus::graphPort(connection.fromPort(), connection.fromPatch(), false);
        }
    }
    for (const KEConnectionModel& connection : currentPatch_->outboundConnectionsForSubpatches(deleted)) {
        if (isCandidate(connection.toPatch())) {
            return KEEditorFocus::graphPort(connection.toPort(), connection.toPatch(), true);
        }
    }
    return KEEditorFocus::graph();
}

// ======== Connections

void KEEditorViewController::removeConnection(const KEConnectionModel& connection,
                                              bool userEnteredValueOnDestinationPort) {
    if (!currentPatch_) {
        return;
    }
    usageEvents_.track(userEnteredValueOnDestinationPort ? "connectionDestroyedDueToEditing" : "connectionDestroyed");
    insertInsertionModel(
        currentPatchInsertionModel()->insertionModelWithPatch(currentPatch_->modelByDeletingConnection(connection)));
}

KEConnectionDraggingTargetRef KEEditorViewController::connectionTargetForEditorViewPoint(QPointF point) const {
    if (!graph_ || !layers_) {
        return nullptr;
    }
    const QPointF windowPoint = graph_->mapTo(window(), point);
    const bool inGraph = graph_->rect().contains(point.toPoint());
    return (inGraph ? graph_ : layers_)->draggingTargetAtPoint(windowPoint);
}

// ======== Linking, renaming, selecting

void KEEditorViewController::linkOrUnlinkPatchModel(const KEPatchModelRef& patch) {
    if (!patch) {
        return;
    }
    const KEIdentifierList identifiers{patch->identifier()};
    if (!patch->prototype().empty()) {
        insertInsertionModel(currentPatchInsertionModel()->unlinkPatches(identifiers));
        return;
    }
    const KEPatchEditorDataRef& data = patch->editorData();
    if (data && data->unlinkedPrototype() && !data->unlinkedPrototype()->empty()) {
        insertInsertionModel(currentPatchInsertionModel()->relinkPatchesWithPatchLibrary(identifiers, *patchLibrary_));
    }
}

bool KEEditorViewController::focusPatchTitleIfPatchCanBeRenamed(std::uint64_t identifier) {
    const KEPatchModelRef patch = findSubpatchOfCurrentPatch(identifier);
    if (!patch || patch->isLayerBindingOrCombiner() || patch->prototype() == "builtin.layer.outputBinding") {
        return false;
    }
    if (patch->type() == KEPatchType::Patch) {
        focusGraphPatchTitle(identifier);
        return true;
    }
    if (patch->type() == KEPatchType::Layer) {
        focusLayerPatchTitle(identifier);
        return true;
    }
    return false;
}

// ======== Layers

bool KEEditorViewController::canInsertLayersInPatch(const KEPatchModel& patch) const {
    return (root_ && patch.identifier() == root_->identifier()) || patch.type() == KEPatchType::Layer;
}

void KEEditorViewController::setLayerEnabled(std::uint64_t layer, bool enabled) {
    const KEPatchModelRef patch = findSubpatchOfCurrentPatch(layer);
    const KEPortModelRef enable = patch ? patch->findInputPortWithTag(1) : nullptr;
    if (enable) {
        setValue(KEValue::valueWithBool(enabled), enable->identifier());
    }
}

void KEEditorViewController::expandPorts(std::uint64_t layer, bool closeOther) {
    if (layers_) {
        layers_->expandPorts(layer, closeOther);
    }
}

void KEEditorViewController::collapseAllPorts() {
    if (layers_) {
        layers_->collapseAllPorts();
    }
}

void KEEditorViewController::expandAllPortCategoriesForPatch(std::uint64_t layer) {
    if (layers_) {
        layers_->expandAllPortCategoriesForPatch(layer);
    }
}

void KEEditorViewController::addLayerInteraction(std::uint64_t layer, const std::string& prototype,
                                                 std::int64_t component) {
    if (patchEditor_) {
        patchEditor_->addLayerInteraction(layer, prototype, component);
    }
}

void KEEditorViewController::addLayerBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) {
    if (patchEditor_) {
        patchEditor_->addLayerBindingForPort(port, layerPatch);
    }
}

void KEEditorViewController::addLayerBindingForPort(const KEPortModelRef& port, std::size_t component,
                                                    const KEPatchModelRef& layerPatch) {
    if (patchEditor_) {
        patchEditor_->addLayerBindingForPort(port, component, layerPatch);
    }
}

void KEEditorViewController::addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) {
    if (patchEditor_) {
        patchEditor_->addOutputBindingForPort(port, layerPatch);
    }
}

void KEEditorViewController::updateExpandedLayerGroups(const std::unordered_set<std::uint64_t>& groups) {
    storeEditorDataWithoutUndo([&](const KEPatchEditorData& data) {
        return data.withExpandedLayerGroups(KEPatchEditorData::IdentifierSet(groups.begin(), groups.end()));
    });
}

void KEEditorViewController::updateExpandedLayerPortCategories(
    const std::map<std::uint64_t, std::set<std::string>>& categories) {
    storeEditorDataWithoutUndo(
        [&](const KEPatchEditorData& data) { return data.withExpandedLayerPortCategories(categories); });
}

void KEEditorViewController::storeEditorDataWithoutUndo(
    const std::function<KEPatchEditorDataRef(const KEPatchEditorData&)>& change) {
    const auto controller = modelController_.lock();
    if (!currentPatch_ || !root_ || !controller || !currentPatch_->editorData()) {
        return;
    }
    const KEPatchModelRef changed = currentPatch_->modelByApplyingEditorData(change(*currentPatch_->editorData()));
    // Which groups are open is kept with the document but is no step to undo.
    performActionWithoutUndo([&] {
        const KEPatchModelRef newRoot = root_->modelWithUpdate(changed);
        setRoot(newRoot);
        controller->updatePatch(newRoot);
    });
}

// ======== Undo

void KEEditorViewController::performActionWithoutUndo(const std::function<void()>& action) {
    if (!action) {
        KELog("Invalid parameter not satisfying: block");
        return;
    }
    const auto undo = undoManager_.lock();
    if (undo) {
        undo->disableUndoRegistration();
    }
    action();
    if (undo) {
        undo->enableUndoRegistration();
    }
}

void KEEditorViewController::undo() {
    if (const auto undo = undoManager_.lock()) {
        undo->undo();
    }
}

void KEEditorViewController::redo() {
    if (const auto undo = undoManager_.lock()) {
        undo->redo();
    }
}

void KEEditorViewController::beginUndoGrouping() {
    if (const auto undo = undoManager_.lock()) {
        undo->beginUndoGrouping();
    }
}

void KEEditorViewController::endUndoGrouping() {
    if (const auto undo = undoManager_.lock()) {
        undo->endUndoGrouping();
    }
}

void KEEditorViewController::undoManagerWillUndo(KEUndoManager&) {
    focusGraph();
}

void KEEditorViewController::trackPerformance(double value, std::uint64_t category) {
    if (debugPerformanceController_) {
        debugPerformanceController_->updateWithValue(value, static_cast<KEPerformanceCategory>(category));
    }
}
