// KEFreeformLayoutComponent: children placed at free positions on a grid, as the patch graph places its
// nodes. Each child is measured without limit, its origin snapped down to whole cells (less the offset)
// and its size rounded up to whole cells, and it is laid out again at exactly that size; the component
// takes the size of the union of the child frames, within its own range. Children are mounted in list
// order, so later ones lie on top.

#pragma once

#include "Quiltwork/component.h"

#include <memory>
#include <vector>

struct KEFreeformLayoutConfiguration {
    // One cell; an axis whose cell is not a positive number is not snapped.
    kelvo::quiltwork::QWSize gridSize{};
    // Subtracted from every snapped origin.
    kelvo::quiltwork::QWPoint offset{};
};

struct KEFreeformLayoutChild {
    kelvo::quiltwork::QWComponentRef component{}; // may be null: left out
    kelvo::quiltwork::QWPoint position{};         // in the layout's coordinates; not finite reads as 0
};

class KEFreeformLayoutComponent : public kelvo::quiltwork::QWComponent {
  public:
    static std::shared_ptr<const KEFreeformLayoutComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size,
                KEFreeformLayoutConfiguration config, std::vector<KEFreeformLayoutChild> children);

    const KEFreeformLayoutConfiguration& config() const { return config_; }
    // Without the null children, in their order.
    const std::vector<KEFreeformLayoutChild>& children() const { return children_; }

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;

  protected:
    KEFreeformLayoutComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                              kelvo::quiltwork::QWComponentSize size, KEFreeformLayoutConfiguration config,
                              std::vector<KEFreeformLayoutChild> children);

  private:
    KEFreeformLayoutConfiguration config_;
    std::vector<KEFreeformLayoutChild> children_;
};
