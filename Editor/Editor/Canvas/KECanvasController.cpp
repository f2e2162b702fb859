#include "Canvas/KECanvasController.h"

#include "Canvas/KECanvasReadoutView.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/KECanvasSnapping.h"
#include "Canvas/KECanvasToolPalette.h"
#include "Canvas/KECanvasView.h"
#include "Document/KEDocument.h"
#include "EngineBridge/KEEngineBridge.h"
#include "Graph/KEFloatingOverlayWindow.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KECombinerStack.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Model/KETypeInfo.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Values/KEPortFocusNavigation.h"
#include "Values/KEValueFormatter.h"

#include "Outcome/KELog.h"
#include "Preferences/preferences.h"
#include "Viewforge/geometry.h"
#include "Viewforge/renderer.h"

#include <nlohmann/json.hpp>

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cmath>

using kelvo::viewforge::KRRenderer;

namespace {

// Fill layers cover their parent: the canvas never picks them.
constexpr std::uint64_t kCanvasColorFillBuiltin = 7004;
constexpr std::uint64_t kCanvasGradientFillBuiltin = 7006;

KERect canvasRectFrom(kelvo::viewforge::KRRect rect) { return {{rect.x, rect.y}, {rect.width, rect.height}}; }

const KEPortValues& canvasEmptyValues() {
    static const KEPortValues none;
    return none;
}

// What snapping reads of the selected state's renderer.
class KECanvasRendererFrames final : public KECanvasLayerFrames {
  public:
    explicit KECanvasRendererFrames(const KRRenderer& renderer) : renderer_(renderer) {}
    KESize screenSize() const override { return {renderer_.screenSize().width, renderer_.screenSize().height}; }
    KERect boundingRectForLayerPatch(std::uint64_t layer, std::uint64_t loopIndex) const override {
        return canvasRectFrom(renderer_.boundingRectForLayerPatch(layer, loopIndex));
    }
    KERect boundingRectForLayerPatches(std::span<const std::uint64_t> layers) const override {
        return canvasRectFrom(renderer_.boundingRectForLayerPatches(layers));
    }

  private:
    const KRRenderer& renderer_;
};

// The window's value formatter writes the readout's numbers, as it writes every value shown.
std::string canvasFormatted(const KEValueRef& value, KEValueType type, KEValueSubtype subtype) {
    return KEValueFormatter::stringFromValue(*value, *KETypeInfo::typeInfoWithType(type, subtype));
}

} // namespace

// ======== Plain rules

namespace KECanvasManipulation {

double scaleRatio(KEPoint center, KEPoint start, KEPoint current) {
    const double startDistance = std::hypot(start.x - center.x, start.y - center.y);
    // A drag that starts on the centre has no distance to compare with: no change.
    if (startDistance < 1e-9) {
        return 1.0;
    }
    return std::hypot(current.x - center.x, current.y - center.y) / startDistance;
}

KEPoint readoutLocation(KEPoint cursor, double scale) {
    const double s = scale > 0.0 ? scale : 1.0;
    return {s * std::round(cursor.x / s) + 10.0, s * std::round(cursor.y / s) - 20.0};
}

std::string readoutText(const std::string& formatted) {
    std::string text;
    for (const char c : formatted) {
        if (c == ':') {
            text += "\xE2\x80\x82"; // U+2002 EN SPACE
        } else {
            text += c;
        }
    }
    return text;
}

std::string positionText(KEPoint position) {
    return readoutText(canvasFormatted(KEValue::valueWithFloatVec2({position.x, position.y}),
                                       KEValueType::Vec2, KEFloatSubtype::Position));
}

std::string sizeText(KESize size) {
    return readoutText(canvasFormatted(KEValue::valueWithFloatVec2({size.width, size.height}),
                                       KEValueType::Vec2, KEFloatSubtype::Size));
}

std::string rotationText(double degrees) {
    return readoutText(
        canvasFormatted(KEValue::valueWithFloat(degrees), KEValueType::Float, KEFloatSubtype::Rotation));
}

} // namespace KECanvasManipulation

// ======== Creation

KECanvasController::KECanvasController(KEEditorSurfaceContext context, QWidget* parent)
    : KEEditorSurfaceViewController(std::move(context), parent),
      portValuesManager_(std::make_shared<KEPortValuesManager>()) {
    if (const auto doc = document()) {
        engineBridge_ = doc->engineBridge();
    }
    // The tool keys and Delete reach the canvas once it is clicked.
    setFocusPolicy(Qt::ClickFocus);
}

void KECanvasController::setFocused(bool focused) {
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    if (focused) {
        makeCanvasViewFirstResponder();
    }
}

void KECanvasController::makeCanvasViewFirstResponder() {
    // The text field keeps the keyboard while a layer's text is edited.
    if (editingTextLayer_ == 0) {
        QWidget::setFocus(Qt::OtherFocusReason);
    }
}

KECanvasController::~KECanvasController() {
    popDragCursor();
    overlayWindow_.reset();
    for (auto& [state, component] : renderComponents_) {
        if (component) {
            component->canvas_ = nullptr;
        }
    }
    for (auto& [state, renderer] : renderers_) {
        renderer->tearDown();
    }
}

void KECanvasController::setRenderersRunOnTheirOwn(bool run) { renderersRunOnTheirOwn_ = run; }

// ======== Hooks

void KECanvasController::propsWillChange(const KEGraphPropsRef& props) {
    const KEGraphPropsRef old = props_;
    props_ = props;
    propsChanged(props, old);
}

void KECanvasController::rootWillChange(const KEPatchModelRef& root) {
    root_ = root;
    syncRenderers();
}

void KECanvasController::hoveredLayerWillChange(std::uint64_t layer) {
    hoveredLayer_ = layer;
    syncRenderers();
}

void KECanvasController::deviceWillChange(const KEDeviceDescriptionRef& device) {
    device_ = device;
    syncRenderers();
    for (auto& [state, component] : renderComponents_) {
        if (component) {
            component->screenChanged();
        }
    }
}

