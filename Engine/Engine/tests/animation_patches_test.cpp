// The patches that keep state between frames or evaluations: random, repeating animation, smooth value.

#include "Engine/builtins/random.h"
#include "Engine/builtins/repeating_animation.h"
#include "Engine/builtins/smooth_value.h"

#include "Engine/editor_data.h"
#include "patch_harness.h"

#include "Base/easing.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kNaN;
using testing::F;
using testing::number;
using testing::identical;
using testing::PatchHarness;

// ---- Random

// What a draw from `generator` gives over the range.
double draw(std::mt19937& generator, double start, double end) {
    const double low = generator();
    const double high = generator();
    return ((high * 4294967296.0 + low) * 0x1p-64) * (end - start) + start;
}

class RandomPatchTest : public ::testing::Test {
  protected:
    // `count` random patches of one kind seeded with 42; inputs Randomize, Start Value, End Value.
    void place(std::size_t count) {
        RandomPatch prototype(0);
        for (std::size_t at = 0; at < count; ++at) {
            harness.place(BuiltinRandom, prototype.prototypePatch());
        }
    }

    PatchHarness harness;
    RandomPatch& kind = harness.registerKind(BuiltinRandom, std::make_unique<RandomPatch>(42));
    std::mt19937 expected{42};
};

TEST_F(RandomPatchTest, DrawsOnTheFirstFrameAndOnEveryRisingPulse) {
    place(1);
    harness.frame();
    EXPECT_EQ(number(harness.output()), draw(expected, 0.0, 1.0));

    // Held while nothing rises; changing the range neither draws nor rescales.
    const Value held = harness.output();
    harness.frame();
    harness.set(1, F(100));
    harness.set(2, F(200));
    harness.frame();
    EXPECT_EQ(harness.output(), held);

    // A held pulse draws once.
    harness.set(0, Value(true));
    harness.frame();
    EXPECT_EQ(number(harness.output()), draw(expected, 100.0, 200.0));
    const Value drawn = harness.output();
    harness.frame();
    EXPECT_EQ(harness.output(), drawn);
    harness.set(0, Value(false));
    harness.frame();
    EXPECT_EQ(harness.output(), drawn);
    harness.set(0, Value(true));
    harness.frame();
    EXPECT_EQ(number(harness.output()), draw(expected, 100.0, 200.0));
}

TEST_F(RandomPatchTest, RangesAreUsedAsGiven) {
    place(1);
    harness.set(1, F(5));
    harness.set(2, F(5));
    harness.frame();
    EXPECT_EQ(number(harness.output()), 5.0);
    harness.set(1, F(10));
    harness.set(2, F(-10));
    for (int pulse = 0; pulse < 20; ++pulse) {
        harness.set(0, Value(pulse % 2 == 0));
        harness.frame();
        const double value = number(harness.output());
        EXPECT_LE(value, 10.0);
        EXPECT_GE(value, -10.0);
    }
}

TEST_F(RandomPatchTest, PatchesShareOneSequence) {
    place(2);
    harness.frame();
    // The first evaluated takes the first two generator outputs, the second the next two.
    const double first = draw(expected, 0.0, 1.0);
    const double second = draw(expected, 0.0, 1.0);
    EXPECT_EQ(number(harness.output(0, 0)), first);
    EXPECT_EQ(number(harness.output(0, 1)), second);
    EXPECT_NE(first, second);
}

TEST_F(RandomPatchTest, LoopIndicesWhosePulseRoseDrawInOrder) {
    place(1);
    harness.setLoop(0, {Value(false), Value(false), Value(false)});
    harness.frame();
    // Every slice of a patch met for the first time draws, whatever its pulse, in index order.
    for (std::size_t slice = 0; slice < 3; ++slice) {
        EXPECT_EQ(number(harness.output(0, 0, slice)), draw(expected, 0, 1)) << slice;
    }
    const Value unpulsed = harness.output(0, 0, 1);
    harness.setLoop(0, {Value(true), Value(false), Value(true)});
    harness.frame();
    EXPECT_EQ(number(harness.output(0, 0, 0)), draw(expected, 0, 1));
    EXPECT_EQ(harness.output(0, 0, 1), unpulsed);
    EXPECT_EQ(number(harness.output(0, 0, 2)), draw(expected, 0, 1));
}

TEST(RandomPatch, EnginesSeedIndependently) {
    RandomPatch a;
    RandomPatch b;
    const Patch record = a.prototypePatch();
    std::vector<double> first;
    std::vector<double> second;
    for (int run = 0; run < 2; ++run) {
        PatchHarness harness;
        harness.registerKind(BuiltinRandom, std::make_unique<RandomPatch>());
        harness.place(BuiltinRandom, record);
        harness.frame();
        (run == 0 ? first : second).push_back(number(harness.output()));
    }
    // Two 64-bit draws from independently seeded generators.
    EXPECT_NE(first, second);
}

