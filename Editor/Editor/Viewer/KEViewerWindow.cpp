#include "Viewer/KEViewerWindow.h"

#include "Viewer/KEViewerWindowGeometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Whether the application is asking its windows to close before quitting. Quitting closes every window and
// stops if one refuses, so the viewer window, which turns the user's close into docking, must let this one
// through; it goes with its editor window anyway.
class ApplicationQuitWatch final : public QObject {
  public:
    static bool quitting() {
        static ApplicationQuitWatch* watch = [] {
            auto* made = new ApplicationQuitWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return watch->quitting_;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            // Cleared on the loop's next turn, so a quit that another window refused ends here.
            quitting_ = true;
            QTimer::singleShot(0, this, [this] { quitting_ = false; });
        }
        return false;
    }

  private:
    using QObject::QObject;
    bool quitting_ = false;
};

double roundedPoint(double value) {
    return static_cast<double>(std::round(static_cast<float>(value)));
}

QRect toQRect(const KERect& frame) {
    return QRect(static_cast<int>(std::lround(frame.origin.x)), static_cast<int>(std::lround(frame.origin.y)),
                 static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
}

using namespace KEViewerWindowGeometry;

constexpr int kGripThickness = 5;
constexpr int kCornerGripSide = 12;
constexpr int kLeaveFullScreenMilliseconds = 250;
// Without word from the window system when its own resize ends, it has ended once the size rests this long.
constexpr int kSystemResizeSettledMilliseconds = 400;

constexpr unsigned kGripEdges[8] = {
    kEdgeLeft,           kEdgeTop,    kEdgeRight,           kEdgeBottom,
    kEdgeLeft | kEdgeTop, kEdgeRight | kEdgeTop, kEdgeLeft | kEdgeBottom, kEdgeRight | kEdgeBottom,
};

Qt::Edges qtEdges(unsigned edges) {
    Qt::Edges result;
    result.setFlag(Qt::LeftEdge, (edges & kEdgeLeft) != 0);
    result.setFlag(Qt::TopEdge, (edges & kEdgeTop) != 0);
    result.setFlag(Qt::RightEdge, (edges & kEdgeRight) != 0);
    result.setFlag(Qt::BottomEdge, (edges & kEdgeBottom) != 0);
    return result;
}

Qt::CursorShape gripCursor(unsigned edges) {
    switch (edges) {
    case kEdgeLeft:
    case kEdgeRight:
        return Qt::SizeHorCursor;
    case kEdgeTop:
    case kEdgeBottom:
        return Qt::SizeVerCursor;
    case kEdgeLeft | kEdgeTop:
    case kEdgeRight | kEdgeBottom:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::SizeBDiagCursor;
    }
}

} // namespace

// A tool window: the window system keeps it above the window it is transient for (its editor window) and
// minimises it with that window, where a plain frameless window would be an override window of its own
// that the first click in the editor buries.
KEViewerWindow::KEViewerWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    ApplicationQuitWatch::quitting(); // watching from the first window on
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

    for (std::size_t i = 0; i < grips_.size(); ++i) {
        auto* grip = new QWidget(this);
        grip->setObjectName(QStringLiteral("resizeGrip%1").arg(kGripEdges[i]));
        grip->setCursor(gripCursor(kGripEdges[i]));
        grip->installEventFilter(this);
        grip->hide();
        grips_[i] = grip;
    }
    leaveFullScreen_.setDuration(kLeaveFullScreenMilliseconds);
    leaveFullScreen_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&leaveFullScreen_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QRectF step = value.toRectF();
        applyFrame({{step.x(), step.y()}, {step.width(), step.height()}});
    });
    connect(&leaveFullScreen_, &QVariantAnimation::finished, this, [this] {
        if (std::function<void()> arrived = std::exchange(leftFullScreen_, {})) {
            arrived();
        }
    });
    systemResizeSettled_.setSingleShot(true);
    systemResizeSettled_.setInterval(kSystemResizeSettledMilliseconds);
    connect(&systemResizeSettled_, &QTimer::timeout, this, [this] { endResize(); });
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
        titleBar_->setMouseTracking(true);
        titleBar_->setVisible(!titleBarHidden_);
    }
    layoutResizeGrips();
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
    layoutResizeGrips();
}

void KEViewerWindow::setTitleBarHidden(bool hidden) {
    titleBarHidden_ = hidden;
    if (titleBar_) {
        titleBar_->setVisible(!hidden);
    }
}

void KEViewerWindow::setMovableByBackground(bool movable) {
    movableByBackground_ = movable;
    // On a made window only its handle changes: the widget's own flags would make it again.
    if (QWindow* handle = windowHandle()) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, movable);
    } else {
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, movable);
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

void KEViewerWindow::animateFrameOutOfFullScreen(const KERect& frame, std::function<void()> arrived) {
    invalidateWindowAnimation();
    leaveFullScreen_.stop();
    leftFullScreen_ = std::move(arrived);
    const QScreen* shown = screen();
    leaveFullScreen_.setStartValue(shown != nullptr ? QRectF(shown->geometry()) : QRectF(geometry()));
    leaveFullScreen_.setEndValue(QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height));
    leaveFullScreen_.start();
}

void KEViewerWindow::coverScreen() {
    QWindow* native = windowHandle();
    const QScreen* shown = screen();
    if (native == nullptr || shown == nullptr || native->geometry() == shown->geometry()) {
        return;
    }
    // A stacking window manager refuses a frameless tool window the full-screen state, and leaves it at its
    // size: the window takes its screen itself, so that it is what its state and the menus say. Through the
    // native window: the widget's own setGeometry() would drop its full-screen state, and with it the way
    // back to its frame. Where full screen is granted this is the size the window has anyway.
    native->setGeometry(shown->geometry());
}

