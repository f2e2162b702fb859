#include "Quiltwork/inset_component.h"

#include "Quiltwork/single_child_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvo::quiltwork {

namespace {

// One axis of an inset: the inset before the child (top or left) and after it (bottom or right), the
// component's range and parent size along the axis.
struct Axis {
    double lead;
    double trail;
    double min;
    double max;
    double parent;

    bool leadFinite() const { return std::isfinite(lead); }
    bool trailFinite() const { return std::isfinite(trail); }
    // The insets that take room: the finite ones.
    double finiteInsets() const { return (leadFinite() ? lead : 0.0) + (trailFinite() ? trail : 0.0); }

    double childMin() const {
        return leadFinite() && trailFinite() ? std::max(0.0, min - lead - trail) : 0.0;
    }
    double childMax() const { return std::max(0.0, max - finiteInsets()); }
    double childParent() const {
        return QWIsParentDimensionUndefined(parent) ? parent : std::max(0.0, parent - finiteInsets());
    }

    double length(double child) const {
        if (leadFinite() && trailFinite()) {
            return child + lead + trail;
        }
        return std::isfinite(max) ? max : std::max(min, child + finiteInsets());
    }

    double position(double child, double length) const {
        if (leadFinite()) {
            return lead;
        }
        if (trailFinite()) {
            return length - trail - child;
        }
        return (length - child) / 2.0;
    }
};

double withoutNaN(double inset) {
    return std::isnan(inset) ? 0.0 : inset;
}

} // namespace

QWInsetComponent::QWInsetComponent(QWComponentViewConfiguration view, QWEdgeInsets insets,
                                   QWComponentRef component)
    : QWComponent(std::move(view), QWComponentSize{}), insets_{withoutNaN(insets.top),
                                                               withoutNaN(insets.left),
                                                               withoutNaN(insets.bottom),
                                                               withoutNaN(insets.right)},
      child_(std::move(component)) {}

std::shared_ptr<const QWInsetComponent> QWInsetComponent::newWithInsets(QWEdgeInsets insets,
                                                                        QWComponentRef component) {
    return newWithView(QWComponentViewConfiguration::none(), insets, std::move(component));
}

std::shared_ptr<const QWInsetComponent> QWInsetComponent::newWithView(QWComponentViewConfiguration view,
                                                                      QWEdgeInsets insets,
                                                                      QWComponentRef component) {
    if (!component) {
        return nullptr;
    }
    return std::shared_ptr<const QWInsetComponent>(
        new QWInsetComponent(std::move(view), insets, std::move(component)));
}

QWComponentLayout QWInsetComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                          const QWComponentSize&,
                                                          QWSize relativeToParentSize) const {
    const Axis x{insets_.left, insets_.right, constrainedSize.min.width, constrainedSize.max.width,
                 relativeToParentSize.width};
    const Axis y{insets_.top, insets_.bottom, constrainedSize.min.height, constrainedSize.max.height,
                 relativeToParentSize.height};
    return detail::layOutSingleChild(self(), *child_, x, y);
}

} // namespace kelvo::quiltwork
