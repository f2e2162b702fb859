// The layer form of the vector editor: which port each component's slot hosts (the layer input, a binding
// patch's input, with the bound colours for a legacy binding), badges, the drag-target mark, group heights
// and label clicks, on a mounted form.

#include "Values/KELayerPortConnectionDraggingTargetView.h"
#include "Values/KETextAndVectorValueEditors.h"
#include "Values/KETextFieldValueComponent.h"
#include "Values/KEVecValueComponent.h"

#include "Model/tests/KEModelTestSupport.h"
#include "SharedViews/KEEditableLabelButton.h"

#include "KEStandInValueEditors.h"
#include "KEValueEditorTestSurface.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/text_label_component.h"
#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kLayer = 100;
constexpr std::uint64_t kInput = 101;

KEPortModelRef layerInput(KEValueType type, KEValueSubtype subtype = 0) {
    return KEPortModel::modelWithName("position", kInput, 0, KETypeInfo::typeInfoWithType(type, subtype),
                                      KEValue::defaultValueWithType(type, subtype), nullptr);
}

KEPatchModelRef bindingPatch() {
    using namespace kemodeltest;
    return makePatch({.identifier = 400,
                      .prototype = "builtin.layer.binding",
                      .inputs = {makePort({.identifier = 401}), makePort({.identifier = 402}),
                                 makePort({.identifier = 403})}});
}

// The badges asked for: whether a stack came, and the current-state flag.
struct BadgeCall {
    bool stack;
    bool hasCurrentStateCombiner;
};
std::vector<BadgeCall> badgeCalls;

QWComponentRef fakeBadge(QWViewAttributeValueMap, const KECombinerStackRef& stack,
                         bool hasCurrentStateCombiner, const KEPortValueComponentStyling&) {
    badgeCalls.push_back({stack != nullptr, hasCurrentStateCombiner});
    if (!stack) {
        return nullptr;
    }
    QWMTextLabelComponentAttrs attrs;
    attrs.text = "0";
    return QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {});
}

struct Slot {
    std::uint64_t index;
    std::shared_ptr<const KEPortValueHostComponent> host;
};

void collectSlots(const QWComponentLayout& layout, std::vector<Slot>& shownSlots) {
    if (const auto* slot = dynamic_cast<const KEVecValueSubvalueComponent*>(layout.component().get())) {
        shownSlots.push_back(
            {slot->index(), std::dynamic_pointer_cast<const KEPortValueHostComponent>(slot->child())});
        return;
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        collectSlots(child.layout, shownSlots);
    }
}

class LayerFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        KEInstallTextAndVectorValueEditors();
        KESetCombinerCountConstructor(&fakeBadge);
        badgeCalls.clear();
        surface_.responder = KEEditorResponder::LayerHierarchy;
        surface_.resize(500, 100);
        surface_.show();
    }
    void TearDown() override {
        surface_.unmount();
        KESetCombinerCountConstructor(nullptr);
        KEUninstallValueEditors();
        kelvo::preferences::KESetSizeMultiplier(1);
    }

    std::vector<Slot> show(const KEPortModelRef& input, const KEPortBindingModelRef& binding,
                           bool showLiveValues) {
        const KEPortValueComponentStyling styling =
            getStyling(false, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault);
        surface_.build(
            [&] {
                form_ =
                    KEVecValueComponent::newWithLayerPort(input, binding, kLayer, 0, showLiveValues, styling);
                return std::vector<QWComponentRef>{form_};
            },
            {480, 17 * kelvo::preferences::KESizeMultiplier()});
        surface_.mount();
        std::vector<Slot> shownSlots;
        collectSlots(surface_.layout(), shownSlots);
        return shownSlots;
    }
    // The drag marks of the groups, left to right.
    std::vector<bool> dragMarks() {
        auto views = surface_.findChildren<KELayerPortConnectionDraggingTargetView*>();
        views.removeIf([](QWidget* view) { return view->isHidden(); });
        std::sort(views.begin(), views.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        std::vector<bool> marks;
        for (const auto* view : views) {
            marks.push_back(view->isConnectionDraggingTarget());
        }
        return marks;
    }

    KEValueEditorTestSurface surface_;
    std::shared_ptr<const KEVecValueComponent> form_;
};

