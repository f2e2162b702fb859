// The split view component as layout data: shares of the parent, automatic panes taking the room left,
// null children leaving no pane, and its own size following the parent within its range.

#include "SharedViews/KESplitViewComponent.h"

#include "Outcome/KELog.h"

#include "Quiltwork/composite_component.h"

#include <gtest/gtest.h>

#include <QSplitter>

using namespace kelvo::quiltwork;

namespace {

QWComponentViewConfiguration splitter() {
    return {QWViewClass("QSplitter", [] { return new QSplitter; }), {}};
}

QWComponentRef pane() { return QWComponent::newWithView(QWComponentViewConfiguration::none(), {}); }

struct Pane {
    QWPoint position;
    QWSize size;
};

std::vector<Pane> panes(const QWComponentLayout& layout) {
    std::vector<Pane> result;
    for (const QWComponentLayoutChild& child : layout.children()) {
        // Each pane is a plain view of its own around the child.
        EXPECT_TRUE(std::dynamic_pointer_cast<const QWCompositeComponent>(child.layout.component()));
        EXPECT_TRUE(child.layout.component()->viewConfiguration().hasView());
        result.push_back({child.position, child.layout.size()});
    }
    return result;
}

TEST(SplitViewComponent, SharesOfTheParentOneBelowTheOther) {
    const auto split = KESplitViewComponent::newWithView(
        splitter(), {}, {0},
        {{pane(), QWRelativeDimension::percent(0.3)}, {pane(), QWRelativeDimension::percent(0.7)}});
    const auto placed = panes(split->layoutThatFits(QWSizeRange::unconstrained(), {120, 200}));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].position, (QWPoint{0, 0}));
    EXPECT_EQ(placed[0].size, (QWSize{120, 60}));
    EXPECT_EQ(placed[1].position, (QWPoint{0, 60}));
    EXPECT_EQ(placed[1].size, (QWSize{120, 140}));
}

TEST(SplitViewComponent, AutomaticPanesTakeTheRoomLeftAndNullChildrenNone) {
    const auto split = KESplitViewComponent::newWithView(splitter(), {}, {1},
                                                         {{pane(), QWRelativeDimension::points(50)},
                                                          {nullptr, QWRelativeDimension::points(30)},
                                                          {pane(), {}},
                                                          {pane(), {}}});
    const auto placed = panes(split->layoutThatFits(QWSizeRange::unconstrained(), {300, 80}));
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[1].position, (QWPoint{50, 0}));
    EXPECT_EQ(placed[1].size, (QWSize{250, 80}));
    EXPECT_EQ(placed[2].size, (QWSize{0, 80}));
}

TEST(SplitViewComponent, FixedExtentsBeyondTheParentLeaveZeroNotLess) {
    const auto split = KESplitViewComponent::newWithView(
        splitter(), {}, {1}, {{pane(), QWRelativeDimension::points(500)}, {pane(), {}}});
    const auto placed = panes(split->layoutThatFits(QWSizeRange::unconstrained(), {300, 80}));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].size.width, 0);
}

TEST(SplitViewComponent, ItsSizeIsTheParentsWithinItsRange) {
    const auto split = KESplitViewComponent::newWithView(splitter(), {}, {0}, {{pane(), QWRelativeDimension::points(10)}});
    EXPECT_EQ(split->layoutThatFits(QWSizeRange::unconstrained(), {300, 200}).size(), (QWSize{300, 200}));
    EXPECT_EQ(split->layoutThatFits(QWSizeRange::make({0, 0}, {100, 150}), {300, 200}).size(), (QWSize{100, 150}));
}

TEST(SplitViewComponent, AConfigurationWithoutAViewIsRefused) {
    KELogCapture log;
    EXPECT_EQ(KESplitViewComponent::newWithView({}, {}, {0}, {}), nullptr);
    EXPECT_EQ(log.count("Can't pass a nil class here"), 1u);
}

} // namespace
