#include "Engine/builtins/time_patches.h"

#include "patch_harness.h"

#include "Base/unstructured.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kNaN;
using testing::CountingKind;
using testing::expectPort;
using testing::FrameSetting;
using testing::identical;
using testing::PatchHarness;
using testing::stepFrames;
using testing::truthTrace;

// ---- Time

TEST(TimePatch, ReportsTheFrameClock) {
    PatchHarness harness;
    harness.registerKind(BuiltinTime, std::make_unique<TimePatch>());
    harness.place(BuiltinTime, TimePatch().prototypePatch());
    harness.place(BuiltinTime, TimePatch().prototypePatch());
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0), Value(1.0 / 60)));
    EXPECT_TRUE(identical(harness.output(1), Value(1LL)));
    for (int frame = 2; frame <= 60; ++frame) {
        harness.frame();
    }
    EXPECT_NEAR(static_cast<double>(harness.output(0)), 1.0, 1e-12);
    EXPECT_TRUE(identical(harness.output(1), Value(60LL)));
    // Two patches of one evaluator agree.
    EXPECT_TRUE(identical(harness.output(0, 1), harness.output(0, 0)));
    EXPECT_TRUE(identical(harness.output(1, 1), harness.output(1, 0)));

    harness.evaluator().reset();
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0), Value(1.0 / 60)));
    EXPECT_TRUE(identical(harness.output(1), Value(1LL)));
}

TEST(TimePatch, OffersItsPrototype) {
    const Patch record = TimePatch().prototypePatch();
    EXPECT_EQ(record.name, "Time");
    EXPECT_TRUE(record.editorData.empty());
    EXPECT_TRUE(record.inputs.empty());
    ASSERT_EQ(record.outputs.size(), 2u);
    expectPort(record.outputs[0], 1, "Time", TypeInfo{TypeFloat, SubtypeNone}, Value(0.0));
    // A float default on an int port.
    expectPort(record.outputs[1], 2, "Frame", TypeInfo{TypeInt, SubtypeNone}, Value(0.0));
}

// ---- Device Time

// Sets the process's time zone for one test and puts the previous one back.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) {
        if (const char* previous = std::getenv("TZ")) {
            previous_ = previous;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

  private:
    std::optional<std::string> previous_;
};

TEST(DeviceTimePatch, AddsTheZonesOffsetDaylightSavingIncluded) {
    constexpr std::time_t winter = 1609459200; // 2021-01-01 00:00:00 UTC
    constexpr std::time_t summer = 1625097600; // 2021-07-01 00:00:00 UTC
    {
        ZoneScope zone("UTC0");
        EXPECT_EQ(DeviceTimePatch::localSeconds(winter), winter);
    }
    {
        // Two hours east of UTC, no daylight saving (POSIX counts the offset westwards).
        ZoneScope zone("EET-2");
        EXPECT_EQ(DeviceTimePatch::localSeconds(winter), winter + 7200);
        EXPECT_EQ(DeviceTimePatch::localSeconds(summer), summer + 7200);
    }
    {
        ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(DeviceTimePatch::localSeconds(winter), winter + 3600);
        EXPECT_EQ(DeviceTimePatch::localSeconds(summer), summer + 7200);
    }
    {
        ZoneScope zone("EST5");
        EXPECT_EQ(DeviceTimePatch::localSeconds(winter), winter - 5 * 3600);
    }
}

TEST(DeviceTimePatch, WritesWholeLocalSecondsAsAnInt) {
    ZoneScope zone("EET-2");
    PatchHarness harness;
    harness.registerKind(BuiltinTimeDevice, std::make_unique<DeviceTimePatch>());
    harness.place(BuiltinTimeDevice, DeviceTimePatch().prototypePatch());
    const long long before = static_cast<long long>(std::time(nullptr)) + 7200;
    harness.frame();
    const long long after = static_cast<long long>(std::time(nullptr)) + 7200;
    const Value seconds = harness.output();
    ASSERT_EQ(seconds.type(), TypeInt);
    EXPECT_GE(static_cast<long long>(seconds), before);
    EXPECT_LE(static_cast<long long>(seconds), after);
}

