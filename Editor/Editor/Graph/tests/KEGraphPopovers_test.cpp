// The graph's path bar and find field, its node and port menus, and its information and loop values
// popovers, on a real editor and document.

#include "Graph/KEGraphFindBar.h"
#include "Editor/KEPatchInfoPopover.h"
#include "Graph/KEGraphInfoPopover.h"
#include "Graph/KEGraphLoopValuesPopover.h"
#include "Graph/KEGraphMenus.h"
#include "Graph/KEPatchComponent.h"
#include "Graph/KEPatchEditorViewController.h"

#include "Document/KEDocument.h"
#include "Document/KEUndoManager.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Model/KEPatchEditorData.h"
#include "Operations/KEInsertionModel.h"
#include "Quiltwork/component_layout.h"
#include "PatchPicker/KEPatchInfoMediaPreview.h"
#include "PatchPicker/KEPatchInfoPopoverController.h"
#include "Values/PortConfiguration/KEPortConfigurationPage.h"
#include "Preferences/size_multiplier.h"
#include "Dispatch/main_queue.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "Resources/KEMIDIController.h"
#include "Resources/KEResourceManager.h"

#include "KEGraphEditorFixture.h"
#include "KEGraphViewTestSupport.h"
#include "KEStandInValueEditors.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

using namespace keeditortest;

namespace {

class GraphPopoversTest : public KEGraphEditorFixture {
  protected:
    KEGraphContextMenus& menus() const { return surface()->contextMenus(); }
    // The editor's information popover, which the graph asks for.
    KEPatchInfoPopover& info() const { return editor_->patchInfoPopover(); }
    KEPathBar* pathBar() const { return surface()->findBar()->pathBar(); }
    const KEGraphLayoutSnapshot& snapshot() const { return *surface()->editorView()->hostView()->snapshot(); }

    std::uint64_t id(const std::string& name) const { return subpatchNamed(editor_->currentPatch(), name)->identifier(); }
    KEPoint positionOf(std::uint64_t patch) const {
        return editor_->currentPatch()->findPatchWithIdentifier(patch)->position();
    }

    // A press at a canvas point, as the window would send it.
    void rightPress(QPoint point) { pressButton(point, Qt::RightButton); }
    void leftPress(QPoint point) {
        pressButton(point, Qt::LeftButton);
        QMouseEvent release(QEvent::MouseButtonRelease, point, canvas()->mapToGlobal(point), Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(canvas(), &release);
    }
    void pressButton(QPoint point, Qt::MouseButton button) {
        QWidget* widget = canvas()->childAt(point);
        if (!widget) {
            widget = canvas();
        }
        const QPoint local = widget->mapFrom(canvas(), point);
        QMouseEvent event(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), button, button, {});
        QApplication::sendEvent(widget, &event);
    }
    // The menu entry's action; triggering it runs the command once the menu has closed.
    void choose(const QString& title) {
        QMenu* menu = menus().menu();
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        const auto found = std::ranges::find_if(actions, [&](QAction* action) { return action->text() == title; });
        ASSERT_NE(found, actions.end()) << title.toStdString();
        ASSERT_TRUE((*found)->isEnabled()) << title.toStdString();
        (*found)->trigger();
        menu->close();
        QApplication::processEvents();
        settle();
        layOut();
    }
    // Groups two nodes with the node menu's "Group": the new group's identifier, selected; 0 when none.
    std::uint64_t groupFromTheNodeMenu(std::uint64_t first, std::uint64_t second) {
        editor_->focusGraphPatches({first, second});
        layOut();
        rightPress(pointOnNode(first));
        choose(QStringLiteral("Group"));
        return selection().size() == 1 && selection().front() != first ? selection().front() : 0;
    }
    // The submenu of the node menu with this title, or null.
    QMenu* submenu(const QString& title) const {
        for (QAction* action : menus().menu()->actions()) {
            if (action->menu() && action->text() == title) {
                return action->menu();
            }
        }
        return nullptr;
    }
    // The node menu's action with this title (in the menu itself), or null.
    QAction* action(const QString& title) const {
        const QList<QAction*> actions = menus().menu()->actions();
        const auto found = std::ranges::find_if(actions, [&](QAction* each) { return each->text() == title; });
        return found == actions.end() ? nullptr : *found;
    }
    // The node's component in the graph's layout, or null when the node is not mounted.
    const KEPatchComponent* nodeComponent(std::uint64_t patch) const {
        std::function<const KEPatchComponent*(const kelvo::quiltwork::QWComponentLayout&)> find =
            [&](const kelvo::quiltwork::QWComponentLayout& layout) -> const KEPatchComponent* {
            if (const auto* node = dynamic_cast<const KEPatchComponent*>(layout.component().get())) {
                return node->identifier() == patch ? node : nullptr;
            }
            for (const auto& child : layout.children()) {
                if (const KEPatchComponent* found = find(child.layout)) {
                    return found;
                }
            }
            return nullptr;
        };
        return find(surface()->editorView()->hostView()->currentLayout());
    }
    bool sent(const std::string& name) const {
        return std::ranges::any_of(events_, [&](const CapturedEvent& event) { return event.name == name; });
    }
    QStringList menuTitles() const {
        QStringList titles;
        for (QAction* action : menus().menu()->actions()) {
            if (!action->isSeparator()) {
                titles << action->text();
            }
        }
        return titles;
    }

