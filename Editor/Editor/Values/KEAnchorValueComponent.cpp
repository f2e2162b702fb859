#include "Values/KEAnchorValueComponent.h"

#include "Values/KEPortValueEditorClass.h"
#include "Values/KEValueControlSupport.h"

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/mount.h"

using namespace kelvo::quiltwork;

namespace {

QWViewAttributeValueMap::Entry valueAttribute(const KEValueRef& value) {
    return KEViewSetterAttribute<KEAnchorView>("setValue:", &KEAnchorView::setValue,
                                               KEValueAttributeValue(value));
}

QWAttributeValue withAlpha(const KEThemeColor* color, double alpha) {
    if (color == nullptr) {
        return {};
    }
    QWColor faded = color->color;
    faded.alpha = alpha;
    return faded;
}

} // namespace

KEValueRef KEAnchorValueForPort(const KEPortModel& port, KEFloatVec2 anchor, const KEValueRef& current) {
    if (port.type() == KEValueType::Vec3) {
        return KEValue::valueWithFloatVec3({anchor.x, anchor.y, current ? current->floatVec3Value().z : 0.0});
    }
    return KEValue::valueWithFloatVec2(anchor);
}

bool KEAnchorValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Anchor).canDisplayPort(port);
}

KEAnchorValueComponent::KEAnchorValueComponent(QWComponentViewConfiguration view, QWComponentRef component)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)) {}

std::shared_ptr<KEPortValueDynamicComponent>
KEAnchorValueComponent::newWithArguments(const KEPortValueEditorArguments& arguments) {
    const KEPortValueComponentStyling::Attributes& styling = KEEditorStyling(arguments);
    const bool bound = KEEditorIsBoundToEntirePort(arguments);
    QWViewAttributeValueMap attributes{
        {QWViewAttribute("setEnabled:"), KEEditorIsEnabled(arguments)},
        valueAttribute(arguments.value),
        KEViewSetterAttribute<KEAnchorView>("setMarkColor:", &KEAnchorView::setMarkColor,
                                            withAlpha(styling.fieldColor, bound ? 0.5 : 0.2)),
        KEViewSetterAttribute<KEAnchorView>("setIndicatorColor:", &KEAnchorView::setIndicatorColor,
                                            KEThemeColorValue(styling.accentColor)),
        QWComponentActionAttribute(QWComponentAction::of<&KEAnchorValueComponent::changeAnchor>()),
        QWComponentDelegateAttribute("setDelegate:",
                                     {&QWSelector::of<&KEAnchorViewDelegate::anchorViewDidBeginEditing>(),
                                      &QWSelector::of<&KEAnchorViewDelegate::anchorViewDidEndEditing>()}),
    };
    static const QWViewClass viewClass("KEAnchorView", [] { return new KEAnchorView; });
    const QSizeF size = KEAnchorView::defaultSize();
    QWComponentRef grid = QWComponent::newWithView(
        {viewClass, std::move(attributes)},
        {QWRelativeDimension::points(size.width()), QWRelativeDimension::points(size.height())});
    return newWithComponent<KEAnchorValueComponent>(std::move(grid));
}

void KEAnchorValueComponent::changeAnchor(const QWComponent& sender) const {
    const auto* grid = qobject_cast<KEAnchorView*>(sender.viewContext().view);
    if (grid == nullptr || !port()) {
        return;
    }
    KESendEditorAction<&KEPortValueComponentResponder::valueComponentChanged>(
        *this, KEAnchorValueForPort(*port(), grid->rawValue(), value()));
}

void KEAnchorValueComponent::anchorViewDidBeginEditing(KEAnchorView&) const {
    KESendEditorAction<&KEPortValueComponentResponder::valueDidBeginEditing>(*this);
}

void KEAnchorValueComponent::anchorViewDidEndEditing(KEAnchorView&) const {
    KESendEditorAction<&KEPortValueComponentResponder::valueShouldEndEditing>(*this);
}

bool KEAnchorValueComponent::applyLiveValueInPlace(const KEValueRef& value) const {
    const auto [attribute, shown] = valueAttribute(value);
    return component() && QWApplyMountedViewAttribute(*component(), attribute, shown);
}
