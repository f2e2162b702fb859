#include "KETabPageComponent.h"

#include "KEActionProxy.h"
#include "KEColors.h"
#include "KEFonts.h"
#include "KEGestureRecognizers.h"

#include "Paneware/KEView.h"

#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QVariant>
#include <QWidget>

using namespace kelvo::quiltwork;

namespace {

constexpr double kTabBarHeight = 50;

const QWViewClass& plainView() {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return viewClass;
}

QWComponentSize sized(QWRelativeDimension width, QWRelativeDimension height) {
    QWComponentSize size;
    size.width = width;
    size.height = height;
    return size;
}

} // namespace

KETabPageComponent::KETabPageComponent(QWComponentViewConfiguration view, QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

std::shared_ptr<const KETabPageComponent>
KETabPageComponent::newWithView(QWComponentViewConfiguration view, const std::vector<KETabPageComponentChild>& children,
                                std::uint64_t selectedTabIndex) {
    QWComponentScope scope(typeid(KETabPageComponent), QWScopeIdentifier(selectedTabIndex));
    const QWComponentRef page =
        selectedTabIndex < children.size() ? children[static_cast<std::size_t>(selectedTabIndex)].component : nullptr;

    std::vector<QWStackLayoutComponentChild> tabs;
    for (std::size_t index = 0; index < children.size(); ++index) {
        QWMTextLabelComponentAttrs attrs;
        attrs.text = children[index].title;
        attrs.font = KEFonts::ovePatchInfoPopoverTitleFont();
        attrs.alignment = QWTextAlignment::Left;
        attrs.color = (index == selectedTabIndex ? KEColors::oveAccentColor()
                                                 : KEColors::ovePatchPickerPopoverItemTextColor())
                          .color;
        attrs.lineBreakMode = QWLineBreakMode::WordWrapping;
        const auto centred = QWCenterLayoutComponent::newWithCenteringOptions(
            QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingMinimumXY,
            QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {}), {});
        QWViewAttributeValueMap attributes{{QWViewAttribute("setTag:"), static_cast<std::int64_t>(index)}};
        const auto [gesture, gestureValue] = QWComponentGestureAttribute<KESimpleMouseDownGestureRecognizer>(
            {}, QWComponentGestureAction::of<&KETabPageTabActions::tabSelected>());
        attributes.set(gesture, gestureValue);
        // Grown from a zero basis, so every tab gets the same share whatever its title's length.
        tabs.push_back({.component = QWCompositeComponent::newWithView({plainView(), std::move(attributes)}, centred),
                        .flexGrow = true,
                        .flexShrink = true,
                        .flexBasis = QWRelativeDimension::points(0)});
    }
    const auto bar = QWStackLayoutComponent::newWithView(
        {}, sized(QWRelativeDimension::percent(1), QWRelativeDimension::points(kTabBarHeight)),
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(tabs));
    const auto separator = QWComponent::newWithView(
        {plainView(), {{QWViewAttribute("setBackgroundColor:"), KEColors::ovePortConfigurationPopoverBorderColor().color}}},
        sized(QWRelativeDimension::percent(1), QWRelativeDimension::points(1)));
    QWStackLayoutComponentChild pageChild{.component = page, .flexGrow = true};
    pageChild.flexBasis = QWRelativeDimension::percent(1);
    const auto pageArea = QWStackLayoutComponent::newWithView(
        {}, sized(QWRelativeDimension::percent(1), QWRelativeDimension::percent(1)),
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {pageChild});
    const auto outer = QWStackLayoutComponent::newWithView(
        {}, sized(QWRelativeDimension::percent(1), QWRelativeDimension::percent(1)),
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Center},
        {{.component = bar}, {.component = separator}, {.component = pageArea, .flexGrow = true, .flexShrink = true}});
    return std::make_shared<const KETabPageComponent>(std::move(view), outer);
}

void KETabPageComponent::tabSelected(const QWComponent& tab, QWGestureRecognizer& recognizer) const {
    // The mouse-down recognizer begins at the press and ends at the release: the press alone selects.
    const QWidget* view = tab.viewContext().view;
    if (recognizer.state() != QWGestureRecognizerState::Began || view == nullptr) {
        return;
    }
    const std::uint64_t index = view->property("tag").toULongLong();
    ke_sendAction<&KETabPageComponentOwner::tabComponentDidSelectTabAtIndex>(QWResponderRef(this), *this, index);
}
