// The editable table row text field: its look and reach when selected or edited, and the focus with the
// whole text selected once editing starts, on a later turn of the main queue and only when lost.

#include "SharedViews/KEEditableTableRowTextFieldComponent.h"
#include "SharedViews/KEFirstResponder.h"
#include "SharedViews/KETextField.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

using namespace kelvo::quiltwork;

namespace {

class RowTextFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.resize(300, 40);
        root_.show();
    }
    void TearDown() override {
        QWUnmountComponents(mounted_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    KETextField* show(bool selected, bool editing) {
        const QWBuildComponentResult built = QWBuildComponent(scopeRoot_, {}, [&] {
            return KEEditableTableRowTextFieldComponent::newWithText("Option", "row.1", selected, editing, {}, {}, {});
        });
        scopeRoot_ = built.scopeRoot;
        mounted_ = QWMountComponentLayout(built.component->layoutThatFits(QWSizeRange::exact({200, 20}), {300, 40}),
                                          &root_, mounted_, nullptr);
        return root_.findChild<KETextField*>();
    }

    QWidget root_;
    QWComponentScopeRootRef scopeRoot_ = QWComponentScopeRoot::rootWithListener(nullptr);
    QWMountedComponents mounted_;
};

TEST_F(RowTextFieldTest, SelectedButNotEditingIsAPlainLabelThatLetsClicksThrough) {
    KETextField* field = show(true, false);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(field->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(field->palette().color(field->backgroundRole()).alpha(), 0);
    EXPECT_EQ(field->text(), "Option");
}

TEST_F(RowTextFieldTest, EditingIsAWhiteFieldFocusedWithItsTextSelectedLater) {
    KETextField* field = show(true, true);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_FALSE(field->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(field->palette().color(field->backgroundRole()), QColor(Qt::white));
    EXPECT_FALSE(ke_isFirstResponder(field));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ke_isFirstResponder(field));
    EXPECT_EQ(field->selectedText(), "Option");
    // A rebuild with the focus already there leaves the selection alone.
    field->setSelection(0, 2);
    show(true, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->selectedText(), "Op");
}

} // namespace
