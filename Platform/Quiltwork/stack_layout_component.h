// QWStackLayoutComponent: children in one row or one column, laid out like a single line of a flexbox.
//
// Each child first takes its basis along the stack's direction (the main axis): its flex basis when that
// is given, else the size it lays itself out at with unbounded room. Spacing goes between children and,
// per child, before and after it. When the children and spacing need less than the stack's minimum main
// size, the children that may grow share the difference equally; when they need more than its maximum,
// the children that may shrink give up the excess in proportion to their bases. No child grows beyond its
// own maximum or shrinks below its own minimum (from its QWComponentSize); the others share what it could
// not take. The stack is then as long as its children need, within its range, and justifies them.
//
// Across, a child is aligned by its alignSelf, or by the stack's alignItems when that is Auto. The stack
// is as thick as its thickest child, within its range, and stretched children are laid out again at that
// thickness, as far as their own minimum and maximum allow.
//
// Children resolve their percentages against the stack's maximum size where it is bounded. Null children
// are left out, their spacing with them.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/relative_dimension.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvo::quiltwork {

enum class QWStackLayoutDirection : std::uint32_t { Vertical = 0, Horizontal = 1 };

// Where the children go along the main axis when they leave room. SpaceBetween puts the room between
// them (a single child goes to the start); SpaceAround puts half as much before the first and after the
// last as between two. When the children overflow the stack, SpaceBetween starts them at the start and
// SpaceAround centres them.
enum class QWStackLayoutJustifyContent : std::uint32_t { Start, Center, End, SpaceBetween, SpaceAround };

enum class QWStackLayoutAlignItems : std::uint32_t { Start, End, Center, Stretch };

enum class QWStackLayoutAlignSelf : std::uint32_t { Auto, Start, End, Center, Stretch };

struct QWStackLayoutStyle {
    QWStackLayoutDirection direction = QWStackLayoutDirection::Vertical;
    double spacing = 0.0; // between two children
    QWStackLayoutJustifyContent justifyContent = QWStackLayoutJustifyContent::Start;
    QWStackLayoutAlignItems alignItems = QWStackLayoutAlignItems::Start;

    bool operator==(const QWStackLayoutStyle&) const = default;
};

struct QWStackLayoutComponentChild {
    QWComponentRef component{}; // may be null: the child is left out
    double spacingBefore = 0.0;
    double spacingAfter = 0.0;
    bool flexGrow = false;
    bool flexShrink = false;
    QWRelativeDimension flexBasis{}; // along the main axis, a percentage of the stack's
    QWStackLayoutAlignSelf alignSelf = QWStackLayoutAlignSelf::Auto;
};

class QWStackLayoutComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWStackLayoutComponent>
    newWithView(QWComponentViewConfiguration view, QWComponentSize size, QWStackLayoutStyle style,
                std::vector<QWStackLayoutComponentChild> children);

    const QWStackLayoutStyle& style() const { return style_; }
    // Without the null children, in their order.
    const std::vector<QWStackLayoutComponentChild>& children() const { return children_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWStackLayoutComponent(QWComponentViewConfiguration view, QWComponentSize size, QWStackLayoutStyle style,
                           std::vector<QWStackLayoutComponentChild> children);

  private:
    QWStackLayoutStyle style_;
    std::vector<QWStackLayoutComponentChild> children_;
};

} // namespace kelvo::quiltwork