TEST(RandomPatch, Prototype) {
    const Patch record = RandomPatch(1).prototypePatch();
    EXPECT_EQ(record.name, "Random");
    ASSERT_EQ(record.inputs.size(), 3u);
    EXPECT_EQ(record.inputs[0].tag, 1u);
    EXPECT_EQ(record.inputs[0].name, "Randomize");
    EXPECT_EQ(record.inputs[0].typeInfo, (TypeInfo{TypeBoolean, SubtypePulse}));
    EXPECT_EQ(record.inputs[0].defaultValue, Value(false));
    EXPECT_EQ(record.inputs[2].name, "End Value");
    EXPECT_EQ(record.inputs[2].defaultValue, F(1));
    EXPECT_EQ(record.outputs[0].tag, 10u);
    EXPECT_EQ(record.outputs[0].name, "Value");
    EXPECT_TRUE(record.editorData.empty());
}

// ---- Repeating animation

// Frames run at 1/60 s; the first frame's clock reads 1/60.
class RepeatingMotionTest : public ::testing::Test {
  protected:
    RepeatingMotionTest() {
        harness.registerKind(BuiltinRepeatingMotion, std::make_unique<RepeatingMotionPatch>());
        harness.place(BuiltinRepeatingMotion, RepeatingMotionPatch().prototypePatch());
    }

    // Runs frames and collects the outputs.
    std::vector<double> frames(int count) {
        std::vector<double> outputs;
        for (int at = 0; at < count; ++at) {
            harness.frame();
            outputs.push_back(number(harness.output()));
        }
        return outputs;
    }

    static double quadratic(double t) { return ease<double>(EasingFunction::QuadraticInOut, 0.0, 1.0, t); }

    // Inputs in list order: Enable, Duration, Curve, Mirrored, Reset.
    static constexpr std::size_t kEnable = 0;
    static constexpr std::size_t kDuration = 1;
    static constexpr std::size_t kCurve = 2;
    static constexpr std::size_t kMirrored = 3;
    static constexpr std::size_t kReset = 4;

    PatchHarness harness;
};

TEST_F(RepeatingMotionTest, RisesAndFallsAlongTheCurve) {
    // The first frame starts the cycle at its own time.
    const std::vector<double> outputs = frames(121);
    EXPECT_EQ(outputs[0], 0.0);
    EXPECT_NEAR(outputs[15], quadratic(15.0 / 60), 1e-9);
    EXPECT_NEAR(outputs[30], 0.5, 1e-9);
    // The frame on which a cycle ends outputs its end.
    EXPECT_NEAR(outputs[60], 1.0, 1e-9);
    EXPECT_NEAR(outputs[90], 0.5, 1e-9);
    EXPECT_NEAR(outputs[120], 0.0, 1e-9);
    for (int at = 1; at <= 60; ++at) {
        EXPECT_GE(outputs[at], outputs[at - 1]) << at;
    }
}

TEST_F(RepeatingMotionTest, WithoutMirroringEveryCycleRises) {
    harness.set(kMirrored, Value(false));
    harness.set(kCurve, Value(0LL)); // linear
    const std::vector<double> outputs = frames(91);
    EXPECT_NEAR(outputs[30], 0.5, 1e-9);
    EXPECT_NEAR(outputs[60], 1.0, 1e-9);
    EXPECT_NEAR(outputs[61], 1.0 / 60, 1e-9);
    EXPECT_NEAR(outputs[90], 0.5, 1e-9);
}

TEST_F(RepeatingMotionTest, ZeroNegativeOrNaNDurationOutputsZero) {
    for (const double duration : {0.0, -1.0, 1e-17, kNaN}) {
        SCOPED_TRACE(duration);
        harness.set(kDuration, F(duration));
        for (const double output : frames(5)) {
            EXPECT_EQ(output, 0.0);
        }
    }
    // A valid duration again restarts a cycle that runs as usual.
    harness.set(kCurve, Value(0LL));
    harness.set(kDuration, F(1.0));
    EXPECT_EQ(frames(1)[0], 0.0);
    EXPECT_NEAR(frames(30).back(), 0.5, 1e-9);
}

TEST_F(RepeatingMotionTest, CurveOutsideTheTableOutputsZeroWhileTimeRuns) {
    harness.set(kCurve, Value(13LL));
    for (const double output : frames(30)) {
        EXPECT_EQ(output, 0.0);
    }
    harness.set(kCurve, Value(0LL));
    // The curve change does not restart: 31 frames after the start.
    EXPECT_NEAR(frames(1)[0], 30.0 / 60, 1e-9);
}

