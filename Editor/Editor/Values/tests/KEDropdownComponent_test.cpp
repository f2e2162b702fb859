// The dropdown: the text its label shows, which items are separators, the label's measurement by sizing
// mode and alignment, the menu's items, checks and positioned item, the label's attributes against the
// caller's, and the pick travelling to the owner found when the menu opened (clicked with real mouse events).

#include "Values/KEDropdownComponent.h"

#include "Model/KEEditorFocus.h"
#include "SharedViews/KEEditableLabelButton.h"

#include "Paneware/KEView.h"

#include "KEMenuAndMediaTestSupport.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/stack_layout_component.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

KEDropdownComponentItem item(std::string title, std::any object = {}, std::int64_t indentation = 0) {
    KEDropdownComponentItem made;
    made.title = std::move(title);
    made.representedObject = std::move(object);
    made.indentationLevel = indentation;
    return made;
}

KEDropdownComponentItem separator() {
    return {};
}

// The owner at the end of the chain.
class Owner : public QWidget, public KEDropdownMenuResponder {
  public:
    void menuPickedObject(const QWComponent&, const std::any& object) const override {
        const auto* number = std::any_cast<int>(&object);
        picks.push_back(number != nullptr ? std::optional<int>(*number) : std::nullopt);
    }
    mutable std::vector<std::optional<int>> picks;
};

std::shared_ptr<const KEDropdownComponent>
dropdown(std::vector<KEDropdownComponentItem> items, std::uint64_t selection, bool enabled = true,
         QWTextAlignment alignment = QWTextAlignment::Left,
         KEDropdownViewSizing sizing = KEDropdownViewSizing::AllItems,
         std::optional<std::string> text = std::nullopt, QWComponentViewConfiguration view = {}) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = std::move(text);
    attrs.font = QWFont::systemFont(12);
    attrs.alignment = alignment;
    return KEDropdownComponent::newWithView(
        std::move(view), attrs, {}, std::move(items), selection,
        KEDropdownAction::of<&KEDropdownMenuResponder::menuPickedObject>(), enabled, false, sizing, {});
}

TEST(KEDropdownComponent, SelectedTextByIndex) {
    const std::vector<KEDropdownComponentItem> three{item("A", 1), separator(), item("B", 2)};
    const struct {
        const char* name;
        std::vector<KEDropdownComponentItem> items;
        std::uint64_t selection;
        std::string shown;
    } cases[] = {
        {"an item's title", three, 0, "A"},
        {"separators count in the index", three, 2, "B"},
        {"a separator shows nothing", three, 1, ""},
        {"beyond the items: the number", three, 7, "7"},
        {"no items: the number", {}, 3, "3"},
        {"an enum value of -1", three, static_cast<std::uint64_t>(-1), "-1"},
        {"no selection: an empty label, not -1", three, KENotFound, ""},
        {"an item without a title", {item("", 1)}, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEDropdownComponent::selectedText(c.items, c.selection), c.shown) << c.name;
        const auto built = dropdown(c.items, c.selection);
        ASSERT_NE(built->label(), nullptr);
        const QWAttributeValue* text = built->label()->viewConfiguration().attributes.find("setStringValue:");
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_EQ(std::get<std::string>(*text), c.shown) << c.name;
    }
}

TEST(KEDropdownComponent, ATextOfItsOwnWinsOverTheSelection) {
    const auto built = dropdown({item("A", 1)}, 0, true, QWTextAlignment::Left,
                                KEDropdownViewSizing::AllItems, std::string("Custom"));
    EXPECT_EQ(std::get<std::string>(*built->label()->viewConfiguration().attributes.find("setStringValue:")),
              "Custom");
}

