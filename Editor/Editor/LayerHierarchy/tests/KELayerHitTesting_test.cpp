// Hit testing over a mounted layer list: rows under points and their edges, drop indices with and
// without the drop indicator, offsets and views of rows, the scroll view, and answers after scrolling.

#include "LayerHierarchy/Components/KELayerDraggingStackComponent.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/Components/KELayerRowDropComponent.h"
#include "LayerHierarchy/KELayerHierarchyComponentHostView.h"
#include "LayerHierarchy/KELayerHitTesting.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "Model/KEPortEditorData.h"
#include "SharedViews/KEStyle.h"
#include "Values/KEPortValueEditors.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

KEPatchModelRef layer(std::uint64_t identifier) {
    return KEPatchModel::modelWithIdentifier(identifier, 0, "builtin.layer.rectangle", KEPatchType::Layer, "Layer",
                                             {}, {}, {}, nullptr, {}, nullptr);
}

// A mounted panel of `count` plain layers; the list shows 1000 + count at the top, down to 1001.
struct Panel {
    explicit Panel(std::uint64_t count, int height = 600) : host(std::make_shared<KEPortValuesManager>()) {
        KEInstallPortValueEditors();
        KELayerHierarchyList nodes;
        KEPatchList layers;
        for (std::uint64_t n = 1; n <= count; ++n) {
            layers.push_back(layer(1000 + n));
            nodes.push_back(KELayerHierarchyModel::modelWithIdentifier(1000 + n, std::nullopt, std::nullopt));
        }
        rows = KELayerRowModel::rowModelsFromLayerHierarchy(KELayerHierarchyModel::modelWithIdentifier(0, nodes, std::nullopt),
                                                            KEPatchModel::patchModelArrayToDictionary(layers));
        host.resize(380, height);
        host.setProps(KEGraphProps::make({}));
        host.setRowModels(rows);
        host.show();
        host.forceComponentUpdateIfNeeded();
    }

    void showDrop(std::int64_t index) {
        host.setDragReordering(true);
        host.setProposedDrop(KELayerDropInfo{index, 1, 0, 0, false});
        host.forceComponentUpdateIfNeeded();
    }

    const QWComponentLayout& list() const { return host.layerListComponentLayout(); }

    // The frames of the drawn rows (and of the indicator) as the list shows them.
    std::vector<QWRect> rowFrames() const {
        std::vector<QWRect> frames;
        KELayoutQueryInScroll(list(), [&](const QWComponentLayout& child, QWRect frame) {
            if (dynamic_cast<const KELayerRowComponent*>(child.component().get()) != nullptr) {
                frames.push_back(frame);
                return KELayoutQueryAnswer::Skip;
            }
            return KELayoutQueryAnswer::Enter;
        });
        return frames;
    }
    std::optional<QWRect> indicatorFrame() const {
        std::optional<QWRect> found;
        KELayoutQueryInScroll(list(), [&](const QWComponentLayout& child, QWRect frame) {
            if (dynamic_cast<const KELayerRowDropComponent*>(child.component().get()) != nullptr) {
                found = frame;
            }
            return KELayoutQueryAnswer::Enter;
        });
        return found;
    }

    KELayerHierarchyComponentHostView host;
    KELayerRowList rows;
};

TEST(KELayerHitTesting, ARowHoldsItsTopEdgeButNotItsBottomEdge) {
    Panel panel(3);
    const std::vector<QWRect> frames = panel.rowFrames();
    ASSERT_EQ(frames.size(), 3u);
    const double h = frames[0].size.height;
    ASSERT_GT(h, 0);
    struct Case {
        double y;
        std::uint64_t layer;
    };
    for (const Case& c : {Case{0, 1003}, Case{h / 2, 1003}, Case{h - 0.01, 1003}, Case{h, 1002}, Case{2 * h, 1001},
                          Case{3 * h - 0.5, 1001}, Case{3 * h, 0}, Case{3 * h + 40, 0}}) {
        EXPECT_EQ(layerRowAtPoint({20, c.y}, panel.list()), c.layer) << "y " << c.y;
    }
}

TEST(KELayerHitTesting, DropIndexWithoutIndicatorTakesTheWholeRowExceptTheLast) {
    Panel panel(3);
    const double h = panel.rowFrames()[0].size.height;
    struct Case {
        double y;
        std::int64_t index;
    };
    for (const Case& c : {Case{1, 0}, Case{h * 0.75, 0}, Case{h * 1.25, 1}, Case{h * 1.75, 1}, Case{h * 2.25, 2},
                          Case{h * 2.5, 3}, Case{h * 2.75, 3}, Case{h * 3 + 50, 3}}) {
        EXPECT_EQ(layerDropIndexAtPoint({20, c.y}, panel.list()), c.index) << "y " << c.y;
    }
    // Outside the list's area there is no index.
    EXPECT_EQ(layerDropIndexAtPoint({20, -1}, panel.list()), KERowNotFound);
    EXPECT_EQ(layerDropIndexAtPoint({-1, 10}, panel.list()), KERowNotFound);
    EXPECT_EQ(layerDropIndexAtPoint({20, panel.list().size().height + 1}, panel.list()), KERowNotFound);
}

