// The combo box component: its built attributes win over the caller's, the stock view, the list reloaded
// after each update, actions for typing and the list's selection, an index outside the items ignored, and
// focus requests.

#include "SharedViews/KEComboBoxComponent.h"
#include "SharedViews/KEFirstResponder.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <optional>

using namespace kelvo::quiltwork;

namespace {

class PickerActions {
  public:
    virtual ~PickerActions() = default;
    virtual void changed(const QWComponent& sender, const KEComboBoxValue& value) = 0;
    virtual void picked(const QWComponent& sender, const KEComboBoxValue& value) = 0;
};

class Owner : public QWidget, public PickerActions {
  public:
    void changed(const QWComponent&, const KEComboBoxValue& value) override { changes.push_back(value); }
    void picked(const QWComponent&, const KEComboBoxValue& value) override { picks.push_back(value); }
    std::vector<KEComboBoxValue> changes;
    std::vector<KEComboBoxValue> picks;
};

std::shared_ptr<const KEComboBoxComponent> comboBox(std::vector<KEComboBoxComponentItem> items, bool editing = false,
                                                    QWComponentViewConfiguration view = {}) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = "iOS";
    attrs.font = QWFont::systemFont(12);
    return KEComboBoxComponent::newWithView(std::move(view), attrs, std::move(items),
                                            KEComboBoxAction::of<&PickerActions::changed>(),
                                            KEComboBoxAction::of<&PickerActions::picked>(), {}, true, editing, {});
}

class ComboBoxComponentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.resize(300, 100);
        other_ = new QWidget(&root_);
        other_->setFocusPolicy(Qt::StrongFocus);
        root_.show();
    }
    void TearDown() override {
        QWUnmountComponents(mounted_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QComboBox* show(const std::function<QWComponentRef()>& builder) {
        const QWBuildComponentResult built = QWBuildComponent(scopeRoot_, {}, builder);
        scopeRoot_ = built.scopeRoot;
        const QWComponentLayout layout =
            built.component->layoutThatFits(QWSizeRange::exact({200, 24}), {300, 100});
        mounted_ = QWMountComponentLayout(layout, &root_, mounted_, nullptr);
        return root_.findChild<QComboBox*>();
    }
    const KEComboBoxComponentController* controller() const {
        for (const QWComponentRef& component : mounted_) {
            if (auto* found = dynamic_cast<const KEComboBoxComponentController*>(component->controller())) {
                return found;
            }
        }
        return nullptr;
    }

    Owner root_;
    QWidget* other_ = nullptr;
    QWComponentScopeRootRef scopeRoot_ = QWComponentScopeRoot::rootWithListener(nullptr);
    QWMountedComponents mounted_;
};

TEST_F(ComboBoxComponentTest, BuiltAttributesWinAndOthersApply) {
    QWComponentViewConfiguration view;
    view.attributes.set(QWViewAttribute("setFont:"), QWFont::systemFont(40));
    view.attributes.set(QWViewAttribute("setMaxVisibleItems:"), std::int64_t{3});
    const auto component = comboBox({}, false, view);
    const auto& attributes = component->viewConfiguration().attributes;
    EXPECT_EQ(std::get<QWFont>(*attributes.find("setFont:")).pointSize, 12);
    EXPECT_EQ(component->viewConfiguration().viewClass, KEComboBoxComponent::stockViewClass());
    QComboBox* combo = show([&] { return component; });
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->maxVisibleItems(), 3);
    EXPECT_EQ(combo->currentText(), "iOS");
}

TEST_F(ComboBoxComponentTest, ItemsShowAfterEveryUpdateAndSelectionsSendActions) {
    QComboBox* combo = show([] { return comboBox({{"iOS", 1}, {"Android", 2}}); });
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    show([] { return comboBox({{"iOS", 1}, {"Android", 2}, {"Web", 3}}); });
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "Web");

    emit combo->highlighted(1);
    ASSERT_EQ(root_.picks.size(), 1u);
    EXPECT_EQ(std::get<KEComboBoxComponentItem>(root_.picks[0]).tag, 2);
    emit combo->activated(2);
    ASSERT_EQ(root_.changes.size(), 1u);
    EXPECT_EQ(std::get<KEComboBoxComponentItem>(root_.changes[0]).title, "Web");
    combo->lineEdit()->setFocus();
    combo->lineEdit()->clear();
    QKeyEvent typeW(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
    QCoreApplication::sendEvent(combo->lineEdit(), &typeW);
    ASSERT_EQ(root_.changes.size(), 2u);
    EXPECT_EQ(std::get<std::string>(root_.changes[1]), "w");
}

TEST_F(ComboBoxComponentTest, ASelectionOutsideTheItemsSendsNothing) {
    show([] { return comboBox({{"iOS", 1}}); });
    const KEComboBoxComponentController* found = controller();
    ASSERT_NE(found, nullptr);
    found->updateSelectedItem(-1, false);
    found->updateSelectedItem(1, true);
    found->updateSelectedItem(7, false);
    EXPECT_TRUE(root_.changes.empty());
    EXPECT_TRUE(root_.picks.empty());
}

TEST_F(ComboBoxComponentTest, EditingFocusesTheFieldOnlyWhenItLostIt) {
    QComboBox* combo = show([] { return comboBox({}, true); });
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(ke_isFirstResponder(combo));
    other_->setFocus();
    show([] { return comboBox({}, false); });
    EXPECT_TRUE(ke_isFirstResponder(other_));
    show([] { return comboBox({}, true); });
    EXPECT_FALSE(ke_isFirstResponder(other_));
    EXPECT_TRUE(ke_isFirstResponder(combo));
}

TEST(ComboBoxComponent, AConfiguredViewClassReplacesTheStockOne) {
    QWComponentViewConfiguration view;
    view.viewClass = QWViewClass("MyCombo", [] { return new QComboBox; });
    EXPECT_EQ(comboBox({}, false, view)->viewConfiguration().viewClass.identifier(), "MyCombo");
}

TEST(ComboBoxComponent, WithoutAHeightOfItsOwnItTakesTheControlsHeight) {
    const auto sized = [](std::optional<double> height) {
        QWComponentSize size;
        if (height) {
            size.height = QWRelativeDimension::points(*height);
        }
        return KEComboBoxComponent::newWithView({}, {}, {}, {}, {}, {}, true, false, size);
    };
    struct Case {
        std::optional<double> height;
        QWSizeRange range;
        QWSize expected;
    };
    const Case cases[] = {
        {std::nullopt, QWSizeRange::make({0, 0}, {300, 200}), {0, kKEComboBoxHeight}},
        {std::nullopt, QWSizeRange::make({120, 0}, {300, 200}), {120, kKEComboBoxHeight}}, // a stretched width
        {std::nullopt, QWSizeRange::make({0, 0}, {300, 18}), {0, 18}},                     // a tighter range wins
        {std::nullopt, QWSizeRange::make({0, 40}, {300, 200}), {0, 40}},                   // as does a taller one
        {30.0, QWSizeRange::make({0, 0}, {300, 200}), {0, 30}},                            // the caller's height
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.height.value_or(-1));
        EXPECT_EQ(sized(test.height)->layoutThatFits(test.range, {300, 200}).size(), test.expected);
    }
}

} // namespace
