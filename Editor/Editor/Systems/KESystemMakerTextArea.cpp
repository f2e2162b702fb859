#include "Systems/KESystemMakerTextArea.h"

#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"
#include "SharedViews/KEFirstResponder.h"

#include "Quiltwork/component_scope.h"
#include "Quiltwork/qt_values.h"

#include <QKeyEvent>

using namespace kelvo::quiltwork;

namespace {

// Focuses the field after each rebuild while its component asks and it does not hold the focus already.
class TextAreaController final : public QWComponentController {
  public:
    void didUpdateComponent() override {
        const auto area = std::dynamic_pointer_cast<const KESystemMakerTextAreaComponent>(component());
        QWidget* field = view();
        if (area && area->becomeFirstResponder() && field != nullptr && !ke_isFirstResponder(field)) {
            field->setFocus(Qt::OtherFocusReason);
        }
        QWComponentController::didUpdateComponent();
    }
};

const QWViewClass& textAreaViewClass() {
    static const QWViewClass viewClass("KESystemMakerTextAreaView",
                                       [] { return static_cast<QWidget*>(new KESystemMakerTextAreaView); });
    return viewClass;
}

} // namespace

KESystemMakerTextAreaView::KESystemMakerTextAreaView(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(2);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_ && delegate_) {
            delegate_->forward<&KETextFieldDelegate::controlTextDidChange>(toPlainText().toStdString());
        }
    });
}

void KESystemMakerTextAreaView::showText(const QString& text) {
    if (toPlainText() == text) {
        return;
    }
    showing_ = true;
    setPlainText(text);
    showing_ = false;
}

void KESystemMakerTextAreaView::setComponentDelegateForwarder(const std::string& slot,
                                                              std::shared_ptr<QWComponentDelegateForwarder> forwarder) {
    if (slot == "setDelegate:") {
        delegate_ = std::move(forwarder);
    }
}

void KESystemMakerTextAreaView::keyPressEvent(QKeyEvent* event) {
    if (const auto command = KETextCommandFromKeyEvent(*event); command && delegate_ &&
                                                                delegate_->forward<&KETextFieldDelegate::controlDoCommand>(*command)
                                                                    .value_or(false)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

KESystemMakerTextAreaComponent::KESystemMakerTextAreaComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KESystemMakerTextAreaComponent>
KESystemMakerTextAreaComponent::newWithText(std::optional<std::string> text, QWFont font, std::string identifier,
                                            bool becomeFirstResponder, KETextChangedAction textChanged,
                                            KETextCommandHandler command, QWComponentSize size) {
    QWComponentScope scope(typeid(KESystemMakerTextAreaComponent), QWScopeIdentifier(identifier));
    QWViewAttributeValueMap attributes{
        KETypedViewAttribute<KESystemMakerTextAreaView, std::string>(
            "setStringValue:", text.value_or(""),
            [](KESystemMakerTextAreaView& view, const std::string& shown) { view.showText(QString::fromStdString(shown)); }),
        {QWViewAttribute("setFont:"), font},
    };
    const auto [delegate, selectors] =
        QWComponentDelegateAttribute("setDelegate:", {&QWSelector::of<&KETextFieldDelegate::controlTextDidChange>(),
                                                      &QWSelector::of<&KETextFieldDelegate::controlDoCommand>()});
    attributes.set(delegate, selectors);
    auto area = std::make_shared<KESystemMakerTextAreaComponent>(
        QWComponentViewConfiguration{textAreaViewClass(), std::move(attributes)}, size);
    area->text_ = std::move(text);
    area->identifier_ = std::move(identifier);
    area->becomeFirstResponder_ = becomeFirstResponder;
    area->textChanged_ = std::move(textChanged);
    area->command_ = std::move(command);
    return area;
}

void KESystemMakerTextAreaComponent::controlTextDidChange(const std::string& text) const {
    textChanged_.send(*this, text);
}

bool KESystemMakerTextAreaComponent::controlDoCommand(KETextCommand command) const {
    return command_.ask(*this, command);
}

std::shared_ptr<QWComponentController> KESystemMakerTextAreaComponent::newController() const {
    return std::make_shared<TextAreaController>();
}
