#include "Paneware/KEPopover.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>

KEPopoverDelegate::~KEPopoverDelegate() = default;
void KEPopoverDelegate::popoverWillClose(KEPopover&) {}
void KEPopoverDelegate::popoverDidClose(KEPopover&) {}

namespace {

const QColor kBackground(0xF6, 0xF6, 0xF6);
const QColor kBorder(0, 0, 0, 40);

bool isVertical(KERectEdge edge) {
    return edge == KERectEdge::minY || edge == KERectEdge::maxY;
}

KERectEdge opposite(KERectEdge edge) {
    switch (edge) {
    case KERectEdge::minX:
        return KERectEdge::maxX;
    case KERectEdge::maxX:
        return KERectEdge::minX;
    case KERectEdge::minY:
        return KERectEdge::maxY;
    case KERectEdge::maxY:
        break;
    }
    return KERectEdge::minY;
}

// The frame on `edge` of `anchor`, centred on it across that edge.
QRect frameOnEdge(QSize size, const QRect& anchor, KERectEdge edge) {
    const QPoint centre(anchor.x() + anchor.width() / 2, anchor.y() + anchor.height() / 2);
    switch (edge) {
    case KERectEdge::minY:
        return {QPoint(centre.x() - size.width() / 2, anchor.y() - size.height()), size};
    case KERectEdge::maxY:
        return {QPoint(centre.x() - size.width() / 2, anchor.y() + anchor.height()), size};
    case KERectEdge::minX:
        return {QPoint(anchor.x() - size.width(), centre.y() - size.height() / 2), size};
    case KERectEdge::maxX:
        break;
    }
    return {QPoint(anchor.x() + anchor.width(), centre.y() - size.height() / 2), size};
}

// Whether `frame` stays inside `screen` across the edge it sits on (an unknown screen has room anywhere).
bool fitsAcross(const QRect& frame, const QRect& screen, KERectEdge edge) {
    if (screen.isEmpty()) {
        return true;
    }
    return isVertical(edge) ? frame.top() >= screen.top() && frame.bottom() <= screen.bottom()
                            : frame.left() >= screen.left() && frame.right() <= screen.right();
}

int clampInto(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

} // namespace

KEPopover::KEPopover(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The light appearance, whatever the desktop's theme.
    QPalette light(kBackground);
    light.setColor(QPalette::Window, kBackground);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::ButtonText, Qt::black);
    setPalette(light);
}

KEPopover::~KEPopover() = default;

void KEPopover::setContentViewController(QWidget* content) {
    if (content == content_) {
        return;
    }
    delete content_.data();
    content_ = content;
    if (content_ != nullptr) {
        content_->setParent(this);
        content_->show();
    }
    if (isVisible()) {
        place();
    }
}

QSize KEPopover::contentSize() const {
    if (contentSize_.isValid()) {
        return contentSize_;
    }
    return content_ != nullptr ? content_->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
}

void KEPopover::setContentSize(QSize size) {
    contentSize_ = size;
    if (isVisible()) {
        place();
    }
}

void KEPopover::showRelativeToRect(const QRect& rect, QWidget* view, KERectEdge preferredEdge) {
    anchorView_ = view;
    anchorRect_ = rect.isEmpty() && view != nullptr ? view->rect() : rect;
    preferredEdge_ = preferredEdge;
    place();
    if (view != nullptr && view->window()->windowHandle() != nullptr) {
        // Wayland places a popup only relative to the window it belongs to.
        create();
        windowHandle()->setTransientParent(view->window()->windowHandle());
    }
    willCloseSent_ = false;
    show();
    raise();
}

