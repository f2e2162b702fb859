#include "Values/PortConfiguration/KEPortConfigurationRows.h"

#include "KEPortConfigurationTestSupport.h"

#include <gtest/gtest.h>

using namespace portconfigtest;

namespace {

std::vector<std::string> titles(const std::vector<KEPortTableRow>& rows) {
    std::vector<std::string> result;
    for (const KEPortTableRow& row : rows) {
        result.push_back(row.title);
    }
    return result;
}

TEST(KEPortConfigurationRows, PatchWithoutPortsHasFourRowsNoneDraggableNorSelectable) {
    const KEPatchModelRef patch = group({}, {});
    const auto rows = KEPortTableRowsForPatch(*patch);
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"Inputs", "+ Add Input", "Outputs", "+ Add Output"}));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row].index, row);
        EXPECT_FALSE(KEPortTableCanDragRow(row, *patch)) << row;
        EXPECT_FALSE(KEPortConfigurationState::stateForProposedSelection(row, rows).selectedRow) << row;
    }
}

TEST(KEPortConfigurationRows, UnnamedPortsAreTitledByTheirPosition) {
    const auto rows = KEPortTableRowsForPatch(*group({"", "Speed", ""}, {""}));
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"Inputs", "Input #1", "Speed", "Input #3", "+ Add Input",
                                                      "Outputs", "Output #1", "+ Add Output"}));
    EXPECT_EQ(rows[2].kind, KEPortTableRowKind::Port);
    EXPECT_EQ(rows[2].port->identifier(), 101u);
    EXPECT_EQ(rows[4].kind, KEPortTableRowKind::AddInput);
    EXPECT_EQ(rows[7].kind, KEPortTableRowKind::AddOutput);
}

TEST(KEPortConfigurationRows, TableRowsMapToSidePositions) {
    const KEPatchModelRef patch = group({"a", "b"}, {"x"}); // rows 0..6
    struct Case {
        std::size_t row;
        std::optional<KEPortTablePosition> expected;
    };
    const Case cases[] = {{0, std::nullopt},           {1, KEPortTablePosition{true, 0}},
                          {2, KEPortTablePosition{true, 1}}, {3, KEPortTablePosition{true, 2}},
                          {4, std::nullopt},           {5, KEPortTablePosition{false, 0}},
                          {6, KEPortTablePosition{false, 1}}, {7, std::nullopt}, {1000, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(KEPortTableDropIndex(c.row, *patch), c.expected) << c.row;
    }
    EXPECT_EQ(KEPortTableIndexForPort(100, *patch), 1u);
    EXPECT_EQ(KEPortTableIndexForPort(101, *patch), 2u);
    EXPECT_EQ(KEPortTableIndexForPort(200, *patch), 5u);
    EXPECT_EQ(KEPortTableIndexForPort(999, *patch), std::nullopt);
}

TEST(KEPortConfigurationRows, DropRulesForTwoInputsAndOneOutput) {
    const KEPatchModelRef patch = group({"a", "b"}, {"x"});
    struct Case {
        std::size_t source;
        std::size_t target;
        bool above;
        bool allowed;
    };
    const Case cases[] = {
        {1, 3, true, true},   // above "+ Add Input": the end of the inputs
        {1, 4, true, false},  // above "Outputs"
        {1, 7, true, false},  // past the last row
        {5, 6, true, true},   // above "+ Add Output": the end of the outputs
        {1, 5, true, false},  // across the sections
        {5, 1, true, false},  // across the sections
        {1, 2, false, false}, // onto a row
        {0, 2, true, false},  {3, 1, true, false}, {4, 6, true, false}, {6, 5, true, false}, // not draggable
        {99, 2, true, false}, // a stale source
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEPortTableCanDrop(c.source, c.target, c.above, *patch), c.allowed)
            << c.source << " -> " << c.target;
        if (c.above) {
            EXPECT_EQ(KEPortTableMoveRow(c.source, c.target, *patch).has_value(), c.allowed);
        }
    }
    for (std::size_t row : {0u, 3u, 4u, 6u}) {
        EXPECT_FALSE(KEPortTableCanDragRow(row, *patch)) << row;
    }
}