    // The editor's window with the open popup windows painted where they are on the screen.
    void screenshot(const char* name, std::initializer_list<QWidget*> popups) {
        const char* folder = std::getenv("KELVO_SHOT_DIR");
        if (!folder) {
            return;
        }
        QApplication::processEvents();
        QImage image = editor_->grab().toImage();
        QPainter painter(&image);
        for (QWidget* popup : popups) {
            if (popup && popup->isVisible()) {
                painter.drawPixmap(editor_->mapFromGlobal(popup->mapToGlobal(QPoint())), popup->grab());
            }
        }
        painter.end();
        image.save(QString::fromUtf8(folder) + "/" + name);
    }

};

TEST_F(GraphPopoversTest, ControlFFindsPatchesAndReturnStepsThroughThemSelectingAndScrolling) {
    openShown("math_and_text");
    // Shortcuts reach the active window only.
    editor_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor_.get()));
    surface()->editorView()->setFocus();
    QTest::keyClick(surface()->editorView(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = pathBar()->searchField();
    EXPECT_TRUE(surface()->findBar()->isEditing());
    EXPECT_TRUE(pathBar()->isSearchExpanded());

    QTest::keyClicks(field, "a");
    const KEPatchList expected = editor_->currentPatch()->findSubpatchesMatchingSearchQuery(
        "a", surface()->prototypeNameLookup().get(), nullptr);
    const auto count = static_cast<int>(expected.size());
    ASSERT_GE(count, 3);
    EXPECT_EQ(pathBar()->resultLabel()->text(), QStringLiteral("1 of %1").arg(count));

    // Return steps on: the result is selected and the graph scrolled to it.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(pathBar()->resultLabel()->text(), QStringLiteral("2 of %1").arg(count));
    EXPECT_EQ(selection(), KEIdentifierList{expected[1]->identifier()});
    QTest::keyClick(field, Qt::Key_Return);
    layOut();
    EXPECT_EQ(pathBar()->resultLabel()->text(), QStringLiteral("3 of %1").arg(count));
    const KERect found = *snapshot().frameOfPatch(expected[2]->identifier());
    const KERect visible = surface()->editorView()->visibleRect();
    EXPECT_TRUE(KERectsIntersect(found, visible));
    screenshot("graph-find-bar.png", {});

    // Shift-Return steps back, wrapping from the first to the last.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pathBar()->resultLabel()->text(), QStringLiteral("1 of %1").arg(count));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pathBar()->resultLabel()->text(), QStringLiteral("%1 of %1").arg(count));
    EXPECT_EQ(selection(), KEIdentifierList{expected.back()->identifier()});

    // Escape ends finding: the keys go back to the graph, the query stays shown.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(surface()->findBar()->isEditing());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_TRUE(pathBar()->isSearchExpanded());
    // So does Done, after finding began again with Control-F.
    QTest::keyClick(surface()->editorView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(surface()->findBar()->isEditing());
    EXPECT_TRUE(field->hasFocus());
    QTest::mouseClick(pathBar()->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(surface()->findBar()->isEditing());
    EXPECT_TRUE(surface()->editorView()->hasFocus());
    // The results follow the graph: a deleted result is no longer counted.
    editor_->focusGraphPatches({expected.front()->identifier()});
    editor_->deleteSelection();
    settle();
    EXPECT_TRUE(pathBar()->resultLabel()->text().endsWith(QStringLiteral(" of %1").arg(count - 1)))
        << pathBar()->resultLabel()->text().toStdString();
    editor_->undo();
    settle();
    // Blanks only clear the results.
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, "  ");
    EXPECT_FALSE(pathBar()->resultLabel()->isVisible());
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphPopoversTest, WhileFindingTheResultsTakeTheSearchColourAndTheCurrentOneIsOutlined) {
    openShown("math_and_text");
    const KEPatchList expected = editor_->currentPatch()->findSubpatchesMatchingSearchQuery(
        "text", surface()->prototypeNameLookup().get(), nullptr);
    ASSERT_GE(expected.size(), 2u);
    const std::uint64_t other = id("#TEST_progress");
    ASSERT_TRUE(std::ranges::none_of(expected, [&](const KEPatchModelRef& patch) { return patch->identifier() == other; }));
    EXPECT_NE(nodeComponent(expected[0]->identifier())->patchColor(), KEPatchColorSearchResult);

    surface()->findBar()->beginFinding();
    QTest::keyClicks(pathBar()->searchField(), "text");
    layOut();
    const KEGraphSearchHighlight& shown = surface()->editorView()->hostView()->searchHighlight();
    EXPECT_TRUE(shown.searching);
    ASSERT_EQ(shown.results.size(), expected.size());
    EXPECT_EQ(shown.current, expected[0]->identifier());
    for (const KEPatchModelRef& patch : expected) {
        if (const KEPatchComponent* node = nodeComponent(patch->identifier())) {
            EXPECT_EQ(node->patchColor(), KEPatchColorSearchResult) << patch->name();
        }
    }
    ASSERT_NE(nodeComponent(other), nullptr);
    EXPECT_NE(nodeComponent(other)->patchColor(), KEPatchColorSearchResult);

    // Return makes the next result the current one.
    QTest::keyClick(pathBar()->searchField(), Qt::Key_Return);
    layOut();
    EXPECT_EQ(surface()->editorView()->hostView()->searchHighlight().current, expected[1]->identifier());
    ASSERT_NE(nodeComponent(expected[1]->identifier()), nullptr);
    EXPECT_EQ(nodeComponent(expected[1]->identifier())->patchColor(), KEPatchColorSearchResult);
    screenshot("graph-find-highlight.png", {});

    // Done ends finding: every node has its own colour again.
    QTest::mouseClick(pathBar()->doneButton(), Qt::LeftButton);
    layOut();
    EXPECT_EQ(surface()->editorView()->hostView()->searchHighlight(), KEGraphSearchHighlight{});
    EXPECT_NE(nodeComponent(expected[1]->identifier())->patchColor(), KEPatchColorSearchResult);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphPopoversTest, AlignFromTheNodeMenuLinesUpTheSelectionAsOneStep) {
    openShown("math_and_text");
    const std::uint64_t first = id("#TEST_add_float");
    const std::uint64_t second = id("#TEST_progress");
    const KEPoint secondBefore = positionOf(second);
    ASSERT_NE(positionOf(first).x, secondBefore.x);
    editor_->focusGraphPatches({first, second});
    layOut();

    rightPress(pointOnNode(first));
    ASSERT_NE(menus().menu(), nullptr);
    EXPECT_TRUE(menus().menu()->isVisible());
    // The right press keeps a selection that holds the node.
    EXPECT_EQ(selection(), (KEIdentifierList{first, second}));
    EXPECT_TRUE(menuTitles().contains(QStringLiteral("Align Left")));
    screenshot("graph-node-menu.png", {menus().menu()});

    const double left = std::min(positionOf(first).x, secondBefore.x);
    choose(QStringLiteral("Align Left"));
    EXPECT_EQ(positionOf(first).x, left);
    EXPECT_EQ(positionOf(second).x, left);
    EXPECT_EQ(positionOf(second).y, secondBefore.y);

    ASSERT_TRUE(undoManager()->canUndo());
    editor_->undo();
    settle();
    EXPECT_EQ(positionOf(second), secondBefore);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphPopoversTest, ARightPressOnAnUnselectedNodeSelectsItAloneAndDeleteRemovesIt) {
    openShown("math_and_text");
    const std::uint64_t first = id("#TEST_add_float");
    const std::uint64_t second = id("#TEST_progress");
    editor_->focusGraphPatches({first});
    layOut();
    rightPress(pointOnNode(second));
    EXPECT_EQ(selection(), KEIdentifierList{second});
    // One node: its information, no aligning.
    const QList<QAction*> actions = menus().menu()->actions();
    for (QAction* action : actions) {
        if (action->text().startsWith(QStringLiteral("Align "))) {
            EXPECT_FALSE(action->isEnabled());
        }
        if (action->text() == QStringLiteral("Info...")) {
            EXPECT_TRUE(action->isEnabled());
        }
    }
    choose(QStringLiteral("Delete"));
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(second), nullptr);
    editor_->undo();
    settle();
    EXPECT_NE(editor_->currentPatch()->findPatchWithIdentifier(second), nullptr);
}

TEST_F(GraphPopoversTest, RenameFromTheNodeMenuOpensTheTitleFieldAndTheNameIsOneStep) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_progress");
    rightPress(pointOnNode(node));
    choose(QStringLiteral("Rename"));
    QLineEdit* field = surface()->titleEditor();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("#TEST_progress"));
    field->setText(QStringLiteral("Halfway"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(node)->name(), "Halfway");
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(node)->name(), "#TEST_progress");
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphPopoversTest, GroupAndUngroupFromTheNodeMenuAreOneStepEachWithTheirEvents) {
    openShown("math_and_text");
    const std::uint64_t first = id("#TEST_add_float");
    const std::uint64_t second = id("#TEST_progress");
    events_.clear();
    const std::uint64_t group = groupFromTheNodeMenu(first, second);
    ASSERT_NE(group, 0u);
    EXPECT_TRUE(sent("patchGrouped"));
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(first), nullptr);

    rightPress(pointOnNode(group));
    ASSERT_NE(action(QStringLiteral("Ungroup")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("Ungroup"))->isEnabled());
    choose(QStringLiteral("Ungroup"));
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(group), nullptr);
    EXPECT_NE(editor_->currentPatch()->findPatchWithIdentifier(first), nullptr);
    EXPECT_NE(editor_->currentPatch()->findPatchWithIdentifier(second), nullptr);
    EXPECT_TRUE(sent("patchUngrouped"));

    // A plain patch does not come apart.
    editor_->focusGraphPatch(first);
    layOut();
    rightPress(pointOnNode(first));
    EXPECT_FALSE(action(QStringLiteral("Ungroup"))->isEnabled());
    menus().menu()->close();

    editor_->undo();
    settle();
    EXPECT_NE(editor_->currentPatch()->findPatchWithIdentifier(group), nullptr);
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(group), nullptr);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphPopoversTest, TheTypeSubmenuOffersTheLibraryVariantsAndChangesTheTypeAsOneStep) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const KEPatchModelRef before = editor_->currentPatch()->findPatchWithIdentifier(node);
    ASSERT_EQ(before->typeVariant(), KEValueType::Float);
    rightPress(pointOnNode(node));
    QMenu* types = submenu(QStringLiteral("Type"));
    ASSERT_NE(types, nullptr);
    const QList<QAction*> offered = types->actions();
    ASSERT_GE(offered.size(), 2);
    // Its own type is checked and not offered again.
    const QString own = QString::fromUtf8(std::string(*NSStringFromKEValueType(KEValueType::Float, 0)));
    for (QAction* each : offered) {
        EXPECT_EQ(each->isChecked(), each->text() == own) << each->text().toStdString();
        EXPECT_EQ(each->isEnabled(), each->text() != own) << each->text().toStdString();
    }
    const QString integer = QString::fromUtf8(std::string(*NSStringFromKEValueType(KEValueType::Integer, 0)));
    const auto found = std::ranges::find_if(offered, [&](QAction* each) { return each->text() == integer; });
    ASSERT_NE(found, offered.end());
    (*found)->trigger();
    menus().menu()->close();
    QApplication::processEvents();
    settle();
    const KEPatchModelRef after = subpatchNamed(editor_->currentPatch(), "#TEST_add_float");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->typeVariant(), KEValueType::Integer);
    EXPECT_EQ(after->inputs().size(), before->inputs().size());

    editor_->undo();
    settle();
    EXPECT_EQ(subpatchNamed(editor_->currentPatch(), "#TEST_add_float")->typeVariant(), KEValueType::Float);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphPopoversTest, PortsAreAddedAndRemovedWithinTheRangeEachAsOneStep) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    // The patch takes between its present count and one more input.
    const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
    const KEPatchModelRef patch = model->patch()->findPatchWithIdentifier(node);
    const std::size_t count = patch->inputs().size();
    KEPatchEditorData::Fields fields = patch->editorData()->fields();
    fields.inputCountMin = static_cast<std::int64_t>(count);
    fields.inputCountMax = static_cast<std::int64_t>(count + 1);
    editor_->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelByReplacingPatch(
        *patch, patch->modelByApplyingEditorData(KEPatchEditorData::editorDataWithFields(fields)))));
    settle();
    undoManager()->removeAllActions();
    layOut();
    const auto inputs = [&] { return editor_->currentPatch()->findPatchWithIdentifier(node)->inputs().size(); };

    rightPress(pointOnNode(node));
    EXPECT_FALSE(action(QStringLiteral("Remove Input"))->isEnabled());
    EXPECT_EQ(action(QStringLiteral("Add Output")), nullptr);
    choose(QStringLiteral("Add Input"));
    EXPECT_EQ(inputs(), count + 1);

    rightPress(pointOnNode(node));
    EXPECT_FALSE(action(QStringLiteral("Add Input"))->isEnabled());
    screenshot("graph-node-menu-counts.png", {menus().menu()});
    choose(QStringLiteral("Remove Input"));
    EXPECT_EQ(inputs(), count);
    // At the minimum a command that reaches it anyway changes nothing.
    menus().performNodeCommand(KEGraphMenuCommand::RemoveInput, node);
    settle();
    EXPECT_EQ(inputs(), count);

    editor_->undo();
    settle();
    EXPECT_EQ(inputs(), count + 1);
    editor_->undo();
    settle();
    EXPECT_EQ(inputs(), count);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphPopoversTest, ThePortMenuDisconnectsAFedInputAsOneStepAndLearnsMIDI) {
    openShown("math_and_text");
    const KEPatchModelRef& patch = editor_->currentPatch();
    ASSERT_FALSE(patch->connections().empty());
    const KEConnectionModel wire = patch->connections().front();
    const KEGraphPortDot* dot = snapshot().dotForPort(wire.toPort(), true);
    ASSERT_NE(dot, nullptr);
    const KEGraphPortDot input = *dot;

    rightPress(QPoint(static_cast<int>(std::lround(input.centre.x)), static_cast<int>(std::lround(input.centre.y))));
    ASSERT_NE(menus().menu(), nullptr);
    EXPECT_EQ(menuTitles(), (QStringList{"Learn MIDI", "Forget MIDI", "Disconnect", "Publish"}));
    choose(QStringLiteral("Disconnect"));
    const auto into = [&] {
        return std::ranges::count_if(editor_->currentPatch()->connections(),
                                     [&](const KEConnectionModel& c) { return c.toPort() == input.port; });
    };
    EXPECT_EQ(into(), 0);
    editor_->undo();
    settle();
    EXPECT_EQ(into(), 1);
    EXPECT_FALSE(undoManager()->canUndo());

    layOut();
    menus().showPortMenu(input, QPoint(10, 10));
    choose(QStringLiteral("Learn MIDI"));
    EXPECT_TRUE(surface()->midiLearning());
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->selectedPort(), input.port);
}

