// The layers panel controller and its root view.

#include "LayerHierarchy/KELayerHierarchyController.h"

#include "LayerHierarchy/KELayerSelection.h"

#include "EditorSurface/KEEditorSurfaceFactory.h"
#include "Graph/KEFloatingOverlayWindow.h"
#include "LayerHierarchy/Components/KECombinerCount.h"
#include "LayerHierarchy/Components/KELayerDraggingStackComponent.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Operations/KEInsertionModel.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEColors.h"
#include "Values/KEPortFocusNavigation.h"
#include "Values/KEPortValueEditors.h"

#include "Outcome/KELog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>

using namespace kelvo::quiltwork;
using kelvo::preferences::KEPreferences;

// ======== Root view

namespace {
KEDragAcceptance panelAcceptance() {
    KEDragAcceptance acceptance;
    acceptance.images = true;
    acceptance.videos = true;
    acceptance.models = true;
    acceptance.pasteboardData = true;
    return acceptance;
}

} // namespace

KELayerHierarchyView::KELayerHierarchyView(KELayerHierarchyController& controller,
                                           std::shared_ptr<KEPortValuesManager> manager)
    : KEDragDestinationView(panelAcceptance(), &controller), controller_(controller),
      hostView_(new KELayerHierarchyComponentHostView(std::move(manager), this)) {
    setUserInteractionEnabled(true);
    KEPreferences::addObserver(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, KEColors::oveSidebarBackgroundColor().qColor());
    setPalette(palette);
}

KELayerHierarchyView::~KELayerHierarchyView() {
    KEPreferences::removeObserver(this);
}

void KELayerHierarchyView::preferencesDidUpdate() {
    hostView_->setNeedsComponentUpdate();
}

void KELayerHierarchyView::resizeEvent(QResizeEvent* event) {
    KEDragDestinationView::resizeEvent(event);
    hostView_->setGeometry(rect());
}

void KELayerHierarchyView::mouseReleaseEvent(QMouseEvent* event) {
    KEDragDestinationView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && controller_.editor() != nullptr) {
        controller_.editor()->focusGraph();
    }
}

void KELayerHierarchyView::acceptDraggedImages(const QStringList& paths, QPointF) {
    addDroppedFiles(paths, KEValueType::Image);
}

void KELayerHierarchyView::acceptDraggedVideos(const QStringList& paths, QPointF) {
    addDroppedFiles(paths, KEValueType::Video);
}

void KELayerHierarchyView::acceptDraggedModels(const QStringList& paths, QPointF) {
    addDroppedFiles(paths, KEValueType::Model);
}

void KELayerHierarchyView::addDroppedFiles(const QStringList& paths, KEValueType type) {
    KEEditorControllerInterface* editor = controller_.editor();
    if (editor == nullptr || paths.isEmpty()) {
        return;
    }
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        files.push_back(path.toStdString());
    }
    const bool live = (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
    editor->addResourcesFromFilesAsLayers(files, live, static_cast<std::uint8_t>(type), KEPoint{0, 0});
}

void KELayerHierarchyView::acceptedDraggedPasteboardData(const QMimeData* data, QPointF) {
    KEEditorControllerInterface* editor = controller_.editor();
    if (editor == nullptr || data == nullptr) {
        return;
    }
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0) {
        editor->pasteAlternateFromPasteboard(data, KEPoint{0, 0}, false);
    } else {
        editor->pasteFromPasteboard(data, KEPoint{0, 0}, false);
    }
}

// ======== Controller: state

KELayerHierarchyController::KELayerHierarchyController(KEEditorSurfaceContext context, QWidget* parent)
    : KEEditorSurfaceViewController(std::move(context), parent), manager_(std::make_shared<KEPortValuesManager>()) {
    manager_->setDelegate(this);
    rootView_ = new KELayerHierarchyView(*this, manager_);
    rootView_->resize(220, 300);
    hostView_ = rootView_->componentHostView();
    if (const auto resources = std::dynamic_pointer_cast<KEResourceManager>(resourceManager())) {
        hostView_->setResourceManager(resources);
    }
    // The window's formatter; a panel made without an editor reads typed values with its own.
    KEValueFormatterRef formatter = valueFormatter();
    hostView_->setValueFormatter(formatter ? std::move(formatter) : std::make_shared<KEValueFormatter>());
    setFocusPolicy(Qt::StrongFocus);
}