TEST(KELayerHitTesting, DropIndexWithIndicatorSplitsRowsAtTheirMiddle) {
    Panel panel(3);
    const double h = panel.rowFrames()[0].size.height;
    panel.showDrop(1);
    const std::optional<QWRect> indicator = panel.indicatorFrame();
    ASSERT_TRUE(indicator.has_value());
    // The indicator is one row high plus 2 points, above drawn row 1, which it pushes down.
    EXPECT_DOUBLE_EQ(indicator->origin.y, h);
    EXPECT_DOUBLE_EQ(indicator->size.height, KEStyle::layerRowHeight() + 2);
    const std::vector<QWRect> frames = panel.rowFrames();
    ASSERT_EQ(frames.size(), 3u);
    const double below = indicator->origin.y + indicator->size.height;
    EXPECT_DOUBLE_EQ(frames[1].origin.y, below);
    struct Case {
        double y;
        std::int64_t index;
    };
    for (const Case& c : {Case{h * 0.25, 0}, Case{h * 0.75, 1}, Case{h + 1, 1}, Case{below + h * 0.25, 1},
                          Case{below + h * 0.5, 2}, Case{below + h * 0.75, 2}, Case{below + h * 1.25, 2},
                          Case{below + h * 1.75, 3}}) {
        EXPECT_EQ(layerDropIndexAtPoint({20, c.y}, panel.list()), c.index) << "y " << c.y;
    }
    // The row under the indicator is none: it is not a row.
    EXPECT_EQ(layerRowAtPoint({20, h + 1}, panel.list()), 0u);
}

TEST(KELayerHitTesting, DropIndicatorStartsAtItsIndent) {
    for (const std::int64_t indent : {1, 2, 3}) {
        Panel panel(2);
        panel.host.setDragReordering(true);
        panel.host.setProposedDrop(KELayerDropInfo{0, indent, 0, 0, false});
        panel.host.forceComponentUpdateIfNeeded();
        std::optional<QWRect> ring;
        KELayoutQueryInScroll(panel.list(), [&](const QWComponentLayout& child, QWRect frame) {
            if (child.component()->viewContext().view != nullptr &&
                dynamic_cast<KELayerRowDropView*>(child.component()->viewContext().view) != nullptr) {
                ring = frame;
            }
            return KELayoutQueryAnswer::Enter;
        });
        ASSERT_TRUE(ring.has_value()) << indent;
        EXPECT_DOUBLE_EQ(ring->origin.x, KELayerRowComponent::spacingForIndentLevel(indent)) << indent;
    }
}

TEST(KELayerHitTesting, AnEmptyListTakesEveryPointInsideAsTheTop) {
    Panel panel(0);
    const QWSize size = panel.list().size();
    ASSERT_GT(size.height, 0);
    EXPECT_EQ(layerDropIndexAtPoint({10, 5}, panel.list()), 0);
    EXPECT_EQ(layerDropIndexAtPoint({10, size.height - 1}, panel.list()), 0);
    EXPECT_EQ(layerDropIndexAtPoint({10, size.height + 5}, panel.list()), KERowNotFound);
    EXPECT_EQ(layerRowAtPoint({10, 5}, panel.list()), 0u);
}

TEST(KELayerHitTesting, AfterScrollingTheRowDrawnAtTheTopIsFound) {
    Panel panel(100, 300);
    const double h = panel.rowFrames()[0].size.height;
    QScrollArea* area = panel.host.layerListEnclosingView();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(layerHierarchyEnclosingScrollView(panel.host.currentLayout()), area);
    // The offset inside a row does not depend on the scrolling.
    const QWPoint before = layerRowOffsetAtPoint({30, h * 3 + 4}, 1097, panel.list());
    EXPECT_DOUBLE_EQ(before.x, 30);
    EXPECT_DOUBLE_EQ(before.y, 4);
    area->verticalScrollBar()->setValue(static_cast<int>(h * 5));
    panel.host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(layerRowAtPoint({30, 1}, panel.list()), 1095u);
    EXPECT_EQ(layerDropIndexAtPoint({30, 1}, panel.list()), 5);
    const QWPoint after = layerRowOffsetAtPoint({30, 4}, 1095, panel.list());
    EXPECT_DOUBLE_EQ(after.x, 30);
    EXPECT_DOUBLE_EQ(after.y, 4);
}