TEST_F(GraphPopoversTest, TheInfoPopoverOfAGroupMergesEachEditAsOneStepAndFollowsUndo) {
    openShown("math_and_text");
    const std::uint64_t group = groupFromTheNodeMenu(id("#TEST_add_float"), id("#TEST_progress"));
    ASSERT_NE(group, 0u);
    ASSERT_FALSE(editor_->currentPatch()->findPatchWithIdentifier(group)->subpatches().empty());
    undoManager()->removeAllActions();
    events_.clear();

    rightPress(pointOnNode(group));
    choose(QStringLiteral("Info..."));
    KEPatchInfoPopover& info = this->info();
    ASSERT_NE(info.popover(), nullptr);
    EXPECT_TRUE(info.popover()->isVisible());
    KEPatchInfoPopoverController* content = info.controller();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->editable());
    EXPECT_EQ(content->popoverDelegate(), static_cast<KEPatchInfoPopoverDelegate*>(&menus().infoPopover()));
    EXPECT_EQ(content->tabs()->currentIndex(), KEPatchInfoPopoverController::portSetup);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().name, "patchInfoOpened");
    EXPECT_EQ(events_.back().properties["editable"], "true");
    screenshot("graph-info-popover.png", {info.popover()});

    const std::string before = editor_->currentPatch()->findPatchWithIdentifier(group)->name();
    content->selectTab(KEPatchInfoPopoverController::patchSetup);
    content->nameField()->setFocus();
    content->nameField()->end(false);
    QTest::keyClicks(content->nameField(), "AB");
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(group)->name(), before + "AB");
    // The popover shows the merged patch.
    EXPECT_EQ(content->patchModel()->name(), before + "AB");

    // One step per edit: one undo takes back the last letter only, and the popover follows.
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(group)->name(), before + "A");
    EXPECT_EQ(content->nameField()->text().toStdString(), before + "A");
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(group)->name(), before);
    EXPECT_FALSE(undoManager()->canUndo());

    // The documentation lands in the patch's library information.
    content->selectTab(KEPatchInfoPopoverController::documentation);
    content->documentationField()->setPlainText(QStringLiteral("Adds."));
    settle();
    EXPECT_EQ(KEPatchInfoPopoverController::libraryInfoValue(*editor_->currentPatch()->findPatchWithIdentifier(group),
                                                             "about"),
              "Adds.");

    // An edit of a patch deeper in the current patch merges where it lies, as the port setup's edits do.
    const KEPatchModelRef inner = editor_->currentPatch()->findPatchWithIdentifier(group)->subpatches().front();
    menus().infoPopover().patchInfoPopoverDidUpdatePatch(inner->modelByChangingName("Inner"));
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchRecursivelyWithIdentifier(inner->identifier())->name(), "Inner");

    // Deleting the patch closes its popover.
    editor_->focusGraphPatches({group});
    editor_->deleteSelection();
    settle();
    QApplication::processEvents();
    EXPECT_EQ(info.shownPatch(), 0u);
}

