#include "Quiltwork/stack_layout_component.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvo::quiltwork {

namespace {

// Sizes and points along the stack's axes: main along the direction, cross across it.
struct Axes {
    bool horizontal;

    double main(QWSize size) const { return horizontal ? size.width : size.height; }
    double cross(QWSize size) const { return horizontal ? size.height : size.width; }
    QWSize size(double main, double cross) const {
        return horizontal ? QWSize{main, cross} : QWSize{cross, main};
    }
    QWPoint point(double main, double cross) const {
        return horizontal ? QWPoint{main, cross} : QWPoint{cross, main};
    }
    QWSizeRange range(double minMain, double maxMain, double minCross, double maxCross) const {
        return QWSizeRange::make(size(minMain, minCross), size(maxMain, maxCross));
    }
};

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

QWStackLayoutAlignSelf effectiveAlignment(QWStackLayoutAlignSelf alignSelf,
                                          QWStackLayoutAlignItems alignItems) {
    if (alignSelf != QWStackLayoutAlignSelf::Auto) {
        return alignSelf;
    }
    switch (alignItems) {
    case QWStackLayoutAlignItems::Start:
        return QWStackLayoutAlignSelf::Start;
    case QWStackLayoutAlignItems::End:
        return QWStackLayoutAlignSelf::End;
    case QWStackLayoutAlignItems::Center:
        return QWStackLayoutAlignSelf::Center;
    case QWStackLayoutAlignItems::Stretch:
        return QWStackLayoutAlignSelf::Stretch;
    }
    return QWStackLayoutAlignSelf::Start;
}

struct Item {
    const QWStackLayoutComponentChild* child = nullptr;
    QWStackLayoutAlignSelf alignment = QWStackLayoutAlignSelf::Start;
    QWSizeRange own{};    // the child's own size, resolved
    double minMain = 0.0; // the child's own bounds along the main axis
    double maxMain = 0.0;
    double minCross = 0.0; // the range it is laid out in across
    double maxCross = 0.0;
    double main = 0.0; // its main size: the basis, then the flexed size
    QWComponentLayout layout{};
};

// Grows the items that may grow until together they are `room` longer, equally, none beyond its maximum.
void grow(std::vector<Item*> active, double room) {
    while (!active.empty() && room > 0.0) {
        const double share = room / static_cast<double>(active.size());
        const auto reachesMaximum = [share](const Item* item) { return item->main + share > item->maxMain; };
        if (std::none_of(active.begin(), active.end(), reachesMaximum)) {
            for (Item* item : active) {
                item->main += share;
            }
            return;
        }
        for (Item* item : active) {
            if (reachesMaximum(item)) {
                room -= item->maxMain - item->main;
                item->main = item->maxMain;
            }
        }
        std::erase_if(active, [](const Item* item) { return item->main == item->maxMain; });
    }
}

// Shrinks the items that may shrink until together they are `excess` shorter, in proportion to their
// sizes, none below its minimum.
void shrink(std::vector<Item*> active, double excess) {
    while (!active.empty() && excess > 0.0) {
        double total = 0.0;
        for (const Item* item : active) {
            total += item->main;
        }
        if (!(total > 0.0)) {
            return;
        }
        const auto cut = [excess, total](const Item* item) { return excess * (item->main / total); };
        const auto reachesMinimum = [&](const Item* item) { return item->main - cut(item) < item->minMain; };
        if (std::none_of(active.begin(), active.end(), reachesMinimum)) {
            for (Item* item : active) {
                item->main -= cut(item);
            }
            return;
        }
        for (Item* item : active) {
            if (reachesMinimum(item)) {
                excess -= item->main - item->minMain;
                item->main = item->minMain;
            }
        }
        std::erase_if(active, [](const Item* item) { return item->main == item->minMain; });
    }
}

} // namespace

QWStackLayoutComponent::QWStackLayoutComponent(QWComponentViewConfiguration view, QWComponentSize size,
                                               QWStackLayoutStyle style,
                                               std::vector<QWStackLayoutComponentChild> children)
    : QWComponent(std::move(view), size), style_(style), children_(std::move(children)) {
    std::erase_if(children_,
                  [](const QWStackLayoutComponentChild& child) { return child.component == nullptr; });
}

std::shared_ptr<const QWStackLayoutComponent>
QWStackLayoutComponent::newWithView(QWComponentViewConfiguration view, QWComponentSize size,
                                    QWStackLayoutStyle style,
                                    std::vector<QWStackLayoutComponentChild> children) {
    return std::shared_ptr<const QWStackLayoutComponent>(
        new QWStackLayoutComponent(std::move(view), size, style, std::move(children)));
}

