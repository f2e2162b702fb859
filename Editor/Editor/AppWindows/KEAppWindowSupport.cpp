#include "AppWindows/KEAppWindowSupport.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void KEShowWindowInFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void KECentreWindowOnScreen(QWidget* window) {
    QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

QFrame* KEAppWindowDivider(Qt::Orientation orientation) {
    auto* line = new QFrame();
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    line->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 26);"));
    return line;
}
