// The colour editor: hue, saturation and brightness, the brightness scrub (clamped, from the colour at the
// start of the scrub, by the port's multiplier), values of the port's own type, the ring's widths, the
// well's disc, a click asking for editing, the shared picker while editing (picked colours sent, closing
// ends editing, a rebuilt editor that no longer edits lets it go) and disabled wells.

#include "Values/KEColorValueComponent.h"
#include "Values/KERoundColorWell.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"

#include "SharedViews/KEGestureRecognizers.h"

#include "KEControlValueTestHarness.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QColorDialog>

using namespace kelvo::quiltwork;
using namespace kecontroltest;

namespace {

void expectColor(const KEColor& actual, const KEColor& expected) {
    EXPECT_NEAR(actual.red, expected.red, 1e-9);
    EXPECT_NEAR(actual.green, expected.green, 1e-9);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9);
}

TEST(KEColorValue, HueSaturationAndBrightnessRoundTrip) {
    const KEColor colors[] = {
        {1, 0, 0, 1}, {0, 1, 0, 0.5}, {0, 0, 1, 1},       {1, 1, 0, 1},       {0.2, 0.4, 0.6, 0.25},
        {0, 0, 0, 1}, {1, 1, 1, 1},   {0.5, 0.5, 0.5, 0}, {0.9, 0.1, 0.7, 1}, {0.3, 0.8, 0.1, 1},
    };
    for (const KEColor& color : colors) {
        SCOPED_TRACE(testing::Message() << color.red << " " << color.green << " " << color.blue);
        const KEHSBColor hsb = KEHSBColorOf(color);
        EXPECT_GE(hsb.hue, 0);
        EXPECT_LT(hsb.hue, 1);
        expectColor(KEColorWithHSB(hsb), color);
    }
    const KEHSBColor red = KEHSBColorOf({1, 0, 0, 1});
    EXPECT_EQ(red.hue, 0);
    EXPECT_EQ(red.saturation, 1);
    EXPECT_EQ(red.brightness, 1);
    EXPECT_NEAR(KEHSBColorOf({0, 0, 1, 1}).hue, 2.0 / 3, 1e-12);
}

TEST(KEColorValue, ScrubbingMovesTheBrightnessWithinZeroToOne) {
    const struct {
        KEColor initial;
        double delta;
        KEColor expected;
    } rows[] = {
        {{0.5, 0.25, 0.25, 0.8}, 0.25, {0.75, 0.375, 0.375, 0.8}}, // hue, saturation and alpha kept
        {{0.5, 0.25, 0.25, 0.8}, -0.25, {0.25, 0.125, 0.125, 0.8}},
        {{0.5, 0.5, 0.5, 1}, 0.7, {1, 1, 1, 1}}, // past 1: white, not brighter
        {{0.5, 0.5, 0.5, 1}, -2, {0, 0, 0, 1}},  // past 0: black
        {{1, 0, 0, 1}, 5, {1, 0, 0, 1}},
        {{0, 0, 0, 0.5}, 0.4, {0.4, 0.4, 0.4, 0.5}}, // black has no hue: grey
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.delta);
        expectColor(KEColorByScrubbingBrightness(row.initial, row.delta), row.expected);
    }
    const KEColor nan = KEColorByScrubbingBrightness({0.5, 0.5, 0.5, 1}, std::nan(""));
    EXPECT_EQ(nan.red, 0);
}

TEST(KEColorValue, ColoursAreSentAsTheValueTypeOfThePort) {
    const KEColor color{0.1, 0.2, 0.3, 0.4};
    const KEValueRef vec4 =
        KEColorValueForPort(*makePort(1, KEValueType::Vec4, KEFloatSubtype::Color), color);
    EXPECT_EQ(vec4->type(), KEValueType::Vec4);
    EXPECT_EQ(vec4->colorValue(), color);
    EXPECT_EQ(vec4->hint(), KEFloatSubtype::Color);
    const KEValueRef plainVec4 = KEColorValueForPort(*makePort(1, KEValueType::Vec4), color);
    EXPECT_EQ(plainVec4->type(), KEValueType::Vec4);
    EXPECT_EQ(plainVec4->hint(), 0);
    EXPECT_EQ(plainVec4->colorValue(), color);
    const KEValueRef vec3 =
        KEColorValueForPort(*makePort(1, KEValueType::Vec3, KEFloatSubtype::Color), color);
    EXPECT_EQ(vec3->type(), KEValueType::Vec3);
    EXPECT_EQ(vec3->floatVec3Value().z, 0.3);
}

class ColorEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }
    void TearDown() override { KEColorPicker::shared().deactivate(KEColorPicker::shared().activeWell()); }

    KERoundColorWell* mountWell(const KEPortModelRef& port, KEValueRef value, bool editing = false,
                                bool isInput = true, KEPortBindingModelRef binding = nullptr) {
        KEPortValueEditorArguments arguments = editorArguments(port, std::move(value), editing, isInput);
        arguments.bindingModel = std::move(binding);
        editor_ = harness_.mount(arguments, &KEColorValueComponent::newWithArguments);
        return harness_.view<KERoundColorWell>();
    }
    KEColorValueComponentController* controller() const {
        return dynamic_cast<KEColorValueComponentController*>(editor_->controller());
    }

    EditorHarness harness_;
    std::shared_ptr<const KEPortValueDynamicComponent> editor_;
    KEPortModelRef vec4_ = makePort(9, KEValueType::Vec4, KEFloatSubtype::Color);
};

TEST_F(ColorEditorTest, TheRingShowsBindingEditingAndTheActiveWell) {
    const struct {
        bool editing;
        bool bound;
        double lineWidth;
        double shown;
    } rows[] = {
        {false, false, 0, 0},
        {false, true, 0.5, 0.5},
        {true, false, 1, 2}, // editing activates the well, whose ring is 2 wide
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.editing << row.bound);
        KERoundColorWell* well =
            mountWell(vec4_, KEValue::valueWithColor({1, 0, 0, 1}), row.editing, true,
                      row.bound ? KEPortBindingModel::modelWithLayerPort(vec4_, nullptr) : nullptr);
        ASSERT_NE(well, nullptr);
        EXPECT_EQ(well->lineWidth(), row.lineWidth);
        EXPECT_EQ(well->shownLineWidth(), row.shown);
        EXPECT_EQ(well->isEnabled(), !row.bound);
    }
}

TEST_F(ColorEditorTest, TheWellIsAsLargeAsTheFontAndItsDiscSitsLeftAndCentred) {
    KERoundColorWell* well = mountWell(vec4_, KEValue::valueWithColor({0, 1, 0, 1}));
    const double side = editorArguments(vec4_, nullptr).styling->font->pointSize;
    EXPECT_EQ(harness_.layout.size().width, side);
    EXPECT_EQ(harness_.layout.size().height, side);
    EXPECT_EQ(well->color(), QColor::fromRgbF(0, 1, 0, 1));

    KERoundColorWell tall;
    tall.resize(11, 20);
    tall.layoutIfNeeded();
    EXPECT_EQ(tall.discRect(), QRectF(0, 4, 11, 11));
    KERoundColorWell wide;
    wide.resize(30, 10);
    wide.layoutIfNeeded();
    EXPECT_EQ(wide.discRect(), QRectF(0, 0, 10, 10));
}

TEST_F(ColorEditorTest, AClickAsksForEditing) {
    KERoundColorWell* well = mountWell(vec4_, KEValue::valueWithColor({0, 0, 1, 1}));
    harness_.click(well, {5, 5});
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"begin 9"}));
    EXPECT_FALSE(well->isActive()); // only the host's rebuild as editing opens the picker
}

TEST_F(ColorEditorTest, WhileEditingThePickerSendsColoursAndItsClosingEndsEditing) {
    const KEPortModelRef vec3 = makePort(8, KEValueType::Vec3, KEFloatSubtype::Color);
    const struct {
        KEPortModelRef port;
        bool alpha;
        KEValueType sentType;
    } rows[] = {{vec4_, true, KEValueType::Vec4}, {vec3, false, KEValueType::Vec3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alpha);
        harness_.surface.log.clear();
        harness_.surface.sent.clear();
        KERoundColorWell* well = mountWell(row.port, KEValue::valueWithColor({0.2, 0.4, 0.6, 1}), true);
        KEColorPicker& picker = KEColorPicker::shared();
        ASSERT_TRUE(well->isActive());
        EXPECT_TRUE(picker.isShown());
        // A window of its own, in front of the well's window and transient for it.
        EXPECT_TRUE(picker.dialog()->isWindow());
        EXPECT_EQ(picker.dialog()->parentWidget(), well->window());
        EXPECT_EQ(picker.dialog()->testOption(QColorDialog::ShowAlphaChannel), row.alpha);
        EXPECT_EQ(picker.dialog()->currentColor().rgb(), QColor::fromRgbF(0.2f, 0.4f, 0.6f).rgb());
        EXPECT_TRUE(harness_.surface.log.empty()); // showing the colour picks nothing

        picker.dialog()->setCurrentColor(QColor(255, 0, 0, 128));
        ASSERT_FALSE(harness_.surface.sent.empty());
        for (const KEValueRef& sent : harness_.surface.sent) {
            EXPECT_EQ(sent->type(), row.sentType);
        }
        const KEColor picked = harness_.surface.sent.back()->colorValue();
        EXPECT_EQ(picked.red, 1);
        EXPECT_EQ(picked.green, 0);
        EXPECT_NEAR(picked.alpha, row.alpha ? 128 / 255.0 : 1, 1e-4);

        // A rebuild while editing keeps the well active and the picker where it is.
        mountWell(row.port, harness_.surface.sent[0], true);
        EXPECT_TRUE(well->isActive());

        picker.dialog()->close();
        EXPECT_EQ(harness_.surface.log.back(), "end " + std::to_string(row.port->identifier()));
        const std::size_t logged = harness_.surface.log.size();
        mountWell(row.port, harness_.surface.sent[0], false);
        EXPECT_FALSE(well->isActive());
        EXPECT_EQ(harness_.surface.log.size(), logged); // letting the picker go asks for nothing
    }
}

