// The popover menu: row heights and offsets, the menu's layout as data (rows, spacing, size range, the
// highlight, scaling), hovering rows through the host view, and picks made by a release inside a row.

#include "SharedViews/KEPopoverMenuController.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEScrollComponent.h"

#include "Outcome/KELog.h"
#include "Paneware/KEPopover.h"
#include "Paneware/KEScrollView.h"
#include "Preferences/size_multiplier.h"

#include "Quiltwork/gesture_recognizer.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/static_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHoverEvent>
#include <QPointingDevice>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kNone = KEPopoverMenuController::kNotFound;

KEMenuItem item(const std::string& title, bool enabled = true) {
    return {title, enabled, [] {}, KEMenuItemTypeItem};
}
KEMenuItem separator() {
    return {{}, false, {}, KEMenuItemTypeSeparator};
}
KEMenuItem category(const std::string& title) {
    return {title, true, {}, KEMenuItemTypeCategoryTitle};
}

// item 0 "Tap", separator 1, category 2 "Outputs", item 3 "Long Press", disabled item 4 "Hover".
std::vector<KEMenuItem> sampleItems() {
    return {item("Tap"), separator(), category("Outputs"), item("Long Press"), item("Hover", false)};
}

class Picks : public KEPopoverMenuControllerDelegate {
  public:
    void popoverMenuDidSelectItem(KEPopoverMenuController&, KEMenuItem picked) override { titles.push_back(picked.title); }
    std::vector<std::string> titles;
};

// The parts of the menu's layout: the scroll component, and in its document the rows and the highlight.
struct MenuParts {
    QWComponentLayout scroll;
    QWComponentLayout document; // the inset
    QWPoint stackPosition;
    std::vector<QWComponentLayoutChild> rows;
    std::vector<QWComponentLayoutChild> highlight; // the static layout's children
};

MenuParts parts(const QWComponentLayout& root) {
    MenuParts found;
    found.scroll = root.children().at(0).layout;
    EXPECT_TRUE(std::dynamic_pointer_cast<const KEScrollComponent>(found.scroll.component()));
    found.document = found.scroll.children().at(0).layout;
    const QWComponentLayoutChild& background = found.document.children().at(0);
    // The background layout: the static layout (highlight) below the stack of rows.
    const QWComponentLayoutChild& behind = background.layout.children().at(0);
    const QWComponentLayoutChild& stack = background.layout.children().at(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<const QWStaticLayoutComponent>(behind.layout.component()));
    EXPECT_TRUE(std::dynamic_pointer_cast<const QWStackLayoutComponent>(stack.layout.component()));
    found.stackPosition = {background.position.x + stack.position.x, background.position.y + stack.position.y};
    found.rows = stack.layout.children();
    found.highlight = behind.layout.children();
    return found;
}

const QWMTextLabelComponent* labelIn(const QWComponentLayout& layout) {
    if (const auto* label = dynamic_cast<const QWMTextLabelComponent*>(layout.component().get())) {
        return label;
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        if (const QWMTextLabelComponent* label = labelIn(child.layout)) {
            return label;
        }
    }
    return nullptr;
}

class PopoverMenuTest : public ::testing::Test {
  protected:
    // Overlay scroll bars unless a test says otherwise: the rows then take the menu's whole width.
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        KESetPreferredScrollerStyle(KEScrollerStyle::overlay);
    }
    void TearDown() override {
        kelvo::preferences::KESetSizeMultiplier(1);
        KESetPreferredScrollerStyle(std::nullopt);
    }

    // A menu whose view is loaded, shown in a window on the offscreen screen.
    KEPopoverMenuController& open(std::vector<KEMenuItem> items) {
        menu_ = KEPopoverMenuController::newWithItems(std::move(items));
        menu_->setDelegate(&picks_);
        popover_.setContentViewController(menu_->view());
        return *menu_;
    }
    const QWComponentLayout& layout() const { return *menu_->currentLayout(); }
    void relayout() { menu_->hostView()->forceComponentUpdateIfNeeded(); }

    // The row view of row `index` in the mounted menu.
    QWidget* rowView(std::size_t index) {
        const MenuParts menu = parts(layout());
        return menu.rows.at(index).layout.children().at(0).layout.component()->viewContext().view;
    }

    Picks picks_;
    KEPopover popover_;
    std::unique_ptr<KEPopoverMenuController> menu_;
};