TEST_F(RepeatingMotionTest, PauseHoldsAndResumeContinues) {
    harness.set(kCurve, Value(0LL));
    frames(16); // 15 frames in: 0.25
    harness.set(kEnable, Value(false));
    const std::vector<double> paused = frames(30);
    for (const double output : paused) {
        EXPECT_NEAR(output, 0.25, 1e-9);
    }
    harness.set(kEnable, Value(true));
    // Time spent paused does not count: the cycle goes on from where it stood.
    EXPECT_NEAR(frames(1)[0], 0.25, 1e-9);
    EXPECT_NEAR(frames(1)[0], 16.0 / 60, 1e-9);
}

TEST_F(RepeatingMotionTest, PauseInABackwardCycleResumesDownwards) {
    harness.set(kCurve, Value(0LL));
    frames(76); // 60 frames up, then 15 down: 0.75
    harness.set(kEnable, Value(false));
    EXPECT_NEAR(frames(10).back(), 0.75, 1e-9);
    harness.set(kEnable, Value(true));
    EXPECT_NEAR(frames(1)[0], 0.75, 1e-9);
    EXPECT_NEAR(frames(1)[0], 1.0 - 16.0 / 60, 1e-9);
}

TEST_F(RepeatingMotionTest, ResetAndDurationChangesRestart) {
    harness.set(kCurve, Value(0LL));
    frames(31);
    harness.set(kReset, Value(true));
    EXPECT_EQ(frames(1)[0], 0.0);
    harness.set(kReset, Value(false));
    EXPECT_NEAR(frames(1)[0], 1.0 / 60, 1e-9);

    // A duration that changes every frame keeps the output at 0.
    for (int at = 0; at < 10; ++at) {
        harness.set(kDuration, F(1.0 + at));
        EXPECT_EQ(frames(1)[0], 0.0);
    }
}

TEST_F(RepeatingMotionTest, ResetWhileDisabledStartsAFreshCycle) {
    harness.set(kCurve, Value(0LL));
    frames(31);
    harness.set(kEnable, Value(false));
    frames(5);
    harness.set(kReset, Value(true));
    EXPECT_EQ(frames(1)[0], 0.0);
    harness.set(kReset, Value(false));
    harness.set(kEnable, Value(true));
    EXPECT_EQ(frames(1)[0], 0.0);
    EXPECT_NEAR(frames(1)[0], 1.0 / 60, 1e-9);
}

TEST_F(RepeatingMotionTest, ResetAndEnableOnTheSameFrame) {
    harness.set(kCurve, Value(0LL));
    harness.set(kEnable, Value(false));
    frames(10);
    harness.set(kEnable, Value(true));
    harness.set(kReset, Value(true));
    EXPECT_EQ(frames(1)[0], 0.0);
}

TEST_F(RepeatingMotionTest, AfterAGapOneCycleEndsPerEvaluation) {
    harness.set(kCurve, Value(0LL));
    frames(1);
    // A slow frame rate makes gaps of 2.5 durations between evaluations.
    harness.evaluator().frameRate(0.4);
    const std::vector<double> outputs = frames(4);
    EXPECT_NEAR(outputs[0], 1.0, 1e-9);
    EXPECT_NEAR(outputs[1], 0.0, 1e-9);
    EXPECT_NEAR(outputs[2], 1.0, 1e-9);
    EXPECT_NEAR(outputs[3], 0.0, 1e-9);
}

TEST(RepeatingMotionPatch, Prototype) {
    const Patch record = RepeatingMotionPatch().prototypePatch();
    EXPECT_EQ(record.name, "Repeating Animation");
    const std::uint64_t tags[] = {1, 2, 3, 5, 4};
    const char* names[] = {"Enable", "Duration", "Curve", "Mirrored", "Reset"};
    ASSERT_EQ(record.inputs.size(), 5u);
    for (std::size_t at = 0; at < 5; ++at) {
        EXPECT_EQ(record.inputs[at].tag, tags[at]);
        EXPECT_EQ(record.inputs[at].name, names[at]);
    }
    EXPECT_EQ(record.inputs[2].typeInfo, (TypeInfo{TypeInt, 2}));
    EXPECT_EQ(record.inputs[2].defaultValue, Value(3LL));
    PortEditorData curve;
    curve.enumOptions = easingFunctionNames();
    EXPECT_EQ(record.inputs[2].editorData, static_cast<Unstructured::Map>(curve));
    EXPECT_EQ(record.inputs[3].defaultValue, Value(true));
    EXPECT_EQ(record.inputs[4].typeInfo, (TypeInfo{TypeBoolean, SubtypePulse}));
    EXPECT_EQ(record.outputs[0].tag, 10u);
    EXPECT_EQ(record.outputs[0].name, "Progress");
    PatchEditorData library;
    library.libraryInfo = {{"Repeating Motion"}, {"I"}, {}};
    EXPECT_EQ(record.editorData, static_cast<Unstructured::Map>(library));
}

