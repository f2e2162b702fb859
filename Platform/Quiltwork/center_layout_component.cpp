#include "Quiltwork/center_layout_component.h"

#include "Quiltwork/single_child_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvo::quiltwork {

namespace {

struct Axis {
    bool centred;
    bool minimumSized;
    double min;
    double max;

    double childMin() const { return centred ? 0.0 : min; }
    double childMax() const { return max; }
    // The child's percentages are of the room the component may take.
    double childParent() const { return std::isfinite(max) ? max : kQWComponentParentDimensionUndefined; }

    double length(double child) const {
        if (minimumSized || !std::isfinite(max)) {
            return std::clamp(child, min, max);
        }
        return max;
    }

    double position(double child, double length) const { return centred ? (length - child) / 2.0 : 0.0; }
};

} // namespace

QWCenterLayoutComponent::QWCenterLayoutComponent(QWCenterLayoutComponentCenteringOptions centeringOptions,
                                                 QWCenterLayoutComponentSizingOptions sizingOptions,
                                                 QWComponentRef child, QWComponentSize size)
    : QWComponent(QWComponentViewConfiguration::none(), size), centeringOptions_(centeringOptions),
      sizingOptions_(sizingOptions), child_(std::move(child)) {}

std::shared_ptr<const QWCenterLayoutComponent>
QWCenterLayoutComponent::newWithCenteringOptions(QWCenterLayoutComponentCenteringOptions centeringOptions,
                                                 QWCenterLayoutComponentSizingOptions sizingOptions,
                                                 QWComponentRef child, QWComponentSize size) {
    return std::shared_ptr<const QWCenterLayoutComponent>(
        new QWCenterLayoutComponent(centeringOptions, sizingOptions, std::move(child), size));
}

QWComponentLayout QWCenterLayoutComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const Axis x{(centeringOptions_ & QWCenterLayoutComponentCenteringX) != 0,
                 (sizingOptions_ & QWCenterLayoutComponentSizingMinimumX) != 0, constrainedSize.min.width,
                 constrainedSize.max.width};
    const Axis y{(centeringOptions_ & QWCenterLayoutComponentCenteringY) != 0,
                 (sizingOptions_ & QWCenterLayoutComponentSizingMinimumY) != 0, constrainedSize.min.height,
                 constrainedSize.max.height};
    if (!child_) {
        return QWComponentLayout(self(), {x.length(0.0), y.length(0.0)});
    }
    return detail::layOutSingleChild(self(), *child_, x, y);
}

} // namespace kelvo::quiltwork
