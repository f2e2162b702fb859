// The application shell on a real (virtual) X display: a launch without arguments shows the welcome window;
// a double click on a recent document opens it and closes the welcome window; the document window's
// Preferences command opens the preferences window. The documentation window shows the program's pages.

#include "KEAppDelegate.h"
#include "KEDocumentationViewController.h"

#include "AppWindows/KEPreferencesWindowController.h"
#include "AppWindows/KERecentFileListComponent.h"
#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorWindow.h"
#include "PatchPicker/KEPatchDescriptionView.h"

#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"

#include "private_home.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;

bool runUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        QTest::qWait(10);
    }
    return done();
}

bool exposed(QWidget* window) {
    return window != nullptr && window->isVisible() && window->windowHandle() != nullptr &&
           window->windowHandle()->isExposed();
}

TEST(LattixLoftOnX, WelcomeRecentDocumentAndPreferences) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir folder;
    const fs::path root(folder.path().toStdString());
    KEPreferences::useStoreFile((root / "prefs.ini").string());
    KEPreferences::setShowWelcomeWindowOnAppLaunch(true);
    KEPreferences::setRecentDocumentURLs(
        {(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle").string()});

    KEAppDelegate::Options options;
    options.resourceFolder = kelvo::testing::builtPath(LATTIX_SHARE_DIR);
    options.documentOptions.temporaryFolder = root;
    KEAppDelegate delegate(options);
    ASSERT_TRUE(delegate.launch({}));

    // The welcome window, with the recent document.
    ASSERT_NE(delegate.welcomeWindowController(), nullptr);
    QWidget* welcome = delegate.welcomeWindowController()->window();
    ASSERT_TRUE(runUntil([&] { return exposed(welcome); }));
    EXPECT_TRUE(delegate.documentController().windows().empty());
    auto* list = welcome->findChild<QListWidget*>("recentTable");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);

    // A click selects the row, a double click opens it.
    const QPoint row = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    ASSERT_TRUE(runUntil([&] { return !delegate.documentController().windows().empty(); }));
    KEEditorWindow* editor = delegate.documentController().windows().front();
    ASSERT_TRUE(runUntil([&] { return exposed(editor) && !welcome->isVisible(); }));

    // The document window's Preferences command.
    auto* menu = editor->menuBar()->findChild<QMenu*>("applicationMenu");
    ASSERT_NE(menu, nullptr);
    QAction* preferences = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text().contains(QStringLiteral("Preferences"))) {
            preferences = action;
        }
    }
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    ASSERT_NE(delegate.preferencesWindowController(), nullptr);
    QMainWindow* preferencesWindow = delegate.preferencesWindowController()->window();
    ASSERT_TRUE(runUntil([&] { return exposed(preferencesWindow); }));
    EXPECT_EQ(preferencesWindow->windowTitle(), QStringLiteral("General"));

    for (KEEditorWindow* window : delegate.documentController().windows()) {
        window->closeWithoutAsking();
        window->document()->close();
    }
}

TEST(LattixLoftOnX, DocumentationWindowShowsTheProgramsPages) {
    QTemporaryDir folder;
    KEPreferences::useStoreFile(folder.filePath("prefs.ini").toStdString());
    KEAppDelegate::Options options;
    options.resourceFolder = kelvo::testing::builtPath(LATTIX_SHARE_DIR);
    KEAppDelegate delegate(options);
    delegate.handleGetURLEvent("lattix-docs:///documentation/keyboard-shortcuts.html");
    KEDocumentationViewController* docs = delegate.docsWindow();
    ASSERT_NE(docs, nullptr);
    // The page's own title, read through the in-process scheme.
    ASSERT_TRUE(runUntil([&] { return docs->windowTitle() == QStringLiteral("Keyboard shortcuts"); }))
        << docs->windowTitle().toStdString();
    // The same window shows the next page; a missing page leaves the window as it is.
    delegate.handleGetURLEvent("lattix-docs:///documentation/patches/index.html");
    ASSERT_TRUE(runUntil([&] { return docs->windowTitle() == QStringLiteral("Builtin patches"); }))
        << docs->windowTitle().toStdString();
    // A patch description's documentation bar asks for the page the build made for the prototype, which is
    // titled with the patch's name.
    delegate.handleGetURLEvent(
        KEPatchDescriptionView::documentationURLForPrototype("builtin.math.add").toString());
    ASSERT_TRUE(runUntil([&] { return docs->windowTitle() == QStringLiteral("+"); }))
        << docs->windowTitle().toStdString();
    EXPECT_EQ(delegate.docsWindow(), docs);
    docs->close();
}

} // namespace

int main(int argc, char** argv) {
    kelvo::testing::usePrivateHome();
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    kelvo::dispatch::bindMainQueueToQt();
    return RUN_ALL_TESTS();
}