TEST(KEDropdownComponent, SeparatorsAreItemsWithoutTitleObjectOrIndentation) {
    KEDropdownComponentItem imageOnly;
    imageOnly.image = QImage(4, 4, QImage::Format_ARGB32);
    const struct {
        const char* name;
        KEDropdownComponentItem item;
        bool separator;
    } cases[] = {
        {"nothing", separator(), true},
        {"only an image", imageOnly, true},
        {"a title", item("A"), false},
        {"an empty title", item(""), false},
        {"only an object", KEDropdownComponentItem{std::nullopt, {}, false, 5, 0}, false},
        {"only an indentation", KEDropdownComponentItem{std::nullopt, {}, false, {}, 2}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.isSeparator(), c.separator) << c.name;
    }
}

class DropdownMenuTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }
    QWidget parent_;
};

TEST_F(DropdownMenuTest, MenuMarksAndPositionsTheSelectedItemOnly) {
    const struct {
        const char* name;
        std::vector<KEDropdownComponentItem> items;
        std::uint64_t selection;
        std::vector<std::string> titles; // "-" for a separator
        std::optional<std::size_t> checked;
    } cases[] = {
        {"separator counted", {item("A", 1), separator(), item("B", 2)}, 2, {"A", "-", "B"}, 2},
        {"same objects, one checked", {item("A", 1), item("B", 1)}, 1, {"A", "B"}, 1},
        {"out of range", {item("A", 1), item("B", 2)}, 5, {"A", "B"}, std::nullopt},
        {"no items", {}, 0, {}, std::nullopt},
        {"object without title", {KEDropdownComponentItem{std::nullopt, {}, false, 3, 0}}, 0, {""}, 0},
    };
    for (const auto& c : cases) {
        const auto built = dropdown(c.items, c.selection);
        QAction* positioned = nullptr;
        QMenu* menu = built->newMenu(&parent_, &positioned);
        std::vector<std::string> titles;
        std::optional<std::size_t> checked;
        for (std::size_t i = 0; i < static_cast<std::size_t>(menu->actions().size()); ++i) {
            QAction* action = menu->actions()[static_cast<qsizetype>(i)];
            titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            EXPECT_TRUE(action->isEnabled()) << c.name;
            if (action->isChecked()) {
                EXPECT_FALSE(checked.has_value()) << c.name << ": two items checked";
                checked = i;
                EXPECT_EQ(action, positioned) << c.name;
            }
        }
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(checked, c.checked) << c.name;
        if (!c.checked) {
            EXPECT_EQ(positioned, nullptr) << c.name;
        }
        delete menu;
    }
}

TEST_F(DropdownMenuTest, IndentedItemsAndTemplateImages) {
    KEDropdownComponentItem icon = item("Layer", 1, 2);
    icon.image = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
    icon.image.fill(Qt::red);
    icon.imageIsTemplate = true;
    const auto built = dropdown({item("None", {}, 1), icon}, 0);
    QAction* positioned = nullptr;
    std::unique_ptr<QMenu> menu(built->newMenu(&parent_, &positioned));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "  None");
    EXPECT_EQ(menu->actions()[1]->text(), "    Layer");
    // The template is drawn in the menu's text colour, not its own.
    const QImage shown = menu->actions()[1]->icon().pixmap(8, 8).toImage();
    EXPECT_EQ(shown.pixelColor(4, 4).rgb(), menu->palette().color(QPalette::Text).rgb());
}

