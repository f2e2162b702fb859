#include "Engine/builtins/delay_patches.h"

#include "patch_harness.h"

#include "Base/unstructured.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kNaN;
using testing::identical;
using testing::PatchHarness;
using testing::untouchedOutput;
using testing::withUntouchedOutputs;

template <class Kind> Patch recordFor(Type type, std::uint8_t subtype) {
    for (const Patch& record : Kind().prototypePatches()) {
        if (record.inputs[0].typeInfo == TypeInfo{type, subtype}) {
            return record;
        }
    }
    ADD_FAILURE() << "no record for " << int(type) << "/" << int(subtype);
    return Patch{};
}

// ---- Delay 1

struct DelayOneCase {
    const char* name;
    std::map<int, double> inputs; // frame -> value set before it
    std::vector<double> outputs;  // frames 1, 2, ...
};

TEST(DelayOnePatch, OutputsThePreviousEvaluationsInput) {
    const DelayOneCase cases[] = {
        {"steady, then a change at frame 10", {{1, 1}, {10, 2}}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}},
        {"a change every frame", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, {1, 1, 2, 3, 4, 5, 5}},
        {"a, b for one frame, a", {{1, 7}, {3, 8}, {4, 7}}, {7, 7, 7, 8, 7, 7}},
    };
    for (const DelayOneCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        harness.registerKind(BuiltinDelay1, std::make_unique<DelayOnePatch>());
        harness.place(BuiltinDelay1, recordFor<DelayOnePatch>(TypeFloat, SubtypeNone));
        for (std::size_t frame = 1; frame <= c.outputs.size(); ++frame) {
            if (const auto it = c.inputs.find(int(frame)); it != c.inputs.end()) {
                harness.set(0, Value(it->second));
            }
            harness.frame();
            EXPECT_TRUE(identical(harness.output(), Value(c.outputs[frame - 1]))) << "frame " << frame;
        }
    }
}

TEST(DelayOnePatch, KeepsValuesOfAnotherKindUnchanged) {
    PatchHarness harness;
    harness.registerKind(BuiltinDelay1, std::make_unique<DelayOnePatch>());
    harness.place(BuiltinDelay1, recordFor<DelayOnePatch>(TypeVec2, SubtypeNone));
    harness.set(0, Value(FloatVec2{1, 2}));
    harness.frame();
    harness.set(0, Value(3.5));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(FloatVec2{1, 2})));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(3.5)));
}

TEST(DelayOnePatch, OffersSixteenPrototypes) {
    const std::vector<Patch> records = DelayOnePatch().prototypePatches();
    ASSERT_EQ(records.size(), kPrototypePairOrder.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TypePair pair = kPrototypePairOrder[i];
        const Patch& record = records[i];
        EXPECT_EQ(record.name, "Delay 1");
        EXPECT_TRUE(record.editorData.empty());
        ASSERT_EQ(record.inputs.size(), 1u);
        ASSERT_EQ(record.outputs.size(), 1u);
        EXPECT_EQ(record.inputs[0].tag, 1u);
        EXPECT_EQ(record.outputs[0].tag, 2u);
        EXPECT_EQ(record.inputs[0].typeInfo, (TypeInfo{pair.type, pair.subtype}));
        EXPECT_EQ(record.outputs[0].typeInfo, record.inputs[0].typeInfo);
        EXPECT_EQ(record.inputs[0].defaultValue, Value::defaultValue(pair.type, pair.subtype));
        EXPECT_EQ(record.outputs[0].defaultValue, record.inputs[0].defaultValue);
    }
}

// ---- Delay

// Inputs of a Delay by position.
constexpr std::size_t kValue = 0;
constexpr std::size_t kDuration = 1;
constexpr std::size_t kStyle = 2;

struct Setting {
    int frame;
    std::size_t input;
    Value value;
};

struct DelayCase {
    const char* name;
    std::vector<Setting> settings; // applied before their frame
    std::vector<double> outputs;   // frames 1, 2, ...
};

// A Duration of 0.105 s is 6.3 frames: a value arriving in frame k leaves in frame k + 7, far from any
// rounding of the frame clock.
constexpr double kSevenFrames = 0.105;

std::vector<Setting> with(double duration, long long style, std::vector<Setting> settings) {
    settings.insert(settings.begin(), {{1, kDuration, Value(duration)}, {1, kStyle, Value(style)}});
    return settings;
}

