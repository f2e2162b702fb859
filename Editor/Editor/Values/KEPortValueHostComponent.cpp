#include "Values/KEPortValueHostComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "Resources/KEResourceManager.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"
#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"

#include <cmath>
#include <utility>

using namespace kelvo::quiltwork;

namespace {

bool sameRows(const std::vector<KELayerRowModelRef>& a, const std::vector<KELayerRowModelRef>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!KELayerRowModel::isEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// What the live editor is built from: an equal key reuses the editor of the last build. Values, rows and
// bindings compare by value; the editor class and the main colour by identity.
struct EditorMemoKey {
    KEValueRef value;
    KEValueRef defaultValue;
    const KEPortValueEditorClass* editorClass;
    std::uint64_t port;
    std::vector<KELayerRowModelRef> layerRowModels;
    bool isInput;
    bool editing;
    std::uint64_t editingSubport;
    KEPortBindingModelRef bindingModel;
    std::uint64_t connectionDragIndex;
    double width;
    double height;
    std::optional<std::vector<std::string>> enumOptions;
    const KEThemeColor* mainColor;

    bool operator==(const EditorMemoKey& other) const {
        return KEValue::isEqual(value, other.value) && KEValue::isEqual(defaultValue, other.defaultValue) &&
               editorClass == other.editorClass && port == other.port &&
               sameRows(layerRowModels, other.layerRowModels) && isInput == other.isInput &&
               editing == other.editing && editingSubport == other.editingSubport &&
               KEPortBindingModel::isEqual(bindingModel, other.bindingModel) &&
               connectionDragIndex == other.connectionDragIndex && width == other.width &&
               height == other.height && enumOptions == other.enumOptions && mainColor == other.mainColor;
    }
};

KEPortValueHostComponentController* controllerOfView(const QWidget* view) {
    const auto host = std::dynamic_pointer_cast<const KEPortValueHostComponent>(qw_component(view));
    return host ? host->hostController() : nullptr;
}

} // namespace

// ---- The host

const QWViewClass& KEPortValueHostComponent::viewClass() {
    static const QWViewClass viewClass("KEPortValueHostComponentView",
                                       [] { return new KEPortValueHostComponentView; });
    return viewClass;
}

KEPortValueHostComponent::KEPortValueHostComponent(QWComponentSize size)
    : QWComponent(QWComponentViewConfiguration{viewClass(), {}}, size) {}

std::shared_ptr<const KEPortValueHostComponent>
KEPortValueHostComponent::newForPatchWithPort(const KEPortModelRef& port, bool isInput, QWComponentSize size,
                                              KEPatchColor patchColor) {
    const KEPortValueComponentStyling styling =
        getStyling(false, isInput, KEPortValueLocation::PatchNode, patchColor);
    return newWithPort(port, port ? port->identifier() : 0, isInput, KEPortValueLocation::PatchNode, nullptr,
                       styling.normal, KENotFound, size);
}

std::shared_ptr<const KEPortValueHostComponent> KEPortValueHostComponent::newForLayerValuePort(
    const KEPortModelRef& port, std::uint64_t identifier, const KEPortBindingModelRef& bindingModel,
    const KEPortValueComponentStyling::Attributes& styleAttributes) {
    return newWithPort(port, identifier, true, KEPortValueLocation::LayerInspector, bindingModel,
                       styleAttributes, KENotFound, {});
}

std::shared_ptr<const KEPortValueHostComponent>
KEPortValueHostComponent::newForUnboundLayerVectorSubport(const KEPortModelRef& port,
                                                          std::uint64_t identifier, std::uint64_t component) {
    const KEPortValueComponentStyling styling =
        getStyling(false, true, KEPortValueLocation::CanvasOverlay, KEPatchColorDefault);
    return newWithPort(port, identifier, true, KEPortValueLocation::LayerInspector, nullptr, styling.normal,
                       component, {});
}

std::shared_ptr<const KEPortValueHostComponent>
KEPortValueHostComponent::newForCanvasWithPort(const KEPortModelRef& port, bool isInput) {
    const KEPortValueComponentStyling styling =
        getStyling(false, true, KEPortValueLocation::CanvasOverlay, KEPatchColorDefault);
    return newWithPort(port, port ? port->identifier() : 0, isInput, KEPortValueLocation::CanvasOverlay,
                       nullptr, styling.normal, KENotFound, {});
}

std::shared_ptr<const KEPortValueHostComponent>
KEPortValueHostComponent::newForCanvasCombinerTypePort(const KEPortModelRef& port) {
    return newForCanvasWithPort(port, true);
}

std::shared_ptr<const KEPortValueHostComponent>
KEPortValueHostComponent::newForCombinerPopoverWithPort(const KEPortModelRef& port) {
    const KEPortValueComponentStyling styling =
        getStyling(false, true, KEPortValueLocation::CombinerPopover, KEPatchColorDefault);
    return newWithPort(port, port ? port->identifier() : 0, true, KEPortValueLocation::CombinerPopover,
                       nullptr, styling.normal, KENotFound, {});
}

std::shared_ptr<const KEPortValueHostComponent>
KEPortValueHostComponent::newWithPort(const KEPortModelRef& port, std::uint64_t identifier, bool isInput,
                                      KEPortValueLocation location, const KEPortBindingModelRef& bindingModel,
                                      const KEPortValueComponentStyling::Attributes& style,
                                      std::uint64_t component, QWComponentSize size) {
    if (!port || (port->editorData() && port->editorData()->hiddenValue())) {
        return nullptr;
    }
    const KEGraphPropsRef props = QWComponentContext<const KEGraphProps>::get();
    const std::shared_ptr<KEPortValuesManager> manager = QWComponentContext<KEPortValuesManager>::get();
    const KEComponentIndexPathRef path = QWComponentContext<const KEComponentIndexPath>::get();
    const std::shared_ptr<KEResourceManager> resourceManager = QWComponentContext<KEResourceManager>::get();
    const KEValueFormatterRef formatter = QWComponentContext<KEValueFormatter>::get();
    const bool staticMarker = QWComponentContext<KEPortValueStaticMarker>::get() != nullptr;

    KEValueRef value = port->defaultValue();
    if (props && props->portValues()) {
        const KEPortValues& values = *props->portValues();
        const auto found = values.find(port->identifier());
        if (found != values.end() && found->second) {
            value = found->second;
        }
    }

    bool editing = false;
    std::uint64_t editingSubport = KENotFound;
    const KEEditorFocusRef focus = props ? props->focus() : nullptr;
    if (!staticMarker && focus && path && focus->target() == KEEditorFocusTarget::PortValue &&
        focus->selectedPort() == port->identifier() && focus->responder() == path->responder()) {
        editing = true;
        editingSubport = focus->selectedSubport();
    }

    std::uint64_t connectionDragIndex = KENotFound;
    if (props && props->dragTarget() && props->dragTarget()->port() == port->identifier()) {
        connectionDragIndex = props->dragTarget()->component();
    }

    if (port->identifier() == 0) {
        KELog("Can't have that: a port value host for a port with identifier 0");
        return nullptr;
    }

    // The controller belongs to this scope: hosts built again with the same identifier share it.
    QWComponentScope scope(typeid(KEPortValueHostComponent), QWScopeIdentifier(identifier));

    const KEPortValueEditorClass* editorClass = componentClassToRenderPort(*port);
    const KELayerRowList rows = props && props->layerRowModels() ? *props->layerRowModels() : KELayerRowList{};
    KEPortValueDynamicComponentRef initial = createComponentWithPort(
        port, editorClass, component, path, location, rows, isInput, style, value, editing, editingSubport,
        connectionDragIndex, bindingModel, resourceManager, formatter);
    if (!initial) {
        return nullptr;
    }

    auto host = std::shared_ptr<KEPortValueHostComponent>(new KEPortValueHostComponent(size));
    host->port_ = port;
    host->manager_ = manager;
    host->path_ = path;
    host->initialValueComponent_ = initial;
    host->style_ = style;
    host->location_ = location;
    host->editing_ = editing;
    host->editingSubport_ = editingSubport;
    host->connectionDragIndex_ = connectionDragIndex;
    host->layerRowModels_ = rows;
    host->canHaveFocus_ = isInput && initial->canHaveFocus();
    host->bindingModel_ = bindingModel;
    host->identifier_ = identifier;
    host->component_ = component;
    host->valueComponentClass_ = editorClass;
    host->resourceManager_ = resourceManager;
    host->valueFormatter_ = formatter;
    return host;
}

const KEPortValueEditorClass* KEPortValueHostComponent::componentClassToRenderPort(const KEPortModel& port) {
    return KEPortValueEditorClassForPort(port);
}

KEPortValueDynamicComponentRef KEPortValueHostComponent::createComponentWithPort(
    const KEPortModelRef& port, const KEPortValueEditorClass* componentClass, std::uint64_t component,
    const KEComponentIndexPathRef& path, KEPortValueLocation location,
    const std::vector<KELayerRowModelRef>& layerRowModels, bool isInput,
    const KEPortValueComponentStyling::Attributes& styling, const KEValueRef& value, bool editing,
    std::uint64_t editingSubport, std::uint64_t connectionDragIndex,
    const KEPortBindingModelRef& bindingModel, const std::shared_ptr<KEResourceManager>& resourceManager,
    const KEValueFormatterRef& valueFormatter) {
    if (componentClass == nullptr || !port) {
        return nullptr;
    }
    std::shared_ptr<KEPortValueDynamicComponent> editor;
    if (component != KENotFound && componentClass->kind == KEPortValueEditorKind::Vec) {
        // One component of a vector: a text field of that number.
        const bool editingComponent = editing && editingSubport == component;
        if (const KEPortValueSubportEditorConstructor construct =
                KEPortValueSubportEditorConstructorInstalled()) {
            editor = construct(component, port, location, styling, value, editingComponent);
        }
        if (editor) {
            editor->setValue(editorValueOf(value, componentClass, component));
            editor->setEditing(editingComponent);
        }
    } else if (const KEPortValueEditorConstructor construct =
                   KEPortValueEditorConstructorOfKind(componentClass->kind)) {
        KEPortValueEditorArguments arguments;
        arguments.port = port;
        arguments.location = location;
        arguments.layerRowModels = layerRowModels;
        arguments.isInput = isInput;
        arguments.styling = &styling;
        arguments.value = value;
        arguments.editing = editing;
        arguments.editingSubport = editingSubport;
        arguments.connectionDragIndex = connectionDragIndex;
        arguments.bindingModel = bindingModel;
        arguments.resourceManager = resourceManager;
        editor = construct(arguments);
        if (editor) {
            editor->setValue(value);
            editor->setEditing(editing);
        }
    }
    if (!editor) {
        return nullptr;
    }
    editor->setPort(port);
    editor->setPath(path);
    editor->setConnectionDragIndex(connectionDragIndex);
    editor->setBindingModel(bindingModel);
    editor->setValueFormatter(valueFormatter);
    return editor;
}

KEValueRef KEPortValueHostComponent::editorValueOf(const KEValueRef& value,
                                                   const KEPortValueEditorClass* componentClass,
                                                   std::uint64_t component) {
    if (component != KENotFound && componentClass != nullptr &&
        componentClass->kind == KEPortValueEditorKind::Vec) {
        return KEValue::valueWithFloat(value ? value->valueForComponentIndex(component) : 0.0);
    }
    return value;
}

KEPortValueHostComponentController* KEPortValueHostComponent::hostController() const {
    auto* controller = dynamic_cast<KEPortValueHostComponentController*>(this->controller());
    return controller != nullptr && controller->isMounted() ? controller : nullptr;
}

bool KEPortValueHostComponent::hasNestedController() const {
    return dynamic_cast<KEPortValueHostComponentController*>(controller()) != nullptr;
}

QWComponentLayout KEPortValueHostComponent::nestedLayout() const {
    const auto* controller = dynamic_cast<KEPortValueHostComponentController*>(this->controller());
    return controller != nullptr ? controller->currentLayout() : QWComponentLayout();
}

std::string KEPortValueHostComponent::layoutDescriptionPath() const {
    return KEComponentIndexPathLayoutDescription(path_);
}

QWComponentLayout KEPortValueHostComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                                  const QWComponentSize& restrictedToSize,
                                                                  QWSize relativeToParentSize) const {
    if (!initialValueComponent_) {
        calculatedLayout_ = {};
        return QWComponentLayout(self(), constrainedSize.min);
    }
    const QWSizeRange range = constrainedSize.intersect(restrictedToSize.resolve(relativeToParentSize));
    calculatedLayout_ = initialValueComponent_->layoutThatFits(range, relativeToParentSize);
    // The host shows only its own view; its contents come from the controller.
    return QWComponentLayout(self(), calculatedLayout_.size());
}

