#include "KEAppDelegate.h"

#include "KEDocumentationViewController.h"

#include "AppWindows/KEAboutWindowController.h"
#include "AppWindows/KEPreferencesWindowController.h"
#include "AppWindows/KEWelcomeWindowController.h"
#include "Document/KEDocument.h"
#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorSignaraPlugins.h"
#include "Editor/KEEditorWindow.h"
#include "LayerImport/KESignaraPlugins.h"
#include "PatchLibrary/KESharedPatchLibrary.h"
#include "Recording/KERecordController.h"

#include "Dispatch/qt_main_queue.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;

// The delegate with every step that leaves the process replaced by a record of it.
class FakeDelegate final : public KEAppDelegate {
  public:
    using KEAppDelegate::KEAppDelegate;

    std::vector<std::string> steps;
    std::vector<std::pair<std::string, QVariantMap>> events;
    std::vector<QUrl> workspaceURLs;
    std::vector<fs::path> chosenDocuments;
    int docsViewsMade = 0;

  protected:
    void registerForURLSchemes() override { steps.push_back("registerForURLSchemes"); }
    void installSketchPluginIfNecessary() override { steps.push_back("installSketchPlugin"); }
    void startCrashHandler() override { steps.push_back("startCrashHandler"); }
    void startAnalytics() override {
        steps.push_back("startAnalytics");
        trackEvent("appOpen", {});
    }
    void setUpSignaraPlugins() override { steps.push_back("setUpSignaraPlugins"); }
    void trackEvent(const std::string& name, const QVariantMap& info) override { events.emplace_back(name, info); }
    void openURLWithWorkspace(const QUrl& url) override { workspaceURLs.push_back(url); }
    std::vector<fs::path> chooseDocumentsToOpen(QWidget*) override { return chosenDocuments; }
    KEDocumentationViewController* makeDocumentationViewController() override {
        ++docsViewsMade;
        return new KEDocumentationViewController();
    }
};

