// The layer preview host.

#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"

#include "LayerHierarchy/Components/Preview/KELayerPreviewColorValueComponent.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewIconValueComponent.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewMediaValueComponent.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEValue.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"

#include <QResizeEvent>

using namespace kelvo::quiltwork;

KELayerPreviewDynamicComponent::KELayerPreviewDynamicComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

bool KELayerPreviewIsEditing(const KELayerPreviewInputs& inputs) {
    if (!inputs.allowsEditing || !inputs.layer || !inputs.props || !inputs.props->focus()) {
        return false;
    }
    const KEEditorFocus& focus = *inputs.props->focus();
    return focus.target() == KEEditorFocusTarget::LayerPreview && focus.selectedPatch() == inputs.layer->identifier();
}

KEValueRef KELayerPreviewValueOf(const KEPortModelRef& port, const KEPortValues& values) {
    if (!port) {
        return nullptr;
    }
    const auto found = values.find(port->identifier());
    return found != values.end() && found->second ? found->second : port->defaultValue();
}

KELayerPreviewContentBox KELayerPreviewContent(KEPreviewContext context, double graphInset, double graphVerticalInset) {
    const QSizeF size = KEStyle::previewSizeForContext(context);
    if (context != KEPreviewContextPatch) {
        return {size, {}};
    }
    return {QSizeF(size.width() - 2 * graphInset, size.height() - 2 * graphVerticalInset),
            {graphVerticalInset, graphInset, graphVerticalInset, graphInset}};
}

// ======== Host component

const std::vector<const KELayerPreviewClass*>& KELayerPreviewHostComponent::previewClasses() {
    static const std::vector<const KELayerPreviewClass*> classes{&KELayerPreviewColorValueComponent::previewClass(),
                                                                 &KELayerPreviewMediaValueComponent::previewClass(),
                                                                 &KELayerPreviewIconValueComponent::previewClass()};
    return classes;
}

const KELayerPreviewClass* KELayerPreviewHostComponent::componentClassToRenderLayerPreview(const KEPatchModel* layer) {
    for (const KELayerPreviewClass* previewClass : previewClasses()) {
        if (previewClass->canDisplayPreviewForLayer(layer)) {
            return previewClass;
        }
    }
    return nullptr;
}

namespace {
const QWViewClass& hostComponentViewClass() {
    static const QWViewClass viewClass("_KELayerPreviewHostComponentView", [] { return new KEView; });
    return viewClass;
}
} // namespace

KELayerPreviewHostComponent::KELayerPreviewHostComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KELayerPreviewHostComponent>
KELayerPreviewHostComponent::newWithLayerModel(KEPatchModelRef layer, KEPreviewContext context, bool allowsEditing,
                                               std::uint64_t layerPortID, std::uint64_t /*layerID*/, bool dimmed) {
    KEGraphPropsRef props = QWComponentContext<const KEGraphProps>::get();
    std::shared_ptr<KEPortValuesManager> manager = QWComponentContext<KEPortValuesManager>::get();
    KESystemLookupRef systemLookup = QWComponentContext<const KESystemLookup>::get();
    QWComponentScope scope(typeid(KELayerPreviewHostComponent), layer ? layer->identifier() : 0);
    const KELayerPreviewClass* previewClass = componentClassToRenderLayerPreview(layer.get());
    if (previewClass == nullptr) {
        return nullptr;
    }
    const QSizeF previewSize = KEStyle::previewSizeForContext(context);
    QWComponentSize size;
    size.width = QWRelativeDimension::points(previewSize.width());
    size.height = QWRelativeDimension::points(previewSize.height());
    auto host = std::make_shared<KELayerPreviewHostComponent>(
        QWComponentViewConfiguration{hostComponentViewClass(), {{QWViewAttribute("setAlpha:"), dimmed ? 0.3 : 1.0}}},
        size);
    host->layerModel_ = std::move(layer);
    host->layerPortIdentifier_ = layerPortID;
    host->manager_ = std::move(manager);
    host->props_ = std::move(props);
    host->context_ = context;
    host->previewClass_ = previewClass;
    host->allowsEditing_ = allowsEditing;
    host->systemLookup_ = std::move(systemLookup);
    return host;
}

std::shared_ptr<QWComponentController> KELayerPreviewHostComponent::newController() const {
    return std::make_shared<KELayerPreviewHostComponentController>();
}

void KELayerPreviewHostComponentController::didMount() {
    QWComponentController::didMount();
    updateHostView();
}

void KELayerPreviewHostComponentController::didRemount() {
    QWComponentController::didRemount();
    updateHostView();
}

KELayerPreviewHostView* KELayerPreviewHostComponentController::hostView() const {
    QWidget* container = view();
    if (container == nullptr) {
        return nullptr;
    }
    return container->findChild<KELayerPreviewHostView*>(QString(), Qt::FindDirectChildrenOnly);
}

void KELayerPreviewHostComponentController::updateHostView() {
    QWidget* container = view();
    const auto host = std::dynamic_pointer_cast<const KELayerPreviewHostComponent>(component());
    if (container == nullptr || !host) {
        return;
    }
    KELayerPreviewHostView* hostView = this->hostView();
    if (hostView == nullptr) {
        hostView = new KELayerPreviewHostView(container);
        hostView->show();
    }
    hostView->setGeometry(container->rect());
    hostView->setModel(host->layerModel());
    hostView->setProps(host->props());
    hostView->setPreviewComponentClass(host->previewClass());
    hostView->setPreviewContext(host->previewContext());
    hostView->setPortValuesManager(host->manager());
    hostView->setLayerPortIdentifier(host->layerPortIdentifier());
    hostView->setAllowsEditing(host->allowsEditing());
    hostView->setSystemLookup(host->systemLookup());
}

