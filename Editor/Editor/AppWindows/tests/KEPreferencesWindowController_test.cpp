#include "AppWindows/KEPreferencesWindowController.h"

#include "AppWindows/KEAboutWindowController.h"
#include "AppWindows/KENSToolbarComponent.h"
#include "AppWindows/KEWelcomeWindowController.h"
#include "AppWindows/tests/KEAppWindowsTestSupport.h"
#include "PatchLibrary/KESharedPatchLibrary.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QVariantAnimation>

#include <algorithm>

namespace {

using kelvo::preferences::KEPreferences;

class PreferencesWindowTest : public keappwindowstest::PreferencesTest {
  protected:
    KESharedPatchLibrary& library() {
        if (!library_) {
            library_ = std::make_unique<KESharedPatchLibrary>(KESharedPatchLibrary::Folders{
                folder_.filePath("resources").toStdString(), folder_.filePath("data").toStdString()});
        }
        return *library_;
    }
    std::unique_ptr<KESharedPatchLibrary> library_;
};

QStringList toolbarTitles(QMainWindow* window) {
    QStringList titles;
    for (QAction* action : window->findChild<QToolBar*>()->actions()) {
        titles << action->text();
    }
    return titles;
}

TEST_F(PreferencesWindowTest, ToolbarOffersFourPanesAndStartsOnGeneral) {
    auto controller = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), library());
    EXPECT_FALSE(controller->isWindowLoaded());
    QMainWindow* window = controller->window();
    EXPECT_EQ(toolbarTitles(window), (QStringList{"General", "Patches", "Viewer", "Systems"}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("General"));
    QStringList sections;
    for (QLabel* label : controller->hostView()->currentPane()->findChildren<QLabel*>("sectionLabel")) {
        sections << label->text();
    }
    EXPECT_EQ(sections, (QStringList{"Appearance:", "Editing:", "Layers:", "Pasting:", "Privacy:"}));
}

TEST_F(PreferencesWindowTest, ExperimentsAreOfferedOnceTheyHaveRows) {
    KEPreferenceCategories categories = KEEditablePreference::editablePreferenceCategoriesByIdentifier();
    categories[KEPreferenceCategoryExperiments] = KEPreferenceCategory::newWithPreferencesBySection(
        {{"Trying", {KEEditablePreference::newWithNameAboutValue("Try it", std::nullopt, QVariant(false),
                                                                 KEPreferenceDisplayStyleCheckbox, {})}}});
    auto controller = KEPreferencesWindowController::newWithEditablePreferences(categories, library());
    EXPECT_EQ(toolbarTitles(controller->window()),
              (QStringList{"General", "Patches", "Viewer", "Systems", "Experiments"}));
    controller->hostView()->toolbarComponent()->toolbarItemAction(KEPreferenceCategoryExperiments);
    ASSERT_NE(controller->hostView()->currentPane(), nullptr);
    EXPECT_NE(controller->hostView()->currentPane()->findChild<QLabel*>("experimentsNotice"), nullptr);
}

TEST_F(PreferencesWindowTest, RowsOtherThanCheckboxesAddNothing) {
    const auto other = KEEditablePreference::newWithNameAboutValue("Other", std::nullopt, QVariant(true), 7, {});
    EXPECT_EQ(KEPreferencesValueComponent::newWithPreference(other), nullptr);
    const auto plain = KEEditablePreference::newWithNameAboutValue("Plain", std::string(), QVariant(true),
                                                                   KEPreferenceDisplayStyleCheckbox, {});
    std::unique_ptr<KEPreferencesValueComponent> row(KEPreferencesValueComponent::newWithPreference(plain));
    ASSERT_NE(row, nullptr);
    // The title alone: an empty explanation adds no label.
    ASSERT_EQ(row->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(row->findChild<QLabel*>()->text(), QStringLiteral("Plain"));
    EXPECT_TRUE(row->findChild<QCheckBox*>()->isChecked());
}

TEST_F(PreferencesWindowTest, CheckboxWritesThePreferenceAtOnce) {
    KEPreferences::setHighlightBackwardsConnections(true);
    auto controller = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), library());
    controller->window();
    controller->hostView()->toolbarComponent()->toolbarItemAction(KEPreferenceCategoryGraph);
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Patches"));
    auto* checkbox = controller->hostView()->currentPane()->findChild<QCheckBox*>();
    ASSERT_NE(checkbox, nullptr);
    EXPECT_EQ(checkbox->accessibleName(), QStringLiteral("Highlight Feedback Connections"));
    EXPECT_TRUE(checkbox->isChecked());
    checkbox->click();
    EXPECT_FALSE(KEPreferences::highlightBackwardsConnections());
    EXPECT_FALSE(checkbox->isChecked());
    // A click on the title toggles the box too.
    auto* title = controller->hostView()->currentPane()->findChild<QLabel*>("preferenceTitle");
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_TRUE(checkbox->isChecked());
    EXPECT_TRUE(KEPreferences::highlightBackwardsConnections());
}

// The pane's width is fixed, so a long title wraps within it instead of being cut.
TEST_F(PreferencesWindowTest, LongTitlesWrapWithinThePane) {
    auto controller = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), library());
    controller->window()->show();
    QWidget* pane = controller->hostView()->currentPane();
    ASSERT_NE(pane, nullptr);
    QCoreApplication::processEvents();
    bool sawTheSketchRow = false;
    for (QLabel* title : pane->findChildren<QLabel*>("preferenceTitle")) {
        SCOPED_TRACE(title->text().toStdString());
        sawTheSketchRow |= title->text().startsWith(QStringLiteral("Prefer layers over images"));
        EXPECT_LE(title->mapTo(pane, QPoint(title->width(), 0)).x(), pane->width());
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    }
    EXPECT_TRUE(sawTheSketchRow);
}

