#include "AppWindows/KENSToolbarComponent.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>

namespace {

KENSToolbarItem item(std::string identifier, bool withPane, bool selectable = true, std::string title = {}) {
    KENSToolbarItem made;
    made.identifier = identifier;
    made.title = title.empty() ? "Title " + identifier : title;
    made.selectable = selectable;
    if (withPane) {
        made.component = [] { return new QLabel(); };
    }
    return made;
}

TEST(KENSToolbarComponent, EmptyListGivesNoComponent) {
    EXPECT_EQ(KENSToolbarComponent::newWithItems({}), nullptr);
}

TEST(KENSToolbarComponent, ItemsWithoutPaneAreNeitherAllowedNorDefault) {
    auto toolbar = KENSToolbarComponent::newWithItems(
        {item("a", true), item("b", false), item("c", true, false), item("d", false, true)});
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->toolbarAllowedItemIdentifiers(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(toolbar->toolbarDefaultItemIdentifiers(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(toolbar->toolbarSelectableItemIdentifiers(), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(toolbar->identifiersWithFilter({}), (std::vector<std::string>{"a", "b", "c", "d"}));
    QStringList shown;
    for (QAction* action : toolbar->toolbar()->actions()) {
        shown << action->data().toString();
    }
    EXPECT_EQ(shown, (QStringList{"a", "c"}));
}

TEST(KENSToolbarComponent, StateNamingNoPaneShowsTheFirstItem) {
    auto toolbar = KENSToolbarComponent::newWithItems({item("a", true), item("b", false), item("c", true)});
    EXPECT_EQ(toolbar->shownItem().identifier, "a");
    toolbar->toolbarItemAction("c");
    EXPECT_EQ(toolbar->selectedIdentifier().value_or(""), "c");
    EXPECT_EQ(toolbar->shownItem().identifier, "c");
    toolbar->toolbarItemAction("b");
    EXPECT_EQ(toolbar->selectedIdentifier().value_or(""), "b");
    EXPECT_EQ(toolbar->shownItem().identifier, "a");
}

TEST(KENSToolbarComponent, UnknownIdentifierYieldsNothing) {
    auto toolbar = KENSToolbarComponent::newWithItems({item("a", true)});
    int changes = 0;
    toolbar->setOnStateChanged([&] { ++changes; });
    EXPECT_EQ(toolbar->toolbarItemForItemIdentifier("z"), nullptr);
    toolbar->toolbarItemAction("z");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(toolbar->selectedIdentifier().has_value());
}

TEST(KENSToolbarComponent, ActionRunsBeforeTheStateAndTitleChange) {
    QMainWindow window;
    std::vector<std::string> events;
    KENSToolbarItem withAction = item("b", true, true, "Bee");
    withAction.action = [&] {
        events.push_back("action, title " + window.windowTitle().toStdString());
    };
    KENSToolbarItem untitled = item("c", true);
    untitled.title.clear();
    auto toolbar = KENSToolbarComponent::newWithItems({item("a", true, true, "Ay"), withAction, untitled});
    toolbar->setOnStateChanged([&] { events.push_back("state " + toolbar->selectedIdentifier().value_or("")); });
    toolbar->didMount(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ay"));
    toolbar->toolbarItemAction("b");
    EXPECT_EQ(events, (std::vector<std::string>{"action, title Ay", "state b"}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Bee"));
    toolbar->toolbarItemAction("c");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Bee"));
}

TEST(KENSToolbarComponent, MountSelectsTheFirstItemAndUnmountRemovesTheToolbar) {
    QMainWindow window;
    auto toolbar = KENSToolbarComponent::newWithItems({item("a", true), item("b", true)});
    toolbar->didMount(&window);
    EXPECT_EQ(toolbar->toolbar()->parentWidget(), &window);
    EXPECT_TRUE(toolbar->toolbar()->actions().at(0)->isChecked());
    EXPECT_FALSE(toolbar->toolbar()->actions().at(1)->isChecked());
    toolbar->toolbarItemAction("b");
    EXPECT_FALSE(toolbar->toolbar()->actions().at(0)->isChecked());
    EXPECT_TRUE(toolbar->toolbar()->actions().at(1)->isChecked());
    toolbar->willUnmount();
    EXPECT_TRUE(toolbar->toolbar()->isHidden());
}

} // namespace
