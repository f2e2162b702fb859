#include "PatchPicker/KEPatchPickerModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<KEPatchLibraryInfoRef> infos(const std::vector<std::uint64_t>& identifiers) {
    std::vector<KEPatchLibraryInfoRef> result;
    for (const std::uint64_t identifier : identifiers) {
        KEPatchLibraryInfo::Fields fields;
        fields.identifier = identifier;
        fields.name = "Patch " + std::to_string(identifier);
        result.push_back(KEPatchLibraryInfo::infoWithFields(std::move(fields)));
    }
    return result;
}

TEST(KEPatchPickerModel, NewResultsSelectTheFirstUnlessTheSelectionIsStillThere) {
    KEPatchPickerModel model;
    EXPECT_TRUE(model.setPatches(infos({10, 20, 30})));
    EXPECT_EQ(model.selectedPatchIdentifier(), 10u);
    EXPECT_TRUE(model.setSelectedPatchIdentifier(30));
    EXPECT_FALSE(model.setPatches(infos({5, 30})));
    EXPECT_EQ(model.selectedPatchIdentifier(), 30u);
    EXPECT_EQ(model.findSelectedIndex(), 1u);
    EXPECT_TRUE(model.setPatches(infos({7, 8})));
    EXPECT_EQ(model.selectedPatchIdentifier(), 7u);
}

TEST(KEPatchPickerModel, NoMatchClearsTheSelectionAndReturnPicksNothing) {
    KEPatchPickerModel model;
    model.setPatches(infos({1, 2}));
    EXPECT_TRUE(model.setPatches({}));
    EXPECT_EQ(model.selectedPatchIdentifier(), 0u);
    EXPECT_EQ(model.selectedPatchInfo(), nullptr);
    EXPECT_EQ(model.findSelectedIndex(), std::nullopt);
    const KEPatchPickerCommandResult result = model.handleCommand(KEPatchPickerCommand::insertNewline);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.outcome, KEPatchPickerOutcome::none);
    EXPECT_FALSE(model.selectNextPatchInDirection(true));
}

TEST(KEPatchPickerModel, ArrowsWrapAtBothEnds) {
    struct Row {
        std::uint64_t from;
        KEPatchPickerCommand command;
        std::uint64_t to;
    };
    const Row rows[] = {
        {10, KEPatchPickerCommand::moveDown, 20}, {30, KEPatchPickerCommand::moveDown, 10},
        {10, KEPatchPickerCommand::moveUp, 30},   {20, KEPatchPickerCommand::moveUp, 10},
        // A selection that names no result: down gives the first, up the last.
        {99, KEPatchPickerCommand::moveDown, 10}, {99, KEPatchPickerCommand::moveUp, 30},
    };
    for (const Row& row : rows) {
        KEPatchPickerModel model;
        model.setPatches(infos({10, 20, 30}));
        model.setSelectedPatchIdentifier(row.from);
        const KEPatchPickerCommandResult result = model.handleCommand(row.command);
        EXPECT_TRUE(result.handled);
        EXPECT_EQ(result.outcome, KEPatchPickerOutcome::none);
        EXPECT_EQ(model.selectedPatchIdentifier(), row.to) << "from " << row.from;
    }
}

TEST(KEPatchPickerModel, CommandsAndTheirOutcomes) {
    KEPatchPickerModel model;
    model.setPatches(infos({4}));
    EXPECT_EQ(model.handleCommand(KEPatchPickerCommand::insertNewline).outcome, KEPatchPickerOutcome::pick);
    EXPECT_EQ(model.handleCommand(KEPatchPickerCommand::cancelOperation).outcome, KEPatchPickerOutcome::cancel);
    EXPECT_TRUE(model.handleCommand(KEPatchPickerCommand::cancelOperation).handled);
    EXPECT_FALSE(model.handleCommand(KEPatchPickerCommand::other).handled);
}

TEST(KEPatchPickerModel, ListSelectionFallsBackToTheFirstRow) {
    KEPatchPickerModel model;
    model.setPatches(infos({1, 2, 3}));
    model.setSelectedPatchIdentifier(42);
    EXPECT_EQ(model.findSelectedIndex(), 0u);
    EXPECT_EQ(model.selectedPatchInfo(), nullptr);
}

} // namespace
