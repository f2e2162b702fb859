#include "Engine/builtins/pulse_patches.h"

#include "patch_harness.h"

#include "Base/unstructured.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::CountingKind;
using testing::expectPort;
using testing::FrameSetting;
using testing::identical;
using testing::PatchHarness;
using testing::stepFrames;
using testing::truthTrace;

const Unstructured::Map kImportantOnly = {
    {"libraryInfo",
     Unstructured(Unstructured::Map{{"tags", Unstructured(Unstructured::Array{"important"})}})}};

// The frames, from 1, in which the first output of patch 0 is true, over `frames` frames.
std::vector<int> pulseFrames(PatchHarness& harness, std::size_t frames) {
    const std::string trace = truthTrace(stepFrames(harness, frames));
    std::vector<int> pulses;
    for (std::size_t at = 0; at < trace.size(); ++at) {
        if (trace[at] == '1') {
            pulses.push_back(int(at) + 1);
        }
    }
    return pulses;
}

// ---- Pulse

struct PulseCase {
    const char* name;
    std::vector<FrameSetting> settings;
    std::string turnedOn; // frames 1, 2, ...: '1' true, '0' false
    std::string turnedOff;
};

TEST(PulsePatch, FrameSequences) {
    const Value t(true);
    const Value f(false);
    const PulseCase cases[] = {
        {"true at the first evaluation turns on then", {{1, 0, t}}, "1000", "0000"},
        {"false at the first evaluation gives nothing", {{1, 0, f}}, "000", "000"},
        {"a one-frame pulse: on, then off, then nothing", {{2, 0, t}, {3, 0, f}}, "01000", "00100"},
        {"toggling every frame alternates the pulses",
         {{1, 0, t}, {2, 0, f}, {3, 0, t}, {4, 0, f}},
         "101000",
         "010100"},
        {"between two true values nothing",
         {{1, 0, Value(1.0)}, {2, 0, Value(2.0)}, {3, 0, Value("x")}},
         "1000",
         "0000"},
        {"between two false values nothing", {{1, 0, Value(0.0)}, {2, 0, Value("")}}, "000", "000"},
        {"held true for several frames", {{2, 0, t}, {6, 0, f}}, "0100000", "0000010"},
    };
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The run is the same for both outputs; each is watched in a run of its own.
        for (std::size_t output : {0, 1}) {
            PatchHarness harness;
            harness.registerKind(BuiltinPulse, std::make_unique<PulsePatch>());
            harness.place(BuiltinPulse, PulsePatch().prototypePatch());
            EXPECT_EQ(truthTrace(stepFrames(harness, c.turnedOn.size(), c.settings, output)),
                      output == 0 ? c.turnedOn : c.turnedOff);
        }
    }
}

TEST(PulsePatch, EvaluatesOnChangesAndOnceMoreToClearAPulse) {
    PatchHarness harness;
    auto& kind = harness.registerKind(BuiltinPulse, std::make_unique<CountingKind<PulsePatch>>());
    harness.place(BuiltinPulse, PulsePatch().prototypePatch());
    harness.frame();
    harness.frame();
    EXPECT_EQ(kind.evaluations, 1);

    harness.set(0, Value(1.0));
    harness.frame();
    harness.set(0, Value(2.0)); // the same truth value: evaluates, emits nothing
    harness.frame();
    harness.frame();
    EXPECT_EQ(kind.evaluations, 3);

    // A port more, and the patch's editor data has no "inputCount": not a reason to evaluate.
    Patch wider = PulsePatch().prototypePatch();
    wider.inputs = Array<Port>(std::vector<Port>{wider.inputs[0], wider.inputs[0]});
    std::vector<Port> inputs(wider.inputs.begin(), wider.inputs.end());
    inputs[1].tag = 7;
    wider.inputs = Array<Port>(std::move(inputs));
    harness.replace(0, wider);
    harness.frame();
    EXPECT_EQ(kind.evaluations, 3);
}

TEST(PulsePatch, OnlySlicesThatPulsedRunAgainToClear) {
    PatchHarness harness;
    auto& kind = harness.registerKind(BuiltinPulse, std::make_unique<CountingKind<PulsePatch>>());
    harness.place(BuiltinPulse, PulsePatch().prototypePatch());
    harness.setLoop(0, Loop{Value(false), Value(false), Value(false)});
    harness.frame();
    EXPECT_EQ(kind.evaluations, 3);

    harness.setLoop(0, Loop{Value(false), Value(true), Value(false)});
    harness.frame(); // the port changed: every slice runs
    EXPECT_EQ(kind.evaluations, 6);
    EXPECT_EQ(harness.outputLoop(0), (Loop{Value(false), Value(true), Value(false)}));

    harness.frame(); // only slice 1 has a pulse to clear
    EXPECT_EQ(kind.evaluations, 7);
    EXPECT_EQ(harness.outputLoop(0), (Loop{Value(false), Value(false), Value(false)}));

    harness.frame();
    EXPECT_EQ(kind.evaluations, 7);
}

