// The combiner count badge and the combiner popover apart from an editor: when a badge shows, its count,
// colours and size, hover, and the popover's rows for a chain of combiners, its fixed size, its scrolling
// and its deafness to clicks.

#include "LayerHierarchy/Components/KECombinerCount.h"
#include "LayerHierarchy/Components/KECombinerPopover.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "Model/KEPortEditorData.h"
#include "SharedViews/KEFonts.h"
#include "Values/KEPortValueEditors.h"
#include "Values/KEPortValueHostComponent.h"

#include "Quiltwork/component_layout.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/text_label_component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kLayer = 40;
constexpr std::uint64_t kOpacity = 41;

KEPortModelRef floatPort(std::uint64_t identifier, std::string name, std::uint64_t tag, double value = 0) {
    return KEPortModel::modelWithName(std::move(name), identifier, tag, KETypeInfo::typeInfoWithType(KEValueType::Float),
                                      KEValue::valueWithFloat(value), KEPortEditorData::defaultEditorData());
}

KEPatchModelRef cardLayer() {
    return KEPatchModel::modelWithIdentifier(kLayer, 0, "builtin.layer.rectangle", KEPatchType::Layer, "Card",
                                             {floatPort(kOpacity, "Opacity", 9, 1)}, {}, {}, nullptr, {}, nullptr);
}

// A combiner patch whose inputs are numbered from its identifier: +1 progress, +2 start, +3 value, +4 type.
KEPatchModelRef combiner(std::uint64_t identifier, double value) {
    return KEPatchModel::modelWithIdentifier(
        identifier, 0, std::string(kCombinerPrototype), KEPatchType::Patch, "Opacity",
        {floatPort(identifier + 1, "Progress", kCombinerProgressTag), floatPort(identifier + 2, "Start", kCombinerStartTag, 0.25),
         floatPort(identifier + 3, "Value", kCombinerValueTag, value),
         KEPortModel::modelWithName("Type", identifier + 4, kCombinerTransitionTypeTag,
                                    KETypeInfo::typeInfoWithType(KEValueType::Integer), KEValue::valueWithInteger(0),
                                    KEPortEditorData::defaultEditorData())},
        {floatPort(identifier + 5, "Out", 100)}, {}, nullptr, {}, nullptr);
}

// A chain of combiners for the states 70, 71, ... in order.
KECombinerStackRef chain(std::size_t count) {
    KECombinerStack::CombinersByState byState;
    std::vector<KEPatchModelRef> ordered;
    for (std::size_t i = 0; i < count; ++i) {
        const KEPatchModelRef patch = combiner(1000 + 10 * i, 0.5 + static_cast<double>(i));
        byState[70 + i] = patch;
        ordered.push_back(patch);
    }
    return KECombinerStack::combinerStackWithTargetPort(cardLayer()->inputs().front(), cardLayer(), nullptr,
                                                        std::move(byState), std::move(ordered), {});
}

KEPortValueComponentStyling styling(bool selected) {
    return getStyling(selected, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault);
}

// ======== Badge

TEST(KECombinerCountComponent, NoStackOrNoCombinersShowsNoBadge) {
    EXPECT_EQ(KECombinerCountComponent::newWithView({}, nullptr, false, styling(false), {}), nullptr);
    EXPECT_EQ(KECombinerCountComponent::newWithView(
                  {}, KECombinerStack::emptyStackWithTargetPort(cardLayer()->inputs().front(), cardLayer()), false,
                  styling(false), {}),
              nullptr);
}

