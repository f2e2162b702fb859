// The enum editor: which ports it shows, what its label says, how wide it is by place, when it is enabled,
// picks (also of the current option), and the scrub: the values it reaches, what it sends, its editing look
// while it lasts, and that a disabled editor ignores it.

#include "Values/KEEnumValueComponent.h"

#include "Values/KEValueScrubbingGestureRecognizer.h"
#include "Values/KEValueStepping.h"

#include "SharedViews/KEEditableLabelButton.h"

#include "KEMenuAndMediaTestSupport.h"

#include "Preferences/size_multiplier.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

using namespace kelvo::quiltwork;
using kelvo::testing::ValuesTestBench;
using kelvo::testing::valuesTestPort;
using kelvo::testing::ValuesTestSurface;

namespace {

constexpr std::uint64_t kPort = 5;

KEPortModelRef enumPort(std::vector<std::string> names) {
    return valuesTestPort(kPort, KEValueType::Integer, KEIntegerSubtype::Enumeration, nullptr,
                          KEPortEditorData::defaultEditorData()->withEnumOptions(std::move(names)));
}

const std::vector<std::string> kFour{"Linear", "Ease In", "Ease Out", "Spring"};

TEST(KEEnumValueComponent, ShowsIntegerPortsOfTheEnumSubtypeOnly) {
    const struct {
        KEValueType type;
        KEValueSubtype subtype;
        bool shown;
    } cases[] = {
        {KEValueType::Integer, KEIntegerSubtype::Enumeration, true},
        {KEValueType::Integer, 0, false},
        {KEValueType::Integer, 1, false},
        {KEValueType::Float, KEIntegerSubtype::Enumeration, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEEnumValueComponent::canDisplayPort(*valuesTestPort(1, c.type, c.subtype)), c.shown)
            << static_cast<int>(c.type) << "/" << c.subtype;
    }
}

TEST(KEEnumValueComponent, ScrubReachesByWholeTranslationAndClampsToTheOptions) {
    const KEPortModelRef four = enumPort(kFour);
    const KEPortModelRef none = valuesTestPort(kPort, KEValueType::Integer, KEIntegerSubtype::Enumeration);
    const struct {
        const char* name;
        KEPortModelRef port;
        std::int64_t start;
        double distance;
        std::uint32_t modifiers;
        std::int64_t reached;
    } cases[] = {
        {"+45 from 1: 3.25", four, 1, 45, KEModifierFlagNone, 3},
        {"+100 from 1: 6, clamped", four, 1, 100, KEModifierFlagNone, 3},
        {"-30 from 1: -0.5, truncated", four, 1, -30, KEModifierFlagNone, 0},
        {"back at the start", four, 1, 0, KEModifierFlagNone, 1},
        {"-200 from 2: clamped to the first", four, 2, -200, KEModifierFlagNone, 0},
        {"shift: half an option a point", four, 0, 4, KEModifierFlagShift, 2},
        {"option: a two-hundredth a point", four, 0, 399, KEModifierFlagOption, 1},
        {"option wins over shift", four, 0, 100, KEModifierFlagOption | KEModifierFlagShift, 0},
        {"no options: -30 from 0 is -1", none, 0, -30, KEModifierFlagNone, -1},
        {"no options: unclamped", none, 0, 400, KEModifierFlagNone, 20},
    };
    for (const auto& c : cases) {
        const KEValueRef reached = KEEnumValueComponent::valueForScrubbing(
            *c.port, KEValue::valueWithInteger(c.start), c.distance, c.modifiers);
        ASSERT_NE(reached, nullptr) << c.name;
        EXPECT_EQ(reached->type(), KEValueType::Integer) << c.name;
        EXPECT_EQ(reached->integerValue(), c.reached) << c.name;
    }
}

class EnumEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }

    KEPortValueEditorArguments arguments(KEPortModelRef port, KEValueRef value, bool isInput = true,
                                         KEPortValueLocation location = KEPortValueLocation::LayerInspector) {
        styling_ = getStyling(false, isInput, location, KEPatchColorDefault).normal;
        KEPortValueEditorArguments made;
        made.port = std::move(port);
        made.location = location;
        made.isInput = isInput;
        made.styling = &styling_;
        made.value = std::move(value);
        return made;
    }
    std::shared_ptr<const KEEnumValueComponent> show(const KEPortValueEditorArguments& given,
                                                     QWSize size = {120, 20}) {
        return std::dynamic_pointer_cast<const KEEnumValueComponent>(
            bench_.show(&KEEnumValueComponent::make, given, size));
    }
    KEEditableLabelButton* label() const { return surface_.findChild<KEEditableLabelButton*>(); }

    // The scrub as its gesture reports it, through the gesture's action: the state, and the whole
    // translation so far. (A gesture outside a press is reset as soon as it ends, after its action.)
    void scrub(const KEEnumValueComponent& editor, QWGestureRecognizerState state, double translation = 0) {
        recognizer_.setTranslation(QPointF(translation, 0));
        recognizer_.setAction(
            [&editor](QWGestureRecognizer& gesture) { editor.mouseScrubbed(editor, gesture); });
        recognizer_.setState(state);
    }

    KEPortValueComponentStyling::Attributes styling_;
    ValuesTestSurface surface_;
    ValuesTestBench bench_{surface_};
    KEValueScrubbingGestureRecognizer recognizer_;
};