TEST(DelayPatch, FrameSequences) {
    const DelayCase cases[] = {
        {"Always: a change leaves seven frames later",
         with(kSevenFrames, 0, {{1, kValue, Value(0.0)}, {3, kValue, Value(5.0)}}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5}},
        {"When Increasing: a rise waits, a fall goes at once",
         with(kSevenFrames, 1, {{1, kValue, Value(0.0)}, {2, kValue, Value(5.0)}, {10, kValue, Value(3.0)}}),
         {0, 0, 0, 0, 0, 0, 0, 0, 5, 3, 3}},
        {"When Increasing: a rise shorter than Duration never shows",
         with(kSevenFrames, 1, {{1, kValue, Value(0.0)}, {2, kValue, Value(1.0)}, {4, kValue, Value(0.0)}}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"When Increasing: an equal value does not wait",
         with(kSevenFrames, 1, {{1, kValue, Value(2.0)}, {2, kValue, Value(5.0)}, {3, kValue, Value(2.0)}}),
         {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"When Decreasing: compared with the last output, not the last input",
         with(kSevenFrames, 2, {{1, kValue, Value(5.0)}, {2, kValue, Value(3.0)}, {3, kValue, Value(4.0)}}),
         {5, 5, 5, 5, 5, 5, 5, 5, 3, 4, 4}},
        {"Style -1 acts as When Decreasing",
         with(kSevenFrames, -1, {{1, kValue, Value(5.0)}, {2, kValue, Value(3.0)}, {3, kValue, Value(6.0)}}),
         {5, 5, 6, 6, 6, 6, 6, 6, 6, 6}},
        {"Duration 0 follows at once",
         with(0.0, 0, {{1, kValue, Value(1.0)}, {2, kValue, Value(2.0)}, {3, kValue, Value(3.0)}}),
         {1, 2, 3, 3}},
        {"Negative Duration follows at once",
         with(-4.0, 0, {{1, kValue, Value(1.0)}, {2, kValue, Value(2.0)}}),
         {1, 2, 2}},
        {"Several due leave one per frame, oldest first",
         with(kSevenFrames, 0,
              {{1, kValue, Value(10.0)},
               {2, kValue, Value(1.0)},
               {3, kValue, Value(2.0)},
               {4, kValue, Value(3.0)},
               {5, kDuration, Value(0.0)}}),
         {10, 10, 10, 10, 10, 1, 2, 3, 3}},
        {"Duration not a number: nothing leaves",
         with(kNaN, 0, {{1, kValue, Value(0.0)}, {2, kValue, Value(1.0)}}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Booleans compare as 0 and 1 (When Increasing)",
         with(kSevenFrames, 1, {{1, kValue, Value(true)}, {2, kValue, Value(false)}}),
         {1, 0, 0}},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        harness.registerKind(BuiltinDelay, std::make_unique<DelayPatch>());
        harness.place(BuiltinDelay, recordFor<DelayPatch>(TypeFloat, SubtypeNone));
        for (std::size_t frame = 1; frame <= c.outputs.size(); ++frame) {
            for (const Setting& setting : c.settings) {
                if (setting.frame == int(frame)) {
                    harness.set(setting.input, setting.value);
                }
            }
            harness.frame();
            EXPECT_EQ(static_cast<double>(harness.output()), c.outputs[frame - 1]) << "frame " << frame;
        }
    }
}

TEST(DelayPatch, VectorsWaitWhateverTheStyle) {
    PatchHarness harness;
    harness.registerKind(BuiltinDelay, std::make_unique<DelayPatch>());
    harness.place(BuiltinDelay, recordFor<DelayPatch>(TypeVec2, SubtypeNone));
    harness.set(kDuration, Value(kSevenFrames));
    harness.set(kStyle, Value(1LL));
    harness.set(kValue, Value(FloatVec2{1, 1}));
    harness.frame();
    harness.set(kValue, Value(FloatVec2{0, 0}));
    for (int frame = 2; frame <= 8; ++frame) {
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), Value(FloatVec2{1, 1}))) << frame;
    }
    harness.frame(); // frame 9: the change of frame 2 leaves
    EXPECT_TRUE(identical(harness.output(), Value(FloatVec2{0, 0})));
}

