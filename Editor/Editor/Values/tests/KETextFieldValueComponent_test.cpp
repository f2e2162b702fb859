// The text field value editor through the real port value host: what it shows for inputs, outputs and
// vector components, typing with arithmetic (every keystroke sends), arrow-key steps, Return, Escape, Tab
// and Shift-Tab, clicks and mouse scrubs, with keys and mouse events synthesized on the mounted field.

#include "Values/KETextAndVectorValueEditors.h"
#include "Values/KETextFieldValueComponent.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"

#include "KEStandInValueEditors.h"
#include "KEValueEditorTestSurface.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include "Quiltwork/component_context.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kPatch = 7;
constexpr std::uint64_t kPort = 5;

KEPortModelRef makePort(KEValueType type, KEValueSubtype subtype = 0, KEValueRef minimum = nullptr,
                        KEValueRef maximum = nullptr, KEValueRef autoSentinel = nullptr,
                        std::uint64_t identifier = kPort) {
    return KEPortModel::modelWithName(
        "port", identifier, 0, KETypeInfo::typeInfoWithType(type, subtype, minimum, maximum, autoSentinel),
        KEValue::defaultValueWithType(type, subtype), nullptr);
}

KEEditorFocusRef focusOn(std::uint64_t port, std::uint64_t subport = KENotFound) {
    return KEEditorFocus::focusWithResponder(KEEditorResponder::Graph, KEEditorFocusTarget::PortValue,
                                             {kPatch}, port, subport);
}

class TextFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        KEInstallTextAndVectorValueEditors();
        surface_.show();
    }
    void TearDown() override {
        surface_.unmount();
        KEUninstallValueEditors();
    }

    // One host for `port`, showing `value`, editing when `editing`; mounted.
    std::shared_ptr<const KEPortValueHostComponent> show(const KEPortModelRef& port, KEValueRef value,
                                                         bool editing, bool isInput = true) {
        KEValuesMap values;
        if (value) {
            values[port->identifier()] = value;
        }
        surface_.props =
            KEValueHostProps(editing ? focusOn(port->identifier()) : nullptr, values, {}, nullptr);
        auto host = surface_.buildHosts({port}, kPatch, isInput)[0];
        surface_.mount();
        return host;
    }
    KEEditableLabelButton* field(const KEPortValueHostComponent& host) {
        const auto fields = KEValueEditorTestSurface::fieldsOf(host);
        return fields.empty() ? nullptr : fields.front();
    }
    static std::shared_ptr<const KETextFieldValueComponent> editor(const KEPortValueHostComponent& host) {
        return std::dynamic_pointer_cast<const KETextFieldValueComponent>(
            KEValueEditorTestSurface::editorOf(host));
    }
    void type(KEEditableLabelButton* field, const std::string& keys) {
        for (const char key : keys) {
            QTest::keyClicks(field, QString(QChar(key)));
            surface_.layoutHosts();
        }
    }

    KEValueEditorTestSurface surface_;
};

TEST_F(TextFieldTest, InputsAndOutputsShowTheFormattedValueAndOnlyInputsTakeGestures) {
    auto host = show(makePort(KEValueType::Float), KEValue::valueWithFloat(2.5), false);
    ASSERT_NE(editor(*host), nullptr);
    EXPECT_EQ(editor(*host)->text(), "2.5");
    EXPECT_TRUE(editor(*host)->canHaveFocus());
    EXPECT_TRUE(host->canHaveFocus());
    KEEditableLabelButton* input = field(*host);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->text(), "2.5");
    EXPECT_TRUE(input->isEnabled());
    EXPECT_FALSE(input->isReadOnly() && input->hasFocus());
    EXPECT_TRUE(input->alignment() & Qt::AlignLeft);
    const auto recognizers = [](QWidget* view) {
        std::vector<std::string> kinds;
        for (QObject* child : view->children()) {
            if (dynamic_cast<KEValueScrubbingGestureRecognizer*>(child) != nullptr) {
                kinds.push_back("scrub");
            } else if (dynamic_cast<QWGestureRecognizer*>(child) != nullptr) {
                kinds.push_back("click");
            }
        }
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    };
    EXPECT_EQ(recognizers(input), (std::vector<std::string>{"click", "scrub"}));

    surface_.unmount();
    host = show(makePort(KEValueType::Float), KEValue::valueWithFloat(2.5), false, false);
    KEEditableLabelButton* output = field(*host);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->isEnabled());
    EXPECT_TRUE(output->alignment() & Qt::AlignRight);
    EXPECT_TRUE(recognizers(output).empty());
    EXPECT_FALSE(host->canHaveFocus());

    surface_.unmount();
    host = show(makePort(KEValueType::String), KEValue::valueWithString("Hello"), false);
    EXPECT_EQ(field(*host)->text(), "Hello");
    EXPECT_EQ(recognizers(field(*host)), (std::vector<std::string>{"click"})); // text is not scrubbed
}