// Far down a long list the rows above are not laid out; every row still gives its own index.
TEST(KELayerHitTesting, AfterScrollingFarEveryShownRowGivesItsOwnDropIndex) {
    Panel panel(100, 300);
    QScrollArea* area = panel.host.layerListEnclosingView();
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(1000);
    ASSERT_EQ(area->verticalScrollBar()->value(), 1000);
    panel.host.forceComponentUpdateIfNeeded();
    // Layer 1100 is drawn row 0, so layer L is drawn row 1100 - L.
    const auto indexOf = [](std::uint64_t layer) { return static_cast<std::int64_t>(1100 - layer); };
    const double bottom = panel.list().size().height;
    std::vector<std::pair<std::uint64_t, QWRect>> shown;
    for (const QWRect& frame : panel.rowFrames()) {
        if (frame.origin.y >= 0 && frame.origin.y + frame.size.height <= bottom) {
            shown.emplace_back(layerRowAtPoint({20, frame.origin.y + 1}, panel.list()), frame);
        }
    }
    ASSERT_LT(panel.rowFrames().size(), 100u) << "every row is laid out; nothing is windowed";
    ASSERT_GE(shown.size(), 5u);
    ASSERT_GT(indexOf(shown.front().first), 20) << "the list did not scroll";
    for (const auto& [layer, frame] : shown) {
        for (const double fraction : {0.1, 0.5, 0.9}) {
            EXPECT_EQ(layerDropIndexAtPoint({20, frame.origin.y + frame.size.height * fraction}, panel.list()), indexOf(layer))
                << "layer " << layer << " at " << fraction;
        }
    }
}

TEST(KELayerHitTesting, RowsThatAreNotLaidOutHaveNoOffsetAndNoView) {
    Panel panel(3);
    const QWPoint none = layerRowOffsetAtPoint({30, 4}, 4242, panel.list());
    EXPECT_DOUBLE_EQ(none.x, 0);
    EXPECT_DOUBLE_EQ(none.y, 0);
    EXPECT_EQ(layerRowViewForLayer(4242, panel.host.currentLayout()), nullptr);
    QWidget* view = layerRowViewForLayer(1002, panel.host.currentLayout());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisibleTo(&panel.host));
}

TEST(KELayerRowDropView, TheRingIsInsetByTwoPoints) {
    KELayerRowDropView view;
    view.resize(200, 30);
    const QRectF ring = view.ringRect();
    EXPECT_DOUBLE_EQ(ring.left(), 2);
    EXPECT_DOUBLE_EQ(ring.top(), 2);
    EXPECT_DOUBLE_EQ(ring.width(), 196);
    EXPECT_DOUBLE_EQ(ring.height(), 26);
}

} // namespace

namespace {

TEST(KELayerDraggingStack, TheTopCardKeepsItsGrabUnderThePointerAndOneEdgeShowsBehind) {
    KEInstallPortValueEditors();
    const KELayerRowList rows{KELayerRowModel::modelWithPatch(layer(7), false, false, 1, 0),
                              KELayerRowModel::modelWithPatch(layer(8), false, false, 1, 0),
                              KELayerRowModel::modelWithPatch(layer(9), false, false, 1, 0)};
    QWidget window;
    window.resize(600, 400);
    auto* stack = new KELayerDraggingStackComponentHostView(&window);
    stack->resize(600, 400);
    stack->setProps(KEGraphProps::make({}));
    stack->setRowModels(rows);
    stack->setDragOffset({30, 10});
    stack->setTargetPoint({100.5, 80});
    window.show();
    stack->forceComponentUpdateIfNeeded();
    const auto cards = [&] {
        std::vector<std::pair<std::uint64_t, QWRect>> found;
        KELayoutQuery(stack->currentLayout(), KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect frame) {
            if (const auto* row = dynamic_cast<const KELayerRowComponent*>(child.component().get())) {
                found.emplace_back(row->identifier(), frame);
                return KELayoutQueryAnswer::Skip;
            }
            return KELayoutQueryAnswer::Enter;
        });
        return found;
    };
    const auto laidOut = cards();
    ASSERT_EQ(laidOut.size(), 3u);
    // The first row is mounted last, so it lies on top, exactly dragOffset up and left of the pointer.
    EXPECT_EQ(laidOut.back().first, 7u);
    EXPECT_DOUBLE_EQ(laidOut.back().second.origin.x, 70.5);
    EXPECT_DOUBLE_EQ(laidOut.back().second.origin.y, 70);
    EXPECT_DOUBLE_EQ(laidOut.back().second.size.width, KELayerDraggingStackComponent::kCardWidth);
    // Every other card lies at the same place behind it, 4 points right and down.
    for (std::size_t i = 0; i + 1 < laidOut.size(); ++i) {
        EXPECT_DOUBLE_EQ(laidOut[i].second.origin.x, 74.5);
        EXPECT_DOUBLE_EQ(laidOut[i].second.origin.y, 74);
    }
    // The same point again rebuilds nothing; a new one rebuilds once.
    const std::uint64_t builds = stack->buildCount();
    stack->setTargetPoint({100.5, 80});
    stack->forceComponentUpdateIfNeeded();
    EXPECT_EQ(stack->buildCount(), builds);
    stack->setTargetPoint({120, 90});
    stack->forceComponentUpdateIfNeeded();
    EXPECT_EQ(stack->buildCount(), builds + 1);
    EXPECT_DOUBLE_EQ(cards().back().second.origin.x, 90);
}

} // namespace