// ---- Smooth value

class SmoothPatchTest : public ::testing::Test {
  protected:
    SmoothPatchTest() {
        harness.registerKind(BuiltinSmoothValue, std::make_unique<SmoothPatch>());
        harness.place(BuiltinSmoothValue, SmoothPatch().prototypePatch());
    }

    double frame() {
        harness.frame();
        return number(harness.output());
    }

    // Inputs in list order: Value, Hysterisis, Reset.
    PatchHarness harness;
};

TEST_F(SmoothPatchTest, ApproachesTheInputByTheHysteresis) {
    EXPECT_EQ(frame(), 0.0);
    harness.set(0, F(10));
    EXPECT_DOUBLE_EQ(frame(), 6.0);
    EXPECT_DOUBLE_EQ(frame(), 8.4);
    EXPECT_DOUBLE_EQ(frame(), 9.36);
}

TEST_F(SmoothPatchTest, FirstFrameStartsFromZero) {
    harness.set(0, F(10));
    EXPECT_DOUBLE_EQ(frame(), 6.0);
}

TEST_F(SmoothPatchTest, HysteresisZeroOneAndBeyond) {
    harness.set(1, F(0.0));
    harness.set(0, F(10));
    EXPECT_EQ(frame(), 10.0);

    harness.set(1, F(1.0));
    harness.set(0, F(20));
    EXPECT_EQ(frame(), 10.0);
    EXPECT_EQ(frame(), 10.0);

    harness.set(1, F(2.0)); // moves away, growing
    EXPECT_EQ(frame(), 0.0);
    EXPECT_EQ(frame(), -20.0);

    harness.set(1, F(-0.5)); // overshoots
    EXPECT_EQ(frame(), 40.0);
    EXPECT_EQ(frame(), 10.0);
}

TEST_F(SmoothPatchTest, ResetJumpsToTheInput) {
    harness.set(0, F(10));
    frame();
    harness.set(2, Value(true));
    EXPECT_EQ(frame(), 10.0);
    harness.set(2, Value(false));
    EXPECT_EQ(frame(), 10.0);
}

TEST_F(SmoothPatchTest, StopsOnceTheOutputEqualsTheInput) {
    harness.set(1, F(0.0));
    harness.set(0, F(5));
    frame();
    EXPECT_EQ(number(harness.output()), 5.0);
    // Equal now: a change of Hysterisis alone does not evaluate.
    harness.set(1, F(0.9));
    EXPECT_EQ(frame(), 5.0);
    harness.set(0, F(15));
    EXPECT_DOUBLE_EQ(frame(), 6.0);
}

TEST_F(SmoothPatchTest, ANaNInputNeverSettles) {
    harness.set(0, F(kNaN));
    EXPECT_TRUE(std::isnan(frame()));
    harness.set(1, F(0.0));
    EXPECT_TRUE(std::isnan(frame()));
    // Only a reset brings it back: NaN times 0 is still NaN.
    harness.set(0, F(3));
    EXPECT_TRUE(std::isnan(frame()));
    harness.set(2, Value(true));
    EXPECT_EQ(frame(), 3.0);
}

TEST(SmoothPatch, Prototype) {
    const Patch record = SmoothPatch().prototypePatch();
    EXPECT_EQ(record.name, "Smooth Value");
    ASSERT_EQ(record.inputs.size(), 3u);
    EXPECT_EQ(record.inputs[0].tag, 10u);
    EXPECT_EQ(record.inputs[1].tag, 13u);
    EXPECT_EQ(record.inputs[1].name, "Hysterisis");
    EXPECT_EQ(record.inputs[1].defaultValue, F(0.4));
    EXPECT_EQ(record.inputs[2].tag, 12u);
    EXPECT_EQ(record.inputs[2].typeInfo, (TypeInfo{TypeBoolean, SubtypePulse}));
    EXPECT_EQ(record.outputs[0].tag, 100u);
    PatchEditorData library;
    library.libraryInfo.tags = {kEditorDataLibraryInfoTagUnimportant};
    EXPECT_EQ(record.editorData, static_cast<Unstructured::Map>(library));
}

} // namespace
} // namespace kelvo::engine
