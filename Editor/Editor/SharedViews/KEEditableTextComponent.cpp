#include "KEEditableTextComponent.h"

#include "KEEditableLabelButton.h"
#include "KEFirstResponder.h"

#include "Quiltwork/component_scope.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/text_measurement.h"

#include <QWidget>

#include <cmath>
#include <limits>

using namespace kelvo::quiltwork;

namespace {

// A colour attribute that reaches the label's own colour (an unset value clears it), rather than the
// palette that the generic setter of that name would change.
QWViewAttributeValueMap::Entry labelColorAttribute(const char* setter,
                                                   void (KEEditableLabelButton::*set)(const QColor&),
                                                   const std::optional<QWColor>& color) {
    auto apply = [set](QWidget* view, const QWAttributeValue& value) {
        if (auto* label = dynamic_cast<KEEditableLabelButton*>(view)) {
            const auto* given = std::get_if<QWColor>(&value);
            (label->*set)(given != nullptr ? QWQtColor(*given) : QColor());
        }
    };
    auto unapply = [set](QWidget* view, const QWAttributeValue&) {
        if (auto* label = dynamic_cast<KEEditableLabelButton*>(view)) {
            (label->*set)(QColor());
        }
    };
    return {QWViewAttribute(setter, apply, unapply), color ? QWAttributeValue(*color) : QWAttributeValue()};
}

// The text reaches the label directly rather than through the setter table: a live value takes this path
// every frame. A text already shown is not set again (that would move the caret of a field being typed in).
const QWViewAttribute& labelTextAttribute() {
    static const QWViewAttribute attribute(
        "setStringValue:",
        [](QWidget* view, const QWAttributeValue& value) {
            if (auto* label = qobject_cast<KEEditableLabelButton*>(view)) {
                const auto* given = std::get_if<std::string>(&value);
                const QString text = given != nullptr ? QString::fromStdString(*given) : QString();
                if (label->text() != text) {
                    label->setText(text);
                }
            }
        },
        [](QWidget* view, const QWAttributeValue&) {
            if (auto* label = qobject_cast<KEEditableLabelButton*>(view)) {
                label->setText(QString());
            }
        });
    return attribute;
}

} // namespace

QWViewAttributeValueMap KEEditableLabelAttributes(const QWMTextLabelComponentAttrs& attrs,
                                                  const KEEditableTextComponentStyle& style, bool enabled,
                                                  bool editable) {
    return {
        {QWViewAttribute("setEnabled:"), enabled},
        {QWViewAttribute("setEditable:"), editable},
        {labelTextAttribute(), attrs.text.value_or("")},
        labelColorAttribute("setBackgroundColor:", &KEEditableLabelButton::setBackgroundColor,
                            attrs.backgroundColor.value_or(QWColor{0, 0, 0, 0})),
        labelColorAttribute("setEditingBackgroundColor:", &KEEditableLabelButton::setEditingBackgroundColor,
                            style.editingBackgroundColor),
        labelColorAttribute("setEditingForegroundColor:", &KEEditableLabelButton::setEditingForegroundColor,
                            style.editingForegroundColor),
        labelColorAttribute("setHoverBackgroundColor:", &KEEditableLabelButton::setHoverBackgroundColor,
                            style.hoverBackgroundColor),
        labelColorAttribute("setHoverForegroundColor:", &KEEditableLabelButton::setHoverForegroundColor,
                            style.hoverForegroundColor),
        labelColorAttribute("setForegroundColor:", &KEEditableLabelButton::setForegroundColor, attrs.color),
        {QWViewAttribute("setBezeled:"), false},
        {QWViewAttribute("setAlignment:"), static_cast<std::int64_t>(attrs.alignment)},
        {QWViewAttribute("setFont:"), attrs.font.value_or(QWFont::systemFont(kQWSystemFontSize))},
    };
}

bool KETextCommandHandler::ask(const QWComponent& sender, KETextCommand command) const {
    if (selector_ == nullptr) {
        return false;
    }
    const QWResponderRef start = sender.nextResponder();
    const QWResponderRef target = start ? start.targetForAction(*selector_, QWResponderRef(&sender)) : QWResponderRef();
    if (!target) {
        return false;
    }
    return invoke_(target, sender, command);
}

const QWViewClass& KEEditableTextComponent::viewClass() {
    static const QWViewClass viewClass("KEEditableLabelButton", [] { return new KEEditableLabelButton; });
    return viewClass;
}

