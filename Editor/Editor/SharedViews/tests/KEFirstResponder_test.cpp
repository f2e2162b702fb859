// ke_isFirstResponder: plain views hold the focus only themselves; text fields also through the editor
// inside them; nothing without a window.

#include "SharedViews/KEFirstResponder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace {

class FirstResponderTest : public ::testing::Test {
  protected:
    // Shown once its children are there: children added to a shown window stay hidden.
    void show() {
        window_.resize(200, 100);
        window_.show();
    }

    QWidget window_;
};

TEST_F(FirstResponderTest, AViewHoldsTheFocusWhenItIsTheWindowsFocusWidget) {
    auto* view = new QWidget(&window_);
    view->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QWidget(&window_);
    other->setFocusPolicy(Qt::StrongFocus);
    show();
    view->setFocus();
    EXPECT_TRUE(ke_isFirstResponder(view));
    EXPECT_FALSE(ke_isFirstResponder(other));
}

TEST_F(FirstResponderTest, AFieldBeingEditedHoldsItThroughTheEditorInsideIt) {
    // A field whose editing happens in an editor widget placed inside it.
    auto* field = new QLineEdit(&window_);
    auto* editor = new QLineEdit(field);
    auto* combo = new QComboBox(&window_);
    combo->setEditable(true);
    show();
    editor->setFocus();
    ASSERT_EQ(window_.focusWidget(), editor);
    EXPECT_TRUE(ke_isFirstResponder(field));
    EXPECT_FALSE(ke_isFirstResponder(combo));
    combo->lineEdit()->setFocus();
    EXPECT_TRUE(ke_isFirstResponder(combo));
    EXPECT_FALSE(ke_isFirstResponder(field));
}

TEST_F(FirstResponderTest, APlainViewWhoseSubviewHasTheFocusDoesNotHoldIt) {
    auto* container = new QWidget(&window_);
    auto* field = new QLineEdit(container);
    show();
    field->setFocus();
    EXPECT_TRUE(ke_isFirstResponder(field));
    EXPECT_FALSE(ke_isFirstResponder(container));
}

TEST_F(FirstResponderTest, NothingHoldsTheFocusWithoutAWindowOrWhenTheWindowHasItItself) {
    QWidget never;
    auto* field = new QLineEdit(&never);
    field->setFocus();
    EXPECT_FALSE(ke_isFirstResponder(field));

    auto* view = new QWidget(&window_);
    show();
    window_.setFocusPolicy(Qt::StrongFocus);
    window_.setFocus();
    EXPECT_FALSE(ke_isFirstResponder(view));
    EXPECT_FALSE(ke_isFirstResponder(nullptr));
}

} // namespace
