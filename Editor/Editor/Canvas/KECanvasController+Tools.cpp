// KECanvasController, tools and text editing: the active tool and its cursor and palette, the layer a tool
// draws (one undo group per tool gesture), and the text field over a text layer.

#include "Canvas/KECanvasController.h"

#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/KECanvasToolPalette.h"
#include "Canvas/KECanvasView.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "SharedViews/KEFonts.h"

#include "Outcome/KELog.h"
#include "Quiltwork/qt_values.h"
#include "Viewforge/renderer.h"

#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>

using kelvo::viewforge::KRRenderer;

// ======== Tools and text editing

void KECanvasController::setCurrentTool(KECanvasToolRef tool) {
    if (tool == currentTool_) {
        return;
    }
    // The Select tool leaves tool mode.
    if (tool && tool->recognizer() == KECanvasToolRecognizerKind::None) {
        tool = nullptr;
    }
    currentTool_ = std::move(tool);
    toolRecognizing_ = false;
    applyToolCursor();
}

KECanvasToolPalette* KECanvasController::toolPalette() {
    KECanvasView* view = canvasView();
    view->invalidateOverlay();
    // A palette a rebuild left over is hidden on its way out.
    for (QWidget* child : view->findChildren<QWidget*>()) {
        auto* palette = dynamic_cast<KECanvasToolPalette*>(child);
        if (palette && !palette->isHidden()) {
            return palette;
        }
    }
    return nullptr;
}

void KECanvasController::applyToolCursor() {
    // The overlay's palette shows the active tool.
    if (canvasView_) {
        canvasView_->invalidateOverlay();
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (currentTool_) {
        shape = currentTool_->recognizer() == KECanvasToolRecognizerKind::Click ? Qt::IBeamCursor
                                                                                : Qt::CrossCursor;
    }
    for (auto& [state, component] : renderComponents_) {
        if (component) {
            component->setCursor(shape);
        }
    }
}

bool KECanvasController::switchToToolForShortcut(const std::string& key) {
    if (key == KECanvasTool::selectTool()->shortcut()) {
        shouldSwitchToTool(nullptr);
        return true;
    }
    if (KECanvasToolRef tool = KECanvasTool::toolForShortcut(key)) {
        shouldSwitchToTool(std::move(tool));
        return true;
    }
    return false;
}

void KECanvasController::keyPressEvent(QKeyEvent* event) {
    if (canvasView_ && editingTextLayer_ == 0 && canvasView_->handleKeyPress(event)) {
        event->accept();
        return;
    }
    // Without the canvas view (a host that places the screens itself) the delete keys come here directly.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        canvasDeleteCurrentPatch();
        event->accept();
        return;
    }
    const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (plain && editingTextLayer_ == 0 && switchToToolForShortcut(event->text().toStdString())) {
        event->accept();
        return;
    }
    KEEditorSurfaceViewController::keyPressEvent(event);
}

KEPatchAndValuesModelRef KECanvasController::libraryPatchWithPrototype(const std::string& prototype) const {
    const KEPatchLibrary* library = patchLibrary();
    if (!library) {
        return nullptr;
    }
    for (const KEPatchAndValuesModelRef& entry : library->prototypesWithKey(prototype)) {
        if (entry) {
            return entry->copyByChangingAllIdentifiersRecursively();
        }
    }
    return nullptr;
}

bool KECanvasController::toolInsertInsertionModel(const KECanvasTool& tool,
                                                  const KEInsertionModelRef& model) {
    if (!currentTool_ || currentTool_.get() != &tool || !editor()) {
        return false;
    }
    editor()->insertInsertionModel(model);
    return true;
}

void KECanvasController::toolDidBeginRecognizing(const KECanvasTool&) {
    // A text edit under way ends first, so that its undo step stays apart from the tool's.
    if (editingTextLayer_ != 0) {
        endTextEditingForLayer(editingTextLayer_);
    }
    if (editor()) {
        editor()->beginUndoGrouping();
    }
}

void KECanvasController::toolDidEndRecognizing(const KECanvasTool& tool) {
    if (!currentTool_ || currentTool_.get() != &tool) {
        KELog("Trying to end recognizing for a non-active tool.");
    }
    setCurrentTool(nullptr);
    sizeDragging_ = false;
    setManipulatedLayerModelIdentifier(0);
    clearReadout();
    if (editor()) {
        endGestureUndoGroup();
    }
}