TEST(PulsePatch, OffersItsPrototype) {
    const Patch record = PulsePatch().prototypePatch();
    EXPECT_EQ(record.name, "Pulse");
    EXPECT_EQ(
        record.editorData,
        (Unstructured::Map{{"libraryInfo", Unstructured(Unstructured::Map{
                                               {"hotkeys", Unstructured(Unstructured::Array{"u"})},
                                               {"tags", Unstructured(Unstructured::Array{"important"})}})}}));
    ASSERT_EQ(record.inputs.size(), 1u);
    ASSERT_EQ(record.outputs.size(), 2u);
    expectPort(record.inputs[0], 100, "On / Off", TypeInfo{TypeBoolean, SubtypeNone}, Value(false));
    expectPort(record.outputs[0], 200, "Turned On", TypeInfo{TypeBoolean, SubtypePulse}, Value(false));
    expectPort(record.outputs[1], 201, "Turned Off", TypeInfo{TypeBoolean, SubtypePulse}, Value(false));
}

// ---- When Prototype Starts

TEST(PulseOnStartPatch, PulsesInTheFirstFrameOnly) {
    PatchHarness harness;
    auto& kind =
        harness.registerKind(BuiltinPulseOnStart, std::make_unique<CountingKind<PulseOnStartPatch>>());
    harness.place(BuiltinPulseOnStart, PulseOnStartPatch().prototypePatch());
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(true)));
    EXPECT_DOUBLE_EQ(harness.evaluator().info().time, 1.0 / 60);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(false)));
    harness.frame();
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(false)));
    EXPECT_EQ(kind.evaluations, 2);

    // A reset starts the clock again, and with it the pulse.
    harness.evaluator().reset();
    EXPECT_EQ(pulseFrames(harness, 4), (std::vector<int>{1}));
}

TEST(PulseOnStartPatch, APatchAddedLaterWritesFalseOnce) {
    for (int added : {2, 3, 10}) {
        SCOPED_TRACE(added);
        PatchHarness harness;
        auto& kind =
            harness.registerKind(BuiltinPulseOnStart, std::make_unique<CountingKind<PulseOnStartPatch>>());
        harness.place(BuiltinPulseOnStart, PulseOnStartPatch().prototypePatch());
        for (int frame = 1; frame < added; ++frame) {
            harness.frame();
        }
        const std::size_t late = harness.place(BuiltinPulseOnStart, PulseOnStartPatch().prototypePatch());
        for (int frame = added; frame <= added + 3; ++frame) {
            harness.frame();
            EXPECT_TRUE(identical(harness.output(0, late), Value(false))) << frame;
        }
        // The first patch ran in frames 1 and 2; the late one once.
        EXPECT_EQ(kind.evaluations, 3);
    }
}

TEST(PulseOnStartPatch, OffersItsPrototype) {
    const Patch record = PulseOnStartPatch().prototypePatch();
    EXPECT_EQ(record.name, "When Prototype Starts");
    EXPECT_EQ(record.editorData, kImportantOnly);
    EXPECT_TRUE(record.inputs.empty());
    ASSERT_EQ(record.outputs.size(), 1u);
    expectPort(record.outputs[0], 100, "", TypeInfo{TypeBoolean, SubtypePulse}, Value(false));
}

// ---- Repeating Pulse

struct RepeatingCase {
    const char* name;
    Value interval;
    std::vector<int> pulses; // over 16 frames
};