// The port setup's media wells go through the editor: its pasted types, its origin scale for pasted images
// and its resource manager, which makes the resource and sends it to the engine before the default is set.
TEST_F(GraphPopoversTest, ThePortSetupSetsAMediaDefaultThroughTheEditorsResources) {
    openShown("math_and_text");
    const std::uint64_t group = groupFromTheNodeMenu(id("#TEST_add_float"), id("#TEST_progress"));
    ASSERT_NE(group, 0u);
    menus().infoPopover().showForPatch(group);
    KEPatchInfoPopoverController* content = info().controller();
    ASSERT_NE(content, nullptr);
    KEPortConfigurationPage* page = content->portPage();
    ASSERT_NE(page, nullptr);
    const std::size_t inputs = editor_->currentPatch()->findPatchWithIdentifier(group)->inputs().size();
    page->addInputClicked();
    settle();
    ASSERT_EQ(editor_->currentPatch()->findPatchWithIdentifier(group)->inputs().size(), inputs + 1);
    page->portConfigurationInspectorDidEditType(nullptr, KEValueType::Image, 0);
    settle();
    const auto port = [&] { return editor_->currentPatch()->findPatchWithIdentifier(group)->inputs().back(); };
    ASSERT_EQ(port()->type(), KEValueType::Image);
    EXPECT_EQ(page->validPastedDataContentTypesForMediaPreview(), editor_->validPastedDataContentTypes());

    const auto resources = std::dynamic_pointer_cast<KEResourceManager>(surface()->resourceManager());
    ASSERT_TRUE(resources);
    // A pasted PNG was drawn at the device's scale, as the editor's paste takes it.
    const double deviceScale = resources->deviceScreenScale();
    ASSERT_NE(deviceScale, 1.0);
    QImage image(12, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    page->mediaPreviewWasUpdatedWithData(std::make_shared<const KEData>(png.begin(), png.end()),
                                         page->validPastedDataContentTypesForMediaPreview().front(), "Paste.png", 0);
    const auto mediaDefault = [&]() -> std::uint64_t {
        const KEValueRef value = port()->defaultValue();
        return value && value->type() == KEValueType::Image ? value->opaqueValue() : 0;
    };
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return mediaDefault() != 0; }));
    const std::uint64_t pasted = mediaDefault();
    const KEResourceInfoRef pastedInfo = resources->resourceInfoForOpaque(pasted);
    ASSERT_TRUE(pastedInfo);
    EXPECT_EQ(pastedInfo->scale(), deviceScale);
    EXPECT_EQ(pastedInfo->size().width, 12);

    // A file dropped on the well replaces it.
    const std::filesystem::path path = folder_.path() / "tall.png";
    ASSERT_TRUE(QImage(5, 9, QImage::Format_ARGB32).save(QString::fromStdString(path.string()), "PNG"));
    page->mediaPreviewWasUpdatedWithURL(path.string(), 0);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return mediaDefault() != pasted && mediaDefault() != 0; }));
    const KEResourceInfoRef fileInfo = resources->resourceInfoForOpaque(mediaDefault());
    ASSERT_TRUE(fileInfo);
    EXPECT_EQ(fileInfo->size().height, 9);
    EXPECT_EQ(page->mediaError(), nullptr);
}