void KECanvasController::focusWillChange(const KEEditorFocusRef& focus) {
    const KEEditorFocusRef old = focus_;
    focus_ = focus;
    if (focus && focus->responder() == KEEditorResponder::Canvas &&
        focus->target() == KEEditorFocusTarget::PortValue && editor()) {
        editor()->beginUndoGrouping();
    }
    if (focus && focus->responder() == KEEditorResponder::Canvas &&
        (focus->target() == KEEditorFocusTarget::None || focus->target() == KEEditorFocusTarget::Patches)) {
        makeCanvasViewFirstResponder();
    }
    // The editor hands the focus to its surfaces before the props that carry it: the canvas follows the
    // focus as soon as it has it.
    if (!KEEditorFocus::isEqual(old, focus)) {
        if (focus && focus->selectedCanvasState()) {
            setSelectedStateId(*focus->selectedCanvasState());
        }
        rebuildSelection(true);
        endTextEditingOutsideSelection();
    }
}

void KECanvasController::currentPatchWillChange(const KEPatchModelRef& patch) {
    currentPatch_ = patch;
    const KRRenderer* renderer = activeRenderer();
    needsUpdateAfterRendererFrameId_ = renderer ? renderer->nextFrameNumber() : 0;
    updateLayersToExcludeFromHitTesting(patch);
    manipulatedLayerModel_.reset();
    rebuildSelection(false);
}

void KECanvasController::propsChanged(const KEGraphPropsRef& props, const KEGraphPropsRef& oldProps) {
    const KEEditorFocusRef newFocus = props ? props->focus() : nullptr;
    const KEEditorFocusRef oldFocus = oldProps ? oldProps->focus() : nullptr;
    const bool focusChanged = !KEEditorFocus::isEqual(newFocus, oldFocus);
    const auto values = [](const KEGraphPropsRef& p) { return p ? p->portValues() : nullptr; };
    const bool valuesChanged = values(props) != values(oldProps) &&
                               !(values(props) && values(oldProps) && *values(props) == *values(oldProps));
    // Shared, not copied: the observers of the ports whose values changed hear of them.
    portValuesManager_->shareWithPortValues(values(props));
    if (newFocus && newFocus->selectedCanvasState()) {
        setSelectedStateId(*newFocus->selectedCanvasState());
    }
    if (valuesChanged) {
        const KRRenderer* renderer = activeRenderer();
        needsUpdateAfterRendererFrameId_ = renderer ? renderer->nextFrameNumber() : 0;
    }
    if (focusChanged && newFocus) {
        focus_ = newFocus;
        updateGuides();
        rebuildSelection(!valuesChanged);
        endTextEditingOutsideSelection();
    } else if ((props ? props->bindingsState() : nullptr) != (oldProps ? oldProps->bindingsState() : nullptr)) {
        // New bindings bring new combiner stacks: the selected models follow them.
        rebuildSelection(!valuesChanged);
    }
}

// ======== States and screens

std::vector<KECanvasStateModelRef> KECanvasController::stateModels() const {
    std::vector<KECanvasStateModelRef> states{KECanvasStateModel::startStateModel()};
    if (root_ && root_->editorData() && root_->editorData()->canvasStates()) {
        for (const KECanvasStateModelRef& state : *root_->editorData()->canvasStates()) {
            if (state) {
                states.push_back(state);
            }
        }
    }
    return states;
}

KECanvasView* KECanvasController::canvasView() {
    if (!canvasView_) {
        canvasView_ = new KECanvasView(*this, this);
        canvasView_->setGeometry(rect());
        canvasView_->show();
    }
    return canvasView_;
}

void KECanvasController::resizeEvent(QResizeEvent* event) {
    KEEditorSurfaceViewController::resizeEvent(event);
    if (canvasView_) {
        canvasView_->setGeometry(rect());
    }
}

std::vector<std::uint64_t> KECanvasController::stateIdentifiers() const {
    std::vector<std::uint64_t> states{KECanvasStateModel::startStateModel()->identifier()};
    if (root_ && root_->editorData() && root_->editorData()->canvasStates()) {
        for (const KECanvasStateModelRef& state : *root_->editorData()->canvasStates()) {
            if (state) {
                states.push_back(state->identifier());
            }
        }
    }
    return states;
}

KECanvasScreen KECanvasController::screen() const {
    KECanvasScreen screen{375.0, 667.0, 2.0};
    if (!device_) {
        return screen;
    }
    const nlohmann::json info = device_->serialized();
    const auto size = info.find("screenSize");
    if (size != info.end() && size->is_array() && size->size() == 2 && (*size)[0].is_number()) {
        screen.width = (*size)[0].get<double>();
        screen.height = (*size)[1].get<double>();
    } else if (size != info.end() && size->is_object()) {
        screen.width = size->value("width", screen.width);
        screen.height = size->value("height", screen.height);
    }
    if (const auto scale = info.find("screenScale"); scale != info.end() && scale->is_number()) {
        screen.scale = scale->get<double>();
    }
    return screen;
}

void KECanvasController::syncRenderers() {
    const std::vector<std::uint64_t> states = stateIdentifiers();
    for (auto it = renderers_.begin(); it != renderers_.end();) {
        if (std::find(states.begin(), states.end(), it->first) == states.end()) {
            it->second->tearDown();
            it = renderers_.erase(it);
        } else {
            ++it;
        }
    }
    const KECanvasScreen shown = screen();
    for (const std::uint64_t state : states) {
        auto& renderer = renderers_[state];
        if (!renderer) {
            renderer = std::make_unique<KECanvasStateRenderer>(state, engineBridge_);
            renderer->setRunsOnItsOwn(renderersRunOnTheirOwn_);
            renderer->setFrameHandler([this, state](std::int64_t frame) { canvasRendererUpdated(state, frame); });
            renderer->start();
        }
        renderer->update(root_, shown, hoveredLayer_);
    }
    if (canvasView_) {
        canvasView_->reloadStates();
    }
}

KECanvasStateRenderer* KECanvasController::stateRenderer(std::uint64_t state) const {
    const auto found = renderers_.find(state);
    return found == renderers_.end() ? nullptr : found->second.get();
}

