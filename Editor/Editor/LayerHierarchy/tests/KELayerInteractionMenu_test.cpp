// The layer interaction menu's items and the live values or state picker's menu, as pure rules.

#include "LayerHierarchy/Components/KELiveValuesOrStatePickerComponent.h"
#include "LayerHierarchy/KELayerInteractionMenu.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPortEditorData.h"

#include "Quiltwork/memoizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

KEPortModelRef port(std::uint64_t identifier, std::string name, std::uint64_t tag,
                    std::optional<std::string> category = std::nullopt) {
    return KEPortModel::modelWithName(std::move(name), identifier, tag, KETypeInfo::typeInfoWithType(KEValueType::Float),
                                      KEValue::defaultValueWithType(KEValueType::Float, 0),
                                      KEPortEditorData::editorDataWithHidden(false, false, std::nullopt,
                                                                             std::move(category), false, 0));
}

KEPatchModelRef layer(KEPortList inputs, KEPortList outputs) {
    return KEPatchModel::modelWithIdentifier(40, 0, "builtin.layer.rectangle", KEPatchType::Layer, "Card",
                                             std::move(inputs), std::move(outputs), {}, nullptr, {}, nullptr);
}

struct Recorder final : KELayerInteractionMenuTarget {
    struct Interaction {
        std::uint64_t layer;
        std::string prototype;
        std::int64_t component;
        bool operator==(const Interaction&) const = default;
    };
    std::vector<Interaction> interactions;
    std::vector<std::uint64_t> outputs;
    void addLayerInteraction(std::uint64_t layer, const std::string& prototype, std::int64_t component) override {
        interactions.push_back({layer, prototype, component});
    }
    void addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) override {
        EXPECT_EQ(layerPatch->identifier(), 40u);
        outputs.push_back(port->identifier());
    }
};

struct Row {
    std::string title;
    bool enabled;
    KEMenuItemType type;
};

void expectItems(const std::vector<KEMenuItem>& items, const std::vector<Row>& rows) {
    ASSERT_EQ(items.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(items[i].title, rows[i].title);
        EXPECT_EQ(items[i].enabled, rows[i].enabled);
        EXPECT_EQ(items[i].type, rows[i].type);
        EXPECT_EQ(static_cast<bool>(items[i].action), rows[i].type == KEMenuItemTypeItem);
    }
}

constexpr KEMenuItemType kItem = KEMenuItemTypeItem;
constexpr KEMenuItemType kSeparator = KEMenuItemTypeSeparator;
constexpr KEMenuItemType kTitle = KEMenuItemTypeCategoryTitle;

// A layer with a Position input, one uncategorized output and two categories whose names sort differently
// with and without case: "bounds" before "Zoom".
TEST(KELayerInteractionMenu, TheSeventeenItemsOfALayerWithPositionAndCategorizedOutputs) {
    Recorder recorder;
    const KEPatchModelRef card =
        layer({port(1, "Position", 2), port(2, "Opacity", 9)},
              {port(11, "Zoom Level", 20, "Zoom"), port(12, "Pressed", 21), port(13, "Width", 22, "bounds")});
    expectItems(KEInteractionInsertionMenuItemsForPatch(card, true, recorder),
                {{"Tap", true, kItem},
                 {"Scroll X", true, kItem},
                 {"Scroll Y", true, kItem},
                 {"Swipe X", true, kItem},
                 {"Swipe Y", true, kItem},
                 {"Double Tap", true, kItem},
                 {"Long Press", true, kItem},
                 {"Hover", true, kItem},
                 {"", false, kSeparator},
                 {"Outputs", true, kTitle},
                 {"Pressed", true, kItem},
                 {"", false, kSeparator},
                 {"bounds", true, kTitle},
                 {"Width", true, kItem},
                 {"", false, kSeparator},
                 {"Zoom", true, kTitle},
                 {"Zoom Level", true, kItem}});
}

TEST(KELayerInteractionMenu, EachInteractionAsksForItsPrototypeAndComponent) {
    Recorder recorder;
    const std::vector<KEMenuItem> items =
        KEInteractionInsertionMenuItemsForPatch(layer({port(1, "Position", 2)}, {}), true, recorder);
    ASSERT_EQ(items.size(), 8u);
    for (const KEMenuItem& item : items) {
        item.action();
    }
    const std::vector<Recorder::Interaction> expected{
        {40, "builtin.layer.interaction", -1}, {40, "lattix.scroll", 0},       {40, "lattix.scroll", 1},
        {40, "lattix.kineticSwitch", 0},       {40, "lattix.kineticSwitch", 1}, {40, "lattix.doubleTap", -1},
        {40, "lattix.longPress", -1},          {40, "builtin.layer.hover", -1}};
    EXPECT_EQ(recorder.interactions, expected);
    EXPECT_TRUE(recorder.outputs.empty());
}

TEST(KELayerInteractionMenu, WithoutPositionScrollsAndSwipesAreOffAndHoverFollowsTheMouse) {
    Recorder recorder;
    for (const bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse" : "touch");
        const std::vector<KEMenuItem> items =
            KEInteractionInsertionMenuItemsForPatch(layer({port(2, "Size", 3)}, {}), mouse, recorder);
        expectItems(items, {{"Tap", true, kItem},
                            {"Scroll X", false, kItem},
                            {"Scroll Y", false, kItem},
                            {"Swipe X", false, kItem},
                            {"Swipe Y", false, kItem},
                            {"Double Tap", true, kItem},
                            {"Long Press", true, kItem},
                            {"Hover", mouse, kItem}});
    }
}

