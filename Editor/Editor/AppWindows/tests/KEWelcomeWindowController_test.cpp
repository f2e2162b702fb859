#include "AppWindows/KEWelcomeWindowController.h"

#include "AppWindows/tests/KEAppWindowsTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

namespace {

namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;

class Delegate final : public KEWelcomeWindowDelegate {
  public:
    void welcomeWindowDidCreateNewDocumentWithPlatform(KEWelcomeWindowController&,
                                                       KEDocumentPlatform platform) override {
        messages.push_back("new " + std::to_string(static_cast<std::uint64_t>(platform)));
    }
    void welcomeWindowDidOpenSamples(KEWelcomeWindowController&) override { messages.push_back("samples"); }
    void welcomeWindowDidOpenDocumentation(KEWelcomeWindowController&) override {
        messages.push_back("documentation");
    }
    void welcomeWindowDidOpenOrvantaCommunity(KEWelcomeWindowController&) override {
        messages.push_back("community");
    }
    void welcomeWindowDidOpenOtherDocument(KEWelcomeWindowController&) override { messages.push_back("other"); }
    void welcomeWindowDidOpenRecentURL(KEWelcomeWindowController&, const fs::path& url) override {
        messages.push_back("recent " + url.string());
    }
    std::vector<std::string> messages;
};

using WelcomeWindowTest = keappwindowstest::PreferencesTest;

TEST_F(WelcomeWindowTest, EachDestinationSendsItsMessage) {
    struct Case {
        const char* icon;
        const char* message;
    };
    const Case cases[] = {{"new_android", "new 0"},   {"new_ios", "new 1"},         {"new_desktop", "new 2"},
                          {"open_examples", "samples"}, {"open_docs", "documentation"}, {"open_group", "community"}};
    KEWelcomeWindowController controller([] { return std::vector<std::string>{}; });
    Delegate delegate;
    controller.setDelegate(&delegate);
    for (const Case& c : cases) {
        auto* button = controller.window()->findChild<KEWelcomeWindowButtonComponent*>(c.icon);
        ASSERT_NE(button, nullptr) << c.icon;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(delegate.messages.empty()) << c.icon;
        EXPECT_EQ(delegate.messages.back(), c.message);
    }
    EXPECT_EQ(delegate.messages.size(), 6u);
}

TEST_F(WelcomeWindowTest, RecentListRequestsReachTheDelegate) {
    KEWelcomeWindowController controller([] { return std::vector<std::string>{"/a/b/Doc.lattix"}; });
    Delegate delegate;
    controller.setDelegate(&delegate);
    KERecentFileListComponent* list = controller.hostView()->recentList();
    list->selectionIndexesForProposedSelection({0});
    list->tableViewDoubleClicked();
    list->openOtherClicked();
    EXPECT_EQ(delegate.messages, (std::vector<std::string>{"recent /a/b/Doc.lattix", "other"}));
}

TEST_F(WelcomeWindowTest, WithoutDelegateActionsAreDropped) {
    KEWelcomeWindowController controller([] { return std::vector<std::string>{"/a/b/Doc.lattix"}; });
    Delegate former;
    controller.setDelegate(&former);
    controller.setDelegate(nullptr);
    controller.welcomeWindowDidCreateNewWebDocument();
    controller.welcomeWindowDidOpenRecentURL("/x.lattix");
    for (const char* icon : {"new_android", "open_docs"}) {
        auto* button = controller.window()->findChild<KEWelcomeWindowButtonComponent*>(icon);
        ASSERT_NE(button, nullptr) << icon;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    KERecentFileListComponent* list = controller.hostView()->recentList();
    list->selectionIndexesForProposedSelection({0});
    list->tableViewDoubleClicked();
    EXPECT_EQ(former.messages, std::vector<std::string>{});
    // A delegate set again hears the next one.
    controller.setDelegate(&former);
    list->openOtherClicked();
    EXPECT_EQ(former.messages, std::vector<std::string>{"other"});
}

TEST_F(WelcomeWindowTest, PerformingActionRebuildsOnlyOnChange) {
    KEWelcomeWindowController controller([] { return std::vector<std::string>{}; });
    KEWelcomeWindowHostView* host = controller.hostView();
    const int builds = host->buildCount();
    controller.setPerformingAction(true);
    controller.setPerformingAction(true);
    EXPECT_EQ(host->buildCount(), builds + 1);
    EXPECT_NE(host->findChild<QWidget*>("performingActionOverlay"), nullptr);
    controller.setPerformingAction(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->findChild<QWidget*>("performingActionOverlay"), nullptr);
}

TEST_F(WelcomeWindowTest, CheckboxShowsAndStoresThePreference) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(true);
    KEWelcomeWindowController controller([] { return std::vector<std::string>{}; });
    auto* checkbox = controller.window()->findChild<QCheckBox*>("showOnLaunch");
    ASSERT_NE(checkbox, nullptr);
    EXPECT_TRUE(checkbox->isChecked());
    EXPECT_EQ(checkbox->text(), QStringLiteral("Show this window at launch"));
    checkbox->click();
    EXPECT_FALSE(KEPreferences::showWelcomeWindowOnAppLaunch());
}

TEST_F(WelcomeWindowTest, WindowIsFixedSizeWithNameAndVersion) {
    KEWelcomeWindowController controller([] { return std::vector<std::string>{}; });
    QWidget* window = controller.window();
    EXPECT_EQ(window->size(), QSize(723, 452));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->findChild<QLabel*>("productName")->text(), QStringLiteral("Lattix Loft"));
    const QString version = window->findChild<QLabel*>("versionText")->text();
    EXPECT_TRUE(version == QStringLiteral("Development Build") || version.startsWith(QStringLiteral("Version ")))
        << version.toStdString();
}

} // namespace
