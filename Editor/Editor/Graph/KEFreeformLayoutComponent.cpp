#include "Graph/KEFreeformLayoutComponent.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace kelvo::quiltwork;

namespace {

bool snaps(double cell) {
    return std::isfinite(cell) && cell > 0;
}

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

double snappedOrigin(double position, double cell, double offset) {
    return (snaps(cell) ? std::floor(position / cell) * cell : position) - offset;
}

double snappedLength(double length, double cell) {
    return snaps(cell) ? std::ceil(length / cell) * cell : length;
}

} // namespace

KEFreeformLayoutComponent::KEFreeformLayoutComponent(QWComponentViewConfiguration view, QWComponentSize size,
                                                     KEFreeformLayoutConfiguration config,
                                                     std::vector<KEFreeformLayoutChild> children)
    : QWComponent(std::move(view), size), config_(config), children_(std::move(children)) {
    std::erase_if(children_, [](const KEFreeformLayoutChild& child) { return child.component == nullptr; });
}

std::shared_ptr<const KEFreeformLayoutComponent>
KEFreeformLayoutComponent::newWithView(QWComponentViewConfiguration view, QWComponentSize size,
                                       KEFreeformLayoutConfiguration config,
                                       std::vector<KEFreeformLayoutChild> children) {
    return std::shared_ptr<const KEFreeformLayoutComponent>(
        new KEFreeformLayoutComponent(std::move(view), size, config, std::move(children)));
}

QWComponentLayout KEFreeformLayoutComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const QWSize parentSize = constrainedSize.maxAsParentSize();
    const QWSize cell = config_.gridSize;
    const QWPoint offset{finiteOrZero(config_.offset.x), finiteOrZero(config_.offset.y)};
    std::vector<QWComponentLayoutChild> children;
    children.reserve(children_.size());
    double minX = kQWInfinity;
    double minY = kQWInfinity;
    double maxX = -kQWInfinity;
    double maxY = -kQWInfinity;
    for (const KEFreeformLayoutChild& child : children_) {
        const QWSize measured =
            child.component->layoutThatFits(QWSizeRange::unconstrained(), parentSize).size();
        const QWPoint origin{snappedOrigin(finiteOrZero(child.position.x), cell.width, offset.x),
                             snappedOrigin(finiteOrZero(child.position.y), cell.height, offset.y)};
        const QWSize snappedSize{snappedLength(measured.width, cell.width),
                                 snappedLength(measured.height, cell.height)};
        QWComponentLayout layout =
            child.component->layoutThatFits(QWSizeRange::exact(snappedSize), parentSize);
        minX = std::min(minX, origin.x);
        minY = std::min(minY, origin.y);
        maxX = std::max(maxX, origin.x + layout.size().width);
        maxY = std::max(maxY, origin.y + layout.size().height);
        children.push_back({origin, std::move(layout)});
    }
    const QWSize extent = children.empty() ? QWSize{} : QWSize{maxX - minX, maxY - minY};
    return QWComponentLayout(self(), constrainedSize.clamp(extent), std::move(children));
}