TEST_F(GraphPopoversTest, TheInfoPopoverOfALibraryPatchIsItsReadOnlyDocumentation) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    menus().infoPopover().showForPatch(node);
    KEPatchInfoPopoverController* content = info().controller();
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->editable());
    EXPECT_EQ(content->tabs(), nullptr);
    // Showing another replaces the first.
    const QPointer<QWidget> first = info().controller();
    ASSERT_TRUE(snapshot().frameOfPatch(id("#TEST_progress")));
    menus().infoPopover().showForPatch(id("#TEST_progress"));
    EXPECT_EQ(info().shownPatch(), id("#TEST_progress"));
    QApplication::processEvents();
    EXPECT_TRUE(!first);
    EXPECT_TRUE(info().popover()->isVisible());
    EXPECT_EQ(info().shownPatch(), id("#TEST_progress"));
    // The document closing closes the popovers and the menu.
    menus().loopValuesPopover().showForPatch(node);
    rightPress(pointOnNode(node));
    KEGraphContextMenus& graphMenus = menus();
    ASSERT_NE(graphMenus.menu(), nullptr);
    editor_->invalidate();
    QApplication::processEvents();
    EXPECT_EQ(info().popover(), nullptr);
    EXPECT_EQ(graphMenus.loopValuesPopover().popover(), nullptr);
    EXPECT_EQ(graphMenus.menu(), nullptr);
}

