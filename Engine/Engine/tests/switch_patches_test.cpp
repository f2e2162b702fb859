#include "Engine/builtins/switch_patches.h"

#include "patch_harness.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::expectPort;
using testing::FrameSetting;
using testing::identical;
using testing::PatchHarness;
using testing::stepFrames;
using testing::withInputCount;

struct SwitchCase {
    const char* name;
    std::vector<FrameSetting> settings;
    std::vector<Value> outputs; // frames 1, 2, ...
};

// Steps the case's frames on patch 0 and checks its first output after each.
void expectFrames(PatchHarness& harness, const SwitchCase& c) {
    const std::vector<Loop> loops = stepFrames(harness, c.outputs.size(), c.settings);
    for (std::size_t at = 0; at < loops.size(); ++at) {
        EXPECT_TRUE(identical(loops[at].at(0), c.outputs[at])) << "frame " << at + 1;
    }
}

// ---- Switch

constexpr std::size_t kFlip = 0;
constexpr std::size_t kTurnOn = 1;
constexpr std::size_t kTurnOff = 2;

TEST(SwitchPatch, FrameSequences) {
    const Value on(true);
    const Value off(false);
    const Value t(true);
    const Value f(false);
    const SwitchCase cases[] = {
        {"starts off", {}, {off, off}},
        {"each Flip pulse inverts; its fall changes nothing",
         {{2, kFlip, t}, {3, kFlip, f}, {5, kFlip, t}, {6, kFlip, f}},
         {off, on, on, on, off, off}},
        {"Flip held true toggles once", {{2, kFlip, t}}, {off, on, on, on}},
        {"Flip outranks Turn On and negates the previous value",
         {{1, kTurnOn, t}, {2, kTurnOn, f}, {3, kFlip, t}, {3, kTurnOn, t}},
         {on, on, off}},
        {"Flip with Turn Off while off turns on", {{1, kFlip, t}, {1, kTurnOff, t}}, {on}},
        {"Turn On outranks Turn Off", {{1, kTurnOn, t}, {1, kTurnOff, t}}, {on}},
        {"Turn Off while off stays off", {{2, kTurnOff, t}}, {off, off}},
        {"Turn On, then Turn Off", {{2, kTurnOn, t}, {3, kTurnOff, t}}, {off, on, off}},
        {"an input already true in the first frame rises then", {{1, kTurnOn, t}}, {on, on}},
        {"a change between two true values rises again",
         {{1, kFlip, Value(2.0)}, {2, kFlip, Value(3.0)}, {3, kFlip, Value("text")}},
         {on, off, on}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        harness.registerKind(BuiltinSwitch, std::make_unique<SwitchPatch>());
        harness.place(BuiltinSwitch, SwitchPatch().prototypePatch());
        expectFrames(harness, c);
    }
}

TEST(SwitchPatch, EachSliceSwitchesByItself) {
    PatchHarness harness;
    harness.registerKind(BuiltinSwitch, std::make_unique<SwitchPatch>());
    harness.place(BuiltinSwitch, SwitchPatch().prototypePatch());
    harness.setLoop(kFlip, Loop{Value(false), Value(false)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(false), Value(false)}));
    harness.setLoop(kFlip, Loop{Value(true), Value(false)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(true), Value(false)}));
    // Dirtiness is the whole port's: slice 0, still true, counts as rising again.
    harness.setLoop(kFlip, Loop{Value(true), Value(true)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(false), Value(true)}));
}

TEST(SwitchPatch, NewSlicesOfAGrownLoopStartOff) {
    PatchHarness harness;
    harness.registerKind(BuiltinSwitch, std::make_unique<SwitchPatch>());
    harness.place(BuiltinSwitch, SwitchPatch().prototypePatch());
    harness.set(kTurnOn, Value(true));
    harness.frame();
    harness.setLoop(kFlip, Loop{Value(false), Value(false), Value(false)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(true), Value(false), Value(false)}));
}

TEST(SwitchPatch, StartsOffAgainAfterTheEvaluatorResets) {
    PatchHarness harness;
    harness.registerKind(BuiltinSwitch, std::make_unique<SwitchPatch>());
    harness.place(BuiltinSwitch, SwitchPatch().prototypePatch());
    harness.set(kFlip, Value(true));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(true)));
    // The reset drops the state and the values set; a Flip that rises again turns the switch on, not off.
    harness.evaluator().reset();
    harness.set(kFlip, Value(true));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(true)));
}

TEST(SwitchPatch, AStoredPatchWithoutInputsStaysOff) {
    PatchHarness harness;
    harness.registerKind(BuiltinSwitch, std::make_unique<SwitchPatch>());
    Patch record = SwitchPatch().prototypePatch();
    record.inputs = Array<Port>(std::vector<Port>{});
    harness.place(BuiltinSwitch, record);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(false)));
}