TEST(KECombinerCountComponent, ABadgeCountsTheCombinersAndIsAsLargeForTenAsForOne) {
    const auto one = KECombinerCountComponent::newWithView({}, chain(1), false, styling(false), {});
    const auto ten = KECombinerCountComponent::newWithView({}, chain(10), false, styling(false), {});
    ASSERT_TRUE(one && ten);
    EXPECT_EQ(one->combinerCount(), 1);
    EXPECT_EQ(ten->combinerCount(), 10);
    // Two thirds of the layer value font.
    EXPECT_DOUBLE_EQ(one->font().pointSize, KEFonts::oveLayerValueFont().pointSize * 2 / 3);
    const QWSize big{100, 100};
    const QWSize oneSize = one->layoutThatFits(QWSizeRange::make({}, big), big).size();
    EXPECT_EQ(oneSize, ten->layoutThatFits(QWSizeRange::make({}, big), big).size());
    const QRectF frame = KECombinerCountButton::frameForCount(1, one->font());
    EXPECT_EQ(frame.topLeft(), QPointF(-3, -3));
    EXPECT_DOUBLE_EQ(oneSize.width, frame.width());
    EXPECT_DOUBLE_EQ(frame.width(), std::ceil(QFontMetricsF(QWQtFont(one->font())).capHeight() + 6));
    // A range smaller than the badge clamps it.
    EXPECT_EQ(one->layoutThatFits(QWSizeRange::make({}, {4, 4}), big).size(), (QWSize{4, 4}));
}

TEST(KECombinerCountComponent, TheCircleTakesTheValueColourOfTheRowsPlace) {
    struct Case {
        bool selected;
        bool ownCombiner;
        const KEThemeColor& color;
    };
    for (const Case& c : {Case{false, false, KEColors::oveSidebarPortValueTextColor()},
                          Case{false, true, KEColors::oveSidebarBoundTextColor()},
                          Case{true, false, KEColors::oveSidebarSelectionPortColor()},
                          Case{true, true, KEColors::oveSidebarSelectionPortColor()}}) {
        SCOPED_TRACE(std::to_string(c.selected) + std::to_string(c.ownCombiner));
        const auto badge = KECombinerCountComponent::newWithView({}, chain(2), c.ownCombiner, styling(c.selected), {});
        ASSERT_TRUE(badge);
        const QWViewAttributeValueMap& attributes = badge->viewConfiguration().attributes;
        const QWColor white{1, 1, 1, 1};
        EXPECT_EQ(std::get<QWColor>(*attributes.find("setBackgroundColor:")), c.color.color);
        EXPECT_EQ(std::get<QWColor>(*attributes.find("setForegroundColor:")), white);
        EXPECT_EQ(std::get<QWColor>(*attributes.find("setHoverBackgroundColor:")), white);
        EXPECT_EQ(std::get<QWColor>(*attributes.find("setHoverForegroundColor:")), c.color.color);
        EXPECT_EQ(std::get<std::int64_t>(*attributes.find("setCombinerCount:")), 2);
    }
}

TEST(KECombinerCountComponent, TheCallersOwnAttributeWins) {
    QWViewAttributeValueMap given;
    const QWColor red{1, 0, 0, 1};
    given.set(QWViewAttribute("setBackgroundColor:"), red);
    const auto badge = KECombinerCountComponent::newWithView(std::move(given), chain(3), false, styling(false), {});
    ASSERT_TRUE(badge);
    EXPECT_EQ(std::get<QWColor>(*badge->viewConfiguration().attributes.find("setBackgroundColor:")), red);
    EXPECT_EQ(badge->stack()->orderedCombiners().size(), 3u);
}

TEST(KECombinerCountButton, HoverSwapsTheColoursAndOnlyChangesRepaint) {
    KECombinerCountButton button;
    const QWColor key{0.2, 0.4, 0.6, 1};
    const QWColor white{1, 1, 1, 1};
    button.setBackgroundColor(key);
    button.setForegroundColor(white);
    button.setHoverBackgroundColor(white);
    button.setHoverForegroundColor(key);
    button.setCombinerCount(12);
    const std::uint64_t afterSetUp = button.redisplayCount();
    EXPECT_EQ(afterSetUp, 5u);
    EXPECT_EQ(button.drawnCircleColor(), key);
    EXPECT_EQ(button.drawnTextColor(), white);
    button.mouseEntered(nullptr);
    EXPECT_TRUE(button.hovered());
    EXPECT_EQ(button.drawnCircleColor(), white);
    EXPECT_EQ(button.drawnTextColor(), key);
    // Moving within the badge, or the same values again: no repaint.
    button.mouseEntered(nullptr);
    button.setCombinerCount(12);
    button.setBackgroundColor(key);
    button.setFont(QWFont::systemFont(20));
    EXPECT_EQ(button.redisplayCount(), afterSetUp + 1);
    button.mouseExited(nullptr);
    EXPECT_EQ(button.drawnCircleColor(), key);
    EXPECT_EQ(button.drawnTextColor(), white);
}