KELayerHierarchyController::~KELayerHierarchyController() {
    manager_->setDelegate(nullptr);
    KEPreferences::removeObserver(this);
}

KELayerRowList KELayerHierarchyController::visibleRowModelsFromPatch(const KEPatchModel& patch,
                                                                     const std::unordered_set<std::uint64_t>& expandedGroups) {
    return KELayerRowModel::rowModelsFromLayerHierarchy(
        patch.layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(patch.subpatches()), &expandedGroups);
}

void KELayerHierarchyController::setVisibleRowModels(const KELayerRowList& rows) {
    const bool same = rows.size() == visibleRowModels_.size() &&
                      std::equal(rows.begin(), rows.end(), visibleRowModels_.begin(),
                                 [](const KELayerRowModelRef& a, const KELayerRowModelRef& b) {
                                     return KELayerRowModel::isEqual(a, b);
                                 });
    if (!same) {
        visibleRowModels_ = rows;
        hostView_->setRowModels(rows);
    }
}

void KELayerHierarchyController::setIsDragReordering(bool dragReordering) {
    if (dragReordering != isDragReordering_) {
        isDragReordering_ = dragReordering;
        hostView_->setDragReordering(dragReordering);
    }
}

void KELayerHierarchyController::setShowLiveValues(bool show) {
    if (show != showLiveValues_) {
        showLiveValues_ = show;
        hostView_->setShowLiveValues(show);
    }
}

void KELayerHierarchyController::setSelectedLayerId(std::uint64_t layer) {
    if (layer != selectedLayerId_) {
        selectedLayerId_ = layer;
        invalidateVisiblePorts();
    }
}

KEPatchModelRef KELayerHierarchyController::subpatch(std::uint64_t identifier) const {
    return currentPatch() ? currentPatch()->findPatchWithIdentifier(identifier) : nullptr;
}

// ======== Port lists

void KELayerHierarchyController::pushExpandedPorts() {
    hostView_->setExpandedPorts(expandedPortPatches_.value_or(std::set<std::uint64_t>{}));
}

void KELayerHierarchyController::expandPorts(std::uint64_t layer, bool closeOther) {
    std::set<std::uint64_t>& ports = expandedPortPatches_.emplace(expandedPortPatches_.value_or(std::set<std::uint64_t>{}));
    if (closeOther) {
        ports.clear();
    }
    ports.insert(layer);
    pushExpandedPorts();
}

void KELayerHierarchyController::collapsePorts(std::uint64_t layer) {
    if (expandedPortPatches_) {
        expandedPortPatches_->erase(layer);
    }
    pushExpandedPorts();
}

void KELayerHierarchyController::collapseAllPorts() {
    if (expandedPortPatches_) {
        expandedPortPatches_->clear();
    }
    pushExpandedPorts();
}

void KELayerHierarchyController::expandAllPortCategoriesForPatch(std::uint64_t layer) {
    const KEPatchModelRef patch = currentPatch();
    KELayerPortCategoryMap categories;
    if (patch && patch->editorData() && patch->editorData()->expandedLayerPortCategories()) {
        categories = *patch->editorData()->expandedLayerPortCategories();
    }
    std::set<std::string>& names = categories[layer];
    names.clear();
    if (const KEPatchModelRef layerPatch = subpatch(layer)) {
        for (const KEPortModelRef& port : layerPatch->inputs()) {
            if (port->editorData() && port->editorData()->category()) {
                names.insert(*port->editorData()->category());
            }
        }
    }
    hostView_->setExpandedLayerPortCategories(categories);
}

// ======== Surface