class AppDelegateTest : public testing::Test {
  protected:
    void SetUp() override {
        // Documents load through the engine, whose answers come on the main queue.
        kelvo::dispatch::bindMainQueueToQt();
        ASSERT_TRUE(folder_.isValid());
        root_ = fs::path(folder_.path().toStdString());
        KEPreferences::useStoreFile((root_ / "prefs.ini").string());
        KEPreferences::setRecentDocumentURLs({});
        fs::create_directories(root_ / "resources" / "Lattix");
        library_ = std::make_unique<KESharedPatchLibrary>(
            KESharedPatchLibrary::Folders{root_ / "resources", root_ / "data"});
        std::ofstream(root_ / "Licenses.html") << "<p>licences</p>";
        std::ofstream(root_ / "Credits.html") << "<p>credits</p>";
    }
    void TearDown() override {
        delegate_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    FakeDelegate& delegate() {
        if (!delegate_) {
            KEAppDelegate::Options options;
            options.resourceFolder = root_;
            options.patchLibrary = library_.get();
            options.welcomeActionDelay = std::chrono::milliseconds(0);
            options.documentOptions.temporaryFolder = root_ / "tmp";
            fs::create_directories(root_ / "tmp");
            delegate_ = std::make_unique<FakeDelegate>(options);
        }
        return *delegate_;
    }
    static bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    }
    std::size_t countEvents(const std::string& name) const {
        std::size_t count = 0;
        for (const auto& event : delegate_->events) {
            count += event.first == name ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir folder_;
    fs::path root_;
    std::unique_ptr<KESharedPatchLibrary> library_;
    std::unique_ptr<FakeDelegate> delegate_;
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(true);
    ASSERT_TRUE(delegate().launch({}));
    EXPECT_EQ(delegate().steps,
              (std::vector<std::string>{"registerForURLSchemes", "installSketchPlugin", "startCrashHandler",
                                        "startAnalytics", "setUpSignaraPlugins"}));
    ASSERT_FALSE(delegate().events.empty());
    EXPECT_EQ(delegate().events.front().first, "appOpen");
}

TEST_F(AppDelegateTest, DefaultStepsStartEveryPartAndSayOnlyThatTheDesignToolIsAbsent) {
    KELogCapture log;
    KEAppDelegate::Options options;
    options.resourceFolder = root_;
    options.patchLibrary = library_.get();
    KEAppDelegate real(options);
    EXPECT_EQ(real.signaraPlugins(), nullptr);
    real.applicationWillFinishLaunching();
    real.applicationDidFinishLaunching();
    EXPECT_EQ(log.count("left out"), 0u);
    EXPECT_EQ(log.count("not built"), 0u);
    EXPECT_EQ(log.count("not part of the program"), 0u);
    EXPECT_EQ(log.count("the design tool is not on this system"), 1u);
    // The launch made the runner the editors' plug-in commands use; no plug-in has loaded or run yet.
    ASSERT_NE(real.signaraPlugins(), nullptr);
    EXPECT_EQ(real.signaraPlugins(), &KEEditorSignaraPlugins());
    EXPECT_FALSE(real.signaraPlugins()->isRunning());
    EXPECT_TRUE(real.signaraPlugins()->loadFailures().empty());
}

TEST_F(AppDelegateTest, WelcomeWindowOrUntitledCompositionByThePreference) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(true);
    ASSERT_TRUE(delegate().launch({}));
    ASSERT_NE(delegate().welcomeWindowController(), nullptr);
    EXPECT_TRUE(delegate().welcomeWindowController()->window()->isVisible());
    EXPECT_TRUE(delegate().documentController().windows().empty());
    delegate_.reset();

    KEPreferences::setShowWelcomeWindowOnAppLaunch(false);
    ASSERT_TRUE(delegate().launch({}));
    EXPECT_EQ(delegate().welcomeWindowController(), nullptr);
    EXPECT_EQ(delegate().documentController().windows().size(), 1u);
}

TEST_F(AppDelegateTest, LaunchWithDocumentsOpensThemAndNoWelcome) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(true);
    ASSERT_TRUE(
        delegate().launch({(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle").string()}));
    EXPECT_EQ(delegate().welcomeWindowController(), nullptr);
    EXPECT_EQ(delegate().documentController().windows().size(), 1u);
    EXPECT_EQ(delegate().steps.size(), 5u);
}

// A document that cannot be opened at launch is reported; when nothing else is left, the program stays with
// what a launch without documents shows, as when the last document closes. The engine refuses a document
// after the launch returned; a missing one fails on the way.
TEST_F(AppDelegateTest, ALaunchWhoseDocumentsCannotOpenLeavesTheLaunchWindow) {
    const fs::path refused = root_ / "Refused.kelvo";
    fs::create_directories(refused);
    std::ofstream(refused / "graph") << "root: [ this is { not a composition\n";
    const std::string missing = (root_ / "missing.lattix").string();
    const std::string example = (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle").string();
    struct Case {
        std::vector<std::string> documents;
        bool welcome; // the welcome-window preference
        bool showsWelcome;
        std::size_t documentWindows;
    };
    const Case cases[] = {
        {{refused.string()}, true, true, 0},
        {{refused.string(), example}, true, false, 1},
        {{missing}, true, true, 0},
        {{missing, refused.string()}, true, true, 0},
        {{missing, example}, true, false, 1},
        // Without the welcome window at launch, an untitled composition.
        {{missing}, false, false, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.documents.size() << " documents, first " << row.documents[0]
                                        << ", welcome " << row.welcome);
        delegate_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KEPreferences::setShowWelcomeWindowOnAppLaunch(row.welcome);
        std::vector<QString> errors;
        KEDocumentController::Dialogs dialogs;
        dialogs.showError = [&](QWidget*, const QString& title, const KEError&) { errors.push_back(title); };
        delegate().documentController().setDialogs(dialogs);
        ASSERT_TRUE(delegate().launch(row.documents));
        ASSERT_TRUE(runUntil([&] { return !errors.empty(); }));
        ASSERT_TRUE(runUntil([&] {
            return std::ranges::all_of(delegate().documentController().windows(),
                                       [](KEEditorWindow* window) { return window->document()->isLoaded(); });
        }));
        QCoreApplication::processEvents();
        KEWelcomeWindowController* welcome = delegate().welcomeWindowController();
        EXPECT_EQ(welcome != nullptr && welcome->window() != nullptr && welcome->window()->isVisible(),
                  row.showsWelcome);
        EXPECT_EQ(delegate().documentController().windows().size(), row.documentWindows);
        if (const std::vector<std::string>& documents = row.documents;
            std::ranges::find(documents, missing) != documents.end()) {
            EXPECT_EQ(errors.front(), QStringLiteral("The document “missing.lattix” could not be opened."));
        }
    }
}

TEST_F(AppDelegateTest, LifecycleEventsCountTheOpenDocuments) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(false);
    delegate().applicationDidBecomeActive();
    ASSERT_TRUE(delegate().launch({}));
    delegate().applicationDidResignActive();
    delegate().applicationWillTerminate();
    std::vector<std::pair<std::string, qlonglong>> seen;
    for (const auto& [name, info] : delegate().events) {
        if (name == "appActive" || name == "appInactive" || name == "appClosed") {
            seen.emplace_back(name, info.value("numberOfDocuments").toLongLong());
        }
    }
    // The platform may report activation changes of its own meanwhile; the ones sent here frame them.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), (std::pair<std::string, qlonglong>{"appActive", 0}));
    EXPECT_EQ(seen[seen.size() - 2], (std::pair<std::string, qlonglong>{"appInactive", 1}));
    EXPECT_EQ(seen.back(), (std::pair<std::string, qlonglong>{"appClosed", 1}));
}

TEST_F(AppDelegateTest, URLSchemesAreMatchedExactly) {
    delegate().handleGetURLEvent("lattix-legal://licenses");
    ASSERT_NE(delegate().licensesWindowController(), nullptr);
    EXPECT_TRUE(delegate().licensesWindowController()->window()->isVisible());
    delegate().handleGetURLEvent("lattix-legal:anything-at-all");
    for (const char* ignored : {"LATTIX-DOCS:///documentation/", "Lattix-Docs:///documentation/",
                                "https://example.com/", "not a url", ""}) {
        delegate().handleGetURLEvent(QString::fromLatin1(ignored));
        EXPECT_EQ(delegate().docsWindow(), nullptr) << ignored;
    }
    delegate().handleGetURLEvent("lattix-docs:///documentation/page.html");
    ASSERT_NE(delegate().docsWindow(), nullptr);
    EXPECT_EQ(delegate().docsWindow()->currentInternalURL().toString(),
              QStringLiteral("lattix-docs-internal:///documentation/page.html"));
}

TEST_F(AppDelegateTest, OneDocumentationWindowIsReusedUntilClosed) {
    delegate().showHelp();
    delegate().openDocsWindowToURL(QUrl("lattix-docs:///documentation/keyboard-shortcuts.html"));
    EXPECT_EQ(delegate().docsViewsMade, 1);
    ASSERT_EQ(countEvents("documentationOpened"), 2u);
    EXPECT_EQ(delegate().events[0].second.value("url").toString(), QStringLiteral("lattix-docs:///documentation/"));
    EXPECT_EQ(delegate().events[1].second.value("url").toString(),
              QStringLiteral("lattix-docs:///documentation/keyboard-shortcuts.html"));
    delegate().docsWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delegate().docsWindow(), nullptr);
    EXPECT_EQ(countEvents("documentationClosed"), 1u);
    delegate().showHelp();
    EXPECT_EQ(delegate().docsViewsMade, 2);
}

TEST_F(AppDelegateTest, AboutIsMadeOnceAndPreferencesAreReplacedUnlessKey) {
    delegate().showAboutWindow();
    QWidget* about = delegate().aboutWindowController()->window();
    delegate().showAboutWindow();
    EXPECT_EQ(delegate().aboutWindowController()->window(), about);

    delegate().showPreferences();
    KEPreferencesWindowController* first = delegate().preferencesWindowController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    // Not the key window (the offscreen platform activates nothing by itself): a new controller.
    QApplication::setActiveWindow(nullptr);
    delegate().showPreferences();
    EXPECT_NE(delegate().preferencesWindowController(), first);
    QApplication::setActiveWindow(delegate().preferencesWindowController()->window());
    KEPreferencesWindowController* key = delegate().preferencesWindowController();
    delegate().showPreferences();
    EXPECT_EQ(delegate().preferencesWindowController(), key);
}

TEST_F(AppDelegateTest, PreferencesStayClosedWhileAViewerRecords) {
    EXPECT_TRUE(delegate().validateShowPreferences());
    {
        KERecordController recording(KEDeviceInfo::genericDeviceWithName("Phone", 2.0, {375, 667}));
        EXPECT_FALSE(delegate().validateShowPreferences());
        delegate().showPreferences(); // the shortcut, with the item off
        EXPECT_EQ(delegate().preferencesWindowController(), nullptr);
    }
    EXPECT_TRUE(delegate().validateShowPreferences());
    delegate().showPreferences();
    EXPECT_NE(delegate().preferencesWindowController(), nullptr);
}

TEST_F(AppDelegateTest, NewDocumentFromWelcomeClosesTheWindowAfterTheDocument) {
    delegate().showWelcomeWindow();
    KEWelcomeWindowController& welcome = *delegate().welcomeWindowController();
    QWidget* window = welcome.window();
    delegate().welcomeWindowDidCreateNewDocumentWithPlatform(welcome, KEDocumentPlatform::DesktopWindow);
    EXPECT_TRUE(welcome.hostView()->performingAction());
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }));
    ASSERT_EQ(delegate().documentController().windows().size(), 1u);
    // The composition starts on the platform's default device.
    const auto device = delegate().documentController().windows().front()->document()->initialDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->key(), "MacWindow");
}

