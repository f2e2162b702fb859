#include "KETableRow.h"

#include "Paneware/KEView.h"

#include "Quiltwork/button_component.h"
#include "Quiltwork/stack_layout_component.h"

using namespace kelvo::quiltwork;

KETableRowRef KETableRow::rowWithTitle(std::string title, std::string identifier,
                                       std::shared_ptr<const void> representedObject, std::uint64_t index) {
    return std::make_shared<const KETableRow>(std::move(title), std::move(identifier), std::move(representedObject),
                                              index);
}

KETableViewToolbarComponent::KETableViewToolbarComponent(QWComponentViewConfiguration view, QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

std::shared_ptr<const KETableViewToolbarComponent>
KETableViewToolbarComponent::newWithView(QWComponentViewConfiguration view,
                                         const std::vector<KETableViewToolbarItem>& items, const QWComponentSize& size) {
    std::vector<QWStackLayoutComponentChild> buttons;
    for (const KETableViewToolbarItem& item : items) {
        QWViewAttributeValueMap attributes{
            {QWViewAttribute("setEnabled:"), item.enabled},
            {QWViewAttribute("setBordered:"), false},
            {QWViewAttribute("setImage:"), item.image},
        };
        const auto [actionAttribute, actionValue] = QWComponentActionAttribute(item.action);
        attributes.set(actionAttribute, actionValue);
        buttons.push_back({.component = QWMButtonComponent::newWithTitle("", QWMButtonType::MomentaryChange,
                                                                         std::move(attributes), {})});
    }
    static const QWViewClass strip("KEView", [] { return new KEView; });
    const auto stack = QWStackLayoutComponent::newWithView(
        {strip, {}}, size,
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(buttons));
    return std::make_shared<const KETableViewToolbarComponent>(std::move(view), stack);
}
