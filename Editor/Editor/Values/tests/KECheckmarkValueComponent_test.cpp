// The Bool editors: which editor each port gets, the check box's and pulse button's layout (box edge,
// opacity under the pointer, the mark, the patch node's inset), presses through the window (a click flips
// the box; the pulse sends true at the press and false at the release), the fade after a pulse and its
// cancelling, disabled controls and live values shown in place.

#include "Values/KECheckmarkButton.h"
#include "Values/KECheckmarkValueComponent.h"
#include "Values/KEControlValueEditors.h"
#include "Values/KEPortValueHostComponent.h"

#include "KEControlValueTestHarness.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/inset_component.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSize>

#include <typeinfo>

using namespace kelvo::quiltwork;
using namespace kecontroltest;

namespace {

class BoolEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }

    EditorHarness harness_;
};

TEST(KEControlValueEditors, EachControlPortGetsItsEditor) {
    KEInstallControlValueEditors();
    const struct {
        KEValueType type;
        KEValueSubtype subtype;
        const char* editor; // typeid name of the editor's class
    } rows[] = {
        {KEValueType::Bool, 1, typeid(KEPulseValueComponent).name()},
        {KEValueType::Bool, 0, typeid(KECheckmarkValueComponent).name()},
        {KEValueType::Bool, 3, typeid(KECheckmarkValueComponent).name()},
    };
    for (const auto& row : rows) {
        const KEPortModelRef port = makePort(1, row.type, row.subtype);
        const auto editor = KEPortValueHostComponent::createComponentWithPort(
            port, KEPortValueHostComponent::componentClassToRenderPort(*port), KENotFound, nullptr,
            KEPortValueLocation::PatchNode, {}, true, {}, port->defaultValue(), false, KENotFound, KENotFound,
            nullptr, nullptr, nullptr);
        ASSERT_NE(editor, nullptr) << row.editor;
        EXPECT_STREQ(typeid(*editor).name(), row.editor);
    }
    for (const KEPortValueEditorClass& editorClass : KEPortValueEditorClasses()) {
        KESetPortValueEditorConstructor(editorClass.kind, nullptr);
    }
}

TEST_F(BoolEditorTest, TheBoxSitsAtTheLeftEdgeOnlyForLeftAlignment) {
    for (const qint64 alignment : {0, 1, 2, 4}) {
        KECheckmarkButton button;
        button.resize(30, 40);
        button.setAlignment(alignment);
        button.setRowFont(QWFont::systemFont(30));
        button.layoutIfNeeded();
        EXPECT_EQ(button.boxRect().x(), alignment == 0 ? 0 : 20) << alignment;
        EXPECT_EQ(button.boxRect().width(), 10);
        EXPECT_EQ(button.boxRect().bottom(), button.bottomOfCheckmark());
    }
}

TEST_F(BoolEditorTest, TheBoxStaysWithinTheControl) {
    for (const double pointSize : {6.0, 11.0, 60.0}) {
        KECheckmarkButton button;
        button.resize(10, 10);
        button.setRowFont(QWFont::systemFont(pointSize));
        button.layoutIfNeeded();
        EXPECT_EQ(button.boxRect(), QRectF(0, 0, 10, 10)) << pointSize;
    }
}

TEST_F(BoolEditorTest, TheBoxBottomFollowsTheRowFont) {
    KECheckmarkButton button;
    const double systemBottom = button.bottomOfCheckmark();
    button.setRowFont(QWFont::systemFont(40));
    EXPECT_GT(button.bottomOfCheckmark(), systemBottom); // a taller font's baseline lies lower
    button.setRowFont(QWFont::systemFont(11));
    EXPECT_EQ(button.bottomOfCheckmark(), std::floor(button.bottomOfCheckmark()));
}