TEST(KELayerInteractionMenu, AnOutputEntryExposesThatOutputOfTheLayer) {
    Recorder recorder;
    const std::vector<KEMenuItem> items = KEInteractionInsertionMenuItemsForPatch(
        layer({}, {port(11, "Pressed", 20), port(12, "Hovering", 21)}), false, recorder);
    ASSERT_EQ(items.size(), 12u);
    items[11].action();
    items[10].action();
    EXPECT_EQ(recorder.outputs, (std::vector<std::uint64_t>{12, 11}));
    EXPECT_TRUE(recorder.interactions.empty());
}

TEST(KELayerInteractionMenu, NoLayerNoItems) {
    Recorder recorder;
    EXPECT_TRUE(KEInteractionInsertionMenuItemsForPatch(nullptr, true, recorder).empty());
}

// ======== State picker

std::vector<KECanvasStateModelRef> states() {
    return {KECanvasStateModel::modelWithName("Open", 70, 0, 0, {}),
            KECanvasStateModel::modelWithName("Closed", 71, 0, 0, {})};
}

TEST(KELiveValuesOrStatePicker, TheMenuOffersLiveValuesTheStartStateAndEveryState) {
    const std::vector<KEDropdownComponentItem> items = KELiveValuesOrStatePickerComponent::menuItems(states());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].title, "\u2726 Live Values");
    EXPECT_FALSE(items[0].representedObject.has_value());
    EXPECT_TRUE(items[1].isSeparator());
    EXPECT_EQ(items[2].title, "\u25cb Start State");
    EXPECT_EQ(std::any_cast<std::uint64_t>(items[2].representedObject), 0u);
    EXPECT_EQ(items[3].title, "\u25cf Open");
    EXPECT_EQ(std::any_cast<std::uint64_t>(items[3].representedObject), 70u);
    EXPECT_EQ(items[4].title, "\u25cf Closed");
    EXPECT_EQ(std::any_cast<std::uint64_t>(items[4].representedObject), 71u);
}

TEST(KELiveValuesOrStatePicker, TheSelectionFollowsLiveValuesThenTheSelectedState) {
    const auto twice = std::vector<KECanvasStateModelRef>{KECanvasStateModel::modelWithName("A", 70, 0, 0, {}),
                                                          KECanvasStateModel::modelWithName("B", 70, 0, 0, {})};
    struct Case {
        bool live;
        std::uint64_t selected;
        std::vector<KECanvasStateModelRef> states;
        std::uint64_t index;
        const char* caption;
    };
    for (const Case& c : {Case{true, 71, states(), 0, "Viewing"}, Case{true, 0, states(), 0, "Viewing"},
                          Case{false, 0, states(), 2, "Editing"}, Case{false, 70, states(), 3, "Editing"},
                          Case{false, 71, states(), 4, "Editing"}, Case{false, 99, states(), KENotFound, "Editing"},
                          Case{false, 70, twice, 4, "Editing"}}) {
        SCOPED_TRACE(std::to_string(c.live) + " " + std::to_string(c.selected));
        EXPECT_EQ(KELiveValuesOrStatePickerComponent::selectionIndex(c.live, c.selected, c.states), c.index);
        EXPECT_EQ(KELiveValuesOrStatePickerComponent::caption(c.live), c.caption);
    }
}

TEST(KELiveValuesOrStatePicker, NoStatesNoBar) {
    EXPECT_EQ(KELiveValuesOrStatePickerComponent::newWithShowLiveValues(false, 0, {}), nullptr);
    EXPECT_NE(KELiveValuesOrStatePickerComponent::newWithShowLiveValues(false, 0, states()), nullptr);
}

TEST(KELiveValuesOrStatePicker, EqualInputsReuseTheBarAndAnyChangeMakesANewOne) {
    const std::vector<KECanvasStateModelRef> first = states();
    std::shared_ptr<const KELiveValuesOrStatePickerComponent> built;
    QWComponentMemoizerStateRef memo;
    {
        QWComponentMemoizer memoizer(nullptr);
        built = KELiveValuesOrStatePickerComponent::newWithShowLiveValues(false, 70, first);
        memo = memoizer.nextMemoizerState();
    }
    {
        // Equal but distinct states.
        QWComponentMemoizer memoizer(memo);
        EXPECT_EQ(KELiveValuesOrStatePickerComponent::newWithShowLiveValues(false, 70, states()), built);
        memo = memoizer.nextMemoizerState();
    }
    for (const auto& [live, selected] : {std::pair<bool, std::uint64_t>{true, 70}, {false, 71}}) {
        QWComponentMemoizer memoizer(memo);
        EXPECT_NE(KELiveValuesOrStatePickerComponent::newWithShowLiveValues(live, selected, states()), built);
    }
    QWComponentMemoizer memoizer(memo);
    EXPECT_NE(KELiveValuesOrStatePickerComponent::newWithShowLiveValues(
                  false, 70, {KECanvasStateModel::modelWithName("Open", 70, 0, 0, {})}),
              built);
}

} // namespace
