#include "LayerPicker/Components/KESimpleGridComponent.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <utility>

using namespace kelvo::quiltwork;

KESimpleGridComponent::Frames KESimpleGridComponent::frames(const KESimpleGridComponentStyle& style,
                                                            std::size_t count) {
    std::int64_t columns = style.columnCount;
    // The row count divides by the column count: a caller's mistake must not divide by zero.
    if (!KEAssert(columns >= 1, "A grid needs at least one column.")) {
        columns = 1;
    }
    const auto c = static_cast<std::size_t>(columns);
    const std::size_t rows = (count + c - 1) / c;
    Frames result;
    result.size.width = static_cast<double>(c) * style.itemSize.width +
                        static_cast<double>(c - 1) * style.spacing.width + style.insets.left +
                        style.insets.right;
    result.size.height = static_cast<double>(rows) * style.itemSize.height +
                         static_cast<double>(rows > 0 ? rows - 1 : 0) * style.spacing.height +
                         style.insets.top + style.insets.bottom;
    result.origins.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        result.origins.push_back(
            {style.insets.left + static_cast<double>(i % c) * (style.itemSize.width + style.spacing.width),
             style.insets.top + static_cast<double>(i / c) * (style.itemSize.height + style.spacing.height)});
    }
    return result;
}

KESimpleGridComponent::KESimpleGridComponent(QWComponentViewConfiguration view, QWComponentSize size,
                                             KESimpleGridComponentStyle style,
                                             std::vector<QWComponentRef> children)
    : QWComponent(std::move(view), size), style_(style), children_(std::move(children)) {
    std::erase(children_, nullptr);
}

std::shared_ptr<const KESimpleGridComponent>
KESimpleGridComponent::newWithView(QWComponentViewConfiguration view, QWComponentSize size,
                                   KESimpleGridComponentStyle style, std::vector<QWComponentRef> children) {
    return std::shared_ptr<const KESimpleGridComponent>(
        new KESimpleGridComponent(std::move(view), size, style, std::move(children)));
}

QWComponentLayout KESimpleGridComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const Frames grid = frames(style_, children_.size());
    std::vector<QWComponentLayoutChild> children;
    children.reserve(children_.size());
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children.push_back(
            {grid.origins[i], children_[i]->layoutThatFits(QWSizeRange::exact(style_.itemSize), grid.size)});
    }
    return QWComponentLayout(self(), constrainedSize.clamp(grid.size), std::move(children));
}
