// Inside the library: the layout of a container with one child that it places on each axis by a rule of
// its own (the inset and centre layouts). An axis rule answers the child's room (childMin, childMax,
// childParent) and, once the child is laid out, the container's length and the child's position.

#pragma once

#include "Quiltwork/component.h"

#include <utility>

namespace kelvo::quiltwork::detail {

template <typename AxisRule>
QWComponentLayout layOutSingleChild(QWComponentRef container, const QWComponent& child, const AxisRule& x,
                                    const AxisRule& y) {
    QWComponentLayout layout =
        child.layoutThatFits(QWSizeRange::make({x.childMin(), y.childMin()}, {x.childMax(), y.childMax()}),
                             QWSize{x.childParent(), y.childParent()});
    const QWSize childSize = layout.size();
    const QWSize size{x.length(childSize.width), y.length(childSize.height)};
    const QWPoint position{x.position(childSize.width, size.width),
                           y.position(childSize.height, size.height)};
    return QWComponentLayout(std::move(container), size,
                             {QWComponentLayoutChild{position, std::move(layout)}});
}

} // namespace kelvo::quiltwork::detail
