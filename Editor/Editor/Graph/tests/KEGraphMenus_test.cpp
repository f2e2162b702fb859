// What the graph's node and port menus offer, as tables of what was clicked.

#include "Graph/KEGraphMenus.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortModel.h"
#include "Model/KEValue.h"

#include <gtest/gtest.h>

namespace {

using Command = KEGraphMenuCommand;

// "title" for an enabled entry, "(title)" for a disabled one, "|" for a separator; an entry of a submenu
// is "submenu > title", a checked one starts with "*".
std::vector<std::string> rendered(const std::vector<KEGraphMenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const KEGraphMenuEntry& entry : entries) {
        if (entry.separatorBefore) {
            lines.emplace_back("|");
        }
        std::string title = entry.submenu.empty() ? entry.title : entry.submenu + " > " + entry.title;
        if (entry.checked) {
            title = "*" + title;
        }
        lines.push_back(entry.enabled ? title : "(" + title + ")");
    }
    return lines;
}

struct NodeCase {
    const char* name;
    KEGraphNodeMenuContext context;
    std::vector<std::string> expected;
};

void PrintTo(const NodeCase& nodeCase, std::ostream* out) {
    *out << nodeCase.name;
}

// A context with the selection's fields; the patch's own (rename, types, counts) are set by the cases.
KEGraphNodeMenuContext selected(std::size_t count, bool loop, bool group, bool rename = true,
                                bool ungroup = false) {
    KEGraphNodeMenuContext context;
    context.selectedCount = count;
    context.isLoop = loop;
    context.canGroup = group;
    context.canRename = rename;
    context.canUngroup = ungroup;
    return context;
}

KEGraphNodeMenuContext withTypes(KEGraphNodeMenuContext context, std::vector<std::string> types, std::size_t current) {
    context.types = std::move(types);
    context.currentType = current;
    return context;
}

KEGraphNodeMenuContext withCounts(KEGraphNodeMenuContext context, KEGraphPortCountRange inputs,
                                  KEGraphPortCountRange outputs = {}) {
    context.inputs = inputs;
    context.outputs = outputs;
    return context;
}

class NodeMenuTable : public testing::TestWithParam<NodeCase> {};

TEST_P(NodeMenuTable, OffersTheEntriesTheSelectionAllows) {
    EXPECT_EQ(rendered(KEGraphNodeMenuEntries(GetParam().context)), GetParam().expected);
}

const std::vector<std::string> kAlignEnabled{"|",          "Align Left",   "Align Right",
                                             "Align Top",  "Align Bottom", "Align Horizontal Centres",
                                             "Align Vertical Centres"};
const std::vector<std::string> kAlignDisabled{"|",           "(Align Left)",   "(Align Right)",
                                              "(Align Top)", "(Align Bottom)", "(Align Horizontal Centres)",
                                              "(Align Vertical Centres)"};

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const std::vector<std::string> kOneNode{"Info...", "|", "Rename", "Duplicate", "Group", "(Ungroup)", "Delete"};

