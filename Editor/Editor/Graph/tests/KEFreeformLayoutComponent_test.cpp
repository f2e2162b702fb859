#include "Graph/KEFreeformLayoutComponent.h"

#include "quiltwork_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kelvo::quiltwork {
namespace {

constexpr double kInf = kQWInfinity;

using testing::content;

QWComponentLayout layOut(const KEFreeformLayoutConfiguration& config,
                         std::vector<KEFreeformLayoutChild> children,
                         QWSizeRange range = QWSizeRange::unconstrained()) {
    return KEFreeformLayoutComponent::newWithView(QWComponentViewConfiguration::none(), {}, config,
                                                  std::move(children))
        ->layoutThatFits(range, kQWComponentParentSizeUndefined);
}

TEST(KEFreeformLayoutComponent, SnapsOriginsDownAndSizesUpToWholeCells) {
    struct Row {
        const char* name;
        KEFreeformLayoutConfiguration config;
        QWPoint position;
        QWSize wanted;
        QWPoint origin;
        QWSize size;
    };
    const Row rows[] = {
        {"on the grid", {{7, 14}, {}}, {21, 28}, {70, 42}, {21, 28}, {70, 42}},
        {"floor inside a cell", {{7, 14}, {}}, {27.9, 41.9}, {70, 42}, {21, 28}, {70, 42}},
        {"floor of negative positions", {{7, 14}, {}}, {-0.5, -14.5}, {7, 14}, {-7, -28}, {7, 14}},
        {"ceil of a size just over", {{7, 14}, {}}, {0, 0}, {70.01, 42.5}, {0, 0}, {77, 56}},
        {"ceil of a tiny size", {{7, 14}, {}}, {0, 0}, {0.1, 0.1}, {0, 0}, {7, 14}},
        {"an empty size stays empty", {{7, 14}, {}}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"offset subtracted after snapping", {{7, 14}, {100, -50}}, {30, 30}, {7, 14}, {-72, 78}, {7, 14}},
        {"cells at scale 1.5", {{10.5, 21}, {}}, {31.5, 62.9}, {100, 30}, {31.5, 42}, {105, 42}},
        {"a cell of 0 leaves an axis alone", {{0, 14}, {}}, {3.3, 20}, {9.5, 20}, {3.3, 14}, {9.5, 28}},
        {"a negative cell leaves an axis alone", {{7, -1}, {}}, {8, 3.3}, {8, 9.5}, {7, 3.3}, {14, 9.5}},
        {"a position that is not finite reads as 0",
         {{7, 14}, {}},
         {kInf, std::nan("")},
         {7, 14},
         {0, 0},
         {7, 14}},
    };
    for (const Row& row : rows) {
        const auto child = content(row.wanted.width, row.wanted.height);
        const QWComponentLayout layout = layOut(row.config, {{child, row.position}});
        ASSERT_EQ(layout.children().size(), 1u) << row.name;
        EXPECT_EQ(layout.children()[0].position, row.origin) << row.name;
        EXPECT_EQ(layout.children()[0].layout.size(), row.size) << row.name;
        EXPECT_EQ(layout.children()[0].layout.component(), child) << row.name;
        // Measured without limit first, then laid out at exactly the snapped size.
        ASSERT_EQ(child->ranges.size(), 2u) << row.name;
        EXPECT_EQ(child->ranges[0], QWSizeRange::unconstrained()) << row.name;
        EXPECT_EQ(child->ranges[1], QWSizeRange::exact(row.size)) << row.name;
    }
}

TEST(KEFreeformLayoutComponent, TakesTheSizeOfTheUnionOfItsChildrenWithinItsRange) {
    const KEFreeformLayoutConfiguration grid{{7, 14}, {}};
    const auto a = content(14, 14);
    const auto b = content(7, 28);
    const std::vector<KEFreeformLayoutChild> children = {{a, {70, 14}}, {nullptr, {0, 0}}, {b, {105, 56}}};
    struct Row {
        const char* name;
        QWSizeRange range;
        QWSize size;
    };
    const Row rows[] = {
        // From (70, 14) to (112, 84): the union's size, not the extent from the origin.
        {"unconstrained", QWSizeRange::unconstrained(), {42, 70}},
        {"clamped to the maximum", QWSizeRange::make({0, 0}, {30, 30}), {30, 30}},
        {"raised to the minimum", QWSizeRange::make({100, 100}, {kInf, kInf}), {100, 100}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(layOut(grid, children, row.range).size(), row.size) << row.name;
    }
    EXPECT_EQ(layOut(grid, {}, QWSizeRange::make({5, 6}, {kInf, kInf})).size(), (QWSize{5, 6}));
}

TEST(KEFreeformLayoutComponent, LeavesOutMissingChildrenAndKeepsListOrder) {
    const auto first = content(7, 14);
    const auto second = content(7, 14);
    const auto component = KEFreeformLayoutComponent::newWithView(
        QWComponentViewConfiguration::none(), {}, {{7, 14}, {}},
        {{nullptr, {0, 0}}, {second, {7, 0}}, {nullptr, {14, 0}}, {first, {0, 0}}});
    ASSERT_EQ(component->children().size(), 2u);
    const QWComponentLayout layout = component->layoutThatFits(QWSizeRange::unconstrained(), {});
    ASSERT_EQ(layout.children().size(), 2u);
    // Later children are mounted later, so they lie on top.
    EXPECT_EQ(layout.children()[0].layout.component(), second);
    EXPECT_EQ(layout.children()[1].layout.component(), first);
}

TEST(KEFreeformLayoutComponent, GivesChildrenItsMaximumAsTheirParentSize) {
    const auto child = content(7, 14);
    (void)layOut({{7, 14}, {}}, {{child, {0, 0}}}, QWSizeRange::make({0, 0}, {300, kInf}));
    ASSERT_FALSE(child->parentSizes.empty());
    EXPECT_EQ(child->parentSizes[0].width, 300);
    EXPECT_TRUE(std::isnan(child->parentSizes[0].height));
}

} // namespace
} // namespace kelvo::quiltwork