QWComponentLayout QWStackLayoutComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const Axes axes{style_.direction == QWStackLayoutDirection::Horizontal};
    const QWSize parentSize = constrainedSize.maxAsParentSize();
    const double minMain = axes.main(constrainedSize.min);
    const double maxMain = axes.main(constrainedSize.max);
    const double minCross = axes.cross(constrainedSize.min);
    const double maxCross = axes.cross(constrainedSize.max);
    const double spacing = finiteOrZero(style_.spacing);

    // Bases: each child at its flex basis, or at the length it takes with unbounded room.
    std::vector<Item> items;
    items.reserve(children_.size());
    double spacings = children_.empty() ? 0.0 : spacing * static_cast<double>(children_.size() - 1);
    for (const QWStackLayoutComponentChild& child : children_) {
        const QWSizeRange own = child.component->size().resolve(parentSize);
        const QWStackLayoutAlignSelf alignment = effectiveAlignment(child.alignSelf, style_.alignItems);
        Item item{.child = &child,
                  .alignment = alignment,
                  .own = own,
                  .minMain = axes.main(own.min),
                  .maxMain = axes.main(own.max),
                  // Stretched: at least as thick as the stack, unless the child's own maximum is thinner.
                  .minCross = alignment == QWStackLayoutAlignSelf::Stretch
                                  ? std::min(minCross, axes.cross(own.max))
                                  : 0.0,
                  .maxCross = maxCross};
        double minLength = 0.0;
        double maxLength = kQWInfinity;
        const double basis =
            child.flexBasis.resolve(kQWComponentParentDimensionUndefined, axes.main(parentSize));
        if (!std::isnan(basis)) {
            minLength = maxLength = std::clamp(basis, item.minMain, item.maxMain);
        }
        item.layout = child.component->layoutThatFits(
            axes.range(minLength, maxLength, item.minCross, item.maxCross), parentSize);
        item.main = axes.main(item.layout.size());
        spacings += finiteOrZero(child.spacingBefore) + finiteOrZero(child.spacingAfter);
        items.push_back(std::move(item));
    }

    // Flexing: grow to the minimum length or shrink to the maximum.
    double length = spacings;
    for (const Item& item : items) {
        length += item.main;
    }
    std::vector<Item*> flexible;
    if (length < minMain) {
        for (Item& item : items) {
            if (item.child->flexGrow) {
                flexible.push_back(&item);
            }
        }
        grow(std::move(flexible), minMain - length);
    } else if (length > maxMain) {
        for (Item& item : items) {
            if (item.child->flexShrink) {
                flexible.push_back(&item);
            }
        }
        shrink(std::move(flexible), length - maxMain);
    }

    // Children whose length changed are laid out again at it; then the stack's thickness is known, and
    // stretched children are laid out again at that.
    double thickness = 0.0;
    for (Item& item : items) {
        if (item.main != axes.main(item.layout.size())) {
            item.layout = item.child->component->layoutThatFits(
                axes.range(item.main, item.main, item.minCross, item.maxCross), parentSize);
        }
        thickness = std::max(thickness, axes.cross(item.layout.size()));
    }
    thickness = std::clamp(thickness, minCross, maxCross);
    length = spacings;
    for (Item& item : items) {
        const double stretched =
            std::min(std::clamp(thickness, axes.cross(item.own.min), axes.cross(item.own.max)), maxCross);
        if (item.alignment == QWStackLayoutAlignSelf::Stretch &&
            axes.cross(item.layout.size()) != stretched) {
            const double main = axes.main(item.layout.size());
            item.layout = item.child->component->layoutThatFits(axes.range(main, main, stretched, stretched),
                                                                parentSize);
        }
        item.main = axes.main(item.layout.size());
        length += item.main;
    }

    // Justification along, alignment across.
    const double stackLength = std::clamp(length, minMain, maxMain);
    const double room = stackLength - length;
    double position = 0.0;
    double between = spacing;
    const std::size_t count = items.size();
    switch (style_.justifyContent) {
    case QWStackLayoutJustifyContent::Start:
        break;
    case QWStackLayoutJustifyContent::Center:
        position = room / 2.0;
        break;
    case QWStackLayoutJustifyContent::End:
        position = room;
        break;
    case QWStackLayoutJustifyContent::SpaceBetween:
        if (room > 0.0 && count > 1) {
            between += room / static_cast<double>(count - 1);
        }
        break;
    case QWStackLayoutJustifyContent::SpaceAround:
        if (room > 0.0 && count > 0) {
            between += room / static_cast<double>(count);
            position = room / static_cast<double>(count) / 2.0;
        } else {
            position = room / 2.0;
        }
        break;
    }

    std::vector<QWComponentLayoutChild> children;
    children.reserve(count);
    for (Item& item : items) {
        position += finiteOrZero(item.child->spacingBefore);
        const double itemThickness = axes.cross(item.layout.size());
        double offset = 0.0;
        if (item.alignment == QWStackLayoutAlignSelf::End) {
            offset = thickness - itemThickness;
        } else if (item.alignment == QWStackLayoutAlignSelf::Center) {
            offset = (thickness - itemThickness) / 2.0;
        }
        children.push_back({axes.point(position, offset), std::move(item.layout)});
        position += item.main + finiteOrZero(item.child->spacingAfter) + between;
    }
    return QWComponentLayout(self(), axes.size(stackLength, thickness), std::move(children));
}

} // namespace kelvo::quiltwork