TEST_F(DropdownMenuTest, LabelMeasuresBySizingModeAndAlignment) {
    const double m = kelvo::preferences::KESizeMultiplier();
    const std::vector<KEDropdownComponentItem> items{item("Short", 1), separator(),
                                                     item("A much longer title", 2)};
    const QWSizeRange bounded = QWSizeRange::make({10, 5}, {90, 30});
    const QWSizeRange openWidth = QWSizeRange::make({10, 5}, {kQWInfinity, 30});
    const QWSizeRange open = QWSizeRange::make({10, 0}, {kQWInfinity, kQWInfinity});
    const auto layoutOf = [&](KEDropdownViewSizing sizing, std::uint64_t selection, const QWSizeRange& range,
                              QWTextAlignment alignment = QWTextAlignment::Left) {
        return dropdown(items, selection, true, alignment, sizing)
            ->label()
            ->layoutThatFits(range, {300, 100});
    };
    // Fill under a range bounded both ways: exactly the maximum, whatever the titles.
    EXPECT_EQ(layoutOf(KEDropdownViewSizing::Fill, 0, bounded).size(), (QWSize{90, 30}));
    // Fill unbounded in width: the widest title, the finite maximum height.
    const QWComponentLayout fillOpen = layoutOf(KEDropdownViewSizing::Fill, 0, openWidth);
    const QWComponentLayout all = layoutOf(KEDropdownViewSizing::AllItems, 0, open);
    EXPECT_EQ(fillOpen.size().height, 30);
    EXPECT_EQ(fillOpen.size().width, all.size().width);
    // All items: the widest title whatever the selection; the selected item: only its own.
    const QWComponentLayout selectedShort = layoutOf(KEDropdownViewSizing::SelectedItem, 0, open);
    const QWComponentLayout selectedLong = layoutOf(KEDropdownViewSizing::SelectedItem, 2, open);
    EXPECT_LT(selectedShort.size().width, selectedLong.size().width);
    EXPECT_EQ(selectedLong.size().width, all.size().width);
    EXPECT_EQ(all.size().width, std::ceil(all.size().width));
    EXPECT_GE(all.size().height, 15 * m);
    // The selected item out of range measures nothing: the least width, at least 15 points high.
    const QWComponentLayout nothing = layoutOf(KEDropdownViewSizing::SelectedItem, 9, open);
    EXPECT_EQ(nothing.size(), (QWSize{10, 15 * m}));
    // Centred text widens by 4 points a side, any other by 2.
    EXPECT_EQ(layoutOf(KEDropdownViewSizing::AllItems, 0, open, QWTextAlignment::Center).insets(),
              (QWEdgeInsets{0, -4, 0, -4}));
    EXPECT_EQ(layoutOf(KEDropdownViewSizing::AllItems, 0, open, QWTextAlignment::Right).insets(),
              (QWEdgeInsets{0, -2, 0, -2}));
    EXPECT_EQ(layoutOf(KEDropdownViewSizing::AllItems, 0, open, QWTextAlignment::Center).size().width,
              all.size().width + 4);
}

TEST(KEDropdownComponent, StackJustifiesByAlignment) {
    const struct {
        QWTextAlignment alignment;
        QWStackLayoutJustifyContent justify;
    } cases[] = {
        {QWTextAlignment::Left, QWStackLayoutJustifyContent::Start},
        {QWTextAlignment::Right, QWStackLayoutJustifyContent::End},
        {QWTextAlignment::Center, QWStackLayoutJustifyContent::Center},
        {QWTextAlignment::Natural, QWStackLayoutJustifyContent::Center},
    };
    for (const auto& c : cases) {
        const auto stack = std::dynamic_pointer_cast<const QWStackLayoutComponent>(
            dropdown({}, 0, true, c.alignment)->child());
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->style().justifyContent, c.justify);
        EXPECT_EQ(stack->style().direction, QWStackLayoutDirection::Horizontal);
        ASSERT_EQ(stack->children().size(), 1u); // no arrows
        EXPECT_TRUE(stack->children()[0].flexShrink);
        EXPECT_FALSE(stack->children()[0].flexGrow);
    }
    QWMTextLabelComponentAttrs attrs;
    const auto withArrows = KEDropdownComponent::newWithView({}, attrs, {}, {}, 0, {}, true, true,
                                                             KEDropdownViewSizing::AllItems, {});
    const auto stack = std::dynamic_pointer_cast<const QWStackLayoutComponent>(withArrows->child());
    ASSERT_EQ(stack->children().size(), 2u);
    EXPECT_FALSE(stack->children()[1].flexGrow);
    EXPECT_FALSE(stack->children()[1].flexShrink);
}