INSTANTIATE_TEST_SUITE_P(
    Contexts, NodeMenuTable,
    testing::Values(
        NodeCase{"OneNode", selected(1, false, true), joined(kOneNode, kAlignDisabled)},
        NodeCase{"OneLoopNodeThatKeepsItsName", selected(1, true, true, false),
                 joined({"Info...", "Loop Values...", "|", "(Rename)", "Duplicate", "Group", "(Ungroup)", "Delete"},
                        kAlignDisabled)},
        // Information, loop values and renaming are about one patch; aligning needs two.
        NodeCase{"TwoNodesWithAGroup", selected(2, true, true, true, true),
                 joined({"(Info...)", "(Loop Values...)", "|", "(Rename)", "Duplicate", "Group", "Ungroup", "Delete"},
                        kAlignEnabled)},
        NodeCase{"NoGrouping", selected(3, false, false),
                 joined({"(Info...)", "|", "(Rename)", "Duplicate", "(Group)", "(Ungroup)", "Delete"}, kAlignEnabled)},
        NodeCase{"NothingSelected", selected(0, false, true, true, true),
                 joined({"(Info...)", "|", "(Rename)", "(Duplicate)", "(Group)", "(Ungroup)", "(Delete)"},
                        kAlignDisabled)},
        // The patch's other types in a submenu, its own checked and not offered.
        NodeCase{"Types", withTypes(selected(1, false, true), {"Number", "Color", "Text"}, 1),
                 joined(joined(kOneNode, {"|", "Type > Number", "(*Type > Color)", "Type > Text"}), kAlignDisabled)},
        // A type without a name is left out; one named type beside it is no choice.
        NodeCase{"NamelessTypeLeftOut", withTypes(selected(1, false, true), {"Text", "", "Color"}, 2),
                 joined(joined(kOneNode, {"|", "Type > Text", "(*Type > Color)"}), kAlignDisabled)},
        NodeCase{"NamelessTypeIsNoSecondChoice", withTypes(selected(1, false, true), {"Color", ""}, 0),
                 joined(kOneNode, kAlignDisabled)},
        NodeCase{"OneTypeIsNoChoice", withTypes(selected(1, false, true), {"Number"}, 0),
                 joined(kOneNode, kAlignDisabled)},
        // A type the library no longer has leaves every variant on offer.
        NodeCase{"OwnTypeGone", withTypes(selected(1, false, true), {"Number", "Color"}, 2),
                 joined(joined(kOneNode, {"|", "Type > Number", "Type > Color"}), kAlignDisabled)},
        NodeCase{"TypesOfTwoNodes",
                 withCounts(withTypes(selected(2, false, true), {"Number", "Color"}, 0), {true, 2, 2, 4}),
                 joined({"(Info...)", "|", "(Rename)", "Duplicate", "Group", "(Ungroup)", "Delete"}, kAlignEnabled)},
        // Counts within the range; a maximum of 0 sets no limit.
        NodeCase{"InputsAtTheMinimum", withCounts(selected(1, false, true), {true, 2, 2, 0}),
                 joined(joined(kOneNode, {"|", "Add Input", "(Remove Input)"}), kAlignDisabled)},
        NodeCase{"InputsAtTheMaximumOutputsBetween",
                 withCounts(withTypes(selected(1, false, true), {"Number", "Color"}, 0), {true, 4, 2, 4},
                            {true, 1, 0, 3}),
                 joined(joined(kOneNode, {"|", "(*Type > Number)", "Type > Color", "(Add Input)", "Remove Input",
                                          "Add Output", "Remove Output"}),
                        kAlignDisabled)},
        NodeCase{"FixedInputsAreNotCounted", withCounts(selected(1, false, true), {false, 3, 0, 0}),
                 joined(kOneNode, kAlignDisabled)}),
    [](const testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

struct PortCase {
    const char* name;
    KEGraphPortMenuContext context;
    std::vector<std::string> expected;
};

class PortMenuTable : public testing::TestWithParam<PortCase> {};

TEST_P(PortMenuTable, OffersTheEntriesThePortAllows) {
    EXPECT_EQ(rendered(KEGraphPortMenuEntries(GetParam().context)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, PortMenuTable,
    testing::Values(
        PortCase{"FreeInput", {true, false, false, true}, {"Learn MIDI", "(Forget MIDI)", "|", "(Disconnect)", "Publish"}},
        PortCase{"FedMappedInput", {true, true, true, false}, {"Learn MIDI", "Forget MIDI", "|", "Disconnect", "(Publish)"}},
        // Outputs are not driven by controllers.
        PortCase{"ConnectedOutput", {false, true, false, true}, {"Disconnect", "Publish"}},
        PortCase{"FreeOutput", {false, false, false, false}, {"(Disconnect)", "(Publish)"}}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST(KEGraphMenus, EveryAlignEntryNamesItsAlignmentAndNoOtherCommandAligns) {
    for (const KEGraphMenuEntry& entry : KEGraphNodeMenuEntries(selected(2, true, true))) {
        const auto alignment = KEGraphAlignmentForCommand(entry.command);
        EXPECT_EQ(alignment.has_value(), entry.title.starts_with("Align ")) << entry.title;
        if (alignment) {
            EXPECT_EQ(KEGraphAlignmentTitle(*alignment), entry.title);
        }
    }
    EXPECT_FALSE(KEGraphAlignmentForCommand(Command::Disconnect));
}

// A patch whose inputs have the given types (the last one is the variant port), with a port count range.
KEPatchModelRef patchWithInputs(const std::string& prototype, const std::vector<std::pair<KEValueType, KEValueSubtype>>& types,
                                KEPatchEditorData::Fields fields = {}) {
    KEPortList inputs;
    std::uint64_t identifier = 10;
    for (const auto& [type, subtype] : types) {
        inputs.push_back(KEPortModel::modelWithName("In", ++identifier, 0, KETypeInfo::typeInfoWithType(type, subtype),
                                                    KEValue::defaultValueWithType(type, subtype), nullptr));
    }
    return KEPatchModel::modelWithIdentifier(1, 0, prototype, KEPatchType::Patch, "P", std::move(inputs), {}, {},
                                             nullptr, {}, KEPatchEditorData::editorDataWithFields(std::move(fields)));
}

KEPatchEditorData::Fields inputRange(std::int64_t minimum, std::int64_t maximum) {
    KEPatchEditorData::Fields fields;
    fields.inputCountMin = minimum;
    fields.inputCountMax = maximum;
    return fields;
}

struct RangeCase {
    const char* name;
    KEPatchModelRef patch;
    bool inputs;
    KEGraphPortCountRange expected;
};

class PortCountRangeTable : public testing::TestWithParam<RangeCase> {};

TEST_P(PortCountRangeTable, ReadsTheEditorDataRange) {
    const KEGraphPortCountRange range = KEGraphPortCountRangeOf(*GetParam().patch, GetParam().inputs);
    const KEGraphPortCountRange& expected = GetParam().expected;
    EXPECT_EQ(range.variable, expected.variable);
    EXPECT_EQ(range.count, expected.count);
    EXPECT_EQ(range.minimum, expected.minimum);
    EXPECT_EQ(range.maximum, expected.maximum);
}

const std::pair<KEValueType, KEValueSubtype> kFloat{KEValueType::Float, 0};

INSTANTIATE_TEST_SUITE_P(
    Patches, PortCountRangeTable,
    testing::Values(
        RangeCase{"Inputs", patchWithInputs("builtin.add", {kFloat, kFloat, kFloat}, inputRange(2, 5)), true, {true, 3, 2, 5}},
        RangeCase{"NoOutputRange", patchWithInputs("builtin.add", {kFloat, kFloat}, inputRange(2, 5)), false, {}},
        RangeCase{"NoRange", patchWithInputs("builtin.add", {kFloat, kFloat}), true, {}},
        // The multiplexer's option input is not one of the counted ports.
        RangeCase{"Multiplexer", patchWithInputs("builtin.multiplexer", {kFloat, kFloat, kFloat, kFloat}, inputRange(2, 0)),
                  true, {true, 3, 2, 0}},
        // A stored negative bound is no bound.
        RangeCase{"NegativeBounds", patchWithInputs("builtin.add", {kFloat, kFloat}, inputRange(-1, -4)), true,
                  {true, 2, 0, 0}}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(KEGraphMenus, TypeEntriesKeepTheIndexOfTheirTypePastANamelessOne) {
    std::vector<std::size_t> indices;
    for (const KEGraphMenuEntry& entry :
         KEGraphNodeMenuEntries(withTypes(selected(1, false, true), {"Text", "", "Color"}, 0))) {
        if (entry.command == KEGraphMenuCommand::ChangeType) {
            indices.push_back(entry.index);
        }
    }
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 2}));
}

TEST(KEGraphTypeChoices, OneChoicePerDistinctVariantTypeInLibraryOrderWithThePatchesOwn) {
    const auto entry = [](KEValueType type, KEValueSubtype subtype) {
        return KEPatchAndValuesModel::modelWithPatch(patchWithInputs("builtin.add", {{type, subtype}, {type, subtype}}),
                                                     {}, {});
    };
    const KEPatchLibraryEntries variants{entry(KEValueType::Float, 0),
                                         entry(KEValueType::Integer, 0),
                                         nullptr,
                                         entry(KEValueType::Float, 0),
                                         entry(KEValueType::Vec4, 4),
                                         entry(KEValueType::Vec4, 0)};
    const KEGraphTypeChoices choices =
        KEGraphTypeChoicesOf(*patchWithInputs("builtin.add", {{KEValueType::Vec4, 4}, {KEValueType::Vec4, 4}}), variants);
    std::vector<std::pair<KEValueType, KEValueSubtype>> types;
    for (const KETypeInfoRef& type : choices.types) {
        types.emplace_back(type->type(), type->subtype());
    }
    EXPECT_EQ(types, (std::vector<std::pair<KEValueType, KEValueSubtype>>{
                         {KEValueType::Float, 0}, {KEValueType::Integer, 0}, {KEValueType::Vec4, 4}, {KEValueType::Vec4, 0}}));
    EXPECT_EQ(choices.current, 2u);

    // A type the library lacks is none of the choices.
    EXPECT_EQ(KEGraphTypeChoicesOf(*patchWithInputs("builtin.add", {{KEValueType::String, 0}}), variants).current, 4u);
    EXPECT_TRUE(KEGraphTypeChoicesOf(*patchWithInputs("builtin.add", {kFloat}), {}).types.empty());
}

} // namespace