TEST(SwitchPatch, OffersItsPrototype) {
    const Patch record = SwitchPatch().prototypePatch();
    EXPECT_EQ(record.name, "Switch");
    EXPECT_EQ(
        record.editorData,
        (Unstructured::Map{{"libraryInfo", Unstructured(Unstructured::Map{
                                               {"hotkeys", Unstructured(Unstructured::Array{"S"})},
                                               {"tags", Unstructured(Unstructured::Array{"important"})}})}}));
    ASSERT_EQ(record.inputs.size(), 3u);
    ASSERT_EQ(record.outputs.size(), 1u);
    const TypeInfo pulse{TypeBoolean, SubtypePulse};
    expectPort(record.inputs[0], 1, "Flip", pulse, Value(false));
    expectPort(record.inputs[1], 10, "Turn On", pulse, Value(false));
    expectPort(record.inputs[2], 11, "Turn Off", pulse, Value(false));
    expectPort(record.outputs[0], 100, "On / Off", TypeInfo{TypeBoolean, SubtypeNone}, Value(false));
}

// ---- Option Switch

TEST(OptionSwitchPatch, FrameSequences) {
    const Value t(true);
    const Value f(false);
    const SwitchCase cases[] = {
        {"0 until an input rises", {}, {Value(0LL), Value(0LL)}},
        {"the input that rose last",
         {{2, 2, t}, {3, 2, f}, {4, 1, t}},
         {Value(0LL), Value(2LL), Value(2LL), Value(1LL)}},
        {"the lower position wins in one frame", {{1, 2, t}, {1, 1, t}}, {Value(1LL)}},
        {"an input held true does not fire again",
         {{1, 1, t}, {2, 0, t}, {3, 0, f}},
         {Value(1LL), Value(0LL), Value(0LL)}},
        {"a change between two true values fires again",
         {{1, 1, Value(2.0)}, {2, 0, t}, {3, 1, Value(3.0)}},
         {Value(1LL), Value(0LL), Value(1LL)}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        harness.registerKind(BuiltinIndexSwitch, std::make_unique<OptionSwitchPatch>());
        harness.place(BuiltinIndexSwitch, OptionSwitchPatch().prototypePatch());
        expectFrames(harness, c);
    }
}

TEST(OptionSwitchPatch, KeepsAnOptionBeyondTheInputsLeft) {
    PatchHarness harness;
    harness.registerKind(BuiltinIndexSwitch, std::make_unique<OptionSwitchPatch>());
    harness.place(BuiltinIndexSwitch, OptionSwitchPatch().prototypePatch());
    harness.set(2, Value(true));
    harness.frame();
    harness.replace(0, withInputCount(OptionSwitchPatch().prototypePatch(), 2));
    harness.frame();
    harness.set(1, Value(false));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(2LL)));
}

TEST(OptionSwitchPatch, EachSliceKeepsItsOwnOption) {
    PatchHarness harness;
    harness.registerKind(BuiltinIndexSwitch, std::make_unique<OptionSwitchPatch>());
    harness.place(BuiltinIndexSwitch, OptionSwitchPatch().prototypePatch());
    harness.setLoop(1, Loop{Value(false), Value(true)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(0LL), Value(1LL)}));
    harness.setLoop(2, Loop{Value(true), Value(false)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(2LL), Value(1LL)}));
}

TEST(OptionSwitchPatch, StoredPatchesWithoutPortsRunWithoutThem) {
    // No inputs: 0, and never anything else.
    PatchHarness bare;
    bare.registerKind(BuiltinIndexSwitch, std::make_unique<OptionSwitchPatch>());
    Patch noInputs = OptionSwitchPatch().prototypePatch();
    noInputs.inputs = Array<Port>(std::vector<Port>{});
    bare.place(BuiltinIndexSwitch, noInputs);
    bare.frame();
    bare.frame();
    EXPECT_TRUE(identical(bare.output(), Value(0LL)));

    // No output: nothing written, and the option is still remembered for when one is back.
    PatchHarness harness;
    harness.registerKind(BuiltinIndexSwitch, std::make_unique<OptionSwitchPatch>());
    Patch noOutput = OptionSwitchPatch().prototypePatch();
    noOutput.outputs = Array<Port>(std::vector<Port>{});
    harness.place(BuiltinIndexSwitch, noOutput);
    harness.set(1, Value(true));
    harness.frame();
    harness.replace(0, OptionSwitchPatch().prototypePatch());
    harness.set(0, Value(false)); // an input change, so that the patch runs
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(1LL)));
}

TEST(OptionSwitchPatch, OffersItsPrototype) {
    const Patch record = OptionSwitchPatch().prototypePatch();
    EXPECT_EQ(record.name, "Option Switch");
    EXPECT_EQ(
        record.editorData,
        (Unstructured::Map{{"libraryInfo", Unstructured(Unstructured::Map{
                                               {"aliases", Unstructured(Unstructured::Array{"Index Switch"})},
                                               {"hotkeys", Unstructured(Unstructured::Array{"I"})}})},
                           {"inputCount", Unstructured(Unstructured::Map{{"min", Unstructured(2LL)},
                                                                         {"max", Unstructured(32LL)}})}}));
    ASSERT_EQ(record.inputs.size(), 3u);
    ASSERT_EQ(record.outputs.size(), 1u);
    for (std::size_t at = 0; at < 3; ++at) {
        expectPort(record.inputs[at], 0, "Set To " + std::to_string(at), TypeInfo{TypeBoolean, SubtypePulse},
                   Value(0.0));
        EXPECT_TRUE(record.inputs[at].editorData.empty());
    }
    expectPort(record.outputs[0], 10000, "Option", TypeInfo{TypeInt, SubtypeNone}, Value(0.0));
}

} // namespace
} // namespace kelvo::engine
