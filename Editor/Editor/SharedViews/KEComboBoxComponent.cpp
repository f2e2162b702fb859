#include "KEComboBoxComponent.h"

#include "KEFirstResponder.h"

#include "Quiltwork/component_scope.h"
#include "Quiltwork/qt_values.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

using namespace kelvo::quiltwork;

namespace {

// A setter that reaches the combo box's field, which holds the text and its alignment.
QWViewAttributeValueMap::Entry fieldAttribute(const char* setter, std::function<void(QLineEdit*, const QWAttributeValue&)> set,
                                              QWAttributeValue value) {
    auto apply = [set](QWidget* view, const QWAttributeValue& given) {
        if (auto* combo = dynamic_cast<QComboBox*>(view); combo != nullptr && combo->lineEdit() != nullptr) {
            set(combo->lineEdit(), given);
        }
    };
    return {QWViewAttribute(setter, apply), std::move(value)};
}

class EditableComboBox : public QComboBox {
  public:
    EditableComboBox() {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
    }
};

// Listens to the mounted combo box for its controller: typing, the list's highlight and choice, and keys.
class ComboBoxListener : public QObject {
  public:
    explicit ComboBoxListener(const KEComboBoxComponentController& controller) : controller_(controller) {}

    void attach(QComboBox* combo) {
        detach();
        combo_ = combo;
        if (combo == nullptr) {
            return;
        }
        if (QLineEdit* field = combo->lineEdit()) {
            connections_.push_back(connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
                controller_.controlTextDidChange(text.toStdString());
            }));
            field->installEventFilter(this);
        }
        connections_.push_back(connect(combo, qOverload<int>(&QComboBox::highlighted), this,
                                       [this](int index) { controller_.updateSelectedItem(index, true); }));
        connections_.push_back(connect(combo, qOverload<int>(&QComboBox::activated), this,
                                       [this](int index) { controller_.updateSelectedItem(index, false); }));
    }

    void detach() {
        for (const QMetaObject::Connection& connection : connections_) {
            disconnect(connection);
        }
        connections_.clear();
        if (combo_ != nullptr && combo_->lineEdit() != nullptr) {
            combo_->lineEdit()->removeEventFilter(this);
        }
        combo_ = nullptr;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            if (const auto command = KETextCommandFromKeyEvent(*static_cast<QKeyEvent*>(event))) {
                return controller_.controlDoCommand(*command);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const KEComboBoxComponentController& controller_;
    QComboBox* combo_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace

const QWViewClass& KEComboBoxComponent::stockViewClass() {
    static const QWViewClass viewClass("KEComboBox", [] { return new EditableComboBox; });
    return viewClass;
}

KEComboBoxComponent::KEComboBoxComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KEComboBoxComponent> KEComboBoxComponent::newWithView(
    QWComponentViewConfiguration view, QWMTextLabelComponentAttrs textAttributes,
    std::vector<KEComboBoxComponentItem> items, KEComboBoxAction action, KEComboBoxAction pickedAction,
    KETextCommandHandler command, bool enabled, bool editing, QWComponentSize size) {
    QWComponentScope scope(typeid(KEComboBoxComponent),
                           QWScopeIdentifier(action.selector() != nullptr ? action.selector()->name() : std::string()));
    const QWViewClass viewClass = view.viewClass.hasView() ? view.viewClass : stockViewClass();

    QWViewAttributeValueMap attributes{
        {QWViewAttribute("setEnabled:"), enabled},
        fieldAttribute("setStringValue:",
                       [](QLineEdit* field, const QWAttributeValue& value) {
                           if (const auto* text = std::get_if<std::string>(&value)) {
                               field->setText(QString::fromStdString(*text));
                           }
                       },
                       textAttributes.text.value_or("")),
        // The field never paints a box of its own, nor a bordered button.
        fieldAttribute("setDrawsBackground:", [](QLineEdit* field, const QWAttributeValue&) { field->setFrame(false); },
                       false),
        {QWViewAttribute("setButtonBordered:",
                         [](QWidget* widget, const QWAttributeValue& value) {
                             if (auto* combo = dynamic_cast<QComboBox*>(widget)) {
                                 combo->setFrame(std::get_if<bool>(&value) != nullptr && std::get<bool>(value));
                             }
                         }),
         false},
        {QWViewAttribute("setBackgroundColor:"), textAttributes.backgroundColor.value_or(QWColor{0, 0, 0, 0})},
        {QWViewAttribute("setTextColor:"),
         textAttributes.color ? QWAttributeValue(*textAttributes.color) : QWAttributeValue()},
        fieldAttribute("setAlignment:",
                       [](QLineEdit* field, const QWAttributeValue& value) {
                           if (const auto* alignment = std::get_if<std::int64_t>(&value)) {
                               field->setAlignment(QWQtAlignment(static_cast<QWTextAlignment>(*alignment)));
                           }
                       },
                       static_cast<std::int64_t>(textAttributes.alignment)),
        {QWViewAttribute("setFont:"), textAttributes.font.value_or(QWFont::systemFont(kQWSystemFontSize))},
    };
    // The built attributes win; the caller's fill in the rest (visible items, a formatter...).
    attributes.addMissing(view.attributes);

    auto component = std::shared_ptr<KEComboBoxComponent>(
        new KEComboBoxComponent(QWComponentViewConfiguration{viewClass, std::move(attributes)}, size));
    component->items_ = std::move(items);
    component->action_ = std::move(action);
    component->pickedAction_ = std::move(pickedAction);
    component->command_ = std::move(command);
    component->editing_ = editing;
    return component;
}

QWComponentLayout KEComboBoxComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    return QWComponentLayout(self(), constrainedSize.clamp({constrainedSize.min.width, kKEComboBoxHeight}));
}

std::shared_ptr<QWComponentController> KEComboBoxComponent::newController() const {
    return std::make_shared<KEComboBoxComponentController>();
}

KEComboBoxComponentController::KEComboBoxComponentController()
    : listener_(std::make_unique<ComboBoxListener>(*this)) {}

KEComboBoxComponentController::~KEComboBoxComponentController() = default;

std::shared_ptr<const KEComboBoxComponent> KEComboBoxComponentController::comboBoxComponent() const {
    return std::dynamic_pointer_cast<const KEComboBoxComponent>(component());
}

QComboBox* KEComboBoxComponentController::comboBox() const { return dynamic_cast<QComboBox*>(view()); }

void KEComboBoxComponentController::didMount() {
    QWComponentController::didMount();
    static_cast<ComboBoxListener*>(listener_.get())->attach(comboBox());
}

void KEComboBoxComponentController::willUnmount() {
    QWComponentController::willUnmount();
    static_cast<ComboBoxListener*>(listener_.get())->detach();
}

void KEComboBoxComponentController::didUpdateComponent() {
    QWComponentController::didUpdateComponent();
    const auto component = comboBoxComponent();
    QComboBox* combo = comboBox();
    if (!component || combo == nullptr) {
        return;
    }
    if (component->editing() && !ke_isFirstResponder(combo)) {
        combo->setFocus(Qt::OtherFocusReason);
    }
    // Reload the list after every update, keeping the field's text as it stands.
    QStringList titles;
    for (const KEComboBoxComponentItem& item : component->items()) {
        titles.push_back(QString::fromStdString(item.title));
    }
    QStringList shown;
    for (int row = 0; row < combo->count(); ++row) {
        shown.push_back(combo->itemText(row));
    }
    if (shown != titles) {
        const QSignalBlocker blocker(combo);
        const QString text = combo->currentText();
        combo->clear();
        combo->addItems(titles);
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
}

void KEComboBoxComponentController::controlTextDidChange(const std::string& text) const {
    if (const auto component = comboBoxComponent()) {
        component->action().send(*component, KEComboBoxValue(text));
    }
}

bool KEComboBoxComponentController::controlDoCommand(KETextCommand command) const {
    const auto component = comboBoxComponent();
    return component && component->commandHandler().ask(*component, command);
}

void KEComboBoxComponentController::updateSelectedItem(int index, bool picked) const {
    const auto component = comboBoxComponent();
    if (!component) {
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= component->items().size()) {
        return;
    }
    const KEComboBoxValue value(component->items()[static_cast<std::size_t>(index)]);
    (picked ? component->pickedAction() : component->action()).send(*component, value);
}
