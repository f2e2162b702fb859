#include "Paneware/KEView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QEvent::Type kLayoutEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Every view waiting for a layout pass, in the order they asked. One posted event runs them all: a frame of
// live values marks hundreds of views, and an event each (with the event loop woken for each) would cost
// more than the passes. A view leaving the queue early (laid out directly, or destroyed) leaves a null.
class KEView::LayoutQueue final : public QObject {
  public:
    static LayoutQueue& shared() {
        // Owned by the application, so a later application gets a fresh one.
        static QPointer<LayoutQueue> queue;
        if (queue.isNull()) {
            queue = new LayoutQueue(QCoreApplication::instance());
        }
        return *queue;
    }

    void add(KEView* view) {
        if (views_.empty()) {
            QCoreApplication::postEvent(this, new QEvent(kLayoutEvent));
        }
        view->layoutQueueIndex_ = views_.size();
        views_.push_back(view);
    }

    void remove(KEView* view) {
        if (view->layoutQueueIndex_ < views_.size() && views_[view->layoutQueueIndex_] == view) {
            views_[view->layoutQueueIndex_] = nullptr;
        }
        view->layoutQueueIndex_ = kNotQueued;
    }

    ~LayoutQueue() override {
        for (KEView* view : views_) {
            if (view != nullptr) {
                view->layoutQueueIndex_ = kNotQueued;
            }
        }
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != kLayoutEvent) {
            return QObject::event(event);
        }
        // Views marked during these passes wait for an event of their own, as they would have one each.
        const std::size_t batch = views_.size();
        for (std::size_t i = 0; i < batch; ++i) {
            if (KEView* view = std::exchange(views_[i], nullptr)) {
                view->layoutQueueIndex_ = kNotQueued;
                view->layoutIfNeeded();
            }
        }
        views_.erase(views_.begin(), views_.begin() + static_cast<std::ptrdiff_t>(batch));
        for (std::size_t i = 0; i < views_.size(); ++i) {
            if (views_[i] != nullptr) {
                views_[i]->layoutQueueIndex_ = i;
            }
        }
        if (!views_.empty()) {
            QCoreApplication::postEvent(this, new QEvent(kLayoutEvent));
        }
        return true;
    }

  private:
    using QObject::QObject;

    std::vector<KEView*> views_;
};

QWidget* KEHitTest(const QWidget* view, QPoint point, bool interactionEnabled) {
    if (!interactionEnabled || !view->rect().contains(point)) {
        return nullptr;
    }
    // childAt passes over hidden children and those transparent for mouse events, as mouse delivery does.
    QWidget* child = view->childAt(point);
    return child != nullptr ? child : const_cast<QWidget*>(view);
}

KEView::KEView(QWidget* parent) : QWidget(parent) {
    setNeedsLayout();
}

KEView::KEView(const QRect& frame, QWidget* parent) : KEView(parent) {
    setGeometry(frame);
}

KEView::~KEView() {
    if (layoutQueueIndex_ != kNotQueued) {
        LayoutQueue::shared().remove(this);
    }
}

void KEView::setUserInteractionEnabled(bool enabled) {
    userInteractionEnabled_ = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

double KEView::alpha() const {
    const auto* effect = dynamic_cast<const QGraphicsOpacityEffect*>(graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

void KEView::setAlpha(double alpha) {
    if (!(alpha < 1.0)) {
        if (dynamic_cast<QGraphicsOpacityEffect*>(graphicsEffect()) != nullptr) {
            setGraphicsEffect(nullptr);
        }
        return;
    }
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha < 0.0 ? 0.0 : alpha);
}

void KEView::setWantsMouseMovedEvents(bool wants) {
    if (wants == wantsMouseMovedEvents_) {
        return;
    }
    wantsMouseMovedEvents_ = wants;
    invalidateTrackingArea();
    setNeedsLayout();
}

void KEView::setMouseEventTrackingMode(std::uint64_t mode) {
    if (mode == mouseEventTrackingMode_) {
        return;
    }
    mouseEventTrackingMode_ = mode;
    invalidateTrackingArea();
    setNeedsLayout();
}

void KEView::setAutoresizingMask(unsigned mask) {
    autoresizingMask_ = mask;
    watchParent();
}

QWidget* KEView::hitTest(QPoint point) const {
    return KEHitTest(this, point, userInteractionEnabled_);
}

void KEView::setNeedsLayout() {
    needsLayout_ = true;
    if (layoutQueueIndex_ == kNotQueued) {
        LayoutQueue::shared().add(this);
    }
}

void KEView::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutPass();
    }
}

