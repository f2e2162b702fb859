#include "Values/KEPortValueDynamicComponent.h"

#include "Values/KEPortValueComponentResponder.h"

#include "SharedViews/KEActionProxy.h"

using namespace kelvo::quiltwork;

bool KEPortValueDynamicComponent::canDisplayPort(const KEPortModel&) {
    return false;
}

KEPortValueDynamicComponent::KEPortValueDynamicComponent(QWComponentViewConfiguration view,
                                                         QWComponentRef component)
    : QWCompositeComponent(std::move(view), std::move(component)) {}

std::string KEComponentIndexPathLayoutDescription(const KEComponentIndexPathRef& path) {
    if (!path) {
        return "(null)";
    }
    std::string text = "(responder " + std::to_string(static_cast<int>(path->responder())) + ", patch " +
                       std::to_string(path->patch()) + ", port " + std::to_string(path->port());
    if (path->subport() != KENotFound) {
        text += ", subport " + std::to_string(path->subport());
    }
    return text + (path->isInput() ? ", input)" : ", output)");
}

std::string KEPortValueDynamicComponent::layoutDescriptionPath() const {
    return KEComponentIndexPathLayoutDescription(path_);
}

bool KEPortValueDynamicComponent::shouldMemoizeLayout() const {
    return true;
}

bool KEPortValueDynamicComponent::showLiveValueInPlace(const KEValueRef& value) const {
    if (editing_ || !isMounted() || !applyLiveValueInPlace(value)) {
        return false;
    }
    value_ = value;
    return true;
}

bool KEPortValueDynamicComponent::applyLiveValueInPlace(const KEValueRef&) const {
    return false;
}

std::shared_ptr<const KEPortValueDynamicComponent>
KEPortValueDynamicComponentController::valueComponent() const {
    return std::dynamic_pointer_cast<const KEPortValueDynamicComponent>(component());
}

void KEPortValueDynamicComponentController::didUpdateComponent() {
    const auto editor = valueComponent();
    const bool editing = editor && editor->editing();
    if (editing && !editing_) {
        valueAtStartOfEditing_ = editor->value();
    } else if (!editing) {
        valueAtStartOfEditing_.reset();
    }
    editing_ = editing;
    QWComponentController::didUpdateComponent();
}

void KEPortValueDynamicComponentController::cancelEditing() {
    const auto editor = valueComponent();
    if (!editor || !editing_ || !editor->path()) {
        return;
    }
    const std::uint64_t patch = editor->path()->patch();
    const std::uint64_t port = editor->path()->port();
    const QWComponent* sender = editor.get();
    if (valueAtStartOfEditing_ && !KEValue::isEqual(valueAtStartOfEditing_, editor->value())) {
        ke_sendAction<&KEPortValueComponentResponder::valueComponentChanged>(
            QWResponderRef(this), sender, valueAtStartOfEditing_, patch, port);
    }
    ke_sendAction<&KEPortValueComponentResponder::valueShouldEndEditing>(QWResponderRef(this), sender, patch,
                                                                         port);
}

const std::shared_ptr<KEPortValueStaticMarker>& KEPortValueStaticMarker::marker() {
    static const std::shared_ptr<KEPortValueStaticMarker> shared =
        std::make_shared<KEPortValueStaticMarker>();
    return shared;
}