TEST_F(EnumEditorTest, LabelShowsTheOptionOrTheNumber) {
    const struct {
        const char* name;
        KEPortModelRef port;
        KEValueRef value;
        std::string shown;
    } cases[] = {
        {"an option", enumPort(kFour), KEValue::valueWithInteger(2), "Ease Out"},
        {"no value reads as 0", enumPort(kFour), nullptr, "Linear"},
        {"beyond the options", enumPort(kFour), KEValue::valueWithInteger(7), "7"},
        {"negative", enumPort(kFour), KEValue::valueWithInteger(-1), "-1"},
        {"no options", valuesTestPort(kPort, KEValueType::Integer, KEIntegerSubtype::Enumeration),
         KEValue::valueWithInteger(3), "3"},
    };
    for (const auto& c : cases) {
        const auto editor = show(arguments(c.port, c.value));
        ASSERT_NE(editor, nullptr) << c.name;
        ASSERT_NE(label(), nullptr) << c.name;
        EXPECT_EQ(label()->text().toStdString(), c.shown) << c.name;
    }
}

TEST_F(EnumEditorTest, NoPortNoEditor) {
    EXPECT_EQ(KEEnumValueComponent::make(arguments(nullptr, nullptr)), nullptr);
}

TEST_F(EnumEditorTest, WidthByPlace) {
    const double limit = 40 * kelvo::preferences::KESizeMultiplier();
    const KEPortModelRef port = enumPort({"A rather long option name indeed", "B"});
    const QWSizeRange open = QWSizeRange::make({0, 0}, {400, 40});
    // In a patch node: sized by every option, never wider than the limit.
    const auto inNode = KEEnumValueComponent::make(
        arguments(port, KEValue::valueWithInteger(1), true, KEPortValueLocation::PatchNode));
    EXPECT_EQ(inNode->layoutThatFits(open, {400, 40}).size().width, limit);
    const auto shortInNode = KEEnumValueComponent::make(
        arguments(enumPort({"A", "B"}), KEValue::valueWithInteger(1), true, KEPortValueLocation::PatchNode));
    EXPECT_LE(shortInNode->layoutThatFits(open, {400, 40}).size().width, limit);
    // Elsewhere: at least the limit, growing with the selected option.
    const auto shortSelected = KEEnumValueComponent::make(arguments(port, KEValue::valueWithInteger(1)));
    const auto longSelected = KEEnumValueComponent::make(arguments(port, KEValue::valueWithInteger(0)));
    EXPECT_EQ(shortSelected->layoutThatFits(open, {400, 40}).size().width, limit);
    EXPECT_GT(longSelected->layoutThatFits(open, {400, 40}).size().width, limit);
}

