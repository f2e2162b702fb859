// The layout walks: frames in root coordinates, the three answers, the backward order and the scroll shift.

#include "LayerHierarchy/KELayoutQuery.h"

#include "SharedViews/KEScrollComponent.h"

#include "Quiltwork/component.h"
#include "Quiltwork/stack_layout_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

QWComponentRef leaf(double height) {
    QWComponentSize size;
    size.width = QWRelativeDimension::points(100);
    size.height = QWRelativeDimension::points(height);
    return QWComponent::newWithView({}, size);
}

QWComponentRef column(std::vector<QWComponentRef> items) {
    std::vector<QWStackLayoutComponentChild> children;
    for (QWComponentRef& item : items) {
        children.push_back({.component = std::move(item)});
    }
    return QWStackLayoutComponent::newWithView({}, {}, {}, std::move(children));
}

QWComponentLayout layOut(const QWComponentRef& root) {
    return root->layoutThatFits(QWSizeRange{{0, 0}, {400, 4000}}, {400, 4000});
}

struct Visit {
    const QWComponent* component;
    QWRect frame;
};

TEST(KELayoutQuery, FramesAccumulateInRootCoordinates) {
    const auto a = leaf(10);
    const auto b = leaf(20);
    const auto inner = column({a, b});
    const auto c = leaf(5);
    const QWComponentLayout layout = layOut(column({inner, c}));
    std::vector<Visit> visits;
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect frame) {
        visits.push_back({child.component().get(), frame});
        return KELayoutQueryAnswer::Enter;
    });
    ASSERT_EQ(visits.size(), 5u);
    EXPECT_EQ(visits[2].component, a.get());
    EXPECT_EQ(visits[3].component, b.get());
    EXPECT_DOUBLE_EQ(visits[3].frame.origin.y, 10);
    EXPECT_EQ(visits[4].component, c.get());
    EXPECT_DOUBLE_EQ(visits[4].frame.origin.y, 30);
}

TEST(KELayoutQuery, RootAnsweringSkipVisitsOnlyTheRoot) {
    const QWComponentLayout layout = layOut(column({leaf(10), leaf(10)}));
    int count = 0;
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout&, QWRect) {
        ++count;
        return KELayoutQueryAnswer::Skip;
    });
    EXPECT_EQ(count, 1);
}

TEST(KELayoutQuery, StopEndsOnlyTheRemainingSiblingsOfItsLevel) {
    const auto first = leaf(10);
    const auto second = leaf(10);
    const auto after = leaf(10);
    const QWComponentLayout layout = layOut(column({column({first, second}), after}));
    std::vector<const QWComponent*> seen;
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect) {
        seen.push_back(child.component().get());
        return child.component() == first ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Enter;
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), second.get()), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), after.get()), 1);
}

TEST(KELayoutQuery, BackwardVisitsTheLastChildFirstAndStillEntersIt) {
    const auto a = leaf(10);
    const auto b1 = leaf(10);
    const auto b = column({b1});
    const QWComponentLayout layout = layOut(column({a, b}));
    std::vector<const QWComponent*> seen;
    KELayoutQuery(layout, KELayoutQueryDirection::Backward, [&](const QWComponentLayout& child, QWRect) {
        seen.push_back(child.component().get());
        return KELayoutQueryAnswer::Enter;
    });
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], b.get());
    EXPECT_EQ(seen[2], b1.get());
    EXPECT_EQ(seen[3], a.get());
}

TEST(KELayoutQuery, InScrollShiftsTheContentsByTheOffsetOnce) {
    std::vector<QWComponentRef> rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back(leaf(20));
    }
    const auto list = column(rows);
    QWComponentSize size;
    size.height = QWRelativeDimension::points(200);
    const auto scroll = KEScrollComponent::newWithDocument(
        list, {QWViewClass("KEScrollView", [] { return static_cast<QWidget*>(nullptr); }), {}}, KEScrollAxisVertical, size);
    ASSERT_TRUE(scroll);
    const auto header = leaf(30);
    const QWComponentLayout layout = layOut(column({header, scroll}));
    const auto offset = [](const KEScrollComponent&) { return QWPoint{0, 100}; };
    QWRect shifted{};
    QWRect plain{};
    QWRect scrollFrame{};
    KELayoutQueryInScroll(
        layout,
        [&](const QWComponentLayout& child, QWRect frame) {
            if (child.component() == rows[5]) {
                shifted = frame;
            }
            if (child.component() == scroll) {
                scrollFrame = frame;
            }
            return KELayoutQueryAnswer::Enter;
        },
        offset);
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect frame) {
        if (child.component() == rows[5]) {
            plain = frame;
        }
        return KELayoutQueryAnswer::Enter;
    });
    EXPECT_DOUBLE_EQ(scrollFrame.origin.y, 30);
    EXPECT_DOUBLE_EQ(plain.origin.y, 30 + 100);
    // The sixth row, 100 points down the document, shows at the top of the scroll view.
    EXPECT_DOUBLE_EQ(shifted.origin.y, 30);
}

TEST(KELayoutQuery, InScrollStopInsideStopsTheScrollsSiblings) {
    const auto first = leaf(10);
    const auto list = column({first, leaf(10)});
    QWComponentSize size;
    size.height = QWRelativeDimension::points(50);
    const auto scroll = KEScrollComponent::newWithDocument(
        list, {QWViewClass("KEScrollView", [] { return static_cast<QWidget*>(nullptr); }), {}}, KEScrollAxisVertical, size);
    const auto after = leaf(10);
    const QWComponentLayout layout = layOut(column({scroll, after}));
    bool sawAfter = false;
    KELayoutQueryInScroll(layout, [&](const QWComponentLayout& child, QWRect) {
        sawAfter = sawAfter || child.component() == after;
        return child.component() == first ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Enter;
    });
    EXPECT_FALSE(sawAfter);
}

} // namespace