KRRenderer* KECanvasController::rendererForState(std::uint64_t state) const {
    const KECanvasStateRenderer* screen = stateRenderer(state);
    return screen ? screen->renderer() : nullptr;
}

int KECanvasController::renderFrames() {
    int drawn = 0;
    for (auto& [state, renderer] : renderers_) {
        drawn += renderer->renderFrame() ? 1 : 0;
    }
    return drawn;
}

KECanvasRenderComponent* KECanvasController::renderComponentForState(std::uint64_t state) const {
    const auto found = renderComponents_.find(state);
    return found == renderComponents_.end() ? nullptr : found->second.data();
}

void KECanvasController::registerRenderComponent(KECanvasRenderComponent* component) {
    renderComponents_[component->state()] = component;
    applyToolCursor();
}

void KECanvasController::unregisterRenderComponent(KECanvasRenderComponent* component) {
    const auto found = renderComponents_.find(component->state());
    if (found != renderComponents_.end() && (found->second == component || !found->second)) {
        renderComponents_.erase(found);
    }
}

// ======== Coordinates

namespace {

double canvasRoundedToPoint(double value) {
    // Single precision first, as the screen's geometry is; std::round halves away from zero.
    return std::round(static_cast<double>(static_cast<float>(value)));
}

} // namespace

KEPoint KECanvasController::convertPointToSimulatedScreen(KEPoint point, std::uint64_t state) const {
    const KECanvasRenderComponent* component = renderComponentForState(state);
    if (!component || !component->renderer()) {
        KELog("Cannot convert a rect without a renderer");
        return {};
    }
    const QPointF converted =
        component->mapFromGlobal(mapToGlobal(QPointF(point.x, point.y))) / component->displayScale();
    return {canvasRoundedToPoint(converted.x()), canvasRoundedToPoint(converted.y())};
}

KEPoint KECanvasController::convertPointFromSimulatedScreen(KEPoint point, std::uint64_t state) const {
    const KECanvasRenderComponent* component = renderComponentForState(state);
    if (!component || !component->renderer()) {
        KELog("Cannot convert a rect without a renderer");
        return {};
    }
    const QPointF converted =
        mapFromGlobal(component->mapToGlobal(QPointF(point.x, point.y) * component->displayScale()));
    return {converted.x(), converted.y()};
}

KERect KECanvasController::convertRectToSimulatedScreen(KERect rect, std::uint64_t state) const {
    const KECanvasRenderComponent* component = renderComponentForState(state);
    if (!component || !component->renderer()) {
        KELog("Cannot convert a rect without a renderer");
        return {};
    }
    const double scale = component->displayScale();
    const QPointF origin =
        component->mapFromGlobal(mapToGlobal(QPointF(rect.origin.x, rect.origin.y))) / scale;
    return {{origin.x(), origin.y()}, {rect.size.width / scale, rect.size.height / scale}};
}

KERect KECanvasController::convertRectFromSimulatedScreen(KERect rect, std::uint64_t state) const {
    const KECanvasRenderComponent* component = renderComponentForState(state);
    if (!component || !component->renderer()) {
        KELog("Cannot convert a rect without a renderer");
        return {};
    }
    const double scale = component->displayScale();
    const QPointF origin =
        mapFromGlobal(component->mapToGlobal(QPointF(rect.origin.x, rect.origin.y) * scale));
    return {{origin.x(), origin.y()}, {rect.size.width * scale, rect.size.height * scale}};
}

void KECanvasController::canvasRendererUpdated(std::uint64_t state, std::int64_t frameNumber) {
    if (KECanvasRenderComponent* component = renderComponentForState(state)) {
        component->rendererDidDraw();
    }
    if (state != selectedStateId_ || frameNumber > needsUpdateAfterRendererFrameId_) {
        return;
    }
    updateGuides();
    updateSelectedLayerFrames();
}

void KECanvasController::setSelectedStateId(std::uint64_t state) {
    const bool changed = state != selectedStateId_;
    selectedStateId_ = state;
    if (changed && canvasView_) {
        canvasView_->invalidateOverlay();
    }
}

// ======== Selection

const KEEditorFocusRef& KECanvasController::canvasFocus() const { return focus_; }

const KEPortValues& KECanvasController::portValues() const {
    return props_ && props_->portValues() ? *props_->portValues() : canvasEmptyValues();
}

KEIdentifierList KECanvasController::selectedLayerPatchIdentifiers() const {
    const KEEditorFocusRef& focus = canvasFocus();
    if (focus && focus->responder() == KEEditorResponder::Canvas && focus->target() == KEEditorFocusTarget::Patches) {
        return focus->selectedPatches();
    }
    return {};
}

KEIdentifierList KECanvasController::siblingsOfLatestSelection(const KEIdentifierList& identifiers) const {
    if (identifiers.empty() || !currentPatch_ || !currentPatch_->layerHierarchy()) {
        return {};
    }
    const KELayerHierarchyModelRef parent =
        currentPatch_->layerHierarchy()->findParentOfLayerWithIdentifier(identifiers.back());
    if (!parent) {
        return {};
    }
    KEIdentifierList siblings;
    for (const std::uint64_t identifier : identifiers) {
        for (const KELayerHierarchyModelRef& sublayer : parent->sublayers()) {
            if (sublayer && sublayer->identifier() == identifier) {
                siblings.push_back(identifier);
                break;
            }
        }
    }
    return siblings;
}

void KECanvasController::rebuildSelection(bool refreshFrames) {
    const KEIdentifierList selected = selectedLayerPatchIdentifiers();
    const KEIdentifierList siblings = siblingsOfLatestSelection(selected);
    std::vector<KECanvasLayerModelRef> models;
    if (currentPatch_) {
        const KEPortBindingsStateRef bindings = props_ ? props_->bindingsState() : nullptr;
        for (const KEPatchModelRef& patch : currentPatch_->findPatchesWithIdentifiers(siblings)) {
            if (patch) {
                models.push_back(KECanvasLayerModel::modelWithLayerPatch(patch, bindings));
            }
        }
    }
    selectedLayerModels_ = std::move(models);
    manipulatedLayerModel_.reset();
    const KEEditorFocusRef& focus = canvasFocus();
    if (focus && focus->responder() == KEEditorResponder::Canvas) {
        updateCurrentFocusForSelectedLayerModels(selected);
    } else {
        invalidateCurrentFocus();
    }
    selectedLayerIdsWithPositionProperty_.clear();
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        if (model->positionProperty()) {
            selectedLayerIdsWithPositionProperty_.push_back(model->identifier());
        }
    }
    if (refreshFrames) {
        updateSelectedLayerFrames();
    }
}

