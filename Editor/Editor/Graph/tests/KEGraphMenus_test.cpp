// What the graph's node and port menus offer, as tables of what was clicked.

#include "Graph/KEGraphMenus.h"

#include <gtest/gtest.h>

namespace {

using Command = KEGraphMenuCommand;

// "title" for an enabled entry, "(title)" for a disabled one, "|" for a separator.
std::vector<std::string> rendered(const std::vector<KEGraphMenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const KEGraphMenuEntry& entry : entries) {
        if (entry.separatorBefore) {
            lines.emplace_back("|");
        }
        lines.push_back(entry.enabled ? entry.title : "(" + entry.title + ")");
    }
    return lines;
}

struct NodeCase {
    const char* name;
    KEGraphNodeMenuContext context;
    std::vector<std::string> expected;
};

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

INSTANTIATE_TEST_SUITE_P(
    Contexts, NodeMenuTable,
    testing::Values(
        NodeCase{"OneNode", {1, false, true}, joined({"Info...", "|", "Duplicate", "Group", "Delete"}, kAlignDisabled)},
        NodeCase{"OneLoopNode", {1, true, true},
                 joined({"Info...", "Loop Values...", "|", "Duplicate", "Group", "Delete"}, kAlignDisabled)},
        // Information and loop values are about one patch; aligning needs two.
        NodeCase{"TwoNodes", {2, true, true},
                 joined({"(Info...)", "(Loop Values...)", "|", "Duplicate", "Group", "Delete"}, kAlignEnabled)},
        NodeCase{"NoGrouping", {3, false, false},
                 joined({"(Info...)", "|", "Duplicate", "(Group)", "Delete"}, kAlignEnabled)},
        NodeCase{"NothingSelected", {0, false, true},
                 joined({"(Info...)", "|", "(Duplicate)", "(Group)", "(Delete)"}, kAlignDisabled)}),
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
    for (const KEGraphMenuEntry& entry : KEGraphNodeMenuEntries({2, true, true})) {
        const auto alignment = KEGraphAlignmentForCommand(entry.command);
        EXPECT_EQ(alignment.has_value(), entry.title.starts_with("Align ")) << entry.title;
        if (alignment) {
            EXPECT_EQ(KEGraphAlignmentTitle(*alignment), entry.title);
        }
    }
    EXPECT_FALSE(KEGraphAlignmentForCommand(Command::Disconnect));
}

} // namespace