TEST_F(AppDelegateTest, RecentDocumentOpensAndTheWelcomeWindowCloses) {
    delegate().showWelcomeWindow();
    KEWelcomeWindowController& welcome = *delegate().welcomeWindowController();
    QWidget* window = welcome.window();
    delegate().welcomeWindowDidOpenRecentURL(welcome, kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) /
                                                          "counter_toggle");
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(delegate().documentController().windows().size(), 1u);
}

TEST_F(AppDelegateTest, MissingRecentDocumentStillClosesTheWelcomeWindow) {
    std::vector<QString> errors;
    KEDocumentController::Dialogs dialogs;
    dialogs.showError = [&](QWidget*, const QString& title, const KEError&) { errors.push_back(title); };
    delegate().documentController().setDialogs(dialogs);
    delegate().showWelcomeWindow();
    KEWelcomeWindowController& welcome = *delegate().welcomeWindowController();
    QWidget* window = welcome.window();
    delegate().welcomeWindowDidOpenRecentURL(welcome, root_ / "gone.lattix");
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(delegate().documentController().windows().empty());
}

TEST_F(AppDelegateTest, CancelledOpenPanelKeepsTheWelcomeWindowNotBusy) {
    delegate().showWelcomeWindow();
    KEWelcomeWindowController& welcome = *delegate().welcomeWindowController();
    delegate().welcomeWindowDidOpenOtherDocument(welcome);
    EXPECT_TRUE(welcome.hostView()->performingAction());
    ASSERT_TRUE(runUntil([&] { return !welcome.hostView()->performingAction(); }));
    EXPECT_TRUE(welcome.window()->isVisible());
}

