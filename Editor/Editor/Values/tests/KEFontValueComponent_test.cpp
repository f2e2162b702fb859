// The font editor: the menu's sections (the system font, the installed favoured families, "Other"), the
// check mark on the current face, the label's look and size, a click asking for editing, one menu per
// editing session however often the editor is rebuilt, and the value and end of editing a choice sends.

#include "Values/KEFontValueComponent.h"

#include "SharedViews/KEEditableLabelButton.h"

#include "KEControlValueTestHarness.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Letterset/font_list.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace kelvo::quiltwork;
using namespace kecontroltest;

namespace {

std::vector<KEFontMenuFace> facesOf(const std::string& family) {
    return {{family + "-Regular", "Regular"}, {family + "-Bold", "Bold"}};
}

std::vector<std::string> titlesOf(const std::vector<KEFontMenuFamily>& families) {
    std::vector<std::string> titles;
    for (const KEFontMenuFamily& family : families) {
        titles.push_back(family.title);
    }
    return titles;
}

// The menu's items as text: titles, "-" for separators, "[x]" before a checked item, "(n)" after a
// submenu of n items.
std::vector<std::string> describe(const QMenu& menu) {
    std::vector<std::string> items;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items.push_back("-");
            continue;
        }
        std::string text = (action->isChecked() ? "[x]" : "") + action->text().toStdString();
        if (action->menu() != nullptr) {
            text += "(" + std::to_string(action->menu()->actions().size()) + ")";
        }
        items.push_back(text);
    }
    return items;
}

QMenu* submenu(const QMenu& menu, const QString& title) {
    for (const QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

TEST(KEFontMenuModel, SystemFontThenInstalledFavouritesThenTheOthers) {
    const KEFontMenuModel model = KEFontMenuModelWithFamilies(
        {"Arial", "Roboto", "DejaVu Sans", "Helvetica Neue", "Zapfino"}, &facesOf);
    EXPECT_EQ(model.system.title, "System");
    ASSERT_EQ(model.system.faces.size(), kelvo::letterset::KTSystemFontGetOptions().size());
    for (std::size_t i = 0; i < model.system.faces.size(); ++i) {
        const std::string& option = kelvo::letterset::KTSystemFontGetOptions()[i];
        EXPECT_EQ(model.system.faces[i], (KEFontMenuFace{"System-" + option, option}));
    }
    // Favoured families in the font list's order, not the favoured list's; uninstalled ones absent.
    EXPECT_EQ(titlesOf(model.favoured), (std::vector<std::string>{"Roboto", "Helvetica Neue"}));
    EXPECT_EQ(titlesOf(model.others), (std::vector<std::string>{"Arial", "DejaVu Sans", "Zapfino"}));
    EXPECT_EQ(model.others[0].faces, facesOf("Arial"));
    EXPECT_EQ(KEFavouredFontFamilies().size(), 7u);
}

TEST(KEFontMenuModel, TheInstalledFontsComeFromTheFontList) {
    kelvo::letterset::testing::useTestFonts();
    const KEFontMenuModel model = KEInstalledFontMenuModel();
    EXPECT_TRUE(model.favoured.empty());
    ASSERT_EQ(model.others.size(), 1u);
    EXPECT_EQ(model.others[0].title, "DejaVu Sans");
    EXPECT_EQ(model.others[0].faces,
              (std::vector<KEFontMenuFace>{{"DejaVuSans", "Book"}, {"DejaVuSans-Bold", "Bold"}}));
}

class FontEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        kelvo::dispatch::bindMainQueueToQt(); // the menu pops up from the main queue
    }

    KEEditableLabelButton* mountFont(KEValueRef value, bool editing = false, bool isInput = true) {
        editor_ = harness_.mount(editorArguments(port_, std::move(value), editing, isInput),
                                 &KEFontValueComponent::newWithArguments);
        return harness_.view<KEEditableLabelButton>();
    }
    KEFontValueComponentController* controller() const {
        return dynamic_cast<KEFontValueComponentController*>(editor_->controller());
    }

    EditorHarness harness_;
    std::shared_ptr<const KEPortValueDynamicComponent> editor_;
    KEPortModelRef port_ = makePort(12, KEValueType::String, KEStringSubtype::Font);
};

