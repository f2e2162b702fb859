#include "Viewer/KEViewerWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <cmath>

namespace {

double roundedPoint(double value) {
    return static_cast<double>(std::round(static_cast<float>(value)));
}

QRect toQRect(const KERect& frame) {
    return QRect(static_cast<int>(std::lround(frame.origin.x)), static_cast<int>(std::lround(frame.origin.y)),
                 static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
}

} // namespace

KEViewerWindow::KEViewerWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Viewer"));
    setWindowTitle(tr("Viewer"));
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    setPalette(palette);
    setAutoFillBackground(true);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    animationTimer_.setInterval(16);
    connect(&animationTimer_, &QTimer::timeout, this, [this] { animationStep(); });
}

KEViewerWindow::~KEViewerWindow() = default;

void KEViewerWindow::setTitleBar(QWidget* titleBar) {
    if (titleBar_) {
        titleBar_->removeEventFilter(this);
        delete titleBar_;
    }
    titleBar_ = titleBar;
    if (titleBar_) {
        column_->insertWidget(0, titleBar_);
        titleBar_->installEventFilter(this);
        titleBar_->setVisible(!titleBarHidden_);
    }
}

void KEViewerWindow::setContent(QWidget* content) {
    if (content_) {
        content_->removeEventFilter(this);
        delete content_;
    }
    content_ = content;
    if (content_) {
        column_->addWidget(content_, 1);
        content_->installEventFilter(this);
    }
}

void KEViewerWindow::setTitleBarHidden(bool hidden) {
    titleBarHidden_ = hidden;
    if (titleBar_) {
        titleBar_->setVisible(!hidden);
    }
}

double KEViewerWindow::titleAllowance() const {
    if (!titleBar_ || titleBarHidden_) {
        return 0.0;
    }
    return titleBar_->sizeHint().height();
}

KERect KEViewerWindow::frame() const {
    const QRect shown = geometry();
    return {{static_cast<double>(shown.x()), static_cast<double>(shown.y())},
            {static_cast<double>(shown.width()), static_cast<double>(shown.height())}};
}

double KEViewerWindow::backingScale() const {
    return devicePixelRatioF();
}

// ======== Frames and their spring

void KEViewerWindow::applyFrame(const KERect& frame) {
    const QRect target = toQRect(frame);
    if (target != geometry()) {
        setGeometry(target);
    }
}

void KEViewerWindow::animateWindowFrame(const KERect& frame) {
    if (!allowAnimatedFrameChanges_) {
        applyFrame(frame);
        return;
    }
    if (!animating_) {
        spring_.reset(this->frame());
        animating_ = true;
        animationClock_.start();
        animationTimer_.start();
    }
    spring_.retarget(frame);
}

void KEViewerWindow::setFrame(const KERect& frame) {
    if (animating_) {
        spring_.retarget(frame);
        return;
    }
    applyFrame(frame);
}

void KEViewerWindow::setFrameWithoutAnimation(const KERect& frame) {
    invalidateWindowAnimation();
    applyFrame(frame);
}

void KEViewerWindow::invalidateWindowAnimation() {
    animating_ = false;
    animationTimer_.stop();
}

KERect KEViewerWindow::targetFrame() const {
    return animating_ ? spring_.target() : frame();
}

void KEViewerWindow::finishFrameAnimation() {
    if (animating_) {
        const KERect target = spring_.target();
        invalidateWindowAnimation();
        applyFrame(target);
    }
}

void KEViewerWindow::animationStep() {
    const double seconds = static_cast<double>(animationClock_.restart()) / 1000.0;
    spring_.advance(seconds);
    applyFrame(spring_.value());
    if (!spring_.isMoving()) {
        invalidateWindowAnimation();
    }
}

// ======== Moves by the user

void KEViewerWindow::beginFollowing(QPointF global) {
    if (draggingWindow_) {
        return;
    }
    notifiedOfDrag_ = false;
    draggingWindow_ = true;
    calculatedDragFrame_ = frame();
    dragClock_.start();
    initialDragPoint_ = global;
    lastDragPoint_ = global;
}

void KEViewerWindow::updateFollowing(QPointF global, bool buttonDown) {
    if (!buttonDown) {
        const bool wasDrag = notifiedOfDrag_;
        draggingWindow_ = false;
        notifiedOfDrag_ = false;
        if (wasDrag) {
            const double seconds = std::max(1e-3, static_cast<double>(dragClock_.nsecsElapsed()) / 1e9);
            const QPointF moved = global - initialDragPoint_;
            if (delegate_ != nullptr) {
                delegate_->windowEndedDragging(*this, {moved.x() / seconds, moved.y() / seconds},
                                               calculatedDragFrame_);
            }
        } else if (QLineF(initialDragPoint_, global).length() < QApplication::startDragDistance() &&
                   delegate_ != nullptr) {
            delegate_->windowWasClicked(*this);
        }
        return;
    }
    if (!notifiedOfDrag_) {
        if (QLineF(initialDragPoint_, global).length() < QApplication::startDragDistance()) {
            return; // still a click
        }
        notifiedOfDrag_ = true;
        if (delegate_ != nullptr) {
            delegate_->windowBeganDragging(*this);
        }
    }
    const QPointF delta = global - lastDragPoint_;
    calculatedDragFrame_.origin = {roundedPoint(calculatedDragFrame_.origin.x + delta.x()),
                                   roundedPoint(calculatedDragFrame_.origin.y + delta.y())};
    lastDragPoint_ = global;
    // Frameless: the window moves itself with the mouse.
    applyFrame(calculatedDragFrame_);
    if (delegate_ != nullptr) {
        delegate_->windowDraggingUpdated(*this, calculatedDragFrame_);
    }
}

bool KEViewerWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool onTitleBar = watched == titleBar_.data();
    const bool onContent = watched == content_.data();
    if (!onTitleBar && !onContent) {
        return QWidget::eventFilter(watched, event);
    }
    // A full-screen window stays where it is.
    const bool grabsMoves = !isFullScreen() && (onTitleBar || movableByBackground_);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && grabsMoves) {
            beginFollowing(mouse->globalPosition());
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (draggingWindow_) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            updateFollowing(mouse->globalPosition(), (mouse->buttons() & Qt::LeftButton) != 0);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (draggingWindow_) {
            updateFollowing(static_cast<QMouseEvent*>(event)->globalPosition(), false);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KEViewerWindow::setWindowHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    if (delegate_ != nullptr) {
        delegate_->windowHoverUpdated(*this, hovered_);
    }
}

void KEViewerWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setWindowHovered(true);
}

void KEViewerWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setWindowHovered(false);
}

void KEViewerWindow::closeEvent(QCloseEvent* event) {
    // The viewer window is never closed by the user: the controller docks and minimises it instead.
    event->ignore();
    if (delegate_ != nullptr) {
        delegate_->windowShouldClose(*this);
    }
}

void KEViewerWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && delegate_ != nullptr) {
        delegate_->windowKeyChanged(*this, isActiveWindow());
        return;
    }
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasFullScreen = (change->oldState() & Qt::WindowFullScreen) != 0;
    if (wasFullScreen != isFullScreen() && delegate_ != nullptr) {
        delegate_->windowFullScreenChanged(*this, isFullScreen());
    }
    if (isMinimized() && delegate_ != nullptr && !delegate_->windowShouldMinimize(*this)) {
        // Refused: the window comes back at once.
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
    }
}
