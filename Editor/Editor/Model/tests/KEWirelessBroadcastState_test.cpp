#include "Model/KEWirelessBroadcastState.h"

#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kemodeltest;

KEPatchModelRef broadcaster(std::uint64_t identifier, std::optional<std::string> name) {
    return makePatch(
        {.identifier = identifier, .prototype = "builtin.wirelessBroadcaster", .name = std::move(name)});
}

std::uint64_t identifierOf(const KEPatchModelRef& patch) {
    return patch ? patch->identifier() : 0;
}

TEST(KEWirelessBroadcastState, NewReceiverJoinsTheLastNamedBroadcaster) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::optional<std::string>>> broadcasters;
        std::uint64_t expected; // 0: none
    };
    const Row rows[] = {
        {"no broadcasters", {}, 0},
        {"only default names", {{1, "Untitled"}, {2, ""}, {3, std::nullopt}}, 0},
        {"last in graph order wins", {{1, "Speed"}, {2, "Size"}}, 2},
        {"empty and default names after it are skipped", {{1, "Speed"}, {2, "Untitled"}, {3, ""}}, 1},
        {"the default name is matched exactly", {{1, "Speed"}, {2, "untitled"}, {3, "Untitled "}}, 3},
        {"a named one between defaults", {{1, "Untitled"}, {2, "Tap"}, {3, "Untitled"}}, 2},
    };
    for (const Row& row : rows) {
        std::vector<KEPatchModelRef> patches;
        for (const auto& [identifier, name] : row.broadcasters) {
            patches.push_back(broadcaster(identifier, name));
        }
        const auto state = KEWirelessBroadcastState::stateWithBroadcasterPatches(std::move(patches), {});
        EXPECT_EQ(identifierOf(state->broadcasterForNewReceiver()), row.expected) << row.name;
    }
}

TEST(KEWirelessBroadcastState, ReceiverFindsTheFirstBroadcasterWithItsEntry) {
    // Two patches with identifier 4: the first listed is the one heard.
    const KEPatchModelRef first = broadcaster(4, "First");
    const auto state = KEWirelessBroadcastState::stateWithBroadcasterPatches(
        {broadcaster(1, "One"), first, broadcaster(4, "Second")}, {{10, 4}, {11, 0}, {12, 9}, {13, 1}});
    struct Row {
        const char* name;
        std::uint64_t receiver;
        KEPatchModelRef expected;
    };
    const Row rows[] = {
        {"duplicate identifiers give the first", 10, first},
        {"an entry of 0 gives none", 11, nullptr},
        {"an entry naming no broadcaster gives none", 12, nullptr},
        {"no entry gives none", 99, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(state->broadcasterForReceiver(row.receiver), row.expected) << row.name;
    }
    EXPECT_EQ(identifierOf(state->broadcasterForReceiver(13)), 1u);
}

TEST(KEWirelessBroadcastState, PortsAreFoundByTag) {
    const auto patch = makePatch(
        {.identifier = 1,
         .inputs = {makePort({.identifier = 2, .tag = 2}), makePort({.identifier = 3, .tag = 1})},
         .outputs = {makePort({.identifier = 4, .tag = 1}), makePort({.identifier = 5, .tag = 2})}});
    EXPECT_EQ(KEWirelessBroadcastState::receiverPort(*patch)->identifier(), 3u);
    EXPECT_EQ(KEWirelessBroadcastState::broadcasterPort(*patch)->identifier(), 5u);
    const auto bare = makePatch({.identifier = 6, .inputs = {makePort({.identifier = 7, .tag = 2})}});
    EXPECT_EQ(KEWirelessBroadcastState::receiverPort(*bare), nullptr);
    EXPECT_EQ(KEWirelessBroadcastState::broadcasterPort(*bare), nullptr);
}

TEST(KEWirelessBroadcastState, EqualityComparesListsInOrderAndMaps) {
    const auto make = [](std::vector<KEPatchModelRef> patches,
                         KEWirelessBroadcastState::ReceiverToBroadcasterMap map) {
        return KEWirelessBroadcastState::stateWithBroadcasterPatches(std::move(patches), std::move(map));
    };
    const auto state = make({broadcaster(1, "A"), broadcaster(2, "B")}, {{10, 1}});
    EXPECT_TRUE(
        state->isEqualToWirelessBroadcastState(*make({broadcaster(1, "A"), broadcaster(2, "B")}, {{10, 1}})));
    EXPECT_FALSE(
        state->isEqualToWirelessBroadcastState(*make({broadcaster(2, "B"), broadcaster(1, "A")}, {{10, 1}})));
    EXPECT_FALSE(
        state->isEqualToWirelessBroadcastState(*make({broadcaster(1, "A"), broadcaster(2, "C")}, {{10, 1}})));
    EXPECT_FALSE(
        state->isEqualToWirelessBroadcastState(*make({broadcaster(1, "A"), broadcaster(2, "B")}, {{10, 2}})));
    EXPECT_FALSE(state->isEqualToWirelessBroadcastState(*make({broadcaster(1, "A")}, {{10, 1}})));
}

} // namespace
