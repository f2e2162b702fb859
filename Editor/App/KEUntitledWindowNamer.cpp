#include "KEUntitledWindowNamer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace {

// Windows the window manager decorates and lists; popups, tooltips and splash screens carry no title.
bool isTitledKind(Qt::WindowType type) {
    switch (type) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

} // namespace

bool KEUntitledWindowNamer::eventFilter(QObject* watched, QEvent* event) {
    // A show event comes before the window is mapped, so the window manager never sees it untitled.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && isTitledKind(widget->windowType()) && widget->windowTitle().isEmpty()) {
            widget->setWindowTitle(QGuiApplication::applicationDisplayName());
        }
    }
    return QObject::eventFilter(watched, event);
}
