#include "SharedViews/KEFirstResponder.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

bool isTextField(const QWidget* view) {
    return qobject_cast<const QLineEdit*>(view) != nullptr || qobject_cast<const QAbstractSpinBox*>(view) != nullptr ||
           qobject_cast<const QComboBox*>(view) != nullptr || qobject_cast<const QTextEdit*>(view) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(view) != nullptr;
}

// Whether `candidate` is `field` or lies inside it.
bool searchAncestors(const QWidget* field, const QWidget* candidate) {
    for (; candidate != nullptr; candidate = candidate->parentWidget()) {
        if (candidate == field) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ke_isFirstResponder(const QWidget* view) {
    if (view == nullptr) {
        return false;
    }
    const QWidget* window = view->window();
    if (window->windowHandle() == nullptr) {
        return false;
    }
    const QWidget* firstResponder = window->focusWidget();
    if (firstResponder == nullptr) {
        return false;
    }
    return isTextField(view) ? searchAncestors(view, firstResponder) : firstResponder == view;
}
