// Drag reordering in the layers panel: the grab, each pointer move, the release and the cancel. Between
// the grab and the release nothing reaches the editor; the release hands it one insertion.

#include "LayerHierarchy/KELayerHierarchyController.h"

#include "LayerHierarchy/Components/KELayerDraggingStackComponent.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/KELayerDropInfo.h"
#include "LayerHierarchy/KELayerHitTesting.h"

#include "Graph/KEFloatingOverlayWindow.h"
#include "Model/KECombinerStack.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPortBindingsState.h"
#include "Operations/KEInsertionModel.h"

#include "Outcome/KELog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <unordered_set>

using namespace kelvo::quiltwork;

namespace {

constexpr int kAutoscrollIntervalMs = 50;
constexpr int kAutoscrollStep = 10;

QWPoint qw(QPointF point) {
    return {point.x(), point.y()};
}

// The rows of a dragged sub-tree, every group open, without its root. A single layer's sub-tree comes back
// as the layer's own node, not under a root: its row is one of the dragged ones.
KELayerRowList draggedRows(const KELayerHierarchyModelRef& tree, const KELayerRowModel::PatchesByIdentifier& patches) {
    const KELayerHierarchyModelRef root = tree && patches.contains(tree->identifier())
                                              ? KELayerHierarchyModel::modelWithIdentifier(0, KELayerHierarchyList{tree}, std::nullopt)
                                              : tree;
    KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(root, patches);
    if (!rows.empty()) {
        rows.erase(rows.begin());
    }
    return rows;
}

// The layers with the patches that drive their inputs (binding patches, combiners): what a copy of the
// layers takes along so that its inputs stay driven as the originals' are.
KEIdentifierList withDrivingPatches(const KEIdentifierList& selection, const std::unordered_set<std::uint64_t>& layers,
                                    const KEPortBindingsState* bindingsState) {
    KEIdentifierList identifiers = selection;
    if (bindingsState == nullptr) {
        return identifiers;
    }
    std::unordered_set<std::uint64_t> added(selection.begin(), selection.end());
    const auto add = [&](const KEPatchModelRef& patch) {
        if (patch && added.insert(patch->identifier()).second) {
            identifiers.push_back(patch->identifier());
        }
    };
    for (const std::uint64_t layer : layers) {
        for (const KEPortBindingModelRef& binding : bindingsState->bindingsForLayerPatch(layer).value_or(std::vector<KEPortBindingModelRef>{})) {
            add(binding->bindingPatch());
            for (const KECombinerStackRef& stack : binding->combinerStacks()) {
                for (const KEPatchModelRef& combiner : stack ? stack->orderedCombiners() : KEPatchList{}) {
                    add(combiner);
                }
            }
        }
    }
    return identifiers;
}

} // namespace

QPointF KELayerHierarchyController::pointInLayerList(QPointF windowPoint) const {
    const QWidget* list = hostView_->layerListEnclosingView();
    const QWidget* window = rootView_->window();
    if (list == nullptr || window == nullptr) {
        return windowPoint;
    }
    return list->mapFrom(window, windowPoint);
}

std::uint64_t KELayerHierarchyController::layerHierarchyLayerToDrag(QPointF windowPoint) const {
    return layerRowAtPoint(qw(pointInLayerList(windowPoint)), hostView_->layerListComponentLayout());
}

void KELayerHierarchyController::layerHierarchyDragged(const QWComponent*, QWGestureRecognizerState state,
                                                       QPointF windowPoint) {
    switch (state) {
    case QWGestureRecognizerState::Began:
        // Alt copies; window managers often take an Alt-drag for themselves, so Control (which copies
        // in the graph too) does as well.
        beginLayerDrag(layerHierarchyLayerToDrag(windowPoint), windowPoint,
                       (QApplication::keyboardModifiers() & (Qt::AltModifier | Qt::ControlModifier)) != 0);
        break;
    case QWGestureRecognizerState::Changed:
        moveLayerDrag(windowPoint);
        break;
    case QWGestureRecognizerState::Ended:
        endLayerDrag();
        break;
    case QWGestureRecognizerState::Cancelled:
    case QWGestureRecognizerState::Failed:
        cancelLayerDrag();
        break;
    case QWGestureRecognizerState::Possible:
        break;
    }
}