TEST_F(EnumEditorTest, ALongOptionInAPatchNodeShowsItsStart) {
    const double limit = 40 * kelvo::preferences::KESizeMultiplier();
    const auto editor = show(arguments(enumPort({"Ease In Out Elastic", "B"}), KEValue::valueWithInteger(0), true,
                                       KEPortValueLocation::PatchNode),
                             {limit, 20});
    ASSERT_NE(label(), nullptr);
    EXPECT_LT(label()->width(), label()->fontMetrics().horizontalAdvance(label()->text())) << "not clipped";
    EXPECT_TRUE(label()->visibleText().startsWith("Ease")) << label()->visibleText().toStdString();
    EXPECT_TRUE(label()->visibleText().endsWith(QChar(0x2026))) << label()->visibleText().toStdString();
}

TEST_F(EnumEditorTest, EnabledOnlyForInputsNotBoundAsAWhole) {
    const KEPortModelRef port = enumPort(kFour);
    auto input = arguments(port, KEValue::valueWithInteger(1));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<const KEEnumValueComponent>(KEEnumValueComponent::make(input))->enabled());
    auto output = arguments(port, KEValue::valueWithInteger(1), false);
    const auto outputEditor = show(output);
    EXPECT_FALSE(outputEditor->enabled());
    EXPECT_FALSE(label()->isEnabled());
    EXPECT_EQ(label()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // An output ignores scrubs.
    scrub(*outputEditor, QWGestureRecognizerState::Began);
    scrub(*outputEditor, QWGestureRecognizerState::Changed, 45);
    scrub(*outputEditor, QWGestureRecognizerState::Ended, 45);
    EXPECT_TRUE(surface_.log.empty());
    auto bound = arguments(port, KEValue::valueWithInteger(1));
    bound.bindingModel = KEPortBindingModel::modelWithLayerPort(bound.port, nullptr);
    EXPECT_FALSE(
        std::dynamic_pointer_cast<const KEEnumValueComponent>(KEEnumValueComponent::make(bound))->enabled());
}

TEST_F(EnumEditorTest, ItemsAreTheOptionsWithTheirIndexes) {
    const auto editor = show(arguments(enumPort(kFour), KEValue::valueWithInteger(1)));
    const auto dropdown = editor->dropdown();
    ASSERT_EQ(dropdown->items().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dropdown->items()[i].title, kFour[i]);
        EXPECT_EQ(std::any_cast<KEValueRef>(dropdown->items()[i].representedObject)->integerValue(),
                  static_cast<std::int64_t>(i));
        EXPECT_EQ(dropdown->items()[i].indentationLevel, 0);
    }
    EXPECT_EQ(dropdown->selectionIndex(), 1u);
}

TEST_F(EnumEditorTest, PickingSendsTheOptionEvenWhenCurrent) {
    const auto editor = show(arguments(enumPort(kFour), KEValue::valueWithInteger(1)));
    editor->menuPickedObject(*editor->dropdown(), editor->dropdown()->items()[1].representedObject);
    editor->menuPickedObject(*editor->dropdown(), editor->dropdown()->items()[3].representedObject);
    ASSERT_EQ(surface_.sent.size(), 2u);
    EXPECT_EQ(surface_.sent[0]->integerValue(), 1);
    EXPECT_EQ(surface_.sent[1]->integerValue(), 3);
    EXPECT_EQ(surface_.sent[1]->type(), KEValueType::Integer);
}