TEST(DeviceTimePatch, OffersItsPrototype) {
    const Patch record = DeviceTimePatch().prototypePatch();
    EXPECT_EQ(record.name, "Device Time");
    EXPECT_TRUE(record.editorData.empty());
    EXPECT_TRUE(record.inputs.empty());
    ASSERT_EQ(record.outputs.size(), 1u);
    expectPort(record.outputs[0], 1, "Seconds", TypeInfo{TypeFloat, SubtypeNone}, Value(0.0));
}

// ---- Wait

// Inputs by position.
constexpr std::size_t kTimeStart = 0;
constexpr std::size_t kTimeDuration = 1;

struct WaitCase {
    const char* name;
    std::vector<FrameSetting> settings;
    std::string outputs; // frames 1, 2, ...: '1' true, '0' false
};

// A Start pulse in frame `frame`.
std::vector<FrameSetting> startPulse(int frame) {
    return {{frame, kTimeStart, Value(true)}, {frame + 1, kTimeStart, Value(false)}};
}

std::vector<FrameSetting> join(std::vector<std::vector<FrameSetting>> parts) {
    std::vector<FrameSetting> all;
    for (std::vector<FrameSetting>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// 0.09 s is 5.4 frames: a wait begun in frame k ends in frame k + 6, far from any rounding of the clock.
constexpr double kSixFrames = 0.09;

TEST(WaitPatch, FrameSequences) {
    const Value d(kSixFrames);
    const WaitCase cases[] = {
        {"false until a Start", {{1, kTimeDuration, d}}, "0000"},
        {"true from the first frame at or past the Duration, then held",
         join({{{1, kTimeDuration, d}}, startPulse(2)}), "0000000111111"},
        {"a Start during the wait restarts it", join({{{1, kTimeDuration, d}}, startPulse(2), startPulse(5)}),
         "0000000000111"},
        {"a Start after the wait drops the output and waits again",
         join({{{1, kTimeDuration, d}}, startPulse(2), startPulse(10)}), "0000000110000001"},
        {"a Duration lowered below the time passed ends the wait at once",
         {{1, kTimeDuration, Value(1.0)}, {2, kTimeStart, Value(true)}, {5, kTimeDuration, Value(0.04)}},
         "000011"},
        {"a Duration edited after the wait drops the output without a new wait",
         join({{{1, kTimeDuration, d}}, startPulse(2), {{10, kTimeDuration, Value(0.01)}}}), "000000011000000"},
        {"Start held: the wait ends, and the fall drops the output",
         {{1, kTimeDuration, d}, {2, kTimeStart, Value(true)}, {12, kTimeStart, Value(false)}},
         "0000000111100"},
        {"a fall during the wait does not disturb it",
         {{1, kTimeDuration, d}, {2, kTimeStart, Value(true)}, {4, kTimeStart, Value(false)}},
         "000000011"},
        {"Duration 0: true from the Start on", join({{{1, kTimeDuration, Value(0.0)}}, startPulse(2)}), "01111"},
        {"a negative Duration likewise", join({{{1, kTimeDuration, Value(-2.0)}}, startPulse(2)}), "01111"},
        {"a NaN Duration waits until it is a number",
         join({{{1, kTimeDuration, Value(kNaN)}}, startPulse(2), {{8, kTimeDuration, Value(0.04)}}}), "000000011"},
        {"Duration as text converts", join({{{1, kTimeDuration, Value("0.09")}}, startPulse(2)}), "000000011"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        harness.registerKind(BuiltinWaitTimer, std::make_unique<WaitPatch>());
        harness.place(BuiltinWaitTimer, WaitPatch().prototypePatch());
        EXPECT_EQ(truthTrace(stepFrames(harness, c.outputs.size(), c.settings)), c.outputs);
    }
}

TEST(WaitPatch, TheDefaultDurationIsASecondOfFrameTime) {
    PatchHarness harness;
    harness.registerKind(BuiltinWaitTimer, std::make_unique<WaitPatch>());
    harness.place(BuiltinWaitTimer, WaitPatch().prototypePatch());
    harness.frame();
    harness.set(kTimeStart, Value(true));
    harness.frame();
    const double start = harness.evaluator().info().time;
    int ended = 0;
    for (int frame = 3; frame <= 70 && ended == 0; ++frame) {
        harness.frame();
        const bool due = harness.evaluator().info().time >= start + 1.0;
        EXPECT_TRUE(identical(harness.output(), Value(due))) << "frame " << frame;
        ended = due ? frame : 0;
    }
    EXPECT_GE(ended, 61);
    EXPECT_LE(ended, 63);
}

TEST(WaitPatch, RunsEveryFrameOnlyWhileAWaitRuns) {
    PatchHarness harness;
    auto& kind = harness.registerKind(BuiltinWaitTimer, std::make_unique<CountingKind<WaitPatch>>());
    harness.place(BuiltinWaitTimer, WaitPatch().prototypePatch());
    harness.set(kTimeDuration, Value(kSixFrames));
    harness.frame();
    harness.frame();
    EXPECT_EQ(kind.evaluations, 1);
    harness.set(kTimeStart, Value(true));
    for (int frame = 3; frame <= 15; ++frame) {
        harness.frame();
    }
    // Frames 3 (the Start) to 9 (the end).
    EXPECT_EQ(kind.evaluations, 8);
}

TEST(WaitPatch, EachSliceTimesItsOwnWait) {
    PatchHarness harness;
    harness.registerKind(BuiltinWaitTimer, std::make_unique<WaitPatch>());
    harness.place(BuiltinWaitTimer, WaitPatch().prototypePatch());
    harness.set(kTimeDuration, Value(kSixFrames));
    // Frame 2: slice 0 begins. Frame 4: the port changed, so slice 0, still true, begins again with slice 1.
    const Value t(true);
    const Value f(false);
    std::vector<Loop> loops;
    for (const Loop& start : {Loop{f, f}, Loop{t, f}, Loop{t, f}, Loop{t, t}}) {
        harness.setLoop(kTimeStart, start);
        harness.frame();
        loops.push_back(harness.outputLoop());
    }
    for (Loop& loop : stepFrames(harness, 6)) {
        loops.push_back(std::move(loop));
    }
    EXPECT_EQ(truthTrace(loops, 0), "0000000001");
    EXPECT_EQ(truthTrace(loops, 1), "0000000001");
}

TEST(WaitPatch, AStoredPatchWithoutDurationEndsAtTheStart) {
    PatchHarness harness;
    harness.registerKind(BuiltinWaitTimer, std::make_unique<WaitPatch>());
    Patch record = WaitPatch().prototypePatch();
    record.inputs = Array<Port>(std::vector<Port>{record.inputs[0]});
    harness.place(BuiltinWaitTimer, record);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(false)));
    harness.set(kTimeStart, Value(true));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(true)));
}

TEST(WaitPatch, OffersItsPrototype) {
    const Patch record = WaitPatch().prototypePatch();
    EXPECT_EQ(record.name, "Wait");
    EXPECT_EQ(record.editorData,
              (Unstructured::Map{
                  {"libraryInfo", Unstructured(Unstructured::Map{
                                      {"aliases", Unstructured(Unstructured::Array{"Timer", "Delay"})},
                                      {"tags", Unstructured(Unstructured::Array{"important"})}})}}));
    ASSERT_EQ(record.inputs.size(), 2u);
    ASSERT_EQ(record.outputs.size(), 1u);
    expectPort(record.inputs[0], 2, "Start", TypeInfo{TypeBoolean, SubtypePulse}, Value(false));
    expectPort(record.inputs[1], 1, "Duration", TypeInfo{TypeFloat, 7}, Value(1.0));
    expectPort(record.outputs[0], 101, "", TypeInfo{TypeBoolean, SubtypeNone}, Value(false));
}

} // namespace
} // namespace kelvo::engine
