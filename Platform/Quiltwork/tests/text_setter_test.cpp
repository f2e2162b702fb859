// The text attribute of a line edit that a new version of its component mounts again: the same text is not
// set again, so a field being typed in keeps its caret and selection. The same goes for a text applied to
// the mounted view in place, which the next mount then compares with.

#include "Quiltwork/component.h"
#include "Quiltwork/mount.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

namespace kelvo::quiltwork {
namespace {

QWComponentRef field(const std::string& text) {
    static const QWViewClass lineEdit("TestLineEdit", [] { return new QLineEdit; });
    return QWComponent::newWithView(
        {lineEdit, {{QWViewAttribute("setStringValue:"), text}}},
        {.width = QWRelativeDimension::points(100), .height = QWRelativeDimension::points(20)});
}

TEST(TextSetter, TheTextAlreadyShownIsNotSetAgain) {
    QWidget root;
    root.resize(200, 40);
    QWMountedComponents mounted;
    const auto show = [&](const std::string& text) {
        const QWComponentRef component = field(text);
        mounted = QWMountComponentLayout(component->layoutThatFits(QWSizeRange::unconstrained(), {200, 40}),
                                         &root, mounted, nullptr);
    };
    show("12");
    auto* edit = root.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "12");

    // The user types a 3 in the middle; the component comes back with the text the field already shows.
    edit->setCursorPosition(1);
    edit->insert("3");
    ASSERT_EQ(edit->text(), "132");
    show("132");
    EXPECT_EQ(edit->cursorPosition(), 2);
    edit->setSelection(0, 2);
    show("132");
    EXPECT_EQ(edit->selectedText(), "13");

    // Another text is set.
    show("7");
    EXPECT_EQ(edit->text(), "7");
    QWUnmountComponents(mounted);
}

TEST(TextSetter, ATextAppliedInPlaceIsWhatTheNextMountComparesWith) {
    const QWViewAttribute stringValue("setStringValue:");
    QWidget root;
    root.resize(200, 40);
    const QWComponentRef first = field("12");
    QWMountedComponents mounted =
        QWMountComponentLayout(first->layoutThatFits(QWSizeRange::unconstrained(), {200, 40}), &root, {}, nullptr);
    auto* edit = root.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);

    EXPECT_TRUE(QWApplyMountedViewAttribute(*first, stringValue, std::string("40")));
    EXPECT_EQ(edit->text(), "40");
    // The same text again is not set: the caret stays.
    edit->setCursorPosition(1);
    EXPECT_TRUE(QWApplyMountedViewAttribute(*first, stringValue, std::string("40")));
    EXPECT_EQ(edit->cursorPosition(), 1);

    // A new version with the text the first was built with: the view shows 40, so 12 is set.
    const QWComponentRef second = field("12");
    mounted = QWMountComponentLayout(second->layoutThatFits(QWSizeRange::unconstrained(), {200, 40}), &root,
                                     mounted, nullptr);
    EXPECT_EQ(root.findChild<QLineEdit*>(), edit);
    EXPECT_EQ(edit->text(), "12");

    // Only the component mounted on the view now applies there.
    EXPECT_FALSE(QWApplyMountedViewAttribute(*first, stringValue, std::string("5")));
    EXPECT_FALSE(QWApplyMountedViewAttribute(*field("5"), stringValue, std::string("5")));
    EXPECT_EQ(edit->text(), "12");
    QWUnmountComponents(mounted);
    EXPECT_FALSE(QWApplyMountedViewAttribute(*second, stringValue, std::string("5")));
}

} // namespace
} // namespace kelvo::quiltwork
