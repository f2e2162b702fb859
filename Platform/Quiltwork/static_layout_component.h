// QWStaticLayoutComponent: children at positions given by the builder, each laid out in a size range of
// its own. Percentages in a child's range are of the component's maximum size where that is bounded.
//
// The component is large enough to hold every child (from its origin to the farthest child corner),
// within its own range. Children may lie partly outside it; null children are left out.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/relative_dimension.h"

#include <memory>
#include <vector>

namespace kelvo::quiltwork {

struct QWStaticLayoutComponentChild {
    QWPoint position{};
    QWComponentRef component{};
    QWRelativeSizeRange size{}; // automatic minimums are 0, automatic maximums unbounded
};

class QWStaticLayoutComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWStaticLayoutComponent>
    newWithView(QWComponentViewConfiguration view, QWComponentSize size,
                std::vector<QWStaticLayoutComponentChild> children);
    static std::shared_ptr<const QWStaticLayoutComponent>
    newWithChildren(std::vector<QWStaticLayoutComponentChild> children);

    // Without the null children, in their order.
    const std::vector<QWStaticLayoutComponentChild>& children() const { return children_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWStaticLayoutComponent(QWComponentViewConfiguration view, QWComponentSize size,
                            std::vector<QWStaticLayoutComponentChild> children);

  private:
    std::vector<QWStaticLayoutComponentChild> children_;
};

} // namespace kelvo::quiltwork