void KECanvasController::endTextEditingOutsideSelection() {
    const KEIdentifierList selected = selectedLayerPatchIdentifiers();
    if (editingTextLayer_ != 0 && std::find(selected.begin(), selected.end(), editingTextLayer_) == selected.end()) {
        endTextEditingForLayer(editingTextLayer_);
    }
}

void KECanvasController::updateCurrentFocusForSelectedLayerModels(const KEIdentifierList& identifiers) {
    // Clearing the selection keeps the selection parent.
    if (focusedLayerIdentifier_ != 0 && identifiers.size() <= 1 && (identifiers.empty() || identifiers[0] == 0)) {
        return;
    }
    if (!currentPatch_ || !currentPatch_->layerHierarchy()) {
        focusedLayerIdentifier_ = 0;
        return;
    }
    std::set<std::uint64_t> parents;
    std::uint64_t last = 0;
    for (const std::uint64_t identifier : identifiers) {
        if (const KELayerHierarchyModelRef parent =
                currentPatch_->layerHierarchy()->findParentOfLayerWithIdentifier(identifier)) {
            parents.insert(parent->identifier());
            last = parent->identifier();
        }
    }
    // The tree's own node stands for the top level.
    const std::uint64_t top = currentPatch_->layerHierarchy()->identifier();
    focusedLayerIdentifier_ = parents.empty() || last == top ? 0 : last;
}

void KECanvasController::updateSelectedLayerFrames() {
    const KRRenderer* renderer = activeRenderer();
    selectedLayerFrames_.clear();
    unionSelectionRect_ = {};
    focusedParentLayerFrame_ = {};
    if (!renderer) {
        for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
            selectedLayerFrames_[model->identifier()] = {};
        }
        return;
    }
    unionSelectionRect_ = canvasRectFrom(renderer->boundingRectForLayerPatches(selectedLayerIdsWithPositionProperty_));
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        selectedLayerFrames_[model->identifier()] = canvasRectFrom(renderer->boundingRectForLayerPatch(model->identifier(), 0));
    }
    if (focusedLayerIdentifier_ != 0) {
        focusedParentLayerFrame_ = canvasRectFrom(renderer->boundingRectForLayerPatch(focusedLayerIdentifier_, 0));
    }
    if (canvasView_) {
        canvasView_->invalidateOverlay();
    }
}

KECanvasSnapping::Inputs KECanvasController::snappingInputs(const KECanvasLayerFrames* frames) const {
    KECanvasSnapping::Inputs inputs;
    inputs.renderer = frames;
    inputs.layerHierarchy = currentPatch_ ? currentPatch_->layerHierarchy() : nullptr;
    inputs.selectionParent = focusedLayerIdentifier_;
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        inputs.selectedLayers.push_back(model->identifier());
    }
    inputs.selectedLayersWithPositionProperty = selectedLayerIdsWithPositionProperty_;
    inputs.dragMoving = dragMoving_;
    inputs.screenScale = screen().scale;
    inputs.showAllGuides = kelvo::preferences::KEPreferences::showAllGuides();
    return inputs;
}

void KECanvasController::updateGuides() {
    std::vector<KECanvasGuideModel> guides;
    if (dragMoving_) {
        std::optional<KECanvasRendererFrames> frames;
        if (const KRRenderer* renderer = activeRenderer()) {
            frames.emplace(*renderer);
        }
        guides = KECanvasSnapping(snappingInputs(frames ? &*frames : nullptr)).visibleGuides();
    }
    if (guides != visibleGuides_) {
        visibleGuides_ = std::move(guides);
        if (canvasView_) {
            canvasView_->invalidateOverlay();
        }
    }
}

void KECanvasController::updateLayersToExcludeFromHitTesting(const KEPatchModelRef& patch) {
    layersToExcludeFromHitTesting_.clear();
    if (!patch) {
        return;
    }
    for (const KEPatchModelRef& fill : patch->recursiveSubpatchesPassingTest([](const KEPatchModel& p) {
             return p.builtin() == kCanvasColorFillBuiltin || p.builtin() == kCanvasGradientFillBuiltin;
         })) {
        layersToExcludeFromHitTesting_.insert(fill->identifier());
    }
}

KEEditorFocusRef KECanvasController::canvasLayersFocus(const KEIdentifierList& layers, std::uint64_t state) {
    if (layers.empty()) {
        return KEEditorFocus::canvasState(state);
    }
    return KEEditorFocus::focusWithResponder(KEEditorResponder::Canvas, KEEditorFocusTarget::Patches, layers, 0,
                                             KENotFound)
        ->hackAddCanvasStateIfNoneSelected(state);
}

void KECanvasController::focusLayersInState(const KEIdentifierList& layers, std::uint64_t state) {
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->setFocus(canvasLayersFocus(layers, state));
    }
}

void KECanvasController::popFocusToParentOfFocusAndUpdateSelection(std::uint64_t layer, std::uint64_t state) {
    KEIdentifierList selection;
    const KELayerHierarchyModelRef parent = currentPatch_ && currentPatch_->layerHierarchy()
                                                ? currentPatch_->layerHierarchy()->findParentOfLayerWithIdentifier(layer)
                                                : nullptr;
    if (parent && parent->identifier() != currentPatch_->layerHierarchy()->identifier()) {
        focusedLayerIdentifier_ = parent->identifier();
        selection = {layer};
    } else {
        focusedLayerIdentifier_ = 0;
        if (parent) {
            selection = {layer};
        }
    }
    focusLayersInState(selection, state);
}

