// The editable label: its three looks and their fallbacks, what asks for a layout pass, the background
// rectangle, and clicks through a disabled label.

#include "SharedViews/KEEditableLabelButton.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

namespace {

class EditableLabelButtonTest : public ::testing::Test {
  protected:
    EditableLabelButtonTest() {
        label_ = new KEEditableLabelButton(&window_);
        other_ = new QWidget(&window_);
        other_->setFocusPolicy(Qt::StrongFocus);
        other_->setGeometry(150, 60, 10, 10);
        label_->setGeometry(10, 10, 100, 20);
        label_->setForegroundColor(Qt::darkGray);
        label_->setBackgroundColor(Qt::white);
        label_->setHoverForegroundColor(Qt::blue);
        label_->setHoverBackgroundColor(Qt::lightGray);
        label_->setEditingForegroundColor(Qt::red);
        window_.resize(200, 100);
        window_.show();
    }

    QWidget window_;
    KEEditableLabelButton* label_;
    QWidget* other_;
};

TEST_F(EditableLabelButtonTest, LooksInOrderEditingHoverNormal) {
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::darkGray));
    label_->mouseEntered();
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::blue));
    EXPECT_EQ(label_->currentBackgroundColor(), QColor(Qt::lightGray));
    label_->setEditingAppearance(true);
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::red));
    // No editing background: the editing look keeps the normal background.
    EXPECT_EQ(label_->currentBackgroundColor(), QColor(Qt::white));
    label_->setEditingAppearance(false);
    label_->setFocus();
    ASSERT_TRUE(label_->isEditing());
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::red));
    other_->setFocus();
    EXPECT_FALSE(label_->isEditing());
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::blue));
    label_->mouseExited();
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::darkGray));
}

TEST_F(EditableLabelButtonTest, ADisabledLabelUnderThePointerLooksNormalAndLetsClicksThrough) {
    label_->mouseEntered();
    label_->setEnabled(false);
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::darkGray));
    EXPECT_EQ(label_->currentBackgroundColor(), QColor(Qt::white));
    EXPECT_NE(window_.childAt(20, 15), label_);
    label_->setEnabled(true);
    EXPECT_EQ(window_.childAt(20, 15), label_);
}

TEST_F(EditableLabelButtonTest, OnlyChangesOfTheNormalColoursAskForLayout) {
    label_->layoutPass();
    label_->setForegroundColor(Qt::darkGray);
    EXPECT_FALSE(label_->needsLayout());
    label_->setHoverForegroundColor(Qt::green);
    EXPECT_FALSE(label_->needsLayout());
    label_->setForegroundColor(Qt::black);
    EXPECT_TRUE(label_->needsLayout());
    label_->layoutPass();
    label_->setEditingAppearance(true);
    EXPECT_TRUE(label_->needsLayout());
}

TEST_F(EditableLabelButtonTest, BackgroundRectangleAroundTheText) {
    KEEditableLabelButton fresh;
    EXPECT_EQ(fresh.backgroundOpacity(), 0);
    label_->layoutPass();
    EXPECT_EQ(label_->backgroundOpacity(), 1);
    EXPECT_EQ(label_->backgroundRect(), QRectF(-2, -2, 104, 21));
    label_->setEdgeInsets(QMarginsF(1, 2, 3, 4));
    label_->layoutPass();
    EXPECT_EQ(label_->backgroundRect(), QRectF(-1, 0, 100, 15));
    EXPECT_EQ(label_->palette().color(QPalette::Text), QColor(Qt::darkGray));
}

TEST_F(EditableLabelButtonTest, TheHostViewsHoverNoticesAreHandledHere) {
    EXPECT_TRUE(ke_wantsLightweightMouseEnteredExitedEvents(label_));
    QEvent enter(QEvent::Enter);
    static_cast<KELightweightMouseEnteredExited*>(label_)->mouseEntered(&enter);
    EXPECT_TRUE(label_->hover());
    QEvent leave(QEvent::Leave);
    static_cast<KELightweightMouseEnteredExited*>(label_)->mouseExited(&leave);
    EXPECT_FALSE(label_->hover());
}

} // namespace