TEST_F(PopoverMenuTest, RowHeightsAndOffsets) {
    const std::vector<KEMenuItem> items = sampleItems();
    EXPECT_EQ(KEPopoverMenuController::heightOfRowForItem(item("x")), 20);
    EXPECT_EQ(KEPopoverMenuController::heightOfRowForItem(separator()), 16);
    EXPECT_EQ(KEPopoverMenuController::heightOfRowForItem(category("x")), 24);
    struct Row {
        std::uint64_t index;
        double height;
        double offset;
    };
    const Row rows[] = {{0, 20, 0},  {1, 16, 20},  {2, 24, 36},   {3, 20, 60},
                        {4, 20, 80}, {5, 0, 100}, {kNone, 0, 0}, {99, 0, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(KEPopoverMenuController::itemHeightForIndex(row.index, items), row.height);
        EXPECT_EQ(KEPopoverMenuController::yOffsetForIndex(row.index, items), row.offset);
    }
}

TEST_F(PopoverMenuTest, RowsStackBetweenTheSpaceAboveAndBelow) {
    open(sampleItems());
    EXPECT_EQ(layout().size(), (QWSize{128, 9 + 100 + 9}));
    const MenuParts menu = parts(layout());
    EXPECT_EQ(menu.stackPosition, (QWPoint{0, 9}));
    ASSERT_EQ(menu.rows.size(), 5u);
    const double heights[] = {20, 16, 24, 20, 20};
    double y = 0;
    for (std::size_t i = 0; i < menu.rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto row = std::dynamic_pointer_cast<const KEPopoverMenuRow>(menu.rows[i].layout.component());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->index(), i);
        EXPECT_EQ(menu.rows[i].position, (QWPoint{0, y}));
        EXPECT_EQ(menu.rows[i].layout.size(), (QWSize{128, heights[i]}));
        y += heights[i];
    }
    // Titles are inset 11 points on each side; the separator is a 1-point line across the row.
    const QWComponentLayout& tap = menu.rows[0].layout.children().at(0).layout;
    EXPECT_EQ(tap.children().at(0).position, (QWPoint{11, 0}));
    EXPECT_EQ(tap.children().at(0).layout.size(), (QWSize{106, 20}));
    EXPECT_EQ(labelIn(menu.rows[2].layout)->attrs().color, KEColors::oveMenuPortCategoryTitleColor().color);
    EXPECT_EQ(labelIn(menu.rows[0].layout)->attrs().color, KEColors::oveMenuTitleTextColor().color);
    EXPECT_EQ(labelIn(menu.rows[4].layout)->attrs().color, KEColors::oveDisabledMenuTitleTextColor().color);
    // Nothing is highlighted before the pointer enters a row.
    EXPECT_TRUE(menu.highlight.empty());
}

TEST_F(PopoverMenuTest, TheSizeRangeHoldsForEmptyAndLongLists) {
    open({});
    EXPECT_EQ(layout().size(), (QWSize{128, 18}));

    std::vector<KEMenuItem> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(item("Item " + std::to_string(i)));
    }
    many.push_back(item(std::string(200, 'W')));
    open(many);
    // As wide as the widest title allows within 500 points, and 400 high.
    EXPECT_GT(layout().size().width, 400);
    EXPECT_LE(layout().size().width, 500);
    EXPECT_EQ(layout().size().height, 400);
    const MenuParts menu = parts(layout());
    // The document keeps every row at its height and scrolls.
    EXPECT_EQ(menu.document.size().height, 9 + 41 * 20 + 9);
    EXPECT_EQ(menu.rows.back().layout.size().height, 20);
}

TEST_F(PopoverMenuTest, WithADoubleSizeMultiplierEverythingDoublesButTheSeparatorLine) {
    kelvo::preferences::KESetSizeMultiplier(2);
    open(sampleItems());
    EXPECT_EQ(layout().size(), (QWSize{256, 18 + 200 + 18}));
    const MenuParts menu = parts(layout());
    EXPECT_EQ(menu.stackPosition, (QWPoint{0, 18}));
    EXPECT_EQ(menu.rows[1].layout.size().height, 32);
    EXPECT_EQ(menu.rows[0].layout.children().at(0).layout.children().at(0).position, (QWPoint{22, 0}));
    // separator row -> row view composite -> centre -> line
    const QWComponentLayout& centre = menu.rows[1].layout.children().at(0).layout.children().at(0).layout;
    ASSERT_EQ(centre.children().size(), 1u);
    EXPECT_EQ(centre.children()[0].layout.size(), (QWSize{256, 1}));
    EXPECT_EQ(centre.children()[0].position, (QWPoint{0, 15.5}));
}

TEST_F(PopoverMenuTest, WithLegacyScrollBarsPreferredTheRowsLeaveTheirRoom) {
    KESetPreferredScrollerStyle(KEScrollerStyle::legacy);
    open(sampleItems());
    EXPECT_EQ(layout().size().width, 128);
    EXPECT_EQ(parts(layout()).rows[0].layout.size().width, 128 - KELegacyScrollerWidth());
}