void KECanvasController::convertSelectionIntoFocus(std::uint64_t layer, std::uint64_t state) {
    focusedLayerIdentifier_ = layer;
    focusLayersInState({}, state);
}

void KECanvasController::invalidateCurrentFocus() {
    focusedLayerIdentifier_ = 0;
    focusedParentLayerFrame_ = {};
}

void KECanvasController::performSelectionModel(const KECanvasSelectionModel& model) {
    if (model.shouldPopSelectionParent()) {
        popFocusToParentOfFocusAndUpdateSelection(focusedLayerIdentifier_, model.stateToFocus());
    } else if (model.layerModelToPromoteToParentSelection() != 0) {
        convertSelectionIntoFocus(model.layerModelToPromoteToParentSelection(), model.stateToFocus());
    } else if (model.layersToFocus()) {
        focusLayersInState(*model.layersToFocus(), model.stateToFocus());
    }
}

void KECanvasController::mouseDownInEmptyArea() {
    invalidateCurrentFocus();
    makeCanvasViewFirstResponder();
    if (editor()) {
        editor()->focusCanvas();
    }
}

void KECanvasController::canvasDeleteCurrentPatch() {
    // The editor's delete removes selected layers; it knows no canvas state, so a state selected alone is
    // deleted here.
    deleteCurrentSelection();
}

void KECanvasController::deleteCurrentSelection() {
    const KEEditorFocusRef& focus = canvasFocus();
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    if (focus && focus->responder() == KEEditorResponder::Canvas && focus->selectedPatches().empty() &&
        focus->selectedCanvasState().value_or(0) != 0) {
        if (const KEInsertionModelRef model = editor->currentPatchInsertionModel()) {
            editor->insertInsertionModel(model->deleteCanvasState(*focus->selectedCanvasState(), portValues().toMap()));
        }
        return;
    }
    editor->deleteSelection();
}

// ======== Values per state

KEPortModelRef KECanvasController::portModelForCombinerStack(const KECombinerStackRef& stack,
                                                             std::uint64_t state) const {
    return stack ? stack->portToWriteValueForState(state) : nullptr;
}

KEValueRef KECanvasController::portValueForProperty(const KECanvasPropertyRef& property, std::uint64_t state) const {
    if (!property) {
        return nullptr;
    }
    KEPortModelRef port = portModelForCombinerStack(property->combinerStack(), state);
    if (!port) {
        port = property->layerPort();
    }
    if (port) {
        const auto found = portValues().find(port->identifier());
        return found == portValues().end() ? nullptr : found->second;
    }
    return property->defaultValueForAxis(property->axis(), portValues());
}

double KECanvasController::portValueForAxis(KECanvasPropertyAxis axis, const KECanvasPropertyRef& property,
                                            double fallback, std::uint64_t state) const {
    if (!property) {
        return fallback;
    }
    KEPortModelRef port = portModelForCombinerStack(property->combinerStackForAxis(axis), state);
    // A property bound to the whole port keeps every axis in its one stack: outside the start state, the
    // state's own combiner holds the vector. Reading the layer input instead would give the start state's
    // value, and a second move in the state would start from there.
    if (!port && state != 0 && property->isBoundToEntirePort() && axis != KECanvasPropertyAxis::WholePort &&
        axis != KECanvasPropertyAxis::LoneNumber) {
        port = portModelForCombinerStack(property->combinerStack(), state);
    }
    if (port) {
        const auto found = portValues().find(port->identifier());
        if (found == portValues().end() || !found->second) {
            return 0.0;
        }
        // A whole-port stack's port holds the vector: read the axis's component.
        if (property->isBoundToEntirePort() && axis != KECanvasPropertyAxis::LoneNumber &&
            found->second->type() != KEValueType::Float) {
            return found->second->valueForComponentIndex(static_cast<std::size_t>(axis) - 1);
        }
        return found->second->floatValue();
    }
    const KEValueRef value = property->defaultValueForAxis(axis, portValues());
    return value ? value->floatValue() : fallback;
}

KEPoint KECanvasController::pointForProperty(const KECanvasPropertyRef& property, std::uint64_t state,
                                             KEPoint fallback) const {
    return {portValueForAxis(KECanvasPropertyAxis::Horizontal, property, fallback.x, state),
            portValueForAxis(KECanvasPropertyAxis::Vertical, property, fallback.y, state)};
}

double KECanvasController::scaleForProperty(const KECanvasPropertyRef& property, std::uint64_t state) const {
    KEValueRef value = portValueForProperty(property, state);
    if (!value && property && property->layerPort()) {
        value = property->layerPort()->defaultValue();
    }
    return value ? value->floatValue() : 1.0;
}

double KECanvasController::rotationForProperty(const KECanvasPropertyRef& property, std::uint64_t state) const {
    return portValueForAxis(KECanvasPropertyAxis::Depth, property, 0.0, state);
}

void KECanvasController::setPointValueForSmartAxes(KEPoint point, const KECanvasLayerModel& model,
                                                   const KECanvasPropertyRef& property, std::uint64_t state) {
    if (property && property->isBoundToEntirePort() && state != 0 &&
        !portModelForCombinerStack(property->combinerStack(), state)) {
        insertCombinerForValue(KEValue::valueWithFloatVec2({point.x, point.y}), model, property, state);
        return;
    }
    if (property && property->isBoundToEntirePort() &&
        (state == 0 || !property->combinerStack()->orderedCombiners().empty())) {
        setValue(KEValue::valueWithFloatVec2({point.x, point.y}), model, property, state);
        return;
    }
    setValueForSingleAxis(point.x, KECanvasPropertyAxis::Horizontal, model, property, state);
    setValueForSingleAxis(point.y, KECanvasPropertyAxis::Vertical, model, property, state);
}

