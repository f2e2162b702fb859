// The text attribute of a line edit that a new version of its component mounts again: the same text is not
// set again, so a field being typed in keeps its caret and selection.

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

} // namespace
} // namespace kelvo::quiltwork