void KELayerHierarchyController::beginLayerDrag(std::uint64_t layer, QPointF windowPoint, bool copy) {
    const KEPatchModelRef patch = currentPatch();
    if (layer == 0 || !patch || editor() == nullptr) {
        return;
    }
    if (isDragReordering_) {
        cancelLayerDrag();
    }
    KEEditorControllerInterface* editorController = editor();
    if (copy && !editorController->preparesCopies()) {
        KELog("Layer drag: no editor prepares copies; nothing is dragged.");
        return;
    }
    // Where the press lies in its row, x from the start of the row's indented content.
    const QWPoint offset = layerRowOffsetAtPoint(qw(pointInLayerList(windowPoint)), layer, hostView_->layerListComponentLayout());
    double indent = 0;
    if (const KELayerRowModelRef row = KELayerDropInfoUtils::findRowModelWithIdentifier(layer, visibleRowModels_)) {
        indent = KELayerRowComponent::spacingForIndentLevel(row->indentLevel());
    }
    dragOffset_ = {offset.x - indent, offset.y};

    if (!focus() || !focus()->containsPatch(layer)) {
        editor()->focusLayer(layer);
    }
    draggingPatchIdentifiers_ = focus() && focus()->containsPatch(layer) ? focus()->selectedPatches() : KEIdentifierList{layer};

    const KELayerHierarchyModelRef tree = patch->layerHierarchy();
    if (!tree) {
        return;
    }
    const std::unordered_set<std::uint64_t> grabbed(draggingPatchIdentifiers_.begin(), draggingPatchIdentifiers_.end());
    const KELayerHierarchyModelRef grabbedTree =
        tree->filteredModelWithTest([&](const KELayerHierarchyModel& node) { return grabbed.contains(node.identifier()); });
    if (!grabbedTree) {
        return;
    }
    std::unordered_set<std::uint64_t> moved = grabbedTree->identifiersInModel();
    moved.erase(tree->identifier());
    const KELayerRowModel::PatchesByIdentifier patches = KEPatchModel::patchModelArrayToDictionary(patch->subpatches());
    draggingRowModels_ = draggedRows(grabbedTree, patches);
    // A copying drag leaves every layer where it is.
    const KELayerHierarchyModelRef remaining =
        copy ? tree
             : tree->hierarchyByRemovingWithTest([&](const KELayerHierarchyModel& node) { return moved.contains(node.identifier()); });
    draggingRemainingModel_ =
        remaining ? KELayerRowModel::layerHierarchyFromRowModels(KELayerRowModel::rowModelsFromLayerHierarchy(remaining, patches))
                  : nullptr;

    ++draggingGeneration_;
    draggingCopy_ = copy;
    draggingCopyModel_ = nullptr;
    releasedBeforeCopy_.reset();
    draggingCopyPending_ = copy;
    if (copy) {
        // Prepared as a copy to paste is: the engine serializes the layers with their bindings and
        // combiners and answers on the main queue. The GUI thread never waits for it; the answer would
        // reach it only through its event loop.
        const QPointer<KELayerHierarchyController> guard(this);
        const std::uint64_t generation = draggingGeneration_;
        editorController->prepareCopyWithIdentifiers(
            withDrivingPatches(draggingPatchIdentifiers_, moved, props() ? props()->bindingsState().get() : nullptr),
            [guard, generation](std::optional<KEPatchPasteInfo> info) {
                if (guard) {
                    guard->dragCopyPrepared(generation, info);
                }
            });
    }

    setIsDragReordering(true);
    hostView_->setRowModels(KELayerRowModel::rowModelsFromLayerHierarchy(draggingRemainingModel_ ? draggingRemainingModel_ : remaining,
                                                                         patches, &expandedLayerGroups_));
    hostView_->forceComponentUpdateIfNeeded();
    updateProposedDropForWindowPoint(windowPoint);

    if (QWidget* window = rootView_->window()) {
        draggingStack_ = new KELayerDraggingStackComponentHostView;
        draggingStack_->setRowModels(draggingRowModels_);
        draggingStack_->setProps(props());
        draggingStack_->setDragOffset(qw(dragOffset_));
        draggingStack_->setTargetPoint(qw(windowPoint));
        draggingWindow_ = std::make_unique<KEFloatingOverlayWindow>(window, draggingStack_);
        draggingWindow_->show();
    }
    qApp->installEventFilter(this);
    if (autoscrollTimer_ == nullptr) {
        autoscrollTimer_ = new QTimer(this);
        autoscrollTimer_->setInterval(kAutoscrollIntervalMs);
        connect(autoscrollTimer_, &QTimer::timeout, this, [this] {
            auto* area = qobject_cast<QScrollArea*>(layerHierarchyEnclosingScrollView(hostView_->currentLayout()));
            if (area == nullptr || !isDragReordering_) {
                return;
            }
            const int y = area->viewport()->mapFromGlobal(QCursor::pos()).y();
            QScrollBar* bar = area->verticalScrollBar();
            const int before = bar->value();
            if (y < 0) {
                bar->setValue(before - kAutoscrollStep);
            } else if (y > area->viewport()->height()) {
                bar->setValue(before + kAutoscrollStep);
            }
            if (bar->value() != before) {
                hostView_->setNeedsComponentUpdate();
            }
        });
    }
    autoscrollTimer_->start();
}