void KECanvasController::setValueForSingleAxis(double value, KECanvasPropertyAxis axis, const KECanvasLayerModel& model,
                                               const KECanvasPropertyRef& property, std::uint64_t state) {
    if (!property) {
        return;
    }
    if (axis != KECanvasPropertyAxis::Horizontal && axis != KECanvasPropertyAxis::Vertical &&
        axis != KECanvasPropertyAxis::Depth) {
        if (property->isBoundToEntirePort()) {
            (void)KEAssert(false, "Not for use with multiple values");
        }
        KELog("Can't set this axis " + std::to_string(static_cast<int>(axis)));
        return;
    }
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    const std::size_t component = static_cast<std::size_t>(axis) - 1;
    if (property->isBoundToEntirePort()) {
        // One component of the vector port that holds the state's value.
        KEPortModelRef port = portModelForCombinerStack(property->combinerStack(), state);
        if (!port && state != 0) {
            KEValueRef whole = portValueForProperty(property, 0);
            KEFloatVec2 vector = whole ? whole->floatVec2Value() : KEFloatVec2{};
            if (axis == KECanvasPropertyAxis::Horizontal) {
                vector.x = value;
            } else if (axis == KECanvasPropertyAxis::Vertical) {
                vector.y = value;
            } else {
                return;
            }
            insertCombinerForValue(KEValue::valueWithFloatVec2(vector), model, property, state);
            return;
        }
        if (!port) {
            port = property->layerPort();
        }
        if (port && port->type() == KEValueType::Float) {
            editor->setValue(KEValue::valueWithFloat(value), port->identifier());
        } else if (port) {
            editor->setValue(value, component, port->identifier());
        }
        return;
    }
    if (const KEPortModelRef port = portModelForCombinerStack(property->combinerStackForAxis(axis), state)) {
        editor->setValue(KEValue::valueWithFloat(value), port->identifier());
    }
}

void KECanvasController::setValue(const KEValueRef& value, const KECanvasLayerModel& model,
                                  const KECanvasPropertyRef& property, std::uint64_t state) {
    if (!KEAssert(property != nullptr, "Property should be non-nil here") ||
        !KEAssert(property->combinerStack() != nullptr, "Must have a combiner stack even if empty")) {
        return;
    }
    KEPortModelRef port = portModelForCombinerStack(property->combinerStack(), state);
    if (!port && state != 0) {
        insertCombinerForValue(value, model, property, state);
        return;
    }
    if (!port) {
        port = property->layerPort();
    }
    if (port && editor()) {
        editor()->setValue(value, port->identifier());
    }
}

void KECanvasController::endGestureUndoGroup() {
    // A gesture asks for at most one combiner per input and state.
    pendingCombiners_.clear();
    if (editor()) {
        editor()->endUndoGrouping();
    }
}

void KECanvasController::insertCombinerForValue(const KEValueRef& value, const KECanvasLayerModel& model,
                                                const KECanvasPropertyRef& property, std::uint64_t state) {
    // A state without a combiner of its own gets one; writing to the layer input instead would change the
    // start state's value. Until the new combiner shows in the layer's model, the gesture's later values
    // for it wait.
    KEEditorControllerInterface* editor = this->editor();
    const KECombinerStackRef& stack = property->combinerStack();
    const KEPortModelRef target = stack ? stack->targetPort() : nullptr;
    if (!editor || !target || !patchLibrary()) {
        return;
    }
    const std::pair<std::uint64_t, std::uint64_t> key{target->identifier(), state};
    if (pendingCombiners_.contains(key)) {
        return;
    }
    const KEInsertionModelRef current = editor->currentPatchInsertionModel();
    if (!current) {
        return;
    }
    KEValueRef base = portValueForProperty(property, 0);
    if (!base) {
        base = target->defaultValue();
    }
    const KECombinerInsertion inserted = current->insertCombinerForState(
        state, *stack, target->name(), value, base, model.identifier(), target->typeInfo(), *patchLibrary(), {0.0, 0.0});
    if (inserted.model && inserted.combiner) {
        pendingCombiners_.insert(key);
        // The selection on the canvas stays as it is.
        const KEInsertionModelRef& made = inserted.model;
        editor->insertInsertionModel(KEInsertionModel::modelWithPatch(
            made->patch(), made->values(), canvasLayersFocus(selectedLayerPatchIdentifiers(), state),
            made->patchesToLayout(), made->resources()));
    }
}

void KECanvasController::updateSelectionWithOpacity(double opacity) {
    if (editor()) {
        editor()->beginUndoGrouping();
    }
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        if (model->opacityProperty()) {
            setValue(KEValue::valueWithFloat(opacity), *model, model->opacityProperty(), selectedStateId_);
        }
    }
    if (editor()) {
        endGestureUndoGroup();
    }
}

void KECanvasController::moveCurrentPatchByAmount(KESize amount) {
    if (editor()) {
        editor()->beginUndoGrouping();
    }
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        if (!model->positionProperty()) {
            continue;
        }
        const KEPoint position = pointForProperty(model->positionProperty(), selectedStateId_, {0.0, 0.0});
        setPointValueForSmartAxes({position.x + amount.width, position.y + amount.height}, *model,
                                  model->positionProperty(), selectedStateId_);
    }
    if (editor()) {
        endGestureUndoGroup();
    }
}

// ======== Manipulation

void KECanvasController::showReadout(const std::string& text, std::optional<KEPoint> cursor) {
    readout_ = {text, cursor ? KECanvasManipulation::readoutLocation(*cursor, screen().scale) : KEPoint{},
                true};
    setOverlayText(text);
    placeReadout(cursor);
}

void KECanvasController::clearReadout() {
    readout_ = {};
    setOverlayText("");
}

KECanvasReadoutView* KECanvasController::readoutView() const {
    return overlayWindow_ ? floatingHost_.data() : nullptr;
}

void KECanvasController::setOverlayText(const std::string& text) {
    if (text.empty()) {
        if (overlayWindow_) {
            overlayWindow_->hide();
            overlayWindow_.reset();
        }
        return;
    }
    if (!overlayWindow_) {
        auto* host = new KECanvasReadoutView;
        overlayWindow_ = std::make_unique<KEFloatingOverlayWindow>(this, host);
        if (!overlayWindow_->overlayView()) {
            // No window to show it over.
            delete host;
            overlayWindow_.reset();
            return;
        }
        floatingHost_ = host;
        overlayWindow_->show();
    }
    if (floatingHost_) {
        floatingHost_->setText(text);
    }
}