std::shared_ptr<QWComponentController> KEPortValueHostComponent::newController() const {
    return std::make_shared<KEPortValueHostComponentController>();
}

// ---- The controller

KEPortValueHostComponentController::KEPortValueHostComponentController() = default;

KEPortValueHostComponentController::~KEPortValueHostComponentController() {
    if (askedView_ && askedView_->askingController_ == this) {
        askedView_->askingController_ = nullptr;
    }
    if (!mountedComponents_.empty()) {
        QWUnmountComponents(mountedComponents_);
    }
}

// Only a host makes this controller (newController), so its component is a host: no checked cast on a path
// that runs for every live value.
std::shared_ptr<const KEPortValueHostComponent> KEPortValueHostComponentController::hostComponent() const {
    return std::static_pointer_cast<const KEPortValueHostComponent>(component());
}

KEPortModelRef KEPortValueHostComponentController::port() const {
    const auto host = hostComponent();
    return host ? host->port() : nullptr;
}

void KEPortValueHostComponentController::setValue(const KEValueRef& value, std::uint64_t port) {
    const auto host = hostComponent();
    const KEValueRef shown = value ? value : (host && host->port() ? host->port()->defaultValue() : nullptr);
    if (shown == value_) {
        return; // the very object shown
    }
    if (!host || !host->port() || port != host->port()->identifier()) {
        KELog("Received update for port we shouldn't be subscribed to");
        return;
    }
    value_ = shown;
    requestRemount(false);
}

