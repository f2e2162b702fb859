#include "Systems/KESystemWindowController.h"

#include "Outcome/KELog.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

int windowExtent(double points) {
    if (!std::isfinite(points) || points >= QWIDGETSIZE_MAX) {
        return QWIDGETSIZE_MAX;
    }
    return std::max(0, static_cast<int>(std::ceil(points)));
}

} // namespace

KESystemWindow::KESystemWindow(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Ctrl+W closes it as its title bar's close button does; Escape stays with its lists and fields.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

KESystemWindow::~KESystemWindow() {
    // Later objects may refer to earlier ones: the last kept goes first.
    while (!kept_.empty()) {
        kept_.pop_back();
    }
}

void KESystemWindow::keepAlive(std::shared_ptr<void> object) {
    kept_.push_back(std::move(object));
}

KESystemWindowController::KESystemWindowController(QSizeF minSize, QSizeF maxSize)
    : minSize_(minSize), maxSize_(maxSize) {}

KESystemWindowController::~KESystemWindowController() = default;

KESystemWindow* KESystemWindowController::window() {
    if (!loaded_) {
        loadWindow();
    }
    return window_.data();
}

QRect KESystemWindowController::rectForNewWindow(const QRectF& visibleFrame, QSizeF size) {
    const QRectF rect(visibleFrame.width() / 2 - size.width() / 2, visibleFrame.height() / 2 - size.height() / 2,
                      size.width(), size.height());
    return rect.toAlignedRect();
}

QRect KESystemWindowController::suggestRectForNewWindowWithMaxSize(QSizeF size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return rectForNewWindow(screen != nullptr ? QRectF(screen->availableGeometry()) : QRectF(), size);
}

void KESystemWindowController::loadWindow() {
    loaded_ = true;
    auto* window = new KESystemWindow;
    window->setMinimumSize(windowExtent(minSize_.width()), windowExtent(minSize_.height()));
    window->setMaximumSize(windowExtent(maxSize_.width()), windowExtent(maxSize_.height()));
    window->setGeometry(suggestRectForNewWindowWithMaxSize(minSize_));
    window->setMouseTracking(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("systemWindowContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window->setCentralWidget(content);
    window_ = window;
}

void KESystemWindowController::setContentView(QWidget* view) {
    if (contentView_ || view == nullptr) {
        KELog("Content view should only be set once");
        return;
    }
    contentView_ = view;
    KESystemWindow* window = this->window();
    if (window == nullptr) {
        return;
    }
    window->centralWidget()->layout()->addWidget(view);
}