TEST_F(BoolEditorTest, BoxOpacityShowsHoverOnlyWhileEnabled) {
    const struct {
        bool hovered;
        bool enabled;
        bool checked;
        double checkbox;
        double pulse;
    } rows[] = {
        {false, true, false, 0.2, 0.2}, {true, true, false, 0.4, 0.4}, {true, false, false, 0.2, 0.2},
        {false, true, true, 0.2, 1.0},  {true, true, true, 0.4, 1.0},  {true, false, true, 0.2, 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.hovered << row.enabled << row.checked);
        KECheckmarkButton checkbox;
        KEPulseButton pulse;
        for (KEBooleanBoxControl* control :
             {static_cast<KEBooleanBoxControl*>(&checkbox), static_cast<KEBooleanBoxControl*>(&pulse)}) {
            control->setEnabled(row.enabled);
            control->setChecked(row.checked);
            if (row.hovered) {
                control->mouseEntered(nullptr);
            }
            control->layoutIfNeeded();
        }
        EXPECT_EQ(checkbox.boxOpacity(), row.checkbox);
        EXPECT_EQ(pulse.boxOpacity(), row.pulse);
        EXPECT_EQ(checkbox.checkmarkOpacity(), row.checked ? 1 : 0);
        EXPECT_EQ(checkbox.checkmarkPosition(), checkbox.boxRect().center());
    }
}

TEST_F(BoolEditorTest, TheCheckMarkLiesInsideItsBox) {
    const QRectF bounds = KECheckmarkButton::checkmarkPath().boundingRect();
    EXPECT_TRUE(QRectF(0, 0, 10, 10).contains(bounds))
        << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x" << bounds.height();
    EXPECT_EQ(&KECheckmarkButton::checkmarkPath(), &KECheckmarkButton::checkmarkPath()); // built once
}

