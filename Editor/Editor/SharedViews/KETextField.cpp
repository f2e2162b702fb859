#include "KETextField.h"

#include <QKeyEvent>

KETextField::KETextField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (delegate_) {
            delegate_->forward<&KETextFieldDelegate::controlTextDidChange>(text.toStdString());
        }
    });
}

void KETextField::setComponentDelegateForwarder(
    const std::string& slot, std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> forwarder) {
    if (slot == "setDelegate:") {
        delegate_ = std::move(forwarder);
    }
}

bool KETextField::delegateCommand(KETextCommand command) {
    if (!delegate_) {
        return false;
    }
    return delegate_->forward<&KETextFieldDelegate::controlDoCommand>(command).value_or(false);
}

bool KETextField::event(QEvent* event) {
    // Tab moves the focus before a key press reaches the field; the delegate is asked first.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            delegateCommand(key->key() == Qt::Key_Tab ? KETextCommand::insertTab : KETextCommand::insertBacktab)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void KETextField::keyPressEvent(QKeyEvent* event) {
    // Tab and Backtab were put to the delegate in event() already; they reach here only when the focus
    // could not move, and must not be asked twice.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (const auto command = KETextCommandFromKeyEvent(*event); command && !tab && delegateCommand(*command)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