KEEditableTextComponent::KEEditableTextComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KEEditableTextComponent> KEEditableTextComponent::newWithTextAttributes(
    QWMTextLabelComponentAttrs attrs, QWViewAttributeValueMap viewAttributes, KEEditableTextComponentStyle style,
    std::optional<std::string> identifier, bool enabled, bool editable, bool becomeFirstResponder,
    bool editingAppearance, KETextChangedAction textChanged, KETextCommandHandler command, QWComponentSize size) {
    QWComponentScope scope(typeid(KEEditableTextComponent), QWScopeIdentifier(identifier.value_or("")));

    QWViewAttributeValueMap built = KEEditableLabelAttributes(attrs, style, enabled, editable);
    const auto [delegate, selectors] =
        QWComponentDelegateAttribute("setDelegate:", {&QWSelector::of<&KETextFieldDelegate::controlTextDidChange>(),
                                                      &QWSelector::of<&KETextFieldDelegate::controlDoCommand>()});
    built.set(QWViewAttribute("setEditingAppearance:"), editingAppearance);
    built.set(QWViewAttribute("setLineBreakMode:"), static_cast<std::int64_t>(attrs.lineBreakMode));
    built.set(delegate, selectors);
    // The caller's attributes win: the built ones only fill in what the caller left out.
    viewAttributes.addMissing(built);

    auto component = std::shared_ptr<KEEditableTextComponent>(
        new KEEditableTextComponent(QWComponentViewConfiguration{viewClass(), std::move(viewAttributes)}, size));
    component->attrs_ = std::move(attrs);
    component->becomeFirstResponder_ = becomeFirstResponder;
    component->identifier_ = std::move(identifier);
    component->textChanged_ = std::move(textChanged);
    component->command_ = std::move(command);
    return component;
}

bool KEEditableTextComponent::showTextInPlace(const std::string& text) const {
    return QWApplyMountedViewAttribute(*this, labelTextAttribute(), text);
}

void KEEditableTextComponent::controlTextDidChange(const std::string& text) const {
    textChanged_.send(*this, text);
}

bool KEEditableTextComponent::controlDoCommand(KETextCommand command) const { return command_.ask(*this, command); }

QWComponentLayout KEEditableTextComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const QWFont font = attrs_.font.value_or(QWFont::systemFont(kQWSystemFontSize));
    QWSize measured{0, 0};
    if (attrs_.text) {
        // An unbounded box is measured as the largest finite one.
        const auto finite = [](double value) {
            return std::isfinite(value) ? value : std::numeric_limits<double>::max();
        };
        const QWSize box{finite(constrainedSize.max.width), finite(constrainedSize.max.height)};
        const QWRect rect = qwm_boundingRectWithSize(*attrs_.text, box, QWStringDrawingUsesLineFragmentOrigin, font,
                                                     attrs_.lineBreakMode);
        measured = QWSize{std::ceil(rect.size.width), rect.size.height};
    }
    const double horizontal = attrs_.alignment == QWTextAlignment::Center ? -4 : -2;
    return QWComponentLayout(self(), constrainedSize.clamp(measured), {},
                             QWEdgeInsets{0, horizontal, 0, horizontal});
}

std::shared_ptr<QWComponentController> KEEditableTextComponent::newController() const {
    return std::make_shared<KEEditableTextComponentController>();
}

std::shared_ptr<const KEEditableTextComponent> KEEditableTextComponentController::textComponent() const {
    return std::dynamic_pointer_cast<const KEEditableTextComponent>(component());
}

void KEEditableTextComponentController::didUpdateComponent() {
    const auto text = textComponent();
    QWidget* field = view();
    if (text && !text->becomeFirstResponder() && focusedField_ && ke_isFirstResponder(focusedField_)) {
        // The edit ended (Return, Escape, the focus moved elsewhere in the model): the keyboard focus goes
        // back to the surface around the field, which would otherwise go on showing it as being edited.
        QWidget* surface = focusedField_->parentWidget();
        while (surface != nullptr && (surface->focusPolicy() & Qt::ClickFocus) == 0) {
            surface = surface->parentWidget();
        }
        if (surface != nullptr) {
            surface->setFocus(Qt::OtherFocusReason);
        } else {
            focusedField_->clearFocus();
        }
    }
    focusedField_ = text && text->becomeFirstResponder() ? field : nullptr;
    if (text && text->becomeFirstResponder() && field != nullptr && !ke_isFirstResponder(field)) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* label = qobject_cast<KEEditableLabelButton*>(field)) {
            label->syncFieldText();
            // An edit begun by a click replaces the value: what is typed first takes the place of it all.
            label->selectAll();
        }
    }
    QWComponentController::didUpdateComponent();
}