// The box and the mark as a direct drawing of the control's look puts them over `background`.
QImage drawnDirectly(const KECheckmarkButton& button, const QColor& background, qreal ratio) {
    QImage image((QSizeF(button.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double m = kelvo::preferences::KESizeMultiplier();
    painter.setOpacity(button.boxOpacity());
    painter.setBrush(button.mainColor().isValid() ? button.mainColor() : QColor(Qt::white));
    painter.drawRoundedRect(button.boxRect(), 2 * m, 2 * m);
    if (button.checkmarkOpacity() > 0) {
        QColor fill = button.mainColor().isValid() ? button.mainColor() : QColor(Qt::red);
        fill.setAlphaF(1);
        painter.setOpacity(button.checkmarkOpacity());
        painter.translate(button.checkmarkPosition());
        painter.scale(m, m);
        painter.translate(-5, -5);
        painter.setBrush(fill);
        painter.drawPath(KECheckmarkButton::checkmarkPath());
    }
    return image;
}

// The paint keeps the box and the mark it drew for the next paints: one control taken through every change
// of its look (a flip of the live value back and forth, colour, hover, size, alignment, scale, device pixel
// ratio) paints at each step exactly what drawing that look directly paints.
TEST_F(BoolEditorTest, EveryPaintShowsTheCurrentLookAsDrawnDirectly) {
    struct Step {
        bool checked;
        QColor color; // invalid: the default colours
        bool hovered;
        QSize size;
        qint64 alignment;
        double multiplier;
        qreal ratio;
    };
    const QColor orange(240, 120, 30);
    const QColor translucent(80, 160, 255, 200);
    const Step steps[] = {
        {false, {}, false, {10, 10}, 0, 1, 1},          {true, {}, false, {10, 10}, 0, 1, 1},
        {false, {}, false, {10, 10}, 0, 1, 1},          {true, {}, false, {10, 10}, 0, 1, 1},
        {true, orange, false, {10, 10}, 0, 1, 1},       {true, translucent, false, {10, 10}, 0, 1, 1},
        {false, translucent, false, {10, 10}, 0, 1, 1}, {false, translucent, true, {10, 10}, 0, 1, 1},
        {true, translucent, true, {10, 10}, 0, 1, 1},   {true, orange, false, {16, 12}, 0, 1, 1},
        {true, orange, false, {16, 12}, 2, 1, 1},       {true, orange, false, {16, 12}, 2, 1, 2},
        {false, orange, false, {16, 12}, 2, 1, 2},      {true, orange, false, {20, 20}, 0, 2, 2},
        {true, orange, false, {20, 20}, 0, 2, 1},
    };
    const QColor background(60, 60, 66);
    KECheckmarkButton button;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << step.checked << " " << step.color.name(QColor::HexArgb).toStdString() << " hover "
                     << step.hovered << " " << step.size.width() << "x" << step.size.height() << " alignment "
                     << step.alignment << " m " << step.multiplier << " ratio " << step.ratio);
        kelvo::preferences::KESetSizeMultiplier(step.multiplier);
        button.setChecked(step.checked);
        button.setMainColor(step.color);
        if (step.hovered) {
            button.mouseEntered(nullptr);
        } else {
            button.mouseExited(nullptr);
        }
        button.resize(step.size);
        button.setAlignment(step.alignment);
        button.setNeedsLayout();
        button.layoutIfNeeded();
        for (int paint = 0; paint < 2; ++paint) { // the first paint draws the layers, the second reuses them
            QImage painted((QSizeF(button.size()) * step.ratio).toSize(),
                           QImage::Format_ARGB32_Premultiplied);
            painted.setDevicePixelRatio(step.ratio);
            painted.fill(background);
            button.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_EQ(painted, drawnDirectly(button, background, step.ratio)) << "paint " << paint;
        }
    }
    kelvo::preferences::KESetSizeMultiplier(1);
}

TEST_F(BoolEditorTest, OnAPatchNodeTheControlSitsTwoPointsLower) {
    const KEPortModelRef port = makePort(3, KEValueType::Bool);
    for (const auto& [location, top] : {std::pair{KEPortValueLocation::PatchNode, 2.0},
                                        std::pair{KEPortValueLocation::LayerInspector, 0.0}}) {
        const auto editor = KECheckmarkValueComponent::newWithArguments(
            editorArguments(port, KEValue::valueWithBool(false), false, true, location));
        const auto inset = std::dynamic_pointer_cast<const QWInsetComponent>(editor->component());
        ASSERT_NE(inset, nullptr);
        EXPECT_EQ(inset->insets().top, top);
        const QWComponentLayout layout = editor->layoutThatFits(QWSizeRange::unconstrained(), {100, 20});
        EXPECT_EQ(layout.size().height, 10 + top);
    }
}

TEST_F(BoolEditorTest, AClickFlipsTheCheckBoxAndSendsTheNewValue) {
    const KEPortModelRef port = makePort(3, KEValueType::Bool);
    harness_.mount(editorArguments(port, KEValue::valueWithBool(false)),
                   &KECheckmarkValueComponent::newWithArguments);
    auto* button = harness_.view<KECheckmarkButton>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->checked());
    harness_.click(button, {5, 5});
    EXPECT_TRUE(button->checked());
    harness_.mount(editorArguments(port, KEValue::valueWithBool(true)),
                   &KECheckmarkValueComponent::newWithArguments);
    harness_.click(button, {5, 5});
    EXPECT_FALSE(button->checked());
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"value 1", "value 0"}));
}

TEST_F(BoolEditorTest, APressIsNotTakenBeforeItsRelease) {
    const KEPortModelRef port = makePort(3, KEValueType::Bool);
    harness_.mount(editorArguments(port, KEValue::valueWithBool(false)),
                   &KECheckmarkValueComponent::newWithArguments);
    auto* button = harness_.view<KECheckmarkButton>();
    harness_.press(button, {5, 5});
    EXPECT_TRUE(harness_.surface.log.empty());
    harness_.release(button, {5, 5});
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"value 1"}));
}