KEPopoverPlacement KEPopover::placement(QSize contentSize, const QRect& anchor, KERectEdge preferredEdge,
                                        const QRect& screen) {
    const QSize bubble = contentSize.expandedTo(QSize(0, 0));
    auto sizeOn = [&bubble](KERectEdge edge) {
        return isVertical(edge) ? QSize(bubble.width(), bubble.height() + kArrowLength)
                                : QSize(bubble.width() + kArrowLength, bubble.height());
    };
    KERectEdge edge = preferredEdge;
    QRect frame = frameOnEdge(sizeOn(edge), anchor, edge);
    if (!fitsAcross(frame, screen, edge)) {
        const QRect other = frameOnEdge(sizeOn(opposite(edge)), anchor, opposite(edge));
        if (fitsAcross(other, screen, opposite(edge))) {
            edge = opposite(edge);
            frame = other;
        }
    }
    if (!screen.isEmpty()) {
        frame.moveLeft(clampInto(frame.left(), frame.width(), screen.left(), screen.right() + 1));
        frame.moveTop(clampInto(frame.top(), frame.height(), screen.top(), screen.bottom() + 1));
    }
    // The arrow points at the anchor's middle, kept clear of the rounded corners.
    const int margin = kCornerRadius + kArrowWidth / 2;
    int position = 0;
    if (isVertical(edge)) {
        position = anchor.x() + anchor.width() / 2 - frame.left();
        position = std::clamp(position, std::min(margin, frame.width() / 2),
                              std::max(frame.width() - margin, frame.width() / 2));
    } else {
        position = anchor.y() + anchor.height() / 2 - frame.top();
        position = std::clamp(position, std::min(margin, frame.height() / 2),
                              std::max(frame.height() - margin, frame.height() / 2));
    }
    return {frame, edge, position};
}

void KEPopover::place() {
    QRect anchor = anchorRect_;
    QRect screen;
    if (anchorView_ != nullptr) {
        anchor = QRect(anchorView_->mapToGlobal(anchorRect_.topLeft()), anchorRect_.size());
        if (const QScreen* onScreen = anchorView_->screen()) {
            screen = onScreen->availableGeometry();
        }
    }
    placement_ = placement(contentSize(), anchor, preferredEdge_, screen);
    setGeometry(placement_.frame);
    if (content_ != nullptr) {
        content_->setGeometry(contentRect());
    }
    // The window is only its bubble and arrow. Without a compositing manager the translucent rest of the
    // frame (the strip beside the arrow) would show black.
    setMask(QRegion(outline().toFillPolygon().toPolygon(), Qt::WindingFill));
    update();
}

QRect KEPopover::contentRect() const {
    QRect body = rect();
    switch (placement_.edge) {
    case KERectEdge::maxY:
        body.setTop(body.top() + kArrowLength);
        break;
    case KERectEdge::minY:
        body.setBottom(body.bottom() - kArrowLength);
        break;
    case KERectEdge::maxX:
        body.setLeft(body.left() + kArrowLength);
        break;
    case KERectEdge::minX:
        body.setRight(body.right() - kArrowLength);
        break;
    }
    return body;
}

QPainterPath KEPopover::outline() const {
    const QRectF body = QRectF(contentRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath bubble;
    bubble.addRoundedRect(body, kCornerRadius, kCornerRadius);

    // The arrow: a triangle from the body's edge to the tip at the frame's edge.
    const double tip = placement_.arrowPosition;
    const double half = kArrowWidth / 2.0;
    QPolygonF arrow;
    switch (placement_.edge) {
    case KERectEdge::maxY:
        arrow << QPointF(tip - half, body.top() + 1) << QPointF(tip, 0.5)
              << QPointF(tip + half, body.top() + 1);
        break;
    case KERectEdge::minY:
        arrow << QPointF(tip - half, body.bottom() - 1) << QPointF(tip, height() - 0.5)
              << QPointF(tip + half, body.bottom() - 1);
        break;
    case KERectEdge::maxX:
        arrow << QPointF(body.left() + 1, tip - half) << QPointF(0.5, tip)
              << QPointF(body.left() + 1, tip + half);
        break;
    case KERectEdge::minX:
        arrow << QPointF(body.right() - 1, tip - half) << QPointF(width() - 0.5, tip)
              << QPointF(body.right() - 1, tip + half);
        break;
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    return bubble.united(arrowPath);
}

void KEPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(kBackground);
    painter.drawPath(outline());
}

void KEPopover::closeEvent(QCloseEvent* event) {
    if (!willCloseSent_ && isVisible()) {
        willCloseSent_ = true;
        if (KEPopoverDelegate* delegate = delegate_.get()) {
            delegate->popoverWillClose(*this);
        }
    }
    event->accept();
}

void KEPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!willCloseSent_) {
        if (KEPopoverDelegate* delegate = delegate_.get()) {
            delegate->popoverWillClose(*this);
        }
    }
    willCloseSent_ = false;
    if (KEPopoverDelegate* delegate = delegate_.get()) {
        delegate->popoverDidClose(*this);
    }
}
