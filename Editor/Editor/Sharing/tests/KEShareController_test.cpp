#include "Sharing/KEShareController.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

#include <string>
#include <vector>

namespace {

struct Provider final : QObject, KEShareDestinationProvider {
    std::vector<std::string> titles;
    std::vector<std::string> chosen;
    int asked = 0;

    explicit Provider(std::vector<std::string> t = {}) : titles(std::move(t)) {}
    std::vector<KEShareDestinationRef>
    provideShareDestinationsForShareController(KEShareController& c) override {
        ++asked;
        std::vector<KEShareDestinationRef> result;
        for (const std::string& title : titles) {
            auto destination = std::make_shared<KEShareDestination>();
            destination->shareController = &c;
            destination->title = title;
            destination->target = this;
            destination->action = [this](const KEShareDestination& d) { chosen.push_back(d.title); };
            result.push_back(destination);
        }
        return result;
    }
};

// The menu as text: titles, "-" for a separator, "[help]" for the explanatory item.
std::vector<std::string> layout(QMenu* menu) {
    std::vector<std::string> rows;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            rows.push_back("-");
        } else if (dynamic_cast<QWidgetAction*>(action) != nullptr) {
            rows.push_back("[help]");
        } else {
            rows.push_back(action->text().toStdString());
        }
    }
    return rows;
}

TEST(KEShareController, GroupsPerProviderWithSeparatorsBetween) {
    struct Row {
        std::vector<std::vector<std::string>> providers;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {{}, {"[help]"}},
        {{{}, {}}, {"[help]"}},
        {{{}, {"B1", "B2"}, {"C1"}}, {"B1", "B2", "-", "C1"}},
        {{{"A1"}, {"B1"}}, {"A1", "-", "B1"}},
        {{{"A1"}, {}, {"C1"}, {}}, {"A1", "-", "C1"}},
    };
    for (const Row& row : rows) {
        KEShareController controller;
        std::vector<std::unique_ptr<Provider>> providers;
        for (const auto& titles : row.providers) {
            providers.push_back(std::make_unique<Provider>(titles));
            controller.addDestinationProvider(providers.back().get());
        }
        EXPECT_EQ(layout(controller.shareMenu()), row.expected);
    }
}

TEST(KEShareController, AProviderAddedTwiceIsAskedTwice) {
    KEShareController controller;
    Provider provider({"A"});
    controller.addDestinationProvider(&provider);
    controller.addDestinationProvider(&provider);
    EXPECT_EQ(layout(controller.shareMenu()), (std::vector<std::string>{"A", "-", "A"}));
    EXPECT_EQ(provider.asked, 2);
}

TEST(KEShareController, ChoosingAnEntrySendsItsAction) {
    KEShareController controller;
    auto provider = std::make_unique<Provider>(std::vector<std::string>{"Export to A", "Export to B"});
    controller.addDestinationProvider(provider.get());
    QMenu* menu = controller.shareMenu();
    menu->actions()[1]->trigger();
    EXPECT_EQ(provider->chosen, std::vector<std::string>{"Export to B"});
    // The next menu replaces this one.
    QPointer<QMenu> first(menu);
    controller.shareMenu();
    EXPECT_EQ(first, nullptr);
}

TEST(KEShareController, AnEntryWhoseTargetWentDoesNothing) {
    KEShareController controller;
    auto gone = std::make_unique<Provider>(std::vector<std::string>{"A"});
    Provider kept(std::vector<std::string>{"B"});
    controller.addDestinationProvider(gone.get());
    controller.addDestinationProvider(&kept);
    const QList<QAction*> entries = controller.shareMenu()->actions();
    ASSERT_EQ(entries.size(), 3); // A, a separator, B
    gone.reset();
    entries[0]->trigger(); // sent nowhere, to no other provider either
    EXPECT_EQ(kept.chosen, std::vector<std::string>{});
    entries[2]->trigger();
    EXPECT_EQ(kept.chosen, std::vector<std::string>{"B"});
}

TEST(KEShareController, TheHelpButtonOpensTheHelpAndClosesTheMenu) {
    KEShareController controller;
    std::vector<QString> opened;
    controller.setOpenURL([&](const QUrl& url) { opened.push_back(url.toString()); });
    QMenu* menu = controller.shareMenu();
    auto* item = dynamic_cast<QWidgetAction*>(menu->actions()[0]);
    ASSERT_NE(item, nullptr);
    QWidget* container = item->defaultWidget();
    EXPECT_EQ(container->size(), QSize(230, 160));
    auto* help = container->findChild<QToolButton*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->geometry().bottomRight(), QPoint(229, 159));
    help->click();
    EXPECT_EQ(opened, std::vector<QString>{
                          QStringLiteral("lattix-docs:///documentation/workflow/PreviewSharing.html")});
}

struct ToolbarFixture {
    KEShareToolbarItem item;
    QPushButton* button = new QPushButton(QStringLiteral("Export"));
    KEShareController controller;

    ToolbarFixture() {
        button->setFixedSize(40, 27);
        item.setView(button);
        item.setItemSize({40, 27});
        controller.setExportToolbarItem(&item);
    }
};

TEST(KEShareController, TheSpinnerStaysAtLeastASecond) {
    ToolbarFixture fixture;
    fixture.controller.startShareOperationWithTitle("Exporting...");
    ASSERT_TRUE(fixture.controller.isShowingShareOperation());
    EXPECT_NE(fixture.item.view(), fixture.button);
    EXPECT_EQ(fixture.item.view()->size(), QSize(40, 16));
    EXPECT_EQ(fixture.item.minimumSize(), QSize(40, 16));
    EXPECT_EQ(fixture.item.maximumSize(), QSize(40, 16));
    fixture.controller.completeShareOperation();
    EXPECT_TRUE(fixture.controller.isShowingShareOperation());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.controller.isShowingShareOperation(); }, 5000));
    EXPECT_EQ(fixture.item.view(), fixture.button);
    EXPECT_EQ(fixture.item.minimumSize(), QSize(40, 27));
    EXPECT_EQ(fixture.item.maximumSize(), QSize(40, 27));
}

TEST(KEShareController, ALongShareEndsAtItsCompletion) {
    ToolbarFixture fixture;
    fixture.controller.startShareOperationWithTitle("");
    // A second share while the spinner shows keeps the button to come back.
    fixture.controller.startShareOperationWithTitle("");
    QTest::qWait(1300);
    EXPECT_TRUE(fixture.controller.isShowingShareOperation());
    fixture.controller.completeShareOperation();
    EXPECT_FALSE(fixture.controller.isShowingShareOperation());
    EXPECT_EQ(fixture.item.view(), fixture.button);
}

TEST(KEShareController, WithoutAnExportItemNothingShows) {
    KEShareController controller;
    controller.startShareOperationWithTitle("");
    EXPECT_FALSE(controller.isShowingShareOperation());
    controller.completeShareOperation();
}

} // namespace