KEIdentifierSet KELayerHierarchyController::visiblePorts() const {
    if (visiblePorts_) {
        return *visiblePorts_;
    }
    if (rootView_->isHidden() || !isVisible()) {
        visiblePorts_ = KEIdentifierSet{};
        return *visiblePorts_;
    }
    const std::set<std::uint64_t> observed = manager_->observedPorts();
    KEIdentifierSet ports(observed.begin(), observed.end());
    KEIdentifierList upstream;
    const KEGraphPropsRef& props = this->props();
    const KEPatchModelRef& patch = currentPatch();
    const auto addInputsOf = [&](const KEPatchModel& model) {
        for (const KEPortModelRef& port : model.inputs()) {
            ports.insert(port->identifier());
        }
    };
    if (props && props->layerRowModels()) {
        const KEConnectionDraggingTargetRef& drag = props->dragTarget();
        for (const KELayerRowModelRef& row : *props->layerRowModels()) {
            const std::uint64_t layer = row->identifier();
            std::vector<KEPortBindingModelRef> bindings;
            if (props->bindingsState()) {
                bindings = props->bindingsState()->bindingsForLayerPatch(layer).value_or(bindings);
            }
            if (row->patch() && (layer == selectedLayerId_ || (drag && drag->patch() == layer))) {
                addInputsOf(*row->patch());
            } else {
                for (const KEPortBindingModelRef& binding : bindings) {
                    if (binding->layerPort()) {
                        ports.insert(binding->layerPort()->identifier());
                    }
                }
            }
            if (!patch) {
                continue;
            }
            for (const KEPortBindingModelRef& binding : bindings) {
                if (const KEPatchModelRef& bindingPatch = binding->bindingPatch()) {
                    upstream.push_back(bindingPatch->identifier());
                    for (const KEPortModelRef& input : bindingPatch->inputs()) {
                        if (const auto connection = patch->findConnectionToInputPort(input->identifier())) {
                            upstream.push_back(connection->fromPatch());
                        }
                    }
                } else if (binding->layerPort()) {
                    if (const auto connection = patch->findConnectionToInputPort(binding->layerPort()->identifier())) {
                        upstream.push_back(connection->fromPatch());
                    }
                }
            }
        }
    }
    if (patch) {
        for (const KEPatchModelRef& found : patch->findPatchesWithIdentifiers(upstream)) {
            addInputsOf(*found);
        }
    }
    visiblePorts_ = std::move(ports);
    return *visiblePorts_;
}

void KELayerHierarchyController::invalidateVisiblePorts() {
    visiblePorts_.reset();
    // The state hooks run before the new props or patch are stored: the editor asks again once they are,
    // so that newly bound or inspected ports are observed at once.
    if (visiblePortsInvalidationPending_) {
        return;
    }
    visiblePortsInvalidationPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            visiblePortsInvalidationPending_ = false;
            visiblePorts_.reset();
            if (editor() != nullptr) {
                editor()->invalidateVisiblePorts();
            }
        },
        Qt::QueuedConnection);
}

void KELayerHierarchyController::resizeEvent(QResizeEvent* event) {
    KEEditorSurfaceViewController::resizeEvent(event);
    rootView_->setGeometry(rect());
}

KEPatchModelRef KELayerHierarchyController::hoveredPatch() const {
    return hoveredLayer() != 0 ? subpatch(hoveredLayer()) : nullptr;
}

void KELayerHierarchyController::documentIsReadyForInteraction() {
    expandedPortPatches_.emplace();
    KEPreferences::addObserver(this);
}

void KELayerHierarchyController::documentWillClose() {
    KEPreferences::removeObserver(this);
}

void KELayerHierarchyController::preferencesDidUpdate() {
    hostView_->setNeedsComponentUpdate();
}

void KELayerHierarchyController::portValuesManagerDidChangeObservers(KEPortValuesManager&) {
    invalidateVisiblePorts();
}

void KELayerHierarchyController::showEvent(QShowEvent* event) {
    KEEditorSurfaceViewController::showEvent(event);
    invalidateVisiblePorts();
}

void KELayerHierarchyController::hideEvent(QHideEvent* event) {
    KEEditorSurfaceViewController::hideEvent(event);
    invalidateVisiblePorts();
}

