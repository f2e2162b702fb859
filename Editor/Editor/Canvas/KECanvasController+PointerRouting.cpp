// KECanvasController, pointer routing: presses, drags and releases on a state's screen go to the active
// tool, or through a hit test of the screen into the selection rules, a drag of the selection or a rubber
// band; a double click on a selected text layer edits its text.

#include "Canvas/KECanvasController.h"

#include "Canvas/KECanvasSnapping.h"
#include "Canvas/KECanvasView.h"

#include "Viewforge/renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

using kelvo::viewforge::KRRenderer;

// ======== Pointer routing

void KECanvasController::mouseDownInState(std::uint64_t state, KEPoint point, std::uint64_t modifierFlags) {
    pointerDownPoint_ = point;
    pointerDragged_ = false;
    dragSelecting_ = false;
    if (currentTool_) {
        currentSelection_.reset();
        if (currentTool_->recognizer() == KECanvasToolRecognizerKind::Click) {
            const KECanvasToolRef tool = currentTool_;
            toolDidBeginRecognizing(*tool);
            insertToolLayer(*tool, state, point, true);
        }
        return;
    }
    const KEIdentifierList selected = selectedLayerPatchIdentifiers();
    currentSelection_ = KECanvasSelection::newWithSelectionState(
        state, selectedStateId_, modifierFlags, selected.empty() ? std::nullopt : std::optional(selected),
        focusedLayerIdentifier_, currentPatch_);
    const KRRenderer* renderer = rendererForState(state);
    KECanvasHitTestChain chain;
    if (renderer) {
        chain = renderer->hitTestLayerPatchAndAncestorsForEditing(
            {point.x, point.y}, currentSelection_->hitTestParentForSelection(), 0,
            [this](std::uint64_t layer) { return !layersToExcludeFromHitTesting_.contains(layer); });
    }
    mouseDownModel_ = currentSelection_->mouseDownSelectionModelWithHitTestResults(chain);
    performSelectionModel(mouseDownModel_);
}

void KECanvasController::mouseDraggedInState(std::uint64_t state, KEPoint point, KECanvasGestureState gesture,
                                             bool duplicate) {
    if (currentTool_ && currentTool_->recognizer() == KECanvasToolRecognizerKind::DrawRectangle) {
        pointerDragged_ = true;
        const KECanvasToolRef tool = currentTool_;
        if (!toolRecognizing_) {
            toolRecognizing_ = true;
            toolDidBeginRecognizing(*tool);
            insertToolLayer(*tool, state, pointerDownPoint_, false);
            return;
        }
        // The frame between the press and the pointer, whichever way the drag goes.
        sizeDragging_ = true;
        KERect frame{{std::min(point.x, pointerDownPoint_.x), std::min(point.y, pointerDownPoint_.y)},
                     {std::abs(point.x - pointerDownPoint_.x), std::abs(point.y - pointerDownPoint_.y)}};
        applyResize(frame, point);
        return;
    }
    if (!currentSelection_) {
        return;
    }
    const KEPoint translation{point.x - pointerDownPoint_.x, point.y - pointerDownPoint_.y};
    if (gesture == KECanvasGestureState::Began) {
        pointerDragged_ = true;
        const KECanvasSelectionModel dragged = currentSelection_->mouseDraggedSelectionModel();
        performSelectionModel(dragged);
        if (mouseDownModel_.ableToStartMovingSelectedLayers() || dragged.ableToStartMovingSelectedLayers()) {
            draggedLayers(translation, KECanvasGestureState::Began, duplicate, point);
            return;
        }
        dragSelecting_ = mouseDownModel_.ableToStartDragSelecting();
    }
    if (dragMoving_) {
        draggedLayers(translation, gesture, duplicate, point);
        return;
    }
    if (dragSelecting_) {
        handleDragSelection(point, gesture);
    }
}