// An input that changes every frame while nothing can leave: the queue keeps only the newest
// kDelayQueueLimit values, which then leave one per frame once Duration allows.
TEST(DelayPatch, WaitingValuesAreBounded) {
    for (const double duration : {kNaN, 1e300}) {
        SCOPED_TRACE(duration);
        PatchHarness harness;
        harness.registerKind(BuiltinDelay, std::make_unique<DelayPatch>());
        harness.place(BuiltinDelay, recordFor<DelayPatch>(TypeFloat, SubtypeNone));
        harness.set(kDuration, Value(duration));
        const long long arrivals = static_cast<long long>(kDelayQueueLimit) + 50;
        for (long long frame = 1; frame <= arrivals; ++frame) {
            harness.set(kValue, Value(static_cast<double>(frame)));
            harness.frame();
        }
        EXPECT_EQ(static_cast<double>(harness.output()), 1.0);
        harness.set(kDuration, Value(0.0));
        harness.frame();
        EXPECT_EQ(static_cast<double>(harness.output()), 51.0);
        for (std::size_t left = 1; left < kDelayQueueLimit; ++left) {
            harness.frame();
        }
        EXPECT_EQ(static_cast<double>(harness.output()), static_cast<double>(arrivals));
        harness.frame();
        EXPECT_EQ(static_cast<double>(harness.output()), static_cast<double>(arrivals));
    }
}

TEST(DelayPatch, WritesNothingWhenTheLastInputSelectsNoType) {
    Patch record = withUntouchedOutputs(recordFor<DelayPatch>(TypeFloat, SubtypeNone));
    std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
    inputs.back().typeInfo = TypeInfo{TypeUnstructured, 2};
    record.inputs = Array<Port>(std::move(inputs));
    PatchHarness harness;
    harness.registerKind(BuiltinDelay, std::make_unique<DelayPatch>());
    harness.place(BuiltinDelay, record);
    harness.set(kValue, Value(4.0));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), untouchedOutput()));
}

TEST(DelayPatch, OffersSixteenPrototypes) {
    const std::vector<Patch> records = DelayPatch().prototypePatches();
    ASSERT_EQ(records.size(), kPrototypePairOrder.size());
    const Unstructured::Map editorData = {
        {"libraryInfo",
         Unstructured(Unstructured::Map{{"hotkeys", Unstructured(Unstructured::Array{"d"})}})}};
    const Unstructured::Map styleData = {
        {"enumOptions", Unstructured(Unstructured::Array{"Always", "When Increasing", "When Decreasing"})}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TypePair pair = kPrototypePairOrder[i];
        const Patch& record = records[i];
        EXPECT_EQ(record.name, "Delay");
        EXPECT_EQ(record.editorData, editorData);
        ASSERT_EQ(record.inputs.size(), 3u);
        ASSERT_EQ(record.outputs.size(), 1u);
        EXPECT_EQ(record.inputs[0].name, "Value");
        EXPECT_EQ(record.inputs[0].tag, 1u);
        EXPECT_EQ(record.inputs[0].typeInfo, (TypeInfo{pair.type, pair.subtype}));
        EXPECT_EQ(record.inputs[0].defaultValue, Value());
        EXPECT_EQ(record.inputs[0].editorData, (Unstructured::Map{{"isVariant", Unstructured(1LL)}}));
        EXPECT_EQ(record.inputs[1].name, "Duration");
        EXPECT_EQ(record.inputs[1].tag, 2u);
        EXPECT_EQ(record.inputs[1].typeInfo, (TypeInfo{TypeFloat, 7}));
        EXPECT_EQ(record.inputs[1].defaultValue, Value(1.0));
        EXPECT_EQ(record.inputs[2].name, "Style");
        EXPECT_EQ(record.inputs[2].tag, 3u);
        EXPECT_EQ(record.inputs[2].typeInfo, (TypeInfo{TypeInt, 2}));
        EXPECT_EQ(record.inputs[2].defaultValue, Value(0LL));
        EXPECT_EQ(record.inputs[2].editorData, styleData);
        EXPECT_EQ(record.outputs[0].name, "Value");
        EXPECT_EQ(record.outputs[0].tag, 100u);
        EXPECT_EQ(record.outputs[0].typeInfo, record.inputs[0].typeInfo);
        EXPECT_EQ(record.outputs[0].defaultValue, Value::defaultValue(pair.type, pair.subtype));
    }
}

} // namespace
} // namespace kelvo::engine
