// The text attribute of a line edit that a new version of its component mounts again: the same text is not
// set again, so a field being typed in keeps its caret and selection. The same goes for a text applied to
// the mounted view in place, which the next mount then compares with. A view that shows its text itself
// takes it through its interface.

#include "Quiltwork/component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/mount.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <cstring>
#include <vector>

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

// A field that keeps the texts it is given apart from its own, and lists them.
class ShowingField : public QLineEdit, public QWTextShowingView {
  public:
    // What Q_INTERFACES would answer, without a moc run.
    void* qt_metacast(const char* name) override {
        if (name != nullptr && std::strcmp(name, qobject_interface_iid<QWTextShowingView*>()) == 0) {
            return static_cast<QWTextShowingView*>(this);
        }
        return QLineEdit::qt_metacast(name);
    }
    QString shownText() const override { return shown_.empty() ? QString() : shown_.back(); }
    void showText(const QString& text) override { shown_.push_back(text); }

    std::vector<QString> shown_;
};

TEST(TextSetter, AViewThatShowsItsTextTakesItThroughItsInterface) {
    static const QWViewClass showingField("TestShowingField", [] { return new ShowingField; });
    const auto showing = [](const std::string& text) {
        return QWComponent::newWithView(
            {showingField, {{QWViewAttribute("setStringValue:"), text}}},
            {.width = QWRelativeDimension::points(100), .height = QWRelativeDimension::points(20)});
    };
    QWidget root;
    root.resize(200, 40);
    const QWComponentRef first = showing("12");
    QWMountedComponents mounted =
        QWMountComponentLayout(first->layoutThatFits(QWSizeRange::unconstrained(), {200, 40}), &root, {}, nullptr);
    auto* view = root.findChild<ShowingField*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shown_, std::vector<QString>{"12"});
    EXPECT_EQ(view->text(), "");

    // The text it shows already is not given again, in place or by a new version.
    const QWViewAttribute stringValue("setStringValue:");
    EXPECT_TRUE(QWApplyMountedViewAttribute(*first, stringValue, std::string("40")));
    const QWComponentRef second = showing("40");
    mounted = QWMountComponentLayout(second->layoutThatFits(QWSizeRange::unconstrained(), {200, 40}), &root,
                                     mounted, nullptr);
    ASSERT_EQ(root.findChild<ShowingField*>(), view);
    EXPECT_EQ(view->shown_, (std::vector<QString>{"12", "40"}));
    EXPECT_EQ(view->text(), "");
    QWUnmountComponents(mounted);
}

} // namespace
} // namespace kelvo::quiltwork