void KECanvasController::handleDragSelection(KEPoint point, KECanvasGestureState gesture) {
    switch (gesture) {
    case KECanvasGestureState::Began: {
        // The band starts on the device pixel of the press; a coordinate that is not finite starts at 0. It
        // selects from its first change on: a band that ends without one leaves the selection as it was.
        KECanvasSnapping::Inputs inputs;
        inputs.screenScale = screen().scale;
        const KEPoint aligned =
            KECanvasSnapping(std::move(inputs)).alignPositionWithPixelGrid(pointerDownPoint_);
        dragSelectionOrigin_ = {std::isfinite(aligned.x) ? aligned.x : 0.0,
                                std::isfinite(aligned.y) ? aligned.y : 0.0};
        dragSelectionExtent_ = dragSelectionOrigin_;
        break;
    }
    case KECanvasGestureState::Changed: {
        dragSelectionExtent_ = point;
        dragSelectionRect_ = {
            {std::min(point.x, dragSelectionOrigin_.x), std::min(point.y, dragSelectionOrigin_.y)},
            {std::abs(point.x - dragSelectionOrigin_.x), std::abs(point.y - dragSelectionOrigin_.y)}};
        // The band lies on the selected state's screen, inside the selection parent.
        std::vector<KECanvasHitTestChain> chains;
        if (const KRRenderer* renderer = activeRenderer()) {
            chains = renderer->hitTestLayerPatchAndAncestorsForEditingInRect(
                {dragSelectionRect_.origin.x, dragSelectionRect_.origin.y, dragSelectionRect_.size.width,
                 dragSelectionRect_.size.height},
                focusedLayerIdentifier_, 0,
                [this](std::uint64_t layer) { return !layersToExcludeFromHitTesting_.contains(layer); });
        }
        if (currentSelection_) {
            performSelectionModel(
                currentSelection_->mouseDragSelectUpdatedSelectionModelWithHitTestResults(chains));
        }
        break;
    }
    case KECanvasGestureState::Ended:
    case KECanvasGestureState::Cancelled:
        dragSelecting_ = false;
        dragSelectionOrigin_ = {};
        dragSelectionExtent_ = {};
        dragSelectionRect_ = {};
        break;
    case KECanvasGestureState::Possible:
        break;
    }
    // The overlay draws the band as it stands now, whether or not the selection changed.
    if (canvasView_) {
        canvasView_->invalidateOverlay();
    }
}

void KECanvasController::mouseUpInState(std::uint64_t state, KEPoint point) {
    if (currentTool_ && currentTool_->recognizer() == KECanvasToolRecognizerKind::DrawRectangle &&
        toolRecognizing_) {
        mouseDraggedInState(state, point, KECanvasGestureState::Changed);
        toolDidEndRecognizing(*currentTool_);
        return;
    }
    if (!currentSelection_) {
        return;
    }
    if (pointerDragged_) {
        mouseDraggedInState(state, point, KECanvasGestureState::Ended);
        return;
    }
    performSelectionModel(currentSelection_->mouseClickedSelectionModel());
}

void KECanvasController::mouseDoubleClickedInState(std::uint64_t state, KEPoint point) {
    const std::uint64_t parent = currentSelection_ ? currentSelection_->hitTestParentForSelection() : 0;
    KECanvasHitTestChain chain;
    if (const KRRenderer* renderer = rendererForState(state)) {
        chain = renderer->hitTestLayerPatchAndAncestorsForEditing(
            {point.x, point.y}, parent, 0,
            [this](std::uint64_t layer) { return !layersToExcludeFromHitTesting_.contains(layer); });
    }
    KECanvasSelection selection = KECanvasSelection::newWithSelectionState(
        state, selectedStateId_, 0, std::nullopt, focusedLayerIdentifier_, currentPatch_);
    const KECanvasSelectionModel model = selection.mouseDownSelectionModelWithHitTestResults(chain);
    if (!model.layersToFocus() || model.layersToFocus()->empty()) {
        return;
    }
    const std::uint64_t layer = model.layersToFocus()->front();
    for (const KECanvasLayerModelRef& selected : selectedLayerModels_) {
        if (selected->identifier() == layer && selected->textProperty() &&
            selected->textProperty()->layerPort()) {
            beginTextEditing(layer, selected->textProperty()->layerPort()->identifier());
            return;
        }
    }
}