TEST_F(PopoverMenuTest, HoveringAnEnabledItemHighlightsItsRow) {
    KEPopoverMenuController& menu = open(sampleItems());
    struct Row {
        std::uint64_t hovered;
        bool highlighted;
        double y;
    };
    // Only an enabled item shows the accent; separators, titles and disabled items still take the selection.
    const Row rows[] = {{3, true, 60}, {1, false, 0}, {2, false, 0}, {4, false, 0}, {0, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hovered);
        dynamic_cast<KEPopoverMenuRowView*>(rowView(row.hovered))->mouseEntered(nullptr);
        EXPECT_EQ(menu.selectedIndex(), row.hovered);
        relayout();
        const MenuParts parts = ::parts(layout());
        ASSERT_EQ(parts.highlight.size(), row.highlighted ? 1u : 0u);
        if (row.highlighted) {
            EXPECT_EQ(parts.highlight[0].position, (QWPoint{0, row.y}));
            EXPECT_EQ(parts.highlight[0].layout.size(), (QWSize{128, 20}));
            EXPECT_EQ(labelIn(parts.rows[row.hovered].layout)->attrs().color,
                      KEColors::oveSelectedMenuTitleTextColor().color);
        }
    }
    // A hovered disabled item keeps the disabled colour.
    menu.setSelectedIndex(4);
    relayout();
    EXPECT_EQ(labelIn(parts(layout()).rows[4].layout)->attrs().color, KEColors::oveDisabledMenuTitleTextColor().color);
}

TEST_F(PopoverMenuTest, ThePointerMovingOverTheMenuSelectsTheRowsItEnters) {
    KEPopoverMenuController& menu = open(sampleItems());
    popover_.show(); // hit testing sees only widgets that are shown
    KEBasicComponentHostView& host = *menu.hostView();
    const auto hoverAt = [&](QPointF point) {
        QHoverEvent move(QEvent::HoverMove, point, host.mapToGlobal(point), point);
        host.mouseMoved(&move);
    };
    hoverAt({50, 9 + 60 + 5}); // "Long Press"
    EXPECT_EQ(menu.selectedIndex(), 3u);
    hoverAt({50, 9 + 5}); // "Tap"
    EXPECT_EQ(menu.selectedIndex(), 0u);
    // Leaving the rows changes nothing.
    QEvent leave(QEvent::HoverLeave);
    host.mouseExited(&leave);
    EXPECT_EQ(menu.selectedIndex(), 0u);
}

// Presses and releases the left button over `view` at the given points (in the view's coordinates).
void click(QWidget* view, QPointF press, QPointF release) {
    QWGestureEvent down;
    down.type = QWGestureEvent::Type::LeftMouseDown;
    down.window = view->window();
    down.locationInWindow = view->mapTo(view->window(), press);
    QWDispatchGestureEvent(view, down);
    QWGestureEvent up = down;
    up.type = QWGestureEvent::Type::LeftMouseUp;
    up.locationInWindow = view->mapTo(view->window(), release);
    QWDispatchGestureEvent(view, up);
}

TEST_F(PopoverMenuTest, AReleaseInsideAnEnabledItemPicksIt) {
    open(sampleItems());
    click(rowView(3), {20, 10}, {25, 12});
    EXPECT_EQ(picks_.titles, std::vector<std::string>{"Long Press"});
    // Released outside the row: nothing.
    click(rowView(0), {20, 10}, {20, 30});
    click(rowView(0), {20, 10}, {-1, 10});
    EXPECT_EQ(picks_.titles.size(), 1u);
    // Disabled items, separators and titles take no clicks; the disabled ones are refused even when reported.
    for (std::size_t index : {1, 2, 4}) {
        click(rowView(index), {20, 5}, {20, 5});
    }
    menu_->popoverMenuRowWasClickedAtIndex(1);
    menu_->popoverMenuRowWasClickedAtIndex(4);
    EXPECT_EQ(picks_.titles.size(), 1u);
    click(rowView(0), {20, 10}, {20, 10});
    EXPECT_EQ(picks_.titles, (std::vector<std::string>{"Long Press", "Tap"}));
}

TEST_F(PopoverMenuTest, APickCarriesTheItemsActionAndAMissingDelegateMakesItNothing) {
    int ran = 0;
    KEPopoverMenuController& menu = open({{"Run", true, [&ran] { ++ran; }, KEMenuItemTypeItem}});
    struct Runner : KEPopoverMenuControllerDelegate {
        void popoverMenuDidSelectItem(KEPopoverMenuController&, KEMenuItem picked) override { picked.action(); }
    } runner;
    menu.setDelegate(&runner);
    menu.popoverMenuRowWasClickedAtIndex(0);
    EXPECT_EQ(ran, 1);
    menu.setDelegate(nullptr);
    menu.popoverMenuRowWasClickedAtIndex(0);
    EXPECT_EQ(ran, 1);
    // An index outside the list is reported and dropped.
    KELogCapture log;
    menu.popoverMenuRowWasClickedAtIndex(7);
    EXPECT_EQ(log.count("Popover menu row index out of range"), 1u);
}

TEST_F(PopoverMenuTest, SettingTheSameSelectionDoesNotRebuild) {
    KEPopoverMenuController& menu = open(sampleItems());
    relayout();
    const QWComponentRef before = layout().component();
    menu.setSelectedIndex(kNone);
    relayout();
    EXPECT_EQ(layout().component(), before);
    menu.setSelectedIndex(0);
    relayout();
    EXPECT_NE(layout().component(), before);
}

} // namespace
