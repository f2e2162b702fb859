// KESimpleGridComponent: a grid of equal cells, filled row by row from the top and left to right, with a
// fixed number of columns. Its width is that of a full row whatever the number of children, so grids
// stacked under one another line up; its height is that of the rows its children fill. Null children
// take no cell. The frames are pure arithmetic (frames()), so they can be checked without components.

#pragma once

#include "Quiltwork/component.h"

#include <cstdint>
#include <memory>
#include <vector>

struct KESimpleGridComponentStyle {
    std::int64_t columnCount = 1; // at least 1; less is logged and read as 1
    kelvo::quiltwork::QWEdgeInsets insets{};
    kelvo::quiltwork::QWSize itemSize{};
    kelvo::quiltwork::QWSize spacing{}; // width: between columns; height: between rows
};

class KESimpleGridComponent : public kelvo::quiltwork::QWComponent {
  public:
    struct Frames {
        kelvo::quiltwork::QWSize size{};
        std::vector<kelvo::quiltwork::QWPoint> origins; // of each cell's top left corner, in order
    };
    // The grid's size (before the parent's range clamps it) and the origins of `count` cells.
    static Frames frames(const KESimpleGridComponentStyle& style, std::size_t count);

    static std::shared_ptr<const KESimpleGridComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size,
                KESimpleGridComponentStyle style, std::vector<kelvo::quiltwork::QWComponentRef> children);

    const KESimpleGridComponentStyle& style() const { return style_; }
    // Without the null children, in their order.
    const std::vector<kelvo::quiltwork::QWComponentRef>& children() const { return children_; }

    using QWComponent::computeLayoutThatFits;
    // Each child exactly the item size at its cell; the grid clamped to the range, the children kept where
    // they are even when the clamp makes the grid smaller.
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;

  protected:
    KESimpleGridComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                          kelvo::quiltwork::QWComponentSize size, KESimpleGridComponentStyle style,
                          std::vector<kelvo::quiltwork::QWComponentRef> children);

  private:
    KESimpleGridComponentStyle style_;
    std::vector<kelvo::quiltwork::QWComponentRef> children_;
};
