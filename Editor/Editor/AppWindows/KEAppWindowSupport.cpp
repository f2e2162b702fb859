#include "AppWindows/KEAppWindowSupport.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <vector>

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

void KEInstallWindowCloseKeys(QWidget* window, bool escapeCloses) {
    std::vector<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    if (escapeCloses) {
        keys.emplace_back(Qt::Key_Escape);
    }
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [window] { window->close(); });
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