TEST_F(PreferencesWindowTest, PanesAre480WideWithinTheHeightRange) {
    auto controller = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), library());
    controller->window();
    for (const char* identifier : {KEPreferenceCategoryGeneral, KEPreferenceCategoryGraph, KEPreferenceCategoryViewer,
                                   KEPreferenceCategorySystems}) {
        controller->hostView()->toolbarComponent()->toolbarItemAction(identifier);
        const QSize size = controller->hostView()->targetSize();
        EXPECT_EQ(size.width(), 480) << identifier;
        EXPECT_GE(size.height(), 100) << identifier;
        EXPECT_LE(size.height(), 500) << identifier;
        EXPECT_EQ(controller->hostView()->size(), size) << identifier;
    }
}

// Runs the window's resize animation to its end, if one is running.
void finishResize(const KEPreferencesWindowController& controller) {
    if (QVariantAnimation* animation = controller.hostView()->resizeAnimation()) {
        animation->setCurrentTime(animation->duration());
    }
}

TEST_F(PreferencesWindowTest, SwitchingPanesKeepsTheTopEdge) {
    auto controller = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), library());
    QMainWindow* window = controller->window();
    const int top = window->geometry().top();
    controller->hostView()->toolbarComponent()->toolbarItemAction(KEPreferenceCategorySystems);
    finishResize(*controller);
    const int systemsHeight = window->height();
    controller->hostView()->toolbarComponent()->toolbarItemAction(KEPreferenceCategoryGraph);
    finishResize(*controller);
    EXPECT_EQ(window->geometry().top(), top);
    EXPECT_LT(window->height(), systemsHeight);
}

// The first fit is immediate; a later one animates from the old height to the new pane's, top edge kept.
TEST_F(PreferencesWindowTest, SwitchingPanesAnimatesTheWindowsHeight) {
    auto controller = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), library());
    QMainWindow* window = controller->window();
    KEPreferencesWindowHostView* host = controller->hostView();
    EXPECT_EQ(host->resizeAnimation(), nullptr);
    // The window's chrome around the pane (the toolbar) is the same for every pane.
    const int chrome = window->height() - host->targetSize().height();
    const int top = window->geometry().top();
    const int width = window->width();
    struct Step {
        const char* pane;
        bool grows;
    };
    const Step steps[] = {{KEPreferenceCategoryGraph, false}, {KEPreferenceCategoryGeneral, true}};
    for (const Step& step : steps) {
        const int from = window->height();
        host->toolbarComponent()->toolbarItemAction(step.pane);
        const int to = host->targetSize().height() + chrome;
        ASSERT_NE(from, to) << step.pane;
        EXPECT_EQ(to > from, step.grows) << step.pane;
        QVariantAnimation* animation = host->resizeAnimation();
        ASSERT_NE(animation, nullptr) << step.pane;
        EXPECT_EQ(animation->state(), QAbstractAnimation::Running) << step.pane;
        EXPECT_EQ(window->height(), from) << step.pane;
        animation->setCurrentTime(animation->duration() / 2);
        EXPECT_GT(window->height(), std::min(from, to)) << step.pane;
        EXPECT_LT(window->height(), std::max(from, to)) << step.pane;
        EXPECT_EQ(window->geometry().top(), top) << step.pane;
        EXPECT_EQ(window->width(), width) << step.pane;
        animation->setCurrentTime(animation->duration());
        EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped) << step.pane;
        EXPECT_EQ(window->height(), to) << step.pane;
        EXPECT_EQ(window->geometry().top(), top) << step.pane;
        EXPECT_EQ(host->size(), host->targetSize()) << step.pane;
    }
    // A switch that lands on a pane of the height shown changes nothing.
    const QRect before = window->geometry();
    host->toolbarComponent()->toolbarItemAction(KEPreferenceCategoryGeneral);
    EXPECT_EQ(host->resizeAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(window->geometry(), before);
}

// Ctrl+W closes each of the application's windows, as it closes a document's; Escape closes those whose
// closing loses nothing, but not the welcome window, whose closing can end the program.
TEST_F(PreferencesWindowTest, TheApplicationWindowsCloseFromTheKeyboard) {
    {
        QFile licences(folder_.filePath("Licenses.html"));
        ASSERT_TRUE(licences.open(QIODevice::WriteOnly));
        licences.write("<p>LGPL</p>");
    }
    auto preferences = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), library());
    KEWelcomeWindowController welcome;
    KEAboutWindowController about(folder_.path().toStdString());
    KELicensesWindowController licences(folder_.path().toStdString());
    const struct {
        const char* name;
        QWidget* window;
        bool escapeCloses;
    } windows[] = {
        {"preferences", preferences->window(), true},
        {"About", about.window(), true},
        {"licences", licences.window(), true},
        {"welcome", welcome.window(), false},
    };
    for (const auto& row : windows) {
        ASSERT_NE(row.window, nullptr) << row.name;
        for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), Qt::ControlModifier | Qt::Key_W}) {
            SCOPED_TRACE(std::string(row.name) + " " + QKeySequence(key).toString().toStdString());
            row.window->show();
            QApplication::setActiveWindow(row.window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(row.window));
            QTest::keyClick(row.window, key.key(), key.keyboardModifiers());
            const bool closes = key.key() == Qt::Key_W || row.escapeCloses;
            EXPECT_EQ(row.window->isVisible(), !closes);
            row.window->hide();
        }
    }
}

} // namespace
