#include "Canvas/Views/KEGuidesView.h"

#include "SharedViews/KEColors.h"

#include <QColor>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <optional>

KEGuidesView::KEGuidesView(QWidget* parent) : KEView(parent) {
    setUserInteractionEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void KEGuidesView::setGuides(Guides guides) {
    if (guides == guides_) {
        return;
    }
    guides_ = std::move(guides);
    needsRecreateGuides_ = true;
    setNeedsLayout();
}

void KEGuidesView::setCoordinateTransform(const QTransform& transform) {
    if (transform == transform_) {
        return;
    }
    transform_ = transform;
    needsRecreateGuides_ = true;
    setNeedsLayout();
}

KEPoint KEGuidesView::convertPointFromSimulatedScreen(KEPoint point) const {
    const QPointF mapped = transform_.map(QPointF(point.x, point.y));
    return {mapped.x(), mapped.y()};
}

void KEGuidesView::layoutPass() {
    KEView::layoutPass();
    if (needsRecreateGuides_) {
        needsRecreateGuides_ = false;
        recreateGuides();
    }
}

namespace {

// The pixels a line covers, for repainting only them: a full repaint of a view that spans the canvas
// would repaint every screen below it.
QRegion guidesViewLineRegion(const std::vector<QLineF>& lines) {
    QRegion region;
    for (const QLineF& line : lines) {
        region += QRectF(line.p1(), line.p2()).normalized().adjusted(-1.0, -1.0, 1.0, 1.0).toAlignedRect();
    }
    return region;
}

} // namespace

void KEGuidesView::recreateGuides() {
    ++rebuildCount_;
    const QRegion old = guidesViewLineRegion(lines_);
    lines_.clear();
    if (guides_) {
        const double half = kLineLength / 2.0;
        for (const KECanvasGuideModel& guide : *guides_) {
            if (guide.type() != 0) {
                continue;
            }
            const bool vertical = guide.axis() == KECanvasGuideAxis::Horizontal;
            const KEPoint anchor = convertPointFromSimulatedScreen(
                vertical ? KEPoint{guide.coordinate(), 0.0} : KEPoint{0.0, guide.coordinate()});
            lines_.push_back(vertical ? QLineF(anchor.x, anchor.y - half, anchor.x, anchor.y + half)
                                      : QLineF(anchor.x - half, anchor.y, anchor.x + half, anchor.y));
        }
    }
    const QRegion changed = (old + guidesViewLineRegion(lines_)) & rect();
    if (!changed.isEmpty()) {
        update(changed);
    }
}

namespace {

// A guide is 50,000 points long, and the raster engine walks all of what lies within the view, pixel by
// pixel against the repainted region, which is mostly a few small rectangles: a level or upright line is
// drawn in pieces, one for each of the region's rectangles that it crosses, clipped to it, so that no
// pixel is drawn twice. A piece is the line cut to the rectangle with its ends (and their caps) left
// outside it: the pixels within are the line's.
bool guidesViewLineIsLevel(const QLineF& line) {
    return line.y1() == line.y2() || line.x1() == line.x2();
}

// None when the level or upright line misses the rectangle.
std::optional<QLineF> guidesViewLinePieceWithin(const QLineF& line, const QRect& rect) {
    const double margin = 2.0;
    const QRectF reach = QRectF(rect).adjusted(-margin, -margin, margin, margin);
    if (line.y1() == line.y2()) {
        const double left = std::max(std::min(line.x1(), line.x2()), reach.left());
        const double right = std::min(std::max(line.x1(), line.x2()), reach.right());
        if (line.y1() < reach.top() || line.y1() > reach.bottom() || left > right) {
            return std::nullopt;
        }
        return QLineF(left, line.y1(), right, line.y2());
    }
    const double top = std::max(std::min(line.y1(), line.y2()), reach.top());
    const double bottom = std::min(std::max(line.y1(), line.y2()), reach.bottom());
    if (line.x1() < reach.left() || line.x1() > reach.right() || top > bottom) {
        return std::nullopt;
    }
    return QLineF(line.x1(), top, line.x2(), bottom);
}

} // namespace

void KEGuidesView::paintEvent(QPaintEvent* event) {
    if (lines_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(KEColors::oveCanvasGuideColor().qColor(), 1.0));
    // A line the mapping turned is drawn whole.
    for (const QLineF& line : lines_) {
        if (!guidesViewLineIsLevel(line)) {
            painter.drawLine(line);
        }
    }
    for (const QRect& rect : event->region()) {
        bool clipped = false;
        for (const QLineF& line : lines_) {
            if (!guidesViewLineIsLevel(line)) {
                continue;
            }
            if (const std::optional<QLineF> piece = guidesViewLinePieceWithin(line, rect)) {
                if (!clipped) {
                    // Within the repainted region, which the painter keeps.
                    painter.setClipRect(rect);
                    clipped = true;
                }
                painter.drawLine(*piece);
            }
        }
    }
}
