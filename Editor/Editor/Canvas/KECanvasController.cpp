// KECanvasController: creation, the surface's hooks, the states' screens, coordinates between the canvas
// and a screen, and the selection with its selection parent and frames. The other parts of the class are
// in KECanvasController+*.cpp: values per state, manipulation, readout, pointer routing, state commands and
// drops, tools and text editing, port values edited on the canvas.

#include "Canvas/KECanvasController.h"

#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/KECanvasRendererFrames.h"
#include "Canvas/KECanvasSnapping.h"
#include "Canvas/KECanvasView.h"
#include "Document/KEDocument.h"
#include "EngineBridge/KEEngineBridge.h"
#include "Graph/KEFloatingOverlayWindow.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Operations/KEInsertionModel.h"
#include "Values/KEValueFormatter.h"

#include "Outcome/KELog.h"
#include "Preferences/preferences.h"
#include "Viewforge/renderer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using kelvo::viewforge::KRRenderer;

namespace {

// Fill layers cover their parent: the canvas never picks them.
constexpr std::uint64_t kCanvasColorFillBuiltin = 7004;
constexpr std::uint64_t kCanvasGradientFillBuiltin = 7006;

const KEPortValues& canvasEmptyValues() {
    static const KEPortValues none;
    return none;
}

} // namespace

// ======== Creation

KECanvasController::KECanvasController(KEEditorSurfaceContext context, QWidget* parent)
    : KEEditorSurfaceViewController(std::move(context), parent),
      portValuesManager_(std::make_shared<KEPortValuesManager>()) {
    if (const auto doc = document()) {
        engineBridge_ = doc->engineBridge();
    }
    // The tool keys and Delete reach the canvas once it is clicked.
    setFocusPolicy(Qt::ClickFocus);
    showAllGuides_ = kelvo::preferences::KEPreferences::showAllGuides();
    showAllGuidesToken_ = kelvo::preferences::KEPreferences::observe(
        kelvo::preferences::KEPreferenceKey::showAllGuides, [this] {
            // On this thread when the change is made here; a change made elsewhere is read on it.
            QMetaObject::invokeMethod(
                this, [this] { showAllGuides_ = kelvo::preferences::KEPreferences::showAllGuides(); });
        });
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

std::shared_ptr<KEValueFormatter> KECanvasController::componentValueFormatter() const {
    if (std::shared_ptr<KEValueFormatter> formatter = valueFormatter()) {
        return formatter;
    }
    if (!ownValueFormatter_) {
        // Typed expressions name the device's screen ("w/5"), as they do with the editor's formatter.
        ownValueFormatter_ = std::make_shared<KEValueFormatter>();
        ownValueFormatter_->updateDeviceConstants(screen_.width, screen_.height, screen_.scale);
    }
    return ownValueFormatter_;
}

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
    screen_ = screenOf(device);
    if (ownValueFormatter_) {
        ownValueFormatter_->updateDeviceConstants(screen_.width, screen_.height, screen_.scale);
    }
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

KECanvasScreen KECanvasController::screenOf(const KEDeviceDescriptionRef& device) {
    KECanvasScreen screen;
    if (!device) {
        return screen;
    }
    const nlohmann::json info = device->serialized();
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
    if (state == selectedStateId_) {
        showHeldReadout();
    }
    if (state != selectedStateId_ || frameNumber > needsUpdateAfterRendererFrameId_) {
        return;
    }
    // The guides and the selection's frames both follow the frame drawn: the overlay is rebuilt once.
    updateGuides(false);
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
    if (refreshSelectedLayerFrames() && canvasView_) {
        canvasView_->invalidateOverlay();
    }
}

bool KECanvasController::refreshSelectedLayerFrames() {
    const KRRenderer* renderer = activeRenderer();
    selectedLayerFrames_.clear();
    unionSelectionRect_ = {};
    focusedParentLayerFrame_ = {};
    if (!renderer) {
        for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
            selectedLayerFrames_[model->identifier()] = {};
        }
        return false;
    }
    unionSelectionRect_ = canvasRectFrom(renderer->boundingRectForLayerPatches(selectedLayerIdsWithPositionProperty_));
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        selectedLayerFrames_[model->identifier()] = canvasRectFrom(renderer->boundingRectForLayerPatch(model->identifier(), 0));
    }
    if (focusedLayerIdentifier_ != 0) {
        focusedParentLayerFrame_ = canvasRectFrom(renderer->boundingRectForLayerPatch(focusedLayerIdentifier_, 0));
    }
    return true;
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
    inputs.showAllGuides = showAllGuides_;
    std::shared_ptr<const void> snapshot = frames ? frames->snapshot() : nullptr;
    if (!snapshot) {
        return inputs;
    }
    StaticGuidesMemo& memo = staticGuidesMemo_;
    if (!memo.layers || memo.layerHierarchy != inputs.layerHierarchy ||
        memo.selectionParent != inputs.selectionParent || memo.selectedLayers != inputs.selectedLayers) {
        memo = {};
        memo.layerHierarchy = inputs.layerHierarchy;
        memo.selectionParent = inputs.selectionParent;
        memo.selectedLayers = inputs.selectedLayers;
        memo.layers =
            std::make_shared<const KECanvasSnapping::GuideLayers>(KECanvasSnapping(inputs).guideLayers());
    }
    inputs.guideLayers = memo.layers;
    const KESize screen = frames->screenSize();
    // The memo does not keep the frame alive, only its control block: no later frame compares the same.
    const bool sameFrames = !memo.frames.owner_before(snapshot) && !snapshot.owner_before(memo.frames);
    if (!memo.guides || !sameFrames || memo.screen != screen || memo.loopIndex != inputs.loopIndex) {
        const KECanvasSnapping snapping(inputs);
        // A frame that moved none of the guide layers since the one read (a drag moves only what it drags)
        // keeps their rectangles, and so the guides, without reading thousands of them again.
        const bool unmoved = memo.guides && memo.screen == screen && memo.loopIndex == inputs.loopIndex &&
                             frames->placesUnmovedSince(memo.framesSerial, memo.places) &&
                             snapping.containerRect() == memo.rects.container;
        memo.frames = snapshot;
        memo.framesSerial = frames->serial();
        memo.screen = screen;
        memo.loopIndex = inputs.loopIndex;
        if (!unmoved) {
            KECanvasSnapping::GuideRects rects = snapping.guideRects(memo.places);
            if (!memo.guides || rects != memo.rects) {
                memo.guides = std::make_shared<const std::vector<KECanvasGuideModel>>(
                    snapping.staticLayerGuides(rects));
                memo.scan = std::make_shared<const KECanvasSnapping::GuideScan>(
                    KECanvasSnapping::GuideScan::of(*memo.guides));
                memo.rects = std::move(rects);
            }
        }
    }
    inputs.staticGuides = memo.guides;
    inputs.staticGuideScan = memo.scan;
    return inputs;
}

void KECanvasController::updateGuides(bool invalidateOverlay) {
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
        if (invalidateOverlay && canvasView_) {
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
