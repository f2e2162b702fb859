// QWInsetComponent: one child inside edge insets. The child gets the room the component is offered less
// the insets, and the component is the child's size plus the insets.
//
// An infinite inset pushes the child away from that side: on an axis with one infinite inset the component
// takes the whole room offered on that axis (its range's maximum, or the child and the finite inset when
// the room is unbounded) and puts the child against the side whose inset is finite; with both insets
// infinite the child is centred. The child of an inset is not stretched on such an axis. A NaN inset is 0.

#pragma once

#include "Quiltwork/component.h"

#include <memory>

namespace kelvo::quiltwork {

class QWInsetComponent : public QWComponent {
  public:
    // Null when `component` is null, so that an inset around nothing takes no place in a stack.
    static std::shared_ptr<const QWInsetComponent> newWithInsets(QWEdgeInsets insets,
                                                                 QWComponentRef component);
    static std::shared_ptr<const QWInsetComponent> newWithView(QWComponentViewConfiguration view,
                                                               QWEdgeInsets insets, QWComponentRef component);

    QWEdgeInsets insets() const { return insets_; }
    const QWComponentRef& child() const { return child_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                            const QWComponentSize& restrictedToSize,
                                            QWSize relativeToParentSize) const override;

  protected:
    QWInsetComponent(QWComponentViewConfiguration view, QWEdgeInsets insets, QWComponentRef component);

  private:
    QWEdgeInsets insets_;
    QWComponentRef child_;
};

} // namespace kelvo::quiltwork
