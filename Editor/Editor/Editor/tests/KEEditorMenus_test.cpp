#include "Editor/KEEditorMenus.h"

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorWindow.h"
#include "Editor/KERecentDocuments.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Editor/tests/KEEditorWindowTestSupport.h"

#include "Gatepass/OVAuthenticationManager.h"
#include "Operations/KEInsertionModel.h"
#include "Pasteboard/KEMimePasteboard.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace keeditortest;
using kedocumenttest::runUntil;

namespace {

class EditorMenusTest : public EditorWindowFixture {
  protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        openWindow("counter_toggle");
    }

    QMenu* menuTitled(const QString& title) {
        for (QAction* action : window_->menuBar()->actions()) {
            if (action->text() == title) {
                return action->menu();
            }
        }
        ADD_FAILURE() << "no menu " << title.toStdString();
        return nullptr;
    }

    KEPatchModelRef groupTwoPatches() {
        KEIdentifierList two;
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            if (patch->name() == "#TEST_count" || patch->name() == "Previous count") {
                two.push_back(patch->identifier());
            }
        }
        editor_->insertInsertionModel(
            editor_->currentPatchInsertionModel()->groupPatches(two, editor_->patchLibrary(), *editor_->bindingsState()));
        return editor_->root()->findPatchWithIdentifier(editor_->focus()->selectedPatch());
    }
};

TEST_F(EditorMenusTest, TitlesAndEnablementFollowTheSelection) {
    editor_->focusGraph();
    QAction* link = menuItem(menus_->editMenu(), "Unlink Patch from Library");
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->isEnabled());
    QAction* enter = menuItem(menus_->patchMenu(), "Enter Patch Group");
    ASSERT_TRUE(enter);
    EXPECT_FALSE(enter->isEnabled());
    QAction* exit = menuItem(menus_->patchMenu(), "Exit Patch Group");
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_FALSE(menuItem(menus_->patchMenu(), "Force Upgrade of Selected Patches")->isEnabled());

    // An unlinked library patch reads "Relink".
    const KEPatchModelRef count = editor_->root()->subpatches().front();
    editor_->linkOrUnlinkPatchModel(count);
    editor_->focusGraphPatch(count->identifier());
    emit menus_->editMenu()->aboutToShow();
    EXPECT_EQ(link->text(), "Relink Patch to Library");
    EXPECT_TRUE(link->isEnabled());

    // Running: stop and resume are never enabled together.
    QMenu* composition = menuTitled("&Composition");
    QAction* stop = menuItem(composition, "Stop");
    QAction* resume = menuItem(composition, "Resume");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(resume->isEnabled());
    editor_->pause(nullptr);
    emit composition->aboutToShow();
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(resume->isEnabled());

    // The layer panel's item names what choosing it does.
    QMenu* view = menuTitled("&View");
    QAction* layers = menuItem(view, "Hide Layers");
    ASSERT_TRUE(layers);
    EXPECT_TRUE(menus_->performItem(layers));
    emit view->aboutToShow();
    EXPECT_EQ(layers->text(), "Show Layers");
    EXPECT_TRUE(menus_->performItem(layers));
    emit view->aboutToShow();
    EXPECT_EQ(layers->text(), "Hide Layers");

    // Debug switches carry check marks.
    QMenu* debug = menuTitled("De&bug");
    QAction* order = menuItem(debug, "Show Execution Order");
    EXPECT_TRUE(order->isCheckable());
    EXPECT_FALSE(order->isChecked());
    menus_->performItem(order);
    emit debug->aboutToShow();
    EXPECT_TRUE(order->isChecked());
    menus_->performItem(order);
}

// The letter after a single "&" of a title, lower-cased; none when it has no mnemonic.
QChar mnemonicOf(const QString& title) {
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title[i] == QLatin1Char('&')) {
            if (title[i + 1] != QLatin1Char('&')) {
                return title[i + 1].toLower();
            }
            ++i;
        }
    }
    return {};
}