void KELayerHierarchyController::moveLayerDrag(QPointF windowPoint) {
    if (!isDragReordering_) {
        return;
    }
    updateProposedDropForWindowPoint(windowPoint);
    if (draggingStack_ != nullptr) {
        draggingStack_->setTargetPoint(qw(windowPoint));
    }
}

void KELayerHierarchyController::updateProposedDropForWindowPoint(QPointF windowPoint) {
    const QPointF point = pointInLayerList(windowPoint);
    const std::int64_t index = layerDropIndexAtPoint(qw(point), hostView_->layerListComponentLayout());
    const auto q = static_cast<std::int64_t>(std::trunc((point.x() - dragOffset_.x()) / KELayerRowComponent::spacingPerIndentLevel() + 0.5));
    const KELayerDropInfo drop =
        index == KERowNotFound || !draggingRemainingModel_
            ? KELayerDropInfo::noDrop()
            : KELayerDropInfoUtils::dropFromInsertionIndex(static_cast<std::uint64_t>(index), hostView_->rowModels(),
                                                           draggingRemainingModel_, q);
    hostView_->setProposedDrop(drop);
    if (draggingStack_ != nullptr) {
        KELayerRowList rows;
        for (const KELayerRowModelRef& row : draggingRowModels_) {
            rows.push_back(KELayerRowModel::modelWithPatch(row->patch(), drop.asMask, row->isMask(), row->indentLevel(),
                                                          row->maskAncestorCount()));
        }
        draggingStack_->setRowModels(rows);
    }
}

KEPatchAndValuesModelRef KELayerHierarchyController::updatedModelWithDragAppliedInRoot(const KEPatchModel& root) const {
    return modelWithDrop(root, hostView_->proposedDrop(), hostView_->rowModels());
}

KEPatchAndValuesModelRef KELayerHierarchyController::modelWithDrop(const KEPatchModel& root, const KELayerDropInfo& drop,
                                                                   const KELayerRowList& shownRows) const {
    if (drop.index == KERowNotFound || !draggingRemainingModel_ || (draggingCopy_ && !draggingCopyModel_)) {
        return nullptr;
    }
    // The copies come in as a paste does, with every patch and connection they brought; the layer tree
    // the merge makes is replaced below.
    const KEPatchModelRef patch = draggingCopy_ ? draggingCopyModel_->patch()->modelByMergingIntoParent(root, nullptr)
                                                : std::make_shared<KEPatchModel>(root);
    const KELayerRowList all =
        KELayerRowModel::rowModelsFromLayerHierarchy(draggingRemainingModel_, KEPatchModel::patchModelArrayToDictionary(patch->subpatches()));
    const std::optional<KELayerRowList> rows =
        KELayerRowModel::rowModelsToInsertRowModels(draggingRowModels_, drop.index + 1, drop.indent, drop.asMask, shownRows, all);
    const KELayerHierarchyModelRef tree = rows ? KELayerRowModel::layerHierarchyFromRowModels(*rows) : nullptr;
    if (tree) {
        KELog("Hierarchy after: " + tree->recursiveDescription());
    }
    return KEPatchAndValuesModel::modelWithPatch(tree ? patch->modelByUpdatingLayerHierarchy(tree) : nullptr,
                                                 draggingCopy_ ? draggingCopyModel_->values() : KEValuesMap{});
}

