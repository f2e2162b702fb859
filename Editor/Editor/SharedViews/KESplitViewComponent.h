// KESplitViewComponent: a row or column of panes in a split view that the caller supplies, each child
// taking a given extent (points, a share of the parent, or the room left). Each child gets a plain view of
// its own, so the split view sees one subview per pane. The component fills its parent as far as its range
// allows. Its controller clears the split view's delegate when the component gives the view up.
// Main thread only.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/relative_dimension.h"

#include <cstdint>
#include <memory>
#include <vector>

struct KESplitViewComponentStyle {
    // 1: side by side from the left; any other value: one below the other from the top.
    std::uint32_t direction = 0;
};

struct KESplitViewComponentChild {
    kelvo::quiltwork::QWComponentRef component{}; // null: no pane
    kelvo::quiltwork::QWRelativeDimension size{}; // along the direction; automatic takes the room left
};

class KESplitViewComponent : public kelvo::quiltwork::QWComponent {
  public:
    // Null (and a logged line) when `view` names no view class.
    static std::shared_ptr<const KESplitViewComponent> newWithView(kelvo::quiltwork::QWComponentViewConfiguration view,
                                                                   kelvo::quiltwork::QWComponentSize size,
                                                                   KESplitViewComponentStyle style,
                                                                   std::vector<KESplitViewComponentChild> children);

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize,
                                                              const kelvo::quiltwork::QWComponentSize& restrictedToSize,
                                                              kelvo::quiltwork::QWSize relativeToParentSize) const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KESplitViewComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size);

  private:
    KESplitViewComponentStyle style_;
    std::vector<KESplitViewComponentChild> children_;
};

class KESplitViewComponentController : public kelvo::quiltwork::QWComponentController {
  public:
    void componentWillRelinquishView() override;
};