void KEView::layoutSubtreeIfNeeded() {
    layoutIfNeeded();
    for (KEView* view : findChildren<KEView*>(Qt::FindDirectChildrenOnly)) {
        view->layoutSubtreeIfNeeded();
    }
}

QEvent::Type KEView::layoutEventType() {
    return kLayoutEvent;
}

void KEView::layoutPass() {
    updateTrackingArea();
}

void KEView::mouseEntered(QEvent*) {}
void KEView::mouseExited(QEvent*) {}
void KEView::mouseMoved(QSinglePointEvent*) {}

bool KEView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        watchParent();
    }
    // Qt sends hover moves to every hovering ancestor of the widget under the pointer, where plain mouse
    // moves stop at that widget: so the area hears the moves over the children too.
    if (event->type() == QEvent::HoverMove && QGuiApplication::mouseButtons() == Qt::NoButton &&
        isTrackingActive()) {
        mouseMoved(static_cast<QHoverEvent*>(event));
    }
    return QWidget::event(event);
}

bool KEView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedParent_ && event->type() == QEvent::Resize) {
        // Measured from the size last seen: a hidden parent's resizes arrive as one event when it shows.
        const QSize parentSize = static_cast<QResizeEvent*>(event)->size();
        const QSize delta = parentSize - watchedParentSize_;
        watchedParentSize_ = parentSize;
        QSize size = this->size();
        if ((autoresizingMask_ & KEAutoresizingFlexibleWidth) != 0) {
            size.rwidth() = std::max(0, size.width() + delta.width());
        }
        if ((autoresizingMask_ & KEAutoresizingFlexibleHeight) != 0) {
            size.rheight() = std::max(0, size.height() + delta.height());
        }
        resize(size);
    }
    return QWidget::eventFilter(watched, event);
}

void KEView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setNeedsLayout();
}

void KEView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (isTrackingActive()) {
        mouseEntered(event);
    }
}

void KEView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (isTrackingActive()) {
        mouseExited(event);
    }
}

void KEView::invalidateTrackingArea() {
    trackingArea_.reset();
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover, false);
}

void KEView::updateTrackingArea() {
    if (!wantsMouseMovedEvents_) {
        invalidateTrackingArea();
        return;
    }
    const QRect bounds = rect();
    const QRect current = trackingArea_ ? trackingArea_->rect : QRect(0, 0, 0, 0);
    if (current == bounds) {
        return;
    }
    if (trackingArea_) {
        const QPoint pointer = mapFromGlobal(QCursor::pos());
        if (current.contains(pointer) && !bounds.contains(pointer)) {
            QEvent leave(QEvent::Leave);
            mouseExited(&leave);
        }
    }
    const unsigned events = KETrackingMouseEnteredAndExited | KETrackingMouseMoved | KETrackingCursorUpdate;
    trackingArea_ =
        KETrackingArea{bounds, events | (mouseEventTrackingMode_ == 1 ? KETrackingActiveInActiveApp
                                                                      : KETrackingActiveInKeyWindow)};
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
}

bool KEView::isTrackingActive() const {
    if (!trackingArea_) {
        return false;
    }
    if ((trackingArea_->options & KETrackingActiveInActiveApp) != 0) {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    return isActiveWindow();
}

void KEView::watchParent() {
    QWidget* parent = autoresizingMask_ != KEAutoresizingNone ? parentWidget() : nullptr;
    if (parent == watchedParent_) {
        return;
    }
    if (watchedParent_ != nullptr) {
        watchedParent_->removeEventFilter(this);
    }
    watchedParent_ = parent;
    if (watchedParent_ != nullptr) {
        watchedParentSize_ = watchedParent_->size();
        watchedParent_->installEventFilter(this);
    }
}