void KELayerHierarchyController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertNewline();
        return;
    }
    KEEditorSurfaceViewController::keyPressEvent(event);
}

void KELayerHierarchyController::insertNewline() {
    const KEGraphPropsRef& props = this->props();
    if (editor() != nullptr && props && props->focus() && props->focus()->target() == KEEditorFocusTarget::Patches) {
        editor()->focusPatchTitleIfPatchCanBeRenamed(props->focus()->selectedPatch());
    }
    rootView_->setNeedsLayout();
}

// ======== State hooks

void KELayerHierarchyController::propsWillChange(const KEGraphPropsRef& props) {
    const KEGraphPropsRef& old = this->props();
    const bool rowsChanged = !old || !props ||
                             !(old->layerRowModels() == props->layerRowModels() ||
                               (old->layerRowModels() && props->layerRowModels() &&
                                std::equal(old->layerRowModels()->begin(), old->layerRowModels()->end(),
                                           props->layerRowModels()->begin(), props->layerRowModels()->end(),
                                           [](const auto& a, const auto& b) { return KELayerRowModel::isEqual(a, b); })));
    const bool bindingsChanged = !old || !props || !(old->bindingsState() == props->bindingsState() || (old->bindingsState() && props->bindingsState() && old->bindingsState()->isEqualToBindingsState(*props->bindingsState())));
    if (rowsChanged || bindingsChanged) {
        invalidateVisiblePorts();
    }
    hostView_->setProps(props);
}

void KELayerHierarchyController::currentPatchWillChange(const KEPatchModelRef& patch) {
    const KEPatchEditorData* data = patch && patch->editorData() ? patch->editorData().get() : nullptr;
    expandedLayerGroups_.clear();
    if (data != nullptr && data->expandedLayerGroups()) {
        expandedLayerGroups_.insert(data->expandedLayerGroups()->begin(), data->expandedLayerGroups()->end());
    }
    hostView_->setExpandedLayerGroups(std::set<std::uint64_t>(expandedLayerGroups_.begin(), expandedLayerGroups_.end()));
    hostView_->setExpandedLayerPortCategories(data != nullptr ? data->expandedLayerPortCategories() : std::nullopt);
    hostView_->setCanInsertLayers(patch && editor() != nullptr ? editor()->canInsertLayersInPatch(*patch) : false);
    hostView_->setCanvasStates(data != nullptr && data->canvasStates() ? *data->canvasStates()
                                                                       : std::vector<KECanvasStateModelRef>{});
    setVisibleRowModels(patch ? visibleRowModelsFromPatch(*patch, expandedLayerGroups_) : KELayerRowList{});
    invalidateSelectedLayerPatchForFixedInspectorWithFocus(focus(), patch);
    invalidateVisiblePorts();
}

void KELayerHierarchyController::invalidateSelectedLayerPatchForFixedInspectorWithFocus(const KEEditorFocusRef& focus,
                                                                                       const KEPatchModelRef& currentPatch) {
    const std::uint64_t selected = focus ? focus->selectedPatch() : 0;
    if (!currentPatch) {
        return;
    }
    const KEPatchModelRef found = selected != 0 ? currentPatch->findPatchWithIdentifier(selected) : nullptr;
    if (found && found->isLayer()) {
        setSelectedLayerId(found->identifier());
        hostView_->setSelectedLayerPatch(found);
        return;
    }
    // Without a selected layer the inspector keeps the layer it shows, but only while the patch holds it: an
    // undo that takes a new group away takes its inspector with it.
    const KEPatchModelRef& inspected = hostView_->selectedLayerPatch();
    if (inspected) {
        // The inspected layer stays while it is still there, in its present version.
        if (const KEPatchModelRef still = currentPatch->findPatchWithIdentifier(inspected->identifier())) {
            hostView_->setSelectedLayerPatch(still);
            return;
        }
    }
    setSelectedLayerId(0);
    hostView_->setSelectedLayerPatch(nullptr);
}

