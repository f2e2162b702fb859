#include "Engine/builtins/wireless.h"

#include "Engine/builtins/patch_prototype_provider.h"
#include "Engine/tests/splitter_graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::engine {
namespace {

using testing::place;

const Unstructured::Map kWirelessHidden = {{"hidden", Unstructured(1LL)}};

TEST(WirelessPrototypes, BroadcasterRecords) {
    testing::expectFrameRecords(PatchPrototypeProvider<WirelessBroadcasterPatch>().prototypePatches(),
                                {"builtin.wirelessBroadcaster",
                                 "Wireless Broadcaster",
                                 {},
                                 kWirelessHidden,
                                 testing::libraryInfoMap({"w"}, {"important"})});
}

TEST(WirelessPrototypes, ReceiverRecords) {
    testing::expectFrameRecords(PatchPrototypeProvider<WirelessReceiverPatch>().prototypePatches(),
                                {"builtin.wirelessReceiver",
                                 "Wireless Receiver",
                                 kWirelessHidden,
                                 {},
                                 testing::libraryInfoMap({"W"}, {"important"})});
}

using WirelessLink = testing::SplitterGraph;

// A broadcaster (300) linked to a float receiver (310) and an int receiver (320) in the same patch.
TEST_F(WirelessLink, BroadcasterReachesEveryReceiver) {
    const WirelessBroadcasterPatch broadcaster;
    const WirelessReceiverPatch receiver;
    const Patch root =
        testing::group(1, {}, {},
                       {place(broadcaster.prototypeByType<TypeFloat, SubtypeNone>().value(), 300, 3001, 3002),
                        place(receiver.prototypeByType<TypeFloat, SubtypeNone>().value(), 310, 3101, 3102),
                        place(receiver.prototypeByType<TypeInt, SubtypeNone>().value(), 320, 3201, 3202)},
                       {{300, 3002, 310, 3101}, {300, 3002, 320, 3201}});
    start(root, {{3001, Value(2.5)}});
    frame();
    EXPECT_EQ(loopOf(3102), Loop{Value(2.5)});
    EXPECT_EQ(loopOf(3202), Loop{Value(2LL)});

    setInput(3001, Loop{Value("6.75")});
    frame();
    EXPECT_EQ(loopOf(3002), Loop{Value(6.75)});
    EXPECT_EQ(loopOf(3102), Loop{Value(6.75)});
    EXPECT_EQ(loopOf(3202), Loop{Value(6LL)});
}

} // namespace
} // namespace kelvo::engine