void KECanvasController::placeReadout(std::optional<KEPoint> cursor) {
    QWidget* overlay = overlayWindow_ ? overlayWindow_->overlayView() : nullptr;
    if (!overlay || !floatingHost_) {
        return;
    }
    // The pointer of a gesture on a state's screen; else wherever the pointer is.
    QPointF global = QCursor::pos();
    if (const KECanvasRenderComponent* component = renderComponentForState(selectedStateId_);
        component && cursor) {
        // The cursor is in the screen's points; the component stands magnified on the canvas.
        global = component->mapToGlobal(QPointF(cursor->x, cursor->y) * component->displayScale());
    }
    const QPointF local = floatingHost_->mapFromGlobal(global);
    const KEPoint place = KECanvasManipulation::readoutLocation({local.x(), local.y()}, overlay->devicePixelRatioF());
    floatingHost_->setMouseLocation({place.x, place.y});
}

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
        setValue(KEValue::valueWithFloat(property->axis() == KECanvasPropertyAxis::Horizontal ? point.x : point.y),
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
        const bool radius = model && model->sizeProperty() &&
                            model->sizeProperty()->typeHint() == KECanvasTypeHint::Radius;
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
            setValue(KEValue::valueWithFloat(scale * scaleDraggingStartScale_), *model, model->scaleProperty(),
                     selectedStateId_);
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
        if (dragSelecting_) {
            // The band starts on a device pixel; a coordinate that is not finite starts at 0.
            KECanvasSnapping::Inputs inputs;
            inputs.screenScale = screen().scale;
            const KEPoint aligned = KECanvasSnapping(std::move(inputs)).alignPositionWithPixelGrid(pointerDownPoint_);
            dragSelectionOrigin_ = {std::isfinite(aligned.x) ? aligned.x : 0.0, std::isfinite(aligned.y) ? aligned.y : 0.0};
        }
    }
    if (dragMoving_) {
        draggedLayers(translation, gesture, duplicate, point);
        return;
    }
    if (!dragSelecting_) {
        return;
    }
    dragSelectionRect_ = {{std::min(point.x, dragSelectionOrigin_.x), std::min(point.y, dragSelectionOrigin_.y)},
                          {std::abs(point.x - dragSelectionOrigin_.x), std::abs(point.y - dragSelectionOrigin_.y)}};
    if (gesture == KECanvasGestureState::Ended) {
        dragSelecting_ = false;
        dragSelectionRect_ = {};
    } else if (const KRRenderer* renderer = rendererForState(state)) {
        const auto chains = renderer->hitTestLayerPatchAndAncestorsForEditingInRect(
            {dragSelectionRect_.origin.x, dragSelectionRect_.origin.y, dragSelectionRect_.size.width,
             dragSelectionRect_.size.height},
            currentSelection_->hitTestParentForSelection(), 0,
            [this](std::uint64_t layer) { return !layersToExcludeFromHitTesting_.contains(layer); });
        performSelectionModel(
            currentSelection_->mouseDragSelectUpdatedSelectionModelWithHitTestResults(chains));
    }
    // The overlay draws the band as it stands now, whether or not the selection changed.
    if (canvasView_) {
        canvasView_->invalidateOverlay();
    }
}

void KECanvasController::mouseUpInState(std::uint64_t state, KEPoint point) {
    if (currentTool_ && currentTool_->recognizer() == KECanvasToolRecognizerKind::DrawRectangle && toolRecognizing_) {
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

// ======== State commands and drops

void KECanvasController::canvasAddState(bool kinetic) {
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !patchLibrary()) {
        return;
    }
    KECanvasStateModelRef basedOn;
    if (currentPatch_ && currentPatch_->editorData() && currentPatch_->editorData()->canvasStates()) {
        for (const KECanvasStateModelRef& state : *currentPatch_->editorData()->canvasStates()) {
            if (state && state->identifier() == selectedStateId_) {
                basedOn = state;
                break;
            }
        }
    }
    const std::string_view key = kinetic ? "lattix.kineticSwitch" : "builtin.switch";
    if (const KEInsertionModelRef added = model->addNewCanvasStateWithSwitchAnimation(key, basedOn, *patchLibrary())) {
        editor->insertInsertionModel(added);
    }
}

void KECanvasController::selectCanvasState(std::uint64_t state) {
    if (editor()) {
        editor()->focusCanvasState(state);
    }
}

void KECanvasController::beginRenamingState(std::uint64_t) {
    if (editor() && !renamingState_) {
        renamingState_ = true;
        editor()->beginUndoGrouping();
    }
}

void KECanvasController::changedNameForState(const std::string& name, std::uint64_t state,
                                             const KEPatchModelRef& switchModel) {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    if (switchModel) {
        editor->insertInsertionModel(KEInsertionModel::modelWithPatch(switchModel->modelByChangingName(name), {},
                                                                      nullptr, std::nullopt, {}));
    }
    const KEInsertionModelRef model = editor->currentPatchInsertionModel();
    if (!model || !model->patch() || !model->patch()->editorData()) {
        return;
    }
    if (const KEPatchEditorDataRef renamed = model->patch()->editorData()->modelByRenamingCanvasState(state, name)) {
        editor->insertInsertionModel(KEInsertionModel::modelWithPatch(
            model->patch()->modelByApplyingEditorData(renamed), {}, KEEditorFocus::canvas(), std::nullopt, {}));
    }
}

void KECanvasController::endRenamingState() {
    if (editor() && renamingState_) {
        renamingState_ = false;
        endGestureUndoGroup();
        editor()->focusCanvas();
    }
}

void KECanvasController::changedNameForArtboard(const std::string& name, std::uint64_t artboard) {
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch()) {
        return;
    }
    if (const KEPatchModelRef found = model->patch()->findPatchWithIdentifier(artboard)) {
        editor->insertInsertionModel(
            model->insertionModelWithPatch(model->patch()->modelWithUpdate(found->modelByChangingName(name))));
    }
}