bool KEViewerWindow::isLeavingFullScreen() const {
    return leaveFullScreen_.state() == QAbstractAnimation::Running;
}

void KEViewerWindow::animationStep() {
    const double seconds = static_cast<double>(animationClock_.restart()) / 1000.0;
    spring_.advance(seconds);
    applyFrame(spring_.value());
    if (!spring_.isMoving()) {
        invalidateWindowAnimation();
    }
}

// ======== Resizes by the user

QWidget* KEViewerWindow::resizeGrip(unsigned edges) const {
    for (std::size_t i = 0; i < grips_.size(); ++i) {
        if (kGripEdges[i] == edges) {
            return grips_[i];
        }
    }
    return nullptr;
}

void KEViewerWindow::setUserResizable(bool resizable) {
    userResizable_ = resizable;
    layoutResizeGrips();
}

void KEViewerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutResizeGrips();
    if (systemResize_) {
        systemResizeSettled_.start();
    }
}

void KEViewerWindow::layoutResizeGrips() {
    const bool shown = userResizable_ && !isFullScreen();
    const int w = std::max(width(), 2 * kCornerGripSide);
    const int h = std::max(height(), 2 * kCornerGripSide);
    const int t = kGripThickness;
    const int c = kCornerGripSide;
    const QRect places[8] = {
        {0, c, t, h - 2 * c}, {c, 0, w - 2 * c, t}, {w - t, c, t, h - 2 * c}, {c, h - t, w - 2 * c, t},
        {0, 0, c, c},         {w - c, 0, c, c},     {0, h - c, c, c},         {w - c, h - c, c, c},
    };
    for (std::size_t i = 0; i < grips_.size(); ++i) {
        grips_[i]->setGeometry(places[i]);
        grips_[i]->setVisible(shown);
        if (shown) {
            grips_[i]->raise();
        }
    }
}

void KEViewerWindow::beginResize(unsigned edges, QPointF global) {
    if (resizeEdges_ != 0) {
        return;
    }
    resizeEdges_ = edges;
    resizeStartFrame_ = frame();
    resizeStartPoint_ = global;
    if (delegate_ != nullptr) {
        delegate_->windowWillStartLiveResize(*this);
    }
    // Where the window system resizes windows itself, it follows the mouse; the sizes are kept to the rules
    // once it is done.
    QWindow* handle = windowHandle();
    systemResize_ = handle != nullptr && handle->startSystemResize(qtEdges(edges));
    if (systemResize_) {
        systemResizeSettled_.start();
    }
}

void KEViewerWindow::updateResize(QPointF global) {
    const QPointF moved = global - resizeStartPoint_;
    const KERect proposed = frameProposedByEdgeDrag(resizeStartFrame_, resizeEdges_, {moved.x(), moved.y()});
    const KESize size = delegate_ != nullptr ? delegate_->windowWillResize(*this, proposed.size) : proposed.size;
    applyFrame(frameKeepingUndraggedEdges(resizeStartFrame_, resizeEdges_, size));
}

void KEViewerWindow::endResize() {
    if (resizeEdges_ == 0) {
        return;
    }
    if (systemResize_) {
        systemResizeSettled_.stop();
        const KERect reached = frame();
        const KESize size = delegate_ != nullptr ? delegate_->windowWillResize(*this, reached.size) : reached.size;
        applyFrame(frameKeepingUndraggedEdges(reached, resizeEdges_, size));
    }
    resizeEdges_ = 0;
    systemResize_ = false;
    if (delegate_ != nullptr) {
        delegate_->windowDidEndLiveResize(*this);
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
    for (std::size_t i = 0; i < grips_.size(); ++i) {
        if (watched != grips_[i]) {
            continue;
        }
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (mouse == nullptr) {
            return QWidget::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton && userResizable_ && !isFullScreen()) {
                beginResize(kGripEdges[i], mouse->globalPosition());
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (resizeEdges_ != 0 && !systemResize_) {
                updateResize(mouse->globalPosition());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (resizeEdges_ != 0 && !systemResize_) {
                updateResize(mouse->globalPosition());
                endResize();
                return true;
            }
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    const bool onTitleBar = watched == titleBar_.data();
    const bool onContent = watched == content_.data();
    if (!onTitleBar && !onContent) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Enter || (event->type() == QEvent::MouseMove && !draggingWindow_)) {
        setWindowHovered(onContent);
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

bool KEViewerWindow::inTitleBar(QPointF position) const {
    return titleBar_ && titleBar_->isVisible() && titleBar_->geometry().contains(position.toPoint());
}

void KEViewerWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The title bar is no part of the hovered window.
    setWindowHovered(!inTitleBar(event->position()));
}

void KEViewerWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setWindowHovered(false);
}

void KEViewerWindow::closeEvent(QCloseEvent* event) {
    if (ApplicationQuitWatch::quitting()) {
        event->accept();
        return;
    }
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
    layoutResizeGrips();
    if (isFullScreen() && leaveFullScreen_.state() == QAbstractAnimation::Running) {
        leaveFullScreen_.stop();
        leftFullScreen_ = {};
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasFullScreen = (change->oldState() & Qt::WindowFullScreen) != 0;
    if (wasFullScreen != isFullScreen() && delegate_ != nullptr) {
        delegate_->windowFullScreenChanged(*this, isFullScreen());
    }
    if (isFullScreen() && !wasFullScreen) {
        coverScreen();
    }
    if (isMaximized() && delegate_ != nullptr && !delegate_->windowShouldZoom(*this)) {
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
    }
    if (isMinimized() && delegate_ != nullptr && !delegate_->windowShouldMinimize(*this)) {
        // Refused: the window comes back at once.
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
    }
}