TEST(KECombinerCountButton, TheCountIsPlainDigitsAndTheCircleIsCentred) {
    EXPECT_EQ(KECombinerCountButton::stringForCount(3), "3");
    EXPECT_EQ(KECombinerCountButton::stringForCount(12), "12");
    EXPECT_EQ(KECombinerCountButton::stringForCount(1234), "1234");
    KECombinerCountButton button;
    button.setFont(QWFont::systemFont(12));
    button.resize(20, 20);
    const double capHeight = QFontMetricsF(QWQtFont(QWFont::systemFont(12))).capHeight();
    const QRectF circle = button.circleRect();
    EXPECT_DOUBLE_EQ(circle.width(), 2 * capHeight);
    EXPECT_EQ(circle.center(), QPointF(10, 10));
}

// ======== Popover

TEST(KEFindCombinerState, TheStateAmongTheCanvasStatesThatRecordsTheCombiner) {
    const KECombinerStackRef stack = chain(2);
    const std::vector<KECanvasStateModelRef> states{KECanvasStateModel::modelWithName("Closed", 71, 0, 0, {}),
                                                    KECanvasStateModel::modelWithName("Open", 70, 0, 0, {})};
    EXPECT_EQ(KEFindCombinerState(states, *stack, 1000), states[1]);
    EXPECT_EQ(KEFindCombinerState(states, *stack, 1010), states[0]);
    EXPECT_EQ(KEFindCombinerState(states, *stack, 5), nullptr);
    EXPECT_EQ(KEFindCombinerState({states[0]}, *stack, 1000), nullptr);
    // A combiner recorded for the start state only names no state.
    const KEPatchModelRef base = combiner(2000, 1);
    const KECombinerStackRef startOnly = KECombinerStack::combinerStackWithTargetPort(
        cardLayer()->inputs().front(), cardLayer(), nullptr, {{0, base}}, {base}, {});
    EXPECT_EQ(KEFindCombinerState(states, *startOnly, 2000), nullptr);
}

class CombinerPopoverTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { KEInstallPortValueEditors(); }

    // The popover's view, loaded for `count` combiners with the states stored in reverse order.
    void load(std::size_t count) {
        std::vector<KECanvasStateModelRef> states;
        for (std::size_t i = count; i-- > 0;) {
            states.push_back(KECanvasStateModel::modelWithName("State " + std::to_string(i), 70 + i, 0, 0, {}));
        }
        controller_.setStack(chain(count));
        controller_.setCanvasStates(states);
        controller_.setLayerModel(cardLayer());
        view_ = controller_.view();
        view_->show();
        controller_.hostView()->forceComponentUpdateIfNeeded();
    }

    std::vector<std::shared_ptr<const KECombinerListItemComponent>> rows() const {
        std::vector<std::shared_ptr<const KECombinerListItemComponent>> found;
        KELayoutQuery(*controller_.currentLayout(), KELayoutQueryDirection::Forward,
                      [&](const QWComponentLayout& child, QWRect) {
                          if (auto row = std::dynamic_pointer_cast<const KECombinerListItemComponent>(child.component())) {
                              found.push_back(row);
                              return KELayoutQueryAnswer::Skip;
                          }
                          return KELayoutQueryAnswer::Enter;
                      });
        return found;
    }

    std::vector<std::string> labels() const {
        std::vector<std::string> found;
        KELayoutQuery(*controller_.currentLayout(), KELayoutQueryDirection::Forward,
                      [&](const QWComponentLayout& child, QWRect) {
                          if (auto label = std::dynamic_pointer_cast<const QWMTextLabelComponent>(child.component())) {
                              found.push_back(label->attrs().text.value_or(""));
                          }
                          return KELayoutQueryAnswer::Enter;
                      });
        return found;
    }

    KECombinerPopoverController controller_;
    QWidget* view_ = nullptr;
};

