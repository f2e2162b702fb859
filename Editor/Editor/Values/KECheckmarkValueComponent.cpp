#include "Values/KECheckmarkValueComponent.h"

#include "Values/KECheckmarkButton.h"
#include "Values/KEPortValueEditorClass.h"
#include "Values/KEValueControlSupport.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/mount.h"

using namespace kelvo::quiltwork;

namespace {

const QWViewAttribute& checkedAttribute() {
    static const QWViewAttribute attribute("setChecked:");
    return attribute;
}

} // namespace

std::pair<QWComponentRef, QWComponentRef>
KEBooleanValueComponent::buildControl(const KEPortValueEditorArguments& arguments,
                                      const QWViewClass& viewClass, bool pulse) {
    const KEPortValueComponentStyling::Attributes& styling = KEEditorStyling(arguments);
    QWViewAttributeValueMap attributes{
        {QWViewAttribute("setEnabled:"), KEEditorIsEnabled(arguments)},
        {checkedAttribute(), arguments.value && arguments.value->boolValue()},
        KEViewSetterAttribute<KEBooleanBoxControl>("setFont:", &KEBooleanBoxControl::setRowFont,
                                                   styling.font ? QWAttributeValue(*styling.font)
                                                                : QWAttributeValue()),
        KEViewSetterAttribute<KEBooleanBoxControl>("setMainColor:", &KEBooleanBoxControl::setMainColor,
                                                   KEThemeColorValue(styling.mainColor)),
    };
    if (pulse) {
        attributes.set(QWViewAttribute("setBackgroundColor:"), KEThemeColorValue(styling.parentBackground));
    }
    auto action =
        QWComponentActionAttribute(QWComponentAction::of<&KEBooleanControlActions::booleanControlChanged>());
    attributes.set(std::move(action.first), std::move(action.second));
    const QSizeF size = KEBooleanBoxControl::defaultSize();
    QWComponentRef control = QWComponent::newWithView(
        {viewClass, std::move(attributes)},
        {QWRelativeDimension::points(size.width()), QWRelativeDimension::points(size.height())});
    const double top =
        arguments.location == KEPortValueLocation::PatchNode ? 2 * kelvo::preferences::KESizeMultiplier() : 0;
    QWComponentRef inset = QWInsetComponent::newWithInsets({top, 0, 0, 0}, control);
    return {std::move(inset), std::move(control)};
}

KEBooleanValueComponent::KEBooleanValueComponent(QWComponentViewConfiguration view, QWComponentRef component,
                                                 QWComponentRef control)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)), control_(std::move(control)) {}

void KEBooleanValueComponent::booleanControlChanged(const QWComponent& sender) const {
    const auto* control = qobject_cast<KEBooleanBoxControl*>(sender.viewContext().view);
    if (control == nullptr || !port()) {
        return;
    }
    KESendEditorAction<&KEPortValueComponentResponder::valueComponentChanged>(
        *this, KEValue::valueWithBool(control->checked()));
}

bool KEBooleanValueComponent::applyLiveValueInPlace(const KEValueRef& value) const {
    return control_ &&
           QWApplyMountedViewAttribute(*control_, checkedAttribute(), value && value->boolValue());
}

bool KECheckmarkValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Checkmark).canDisplayPort(port);
}

std::shared_ptr<KEPortValueDynamicComponent>
KECheckmarkValueComponent::newWithArguments(const KEPortValueEditorArguments& arguments) {
    static const QWViewClass viewClass("KECheckmarkButton", [] { return new KECheckmarkButton; });
    auto [inset, control] = buildControl(arguments, viewClass, false);
    return newWithComponent<KECheckmarkValueComponent>(std::move(inset), std::move(control));
}

bool KEPulseValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Pulse).canDisplayPort(port);
}

std::shared_ptr<KEPortValueDynamicComponent>
KEPulseValueComponent::newWithArguments(const KEPortValueEditorArguments& arguments) {
    static const QWViewClass viewClass("KEPulseButton", [] { return new KEPulseButton; });
    auto [inset, control] = buildControl(arguments, viewClass, true);
    return newWithComponent<KEPulseValueComponent>(std::move(inset), std::move(control));
}