TEST_F(LayerFormTest, AnUnboundInputEditsEachComponentOfItselfInPlace) {
    surface_.props =
        KEValueHostProps(nullptr, {{kInput, KEValue::valueWithFloatVec2({12, 34})}}, {}, nullptr);
    const auto shownSlots = show(layerInput(KEValueType::Vec2), nullptr, false);
    ASSERT_NE(form_, nullptr);
    EXPECT_TRUE(form_->include().empty());
    EXPECT_FALSE(form_->canHaveFocus());
    EXPECT_EQ(form_->path()->port(), kInput);
    EXPECT_EQ(form_->path()->subport(), KENotFound);
    ASSERT_EQ(shownSlots.size(), 2u);
    const char* shown[] = {"12", "34"};
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_NE(shownSlots[i].host, nullptr);
        EXPECT_EQ(shownSlots[i].index, i);
        EXPECT_EQ(shownSlots[i].host->port()->identifier(), kInput);
        EXPECT_EQ(shownSlots[i].host->component(), i);
        EXPECT_EQ(shownSlots[i].host->path()->subport(), i);
        EXPECT_EQ(shownSlots[i].host->path()->patch(), kLayer);
        EXPECT_TRUE(shownSlots[i].host->canHaveFocus());
        const auto field = std::dynamic_pointer_cast<const KETextFieldValueComponent>(
            KEValueEditorTestSurface::editorOf(*shownSlots[i].host));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), shown[i]);
    }
    // Two hosts, two scopes: each keeps a controller of its own.
    EXPECT_NE(shownSlots[0].host->hostController(), shownSlots[1].host->hostController());
    EXPECT_EQ(dragMarks(), (std::vector<bool>{false, false}));
    // No binding: no stacks, no badge.
    ASSERT_EQ(badgeCalls.size(), 2u);
    EXPECT_FALSE(badgeCalls[0].stack);
}

TEST_F(LayerFormTest, ABindingPatchFeedsTheComponentsThatNoCombinerDrives) {
    const KEPortModelRef input = layerInput(KEValueType::Vec3);
    const KEPatchModelRef binding = bindingPatch();
    // y is fed by a legacy binding patch; x and z have no stack and show the binding patch's inputs.
    using namespace kemodeltest;
    const KEPatchModelRef legacy = makePatch({.identifier = 500,
                                              .prototype = "builtin.layer.binding",
                                              .inputs = {makePort({.identifier = 501})},
                                              .outputs = {makePort({.identifier = 502})}});
    const KECombinerStackRef legacyStack =
        KECombinerStack::l_combinerStackWithTargetPort(binding->inputs()[1], binding, legacy, std::nullopt);
    ASSERT_NE(legacyStack, nullptr);
    const auto model =
        KEPortBindingModel::modelWithLayerPort(input, binding, {nullptr, legacyStack, nullptr});
    const auto shownSlots = show(input, model, false);
    ASSERT_EQ(shownSlots.size(), 3u);
    EXPECT_EQ(shownSlots[0].host->port()->identifier(), 401u);
    EXPECT_EQ(shownSlots[2].host->port()->identifier(), 403u);
    EXPECT_EQ(shownSlots[0].host->path()->subport(), 0u);
    EXPECT_EQ(shownSlots[2].host->path()->port(), 403u);
    // A whole port host for each: the binding patch's Float inputs get text fields.
    EXPECT_EQ(shownSlots[0].host->component(), KENotFound);
    EXPECT_NE(std::dynamic_pointer_cast<const KETextFieldValueComponent>(
                  KEValueEditorTestSurface::editorOf(*shownSlots[0].host)),
              nullptr);
    const KEPortValueComponentStyling styling =
        getStyling(false, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault);
    EXPECT_EQ(shownSlots[0].host->style(), styling.normal);
    EXPECT_EQ(shownSlots[1].host->style(), styling.bound); // the legacy binding's colours
    // Badges: empty stacks for x and z; a legacy stack shows none.
    ASSERT_EQ(badgeCalls.size(), 3u);
    EXPECT_TRUE(badgeCalls[0].stack);
    EXPECT_FALSE(badgeCalls[1].stack);
    EXPECT_TRUE(badgeCalls[2].stack);

    // With live values shown every slot hosts the layer input itself, whole, with no badges.
    badgeCalls.clear();
    surface_.unmount();
    const auto live = show(input, model, true);
    ASSERT_EQ(live.size(), 3u);
    for (const Slot& slot : live) {
        EXPECT_EQ(slot.host->port()->identifier(), kInput);
        EXPECT_EQ(slot.host->component(), KENotFound);
    }
    for (const BadgeCall& call : badgeCalls) {
        EXPECT_FALSE(call.stack);
    }
}