TEST_F(CombinerPopoverTest, AChainOfThreeListsTheStartStateThenEachCombinerInChainOrder) {
    load(3);
    const auto found = rows();
    ASSERT_EQ(found.size(), 4u);
    // Start: the bottom combiner's start input, no type.
    EXPECT_EQ(found[0]->state()->name(), "Start State");
    EXPECT_EQ(found[0]->port()->identifier(), 1002u);
    EXPECT_EQ(found[0]->combinerTypePort(), nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& row = found[i + 1];
        ASSERT_TRUE(row->state());
        EXPECT_EQ(row->state()->name(), "State " + std::to_string(i));
        EXPECT_EQ(row->port()->identifier(), 1000 + 10 * i + 3);
        EXPECT_EQ(row->combinerTypePort()->identifier(), 1000 + 10 * i + 4);
    }
    const std::vector<std::string> texts = labels();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Opacity");
    EXPECT_EQ(texts[1], "Card");
}

TEST_F(CombinerPopoverTest, ACombinerWithoutAKnownStateHasNoLabel) {
    controller_.setStack(chain(2));
    controller_.setCanvasStates({KECanvasStateModel::modelWithName("Only", 71, 0, 0, {})});
    controller_.setLayerModel(cardLayer());
    controller_.view();
    controller_.hostView()->forceComponentUpdateIfNeeded();
    const auto found = rows();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1]->state(), nullptr);
    EXPECT_EQ(found[2]->state()->name(), "Only");
}

TEST_F(CombinerPopoverTest, ManyCombinersKeepTheFixedSizeAndScrollUnderTheHeader) {
    load(12);
    EXPECT_EQ(controller_.currentLayout()->size(),
              (QWSize{KECombinerPopoverController::kWidth, KECombinerPopoverController::kHeight}));
    EXPECT_EQ(rows().size(), 13u);
    auto* scroll = view_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(scroll->height(), KECombinerPopoverController::kHeight - KECombinerPopoverController::kHeaderHeight);
    // The wheel over a row scrolls the list: the widget under the pointer first, then its parents until
    // one takes it, as the window system's wheel events travel.
    const QPoint inside = scroll->viewport()->rect().center();
    QWidget* under = scroll->viewport()->childAt(inside);
    for (QWidget* target = under != nullptr ? under : scroll->viewport(); target != nullptr;
         target = target->parentWidget()) {
        const QPoint local = target->mapFrom(scroll->viewport(), inside);
        QWheelEvent wheel(local, target->mapToGlobal(local), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        if (wheel.isAccepted()) {
            break;
        }
    }
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(CombinerPopoverTest, NothingInsideTakesTheMouse) {
    load(2);
    auto* scroll = view_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Every row's view is out of hit testing with what it holds: a press finds no editor.
    for (const auto& row : rows()) {
        QWidget* rowView = row->viewContext().view;
        ASSERT_NE(rowView, nullptr);
        EXPECT_TRUE(rowView->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QPoint centre = rowView->mapTo(view_, rowView->rect().center());
        QWidget* hit = view_->childAt(centre);
        EXPECT_TRUE(hit == nullptr || !rowView->isAncestorOf(hit)) << hit->metaObject()->className();
    }
}

TEST_F(CombinerPopoverTest, ASnapshotRebuildsOnlyForAnotherObject) {
    load(2);
    const auto before = controller_.hostView()->currentComponent();
    controller_.setStack(controller_.stack());
    controller_.setLayerModel(controller_.layerModel());
    controller_.hostView()->forceComponentUpdateIfNeeded();
    EXPECT_EQ(controller_.hostView()->currentComponent(), before);
}

} // namespace