TEST_F(GraphPopoversTest, AComponentOfTheSystemBeingMadeIsEditableInItsMakersComposition) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    // The patch as a component of the system "com.acme.kit" lists it.
    const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
    const KEPatchModelRef component =
        editor_->currentPatch()->findPatchWithIdentifier(node)->modelByChangingPrototype("com.acme.kit.Adder");
    editor_->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelWithUpdate(component)));
    settle();
    layOut();

    // Outside a system maker the patch is a library patch like any other: read-only.
    menus().infoPopover().showForPatch(node);
    ASSERT_NE(info().controller(), nullptr);
    EXPECT_FALSE(info().controller()->editable());
    info().close();
    QApplication::processEvents();

    // In the maker's folder, the maker's identifier is read (answering later) and the component is the
    // maker's to edit, its identifier shown after the system's prefix.
    int lookups = 0;
    KEDocument::setSystemMakerIdentifierLookup(
        [&lookups](const std::filesystem::path&, KEDocument::SystemIdentifierCompletion completion) {
            ++lookups;
            kelvo::dispatch::mainQueue().async([completion] { completion(std::string("com.acme.kit")); });
        });
    document_->setSystemMakerURL(folder_.path() / "Kit.lattix-system-maker");
    menus().infoPopover().showForPatch(node);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return info().controller() != nullptr; }));
    KEPatchInfoPopoverController* content = info().controller();
    EXPECT_TRUE(content->editable());
    ASSERT_NE(content->tabs(), nullptr);
    content->selectTab(KEPatchInfoPopoverController::patchSetup);
    const auto* prefix = content->findChild<QLabel*>(QStringLiteral("prototype-prefix"));
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->text(), "com.acme.kit.");
    ASSERT_NE(content->identifierField(), nullptr);
    EXPECT_EQ(content->identifierField()->text(), "Adder");
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().name, "patchInfoOpened");
    EXPECT_EQ(events_.back().properties["editable"], "true");
    // A second popover takes the identifier the document keeps.
    menus().infoPopover().showForPatch(node);
    EXPECT_NE(info().controller(), nullptr);
    EXPECT_EQ(lookups, 1);
    KEDocument::setSystemMakerIdentifierLookup({});
}