void KEPortValueHostComponentController::setNeedsValueRemount() {
    requestRemount(true);
}

void KEPortValueHostComponentController::requestRemount(bool rebuild) {
    needsValueRemount_ = true;
    needsRebuild_ = needsRebuild_ || rebuild;
    if (auto* view = qobject_cast<KEPortValueHostComponentView*>(this->view())) {
        view->askingController_ = this;
        if (askedView_.data() != view) {
            askedView_ = view;
        }
        view->setNeedsLayout();
    }
}

void KEPortValueHostComponentController::remountValueIfNeeded() {
    if (!needsValueRemount_) {
        return;
    }
    // Cleared first: a request made while remounting waits for the next pass.
    needsValueRemount_ = false;
    if (!std::exchange(needsRebuild_, false) && showValueInPlace()) {
        return;
    }
    mountValueComponent();
}

// Values change every frame: building an editor and mounting it for each would cost far more than the
// frame has, so a mounted editor that is not editing takes a value of the same shape in place.
bool KEPortValueHostComponentController::showValueInPlace() {
    const auto host = hostComponent();
    if (!host || !valueComponent_ || mountedComponents_.empty() || !pendingStateUpdates_.empty() ||
        host->editing()) {
        return false;
    }
    const KEValueRef shown =
        KEPortValueHostComponent::editorValueOf(value_, valueComponentClass_, host->component());
    if (KEValue::isEqual(shown, valueComponent_->value())) {
        return true;
    }
    if (!valueComponent_->showLiveValueInPlace(shown)) {
        return false;
    }
    // The memo's editor no longer shows the value of its key.
    memoizationState_.reset();
    return true;
}

