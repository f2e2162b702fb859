#include "Engine/builtins/group_io.h"

#include "Engine/builtins/patch_prototype_provider.h"
#include "Engine/builtins/splitter.h"
#include "Engine/tests/splitter_graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::engine {
namespace {

using testing::place;

const Unstructured::Map kHidden = {{"hidden", Unstructured(1LL)}};

TEST(GroupIoPrototypes, GroupInputRecords) {
    testing::expectFrameRecords(
        PatchPrototypeProvider<GroupInputPatch>().prototypePatches(),
        {"builtin.group.input", "Input", kHidden, {}, testing::libraryInfoMap({}, {"hidden"})});
}

TEST(GroupIoPrototypes, GroupOutputRecords) {
    testing::expectFrameRecords(
        PatchPrototypeProvider<GroupOutputPatch>().prototypePatches(),
        {"builtin.group.output", "Output", {}, kHidden, testing::libraryInfoMap({}, {"hidden"})});
}

TEST(GroupIoPrototypes, EachCallBuildsNewLists) {
    const GroupInputPatch kind;
    const Patch first = kind.prototypeByType<TypeVec4, SubtypeColor>().value();
    const Patch second = kind.prototypeByType<TypeVec4, SubtypeColor>().value();
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.inputs.sharesListWith(second.inputs));
    EXPECT_FALSE(first.connections.sharesListWith(second.connections));
    EXPECT_EQ(first.inputs[0].defaultValue, Value(FloatVec4{0, 0, 0, 1}));
}

// A group (100) with an input port 1001 and an output port 1002. Inside, the value runs from the group's
// input through a group input (110), a splitter (130) and a group output (120) to the group's output;
// outside, a splitter (200) reads the group's output.
class GroupThroughput : public testing::SplitterGraph {
  protected:
    Patch root(const Patch& groupInput, const Patch& groupOutput) {
        const Patch splitter = SplitterPatch::prototypeByType<TypeFloat, SubtypeNone>().value();
        Port in;
        in.identifier = 1001;
        Port out;
        out.identifier = 1002;
        const Patch group = testing::group(
            100, {in}, {out},
            {place(groupInput, 110, 1101, 1102), place(splitter, 130, 1301, 1302),
             place(groupOutput, 120, 1201, 1202)},
            {{100, 1001, 110, 1101}, {110, 1102, 130, 1301}, {130, 1302, 120, 1201}, {120, 1202, 100, 1002}});
        return testing::group(1, {}, {}, {group, place(splitter, 200, 2001, 2002)}, {{100, 1002, 200, 2001}});
    }
};

TEST_F(GroupThroughput, ValuesPassThroughTheGroupsPorts) {
    const GroupInputPatch input;
    const GroupOutputPatch output;
    // The group input is an int port: the value leaves the group truncated.
    start(root(input.prototypeByType<TypeInt, SubtypeNone>().value(),
               output.prototypeByType<TypeFloat, SubtypeNone>().value()),
          {{1001, Value(4.7)}});
    frame();
    EXPECT_EQ(loopOf(1102), Loop{Value(4LL)});
    EXPECT_EQ(loopOf(1202), Loop{Value(4.0)});
    EXPECT_EQ(loopOf(2002), Loop{Value(4.0)});

    setInput(1001, Loop{Value(-8.2), Value(3.0)});
    frame();
    EXPECT_EQ(loopOf(2002), (Loop{Value(-8.0), Value(3.0)}));
}

TEST_F(GroupThroughput, MediaPassUnchangedWhateverTheType) {
    const GroupInputPatch input;
    const GroupOutputPatch output;
    start(root(input.prototypeByType<TypeString, SubtypeNone>().value(),
               output.prototypeByType<TypeVec2, SubtypeNone>().value()),
          {{1001, Value::Image(31)}});
    frame();
    EXPECT_EQ(loopOf(2002), Loop{Value::Image(31)});
}

TEST_F(GroupThroughput, PrototypeAndNameDoNotChangeTheEvaluation) {
    const GroupInputPatch input;
    Patch renamed = input.prototypeByType<TypeBoolean, SubtypeNone>().value();
    renamed.prototype = "something.else";
    renamed.name = "Whatever";
    const GroupOutputPatch output;
    start(root(renamed, output.prototypeByType<TypeFloat, SubtypeNone>().value()), {{1001, Value(0.25)}});
    frame();
    EXPECT_EQ(loopOf(1102), Loop{Value(true)});
    EXPECT_EQ(loopOf(2002), Loop{Value(1.0)});
}

} // namespace
} // namespace kelvo::engine