TEST_F(TextFieldTest, EveryKeystrokeIsReadAndSentWhileTheTypedTextStays) {
    const struct {
        KEValueType type;
        const char* typed;
        std::vector<std::string> sent;
        const char* shown;
    } cases[] = {
        {KEValueType::Float, "12*3", {"1", "12", "12", "36"}, "12*3"},
        {KEValueType::Float, "2+", {"2", "2"}, "2+"},
        // "(" and "(1+2)*(" do not evaluate and do not read: nothing is sent for them.
        {KEValueType::Float, "(1+2)*(3", {"1", "1", "3", "3", "3", "9"}, "(1+2)*(3"},
        {KEValueType::Float, "1,5", {"1", "1", "1.5"}, "1,5"},
        {KEValueType::Integer, "10/4", {"1", "10", "10", "2"}, "10/4"},
        // Text that reads as nothing sends nothing, not a zero.
        {KEValueType::Float, "9x", {"9"}, "9x"},
        {KEValueType::String, "ab", {"a", "ab"}, "ab"},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        auto host = show(makePort(c.type), nullptr, true);
        KEEditableLabelButton* edited = field(*host);
        ASSERT_NE(edited, nullptr) << c.typed;
        edited->setText("");
        type(edited, c.typed);
        std::vector<std::string> expected;
        for (const std::string& value : c.sent) {
            expected.push_back("value 7/5 " + value);
        }
        EXPECT_EQ(surface_.log, expected) << c.typed;
        EXPECT_EQ(edited->text().toStdString(), c.shown) << c.typed;
        surface_.unmount();
    }
}

TEST_F(TextFieldTest, ArrowKeysStepByTheCommandTableAndShowTheNewValueAtOnce) {
    const KEValueRef none;
    const struct {
        const char* name;
        KEPortModelRef port;
        KEValueRef value;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* sent; // nullptr: nothing sent
    } cases[] = {
        {"up", makePort(KEValueType::Float), KEValue::valueWithFloat(2.5), Qt::Key_Up, Qt::NoModifier, "3.5"},
        {"shift-up", makePort(KEValueType::Float), KEValue::valueWithFloat(2.5), Qt::Key_Up,
         Qt::ShiftModifier, "12.5"},
        {"option-up", makePort(KEValueType::Float), KEValue::valueWithFloat(2.5), Qt::Key_Up, Qt::AltModifier,
         "2.6"},
        {"command-down", makePort(KEValueType::Float), KEValue::valueWithFloat(2.5), Qt::Key_Down,
         Qt::ControlModifier, "-97.5"},
        {"left moves the caret", makePort(KEValueType::Float), KEValue::valueWithFloat(2.5), Qt::Key_Left,
         Qt::NoModifier, nullptr},
        {"integer up", makePort(KEValueType::Integer), KEValue::valueWithInteger(5), Qt::Key_Up,
         Qt::NoModifier, "6"},
        {"integer option-up (fine is 1)", makePort(KEValueType::Integer), KEValue::valueWithInteger(7),
         Qt::Key_Up, Qt::AltModifier, "8"},
        {"away from the auto sentinel",
         makePort(KEValueType::Float, 0, nullptr, nullptr, KEValue::valueWithFloat(-1)),
         KEValue::valueWithFloat(-1), Qt::Key_Down, Qt::NoModifier, "0"},
        {"progress", makePort(KEValueType::Float, KEFloatSubtype::Progress), KEValue::valueWithFloat(0.5),
         Qt::Key_Up, Qt::NoModifier, "0.51"},
        {"clamped to the range",
         makePort(KEValueType::Float, 0, KEValue::valueWithFloat(0), KEValue::valueWithFloat(1)),
         KEValue::valueWithFloat(0.5), Qt::Key_Up, Qt::ShiftModifier, "1"},
        {"text is not stepped", makePort(KEValueType::String), KEValue::valueWithString("a"), Qt::Key_Up,
         Qt::NoModifier, nullptr},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        auto host = show(c.port, c.value, true);
        KEEditableLabelButton* edited = field(*host);
        ASSERT_NE(edited, nullptr) << c.name;
        QTest::keyClick(edited, c.key, c.modifiers);
        surface_.layoutHosts();
        if (c.sent == nullptr) {
            EXPECT_TRUE(surface_.log.empty()) << c.name;
        } else {
            EXPECT_EQ(surface_.log, (std::vector<std::string>{std::string("value 7/5 ") + c.sent})) << c.name;
            EXPECT_EQ(edited->text().toStdString(), c.sent) << c.name;
        }
        surface_.unmount();
    }

    // The typed text is replaced by the stepped value.
    surface_.log.clear();
    auto host = show(makePort(KEValueType::Integer), KEValue::valueWithInteger(0), true);
    KEEditableLabelButton* edited = field(*host);
    edited->setText("");
    type(edited, "5");
    QTest::keyClick(edited, Qt::Key_Up);
    surface_.layoutHosts();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"value 7/5 5", "value 7/5 1"}));
    EXPECT_EQ(edited->text(), "1"); // the value shown is still 0: the model did not take the 5
}

