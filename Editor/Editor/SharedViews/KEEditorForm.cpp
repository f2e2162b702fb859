#include "KEEditorForm.h"

#include "Quiltwork/stack_layout_component.h"

using namespace kelvo::quiltwork;

namespace {

constexpr double kFieldMinimumHeight = 26;
constexpr double kSpacingAfterFormField = 8;

QWComponentSize fullWidthField() {
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1);
    size.minHeight = QWRelativeDimension::points(kFieldMinimumHeight);
    return size;
}

QWComponentRef label(const std::optional<std::string>& text, const QWMTextLabelComponentAttrs& attributes) {
    if (!text || text->empty()) {
        return nullptr;
    }
    return KEEditorFormFieldComponent::makeTextComponent(*text, attributes);
}

} // namespace

KEEditorFormFieldComponent::KEEditorFormFieldComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

KEEditorFormMultiColumnComponent::KEEditorFormMultiColumnComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

KEEditorFormComponent::KEEditorFormComponent(QWComponentViewConfiguration view, QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

QWComponentRef KEEditorFormFieldComponent::makeTextComponent(const std::string& text,
                                                             QWMTextLabelComponentAttrs attributes) {
    attributes.text = text;
    return QWMTextLabelComponent::newWithTextAttributes(std::move(attributes), {}, {});
}

std::shared_ptr<const KEEditorFormFieldComponent>
KEEditorFormFieldComponent::newWithTitle(const std::optional<std::string>& title,
                                         const std::optional<std::string>& subtitle,
                                         const KEEditorFormComponentFieldStyle& style,
                                         const QWMTextLabelComponentAttrs& titleAttributes,
                                         const QWMTextLabelComponentAttrs& subtitleAttributes, QWComponentRef component) {
    QWComponentRef titleLabel = label(title, titleAttributes);
    QWComponentRef subtitleLabel = label(subtitle, subtitleAttributes);
    if (style.direction == 0) {
        return horizontalDirectionFieldComponent(std::move(titleLabel), std::move(subtitleLabel), std::move(component),
                                                 style.columnWidthPercent);
    }
    return verticalDirectionFieldComponent(std::move(titleLabel), std::move(subtitleLabel), std::move(component));
}

std::shared_ptr<const KEEditorFormFieldComponent>
KEEditorFormFieldComponent::horizontalDirectionFieldComponent(QWComponentRef title, QWComponentRef subtitle,
                                                              QWComponentRef component, double columnWidthPercent) {
    QWStackLayoutComponentChild titleChild{.component = std::move(title)};
    titleChild.flexBasis = QWRelativeDimension::percent(columnWidthPercent);
    const auto row = QWStackLayoutComponent::newWithView(
        {}, {},
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {titleChild, {.component = std::move(component), .flexGrow = true, .flexShrink = true}});
    const auto outer = QWStackLayoutComponent::newWithView(
        {}, fullWidthField(),
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {{.component = row, .spacingAfter = 2}, {.component = std::move(subtitle)}});
    return std::make_shared<const KEEditorFormFieldComponent>(outer);
}

std::shared_ptr<const KEEditorFormFieldComponent>
KEEditorFormFieldComponent::verticalDirectionFieldComponent(QWComponentRef title, QWComponentRef subtitle,
                                                            QWComponentRef component) {
    const auto stack = QWStackLayoutComponent::newWithView(
        {}, fullWidthField(),
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {{.component = std::move(title), .spacingAfter = 6},
         {.component = std::move(subtitle)},
         {.component = std::move(component), .spacingAfter = 6}});
    return std::make_shared<const KEEditorFormFieldComponent>(stack);
}

std::shared_ptr<const KEEditorFormMultiColumnComponent> KEEditorFormMultiColumnComponent::newWithFieldTitleAttributes(
    const QWMTextLabelComponentAttrs& titleAttributes, const QWMTextLabelComponentAttrs& subtitleAttributes,
    const KEEditorFormComponentFieldStyle& style, const std::vector<KEEditorFormComponentField>& children) {
    std::vector<QWStackLayoutComponentChild> columns;
    for (const KEEditorFormComponentField& field : children) {
        columns.push_back({.component = KEEditorFormFieldComponent::newWithTitle(field.title, field.subtitle, style,
                                                                                 titleAttributes, subtitleAttributes,
                                                                                 field.component),
                           .flexGrow = true,
                           .flexShrink = true});
    }
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1);
    const auto stack = QWStackLayoutComponent::newWithView(
        {}, size,
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Center, QWStackLayoutAlignItems::Stretch},
        std::move(columns));
    return std::make_shared<const KEEditorFormMultiColumnComponent>(stack);
}

std::shared_ptr<const KEEditorFormComponent>
KEEditorFormComponent::newWithView(QWComponentViewConfiguration view, const KEEditorFormComponentFieldStyle& style,
                                   const QWMTextLabelComponentAttrs& fieldTitleAttributes,
                                   const QWMTextLabelComponentAttrs& fieldSubtitleAttributes,
                                   const std::vector<KEEditorFormComponentField>& children, QWComponentSize size) {
    std::vector<QWStackLayoutComponentChild> rows;
    for (const KEEditorFormComponentField& field : children) {
        QWComponentRef child;
        if (std::dynamic_pointer_cast<const KEEditorFormMultiColumnComponent>(field.component)) {
            child = field.component;
        } else if (field.component) {
            child = KEEditorFormFieldComponent::newWithTitle(field.title, field.subtitle, style, fieldTitleAttributes,
                                                             fieldSubtitleAttributes, field.component);
        }
        const double after = child ? kSpacingAfterFormField : 0;
        rows.push_back({.component = std::move(child), .spacingAfter = after});
    }
    const auto stack = QWStackLayoutComponent::newWithView(
        {}, size,
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
        std::move(rows));
    return std::make_shared<const KEEditorFormComponent>(std::move(view), stack);
}

std::shared_ptr<const KEEditorFormState> KEEditorFormState::newWithEditingFieldIdentifier(std::optional<std::string> identifier) {
    return std::make_shared<const KEEditorFormState>(std::move(identifier));
}

std::shared_ptr<const KEEditorFormState>
KEEditorFormState::stateWithEditingFieldIdentifier(std::optional<std::string> identifier) const {
    return newWithEditingFieldIdentifier(std::move(identifier));
}

bool KEEditorFormState::editingFieldWithIdentifier(const std::string& identifier) const {
    return editingFieldIdentifier_ && *editingFieldIdentifier_ == identifier;
}