// ======== Host view

// What a preview depends on: an equal key gives the previous preview again.
struct KELayerPreviewHostView::MemoKey {
    const KELayerPreviewClass* previewClass;
    KEPatchModelRef model;
    KEPreviewContext context;
    KEValuesMap portValues;
    std::optional<std::vector<KEPortModelRef>> observedPorts;
    std::uint64_t layerPortIdentifier;
    KEEditorFocusRef focus;
    bool allowsEditing;
    QSize size;
    KESystemLookupRef systemLookup; // by identity: another lookup may give other icons

    bool operator==(const MemoKey& other) const {
        const auto sameValues = [](const KEValuesMap& a, const KEValuesMap& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
                return x.first == y.first && (x.second == y.second || (x.second && y.second && x.second->isEqualToKEValue(*y.second)));
            });
        };
        return previewClass == other.previewClass &&
               (model == other.model || (model && other.model && model->isEqualToPatch(*other.model))) &&
               context == other.context && observedPorts == other.observedPorts &&
               layerPortIdentifier == other.layerPortIdentifier && KEEditorFocus::isEqual(focus, other.focus) &&
               allowsEditing == other.allowsEditing && size == other.size &&
               systemLookup == other.systemLookup && sameValues(portValues, other.portValues);
    }
};

KELayerPreviewHostView::KELayerPreviewHostView(QWidget* parent) : KEBasicComponentHostView(parent) {}

KELayerPreviewHostView::~KELayerPreviewHostView() {
    forgetRegistrations();
}

void KELayerPreviewHostView::forgetRegistrations() {
    if (manager_) {
        manager_->removeObserver(*this);
    }
    observedPorts_.reset();
}

void KELayerPreviewHostView::setModel(const KEPatchModelRef& model) {
    if (model != model_) {
        model_ = model;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setProps(const KEGraphPropsRef& props) {
    if (props != props_) {
        props_ = props;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setPreviewComponentClass(const KELayerPreviewClass* previewClass) {
    if (previewClass != previewClass_) {
        previewClass_ = previewClass;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setPreviewContext(KEPreviewContext context) {
    if (context != context_) {
        context_ = context;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setPortValuesManager(const std::shared_ptr<KEPortValuesManager>& manager) {
    if (manager != manager_) {
        // The old manager must not keep calling a view that now follows another one.
        forgetRegistrations();
        manager_ = manager;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setLayerPortIdentifier(std::uint64_t identifier) {
    if (identifier != layerPortIdentifier_) {
        layerPortIdentifier_ = identifier;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setAllowsEditing(bool allowsEditing) {
    if (allowsEditing != allowsEditing_) {
        allowsEditing_ = allowsEditing;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setSystemLookup(const KESystemLookupRef& systemLookup) {
    if (systemLookup != systemLookup_) {
        systemLookup_ = systemLookup;
        setNeedsComponentUpdate();
    }
}

void KELayerPreviewHostView::setValue(const KEValueRef& /*value*/, std::uint64_t /*port*/) {
    setNeedsComponentUpdate();
}

void KELayerPreviewHostView::resizeEvent(QResizeEvent* event) {
    KEBasicComponentHostView::resizeEvent(event);
    if (event->size() != event->oldSize()) {
        setNeedsComponentUpdate();
    }
}

QWComponentRef KELayerPreviewHostView::buildComponentFromInputs() {
    if (previewClass_ == nullptr) {
        return nullptr;
    }
    static const KEPortValues noValues;
    const KEPortValues& values = manager_ ? manager_->portValues() : noValues;
    auto key = std::make_shared<MemoKey>(MemoKey{previewClass_, model_, context_, {}, observedPorts_,
                                                 layerPortIdentifier_, props_ ? props_->focus() : nullptr,
                                                 allowsEditing_, size(), systemLookup_});
    // Only the values of the ports the preview draws count: other live values change nothing here.
    if (observedPorts_) {
        for (const KEPortModelRef& port : *observedPorts_) {
            if (const auto found = values.find(port->identifier()); found != values.end()) {
                key->portValues.insert(*found);
            }
        }
    }
    if (lastKey_ && preview_ && *lastKey_ == *key) {
        return preview_;
    }
    lastKey_ = key;
    preview_ = previewClass_->make({model_, props_, &values, context_, allowsEditing_, systemLookup_});
    if (!preview_) {
        return nullptr;
    }
    const std::vector<KEPortModelRef> required = preview_->portsRequiredForPreview();
    const auto samePorts = [&] {
        return observedPorts_ && std::equal(observedPorts_->begin(), observedPorts_->end(), required.begin(),
                                            required.end(), [](const KEPortModelRef& a, const KEPortModelRef& b) {
                                                return a == b || (a && b && a->isEqualToPort(*b));
                                            });
    };
    if (samePorts()) {
        return preview_;
    }
    forgetRegistrations();
    observedPorts_ = required;
    if (manager_) {
        for (const KEPortModelRef& port : required) {
            manager_->addObserver(*this, port->identifier());
        }
        if (layerPortIdentifier_ != 0) {
            manager_->addObserver(*this, layerPortIdentifier_, true);
        }
    }
    lastKey_->observedPorts = observedPorts_;
    return preview_;
}