TEST_F(GraphPopoversTest, AnImageOrVideoPatchShowsTheMediaOfItsFirstInputSizedAfterIt) {
    open("");
    editor_->show();
    const std::filesystem::path path = folder_.path() / "wide.png";
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    const auto resources = std::dynamic_pointer_cast<KEResourceManager>(surface()->resourceManager());
    ASSERT_TRUE(resources);
    // Resources the engine holds already, as a loaded document has them.
    resources->addResourcesAlreadyInEngine(
        {KEResourceInfo::newWithOpaque(77, KEResourceType::Image, 0, {60, 40}, 1, 0, "wide", std::nullopt,
                                       {{KEResourceURLType::File, path.string()}}),
         KEResourceInfo::newWithOpaque(78, KEResourceType::Video, 0, {200, 400}, 1, 2, "clip", std::nullopt,
                                       {{KEResourceURLType::File, "/nowhere/clip.mov"}})});
    const KEPatchModelRef photo = kegraphtest::makeNode(900, {2, 2}, 1, 1, "Photo", "builtin.image");
    const KEPatchModelRef movie = kegraphtest::makeNode(901, {2, 12}, 1, 1, "Movie", "builtin.video");
    const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
    KEPatchList subpatches = model->patch()->subpatches();
    subpatches.push_back(photo);
    subpatches.push_back(movie);
    editor_->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelWithSubpatches(subpatches)));
    settle();
    layOut();
    editor_->setValue(KEValue::valueWithImage(KEImageFromBitmap(image, nullptr), 77), photo->firstInputPortID());
    editor_->setValue(KEValue::valueWithVideoPreviewImage(KEImageFromBitmap(image, nullptr), 78),
                      movie->firstInputPortID());
    const auto opaque = [&](std::uint64_t port) {
        const KEValueRef value = editor_->valueForPort(port);
        return value ? value->opaqueValue() : 0;
    };
    ASSERT_TRUE(kedocumenttest::runUntil(
        [&] { return opaque(photo->firstInputPortID()) == 77 && opaque(movie->firstInputPortID()) == 78; }));
    const double scale = kelvo::preferences::KESizeMultiplier();
    const auto points = [&](double width, double height) {
        return QSize(static_cast<int>(std::lround(width * scale)), static_cast<int>(std::lround(height * scale)));
    };

    menus().infoPopover().showForPatch(photo->identifier());
    const KEPatchInfoMediaPreview* preview = info().mediaPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_FALSE(preview->image().isNull());
    EXPECT_EQ(preview->image().pixelColor(5, 5), QColor(Qt::blue));
    // A small image keeps its size; the aspect is kept.
    EXPECT_EQ(preview->size(), points(60, 40));
    screenshot("graph-image-preview.png", {info().popover()});

    menus().infoPopover().showForPatch(movie->identifier());
    preview = info().mediaPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->player(), nullptr);
    EXPECT_EQ(preview->player()->source(), QUrl::fromLocalFile(QStringLiteral("/nowhere/clip.mov")));
    EXPECT_EQ(preview->player()->audioOutput(), nullptr);
    EXPECT_EQ(preview->size(), points(200, 400));
}

TEST_F(GraphPopoversTest, ThePathBarShowsTheGroupsEnteredAndItsButtonsLeaveThem) {
    openShown("math_and_text");
    EXPECT_EQ(pathBar()->items().size(), 1u);
    EXPECT_FALSE(pathBar()->rootButton()->isEnabled());
    const std::uint64_t grouped = groupFromTheNodeMenu(id("#TEST_add_float"), id("#TEST_progress"));
    const KEPatchModelRef group = editor_->currentPatch()->findPatchWithIdentifier(grouped);
    ASSERT_TRUE(group);
    editor_->enterPatchGroup(group);
    layOut();
    ASSERT_EQ(pathBar()->items().size(), 2u);
    EXPECT_EQ(pathBar()->items().back().identifier, group->identifier());
    EXPECT_EQ(pathBar()->items().back().title, group->name());
    ASSERT_EQ(pathBar()->entryButtons().size(), 1u);
    EXPECT_FALSE(pathBar()->entryButtons().front()->isEnabled());
    EXPECT_TRUE(pathBar()->rootButton()->isEnabled());

    // A group inside it: the enclosing group's entry leaves the inner one.
    const std::uint64_t inner = groupFromTheNodeMenu(id("#TEST_add_float"), id("#TEST_progress"));
    ASSERT_NE(inner, 0u);
    editor_->enterPatchGroup(editor_->currentPatch()->findPatchWithIdentifier(inner));
    layOut();
    ASSERT_EQ(pathBar()->items().size(), 3u);
    ASSERT_EQ(pathBar()->entryButtons().size(), 2u);
    EXPECT_TRUE(pathBar()->entryButtons()[0]->isEnabled());
    EXPECT_FALSE(pathBar()->entryButtons()[1]->isEnabled());
    QTest::mouseClick(pathBar()->entryButtons()[0], Qt::LeftButton);
    layOut();
    EXPECT_EQ(editor_->currentPatch()->identifier(), group->identifier());
    EXPECT_EQ(pathBar()->items().size(), 2u);

    QTest::mouseClick(pathBar()->rootButton(), Qt::LeftButton);
    layOut();
    EXPECT_EQ(editor_->currentPatch()->identifier(), editor_->root()->identifier());
    EXPECT_EQ(pathBar()->items().size(), 1u);
}

