// QWCenterLayoutComponent: one child centred within the component, on one axis or both.
//
// On a centring axis the child takes the size it wants, up to the component's maximum; on an axis that
// is not centred it is at least the component's minimum and sits at the start. The component takes all
// the room it is offered (its range's maximum, or the child's size when that is unbounded), except on an
// axis with the minimum sizing option, where it is only as large as the child. Without a child it is an
// empty box of that size.

#pragma once

#include "Quiltwork/component.h"

#include <cstdint>
#include <memory>

namespace kelvo::quiltwork {

enum QWCenterLayoutComponentCenteringOptions : std::uint32_t {
    QWCenterLayoutComponentCenteringNone = 0,
    QWCenterLayoutComponentCenteringX = 1,
    QWCenterLayoutComponentCenteringY = 2,
    QWCenterLayoutComponentCenteringXY = 3,
};

enum QWCenterLayoutComponentSizingOptions : std::uint32_t {
    QWCenterLayoutComponentSizingDefault = 0,
    QWCenterLayoutComponentSizingMinimumX = 1,
    QWCenterLayoutComponentSizingMinimumY = 2,
    QWCenterLayoutComponentSizingMinimumXY = 3,
};

class QWCenterLayoutComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWCenterLayoutComponent>
    newWithCenteringOptions(QWCenterLayoutComponentCenteringOptions centeringOptions,
                            QWCenterLayoutComponentSizingOptions sizingOptions, QWComponentRef child,
                            QWComponentSize size);

    QWCenterLayoutComponentCenteringOptions centeringOptions() const { return centeringOptions_; }
    QWCenterLayoutComponentSizingOptions sizingOptions() const { return sizingOptions_; }
    const QWComponentRef& child() const { return child_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWCenterLayoutComponent(QWCenterLayoutComponentCenteringOptions centeringOptions,
                            QWCenterLayoutComponentSizingOptions sizingOptions, QWComponentRef child,
                            QWComponentSize size);

  private:
    QWCenterLayoutComponentCenteringOptions centeringOptions_;
    QWCenterLayoutComponentSizingOptions sizingOptions_;
    QWComponentRef child_;
};

} // namespace kelvo::quiltwork