void KELayerHierarchyController::systemLookupWillChange(const KESystemLookupRef& lookup) {
    hostView_->setSystemLookup(lookup);
}

void KELayerHierarchyController::focusWillChange(const KEEditorFocusRef& focus) {
    const std::uint64_t oldSelected = this->focus() ? this->focus()->selectedPatch() : 0;
    if (focus && focus->selectedPatch() != oldSelected) {
        invalidateSelectedLayerPatchForFixedInspectorWithFocus(focus, currentPatch());
    }
    if (!focus || focus->responder() != KEEditorResponder::LayerHierarchy || editor() == nullptr) {
        return;
    }
    if (!hasFocus() && window() != nullptr && window()->isActiveWindow()) {
        QWidget::setFocus(Qt::OtherFocusReason);
    }
    switch (focus->target()) {
    case KEEditorFocusTarget::Patches:
        editor()->focusLayers(focus->selectedPatches());
        break;
    case KEEditorFocusTarget::PatchTitle:
    case KEEditorFocusTarget::PortValue:
    case KEEditorFocusTarget::LayerPreview:
        // The whole edit undoes as one step; the editor closes the group when its focus moves on.
        editor()->beginUndoGrouping();
        break;
    default:
        break;
    }
}

// ======== Row actions

bool KELayerHierarchyController::layerRowShouldSelect(const QWComponent*, std::uint64_t layer) {
    if (editor() == nullptr) {
        return false;
    }
    KEIdentifierList rows;
    if (props() && props()->layerRowModels()) {
        for (const KELayerRowModelRef& row : *props()->layerRowModels()) {
            rows.push_back(row->identifier());
        }
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const KEIdentifierList old = focus() ? focus()->selectedPatches() : KEIdentifierList{};
    editor()->focusLayers(KEModifiedContiguousSelection(
        rows, layer, old, {(modifiers & Qt::ShiftModifier) != 0, (modifiers & Qt::ControlModifier) != 0}));
    return true;
}

void KELayerHierarchyController::layerRowHovered(std::uint64_t layer) {
    if (editor() != nullptr) {
        editor()->setHoveredLayer(layer);
    }
}

void KELayerHierarchyController::layerRowDoubleClicked(const QWComponent*, std::uint64_t layer) {
    const KEPatchModelRef patch = subpatch(layer);
    if (editor() != nullptr && patch && editor()->canEnterPatchGroup(*patch)) {
        editor()->enterPatchGroup(patch);
        editor()->focusGraph();
    }
}

void KELayerHierarchyController::layerRowSetEnabled(const QWComponent*, std::uint64_t layer, bool enabled) {
    if (editor() != nullptr) {
        editor()->setLayerEnabled(layer, enabled);
    }
}

void KELayerHierarchyController::layerRowTogglePorts(const QWComponent*, std::uint64_t layer, bool closeOther) {
    if (expandedPortPatches_ && expandedPortPatches_->contains(layer)) {
        collapsePorts(layer);
    } else {
        expandPorts(layer, closeOther);
    }
}

void KELayerHierarchyController::layerRowToggleGroupExpansion(const QWComponent*, std::uint64_t layer) {
    const KEPatchModelRef& patch = currentPatch();
    if (editor() == nullptr || !patch) {
        return;
    }
    std::unordered_set<std::uint64_t> groups;
    if (patch->editorData() && patch->editorData()->expandedLayerGroups()) {
        groups.insert(patch->editorData()->expandedLayerGroups()->begin(),
                      patch->editorData()->expandedLayerGroups()->end());
    }
    if (!groups.erase(layer)) {
        groups.insert(layer);
    }
    editor()->updateExpandedLayerGroups(groups);
}

void KELayerHierarchyController::layerRowTogglePortCategory(const QWComponent*, std::uint64_t layer,
                                                            const std::string& category) {
    const KEPatchModelRef& patch = currentPatch();
    if (editor() == nullptr || !patch) {
        return;
    }
    KELayerPortCategoryMap categories;
    if (patch->editorData() && patch->editorData()->expandedLayerPortCategories()) {
        categories = *patch->editorData()->expandedLayerPortCategories();
    }
    std::set<std::string>& names = categories[layer];
    if (!names.erase(category)) {
        names.insert(category);
    }
    editor()->updateExpandedLayerPortCategories(categories);
}

// ======== Titles and previews

void KELayerHierarchyController::layerPreviewBeganEditing(const QWComponent*, std::uint64_t layer) {
    if (editor() != nullptr) {
        editor()->setFocus(KEEditorFocus::layerPreview(layer));
    }
}

void KELayerHierarchyController::layerPreviewEndedEditing(const QWComponent*, std::uint64_t) {
    if (editor() != nullptr) {
        editor()->focusGraph();
    }
}

bool KELayerHierarchyController::layerTitleBeganEditing(const QWComponent*, std::uint64_t layer) {
    if (editor() == nullptr) {
        return false;
    }
    const KEPatchModelRef patch = subpatch(layer);
    const bool renaming = editor()->focusPatchTitleIfPatchCanBeRenamed(layer);
    if (renaming && patch) {
        titlesBeforeEditing_[layer] = patch->name();
    }
    return renaming;
}

void KELayerHierarchyController::layerTitleChanged(const QWComponent*, const std::string& text, std::uint64_t layer) {
    if (editor() == nullptr) {
        return;
    }
    if (const KEInsertionModelRef model = editor()->currentPatchInsertionModel()) {
        editor()->insertInsertionModel(model->setNameForPatch(text, layer));
    }
}

void KELayerHierarchyController::layerTitleEndedEditing(const QWComponent*, std::uint64_t layer) {
    titlesBeforeEditing_.erase(layer);
    if (editor() != nullptr) {
        editor()->focusLayer(layer);
    }
}

void KELayerHierarchyController::layerTitleCancelledEditing(const QWComponent* sender, std::uint64_t layer) {
    const auto found = titlesBeforeEditing_.find(layer);
    if (found != titlesBeforeEditing_.end()) {
        const KEPatchModelRef patch = subpatch(layer);
        if (patch && patch->name() != found->second) {
            layerTitleChanged(sender, found->second, layer);
        }
    }
    layerTitleEndedEditing(sender, layer);
}

// ======== Values

void KELayerHierarchyController::layerPortChangedValue(const QWComponent*, const QWComponent*, const KEValueRef& value,
                                                       const KEPortBindingModelRef&, const KECombinerStackRef&,
                                                       std::uint64_t, std::uint64_t port) {
    if (editor() != nullptr) {
        editor()->setValue(value, port);
    }
}

void KELayerHierarchyController::layerPortChangedCombinerType(const QWComponent*, const QWComponent*,
                                                              const KEValueRef& value, std::uint64_t combinerTypePort) {
    if (editor() != nullptr) {
        editor()->setValue(value, combinerTypePort);
    }
}

void KELayerHierarchyController::layerPortChangedComponentValue(const QWComponent*, const QWComponent*, const KEValueRef&,
                                                                double componentValue,
                                                                const KEPortBindingModelRef& bindingModel,
                                                                std::uint64_t, std::uint64_t port, std::uint64_t index) {
    if (editor() == nullptr) {
        return;
    }
    // A component shown from the layer input itself is written as that one component, even when other
    // components of the input are bound; a component driven through its own port takes the number whole.
    const bool layerInput = !bindingModel || (bindingModel->layerPort() && bindingModel->layerPort()->identifier() == port);
    if (layerInput) {
        editor()->setValue(componentValue, index, port);
    } else {
        editor()->setValue(KEValue::valueWithFloat(componentValue), port);
    }
}

void KELayerHierarchyController::layerHierarchyChangedShowLiveValues(const QWComponent*, bool show) {
    setShowLiveValues(show);
}

void KELayerHierarchyController::layerHierarchySwitchToState(const QWComponent*, std::uint64_t state) {
    if (editor() != nullptr) {
        editor()->focusCanvasState(state);
    }
}

void KELayerHierarchyController::valueDidBeginEditing(const QWComponent*, std::uint64_t patch, std::uint64_t port) {
    if (editor() != nullptr) {
        editor()->focusLayerPortValue(port, patch);
    }
}

void KELayerHierarchyController::valueDidBeginEditingSubport(const QWComponent*, std::uint64_t patch,
                                                             std::uint64_t port, std::uint64_t subport) {
    if (editor() != nullptr) {
        editor()->focusLayerSubportValue(subport, port, patch);
    }
}

void KELayerHierarchyController::valueShouldEndEditing(const QWComponent*, std::uint64_t, std::uint64_t) {
    if (editor() != nullptr) {
        editor()->focusGraph();
    }
}

void KELayerHierarchyController::valueShouldSelectNextPortInDirection(const QWComponent*, bool forward,
                                                                      std::uint64_t patch, std::uint64_t) {
    if (editor() == nullptr) {
        return;
    }
    const KEComponentIndexPathRef next = findNextEditingPortInDirection(
        focus(), currentPatch(), forward ? KEPortTabbingDirection::Forward : KEPortTabbingDirection::Backward,
        hostView_->currentLayout());
    if (!next) {
        return;
    }
    if (next->subport() != KENotFound) {
        editor()->focusLayerSubportValue(next->subport(), next->port(), patch);
    } else {
        editor()->focusLayerPortValue(next->port(), patch);
    }
}

void KELayerHierarchyController::valueDidBeginScrubbing(const QWComponent*, std::uint64_t, std::uint64_t) {
    if (editor() != nullptr) {
        editor()->beginUndoGrouping();
    }
    if (!scrubCursorPushed_) {
        QApplication::setOverrideCursor(Qt::SizeHorCursor);
        scrubCursorPushed_ = true;
    }
}

void KELayerHierarchyController::valueDidEndScrubbing(const QWComponent*, std::uint64_t, std::uint64_t) {
    if (editor() != nullptr) {
        editor()->endUndoGrouping();
    }
    if (scrubCursorPushed_) {
        QApplication::restoreOverrideCursor();
        scrubCursorPushed_ = false;
    }
}

void KELayerHierarchyController::valueComponentChanged(const QWComponent*, const KEValueRef&, std::uint64_t,
                                                       std::uint64_t) {
    KELog("Shouldn't hit this method. Should be trapped by LayerPortComponent and converted.");
}

void KELayerHierarchyController::valueComponentChangedComponent(const QWComponent*, double, const KEValueRef&,
                                                                std::uint64_t, std::uint64_t, std::uint64_t) {
    KELog("Shouldn't hit this method. Should be trapped by LayerPortComponent and converted.");
}

void KELayerHierarchyController::valueDidTapLabel(const QWComponent*, std::uint64_t layer, std::uint64_t port,
                                                  std::int64_t index) {
    const KEPatchModelRef layerPatch = subpatch(layer);
    const KEPortModelRef input = layerPatch ? layerPatch->findInputPort(port) : nullptr;
    if (editor() != nullptr && input && index >= 0) {
        editor()->addLayerBindingForPort(input, static_cast<std::size_t>(index), layerPatch);
    }
}

void KELayerHierarchyController::layerShouldAddPortBinding(const QWComponent*, std::uint64_t layer, std::uint64_t port) {
    const KEPatchModelRef layerPatch = subpatch(layer);
    const KEPortModelRef input = layerPatch ? layerPatch->findInputPort(port) : nullptr;
    if (editor() != nullptr && input) {
        editor()->addLayerBindingForPort(input, layerPatch);
    }
}

// ======== Installation

void KEInstallLayerHierarchySurface() {
    // The port rows show the real value editors, with the panel's combiner badges.
    KEInstallPortValueEditors();
    KESetCombinerCountConstructor(&KEMakeCombinerCountBadge);
    KEEditorSurfaceFactory factory = KEEditorSurfaceFactory::installed();
    factory.layers = [](const KEEditorSurfaceContext& context) -> KEEditorSurfaceViewController* {
        return new KELayerHierarchyController(context);
    };
    KEEditorSurfaceFactory::install(std::move(factory));
}