TEST_F(EnumEditorTest, ScrubSendsOnlyNewValuesBetweenBeginAndEndWithTheEditingLook) {
    auto given = arguments(enumPort(kFour), KEValue::valueWithInteger(1));
    auto editor = show(given);
    EXPECT_FALSE(label()->editingAppearance());
    scrub(*editor, QWGestureRecognizerState::Began);
    EXPECT_EQ(QGuiApplication::overrideCursor() != nullptr, true);
    EXPECT_GE(bench_.pendingUpdates(), 1u);
    // The rebuild after the state update shows the editing look.
    editor = show(given);
    EXPECT_TRUE(label()->editingAppearance());
    scrub(*editor, QWGestureRecognizerState::Changed, 10); // still option 1
    scrub(*editor, QWGestureRecognizerState::Changed, 45); // option 3
    scrub(*editor, QWGestureRecognizerState::Ended, 45);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"scrub", "value", "unscrub"}));
    EXPECT_EQ(surface_.sent.back()->integerValue(), 3);
    editor = show(given);
    EXPECT_FALSE(label()->editingAppearance());
}

TEST_F(EnumEditorTest, ScrubThatStaysOnTheOptionSendsOnlyBeginAndEnd) {
    const auto editor = show(arguments(enumPort(kFour), KEValue::valueWithInteger(2)));
    scrub(*editor, QWGestureRecognizerState::Began);
    scrub(*editor, QWGestureRecognizerState::Changed, 19);
    scrub(*editor, QWGestureRecognizerState::Changed, 5);
    scrub(*editor, QWGestureRecognizerState::Cancelled, 5);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"scrub", "unscrub"}));
}

// The editor is rebuilt disabled in the middle of a scrub (its port became bound): the scrub sends no more
// values, but its end still comes, and the cursor is restored.
TEST_F(EnumEditorTest, AScrubThatBecameDisabledStillEnds) {
    for (const QWGestureRecognizerState end : {QWGestureRecognizerState::Ended, QWGestureRecognizerState::Cancelled}) {
        surface_.log.clear();
        auto given = arguments(enumPort(kFour), KEValue::valueWithInteger(1));
        auto editor = show(given);
        scrub(*editor, QWGestureRecognizerState::Began);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        auto bound = given;
        bound.bindingModel = KEPortBindingModel::modelWithLayerPort(bound.port, nullptr);
        editor = show(bound);
        ASSERT_FALSE(editor->enabled());
        scrub(*editor, QWGestureRecognizerState::Changed, 45);
        scrub(*editor, end, 45);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << static_cast<int>(end);
        EXPECT_EQ(surface_.log, (std::vector<std::string>{"scrub", "unscrub"})) << static_cast<int>(end);
    }
}

TEST_F(EnumEditorTest, AQuickClickOpensTheMenuAndAHeldDragScrubsInstead) {
    const auto editor = show(arguments(enumPort(kFour), KEValue::valueWithInteger(1)));
    ASSERT_NE(label(), nullptr);
    kelvo::testing::valuesTestClick(label(), QPoint(5, 8));
    QMenu* menu = kelvo::testing::valuesTestPoppedMenu(&surface_);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->actions()[1]->trigger(); // the current option is sent again
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"value"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(surface_.findChild<QMenu*>(), nullptr);

    // Held past the scrub's delay, then dragged 45 points right: two options on, and no menu.
    surface_.log.clear();
    QWindow* window = surface_.windowHandle();
    const QPoint start = label()->mapTo(&surface_, QPoint(5, 8));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::qWait(300);
    for (int x = 5; x <= 45; x += 10) {
        QTest::mouseMove(window, start + QPoint(x, 0));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(45, 0));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(surface_.findChild<QMenu*>(), nullptr);
    ASSERT_GE(surface_.log.size(), 3u);
    EXPECT_EQ(surface_.log.front(), "scrub");
    EXPECT_EQ(surface_.log.back(), "unscrub");
    EXPECT_EQ(surface_.sent.back()->integerValue(), 3);
}

} // namespace
