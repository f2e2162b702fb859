#include "Values/PortConfiguration/KEPortInspectorState.h"

#include "KEPortConfigurationTestSupport.h"

#include "Model/KEPortEditorData.h"

#include <gtest/gtest.h>

using namespace portconfigtest;

namespace {

using Options = std::vector<std::string>;

TEST(KEPortInspectorState, EachTransitionEditsOneThingOnly) {
    const KEPortInspectorState fresh;
    EXPECT_FALSE(fresh.editingName || fresh.editingCategory || fresh.editingTag || fresh.editingSelectedEnum);
    EXPECT_FALSE(fresh.enumEditorSelectedIndex);

    const KEPortInspectorState name = KEPortInspectorState::editName();
    EXPECT_TRUE(name.editingName);
    EXPECT_FALSE(name.editingCategory || name.editingTag || name.enumEditorSelectedIndex);
    EXPECT_TRUE(KEPortInspectorState::editCategory().editingCategory);
    EXPECT_FALSE(KEPortInspectorState::editCategory().editingName);
    EXPECT_TRUE(KEPortInspectorState::editTag().editingTag);

    const KEPortInspectorState minimum = KEPortInspectorState::editValue(KEPortInspectorValue::Minimum, 1);
    EXPECT_EQ(minimum.minimumValueState, (KEValueEditingState{true, 1}));
    EXPECT_FALSE(minimum.defaultValueState.editing || minimum.maximumValueState.editing || minimum.editingName);
    EXPECT_EQ(minimum.valueState(KEPortInspectorValue::Minimum).subport, 1u);
    EXPECT_FALSE(minimum.valueState(KEPortInspectorValue::Default).editing);

    const KEPortInspectorState option = KEPortInspectorState::selectEnumOption(2, true);
    EXPECT_EQ(option.enumEditorSelectedIndex, 2u);
    EXPECT_TRUE(option.editingSelectedEnum);
    // Starting to edit the name clears the option selection.
    EXPECT_FALSE(KEPortInspectorState::editName().enumEditorSelectedIndex);
    // Editing needs a selected option.
    EXPECT_FALSE(KEPortInspectorState::selectEnumOption(std::nullopt, true).editingSelectedEnum);
}

TEST(KEPortInspectorState, AddingTheFirstOptionSelectsItForEditing) {
    const KEPortModelRef bare = port(1, "Mode", KEValueType::Integer, KEIntegerSubtype::Enumeration);
    EXPECT_TRUE(KEEnumOptionsOfPort(*bare).empty());
    EXPECT_EQ(KEEnumOptionProposedName(0), "Option 1");
    EXPECT_EQ(KEEnumOptionProposedName(3), "Option 4");
    const KEEnumOptionsEdit added = KEEnumOptionsByAdding(KEEnumOptionsOfPort(*bare), "Option 1");
    EXPECT_EQ(added, (KEEnumOptionsEdit{{"Option 1"}, 0}));
}

TEST(KEPortInspectorState, RemovingSelectsWhatMovedIntoPlace) {
    EXPECT_EQ(KEEnumOptionsByRemoving({"a", "b", "c"}, 1), (KEEnumOptionsEdit{{"a", "c"}, 1}));
    EXPECT_EQ(KEEnumOptionsByRemoving({"a", "b", "c"}, 2), (KEEnumOptionsEdit{{"a", "b"}, std::nullopt}));
    EXPECT_EQ(KEEnumOptionsByRemoving({"a"}, 0), (KEEnumOptionsEdit{{}, std::nullopt}));
    EXPECT_FALSE(KEEnumOptionsByRemoving({"a"}, 1));
    EXPECT_FALSE(KEEnumOptionsByRemoving({}, 0));
    EXPECT_EQ(KEEnumOptionsByReplacing({"a", "b"}, 1, "B"), (KEEnumOptionsEdit{{"a", "B"}, 1}));
    EXPECT_FALSE(KEEnumOptionsByReplacing({"a", "b"}, 2, "c"));
}

TEST(KEPortInspectorState, OptionMoves) {
    const Options five = {"a", "b", "c", "d", "e"};
    struct Case {
        std::size_t from;
        std::size_t to;
        Options expected;
        std::size_t selected;
    };
    const Case cases[] = {
        {0, 3, {"b", "c", "a", "d", "e"}, 2}, {0, 5, {"b", "c", "d", "e", "a"}, 4},
        {4, 1, {"a", "e", "b", "c", "d"}, 1}, {2, 2, five, 2},
        {2, 3, five, 2},                       {4, 5, five, 4},
    };
    for (const Case& c : cases) {
        const auto moved = KEEnumOptionsByMoving(five, c.from, c.to);
        ASSERT_TRUE(moved) << c.from << " -> " << c.to;
        EXPECT_EQ(moved->options, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(moved->selected, c.selected) << c.from << " -> " << c.to;
    }
    EXPECT_FALSE(KEEnumOptionsByMoving(five, 5, 0));
    EXPECT_FALSE(KEEnumOptionsByMoving(five, 0, 6));
    EXPECT_FALSE(KEEnumOptionsByMoving({}, 0, 0));
}

TEST(KEPortInspectorState, TypeMenuIsSortedAndFindsThePortsName) {
    const std::vector<KETypeMenuItem> items = KETypeMenuItems();
    ASSERT_EQ(items.size(), 25u);
    EXPECT_EQ(items.front().title, "3D Model");
    EXPECT_EQ(items[1].title, "Anchor");
    EXPECT_EQ(items.back().title, "Video");
    const auto titleFor = [&](KEValueType type, KEValueSubtype subtype) -> std::string {
        const auto index = KETypeMenuIndexForPort(items, *port(1, "p", type, subtype));
        return index ? items[*index].title : std::string("(none)");
    };
    EXPECT_EQ(titleFor(KEValueType::Float, 0), "Number");
    EXPECT_EQ(titleFor(KEValueType::Vec4, KEFloatSubtype::Color), "Color");
    EXPECT_EQ(titleFor(KEValueType::Integer, KEIntegerSubtype::Enumeration), "Enum");
    EXPECT_EQ(titleFor(KEValueType::Float, KEFloatSubtype::Angle), "(none)");
    EXPECT_EQ(titleFor(KEValueType::Vec2, 0), "(none)");
}

TEST(KEPortInspectorState, RowsByType) {
    struct Case {
        KEValueType type;
        KEValueSubtype subtype;
        bool enumeration;
        bool range;
    };
    const Case cases[] = {
        {KEValueType::Integer, KEIntegerSubtype::Enumeration, true, false},
        {KEValueType::Integer, 0, false, true},
        {KEValueType::Integer, 1, false, true},
        {KEValueType::Float, 0, false, true},
        {KEValueType::Vec2, 1, false, true},
        {KEValueType::Vec3, 0, false, true},
        {KEValueType::Mat4, 0, false, true},
        {KEValueType::Vec4, KEFloatSubtype::Color, false, false},
        {KEValueType::Bool, 0, false, false},
        {KEValueType::String, 0, false, false},
    };
    for (const Case& c : cases) {
        const KEPortModelRef p = port(1, "p", c.type, c.subtype);
        EXPECT_EQ(KEPortIsEnumeration(*p), c.enumeration) << int(c.type);
        EXPECT_EQ(KEPortHasRange(*p), c.range) << int(c.type);
    }
}

TEST(KEPortInspectorState, TagTitles) {
    struct Case {
        std::uint64_t tag;
        bool layer;
        bool editing;
        std::string title;
    };
    const Case cases[] = {{7, true, false, "Opacity"}, {7, true, true, "7"}, {0, true, false, "0"},
                          {19, true, false, "19"},     {30, true, false, "30"}, {7, false, false, "7"},
                          {26, true, false, "Fill Style"}};
    for (const Case& c : cases) {
        EXPECT_EQ(KETagPickerTitle(c.tag, c.layer, c.editing), c.title) << c.tag;
    }
    EXPECT_TRUE(KETagPickerItems(false).empty());
    const std::vector<KETagItem> items = KETagPickerItems(true);
    ASSERT_EQ(items.size(), 26u);
    EXPECT_EQ(items.front(), (KETagItem{"None", 0}));
    EXPECT_EQ(items.back(), (KETagItem{"Fill Style", 26}));
    EXPECT_EQ(items[18], (KETagItem{"Stroke Color", 18}));
    EXPECT_EQ(items[19], (KETagItem{"Stroke Width", 20}));
}

TEST(KEPortInspectorState, TagsReadDigitsOnly) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> tag;
    };
    const Case cases[] = {{"12", 12},          {"1", 1},     {"", 0},     {"  42 ", 42},
                          {"0", 0},            {"-1", std::nullopt},      {"12abc", std::nullopt},
                          {"+3", std::nullopt}, {"1e3", std::nullopt},    {"abc", std::nullopt},
                          {"18446744073709551615", 18446744073709551615ull},
                          {"18446744073709551616", std::nullopt}, {"1 2", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(KEParseTag(c.text), c.tag) << '"' << c.text << '"';
    }
}

} // namespace