void KECanvasController::addedResourceFiles(std::uint64_t state, const std::vector<std::string>& paths,
                                            std::uint8_t type, KEPoint point, bool live) {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    editor->focusCanvasState(state);
    KEPoint content;
    if (const KRRenderer* renderer = rendererForState(state)) {
        const kelvo::viewforge::KRPoint converted = renderer->convertPoint({point.x, point.y}, 0, 0);
        content = {converted.x, converted.y};
    }
    editor->addResourcesFromFilesAsLayers(paths, live, type, content);
}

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
        shape = currentTool_->recognizer() == KECanvasToolRecognizerKind::Click ? Qt::IBeamCursor : Qt::CrossCursor;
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

bool KECanvasController::toolInsertInsertionModel(const KECanvasTool& tool, const KEInsertionModelRef& model) {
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
    toolInsertInsertionModel(tool, KEInsertionModel::modelWithPatch(
                                       inserted->patch(), std::move(all),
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
    QFont font = component->font();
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
        if (const KEValueRef name = valueOrDefault(model->fontNameProperty()); name && !name->stringValue().empty()) {
            font.setFamily(QString::fromStdString(name->stringValue()));
        }
    }
    // The screen is in points: a size of 0 means 12 points.
    component->showTextEditor(layer, frame, QString::fromStdString(text), font, fontSize > 0.0 ? fontSize : 12.0);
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
            model = KECanvasLayerModel::modelWithLayerPatch(patch, props_ ? props_->bindingsState() : nullptr);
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

// ======== Port values edited on the canvas

void KECanvasController::valueDidBeginEditing(std::uint64_t patch, std::uint64_t port) {
    // The canvas focus on a port value opens the undo group (focusWillChange).
    if (editor()) {
        editor()->focusCanvasPortValue(port, patch);
    }
}

void KECanvasController::valueDidBeginEditing(std::uint64_t patch, std::uint64_t port, std::uint64_t subport) {
    if (editor()) {
        editor()->focusCanvasSubportValue(subport, port, patch);
    }
}

void KECanvasController::valueDidBeginScrubbing(std::uint64_t, std::uint64_t) {
    if (!editor() || scrubbing_) {
        return;
    }
    scrubbing_ = true;
    editor()->beginUndoGrouping();
    QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
}

void KECanvasController::valueDidEndScrubbing(std::uint64_t, std::uint64_t) {
    if (!scrubbing_) {
        return;
    }
    scrubbing_ = false;
    QGuiApplication::restoreOverrideCursor();
    endGestureUndoGroup();
}

void KECanvasController::valueDidBeginEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                              std::uint64_t port) {
    valueDidBeginEditing(patch, port);
}

void KECanvasController::valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                                     std::uint64_t port, std::uint64_t subport) {
    valueDidBeginEditing(patch, port, subport);
}

void KECanvasController::valueShouldEndEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) {
    valueShouldEndEditing();
}

void KECanvasController::valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent*, bool forward,
                                                              std::uint64_t, std::uint64_t) {
    const kelvo::quiltwork::QWComponentLayout* layout = portValuesLayout_ ? portValuesLayout_() : nullptr;
    if (!layout || !editor()) {
        return;
    }
    const KEComponentIndexPathRef next = findNextEditingPortInDirection(
        canvasFocus(), currentPatch_, forward ? KEPortTabbingDirection::Forward : KEPortTabbingDirection::Backward,
        *layout);
    if (next) {
        editor()->focusCanvasPortValue(next->port(), next->patch());
    }
}

void KECanvasController::valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                                std::uint64_t port) {
    valueDidBeginScrubbing(patch, port);
}

void KECanvasController::valueDidEndScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                              std::uint64_t port) {
    valueDidEndScrubbing(patch, port);
}

void KECanvasController::valueComponentChanged(const kelvo::quiltwork::QWComponent*, const KEValueRef& value,
                                               std::uint64_t, std::uint64_t port) {
    valueComponentChanged(value, port);
}

void KECanvasController::valueDidTapLabel(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t,
                                          std::int64_t) {}

void KECanvasController::valueComponentChangedComponent(const kelvo::quiltwork::QWComponent*, double,
                                                        const KEValueRef& value, std::uint64_t,
                                                        std::uint64_t port, std::uint64_t) {
    valueComponentChanged(value, port);
}

void KECanvasController::valueShouldEndEditing() {
    // Leaving the port value focus closes the edit's undo group in the editor.
    if (editor()) {
        editor()->focusCanvasState(selectedStateId_);
    }
}

void KECanvasController::valueComponentChanged(const KEValueRef& value, std::uint64_t port) {
    if (value && editor()) {
        editor()->setValue(value, port);
    }
}

void KECanvasController::mouseDoubleClickedInState(std::uint64_t state, KEPoint point) {
    const std::uint64_t parent = currentSelection_ ? currentSelection_->hitTestParentForSelection() : 0;
    KECanvasHitTestChain chain;
    if (const KRRenderer* renderer = rendererForState(state)) {
        chain = renderer->hitTestLayerPatchAndAncestorsForEditing(
            {point.x, point.y}, parent, 0,
            [this](std::uint64_t layer) { return !layersToExcludeFromHitTesting_.contains(layer); });
    }
    KECanvasSelection selection = KECanvasSelection::newWithSelectionState(state, selectedStateId_, 0, std::nullopt,
                                                                           focusedLayerIdentifier_, currentPatch_);
    const KECanvasSelectionModel model = selection.mouseDownSelectionModelWithHitTestResults(chain);
    if (!model.layersToFocus() || model.layersToFocus()->empty()) {
        return;
    }
    const std::uint64_t layer = model.layersToFocus()->front();
    for (const KECanvasLayerModelRef& selected : selectedLayerModels_) {
        if (selected->identifier() == layer && selected->textProperty() && selected->textProperty()->layerPort()) {
            beginTextEditing(layer, selected->textProperty()->layerPort()->identifier());
            return;
        }
    }
}
