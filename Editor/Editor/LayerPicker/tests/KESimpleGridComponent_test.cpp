#include "LayerPicker/Components/KESimpleGridComponent.h"

#include "Quiltwork/component_layout.h"
#include "Quiltwork/size_range.h"

#include <gtest/gtest.h>

namespace {

using namespace kelvo::quiltwork;

// The picker's grid: four columns, 16 points of inset, 64 x 104 tiles, 12 x 9 spacing.
KESimpleGridComponentStyle pickerStyle() {
    return {.columnCount = 4, .insets = {16, 16, 16, 16}, .itemSize = {64, 104}, .spacing = {12, 9}};
}

std::vector<QWComponentRef> cells(std::size_t count) {
    std::vector<QWComponentRef> result;
    for (std::size_t i = 0; i < count; ++i) {
        result.push_back(QWComponent::newWithView({}, {}));
    }
    return result;
}

TEST(KESimpleGridComponent, FiveChildrenFillTwoRowsOfAFullWidthGrid) {
    const auto grid = KESimpleGridComponent::newWithView({}, {}, pickerStyle(), cells(5));
    const QWComponentLayout layout = grid->layoutThatFits(QWSizeRange::unconstrained(), {});
    EXPECT_EQ(layout.size(), (QWSize{324, 249}));
    ASSERT_EQ(layout.children().size(), 5u);
    EXPECT_EQ(layout.children()[0].position, (QWPoint{16, 16}));
    EXPECT_EQ(layout.children()[3].position, (QWPoint{244, 16}));
    EXPECT_EQ(layout.children()[4].position, (QWPoint{16, 129}));
    for (const QWComponentLayoutChild& child : layout.children()) {
        EXPECT_EQ(child.layout.size(), (QWSize{64, 104}));
    }
}

TEST(KESimpleGridComponent, SizesByChildCount) {
    struct Row {
        std::size_t count;
        QWSize size;
    };
    const Row table[] = {
        {0, {324, 32}},  // only the insets are high
        {1, {324, 136}}, // fewer children than columns: as wide as a full row
        {4, {324, 136}}, {8, {324, 249}}, {9, {324, 362}},
    };
    for (const Row& row : table) {
        EXPECT_EQ(KESimpleGridComponent::frames(pickerStyle(), row.count).size, row.size) << row.count;
    }
}

TEST(KESimpleGridComponent, NullChildrenTakeNoCell) {
    std::vector<QWComponentRef> children = cells(3);
    children.insert(children.begin() + 1, nullptr);
    const auto grid = KESimpleGridComponent::newWithView({}, {}, pickerStyle(), children);
    const QWComponentLayout layout = grid->layoutThatFits(QWSizeRange::unconstrained(), {});
    ASSERT_EQ(layout.children().size(), 3u);
    EXPECT_EQ(layout.children()[1].position, (QWPoint{92, 16}));
    EXPECT_EQ(layout.children()[1].layout.component(), children[2]);
}

TEST(KESimpleGridComponent, ClampingKeepsTheChildrenInPlace) {
    const auto grid = KESimpleGridComponent::newWithView({}, {}, pickerStyle(), cells(8));
    const QWComponentLayout layout = grid->layoutThatFits(QWSizeRange::make({0, 0}, {200, 100}), {});
    EXPECT_EQ(layout.size(), (QWSize{200, 100}));
    EXPECT_EQ(layout.children()[7].position, (QWPoint{244, 129}));
}

TEST(KESimpleGridComponent, AColumnCountBelowOneReadsAsOne) {
    KESimpleGridComponentStyle style = pickerStyle();
    style.columnCount = 0;
    const KESimpleGridComponent::Frames frames = KESimpleGridComponent::frames(style, 2);
    EXPECT_EQ(frames.size, (QWSize{96, 249}));
    EXPECT_EQ(frames.origins[1], (QWPoint{16, 129}));
}

} // namespace