TEST_F(ColorEditorTest, EditingEndedElsewhereClosesThePickerWithoutAskingAgain) {
    KERoundColorWell* well = mountWell(vec4_, KEValue::valueWithColor({0.2, 0.4, 0.6, 1}), true);
    ASSERT_TRUE(KEColorPicker::shared().isShown());
    mountWell(vec4_, KEValue::valueWithColor({0.2, 0.4, 0.6, 1}), false);
    EXPECT_FALSE(well->isActive());
    EXPECT_FALSE(KEColorPicker::shared().isShown());
    EXPECT_TRUE(harness_.surface.log.empty());
}

TEST_F(ColorEditorTest, AScrubMovesTheBrightnessFromItsStartAndThePickerOnlyWhileEditing) {
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        harness_.surface.log.clear();
        harness_.surface.sent.clear();
        KERoundColorWell* well = mountWell(vec4_, KEValue::valueWithColor({0.5, 0.25, 0.25, 0.8}), editing);
        KEColorPicker::shared().showColor(Qt::green);
        KEValueScrubbingGestureRecognizer scrub;
        const QWComponent& sender = *editor_->component();
        scrub.setState(QWGestureRecognizerState::Began);
        controller()->mouseScrubbed(sender, scrub);
        ASSERT_NE(scrub.initialValue(), nullptr);
        // A Vec4 moves 0.01 a point: 25 points to the right add 0.25 to the brightness, from the start.
        scrub.setState(QWGestureRecognizerState::Changed);
        scrub.setTranslation({25, 40});
        controller()->mouseScrubbed(sender, scrub);
        scrub.setTranslation({-25, 0});
        controller()->mouseScrubbed(sender, scrub);
        scrub.setState(QWGestureRecognizerState::Ended);
        controller()->mouseScrubbed(sender, scrub);

        EXPECT_EQ(harness_.surface.log.front(), "scrub");
        EXPECT_EQ(harness_.surface.log.back(), "unscrub");
        ASSERT_EQ(harness_.surface.sent.size(), 2u);
        expectColor(harness_.surface.sent[0]->colorValue(), {0.75, 0.375, 0.375, 0.8});
        expectColor(harness_.surface.sent[1]->colorValue(), {0.25, 0.125, 0.125, 0.8});
        const QColor shown = KEColorPicker::shared().dialog()->currentColor();
        if (editing) {
            EXPECT_NEAR(shown.redF(), 0.25, 0.01);
        } else {
            EXPECT_EQ(shown, QColor(Qt::green));
        }
        EXPECT_EQ(well->isActive(), editing);
    }
}

TEST_F(ColorEditorTest, AScrubNeverRunsBesideADragAroundIt) {
    mountWell(vec4_, KEValue::valueWithColor({0, 0, 0, 1}));
    KEValueScrubbingGestureRecognizer scrub;
    QWGestureRecognizer other;
    EXPECT_TRUE(
        controller()->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(scrub, other));
    KEDragGestureRecognizer drag;
    EXPECT_FALSE(
        controller()->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(scrub, drag));
    EXPECT_TRUE(
        controller()->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(drag, scrub));
}

TEST_F(ColorEditorTest, DisabledWellsShowTheColourAndTakeNoClicks) {
    KERoundColorWell* well = mountWell(vec4_, KEValue::valueWithColor({1, 1, 0, 1}), false, false);
    EXPECT_FALSE(well->isEnabled());
    EXPECT_TRUE(well->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(well->color(), QColor::fromRgbF(1, 1, 0, 1));
    harness_.click(well, {5, 5});
    EXPECT_TRUE(harness_.surface.log.empty());
}

TEST_F(ColorEditorTest, ALiveColourIsShownInPlace) {
    KERoundColorWell* well = mountWell(vec4_, KEValue::valueWithColor({1, 1, 0, 1}));
    EXPECT_TRUE(editor_->showLiveValueInPlace(KEValue::valueWithColor({0, 0, 1, 0.5})));
    EXPECT_EQ(well->color(), QColor::fromRgbF(0, 0, 1, 0.5));
}

} // namespace