TEST_F(EditorMenusTest, EveryMenuTitleHasAMnemonicOfItsOwn) {
    // The shell adds "&Lattix Loft" to these menus in every window.
    std::vector<QChar> taken{QLatin1Char('l')};
    for (QAction* action : window_->menuBar()->actions()) {
        const QChar mnemonic = mnemonicOf(action->text());
        if (mnemonic.isNull()) {
            continue;
        }
        EXPECT_EQ(std::count(taken.begin(), taken.end(), mnemonic), 0) << action->text().toStdString();
        taken.push_back(mnemonic);
    }
    EXPECT_EQ(mnemonicOf(menus_->layerMenu()->title()), QLatin1Char('a'));
}

TEST_F(EditorMenusTest, OpenRecentShowsAnAmpersandInADocumentsNameAsText) {
    KERecentDocuments::clear();
    KERecentDocuments::noteDocument("/home/ann/work/Tap & Hold.lattix");
    KERecentDocuments::noteDocument("/home/ann/work/Plain.lattix");
    window_->updateRecentMenu();
    QMenu* recent = nullptr;
    for (QAction* action : menuTitled("&File")->actions()) {
        if (action->text() == "Open &Recent") {
            recent = action->menu();
        }
    }
    ASSERT_NE(recent, nullptr);
    const QList<QAction*> items = recent->actions();
    ASSERT_GE(items.size(), 2);
    const QString dash = QString::fromUtf8(" \xE2\x80\x94 ");
    EXPECT_EQ(items[0]->text(), "Plain" + dash + "ann/work");
    EXPECT_EQ(items[1]->text(), "Tap && Hold" + dash + "ann/work");
    // Shown as typed, with no letter taken as a mnemonic.
    EXPECT_TRUE(QKeySequence::mnemonic(items[1]->text()).isEmpty());
    EXPECT_EQ(items[1]->iconText(), "Tap & Hold" + dash + "ann/work");
    KERecentDocuments::clear();
}

TEST_F(EditorMenusTest, TheLoginItemNamesWhatChoosingItDoesAndLogsAUserOut) {
    OVAuthenticationManager& manager = OVAuthenticationManager::sharedInstance();
    manager.setOrvantaUserForTesting(std::nullopt);
    QMenu* debug = menuTitled("De&bug");
    QAction* login = menuItem(debug, "Log into Orvanta...");
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->isEnabled());

    manager.setOrvantaUserForTesting("user-1");
    emit debug->aboutToShow();
    EXPECT_EQ(login->text(), "Log out of Orvanta");
    if (const char* folder = std::getenv("KELVO_SCREENSHOT_DIR")) {
        debug->adjustSize();
        debug->grab().save(QString::fromUtf8(folder) + "/debug-menu-logged-in.png");
    }
    EXPECT_TRUE(menus_->performItem(login));
    EXPECT_EQ(manager.orvantaUser(), std::nullopt);
    emit debug->aboutToShow();
    EXPECT_EQ(login->text(), "Log into Orvanta...");
}

TEST_F(EditorMenusTest, AUserEntersAGroupFromTheMenuAddsAPatchAndUndoesItFromTheMenu) {
    const KEPatchModelRef group = groupTwoPatches();
    ASSERT_TRUE(group);
    editor_->focusGraphPatch(group->identifier());

    // Patch > Enter Patch Group.
    QAction* enter = menuItem(menus_->patchMenu(), "Enter Patch Group");
    ASSERT_TRUE(enter && enter->isEnabled());
    enter->trigger();
    ASSERT_EQ(editor_->currentPatch()->identifier(), group->identifier());
    const std::size_t inside = editor_->currentPatch()->subpatches().size();
    QAction* exit = menuItem(menus_->patchMenu(), "Exit Patch Group");
    EXPECT_TRUE(exit->isEnabled());

    // The adder from the library, as the patch picker inserts it; the Patch menu no longer offers patches.
    for (QAction* action : menus_->patchMenu()->actions()) {
        EXPECT_NE(action->text(), "Add Patch");
    }
    const KEPatchAndValuesModelRef adder = editor_->patchLibrary().defaultPrototypeWithKey("builtin.math.add");
    ASSERT_TRUE(adder);
    editor_->insertLibraryPatch(adder, nullptr, KEPatchInsertionSource::Popover);
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), inside + 1);
    const std::uint64_t added = editor_->focus()->selectedPatch();
    EXPECT_TRUE(editor_->currentPatch()->findPatchWithIdentifier(added));
    EXPECT_TRUE(window_->document()->modelController()->root()->findPatchRecursivelyWithIdentifier(added));

    if (const char* folder = std::getenv("KELVO_SCREENSHOT_DIR")) {
        window_->resize(1280, 800);
        window_->show();
        QApplication::processEvents();
        window_->grab().save(QString::fromUtf8(folder) + "/editor-after-insertion.png");
    }

    // Edit > Undo takes it back, and the editor stays in the group.
    kelvo::dispatch::mainQueue().drain();
    QAction* undo = menus_->undoItem();
    emit menus_->editMenu()->aboutToShow();
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->text().startsWith("Undo"));
    undo->trigger();
    EXPECT_TRUE(runUntil([&] { return editor_->root() == window_->document()->modelController()->root(); }));
    EXPECT_EQ(editor_->currentPatch()->identifier(), group->identifier());
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), inside);
    EXPECT_FALSE(window_->document()->modelController()->root()->findPatchRecursivelyWithIdentifier(added));
}

} // namespace