TEST_F(BoolEditorTest, OutputsAndBoundInputsShowTheValueInADisabledControl) {
    const KEPortModelRef port = makePort(3, KEValueType::Bool);
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound);
        KEPortValueEditorArguments arguments =
            editorArguments(port, KEValue::valueWithBool(true), false, bound);
        if (bound) {
            arguments.bindingModel = KEPortBindingModel::modelWithLayerPort(port, nullptr);
        }
        harness_.mount(arguments, &KECheckmarkValueComponent::newWithArguments);
        auto* button = harness_.view<KECheckmarkButton>();
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->checked());
        EXPECT_TRUE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
        harness_.click(button, {5, 5});
        EXPECT_TRUE(harness_.surface.log.empty());
        EXPECT_TRUE(button->checked());
    }
}

TEST_F(BoolEditorTest, ThePulseIsTrueWhilePressedAndFadesAfterTheRelease) {
    const KEPortModelRef port = makePort(4, KEValueType::Bool, KEBoolSubtype::Pulse);
    harness_.mount(editorArguments(port, KEValue::valueWithBool(false)),
                   &KEPulseValueComponent::newWithArguments);
    auto* pulse = harness_.view<KEPulseButton>();
    ASSERT_NE(pulse, nullptr);
    const QColor main = pulse->mainColor();
    const QColor background = pulse->backgroundColor();
    ASSERT_TRUE(main.isValid());
    ASSERT_TRUE(background.isValid());

    harness_.press(pulse, {5, 5});
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"value 1"})); // at once
    pulse->layoutIfNeeded();
    EXPECT_TRUE(pulse->checked());
    EXPECT_EQ(pulse->shownDotColor(), main);
    EXPECT_EQ(pulse->shownBoxOpacity(), 1.0);

    harness_.release(pulse, {5, 5});
    EXPECT_EQ(harness_.surface.log, (std::vector<std::string>{"value 1", "value 0"}));
    pulse->layoutIfNeeded();
    EXPECT_TRUE(pulse->isFading());
    EXPECT_EQ(pulse->shownDotColor(), main); // the fade starts from the lit colour
    EXPECT_EQ(pulse->shownBoxOpacity(), 1.0);

    // A new press during the fade cancels it and lights the dot at once.
    harness_.press(pulse, {5, 5});
    pulse->layoutIfNeeded();
    EXPECT_FALSE(pulse->isFading());
    EXPECT_EQ(pulse->shownDotColor(), main);
    harness_.release(pulse, {5, 5});
}

TEST_F(BoolEditorTest, ALiveFalseOnALitPulseStartsTheSameFade) {
    const KEPortModelRef port = makePort(4, KEValueType::Bool, KEBoolSubtype::Pulse);
    harness_.mount(editorArguments(port, KEValue::valueWithBool(true)),
                   &KEPulseValueComponent::newWithArguments);
    auto* pulse = harness_.view<KEPulseButton>();
    EXPECT_TRUE(pulse->checked());
    EXPECT_FALSE(pulse->isFading());
    const auto editor = harness_.mount(editorArguments(port, KEValue::valueWithBool(true)),
                                       &KEPulseValueComponent::newWithArguments);
    EXPECT_FALSE(pulse->isFading()); // the same value changes nothing
    EXPECT_TRUE(editor->showLiveValueInPlace(KEValue::valueWithBool(false)));
    EXPECT_FALSE(pulse->checked());
    EXPECT_TRUE(pulse->isFading());
    pulse->layoutIfNeeded();
    EXPECT_EQ(pulse->dotRect().size(), QSizeF(5, 5));
    EXPECT_EQ(pulse->dotRect().center(), pulse->boxRect().center());
    EXPECT_TRUE(harness_.surface.log.empty()); // a live value sends nothing
}

TEST_F(BoolEditorTest, ControlsScaleWithTheSizeMultiplier) {
    kelvo::preferences::KESetSizeMultiplier(2);
    EXPECT_EQ(KEBooleanBoxControl::defaultSize(), QSizeF(20, 20));
    KEPulseButton pulse;
    pulse.resize(20, 20);
    pulse.layoutIfNeeded();
    EXPECT_EQ(pulse.boxRect().size(), QSizeF(20, 20));
    EXPECT_EQ(pulse.dotRect().size(), QSizeF(10, 10));
    kelvo::preferences::KESetSizeMultiplier(1);
}

} // namespace