TEST_F(GraphPopoversTest, TheLoopBadgeShowsTheLoopsValuesAndARowChoosesTheShownIndex) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const KEPatchModelRef patch = editor_->currentPatch()->findPatchWithIdentifier(node);
    ASSERT_FALSE(patch->outputs().empty());
    const std::uint64_t output = patch->outputs().front()->identifier();

    // The node, selected, loops three times.
    editor_->focusGraphPatch(node);
    layOut();
    KEGraphProps::Fields fields;
    fields.focus = editor_->focus();
    fields.loopCounts = std::make_shared<const std::map<std::uint64_t, std::int64_t>>(
        std::map<std::uint64_t, std::int64_t>{{node, 3}});
    surface()->setProps(KEGraphProps::make(fields));
    surface()->forceComponentUpdateIfNeeded();
    QApplication::processEvents();

    rightPress(pointOnNode(node));
    EXPECT_TRUE(menuTitles().contains(QStringLiteral("Loop Values...")));
    menus().menu()->close();

    // A press on the badge opens the popover; one beside it on the title does not.
    KEGraphLoopValuesPopover& loops = menus().loopValuesPopover();
    const auto badge = menus().loopBadgeFrame(node);
    ASSERT_TRUE(badge);
    const QPoint onBadge(static_cast<int>(badge->origin.x + badge->size.width / 2),
                         static_cast<int>(badge->origin.y + badge->size.height / 2));
    leftPress(onBadge - QPoint(static_cast<int>(badge->size.width), 0));
    EXPECT_EQ(loops.popover(), nullptr);
    events_.clear();
    leftPress(onBadge);
    ASSERT_NE(loops.popover(), nullptr);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_.front().name, "patchPopoverOpened");
    EXPECT_EQ(events_.front().properties["prototype"], patch->prototype());
    EXPECT_EQ(loops.shownPatch(), node);
    EXPECT_EQ(loops.observedPort(), output);
    // Every shown port can be chosen, the output first, under the name the node shows.
    ASSERT_EQ(loops.portChooser()->count(), static_cast<int>(patch->outputs().size() + patch->inputs().size()));
    EXPECT_EQ(loops.portChooser()->itemText(0), QStringLiteral("Output"));
    EXPECT_EQ(document_->modelController()->fullLoopPorts(), KEIdentifierSet{output});

    const auto values = std::make_shared<const KEFullLoopValues>(KEFullLoopValues{
        {output, {KEValue::valueWithFloat(1.5f), KEValue::valueWithFloat(2), KEValue::valueWithFloat(4.25f)}}});
    surface()->setObservedLoopValues(values);
    ASSERT_EQ(loops.valueList()->count(), 3);
    EXPECT_EQ(loops.valueList()->item(0)->text().left(3), QStringLiteral("0: "));
    EXPECT_TRUE(loops.valueList()->item(2)->text().startsWith(QStringLiteral("2: 4.2")));
    loops.valueList()->setCurrentRow(2);
    EXPECT_EQ(document_->modelController()->loopIndex(), 2u);
    screenshot("graph-loop-values.png", {loops.popover()});

    loops.close();
    QApplication::processEvents();
    EXPECT_TRUE(document_->modelController()->fullLoopPorts().empty());
}

TEST(KEGraphLoopValuesRows, EachValueIsNumberedAndAMissingOneIsADash) {
    const KEPortModelRef port = KEPortModel::modelWithName(
        "Out", 7, 0, KETypeInfo::typeInfoWithType(KEValueType::Float), KEValue::defaultValueWithType(KEValueType::Float, 0),
        nullptr);
    const auto rows =
        KEGraphLoopValuesPopover::rowsForValues({KEValue::valueWithFloat(1), nullptr, KEValue::valueWithFloat(0.5f)}, *port);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "0: 1");
    EXPECT_EQ(rows[1], "1: -");
    EXPECT_EQ(rows[2], "2: 0.5");
}

} // namespace