namespace {

TEST_F(EditorMenusTest, ClipboardItemsFollowTheSelectionAndTheClipboard) {
    editor_->focusGraph();
    for (const char* title : {"Cut", "Copy", "Duplicate"}) {
        QAction* action = menuItem(menus_->editMenu(), title);
        ASSERT_TRUE(action) << title;
        EXPECT_FALSE(action->isEnabled()) << title;
    }
    EXPECT_TRUE(menuItem(menus_->editMenu(), "Paste")->isEnabled());
    editor_->focusGraphPatch(editor_->root()->subpatches().front()->identifier());
    EXPECT_TRUE(menuItem(menus_->editMenu(), "Copy")->isEnabled());

    // The alternate paste names what it does with what the clipboard holds.
    QGuiApplication::clipboard()->setText("no image");
    QAction* alternate = menuItem(menus_->editMenu(), "Paste in Graph");
    ASSERT_TRUE(alternate);
    EXPECT_FALSE(alternate->isEnabled());
    auto* both = new QMimeData();
    both->setData("application/x-com.orvanta.signara", "{}");
    both->setData("image/png", "png");
    QGuiApplication::clipboard()->setMimeData(both);
    kelvo::preferences::KEPreferences::setPastePreferSignaraOverImage(true);
    emit menus_->editMenu()->aboutToShow();
    EXPECT_EQ(alternate->text(), "Paste as Image");
    EXPECT_TRUE(alternate->isEnabled());
    kelvo::preferences::KEPreferences::setPastePreferSignaraOverImage(false);
    emit menus_->editMenu()->aboutToShow();
    EXPECT_EQ(alternate->text(), "Paste as Layers");
    EXPECT_TRUE(alternate->isEnabled());
    kelvo::preferences::KEPreferences::setPastePreferSignaraOverImage(true);
    QGuiApplication::clipboard()->clear();
}

} // namespace

namespace {

class EditorMenuShortcutsTest : public EditorMenusTest {
  protected:
    // Shown and active, so that typed shortcuts reach the window's menus.
    void showActive() {
        window_->resize(1280, 800);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        // The floating viewer's window, shown with it, may take the activation first.
        ASSERT_TRUE(runUntil([this] {
            window_->activateWindow();
            return QApplication::activeWindow() == window_;
        }));
    }

    // Types the keys into the window; false when they did not reach the item.
    bool type(const QKeySequence& keys, QAction* item) {
        QSignalSpy triggered(item, &QAction::triggered);
        QTest::keySequence(window_, keys);
        QApplication::processEvents();
        return triggered.count() == 1;
    }

    // Every item of the editor's menus (and their submenus) that has a shortcut.
    std::vector<QAction*> itemsWithShortcuts() const {
        std::vector<QAction*> items;
        const std::function<void(QMenu*)> collect = [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->menu() != nullptr) {
                    collect(action->menu());
                } else if (!action->shortcut().isEmpty()) {
                    items.push_back(action);
                }
            }
        };
        for (QAction* action : window_->menuBar()->actions()) {
            // The File menu is the window's own.
            if (action->menu() != nullptr && action->text() != "&File") {
                collect(action->menu());
            }
        }
        return items;
    }

    // The item titled so, its menu closed again after finding it.
    QAction* closedItem(QMenu* menu, const QString& title) {
        QAction* item = menuItem(menu, title);
        emit menu->aboutToHide();
        return item;
    }

    std::size_t patchCount() const { return editor_->root()->subpatches().size(); }
};