TEST_F(LayerFormTest, TheDragMarkFollowsTheComponentUnderTheConnection) {
    surface_.props = KEValueHostProps(nullptr, {}, {},
                                      KEConnectionDraggingTarget::targetWithResponder(
                                          KEEditorResponder::LayerHierarchy, kInput, kLayer, 2));
    show(layerInput(KEValueType::Vec3, KEFloatSubtype::Angle), nullptr, false);
    EXPECT_EQ(dragMarks(), (std::vector<bool>{false, false, true}));

    // Another layer's input, or the port a slot shows, is not this input.
    surface_.props = KEValueHostProps(nullptr, {}, {},
                                      KEConnectionDraggingTarget::targetWithResponder(
                                          KEEditorResponder::LayerHierarchy, kInput, kLayer + 1, 2));
    show(layerInput(KEValueType::Vec3, KEFloatSubtype::Angle), nullptr, false);
    EXPECT_EQ(dragMarks(), (std::vector<bool>{false, false, false}));
}

// The mark is drawn under the group's fields: while it shows, the group no longer draws nothing, and the
// fields (which may have painted what lay behind them themselves) look again before their next paint.
TEST_F(LayerFormTest, AGroupThatShowsTheDragMarkHasItsFieldsLookBehindThemAgain) {
    show(layerInput(KEValueType::Vec2), nullptr, false);
    auto views = surface_.findChildren<KELayerPortConnectionDraggingTargetView*>();
    views.removeIf([](QWidget* view) { return view->isHidden(); });
    ASSERT_FALSE(views.empty());
    KELayerPortConnectionDraggingTargetView& group = *views.front();
    const auto fields = group.findChildren<KEEditableLabelButton*>();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_TRUE(group.drawsNothingNow());
    for (KEEditableLabelButton* field : fields) {
        field->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    group.setIsConnectionDraggingTarget(true);
    EXPECT_FALSE(group.drawsNothingNow());
    for (const KEEditableLabelButton* field : fields) {
        EXPECT_FALSE(field->testAttribute(Qt::WA_OpaquePaintEvent));
    }
    group.setIsConnectionDraggingTarget(false);
    EXPECT_TRUE(group.drawsNothingNow());
}

TEST_F(LayerFormTest, GroupsAreSeventeenPointsHighTimesTheSizeMultiplier) {
    for (const double multiplier : {1.0, 2.0}) {
        kelvo::preferences::KESetSizeMultiplier(multiplier);
        show(layerInput(KEValueType::Vec2), nullptr, false);
        auto views = surface_.findChildren<KELayerPortConnectionDraggingTargetView*>();
        views.removeIf([](QWidget* view) { return view->isHidden(); });
        ASSERT_EQ(views.size(), 2u);
        for (const QWidget* view : views) {
            EXPECT_EQ(view->height(), 17 * multiplier);
        }
        surface_.unmount();
    }
}

TEST_F(LayerFormTest, ALabelClickAsksForABindingOfThatComponent) {
    show(layerInput(KEValueType::Vec2), nullptr, false);
    std::vector<KEEditableLabelButton*> labels;
    for (KEEditableLabelButton* field : surface_.findChildren<KEEditableLabelButton*>()) {
        if (!field->isHidden() && field->text() == "Y") {
            labels.push_back(field);
        }
    }
    ASSERT_EQ(labels.size(), 1u);
    KEValueEditorTestMouse(labels[0]).click();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"label 100/101 1"}));
}

} // namespace