TEST_F(AppDelegateTest, SamplesAndSupportGoToTheWorkspaceAndDocumentationToItsWindow) {
    delegate().showWelcomeWindow();
    KEWelcomeWindowController& welcome = *delegate().welcomeWindowController();
    delegate().welcomeWindowDidOpenSamples(welcome);
    delegate().welcomeWindowDidOpenOrvantaCommunity(welcome);
    EXPECT_EQ(delegate().workspaceURLs,
              (std::vector<QUrl>{KEAppDelegate::samplesURL(), KEAppDelegate::supportGroupURL()}));
    delegate().welcomeWindowDidOpenDocumentation(welcome);
    ASSERT_NE(delegate().docsWindow(), nullptr);
    EXPECT_EQ(delegate().docsWindow()->currentInternalURL().toString(),
              QStringLiteral("lattix-docs-internal:///documentation/"));
    EXPECT_FALSE(welcome.hostView()->performingAction());
    EXPECT_TRUE(welcome.window()->isVisible());
}

// The Examples page's link opens the example of the program's resources in an editor window; a name that
// is no example is reported and opens nothing, and one that climbs out of the folder is not even tried.
TEST_F(AppDelegateTest, AnExamplesLinkOpensThatExampleInTheEditor) {
    fs::create_directories(root_ / "examples");
    fs::copy(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle",
             root_ / "examples" / "counter_toggle", fs::copy_options::recursive);
    std::vector<QString> errors;
    KEDocumentController::Dialogs dialogs;
    dialogs.showError = [&](QWidget*, const QString& title, const KEError&) { errors.push_back(title); };
    delegate().documentController().setDialogs(dialogs);
    delegate().openDocsWindowToURL(KEAppDelegate::samplesURL());
    KEDocumentationViewController* docs = delegate().docsWindow();
    ASSERT_NE(docs, nullptr);

    docs->openExample(QUrl("lattix-docs-internal:///documentation/examples/counter_toggle"));
    ASSERT_EQ(delegate().documentController().windows().size(), 1u);
    KEEditorWindow* window = delegate().documentController().windows().front();
    EXPECT_TRUE(runUntil([&] { return window->windowTitle().startsWith(QStringLiteral("counter_toggle")); }))
        << window->windowTitle().toStdString();

    docs->openExample(QUrl("lattix-docs-internal:///documentation/examples/nothing_here"));
    EXPECT_EQ(errors.size(), 1u);
    delegate().openExample(QStringLiteral(".."));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(delegate().documentController().windows().size(), 1u);
}