TEST(KEPortConfigurationRows, MovesReorderOneSide) {
    const KEPatchModelRef patch = group({"a", "b", "c"}, {"x", "y"}); // rows: 1 a, 2 b, 3 c, 4 add, 6 x, 7 y, 8 add
    struct Case {
        std::size_t source;
        std::size_t target;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::string moved;
    };
    const Case cases[] = {
        {1, 3, {"b", "a", "c"}, {"x", "y"}, "a"}, // a above c's row
        {3, 1, {"c", "a", "b"}, {"x", "y"}, "c"}, // c above a's row
        {1, 4, {"b", "c", "a"}, {"x", "y"}, "a"}, // above the add row: to the end
        {2, 2, {"a", "b", "c"}, {"x", "y"}, "b"}, // above its own row
        {2, 3, {"a", "b", "c"}, {"x", "y"}, "b"}, // above the row below
        {7, 6, {"a", "b", "c"}, {"y", "x"}, "y"},
        {6, 8, {"a", "b", "c"}, {"y", "x"}, "x"},
    };
    for (const Case& c : cases) {
        const auto move = KEPortTableMoveRow(c.source, c.target, *patch);
        ASSERT_TRUE(move) << c.source << " -> " << c.target;
        EXPECT_EQ(names(move->patch->inputs()), c.inputs) << c.source << " -> " << c.target;
        EXPECT_EQ(names(move->patch->outputs()), c.outputs) << c.source << " -> " << c.target;
        EXPECT_EQ(move->port->name(), c.moved);
    }
}

TEST(KEPortConfigurationRows, SelectionTakesPortRowsOnly) {
    const KEPatchModelRef patch = group({"a"}, {"x"});
    const auto rows = KEPortTableRowsForPatch(*patch);
    const KEPortConfigurationState selected = KEPortConfigurationState::stateForProposedSelection(1, rows);
    EXPECT_EQ(selected.selectedRow, 1u);
    EXPECT_EQ(selected.selectedPort->identifier(), 100u);
    for (std::optional<std::size_t> proposed : {std::optional<std::size_t>(0), std::optional<std::size_t>(2),
                                                std::optional<std::size_t>(3), std::optional<std::size_t>(99),
                                                std::optional<std::size_t>()}) {
        const KEPortConfigurationState state = KEPortConfigurationState::stateForProposedSelection(proposed, rows);
        EXPECT_FALSE(state.selectedRow);
        EXPECT_FALSE(state.selectedPort);
    }
}

TEST(KEPortConfigurationRows, CommitSelectsThePortOnceTheNewPatchArrives) {
    const KEPatchModelRef before = group({"a"}, {});
    const KEPatchModelRef after = group({"a", "b"}, {});
    const KEPortModelRef added = after->inputs()[1];
    const KEPortConfigurationState committed = KEPortConfigurationState::stateForCommit(added, *after);
    EXPECT_EQ(committed.selectedRow, 2u);
    // Before the new patch arrives row 2 is the old patch's add row: that build shows no selection.
    const KEPortConfigurationState shownBefore = committed.stateForRows(KEPortTableRowsForPatch(*before));
    EXPECT_FALSE(shownBefore.selectedRow);
    EXPECT_FALSE(shownBefore.selectedPort);
    const KEPortConfigurationState shownAfter = committed.stateForRows(KEPortTableRowsForPatch(*after));
    EXPECT_EQ(shownAfter.selectedRow, 2u);
    EXPECT_EQ(shownAfter.selectedPort, added);
    // A port the patch does not hold stays selected without a row.
    const KEPortConfigurationState stale = KEPortConfigurationState::stateForCommit(added, *before);
    EXPECT_FALSE(stale.selectedRow);
    EXPECT_EQ(stale.selectedPort, added);
    EXPECT_FALSE(KEPortConfigurationState::stateForCommit(nullptr, *after).selectedPort);
}

} // namespace