TEST_F(TextFieldTest, ReturnEscapeTabAndShiftTabAskTheSurface) {
    const KEPortModelRef port = makePort(KEValueType::Float);
    auto host = show(port, KEValue::valueWithFloat(4), true);
    KEEditableLabelButton* edited = field(*host);
    ASSERT_NE(edited, nullptr);
    QTest::keyClick(edited, Qt::Key_Return);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"end 7/5"}));

    surface_.log.clear();
    QTest::keyClick(edited, Qt::Key_Tab);
    QTest::keyClick(edited, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"next 7/5", "previous 7/5"}));

    // Escape puts back the value from the start of editing, then ends editing.
    surface_.log.clear();
    edited->setText("");
    type(edited, "9");
    surface_.manager->updateWithPortValues({{kPort, KEValue::valueWithFloat(9)}});
    surface_.layoutHosts();
    QTest::keyClick(edited, Qt::Key_Escape);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"value 7/5 9", "value 7/5 4", "end 7/5"}));
}

TEST_F(TextFieldTest, WhenEditingEndsTheFormattedValueShowsAgain) {
    const KEPortModelRef port = makePort(KEValueType::Float);
    auto host = show(port, KEValue::valueWithFloat(4), true);
    KEEditableLabelButton* edited = field(*host);
    edited->setText("");
    type(edited, "2*");
    EXPECT_EQ(edited->text(), "2*");
    surface_.manager->updateWithPortValues({{kPort, KEValue::valueWithFloat(2)}});
    host = show(port, KEValue::valueWithFloat(2), false);
    surface_.layoutHosts();
    EXPECT_EQ(field(*host)->text(), "2");
    EXPECT_EQ(editor(*host)->text(), "2");
    // Editing again starts from the formatted value, not the old typed text.
    host = show(port, KEValue::valueWithFloat(2), true);
    surface_.layoutHosts();
    EXPECT_EQ(field(*host)->text(), "2");
}

TEST_F(TextFieldTest, AClickBeginsEditingTheWholePortOrItsComponent) {
    auto host = show(makePort(KEValueType::Float), KEValue::valueWithFloat(1), false);
    KEValueEditorTestMouse(field(*host)).click();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"begin 7/5"}));
    surface_.unmount();

    // A host of one component of a vector port (the layer inspector's unbound vector input).
    surface_.log.clear();
    surface_.responder = KEEditorResponder::LayerHierarchy;
    const KEPortModelRef size = makePort(KEValueType::Vec2, KEFloatSubtype::Size);
    surface_.props = KEValueHostProps(nullptr, {{kPort, KEValue::valueWithFloatVec2({30, 0})}}, {}, nullptr);
    std::shared_ptr<const KEPortValueHostComponent> componentHost;
    surface_.build([&] {
        QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
            KEEditorResponder::LayerHierarchy, kPatch, kPort, 1, true));
        componentHost = KEPortValueHostComponent::newForUnboundLayerVectorSubport(size, 99, 1);
        return std::vector<QWComponentRef>{componentHost};
    });
    surface_.mount();
    ASSERT_NE(editor(*componentHost), nullptr);
    EXPECT_EQ(editor(*componentHost)->text(), "Auto"); // y = 0 of a Size
    KEValueEditorTestMouse(field(*componentHost)).click();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"begin 7/5.1"}));
}

