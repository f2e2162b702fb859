#include "KEEditableTableRowTextFieldComponent.h"

#include "KEFirstResponder.h"
#include "KETextField.h"

#include "Quiltwork/component_scope.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace kelvo::quiltwork;

namespace {

const QWViewClass& textFieldClass() {
    static const QWViewClass viewClass("KETextField", [] { return new KETextField; });
    return viewClass;
}

// A field that cannot be selected takes no focus and lets clicks through to the table behind it.
void applySelectable(QWidget* view, const QWAttributeValue& value) {
    const bool selectable = std::get_if<bool>(&value) != nullptr && std::get<bool>(value);
    view->setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    view->setAttribute(Qt::WA_TransparentForMouseEvents, !selectable);
}

} // namespace

KEEditableTableRowTextFieldComponent::KEEditableTableRowTextFieldComponent(QWComponentViewConfiguration view,
                                                                           QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KEEditableTableRowTextFieldComponent>
KEEditableTableRowTextFieldComponent::newWithText(const std::optional<std::string>& text, const std::string& identifier,
                                                  bool selected, bool editing, KETextChangedAction textChanged,
                                                  KETextCommandHandler command, QWComponentSize size) {
    QWComponentScope scope(typeid(KEEditableTableRowTextFieldComponent), QWScopeIdentifier(identifier));
    const QWColor white{1, 1, 1, 1};
    const QWColor clear{0, 0, 0, 0};
    // The selected-menu-item text colour on a selected row, the standard text colour otherwise.
    const QWColor textColor = selected && !editing ? white : QWColor{0, 0, 0, 1};
    QWViewAttributeValueMap attributes{
        {QWViewAttribute("setEditable:"), editing},
        {QWViewAttribute("setSelectable:", applySelectable), editing},
        {QWViewAttribute("setStringValue:"), text.value_or("")},
        {QWViewAttribute("setDrawsBackground:", [](QWidget* view, const QWAttributeValue&) {
             view->setAutoFillBackground(true);
         }),
         true},
        {QWViewAttribute("setBackgroundColor:"), editing ? white : clear},
        {QWViewAttribute("setTextColor:"), textColor},
        {QWViewAttribute("setBezeled:"), false},
        QWComponentDelegateAttribute("setDelegate:", {&QWSelector::of<&KETextFieldDelegate::controlTextDidChange>(),
                                                      &QWSelector::of<&KETextFieldDelegate::controlDoCommand>()}),
    };
    auto component = std::shared_ptr<KEEditableTableRowTextFieldComponent>(
        new KEEditableTableRowTextFieldComponent({textFieldClass(), std::move(attributes)}, size));
    component->editing_ = editing;
    component->textChanged_ = std::move(textChanged);
    component->command_ = std::move(command);
    return component;
}

void KEEditableTableRowTextFieldComponent::controlTextDidChange(const std::string& text) const {
    textChanged_.send(*this, text);
}

bool KEEditableTableRowTextFieldComponent::controlDoCommand(KETextCommand command) const {
    return command_.ask(*this, command);
}

std::shared_ptr<QWComponentController> KEEditableTableRowTextFieldComponent::newController() const {
    return std::make_shared<KEEditableTableRowTextFieldComponentController>();
}

std::shared_ptr<const KEEditableTableRowTextFieldComponent>
KEEditableTableRowTextFieldComponentController::textComponent() const {
    return std::dynamic_pointer_cast<const KEEditableTableRowTextFieldComponent>(component());
}

void KEEditableTableRowTextFieldComponentController::didUpdateComponent() {
    const auto text = textComponent();
    QWidget* view = this->view();
    if (text && text->editing() && view != nullptr && !ke_isFirstResponder(view)) {
        // After the current update: the table may still be moving its rows.
        QTimer::singleShot(0, view, [field = QPointer<QWidget>(view)] {
            if (field) {
                field->setFocus(Qt::OtherFocusReason);
                if (auto* line = qobject_cast<QLineEdit*>(field.data())) {
                    line->selectAll();
                }
            }
        });
    }
    QWComponentController::didUpdateComponent();
}