TEST_F(AppDelegateTest, ShowingTheWelcomeWindowAgainReplacesIt) {
    delegate().showWelcomeWindow();
    QPointer<QWidget> first = delegate().welcomeWindowController()->window();
    delegate().showWelcomeWindow();
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(delegate().welcomeWindowController()->window()->isVisible());
}

TEST_F(AppDelegateTest, DocumentWindowsGetTheApplicationMenu) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(false);
    ASSERT_TRUE(delegate().launch({}));
    KEEditorWindow* window = delegate().documentController().windows().front();
    window->show();
    ASSERT_NE(window->menuBar()->findChild<QMenu*>("applicationMenu"), nullptr);
    window->hide();
    window->show();
    EXPECT_EQ(window->menuBar()->findChildren<QMenu*>("applicationMenu").size(), 1);
}

// The application's items belong to no document: their keys work in the program's own windows (welcome,
// Preferences, About, documentation), while a document window has items of its own in its menus and a
// dialog keeps its keys; the welcome window's menu button offers Preferences, About and Quit.
TEST_F(AppDelegateTest, TheApplicationsKeysAreInItsOwnWindowsAndTheWelcomeMenuOffersItsItems) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(true);
    ASSERT_TRUE(delegate().launch({}));
    const KEAppDelegate::ApplicationItems& items = delegate().applicationItems();
    const std::vector<QAction*> keyed{items.newDocument, items.open, items.preferences, items.documentation,
                                      items.quit};
    EXPECT_EQ(items.newDocument->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(items.open->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(items.preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(items.documentation->shortcut(), QKeySequence(QKeySequence::HelpContents));
    EXPECT_EQ(items.quit->shortcut(), KEDocumentController::quitShortcut());
    const auto hasKeys = [&keyed](QWidget* window) {
        const QList<QAction*> actions = window->actions();
        return std::all_of(keyed.begin(), keyed.end(), [&](QAction* item) { return actions.contains(item); });
    };
    const auto hasNone = [&keyed](QWidget* window) {
        const QList<QAction*> actions = window->actions();
        return std::none_of(keyed.begin(), keyed.end(), [&](QAction* item) { return actions.contains(item); });
    };

    QWidget* welcome = delegate().welcomeWindowController()->window();
    EXPECT_TRUE(hasKeys(welcome));
    delegate().showPreferences();
    EXPECT_TRUE(hasKeys(delegate().preferencesWindowController()->window()));
    delegate().showAboutWindow();
    EXPECT_TRUE(hasKeys(delegate().aboutWindowController()->window()));
    delegate().showHelp();
    EXPECT_TRUE(hasKeys(delegate().docsWindow()));
    QDialog dialog;
    dialog.show();
    EXPECT_TRUE(hasNone(&dialog));
    KEEditorWindow* document = delegate().documentController().newDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(hasNone(document));

    QToolButton* button = delegate().welcomeWindowController()->hostView()->applicationMenuButton();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(button->menu()->actions(), (QList<QAction*>{items.preferences, items.about, items.quit}));
    delegate().aboutWindowController()->window()->hide();
    items.about->trigger();
    EXPECT_TRUE(delegate().aboutWindowController()->window()->isVisible());
    bool quit = false;
    delegate().documentController().setQuitHandler([&quit] { quit = true; });
    items.quit->trigger();
    EXPECT_TRUE(quit);
    EXPECT_TRUE(delegate().documentController().windows().empty());
}

// The Keyboard Shortcuts page and a document window's menus agree both ways: every key with Ctrl of the
// page's menu tables (those above "other-keys") is the shortcut of a menu item (Save As and Preferences
// among them), and every menu item's shortcut is in those tables.
TEST_F(AppDelegateTest, TheKeyboardShortcutsPageListsTheMenusKeys) {
    QFile page(kelvo::testing::builtPath(LATTIX_SHARE_DIR) / "html" / "documentation" /
               "keyboard-shortcuts.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString whole = QString::fromUtf8(page.readAll());
    const qsizetype others = whole.indexOf(QStringLiteral("<h2 id=\"other-keys\">"));
    ASSERT_GT(others, 0);
    const QString html = whole.left(others);
    KEPreferences::setShowWelcomeWindowOnAppLaunch(false);
    ASSERT_TRUE(delegate().launch({}));
    KEEditorWindow* window = delegate().documentController().windows().front();
    window->show();

    const QList<QAction*> items = window->menuBar()->findChildren<QAction*>();
    const auto itemWithKeys = [&items](const QKeySequence& keys) -> QAction* {
        for (QAction* action : items) {
            if (action->shortcuts().contains(keys)) {
                return action;
            }
        }
        return nullptr;
    };
    std::map<QString, QString> commands; // keys as the page writes them -> the item's title
    std::vector<QKeySequence> listed;
    const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td><td>(.*?)</td></tr>"));
    const QRegularExpression key(QStringLiteral("<kbd>([^<]+)</kbd>"));
    for (auto rows = row.globalMatch(html); rows.hasNext();) {
        const QRegularExpressionMatch found = rows.next();
        QStringList keys;
        for (auto each = key.globalMatch(found.captured(1)); each.hasNext();) {
            keys << each.next().captured(1);
        }
        const QKeySequence sequence = QKeySequence::fromString(keys.join('+'), QKeySequence::PortableText);
        if (!sequence.isEmpty()) {
            listed.push_back(sequence);
        }
        if (!keys.contains(QStringLiteral("Ctrl"))) {
            continue;
        }
        ASSERT_FALSE(sequence.isEmpty()) << keys.join('+').toStdString();
        QAction* item = itemWithKeys(sequence);
        EXPECT_NE(item, nullptr) << "no menu item answers " << keys.join('+').toStdString() << " ("
                                 << found.captured(2).toStdString() << ")";
        if (item != nullptr) {
            commands[keys.join('+')] = item->text();
        }
    }
    EXPECT_EQ(commands[QStringLiteral("Ctrl+Shift+S")], QStringLiteral("Save &As…"));
    EXPECT_EQ(commands[QStringLiteral("Ctrl+,")], QStringLiteral("&Preferences..."));

    for (QAction* item : items) {
        for (const QKeySequence& keys : item->shortcuts()) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), keys), listed.end())
                << "the page does not list " << keys.toString(QKeySequence::PortableText).toStdString() << " ("
                << item->text().toStdString() << ")";
        }
    }
}

} // namespace
