// The anchor editor: anchor thirds (a point of the grid picks 0, 0.5 or 1 on each axis, points beyond it
// the nearest edge), the marks and the indicator, clicks and drags through the window with the begin,
// change and end they send, anchors of Vec3 ports keeping their z, disabled grids and the size multiplier.

#include "Values/KEAnchorValueComponent.h"
#include "Values/KEAnchorView.h"

#include "KEControlValueTestHarness.h"

#include "Preferences/size_multiplier.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

using namespace kelvo::quiltwork;
using namespace kecontroltest;

namespace {

class AnchorEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }

    KEAnchorView* mountAnchor(const KEPortModelRef& port, KEValueRef value, bool isInput = true,
                              KEPortBindingModelRef binding = nullptr) {
        KEPortValueEditorArguments arguments = editorArguments(port, std::move(value), false, isInput);
        arguments.bindingModel = std::move(binding);
        editor_ = harness_.mount(arguments, &KEAnchorValueComponent::newWithArguments);
        return harness_.view<KEAnchorView>();
    }

    EditorHarness harness_;
    std::shared_ptr<const KEPortValueDynamicComponent> editor_;
};

TEST(KEAnchorView, AnchorThirds) {
    const struct {
        double fraction;
        double anchor;
    } rows[] = {
        {0, 0},       {0.2, 0}, {0.333, 0}, {1.0 / 3, 0.5}, {0.34, 0.5}, {0.5, 0.5}, {0.66, 0.5},
        {2.0 / 3, 1}, {0.9, 1}, {1, 1},     {1.7, 1},       {-0.01, 0},  {-3, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fraction);
        EXPECT_EQ(KEAnchorView::anchorForFraction({row.fraction, 0.5}).x, row.anchor);
        EXPECT_EQ(KEAnchorView::anchorForFraction({0.5, row.fraction}).y, row.anchor);
    }
    EXPECT_EQ(KEAnchorView::anchorForFraction({std::nan(""), 0}).x, 0); // never NaN
}

TEST(KEAnchorView, NineMarksInsideTheGrid) {
    const std::vector<QRectF> marks = KEAnchorView::markRects({13, 13}, 1);
    ASSERT_EQ(marks.size(), 13u); // twelve bars and the centre
    // The top edge: an L's arm at each corner and one bar in the middle, 3 long and 1 thick.
    EXPECT_EQ(marks[0], QRectF(0, 0, 3, 1));
    EXPECT_EQ(marks[1], QRectF(5, 0, 3, 1));
    EXPECT_EQ(marks[2], QRectF(10, 0, 3, 1));
    // The right edge runs down from the top right corner.
    EXPECT_EQ(marks[3], QRectF(12, 0, 1, 3));
    EXPECT_EQ(marks[12], QRectF(5.5, 5.5, 2, 2)); // the centre square, 2 wide
    for (const QRectF& mark : marks) {
        EXPECT_TRUE(QRectF(0, 0, 13, 13).contains(mark)) << mark.x() << "," << mark.y();
        EXPECT_TRUE(mark.width() > 0 && mark.height() > 0);
    }
}

TEST(KEAnchorView, TheIndicatorCoversTheChosenMark) {
    const struct {
        KEFloatVec2 anchor;
        QRectF indicator;
    } rows[] = {
        {{0, 0}, QRectF(0, 0, 3, 3)},
        {{0.5, 0.5}, QRectF(5, 5, 3, 3)},
        {{1, 0.5}, QRectF(10, 5, 3, 3)},
        {{1, 1}, QRectF(10, 10, 3, 3)},
    };
    for (const auto& row : rows) {
        KEAnchorView view;
        view.setValue(KEValue::valueWithFloatVec2(row.anchor));
        view.layoutIfNeeded();
        EXPECT_EQ(view.indicatorRect(), row.indicator) << row.anchor.x << "," << row.anchor.y;
    }
}

TEST(KEAnchorView, MarksStayOnePointThickAsTheGridGrows) {
    kelvo::preferences::KESetSizeMultiplier(2);
    EXPECT_EQ(KEAnchorView::defaultSize(), QSizeF(26, 26));
    KEAnchorView view;
    view.setValue(KEValue::valueWithFloatVec2({1, 1}));
    view.layoutIfNeeded();
    EXPECT_EQ(view.indicatorRect(), QRectF(20, 20, 6, 6)); // marks ceil(26 / 5) = 6 long
    EXPECT_EQ(view.marks().boundingRect(), QRectF(0, 0, 26, 26));
    EXPECT_TRUE(view.marks().contains(QPointF(3, 0.5)));  // inside the first bar, 1 thick
    EXPECT_FALSE(view.marks().contains(QPointF(3, 1.5))); // below it
    kelvo::preferences::KESetSizeMultiplier(1);
}

TEST(KEAnchorView, TheSameValueObjectChangesNothing) {
    KEAnchorView view;
    const KEValueRef value = KEValue::valueWithFloatVec2({1, 0});
    view.setValue(value);
    view.changeAnchorWithLocation({1, 12}); // picks (0, 1) and replaces the value
    EXPECT_EQ(view.rawValue().x, 0);
    view.setValue(view.value());
    EXPECT_EQ(view.rawValue().y, 1);
    view.setValue(value); // another object again
    EXPECT_EQ(view.rawValue().x, 1);
}