TEST(RepeatingPulsePatch, PulsesAtTheIntervalOnTheFrameClock) {
    // 0.04 s is 2.4 frames and 0.075 s is 4.5: both well away from the frame grid, rounded up each time.
    const RepeatingCase cases[] = {
        {"0.04 s: every third frame", Value(0.04), {1, 4, 7, 10, 13, 16}},
        {"0.075 s: every fifth frame", Value(0.075), {1, 6, 11, 16}},
        {"zero: every other frame", Value(0.0), {1, 3, 5, 7, 9, 11, 13, 15}},
        {"negative: every other frame", Value(-3.0), {1, 3, 5, 7, 9, 11, 13, 15}},
        {"one frame: every other frame", Value(1.0 / 60), {1, 3, 5, 7, 9, 11, 13, 15}},
        {"not a number: the first pulse only", Value(kNaN), {1}},
        {"infinite: the first pulse only", Value(kInf), {1}},
        {"a number as text converts", Value("0.075"), {1, 6, 11, 16}},
    };
    for (const RepeatingCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        harness.registerKind(BuiltinRepeatingPulse, std::make_unique<RepeatingPulsePatch>());
        harness.place(BuiltinRepeatingPulse, RepeatingPulsePatch().prototypePatch());
        harness.set(0, c.interval);
        EXPECT_EQ(pulseFrames(harness, 16), c.pulses);
    }
}

TEST(RepeatingPulsePatch, TheDefaultIntervalPulsesOnceASecondOfFrameTime) {
    PatchHarness harness;
    harness.registerKind(BuiltinRepeatingPulse, std::make_unique<RepeatingPulsePatch>());
    harness.place(BuiltinRepeatingPulse, RepeatingPulsePatch().prototypePatch());
    double last = 0.0;
    double previousTime = 0.0;
    int pulses = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        harness.frame();
        const double now = harness.evaluator().info().time;
        const bool due = last == 0.0 || now >= last + 1.0;
        EXPECT_TRUE(identical(harness.output(), Value(due))) << "frame " << frame;
        if (due) {
            // The first frame at or past the second: the one before it was short of it.
            EXPECT_TRUE(last == 0.0 || previousTime < last + 1.0);
            last = now;
            ++pulses;
        }
        previousTime = now;
    }
    EXPECT_EQ(pulses, 4); // frame 1 and about every 60 frames after
}

TEST(RepeatingPulsePatch, AChangedIntervalCountsFromTheLastPulse) {
    PatchHarness harness;
    harness.registerKind(BuiltinRepeatingPulse, std::make_unique<RepeatingPulsePatch>());
    harness.place(BuiltinRepeatingPulse, RepeatingPulsePatch().prototypePatch());
    harness.set(0, Value(10.0));
    EXPECT_EQ(pulseFrames(harness, 10), (std::vector<int>{1}));
    // Ten frames passed since the pulse of frame 1; an interval of 0.1 s (six frames) is over at once.
    harness.set(0, Value(0.1));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(true)));
}

TEST(RepeatingPulsePatch, EachSliceReadsItsOwnInterval) {
    PatchHarness harness;
    harness.registerKind(BuiltinRepeatingPulse, std::make_unique<RepeatingPulsePatch>());
    harness.place(BuiltinRepeatingPulse, RepeatingPulsePatch().prototypePatch());
    harness.setLoop(0, Loop{Value(0.0), Value(0.04)});
    const std::vector<Loop> loops = stepFrames(harness, 7);
    EXPECT_EQ(truthTrace(loops, 0), "1010101");
    EXPECT_EQ(truthTrace(loops, 1), "1001001");
}

TEST(RepeatingPulsePatch, APatchAddedLaterPulsesAtOnceAndAResetPulsesAgain) {
    PatchHarness harness;
    harness.registerKind(BuiltinRepeatingPulse, std::make_unique<RepeatingPulsePatch>());
    harness.place(BuiltinRepeatingPulse, RepeatingPulsePatch().prototypePatch());
    for (int frame = 1; frame <= 5; ++frame) {
        harness.frame();
    }
    const std::size_t late = harness.place(BuiltinRepeatingPulse, RepeatingPulsePatch().prototypePatch());
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, late), Value(true)));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, late), Value(false)));

    harness.evaluator().reset();
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, 0), Value(true)));
    EXPECT_TRUE(identical(harness.output(0, late), Value(true)));
}

TEST(RepeatingPulsePatch, OffersItsPrototype) {
    const Patch record = RepeatingPulsePatch().prototypePatch();
    EXPECT_EQ(record.name, "Repeating Pulse");
    EXPECT_TRUE(record.editorData.empty());
    ASSERT_EQ(record.inputs.size(), 1u);
    ASSERT_EQ(record.outputs.size(), 1u);
    expectPort(record.inputs[0], 100, "Frequency", TypeInfo{TypeFloat, SubtypeNone}, Value(1.0));
    expectPort(record.outputs[0], 200, "", TypeInfo{TypeBoolean, SubtypePulse}, Value(false));
}

} // namespace
} // namespace kelvo::engine