void KEPortValueHostComponentController::mountValueComponent() {
    const auto host = hostComponent();
    QWidget* view = this->view();
    if (!host || view == nullptr) {
        return;
    }
    QWComponentMemoizer memoizer(memoizationState_);
    const KEPortModelRef& port = host->port();
    const bool isInput = host->path() ? host->path()->isInput() : true;
    EditorMemoKey key{value_,
                      port->defaultValue(),
                      valueComponentClass_,
                      port->identifier(),
                      host->layerRowModels(),
                      isInput,
                      host->editing(),
                      host->editingSubport(),
                      host->bindingModel(),
                      host->connectionDragIndex(),
                      host->calculatedLayout().size().width,
                      host->calculatedLayout().size().height,
                      port->editorData() ? port->editorData()->enumOptions() : std::nullopt,
                      host->style().mainColor};
    const QWBuildComponentResult built =
        QWBuildComponent(scopeRoot_, pendingStateUpdates_, [&]() -> QWComponentRef {
            return QWMemoize(std::move(key), [&] {
                return KEPortValueHostComponent::createComponentWithPort(
                    port, valueComponentClass_, host->component(), host->path(), host->location(),
                    host->layerRowModels(), isInput, host->style(), value_, host->editing(),
                    host->editingSubport(), host->connectionDragIndex(), host->bindingModel(),
                    host->resourceManager(), host->valueFormatter());
            });
        });
    scopeRoot_ = built.scopeRoot;
    pendingStateUpdates_.clear();
    const auto editor = std::dynamic_pointer_cast<const KEPortValueDynamicComponent>(built.component);

    // A graph or panel rebuilt around an unchanged value makes a new host that keeps the memoized editor:
    // mounted again under the new host, or the editor's actions (a click that begins editing, Return that
    // ends it) would travel up to the host that was replaced and reach no one.
    if (editor != valueComponent_ || mountedComponents_.empty() || mountedHost_.lock().get() != host.get()) {
        const QWSize bounds{static_cast<double>(view->width()), static_cast<double>(view->height())};
        const QWComponentLayout layout =
            editor ? editor->layoutThatFits(QWSizeRange::exact(bounds), bounds) : QWComponentLayout();
        const QRect frame(QPoint(0, 0), view->size());
        QWidget* wrapper = nullptr;
        const QObjectList& children = view->children();
        for (QObject* child : children) {
            if (auto* widget = qobject_cast<QWidget*>(child)) {
                wrapper = widget;
                break;
            }
        }
        if (wrapper == nullptr) {
            wrapper = new KEView(frame, view);
            wrapper->show();
        } else {
            wrapper->setGeometry(frame);
        }
        mountedComponents_ = QWMountComponentLayout(layout, wrapper, mountedComponents_, host);
        currentLayout_ = layout;
    }
    mountedHost_ = host;
    mountedViewSize_ = view->size();
    valueComponent_ = editor;
    memoizationState_ = memoizer.nextMemoizerState();
}