void KELayerHierarchyController::endLayerDrag() {
    if (!isDragReordering_) {
        return;
    }
    const KELayerDropInfo drop = hostView_->proposedDrop();
    const KELayerRowList shown = hostView_->rowModels();
    finishLayerDrag();
    if (draggingCopyPending_) {
        releasedBeforeCopy_.emplace(drop, shown);
        return;
    }
    insertDrop(drop, shown);
}

void KELayerHierarchyController::insertDrop(const KELayerDropInfo& drop, const KELayerRowList& shownRows) {
    const KEPatchModelRef patch = currentPatch();
    const KEPatchAndValuesModelRef result = patch ? modelWithDrop(*patch, drop, shownRows) : nullptr;
    if (!result || !result->patch() || !result->patch()->layerHierarchy() || editor() == nullptr) {
        return;
    }
    if (patch->layerHierarchy() && result->patch()->layerHierarchy()->isEqualToLayerHierarchyModel(*patch->layerHierarchy())) {
        return;
    }
    editor()->insertInsertionModel(KEInsertionModel::modelWithPatch(
        result->patch(), result->values(), KEEditorFocus::layerPatches(draggingPatchIdentifiers_), std::nullopt, nullptr));
}

void KELayerHierarchyController::dragCopyPrepared(std::uint64_t generation, const std::optional<KEPatchPasteInfo>& info) {
    if (generation != draggingGeneration_ || !draggingCopyPending_) {
        return; // the answer of a drag that ended otherwise
    }
    draggingCopyPending_ = false;
    KEEditorControllerInterface* editorController = editor();
    const KEPatchAndValuesModelRef prepared =
        info && editorController ? editorController->preparePatchAndValuesForInsertionFromPasteInfo(*info) : nullptr;
    if (!prepared || !prepared->patch() || !prepared->patch()->layerHierarchy()) {
        KELog("Layer drag: the copy could not be prepared; nothing is copied.");
        draggingRemainingModel_ = nullptr;
        releasedBeforeCopy_.reset();
        return;
    }
    draggingCopyModel_ = prepared;
    const KEPatchModel& copy = *prepared->patch();
    draggingRowModels_ = draggedRows(copy.layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(copy.subpatches()));
    draggingPatchIdentifiers_.clear();
    for (const KELayerRowModelRef& row : draggingRowModels_) {
        draggingPatchIdentifiers_.push_back(row->identifier());
    }
    if (releasedBeforeCopy_) {
        const auto [drop, shown] = *releasedBeforeCopy_;
        releasedBeforeCopy_.reset();
        insertDrop(drop, shown);
    }
}

void KELayerHierarchyController::cancelLayerDrag() {
    if (isDragReordering_) {
        finishLayerDrag();
        // A copy still being prepared is not wanted any more.
        draggingCopyPending_ = false;
        ++draggingGeneration_;
    }
}

void KELayerHierarchyController::finishLayerDrag() {
    if (autoscrollTimer_ != nullptr) {
        autoscrollTimer_->stop();
    }
    qApp->removeEventFilter(this);
    setIsDragReordering(false);
    if (draggingWindow_) {
        draggingWindow_->hide();
        draggingWindow_.reset();
    }
    draggingStack_ = nullptr;
    hostView_->setProposedDrop(KELayerDropInfo::none());
    hostView_->setRowModels(visibleRowModels_);
}

bool KELayerHierarchyController::eventFilter(QObject* watched, QEvent* event) {
    if (isDragReordering_) {
        const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        const bool focusLost = event->type() == QEvent::ApplicationDeactivate ||
                               (event->type() == QEvent::WindowDeactivate && watched == rootView_->window());
        if (escape || focusLost) {
            cancelLayerDrag();
            return escape;
        }
    }
    return KEEditorSurfaceViewController::eventFilter(watched, event);
}
