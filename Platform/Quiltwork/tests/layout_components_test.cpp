#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/static_layout_component.h"

#include "quiltwork_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvo::quiltwork {
namespace {

using testing::content;
using testing::fixedLeaf;

constexpr double kLayoutInf = kQWInfinity;
constexpr double kLayoutNaN = std::numeric_limits<double>::quiet_NaN();
using Dim = QWRelativeDimension;

QWComponentLayout leafLayout(const QWComponentRef& component, QWSize size) {
    return QWComponentLayout(component, size);
}

TEST(QWCompositeComponent, TakesItsChildsLayoutPassingRangeAndParentThrough) {
    const auto child = content(30, 20, {.width = Dim::percent(0.5)});
    const auto composite = QWCompositeComponent::newWithView({QWViewClass("KEView"), {}}, child);
    EXPECT_TRUE(composite->viewConfiguration().hasView());
    const QWComponentLayout layout =
        composite->layoutThatFits(QWSizeRange::make({0, 25}, {kLayoutInf, 100}), {300, 50});
    EXPECT_EQ(layout, QWComponentLayout(composite, {150, 25}, {{{0, 0}, leafLayout(child, {150, 25})}}));

    const auto empty = QWCompositeComponent::newWithComponent(nullptr);
    EXPECT_EQ(empty->layoutThatFits(QWSizeRange::make({5, 6}, {50, 60}), {}),
              QWComponentLayout(empty, {5, 6}));
}

TEST(QWInsetComponent, FiniteInsetsTakeRoomAroundTheChild) {
    const auto child = content(40, 20, {.width = Dim::percent(1)});
    const auto inset = QWInsetComponent::newWithInsets({1, 2, 3, 4}, child);
    const QWComponentLayout layout = inset->layoutThatFits(QWSizeRange::make({20, 30}, {100, 100}), {80, 60});
    // The child's percentage is of the parent less the insets: 80 - 6.
    EXPECT_EQ(layout, QWComponentLayout(inset, {80, 30}, {{{2, 1}, leafLayout(child, {74, 26})}}));
    EXPECT_EQ(child->ranges.back(), QWSizeRange::make({74, 26}, {74, 96}));
    EXPECT_EQ(child->parentSizes.back(), (QWSize{74, 56}));

    // The room the child gets never goes below zero.
    const auto squeezed = content(40, 20);
    QWInsetComponent::newWithInsets({50, 50, 50, 50}, squeezed)
        ->layoutThatFits(QWSizeRange::exact({60, 60}), {});
    EXPECT_EQ(squeezed->ranges.back(), QWSizeRange::exact({0, 0}));
}

TEST(QWInsetComponent, InfiniteInsetsPushTheChildToTheOtherSide) {
    struct Row {
        const char* name;
        QWEdgeInsets insets;
        QWSizeRange range;
        QWSize size;
        QWPoint position;
    };
    const Row rows[] = {
        {"bottom right corner",
         {kLayoutInf, kLayoutInf, 10, 10},
         QWSizeRange::make({0, 0}, {200, 100}),
         {200, 100},
         {150, 60}},
        {"top left corner", {5, 5, kLayoutInf, kLayoutInf}, QWSizeRange::make({0, 0}, {200, 100}), {200, 100}, {5, 5}},
        {"centred on both axes",
         {kLayoutInf, kLayoutInf, kLayoutInf, kLayoutInf},
         QWSizeRange::make({0, 0}, {200, 100}),
         {200, 100},
         {80, 35}},
        {"unbounded room keeps the child and its finite inset",
         {kLayoutInf, kLayoutInf, 10, 10},
         QWSizeRange::unconstrained(),
         {50, 40},
         {0, 0}},
        {"unbounded room at least the minimum",
         {kLayoutInf, kLayoutInf, 10, 10},
         QWSizeRange::make({100, 0}, {kLayoutInf, kLayoutInf}),
         {100, 40},
         {50, 0}},
        {"NaN insets are zero", {kLayoutNaN, kLayoutNaN, kLayoutNaN, kLayoutNaN}, QWSizeRange::unconstrained(), {40, 30}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto child = content(40, 30);
        const auto inset = QWInsetComponent::newWithInsets(row.insets, child);
        const QWComponentLayout layout = inset->layoutThatFits(row.range, {});
        EXPECT_EQ(layout, QWComponentLayout(inset, row.size, {{row.position, leafLayout(child, {40, 30})}}));
    }
}

TEST(QWInsetComponent, NoChildGivesNoComponent) {
    EXPECT_EQ(QWInsetComponent::newWithInsets({1, 1, 1, 1}, nullptr), nullptr);
    EXPECT_EQ(QWInsetComponent::newWithView({QWViewClass("KEView"), {}}, {}, nullptr), nullptr);
}

TEST(QWCenterLayoutComponent, CentresTheChildAndSizesItselfByItsOptions) {
    struct Row {
        const char* name;
        QWCenterLayoutComponentCenteringOptions centering;
        QWCenterLayoutComponentSizingOptions sizing;
        QWSizeRange range;
        QWSize size;
        QWComponentLayoutChild child;
    };
    const auto child = content(40, 20);
    const QWSizeRange room = QWSizeRange::make({10, 10}, {200, 100});
    const Row rows[] = {
        {"centred on both axes, all the room",
         QWCenterLayoutComponentCenteringXY,
         QWCenterLayoutComponentSizingDefault,
         room,
         {200, 100},
         {{80, 40}, leafLayout(child, {40, 20})}},
        {"centred across only; along, at least the minimum",
         QWCenterLayoutComponentCenteringY,
         QWCenterLayoutComponentSizingDefault,
         QWSizeRange::make({60, 10}, {200, 100}),
         {200, 100},
         {{0, 40}, leafLayout(child, {60, 20})}},
        {"minimum sizing on both axes",
         QWCenterLayoutComponentCenteringXY,
         QWCenterLayoutComponentSizingMinimumXY,
         room,
         {40, 20},
         {{0, 0}, leafLayout(child, {40, 20})}},
        {"minimum sizing along x, centred along y",
         QWCenterLayoutComponentCenteringY,
         QWCenterLayoutComponentSizingMinimumX,
         room,
         {40, 100},
         {{0, 40}, leafLayout(child, {40, 20})}},
        {"minimum sizing below the range's minimum",
         QWCenterLayoutComponentCenteringXY,
         QWCenterLayoutComponentSizingMinimumXY,
         QWSizeRange::make({100, 50}, {200, 100}),
         {100, 50},
         {{30, 15}, leafLayout(child, {40, 20})}},
        {"unbounded room is the child's size",
         QWCenterLayoutComponentCenteringXY,
         QWCenterLayoutComponentSizingDefault,
         QWSizeRange::unconstrained(),
         {40, 20},
         {{0, 0}, leafLayout(child, {40, 20})}},
        {"not centred: at the start",
         QWCenterLayoutComponentCenteringNone,
         QWCenterLayoutComponentSizingDefault,
         room,
         {200, 100},
         {{0, 0}, leafLayout(child, {40, 20})}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto center =
            QWCenterLayoutComponent::newWithCenteringOptions(row.centering, row.sizing, child, {});
        EXPECT_EQ(center->layoutThatFits(row.range, {}), QWComponentLayout(center, row.size, {row.child}));
    }
}

TEST(QWCenterLayoutComponent, OwnSizeAndNoChild) {
    const auto child = content(10, 10);
    const auto sized = QWCenterLayoutComponent::newWithCenteringOptions(
        QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingDefault, child,
        {.width = Dim::percent(0.7), .height = Dim::percent(1)});
    EXPECT_EQ(sized->layoutThatFits(QWSizeRange::unconstrained(), {200, 50}),
              QWComponentLayout(sized, {140, 50}, {{{65, 20}, leafLayout(child, {10, 10})}}));
    // Its child's percentages are of the room it takes.
    EXPECT_EQ(child->parentSizes.back(), (QWSize{140, 50}));

    const auto empty = QWCenterLayoutComponent::newWithCenteringOptions(
        QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingMinimumY, nullptr, {});
    EXPECT_EQ(empty->layoutThatFits(QWSizeRange::make({0, 5}, {60, 60}), {}),
              QWComponentLayout(empty, {60, 5}));
}

TEST(QWLayeredLayoutComponents, TheOtherComponentTakesTheComponentsSizeUnderOrOverIt) {
    const auto main = content(50, 30);
    const auto other = content(5, 5);
    const QWSizeRange range = QWSizeRange::make({0, 0}, {100, 100});

    const auto background = QWBackgroundLayoutComponent::newWithComponent(main, other);
    EXPECT_EQ(
        background->layoutThatFits(range, {}),
        QWComponentLayout(background, {50, 30},
                          {{{0, 0}, leafLayout(other, {50, 30})}, {{0, 0}, leafLayout(main, {50, 30})}}));
    EXPECT_EQ(other->ranges.back(), QWSizeRange::exact({50, 30}));
    EXPECT_EQ(other->parentSizes.back(), (QWSize{50, 30}));

    const auto overlay = QWOverlayLayoutComponent::newWithComponent(main, other);
    EXPECT_EQ(overlay->layoutThatFits(range, {}), QWComponentLayout(overlay, {50, 30},
                                                                    {{{0, 0}, leafLayout(main, {50, 30})},
                                                                     {{0, 0}, leafLayout(other, {50, 30})}}));

    const auto alone = QWOverlayLayoutComponent::newWithComponent(main, nullptr);
    EXPECT_EQ(alone->layoutThatFits(range, {}),
              QWComponentLayout(alone, {50, 30}, {{{0, 0}, leafLayout(main, {50, 30})}}));
    EXPECT_EQ(QWBackgroundLayoutComponent::newWithComponent(nullptr, other), nullptr);
    EXPECT_EQ(QWOverlayLayoutComponent::newWithComponent(nullptr, other), nullptr);
}

TEST(QWStaticLayoutComponent, PlacesChildrenInTheirOwnRangesAndHoldsThemAll) {
    const auto highlight = content(0, 0);
    const auto info = content(80, 20);
    const auto layout = QWStaticLayoutComponent::newWithChildren({
        {{0, 30}, highlight, QWRelativeSizeRange::exact({Dim::percent(1), Dim::points(22)})},
        {{10, 60}, info, QWRelativeSizeRange{}},
        {{500, 500}, nullptr, QWRelativeSizeRange{}},
    });
    ASSERT_EQ(layout->children().size(), 2u);
    EXPECT_EQ(layout->layoutThatFits(QWSizeRange::make({0, 0}, {300, 200}), {}),
              QWComponentLayout(
                  layout, {300, 80},
                  {{{0, 30}, leafLayout(highlight, {300, 22})}, {{10, 60}, leafLayout(info, {80, 20})}}));
    // Unbounded, percentages are automatic and the extent is that of the children.
    EXPECT_EQ(layout->layoutThatFits(QWSizeRange::unconstrained(), {}).size(), (QWSize{90, 80}));
    // Within its own size.
    const auto sized = QWStaticLayoutComponent::newWithView(
        {}, {.width = Dim::points(50), .height = Dim::points(50)}, {{{10, 60}, info, {}}});
    EXPECT_EQ(sized->layoutThatFits(QWSizeRange::unconstrained(), {}).size(), (QWSize{50, 50}));
}

// A titled form field built the way the editor's forms build them: a row with the title taking 40 % of the
// width beside a control that takes the rest, over a subtitle, in a column at least 26 points high, inset
// in a composite with a view, compared as a whole.
TEST(QWComponentLayout, NestedLayoutsComeOutWhole) {
    using Align = QWStackLayoutAlignItems;
    const auto title = content(60, 15);
    const auto control = content(300, 22);
    const auto subtitle = content(120, 12);
    const auto row = QWStackLayoutComponent::newWithView(
        {}, {}, {.direction = QWStackLayoutDirection::Horizontal, .alignItems = Align::Stretch},
        {{.component = title, .flexBasis = Dim::percent(0.4)},
         {.component = control, .flexGrow = true, .flexShrink = true}});
    const auto column = QWStackLayoutComponent::newWithView(
        {}, {.width = Dim::percent(1), .minHeight = Dim::points(26)},
        {.direction = QWStackLayoutDirection::Vertical, .alignItems = Align::Stretch},
        {{.component = row, .spacingAfter = 2}, {.component = subtitle}});
    const auto inset = QWInsetComponent::newWithInsets({10, 20, 10, 20}, column);
    const auto field = QWCompositeComponent::newWithView({QWViewClass("KEView"), {}}, inset);

    const QWComponentLayout layout =
        field->layoutThatFits(QWSizeRange::make({0, 0}, {440, kLayoutInf}), {440, 300});

    const QWComponentLayout expectedRow(
        row, {400, 22}, {{{0, 0}, leafLayout(title, {160, 22})}, {{160, 0}, leafLayout(control, {240, 22})}});
    const QWComponentLayout expectedColumn(
        column, {400, 36}, {{{0, 0}, expectedRow}, {{0, 24}, leafLayout(subtitle, {400, 12})}});
    const QWComponentLayout expectedInset(inset, {440, 56}, {{{20, 10}, expectedColumn}});
    EXPECT_EQ(layout, QWComponentLayout(field, {440, 56}, {{{0, 0}, expectedInset}}));
}

} // namespace
} // namespace kelvo::quiltwork
