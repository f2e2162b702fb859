// KECanvasController, direct manipulation: a drag of the selected layers (copies with Alt), with guides and
// the pixel grid; a handle's resize, scale and rotation of one layer; each gesture one undo group.

#include "Canvas/KECanvasController.h"

#include "Canvas/KECanvasRendererFrames.h"
#include "Canvas/KECanvasSnapping.h"
#include "Canvas/KECanvasView.h"
#include "Model/KECombinerStack.h"
#include "Model/KEPortModel.h"

#include "Viewforge/geometry.h"
#include "Viewforge/renderer.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <map>

using kelvo::viewforge::KRRenderer;

// ======== Manipulation

void KECanvasController::draggedLayers(KEPoint translation, KECanvasGestureState state, bool duplicate,
                                       KEPoint cursor) {
    if (selectedLayerIdsWithPositionProperty_.empty() && !dragMoving_) {
        return;
    }
    KEEditorControllerInterface* editor = this->editor();
    switch (state) {
    case KECanvasGestureState::Began: {
        dragMoving_ = true;
        optionDragging_ = false;
        dragMovingOrigin_ = {unionSelectionRect_.origin.x + unionSelectionRect_.size.width / 2.0,
                             unionSelectionRect_.origin.y + unionSelectionRect_.size.height / 2.0};
        if (editor) {
            editor->beginUndoGrouping();
        }
        const std::vector<KECanvasLayerModelRef> before = selectedLayerModels_;
        startPositions_.clear();
        for (const KECanvasLayerModelRef& model : before) {
            if (model->positionProperty()) {
                startPositions_[model->identifier()] =
                    pointForProperty(model->positionProperty(), selectedStateId_, {0.0, 0.0});
            }
        }
        if (duplicate && editor) {
            // The copies arrive later, with the focus on them; until then the drag moves nothing, and the
            // originals never move.
            duplicateOriginals_ = selectedLayerIdsWithPositionProperty_;
            copyOfOriginal_ = nullptr;
            editor->duplicatePatches(
                duplicateOriginals_, {0.0, 0.0},
                [guard = QPointer<KECanvasController>(this)](const KEIdentifierMap& map) {
                    if (guard) {
                        guard->copyOfOriginal_ = map;
                    }
                });
            optionDragging_ = true;
            awaitingCopies_ = true;
        }
        pushDragCursor(optionDragging_ ? Qt::DragCopyCursor : Qt::ArrowCursor);
        // The readout window comes with the first position.
        placeReadout(cursor);
        updateGuides();
        break;
    }
    case KECanvasGestureState::Changed: {
        if (!dragMoving_ || (awaitingCopies_ && !takeCopies())) {
            return;
        }
        KEPoint target{dragMovingOrigin_.x + translation.x, dragMovingOrigin_.y + translation.y};
        std::optional<KECanvasRendererFrames> frames;
        if (const KRRenderer* renderer = activeRenderer()) {
            frames.emplace(*renderer);
        }
        // The guides shown stay those of the frame drawn: they follow once the moved layers are drawn.
        const KECanvasSnapping snapping(snappingInputs(frames ? &*frames : nullptr));
        target = snapping.alignPositionWithPixelGrid(snapping.alignPositionWithGuides(target));
        const KEPoint offset{target.x - dragMovingOrigin_.x, target.y - dragMovingOrigin_.y};
        showReadout(KECanvasManipulation::positionText(target), cursor);
        for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
            updateLayerPositionForDragOffset(*model, offset, optionDragging_);
        }
        break;
    }
    case KECanvasGestureState::Ended:
        if (!dragMoving_) {
            return;
        }
        dragMoving_ = false;
        awaitingCopies_ = false;
        duplicateOriginals_.clear();
        staticGuidesMemo_ = {};
        updateGuides();
        if (canvasView_) {
            canvasView_->invalidateOverlay();
        }
        clearReadout();
        if (editor) {
            endGestureUndoGroup();
        }
        startPositions_.clear();
        copyOfOriginal_ = nullptr;
        popDragCursor();
        break;
    default:
        break;
    }
}

void KECanvasController::pushDragCursor(Qt::CursorShape shape) {
    popDragCursor();
    QGuiApplication::setOverrideCursor(shape);
    dragCursorPushed_ = true;
}

