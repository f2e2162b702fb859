#include "Canvas/Views/KEGuidesView.h"

#include "SharedViews/KEColors.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRegion>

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

void KEGuidesView::paintEvent(QPaintEvent*) {
    if (lines_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(KEColors::oveCanvasGuideColor().qColor(), 1.0));
    for (const QLineF& line : lines_) {
        painter.drawLine(line);
    }
}
