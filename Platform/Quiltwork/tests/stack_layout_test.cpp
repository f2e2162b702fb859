#include "Quiltwork/stack_layout_component.h"

#include "quiltwork_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::quiltwork {
namespace {

using testing::content;
using testing::fixedLeaf;

constexpr double kStackInf = kQWInfinity;
using Dim = QWRelativeDimension;
using Justify = QWStackLayoutJustifyContent;
using Align = QWStackLayoutAlignItems;
using Self = QWStackLayoutAlignSelf;
constexpr QWStackLayoutDirection H = QWStackLayoutDirection::Horizontal;
constexpr QWStackLayoutDirection V = QWStackLayoutDirection::Vertical;

QWComponentSize widths(double min, double max) {
    return {.minWidth = Dim::points(min), .maxWidth = Dim::points(max)};
}

QWSizeRange exactly(double width, double height) {
    return QWSizeRange::exact({width, height});
}

QWSizeRange upTo(double width, double height) {
    return QWSizeRange::make({0, 0}, {width, height});
}

QWStackLayoutComponentChild child(QWComponentRef component) {
    return {.component = std::move(component)};
}

QWStackLayoutComponentChild grows(QWComponentRef component) {
    return {.component = std::move(component), .flexGrow = true};
}

QWStackLayoutComponentChild shrinks(QWComponentRef component) {
    return {.component = std::move(component), .flexShrink = true};
}

QWStackLayoutComponentChild based(QWComponentRef component, Dim basis) {
    return {.component = std::move(component), .flexBasis = basis};
}

QWStackLayoutComponentChild aligned(QWComponentRef component, Self alignment) {
    return {.component = std::move(component), .alignSelf = alignment};
}

std::vector<QWRect> frames(const QWComponentLayout& layout) {
    std::vector<QWRect> result;
    for (const QWComponentLayoutChild& child : layout.children()) {
        result.push_back({child.position, child.layout.size()});
    }
    return result;
}

struct StackRow {
    const char* name;
    QWStackLayoutStyle style;
    std::vector<QWStackLayoutComponentChild> children;
    QWSizeRange range;
    QWSize stackSize;
    std::vector<QWRect> frames;
    QWComponentSize ownSize = {};
    QWSize parentSize = kQWComponentParentSizeUndefined;
};

void check(const std::vector<StackRow>& rows) {
    for (const StackRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto stack = QWStackLayoutComponent::newWithView({}, row.ownSize, row.style, row.children);
        const QWComponentLayout layout = stack->layoutThatFits(row.range, row.parentSize);
        EXPECT_EQ(layout.component(), stack);
        EXPECT_EQ(layout.size(), row.stackSize);
        EXPECT_EQ(frames(layout), row.frames) << layout.description();
    }
}

TEST(QWStackLayoutComponent, PlacesChildrenAlongTheDirectionWithSpacing) {
    check({
        {"children follow each other at their sizes",
         {.direction = H},
         {child(content(10, 20)), child(content(30, 10))},
         QWSizeRange::unconstrained(),
         {40, 20},
         {{{0, 0}, {10, 20}}, {{10, 0}, {30, 10}}}},
        {"spacing between children and around each",
         {.direction = H, .spacing = 5},
         {{.component = content(10, 10), .spacingAfter = 3},
          {.component = content(10, 10), .spacingBefore = 2},
          child(content(10, 10))},
         QWSizeRange::unconstrained(),
         {45, 10},
         {{{0, 0}, {10, 10}}, {{20, 0}, {10, 10}}, {{35, 0}, {10, 10}}}},
        {"a vertical stack goes top to bottom",
         {.direction = V, .spacing = 4, .alignItems = Align::Center},
         {child(content(30, 10)), child(content(20, 15))},
         QWSizeRange::unconstrained(),
         {30, 29},
         {{{0, 0}, {30, 10}}, {{5, 14}, {20, 15}}}},
        {"null children take no room, nor does their spacing",
         {.direction = H, .spacing = 2},
         {child(content(10, 10)),
          {.component = nullptr, .spacingBefore = 5, .spacingAfter = 5},
          child(content(10, 10))},
         QWSizeRange::unconstrained(),
         {22, 10},
         {{{0, 0}, {10, 10}}, {{12, 0}, {10, 10}}}},
        {"an empty stack takes its range's minimum",
         {.direction = H},
         {},
         QWSizeRange::make({7, 3}, {100, 100}),
         {7, 3},
         {}},
    });
}

TEST(QWStackLayoutComponent, GrowingChildrenShareTheRoomUpToTheMinimumLength) {
    check({
        {"growing children share the room equally",
         {.direction = H},
         {grows(content(10, 20)), grows(content(30, 20)), child(content(20, 20))},
         exactly(100, 20),
         {100, 20},
         {{{0, 0}, {30, 20}}, {{30, 0}, {50, 20}}, {{80, 0}, {20, 20}}}},
        {"a growing child stops at its maximum and the others take the rest",
         {.direction = H},
         {grows(content(10, 10, widths(0, 15))), grows(content(10, 10))},
         exactly(100, 10),
         {100, 10},
         {{{0, 0}, {15, 10}}, {{15, 0}, {85, 10}}}},
        {"children grow only to the stack's minimum length",
         {.direction = H},
         {grows(content(10, 10)), child(content(10, 10))},
         QWSizeRange::make({50, 0}, {200, kStackInf}),
         {50, 10},
         {{{0, 0}, {40, 10}}, {{40, 0}, {10, 10}}}},
        {"without growing children the room stays empty",
         {.direction = H},
         {child(content(10, 10)), child(fixedLeaf(10, 10))},
         exactly(100, 10),
         {100, 10},
         {{{0, 0}, {10, 10}}, {{10, 0}, {10, 10}}}},
        {"a stack sized to its parent fills it",
         {.direction = H},
         {grows(content(10, 10)), grows(content(10, 10))},
         QWSizeRange::unconstrained(),
         {300, 10},
         {{{0, 0}, {150, 10}}, {{150, 0}, {150, 10}}},
         {.width = Dim::percent(1)},
         {300, kQWComponentParentDimensionUndefined}},
    });
}

TEST(QWStackLayoutComponent, ShrinkingChildrenGiveUpTheExcessInProportionToTheirLengths) {
    check({
        {"in proportion to their lengths",
         {.direction = H},
         {shrinks(content(40, 10)), shrinks(content(80, 10))},
         upTo(60, kStackInf),
         {60, 10},
         {{{0, 0}, {20, 10}}, {{20, 0}, {40, 10}}}},
        {"a shrinking child stops at its minimum and the others give up the rest",
         {.direction = H},
         {shrinks(content(40, 10, widths(35, kStackInf))), shrinks(content(80, 10))},
         upTo(60, kStackInf),
         {60, 10},
         {{{0, 0}, {35, 10}}, {{35, 0}, {25, 10}}}},
        {"only the children that may shrink shrink",
         {.direction = H},
         {shrinks(content(40, 10)), child(content(30, 10))},
         upTo(50, kStackInf),
         {50, 10},
         {{{0, 0}, {20, 10}}, {{20, 0}, {30, 10}}}},
        {"children that may not shrink overflow the stack",
         {.direction = H},
         {child(content(40, 10)), child(content(30, 10))},
         upTo(50, kStackInf),
         {50, 10},
         {{{0, 0}, {40, 10}}, {{40, 0}, {30, 10}}}},
        {"spacing counts towards the excess",
         {.direction = V, .spacing = 10},
         {shrinks(content(10, 30)), shrinks(content(10, 30))},
         upTo(kStackInf, 50),
         {10, 50},
         {{{0, 0}, {10, 20}}, {{0, 30}, {10, 20}}}},
    });
}

TEST(QWStackLayoutComponent, FlexBasisReplacesTheChildsOwnLength) {
    check({
        {"a basis in points",
         {.direction = H},
         {based(content(10, 10), Dim::points(50))},
         QWSizeRange::unconstrained(),
         {50, 10},
         {{{0, 0}, {50, 10}}}},
        {"a basis in percent is of the stack's maximum length",
         {.direction = H},
         {based(content(10, 10), Dim::percent(0.25)), grows(content(10, 10))},
         exactly(200, 10),
         {200, 10},
         {{{0, 0}, {50, 10}}, {{50, 0}, {150, 10}}}},
        {"a percent basis of an unbounded stack is automatic",
         {.direction = H},
         {based(content(10, 10), Dim::percent(0.25))},
         QWSizeRange::unconstrained(),
         {10, 10},
         {{{0, 0}, {10, 10}}}},
        {"a basis stays within the child's own minimum and maximum",
         {.direction = H},
         {based(content(10, 10, widths(0, 30)), Dim::points(50)),
          based(content(10, 10, widths(20, kStackInf)), Dim::points(5))},
         QWSizeRange::unconstrained(),
         {50, 10},
         {{{0, 0}, {30, 10}}, {{30, 0}, {20, 10}}}},
        {"growing starts from the basis",
         {.direction = H},
         {{.component = content(10, 10), .flexGrow = true, .flexBasis = Dim::points(40)},
          grows(content(10, 10))},
         exactly(100, 10),
         {100, 10},
         {{{0, 0}, {65, 10}}, {{65, 0}, {35, 10}}}},
    });
}

TEST(QWStackLayoutComponent, ChildrenResolvePercentSizesAgainstTheStack) {
    check({
        {"percent of the stack's maximum size",
         {.direction = V},
         {child(content(10, 10, {.width = Dim::percent(0.5), .height = Dim::percent(0.1)}))},
         exactly(200, 100),
         {200, 100},
         {{{0, 0}, {100, 10}}}},
        {"percent of an unbounded stack is automatic",
         {.direction = V},
         {child(content(10, 10, {.width = Dim::percent(0.5)}))},
         QWSizeRange::unconstrained(),
         {10, 10},
         {{{0, 0}, {10, 10}}}},
    });
}

TEST(QWStackLayoutComponent, JustifiesChildrenAlongTheMainAxis) {
    const auto row = [](const char* name, Justify justify, std::vector<QWRect> expected,
                        QWSizeRange range = exactly(100, 10)) {
        return StackRow{name,
                   {.direction = H, .justifyContent = justify},
                   {child(content(20, 10)), child(content(30, 10))},
                   range,
                   range.clamp({50, 10}),
                   std::move(expected)};
    };
    check({
        row("start", Justify::Start, {{{0, 0}, {20, 10}}, {{20, 0}, {30, 10}}}),
        row("center", Justify::Center, {{{25, 0}, {20, 10}}, {{45, 0}, {30, 10}}}),
        row("end", Justify::End, {{{50, 0}, {20, 10}}, {{70, 0}, {30, 10}}}),
        row("space between", Justify::SpaceBetween, {{{0, 0}, {20, 10}}, {{70, 0}, {30, 10}}}),
        row("space around", Justify::SpaceAround, {{{12.5, 0}, {20, 10}}, {{57.5, 0}, {30, 10}}}),
        row("overflowing and centred", Justify::Center, {{{-10, 0}, {20, 10}}, {{10, 0}, {30, 10}}},
            exactly(30, 10)),
        row("overflowing with space between starts at the start", Justify::SpaceBetween,
            {{{0, 0}, {20, 10}}, {{20, 0}, {30, 10}}}, exactly(30, 10)),
        row("overflowing with space around is centred", Justify::SpaceAround,
            {{{-10, 0}, {20, 10}}, {{10, 0}, {30, 10}}}, exactly(30, 10)),
    });
    check({{"space between with one child goes to the start",
            {.direction = H, .justifyContent = Justify::SpaceBetween},
            {child(content(20, 10))},
            exactly(100, 10),
            {100, 10},
            {{{0, 0}, {20, 10}}}}});
}

TEST(QWStackLayoutComponent, AlignsChildrenAcrossTheMainAxis) {
    const auto row = [](const char* name, Align align, std::vector<QWRect> expected) {
        return StackRow{name,
                   {.direction = H, .alignItems = align},
                   {child(content(10, 30)), child(content(10, 10))},
                   QWSizeRange::unconstrained(),
                   {20, 30},
                   std::move(expected)};
    };
    check({
        row("start", Align::Start, {{{0, 0}, {10, 30}}, {{10, 0}, {10, 10}}}),
        row("end", Align::End, {{{0, 0}, {10, 30}}, {{10, 20}, {10, 10}}}),
        row("center", Align::Center, {{{0, 0}, {10, 30}}, {{10, 10}, {10, 10}}}),
        row("stretch", Align::Stretch, {{{0, 0}, {10, 30}}, {{10, 0}, {10, 30}}}),
    });
    check({
        {"align self overrides the stack's alignment",
         {.direction = H, .alignItems = Align::Stretch},
         {child(content(10, 30)), aligned(content(10, 10), Self::End),
          aligned(content(10, 10), Self::Center)},
         QWSizeRange::unconstrained(),
         {30, 30},
         {{{0, 0}, {10, 30}}, {{10, 20}, {10, 10}}, {{20, 10}, {10, 10}}}},
        {"stretched children stop at their own maximum",
         {.direction = H, .alignItems = Align::Stretch},
         {child(content(10, 30)), child(content(10, 10, {.maxHeight = Dim::points(15)}))},
         QWSizeRange::unconstrained(),
         {20, 30},
         {{{0, 0}, {10, 30}}, {{10, 0}, {10, 15}}}},
        {"the stack is at least as thick as its range's minimum",
         {.direction = H, .alignItems = Align::Stretch},
         {child(content(10, 10)), aligned(content(10, 10), Self::Start)},
         QWSizeRange::make({0, 50}, {kStackInf, kStackInf}),
         {20, 50},
         {{{0, 0}, {10, 50}}, {{10, 0}, {10, 10}}}},
        {"children are no thicker than the stack's maximum",
         {.direction = V, .alignItems = Align::Center},
         {child(content(300, 10)), child(content(40, 10))},
         upTo(100, kStackInf),
         {100, 20},
         {{{0, 0}, {100, 10}}, {{30, 10}, {40, 10}}}},
        {"stretched children of an exact stack are as thick as it",
         {.direction = V, .alignItems = Align::Stretch},
         {child(content(10, 10)), child(fixedLeaf(300, 10))},
         exactly(100, 40),
         {100, 40},
         {{{0, 0}, {100, 10}}, {{0, 10}, {100, 10}}}},
    });
}

TEST(QWStackLayoutComponent, ChildrenWhoseLengthChangesAreLaidOutAgainAtIt) {
    const auto grown = content(10, 10);
    const auto stretched = content(10, 10);
    const auto stack = QWStackLayoutComponent::newWithView(
        {}, {}, {.direction = H, .alignItems = Align::Stretch},
        {grows(grown), {.component = stretched, .alignSelf = Self::Stretch}, child(content(10, 40))});
    const QWComponentLayout layout = stack->layoutThatFits(QWSizeRange::make({100, 0}, {100, 60}), {});
    EXPECT_EQ(layout.size(), (QWSize{100, 40}));
    ASSERT_EQ(grown->ranges.size(), 3u);
    EXPECT_EQ(grown->ranges[0], QWSizeRange::make({0, 0}, {kStackInf, 60})); // measured
    EXPECT_EQ(grown->ranges[1], QWSizeRange::make({80, 0}, {80, 60}));  // grown
    EXPECT_EQ(grown->ranges[2], QWSizeRange::exact({80, 40}));          // stretched
    ASSERT_EQ(stretched->ranges.size(), 2u);
    EXPECT_EQ(stretched->ranges[1], QWSizeRange::exact({10, 40}));
    // Children see the stack's maximum size as their parent's.
    EXPECT_EQ(grown->parentSizes.front(), (QWSize{100, 60}));
}

} // namespace
} // namespace kelvo::quiltwork