TEST_F(AnchorEditorTest, AClickSendsBeginChangeAndEnd) {
    const struct {
        QPointF at;
        const char* value;
    } rows[] = {
        {{1, 1}, "(0, 0)"},    {{12, 1}, "(1, 0)"}, {{6, 6}, "(0.5, 0.5)"},
        {{6, 12}, "(0.5, 1)"}, {{2, 9}, "(0, 1)"},
    };
    const KEPortModelRef port = makePort(5, KEValueType::Vec2, KEFloatSubtype::Anchor);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        KEAnchorView* grid = mountAnchor(port, KEValue::valueWithFloatVec2({0.5, 0.5}));
        ASSERT_NE(grid, nullptr);
        harness_.surface.log.clear();
        harness_.surface.sent.clear();
        harness_.click(grid, row.at);
        ASSERT_EQ(harness_.surface.log.size(), 3u);
        EXPECT_EQ(harness_.surface.log[0], "begin 5");
        EXPECT_EQ(harness_.surface.log[2], "end 5");
        ASSERT_EQ(harness_.surface.sent.size(), 1u);
        const KEValueRef& sent = harness_.surface.sent[0];
        EXPECT_EQ(sent->type(), KEValueType::Vec2);
        const KEFloatVec2 anchor = sent->floatVec2Value();
        EXPECT_EQ("(" + KEValueFormatter::stringFromNumber(anchor.x) + ", " +
                      KEValueFormatter::stringFromNumber(anchor.y) + ")",
                  row.value);
    }
}

TEST_F(AnchorEditorTest, ADragSendsEveryMovementAndClampsOutsideTheGrid) {
    const KEPortModelRef port = makePort(5, KEValueType::Vec2, KEFloatSubtype::Anchor);
    KEAnchorView* grid = mountAnchor(port, KEValue::valueWithFloatVec2({0, 0}));
    harness_.press(grid, {1, 1});
    harness_.moveTo(grid, {12, 12}); // past the drag's threshold: it begins
    EXPECT_TRUE(grid->isDragging());
    harness_.moveTo(grid, {12, 6});
    harness_.moveTo(grid, {-8, 6}); // left of the grid
    harness_.moveTo(grid, {-9, 6}); // the same anchor is sent again
    harness_.release(grid, {-9, 6});
    EXPECT_FALSE(grid->isDragging());
    // The drag's start only begins editing; each later movement sends the anchor under the pointer.
    const std::vector<std::pair<double, double>> expected{{1, 0.5}, {0, 0.5}, {0, 0.5}};
    std::vector<std::pair<double, double>> sent;
    for (const KEValueRef& value : harness_.surface.sent) {
        sent.emplace_back(value->floatVec2Value().x, value->floatVec2Value().y);
    }
    EXPECT_EQ(sent, expected);
    const std::vector<std::string>& log = harness_.surface.log;
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log.front(), "begin 5");
    EXPECT_EQ(log.back(), "end 5");
}

TEST_F(AnchorEditorTest, AVec3AnchorPortGetsVec3ValuesThatKeepTheirZ) {
    const KEPortModelRef port = makePort(6, KEValueType::Vec3, KEFloatSubtype::Anchor);
    KEAnchorView* grid = mountAnchor(port, KEValue::valueWithFloatVec3({0, 0, 42}));
    EXPECT_EQ(grid->rawValue().x, 0);
    harness_.click(grid, {12, 12});
    ASSERT_EQ(harness_.surface.sent.size(), 1u);
    const KEValueRef& sent = harness_.surface.sent[0];
    EXPECT_EQ(sent->type(), KEValueType::Vec3);
    const KEFloatVec3 anchor = sent->floatVec3Value();
    EXPECT_EQ(anchor.x, 1);
    EXPECT_EQ(anchor.y, 1);
    EXPECT_EQ(anchor.z, 42);
    EXPECT_EQ(KEAnchorValueForPort(*makePort(7, KEValueType::Vec2, 5), {0.5, 1}, nullptr)->type(),
              KEValueType::Vec2);
}

TEST_F(AnchorEditorTest, DisabledGridsShowTheAnchorAndTakeNoClicks) {
    const KEPortModelRef port = makePort(5, KEValueType::Vec2, KEFloatSubtype::Anchor);
    const struct {
        bool isInput;
        bool bound;
        double markAlpha;
        bool enabled;
    } rows[] = {
        {true, false, 0.2, true},
        {false, false, 0.2, false},
        {true, true, 0.5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.isInput << row.bound);
        KEAnchorView* grid =
            mountAnchor(port, KEValue::valueWithFloatVec2({1, 0}), row.isInput,
                        row.bound ? KEPortBindingModel::modelWithLayerPort(port, nullptr) : nullptr);
        EXPECT_EQ(grid->isEnabled(), row.enabled);
        EXPECT_NEAR(grid->markColor().alphaF(), row.markAlpha, 0.01);
        EXPECT_EQ(grid->indicatorRect(), QRectF(10, 0, 3, 3));
        EXPECT_EQ(grid->testAttribute(Qt::WA_TransparentForMouseEvents), !row.enabled);
        harness_.surface.log.clear();
        if (!row.enabled) {
            harness_.click(grid, {1, 1});
            EXPECT_TRUE(harness_.surface.log.empty());
        }
    }
}

TEST_F(AnchorEditorTest, ALiveValueIsShownInPlace) {
    const KEPortModelRef port = makePort(5, KEValueType::Vec2, KEFloatSubtype::Anchor);
    KEAnchorView* grid = mountAnchor(port, KEValue::valueWithFloatVec2({0, 0}));
    EXPECT_TRUE(editor_->showLiveValueInPlace(KEValue::valueWithFloatVec2({1, 1})));
    harness_.runLayoutPasses();
    EXPECT_EQ(grid->indicatorRect(), QRectF(10, 10, 3, 3));
    EXPECT_TRUE(harness_.surface.log.empty());
}

} // namespace