void KEPortValueHostComponentController::updateStateFromHostComponent() {
    const auto host = hostComponent();
    if (!host) {
        return;
    }
    if (!scopeRoot_) {
        scopeRoot_ = QWComponentScopeRoot::rootWithListener(this);
    }
    const KEPortValueDynamicComponentRef& initial = host->initialValueComponent();
    if (host->valueComponentClass() != valueComponentClass_) {
        const bool hadClass = valueComponentClass_ != nullptr;
        valueComponentClass_ = host->valueComponentClass();
        if (hadClass) {
            setNeedsValueRemount();
        }
    }
    if (!value_ && initial) {
        value_ = initial->value();
    }
    if (!host->path() || !host->port()) {
        KELogFault("Can't observe this model: a port value host without a path or a port");
        return;
    }
    const std::shared_ptr<KEPortValuesManager>& manager = host->manager();
    if (!manager) {
        KELogFault("Can't observe with no manager: no KEPortValuesManager in the component context");
        return;
    }
    const std::uint64_t port = host->port()->identifier();
    if (observingIdentifier_ != port || observedManager_.lock() != manager) {
        stopObserving();
        manager->addObserver(*this, port);
        observingIdentifier_ = port;
        observedManager_ = manager;
        value_ = initial ? initial->value() : host->port()->defaultValue();
        setNeedsValueRemount();
    }
}