void KECanvasController::popDragCursor() {
    if (dragCursorPushed_) {
        dragCursorPushed_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

bool KECanvasController::takeCopies() {
    if (!copyOfOriginal_) {
        return false;
    }
    // Each copy starts where its own original stood: the editor selects the copies in document order,
    // which need not be the order the originals were selected in.
    const KEIdentifierList focused = focus_ ? focus_->selectedPatches() : KEIdentifierList{};
    KEIdentifierList copies;
    std::map<std::uint64_t, KEPoint> starts;
    for (const std::uint64_t original : duplicateOriginals_) {
        const std::uint64_t copy = copyOfOriginal_(original);
        if (copy == 0 || copy == original ||
            std::find(focused.begin(), focused.end(), copy) == focused.end()) {
            return false;
        }
        copies.push_back(copy);
        starts[copy] = startPositions_[original];
    }
    startPositions_ = std::move(starts);
    awaitingCopies_ = false;
    focusLayersInState(copies, selectedStateId_);
    // The canvas focus comes back through the hooks; the copies move from now on.
    focus_ = canvasLayersFocus(copies, selectedStateId_);
    rebuildSelection(false);
    return true;
}

void KECanvasController::writeTyped(KEPoint point, const KECanvasLayerModel& model,
                                    const KECanvasPropertyRef& property, std::uint64_t state) {
    if (!property->isBoundToEntirePort()) {
        setPointValueForSmartAxes(point, model, property, state);
        return;
    }
    const KEPortModelRef target = property->combinerStack()->targetPort();
    const KEValueType type = target ? target->type() : KEValueType::Vec2;
    if (type == KEValueType::Vec2 || type == KEValueType::Vec3) {
        setPointValueForSmartAxes(point, model, property, state);
    } else if (type == KEValueType::Float) {
        setValue(
            KEValue::valueWithFloat(property->axis() == KECanvasPropertyAxis::Horizontal ? point.x : point.y),
            model, property, state);
    }
}

void KECanvasController::updateLayerPositionForDragOffset(const KECanvasLayerModel& model, KEPoint offset,
                                                          bool duplicating) {
    if (model.identifier() == 0 || !model.positionProperty()) {
        return;
    }
    const KEPoint start = startPositions_[model.identifier()];
    writeTyped({start.x + offset.x, start.y + offset.y}, model, model.positionProperty(),
               duplicating ? 0 : selectedStateId_);
}

void KECanvasController::setManipulatedLayerModelIdentifier(std::uint64_t layer) {
    if (layer == manipulatedLayerModelIdentifier_) {
        return;
    }
    manipulatedLayerModelIdentifier_ = layer;
    manipulatedLayerModel_.reset();
    // The other selected layers hide their handles meanwhile.
    if (canvasView_) {
        canvasView_->invalidateOverlay();
    }
}

KECanvasLayerModelRef KECanvasController::manipulatedLayerModel() const {
    if (!manipulatedLayerModel_) {
        for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
            if (model->identifier() == manipulatedLayerModelIdentifier_) {
                manipulatedLayerModel_ = model;
                break;
            }
        }
    }
    return manipulatedLayerModel_;
}

void KECanvasController::resizedLayer(std::uint64_t layer, KERect rect, KECanvasGestureState state,
                                      bool keepAspectRatio, std::optional<KERect> aspectRatioRect,
                                      std::optional<KEPoint> pointer) {
    switch (state) {
    case KECanvasGestureState::Began:
        setManipulatedLayerModelIdentifier(layer);
        if (const KECanvasLayerModelRef model = manipulatedLayerModel(); model && model->sizeProperty()) {
            sizeDragging_ = true;
            if (editor()) {
                editor()->beginUndoGrouping();
            }
        }
        break;
    case KECanvasGestureState::Changed: {
        const KECanvasLayerModelRef model = manipulatedLayerModel();
        const bool radius =
            model && model->sizeProperty() && model->sizeProperty()->typeHint() == KECanvasTypeHint::Radius;
        applyResize((keepAspectRatio || radius) && aspectRatioRect ? *aspectRatioRect : rect, pointer);
        break;
    }
    case KECanvasGestureState::Ended:
        endHandleDrag(sizeDragging_);
        break;
    default:
        break;
    }
}

void KECanvasController::endHandleDrag(bool& dragging) {
    if (!dragging) {
        return;
    }
    dragging = false;
    clearReadout();
    if (editor()) {
        endGestureUndoGroup();
    }
    setManipulatedLayerModelIdentifier(0);
}

void KECanvasController::applyResize(KERect rect, std::optional<KEPoint> pointer) {
    const KECanvasLayerModelRef model = manipulatedLayerModel();
    if (!model || !sizeDragging_ || !model->sizeProperty()) {
        return;
    }
    const std::uint64_t state = selectedStateId_;
    const double scale = model->scaleProperty() ? scaleForProperty(model->scaleProperty(), state) : 1.0;
    const double factor = model->sizeProperty()->typeHint() == KECanvasTypeHint::Radius ? 0.5 : 1.0;
    const double divisor = scale != 0.0 ? scale : 1.0;
    if (!model->positionProperty()) {
        const KEPoint size{rect.size.width / divisor * factor, rect.size.height / divisor * factor};
        setPointValueForSmartAxes(size, *model, model->sizeProperty(), state);
        showReadout(KECanvasManipulation::sizeText({size.x, size.y}), pointer);
        return;
    }
    const KRRenderer* renderer = activeRenderer();
    const KERect parent =
        renderer ? canvasRectFrom(renderer->boundingRectForLayerPatch(focusedLayerIdentifier_, 0)) : KERect{};
    KECanvasSnapping::Inputs inputs;
    inputs.screenScale = screen().scale;
    const KECanvasSnapping snapping(std::move(inputs));
    const KERect aligned = snapping.alignRectWithPixelGrid(
        {{rect.origin.x - parent.origin.x, rect.origin.y - parent.origin.y}, rect.size});
    const KEPoint anchor = pointForProperty(model->anchorProperty(), state, {0.5, 0.5});
    const KEPoint pivot = pointForProperty(model->pivotProperty(), state, {0.5, 0.5});
    const kelvo::viewforge::KRPoint framePoint{aligned.origin.x + aligned.size.width * pivot.x,
                                               aligned.origin.y + aligned.size.height * pivot.y};
    const kelvo::viewforge::KRPoint position = kelvo::viewforge::KRConvertPositionFromCA(
        framePoint, {anchor.x, anchor.y}, {aligned.size.width, aligned.size.height},
        {parent.size.width, parent.size.height}, {pivot.x, pivot.y});
    const KEPoint size{aligned.size.width / divisor * factor, aligned.size.height / divisor * factor};
    writeTyped(size, *model, model->sizeProperty(), state);
    setPointValueForSmartAxes({position.x, position.y}, *model, model->positionProperty(), state);
    showReadout(KECanvasManipulation::sizeText({size.x, size.y}), pointer);
}

void KECanvasController::scaledLayer(std::uint64_t layer, double scale, KECanvasGestureState state) {
    switch (state) {
    case KECanvasGestureState::Began:
        setManipulatedLayerModelIdentifier(layer);
        if (const KECanvasLayerModelRef model = manipulatedLayerModel(); model && model->scaleProperty()) {
            scaleDragging_ = true;
            scaleDraggingStartScale_ = scaleForProperty(model->scaleProperty(), selectedStateId_);
            if (editor()) {
                editor()->beginUndoGrouping();
            }
        }
        break;
    case KECanvasGestureState::Changed:
        if (const KECanvasLayerModelRef model = manipulatedLayerModel();
            scaleDragging_ && model && model->scaleProperty()) {
            setValue(KEValue::valueWithFloat(scale * scaleDraggingStartScale_), *model,
                     model->scaleProperty(), selectedStateId_);
        }
        break;
    case KECanvasGestureState::Ended:
        endHandleDrag(scaleDragging_);
        break;
    default:
        break;
    }
}

void KECanvasController::rotatedLayer(std::uint64_t layer, double rotation, KECanvasGestureState state,
                                      std::optional<KEPoint> pointer) {
    switch (state) {
    case KECanvasGestureState::Began:
        setManipulatedLayerModelIdentifier(layer);
        if (const KECanvasLayerModelRef model = manipulatedLayerModel(); model && model->rotationProperty()) {
            rotationDragging_ = true;
            rotationDraggingStartRotation_ = rotationForProperty(model->rotationProperty(), selectedStateId_);
            showReadout(KECanvasManipulation::rotationText(rotation), pointer);
            if (editor()) {
                editor()->beginUndoGrouping();
            }
        }
        break;
    case KECanvasGestureState::Changed:
        if (const KECanvasLayerModelRef model = manipulatedLayerModel(); model && model->rotationProperty()) {
            const double value = rotation + rotationDraggingStartRotation_;
            showReadout(KECanvasManipulation::rotationText(value), pointer);
            setValueForSingleAxis(value, KECanvasPropertyAxis::Depth, *model, model->rotationProperty(),
                                  selectedStateId_);
        }
        break;
    case KECanvasGestureState::Ended:
        endHandleDrag(rotationDragging_);
        break;
    default:
        break;
    }
}