TEST(KEDropdownComponent, LabelAttributesWinAndTheCallersOthersAreAdded) {
    QWComponentViewConfiguration view;
    view.attributes.set(QWViewAttribute("setStringValue:"), std::string("theirs"));
    view.attributes.set(QWViewAttribute("setEditable:"), true);
    view.attributes.set(QWViewAttribute("setEditingAppearance:"), true);
    const auto built = dropdown({item("mine", 1)}, 0, true, QWTextAlignment::Left,
                                KEDropdownViewSizing::AllItems, std::nullopt, view);
    const QWComponentViewConfiguration& label = built->label()->viewConfiguration();
    EXPECT_EQ(label.viewClass, KEEditableTextComponent::viewClass());
    EXPECT_EQ(std::get<std::string>(*label.attributes.find("setStringValue:")), "mine");
    EXPECT_FALSE(std::get<bool>(*label.attributes.find("setEditable:")));
    EXPECT_TRUE(std::get<bool>(*label.attributes.find("setEditingAppearance:")));
    EXPECT_FALSE(std::get<bool>(*label.attributes.find("setBezeled:")));
}

class DropdownClickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        owner_.resize(200, 60);
        owner_.show();
    }
    void TearDown() override {
        QWUnmountComponents(mounted_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    KEView* mount(const std::shared_ptr<const KEDropdownComponent>& component, QWidget* into) {
        const QWComponentLayout layout = component->layoutThatFits(QWSizeRange::exact({120, 20}), {200, 60});
        mounted_ = QWMountComponentLayout(layout, into, mounted_, nullptr);
        return into->findChild<KEView*>();
    }
    // Clicks the dropdown's view and lets the menu pop up on the next turn of the main queue.
    QMenu* click(KEView* view) {
        kelvo::testing::valuesTestClick(view, QPoint(10, 10));
        return kelvo::testing::valuesTestPoppedMenu(view);
    }

    Owner owner_;
    QWMountedComponents mounted_;
};

TEST_F(DropdownClickTest, AClickOpensTheMenuAndAPickReachesTheOwner) {
    const auto built = dropdown({item("A", 1), separator(), item("B")}, 0);
    KEView* view = mount(built, &owner_);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isUserInteractionEnabled());
    QMenu* menu = click(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(built->hasTarget());
    menu->actions()[0]->trigger();
    menu->actions()[2]->trigger();
    EXPECT_EQ(owner_.picks, (std::vector<std::optional<int>>{1, std::nullopt}));
}

TEST_F(DropdownClickTest, WithoutAnOwnerTheMenuOpensAndAPickDoesNothing) {
    QWidget plain;
    plain.resize(200, 60);
    plain.show();
    const auto built = dropdown({item("A", 1)}, 0);
    KEView* view = mount(built, &plain);
    QMenu* menu = click(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(built->hasTarget());
    menu->actions()[0]->trigger();
    EXPECT_TRUE(owner_.picks.empty());
    QWUnmountComponents(mounted_);
    mounted_.clear();
}

TEST_F(DropdownClickTest, APickAfterTheOwnerWentDoesNothing) {
    auto owner = std::make_unique<Owner>();
    owner->resize(200, 60);
    owner->show();
    QWidget holder;
    const auto built = dropdown({item("A", 1)}, 0);
    KEView* view = mount(built, owner.get());
    QMenu* menu = click(view);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(built->hasTarget());
    // The menu outlives its owner here (moved out of the view that goes with it).
    menu->setParent(&holder);
    QWUnmountComponents(mounted_);
    mounted_.clear();
    owner.reset();
    EXPECT_FALSE(built->hasTarget());
    menu->actions()[0]->trigger();
}

TEST_F(DropdownClickTest, ADisabledDropdownTakesNoClicks) {
    const auto built = dropdown({item("A", 1)}, 0, false);
    KEView* view = mount(built, &owner_);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->hitTest(QPoint(10, 10)), nullptr);
    auto* label = owner_.findChild<KEEditableLabelButton*>();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isEnabled());
}

} // namespace