void KECanvasController::insertToolLayer(const KECanvasTool& tool, std::uint64_t state, KEPoint point,
                                         bool withText) {
    const KEPatchAndValuesModelRef library = libraryPatchWithPrototype(tool.layerPrototype());
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef current = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!library || !current) {
        toolDidEndRecognizing(tool);
        return;
    }
    const KECanvasLayerModelRef model = KECanvasLayerModel::modelWithLayerPatch(library->patch(), nullptr);
    KEPoint content = point;
    if (const KRRenderer* renderer = rendererForState(state)) {
        const kelvo::viewforge::KRPoint converted = renderer->convertPoint({point.x, point.y}, 0, 0);
        content = {converted.x, converted.y};
    }
    KEValuesMap values;
    const auto portOf = [](const KECanvasPropertyRef& property) {
        return property && property->layerPort() ? property->layerPort()->identifier() : 0;
    };
    values[portOf(model->positionProperty())] = KEValue::valueWithFloatVec2({content.x, content.y});
    values[portOf(model->sizeProperty())] = KEValue::valueWithFloatVec2({0.0, 0.0});
    if (withText) {
        values[portOf(model->textProperty())] = KEValue::valueWithString("");
    }
    values.erase(0);
    const KEInsertionModelRef inserted = current->insertPatchFromLibrary(library);
    if (!inserted) {
        toolDidEndRecognizing(tool);
        return;
    }
    KEValuesMap all = inserted->values();
    for (auto& [port, value] : values) {
        all[port] = value;
    }
    // The edit leaves the new layer selected on the canvas, so that it can be sized and its text edited.
    toolInsertInsertionModel(
        tool, KEInsertionModel::modelWithPatch(inserted->patch(), std::move(all),
                                               canvasLayersFocus({library->patch()->identifier()}, state),
                                               inserted->patchesToLayout(), inserted->resources()));
    setToolInteractingLayer(library->patch()->identifier());
    if (withText) {
        if (model->textProperty()) {
            beginTextEditing(model->identifier(), portOf(model->textProperty()));
            toolDidEndRecognizing(tool);
            setToolInteractingLayer(model->identifier());
        } else {
            toolDidEndRecognizing(tool);
        }
    }
}

void KECanvasController::beginTextEditing(std::uint64_t layer, std::uint64_t) {
    // One undo group per edit: a running edit ends before the next begins.
    if (editingTextLayer_ != 0) {
        endTextEditingForLayer(editingTextLayer_);
    }
    if (editor()) {
        editor()->beginUndoGrouping();
    }
    setManipulatedLayerModelIdentifier(layer);
    editingTextLayer_ = layer;
    KECanvasRenderComponent* component = renderComponentForState(selectedStateId_);
    if (!component) {
        return;
    }
    QRect frame;
    if (const KRRenderer* renderer = component->renderer()) {
        const kelvo::viewforge::KRRect rect = renderer->boundingRectForLayerPatch(layer, 0);
        frame = QRectF(rect.x, rect.y, rect.width, rect.height).toAlignedRect();
    }
    if (frame.isEmpty()) {
        // A layer not drawn yet (a Text tool's new one): where the pointer went down.
        frame.moveTopLeft(QPointF(pointerDownPoint_.x, pointerDownPoint_.y).toPoint());
    }
    std::string text;
    // A layer without a font name, or with one this system does not know, types in the overlay's font.
    QFont font = kelvo::quiltwork::QWQtFont(KEFonts::oveCanvasOverlayFont());
    double fontSize = 0.0;
    if (const KECanvasLayerModelRef model = manipulatedLayerModel(); model && model->textProperty()) {
        if (const KEValueRef value = portValueForProperty(model->textProperty(), selectedStateId_)) {
            text = value->stringValue();
        }
        // The layer's own font and size, its input's default when no value is live.
        const auto valueOrDefault = [&](const KECanvasPropertyRef& property) -> KEValueRef {
            if (!property) {
                return nullptr;
            }
            if (KEValueRef value = portValueForProperty(property, selectedStateId_)) {
                return value;
            }
            return property->layerPort() ? property->layerPort()->defaultValue() : nullptr;
        };
        if (const KEValueRef size = valueOrDefault(model->fontSizeProperty())) {
            fontSize = size->floatValue();
        }
        if (const KEValueRef name = valueOrDefault(model->fontNameProperty());
            name && QFontDatabase::hasFamily(QString::fromStdString(name->stringValue()))) {
            font = QFont(QString::fromStdString(name->stringValue()));
        }
    }
    // The screen is in points: a size of 0 means 12 points.
    component->showTextEditor(layer, frame, QString::fromStdString(text), font,
                              fontSize > 0.0 ? fontSize : 12.0);
}

void KECanvasController::changedTextForLayer(const std::string& text, std::uint64_t layer) {
    // The layer named is the one written, whichever layer is being manipulated.
    KECanvasLayerModelRef model;
    for (const KECanvasLayerModelRef& selected : selectedLayerModels_) {
        if (selected->identifier() == layer) {
            model = selected;
        }
    }
    if (!model && currentPatch_) {
        if (const KEPatchModelRef patch = currentPatch_->findPatchWithIdentifier(layer)) {
            model =
                KECanvasLayerModel::modelWithLayerPatch(patch, props_ ? props_->bindingsState() : nullptr);
        }
    }
    if (model && model->textProperty()) {
        setValue(KEValue::valueWithString(text), *model, model->textProperty(), selectedStateId_);
    }
}

void KECanvasController::endTextEditingForLayer(std::uint64_t) {
    if (editingTextLayer_ == 0) {
        return;
    }
    editingTextLayer_ = 0;
    for (auto& [state, component] : renderComponents_) {
        if (component) {
            component->hideTextEditor();
        }
    }
    if (editor()) {
        endGestureUndoGroup();
    }
    // Typing goes back to the canvas's keys.
    makeCanvasViewFirstResponder();
}
