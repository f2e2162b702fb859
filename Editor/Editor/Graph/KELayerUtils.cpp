#include "Graph/KELayerUtils.h"

#include <QWidget>

namespace {

QPointF mapPoint(const QWidget& from, const QWidget& to, QPointF point) {
    if (&from == &to) {
        return point;
    }
    if (from.window() == to.window()) {
        // Through the shared window, exact even when the window is not on a screen.
        const QWidget* window = from.window();
        const QPointF inWindow = from.window() == &from ? point : from.mapTo(window, point);
        return window == &to ? inWindow : to.mapFrom(window, inWindow);
    }
    return to.mapFromGlobal(from.mapToGlobal(point));
}

} // namespace

QTransform affineTransformToLayer(const QWidget& layer, const QWidget* other) {
    const QWidget& target = other != nullptr ? *other : *layer.window();
    const QPointF origin = mapPoint(layer, target, QPointF(0, 0));
    const QPointF corner = mapPoint(layer, target, QPointF(1, 1));
    return QTransform::fromTranslate(origin.x(), origin.y())
        .scale(corner.x() - origin.x(), corner.y() - origin.y());
}