TEST_F(TextFieldTest, AComponentFieldSendsFloatsForItsVectorPort) {
    surface_.responder = KEEditorResponder::LayerHierarchy;
    const KEPortModelRef size = makePort(KEValueType::Vec2, KEFloatSubtype::Size);
    surface_.props = KEValueHostProps(KEEditorFocus::focusWithResponder(KEEditorResponder::LayerHierarchy,
                                                                        KEEditorFocusTarget::PortValue,
                                                                        {kPatch}, kPort, 1),
                                      {{kPort, KEValue::valueWithFloatVec2({30, 0})}}, {}, nullptr);
    std::shared_ptr<const KEPortValueHostComponent> host;
    surface_.build([&] {
        QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
            KEEditorResponder::LayerHierarchy, kPatch, kPort, 1, true));
        host = KEPortValueHostComponent::newForUnboundLayerVectorSubport(size, 99, 1);
        return std::vector<QWComponentRef>{host};
    });
    surface_.mount();
    ASSERT_NE(editor(*host), nullptr);
    EXPECT_TRUE(editor(*host)->editing());
    QTest::keyClick(field(*host), Qt::Key_Up);
    ASSERT_EQ(surface_.sent.size(), 1u);
    EXPECT_EQ(surface_.sent[0]->type(), KEValueType::Float);
    EXPECT_EQ(surface_.sent[0]->floatValue(), 1); // from 0 ("Auto") up by one
    EXPECT_EQ(KETextFieldValueComponent::newWithSubport(4, size, KEPortValueLocation::LayerInspector, {},
                                                        nullptr, false),
              nullptr);
}

TEST_F(TextFieldTest, MouseScrubsStepByTheMovementTimesTheMultiplier) {
    const struct {
        const char* name;
        KEPortModelRef port;
        KEValueRef value;
        double dx;
        Qt::KeyboardModifiers modifiers;
        const char* sent;
    } cases[] = {
        {"unit range",
         makePort(KEValueType::Float, 0, KEValue::valueWithFloat(0), KEValue::valueWithFloat(1)),
         KEValue::valueWithFloat(0.5), 10, Qt::NoModifier, "0.6"},
        {"unit range with shift, clamped",
         makePort(KEValueType::Float, 0, KEValue::valueWithFloat(0), KEValue::valueWithFloat(1)),
         KEValue::valueWithFloat(0.5), 10, Qt::ShiftModifier, "1"},
        {"no range with option", makePort(KEValueType::Float), KEValue::valueWithFloat(3), 10,
         Qt::AltModifier, "4"},
        {"from the auto sentinel",
         makePort(KEValueType::Float, 0, nullptr, nullptr, KEValue::valueWithFloat(-1)),
         KEValue::valueWithFloat(-1), 10, Qt::NoModifier, "0"},
        {"integer by 10 with option", makePort(KEValueType::Integer), KEValue::valueWithInteger(5), 10,
         Qt::AltModifier, "6"},
        {"integer by 1 with option", makePort(KEValueType::Integer), KEValue::valueWithInteger(5), 1,
         Qt::AltModifier, "5"},
        {"integer back by 3", makePort(KEValueType::Integer), KEValue::valueWithInteger(5), -3,
         Qt::NoModifier, "2"},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        auto host = show(c.port, c.value, false);
        KEEditableLabelButton* scrubbed = field(*host);
        ASSERT_NE(scrubbed, nullptr) << c.name;
        KEValueEditorTestMouse(scrubbed, c.modifiers).scrub(c.dx);
        surface_.layoutHosts();
        ASSERT_GE(surface_.log.size(), 3u) << c.name;
        EXPECT_EQ(surface_.log.front(), "scrub 7/5") << c.name;
        EXPECT_EQ(surface_.log[1], std::string("value 7/5 ") + c.sent) << c.name;
        EXPECT_NE(std::find(surface_.log.begin(), surface_.log.end(), "unscrub 7/5"), surface_.log.end())
            << c.name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name; // pushed and popped
        surface_.unmount();
    }
}

TEST_F(TextFieldTest, AScrubPutsBackTheCursorWhenTheFieldGoesAway) {
    auto host = show(makePort(KEValueType::Float), KEValue::valueWithFloat(1), false);
    KEValueEditorTestMouse mouse(field(*host));
    mouse.press();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"scrub 7/5"}));
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // The port leaves the node while the button is still down. (The end action no longer finds the
    // surface: the host has left the chain before its editor goes.)
    surface_.build([] { return std::vector<QWComponentRef>{}; });
    surface_.mount();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    mouse.release(); // no button stays down
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TextFieldTest, ALiveValueIsShownInPlaceWhileNotEditing) {
    auto host = show(makePort(KEValueType::Float), KEValue::valueWithFloat(1), false);
    const auto first = editor(*host);
    KEEditableLabelButton* shown = field(*host);
    for (const double number : {2.0, 3.25, 1000.0}) {
        surface_.manager->updateWithPortValues({{kPort, KEValue::valueWithFloat(number)}});
        surface_.layoutHosts();
        EXPECT_EQ(editor(*host), first);
        EXPECT_EQ(field(*host), shown);
        EXPECT_EQ(shown->text().toStdString(), KEValueFormatter::stringFromNumber(number));
    }
}

} // namespace