void KEPortValueHostComponentController::stopObserving() {
    if (const std::shared_ptr<KEPortValuesManager> manager = observedManager_.lock()) {
        manager->removeObserver(*this);
    }
    observedManager_.reset();
    observingIdentifier_ = 0;
}

void KEPortValueHostComponentController::didMount() {
    QWComponentController::didMount();
    updateStateFromHostComponent();
    setNeedsValueRemount();
}

void KEPortValueHostComponentController::didRemount() {
    updateStateFromHostComponent();
    // A surface that mounts its tree again (a graph bringing nodes into view, a panel rebuilt around
    // unchanged rows) remounts the very host it had: its editor stays as it is, showing the live values
    // in place. Only another host (other port, focus, style or size) or another size of the view asks
    // for a new editor.
    const QWidget* view = this->view();
    if (component() != mountedHost_.lock() || mountedComponents_.empty() || !view ||
        view->size() != mountedViewSize_) {
        setNeedsValueRemount();
        // Only the host replaced (a surface rebuilt around it): the editor goes under the new host now.
        // Until then its actions travel up to the replaced host and reach no one, so a click that comes
        // before the view's next layout pass (the surface rebuilt right before it) would be lost.
        if (!mountedComponents_.empty() && view && view->size() == mountedViewSize_) {
            remountValueIfNeeded();
        }
    }
    QWComponentController::didRemount();
}

void KEPortValueHostComponentController::componentWillRelinquishView() {
    QWComponentController::componentWillRelinquishView();
    if (!mountedComponents_.empty()) {
        QWUnmountComponents(mountedComponents_);
    }
    mountedComponents_.clear();
    mountedHost_.reset();
    valueComponent_.reset();
    needsRebuild_ = false;
    memoizationState_.reset();
    scopeRoot_.reset();
    pendingStateUpdates_.clear();
    currentLayout_ = {};
    stopObserving();
}

void KEPortValueHostComponentController::componentScopeHandleWithIdentifier(
    QWComponentScopeHandleIdentifier handleIdentifier, QWComponentScopeRootIdentifier,
    QWComponentStateUpdate update, QWStateUpdateMode) {
    pendingStateUpdates_.emplace(handleIdentifier, std::move(update));
    setNeedsValueRemount();
}

// ---- The view

KEPortValueHostComponentView::KEPortValueHostComponentView(QWidget* parent) : KEView(parent) {}

void KEPortValueHostComponentView::layoutPass() {
    KEView::layoutPass();
    KEPortValueHostComponentController* controller = std::exchange(askingController_, nullptr);
    // A view mounted again for another host keeps no claim of the old one's controller.
    if (controller == nullptr || controller->view() != this) {
        controller = controllerOfView(this);
    }
    if (controller) {
        controller->remountValueIfNeeded();
    }
}