// A shortcut typed while its command cannot run does nothing, and works once the command can, without the
// menu being opened in between.
TEST_F(EditorMenuShortcutsTest, AShortcutTypedWhileItsCommandCannotRunWorksOnceItCan) {
    struct Case {
        const char* name;
        QKeySequence keys;
        std::function<QAction*()> item;
        std::function<void()> makeItImpossible;
        std::function<bool()> unchanged; // after the first press
        std::function<void()> makeItPossible;
        std::function<bool()> done; // after the second press
    };
    std::size_t before = 0;
    const Case cases[] = {
        {"undo on an empty stack, then after an insertion", QKeySequence::Undo,
         [&] { return menus_->undoItem(); },
         [&] {
             editor_->focusGraph();
             before = patchCount();
         },
         [&] { return patchCount() == before; },
         [&] {
             editor_->insertLibraryPatch(editor_->patchLibrary().defaultPrototypeWithKey("builtin.math.add"),
                                         nullptr, KEPatchInsertionSource::Popover);
             ASSERT_EQ(patchCount(), before + 1);
             kelvo::dispatch::mainQueue().drain();
         },
         [&] {
             return runUntil([&] {
                 return editor_->root() == window_->document()->modelController()->root() &&
                        patchCount() == before;
             });
         }},
        {"copy with nothing selected, then with a patch selected", QKeySequence::Copy,
         [&] { return closedItem(menus_->editMenu(), "Copy"); },
         [&] {
             editor_->focusGraph();
             QGuiApplication::clipboard()->setText("older");
         },
         [&] { return QGuiApplication::clipboard()->text() == "older"; },
         [&] { editor_->focusGraphPatch(editor_->root()->subpatches().front()->identifier()); },
         [&] { return runUntil([] { return KEClipboardHasPatches(*QGuiApplication::clipboard()); }); }},
    };
    showActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* item = c.item();
        ASSERT_TRUE(item);
        c.makeItImpossible();
        ASSERT_FALSE(menus_->canPerformItem(item));
        ASSERT_TRUE(type(c.keys, item));
        EXPECT_TRUE(c.unchanged());

        c.makeItPossible();
        EXPECT_TRUE(type(c.keys, item)) << "the shortcut no longer fires";
        EXPECT_TRUE(c.done());
    }
    QGuiApplication::clipboard()->clear();
}

// Every item with a shortcut stays enabled after its command could not run: a disabled item's shortcut
// would not fire again until its menu opened.
TEST_F(EditorMenuShortcutsTest, EveryShortcutStaysEnabledAfterItsCommandCouldNotRun) {
    showActive();
    editor_->focusGraph();
    std::vector<QAction*> impossible;
    for (QAction* item : itemsWithShortcuts()) {
        if (!menus_->canPerformItem(item)) {
            impossible.push_back(item);
        }
    }
    // Nothing is selected and nothing was done yet.
    for (QAction* expected :
         {menus_->undoItem(), menus_->redoItem(), closedItem(menus_->editMenu(), "Copy")}) {
        ASSERT_NE(std::find(impossible.begin(), impossible.end(), expected), impossible.end())
            << expected->text().toStdString();
    }
    for (QAction* item : impossible) {
        SCOPED_TRACE(item->text().toStdString());
        ASSERT_TRUE(type(item->shortcut(), item));
        EXPECT_TRUE(item->isEnabled());
    }
}

// Document Info is titled with the document's name and "Info"; the desktop adds the program's name once.
TEST_F(EditorMenuShortcutsTest, DocumentInfoIsTitledWithTheDocumentsName) {
    showActive();
    editor_->focusGraph();
    ASSERT_TRUE(type(QKeySequence(Qt::CTRL | Qt::Key_I), closedItem(menus_->editMenu(), "Document Info...")));
    ASSERT_TRUE(editor_->documentInfoWindow());
    EXPECT_EQ(editor_->documentInfoWindow()->windowTitle(), "counter_toggle Info");
    EXPECT_TRUE(window_->windowTitle().startsWith("counter_toggle"));
}

} // namespace