TEST_F(FontEditorTest, TheMenuChecksOnlyTheCurrentFace) {
    mountFont(KEValue::valueWithString("Roboto-Bold"));
    const KEFontMenuModel model = KEFontMenuModelWithFamilies({"Arial", "Roboto"}, &facesOf);
    std::unique_ptr<QMenu> menu(controller()->createMenu(model, "Roboto-Bold"));
    EXPECT_EQ(describe(*menu), (std::vector<std::string>{"System(9)", "-", "Roboto(2)", "-", "Other(1)"}));
    EXPECT_EQ(describe(*submenu(*menu, "Roboto")), (std::vector<std::string>{"Regular", "[x]Bold"}));
    EXPECT_EQ(describe(*submenu(*submenu(*menu, "Other"), "Arial")),
              (std::vector<std::string>{"Regular", "Bold"}));
    EXPECT_EQ(submenu(*menu, "Roboto")->actions()[1]->data().toString(), "Roboto-Bold");

    // Nothing favoured installed: the two separators meet; a name that is no face checks nothing.
    menu.reset(controller()->createMenu(KEFontMenuModelWithFamilies({"Arial"}, &facesOf), "Futura"));
    EXPECT_EQ(describe(*menu), (std::vector<std::string>{"System(9)", "-", "-", "Other(1)"}));
    for (const QAction* action : submenu(*menu, "System")->actions()) {
        EXPECT_FALSE(action->isChecked());
    }
}

TEST_F(FontEditorTest, ChoosingASystemFaceSendsTheFamilyAndOptionJoined) {
    mountFont(KEValue::valueWithString("System-Bold"));
    std::unique_ptr<QMenu> menu(
        controller()->createMenu(KEFontMenuModelWithFamilies({}, &facesOf), "System-Bold"));
    QMenu* system = submenu(*menu, "System");
    ASSERT_NE(system, nullptr);
    for (QAction* action : system->actions()) {
        if (action->text() == "Heavy") {
            action->trigger();
        }
        EXPECT_EQ(action->isChecked(), action->text() == "Bold");
    }
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"value System-Heavy"}));
}

TEST_F(FontEditorTest, TheLabelShowsTheNameAndIsNeverNarrowerThanNineCharacters) {
    KEEditableLabelButton* label = mountFont(KEValue::valueWithString("A"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "A");
    const double pointSize = editorArguments(port_, nullptr).styling->font->pointSize;
    EXPECT_GE(harness_.layout.size().width, 9 * pointSize);
    EXPECT_EQ(harness_.layout.size().height, 20); // all the height offered
    EXPECT_TRUE(label->isEnabled());
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_TRUE(label->isReadOnly());
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus); // never typed in, so never shown as edited by the focus
    EXPECT_FALSE(label->isShownAsEditing());

    label = mountFont(KEValue::valueWithString("Futura-Bold"), false, false);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(label->text(), "Futura-Bold"); // not installed: still shown
}

TEST_F(FontEditorTest, EditingLooksBlackOnWhite) {
    KEEditableLabelButton* label = mountFont(KEValue::valueWithString("DejaVuSans"), true);
    EXPECT_TRUE(label->editingAppearance());
    EXPECT_EQ(label->currentForegroundColor(), QColor(Qt::black));
    EXPECT_EQ(label->currentBackgroundColor(), QColor(Qt::white));
    controller()->menu()->close();
}

TEST_F(FontEditorTest, AClickAsksForEditing) {
    KEEditableLabelButton* label = mountFont(KEValue::valueWithString("DejaVuSans"));
    harness_.click(label, {10, 5});
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"begin 12"}));
    EXPECT_EQ(controller()->menu(), nullptr);
}

TEST_F(FontEditorTest, TheMenuOpensOncePerEditingSession) {
    mountFont(KEValue::valueWithString("DejaVuSans"), true);
    QMenu* menu = controller()->menu();
    ASSERT_NE(menu, nullptr);
    // The menu pops up on a later turn of the main queue.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            kelvo::dispatch::mainQueue().drain();
            return menu->isVisible();
        },
        5000));
    EXPECT_EQ(describe(*submenu(*submenu(*menu, "Other"), "DejaVu Sans")),
              (std::vector<std::string>{"[x]Book", "Bold"}));

    // Rebuilds while editing (live values, the value just sent) keep the one menu.
    mountFont(KEValue::valueWithString("DejaVuSans"), true);
    mountFont(KEValue::valueWithString("DejaVuSans-Bold"), true);
    EXPECT_EQ(controller()->menu(), menu);

    // Choosing a face: its value, then, once the menu has closed, the end of editing.
    submenu(*submenu(*menu, "Other"), "DejaVu Sans")->actions()[1]->trigger();
    menu->hide();
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"value DejaVuSans-Bold"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"value DejaVuSans-Bold", "end 12"}));

    // Still editing until the host rebuilds: no second menu. A new session gets a new one.
    mountFont(KEValue::valueWithString("DejaVuSans-Bold"), true);
    EXPECT_EQ(controller()->menu(), menu);
    mountFont(KEValue::valueWithString("DejaVuSans-Bold"), false);
    mountFont(KEValue::valueWithString("DejaVuSans-Bold"), true);
    ASSERT_NE(controller()->menu(), nullptr);
    EXPECT_NE(controller()->menu(), menu);
    QCoreApplication::processEvents();
    controller()->menu()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness_.surface.log.back(), "end 12"); // closed without a choice: only the end
    EXPECT_EQ(harness_.surface.sent.size(), 1u);
}

} // namespace
