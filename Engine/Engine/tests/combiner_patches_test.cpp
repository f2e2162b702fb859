#include "Engine/builtins/combiner_patches.h"

#include "Engine/builtin_registration.h"
#include "patch_harness.h"
#include "typed_samples.h"

#include "Base/unstructured.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::expectPort;
using testing::identical;
using testing::PatchHarness;
using testing::untouchedOutput;
using testing::withUntouchedOutputs;

constexpr long long kMostNegative = std::numeric_limits<long long>::min();
constexpr long long kMostPositive = std::numeric_limits<long long>::max();

// Inputs of the blending combiner's records, by position.
constexpr std::size_t kProgress = 0;
constexpr std::size_t kCombinerValue = 1;
constexpr std::size_t kMode = 2;
constexpr std::size_t kStart = 3;
// The basic combiner's start input; Progress and Value stand as in the blending one.
constexpr std::size_t kBasicStart = 2;

template <class Kind> Patch recordFor(TypePair pair) {
    for (const Patch& record : Kind().prototypePatches()) {
        if (record.outputs[0].typeInfo == TypeInfo{pair.type, pair.subtype}) {
            return record;
        }
    }
    ADD_FAILURE() << "no record for " << int(pair.type) << "/" << int(pair.subtype);
    return Patch{};
}

// The record with its start, value and output ports (tags 2, 3, 100) of another type.
Patch retyped(Patch record, TypeInfo type) {
    const auto retype = [&](const Array<Port>& ports) {
        std::vector<Port> result(ports.begin(), ports.end());
        for (Port& port : result) {
            if (port.tag == kCombinerStartTag || port.tag == kCombinerValueTag ||
                port.tag == kCombinerOutputTag) {
                port.typeInfo = type;
                port.defaultValue = Value::defaultValue(type.type, type.subtype);
            }
        }
        return Array<Port>(std::move(result));
    };
    record.inputs = retype(record.inputs);
    record.outputs = retype(record.outputs);
    return record;
}

// A harness with one patch of `builtin` made from `record`, evaluated by `Kind`.
template <class Kind> void placeCombiner(PatchHarness& harness, Builtin builtin, Patch record) {
    harness.registerKind(builtin, std::make_unique<Kind>());
    harness.place(builtin, std::move(record));
}

void placeBlending(PatchHarness& harness, Patch record) {
    placeCombiner<CombinerPatch>(harness, BuiltinLayerCombiner, std::move(record));
}

void placeBasic(PatchHarness& harness, Patch record) {
    placeCombiner<CombinerBasicPatch>(harness, BuiltinLayerCombinerBasic, std::move(record));
}

// Frames 1 to 3 give the same output: the first on a changed graph, the others on a steady one.
void expectSteadyOutput(PatchHarness& harness, const Value& expected) {
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), expected));
    }
}

// Checks a combiner kind's records: one per pair, in order, each a hidden "Layer Property Combiner" with
// Progress, the variant Value, the blend Type (`withMode`) and the hidden start last, and one hidden
// output; Value, start and output of the pair with its default.
void expectCombinerRecords(const std::vector<Patch>& records, const std::vector<TypePair>& pairs,
                           const std::string& startName, bool withMode) {
    ASSERT_EQ(records.size(), pairs.size());
    const Unstructured::Map editorData = {
        {"libraryInfo",
         Unstructured(Unstructured::Map{{"tags", Unstructured(Unstructured::Array{"hidden"})}})}};
    const Unstructured::Map hidden = {{"hidden", Unstructured(1LL)}};
    const Unstructured::Map variant = {{"isVariant", Unstructured(1LL)}};
    const Unstructured::Map options = {{"enumOptions", Unstructured(Unstructured::Array{"=", "+"})}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const TypeInfo type{pairs[i].type, pairs[i].subtype};
        const Value defaultValue = Value::defaultValue(type.type, type.subtype);
        const Patch& record = records[i];
        EXPECT_EQ(record.name, "Layer Property Combiner");
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_EQ(record.builtin, 0u);
        EXPECT_TRUE(record.prototype.empty());
        EXPECT_EQ(record.editorData, editorData);
        EXPECT_TRUE(record.connections.empty());
        EXPECT_TRUE(record.subpatches.empty());
        ASSERT_EQ(record.inputs.size(), withMode ? 4u : 3u);
        ASSERT_EQ(record.outputs.size(), 1u);
        expectPort(record.inputs[0], 1, "Progress", TypeInfo{TypeFloat, 6}, Value(0.0));
        EXPECT_TRUE(record.inputs[0].editorData.empty());
        expectPort(record.inputs[1], 3, "Value", type, defaultValue);
        EXPECT_EQ(record.inputs[1].editorData, variant);
        if (withMode) {
            expectPort(record.inputs[2], 4, "Type", TypeInfo{TypeInt, 2}, Value(0LL));
            EXPECT_EQ(record.inputs[2].editorData, options);
        }
        const Port& start = record.inputs[record.inputs.size() - 1];
        expectPort(start, 2, startName, type, defaultValue);
        EXPECT_EQ(start.editorData, hidden);
        expectPort(record.outputs[0], 100, "", type, defaultValue);
        EXPECT_EQ(record.outputs[0].editorData, hidden);
    }
}

// ---- CombinerPatch: blending

TEST(CombinerPatch, BlendsEveryPairByProgressAndMode) {
    constexpr TypePair kFloat{TypeFloat, SubtypeNone};
    constexpr TypePair kInt{TypeInt, SubtypeNone};
    struct Row {
        const char* name;
        TypePair pair;
        Value start;
        Value value;
        Value progress;
        Value mode;
        Value expected;
    };
    const Value equals(0LL);
    const Value plus(1LL);
    const Row rows[] = {
        {"float = at 0", kFloat, Value(10.0), Value(20.0), Value(0.0), equals, Value(10.0)},
        {"float = at 0.25", kFloat, Value(10.0), Value(20.0), Value(0.25), equals, Value(12.5)},
        {"float = at 0.5", kFloat, Value(10.0), Value(20.0), Value(0.5), equals, Value(15.0)},
        {"float = at 1", kFloat, Value(10.0), Value(20.0), Value(1.0), equals, Value(20.0)},
        {"float = extrapolates above 1", kFloat, Value(10.0), Value(20.0), Value(1.5), equals, Value(25.0)},
        {"float = extrapolates below 0", kFloat, Value(10.0), Value(20.0), Value(-1.0), equals, Value(0.0)},
        {"float = at 1 may miss the value in the last bit", kFloat, Value(0.7), Value(0.1), Value(1.0),
         equals, Value(0.09999999999999998)},
        {"float + at 0.25", kFloat, Value(10.0), Value(20.0), Value(0.25), plus, Value(15.0)},
        {"float + at 0", kFloat, Value(10.0), Value(20.0), Value(0.0), plus, Value(10.0)},
        {"float + at 1", kFloat, Value(10.0), Value(20.0), Value(1.0), plus, Value(30.0)},
        {"float NaN progress", kFloat, Value(10.0), Value(20.0), Value(kNaN), equals, Value(kNaN)},
        {"mode 2 acts as =", kFloat, Value(10.0), Value(20.0), Value(0.25), Value(2LL), Value(12.5)},
        {"mode -1 acts as =", kFloat, Value(10.0), Value(20.0), Value(0.25), Value(-1LL), Value(12.5)},
        {"mode 1.7 reads as +", kFloat, Value(10.0), Value(20.0), Value(0.25), Value(1.7), Value(15.0)},
        {"mode true reads as +", kFloat, Value(10.0), Value(20.0), Value(0.25), Value(true), Value(15.0)},
        {"a vec2 start reads as its x", kFloat, Value(FloatVec2{4, 9}), Value(8.0), Value(0.5), equals,
         Value(6.0)},
        {"a text progress reads as its number", kFloat, Value(10.0), Value(20.0), Value("0.5"), equals,
         Value(15.0)},

        {"int = at 0.25", kInt, Value(0LL), Value(10LL), Value(0.25), equals, Value(2LL)},
        {"int = truncates toward zero", kInt, Value(0LL), Value(-10LL), Value(0.25), equals, Value(-2LL)},
        {"int = at 0", kInt, Value(3LL), Value(4LL), Value(0.0), equals, Value(3LL)},
        {"int = at 0.5", kInt, Value(0LL), Value(7LL), Value(0.5), equals, Value(3LL)},
        {"int = at 0.99 keeps the start", kInt, Value(3LL), Value(4LL), Value(0.99), equals, Value(3LL)},
        {"int = at 1", kInt, Value(3LL), Value(4LL), Value(1.0), equals, Value(4LL)},
        {"int + at 0.5", kInt, Value(1LL), Value(3LL), Value(0.5), plus, Value(2LL)},
        {"int float inputs truncate first", kInt, Value(1.9), Value(5.9), Value(0.5), equals, Value(3LL)},
        {"int NaN progress gives the most negative", kInt, Value(1LL), Value(3LL), Value(kNaN), equals,
         Value(kMostNegative)},
        {"int beyond the range gives the most negative", kInt, Value(0LL), Value(kMostPositive), Value(2.0),
         plus, Value(kMostNegative)},
        {"int below the range gives the most negative", kInt, Value(0LL), Value(10LL), Value(-kInf),
         plus, Value(kMostNegative)},
        // 6e18 - (-4e18) wraps to 1e19 - 2^64 before it is halved.
        {"int = difference wraps", kInt, Value(-4'000'000'000'000'000'000LL),
         Value(6'000'000'000'000'000'000LL), Value(0.5), equals, Value(-8'223'372'036'854'775'808LL)},

        {"vec2 =",
         {TypeVec2, SubtypeNone},
         Value(FloatVec2{0, 10}),
         Value(FloatVec2{10, 0}),
         Value(0.5),
         equals,
         Value(FloatVec2{5, 5})},
        {"vec2 +",
         {TypeVec2, SubtypeNone},
         Value(FloatVec2{1, 2}),
         Value(FloatVec2{10, 20}),
         Value(0.5),
         plus,
         Value(FloatVec2{6, 12})},
        {"vec3 = at 1.5",
         {TypeVec3, SubtypeNone},
         Value(FloatVec3{0, 2, 4}),
         Value(FloatVec3{2, 2, 0}),
         Value(1.5),
         equals,
         Value(FloatVec3{3, 2, -2})},
        {"vec3 + with a number value",
         {TypeVec3, SubtypeNone},
         Value(FloatVec3{1, 2, 3}),
         Value(2.0),
         Value(0.5),
         plus,
         Value(FloatVec3{2, 3, 4})},
        {"vec4 =",
         {TypeVec4, SubtypeNone},
         Value(FloatVec4{0, 0, 0, 0}),
         Value(FloatVec4{4, 8, -4, 2}),
         Value(0.25),
         equals,
         Value(FloatVec4{1, 2, -1, 0.5})},
        {"colour = blends alpha too",
         {TypeVec4, SubtypeColor},
         Value(FloatVec4{1, 0, 0, 1}),
         Value(FloatVec4{0, 0, 1, 0}),
         Value(0.5),
         equals,
         Value(FloatVec4{0.5, 0, 0.5, 0.5})},
        {"colour towards the number 1 is towards white",
         {TypeVec4, SubtypeColor},
         Value(FloatVec4{0, 0, 0, 0}),
         Value(1.0),
         Value(0.5),
         equals,
         Value(FloatVec4{0.5, 0.5, 0.5, 0.5})},
        {"colour + ",
         {TypeVec4, SubtypeColor},
         Value(FloatVec4{0.5, 0, 0, 1}),
         Value(FloatVec4{1, 1, 1, 1}),
         Value(0.5),
         plus,
         Value(FloatVec4{1, 0.5, 0.5, 1.5})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeBlending(harness, recordFor<CombinerPatch>(row.pair));
        harness.set(kStart, row.start);
        harness.set(kCombinerValue, row.value);
        harness.set(kProgress, row.progress);
        harness.set(kMode, row.mode);
        expectSteadyOutput(harness, row.expected);
    }
}

// Every pair at the progresses the editor pins and passes through: 0, one half and 1, in both modes.
TEST(CombinerPatch, BlendsEveryPairAtZeroHalfAndOne) {
    struct Row {
        const char* name;
        TypePair pair;
        Value start;
        Value value;
        Value halfway;   // "=" at 0.5
        Value addedHalf; // "+" at 0.5
        Value added;     // "+" at 1
    };
    const Row rows[] = {
        {"float", {TypeFloat, SubtypeNone}, Value(2.0), Value(6.0), Value(4.0), Value(5.0), Value(8.0)},
        {"vec2",
         {TypeVec2, SubtypeNone},
         Value(FloatVec2{2, -4}),
         Value(FloatVec2{6, 4}),
         Value(FloatVec2{4, 0}),
         Value(FloatVec2{5, -2}),
         Value(FloatVec2{8, 0})},
        {"vec3",
         {TypeVec3, SubtypeNone},
         Value(FloatVec3{2, -4, 0}),
         Value(FloatVec3{6, 4, 1}),
         Value(FloatVec3{4, 0, 0.5}),
         Value(FloatVec3{5, -2, 0.5}),
         Value(FloatVec3{8, 0, 1})},
        {"vec4",
         {TypeVec4, SubtypeNone},
         Value(FloatVec4{2, -4, 0, 1}),
         Value(FloatVec4{6, 4, 1, 3}),
         Value(FloatVec4{4, 0, 0.5, 2}),
         Value(FloatVec4{5, -2, 0.5, 2.5}),
         Value(FloatVec4{8, 0, 1, 4})},
        {"colour",
         {TypeVec4, SubtypeColor},
         Value(FloatVec4{1, 0, 0, 1}),
         Value(FloatVec4{0, 0.5, 1, 0}),
         Value(FloatVec4{0.5, 0.25, 0.5, 0.5}),
         Value(FloatVec4{1, 0.25, 0.5, 1}),
         Value(FloatVec4{1, 0.5, 1, 1})},
        // 4.5 and 5.5 truncate.
        {"int", {TypeInt, SubtypeNone}, Value(2LL), Value(7LL), Value(4LL), Value(5LL), Value(9LL)},
    };
    for (const Row& row : rows) {
        const struct {
            const char* name;
            double progress;
            long long mode;
            const Value& expected;
        } cases[] = {
            {"= at 0", 0.0, 0, row.start}, {"= at 0.5", 0.5, 0, row.halfway},   {"= at 1", 1.0, 0, row.value},
            {"+ at 0", 0.0, 1, row.start}, {"+ at 0.5", 0.5, 1, row.addedHalf}, {"+ at 1", 1.0, 1, row.added},
        };
        for (const auto& blend : cases) {
            SCOPED_TRACE(std::string(row.name) + " " + blend.name);
            PatchHarness harness;
            placeBlending(harness, recordFor<CombinerPatch>(row.pair));
            harness.set(kStart, row.start);
            harness.set(kCombinerValue, row.value);
            harness.set(kProgress, Value(blend.progress));
            harness.set(kMode, Value(blend.mode));
            expectSteadyOutput(harness, blend.expected);
        }
    }
}

TEST(CombinerPatch, RunsTheVariantOfTheTypedPortsTypeAndNothingForOtherTypes) {
    struct Row {
        const char* name;
        TypeInfo type;
        Value expected; // of start 2 and value 6 at progress 0.5
    };
    const Value nothing = untouchedOutput();
    const Row rows[] = {
        {"float rotation", {TypeFloat, 3}, Value(4.0)},
        {"float progress", {TypeFloat, 6}, Value(4.0)},
        {"vec2 size", {TypeVec2, 2}, Value(FloatVec2{4, 4})},
        {"vec2 anchor", {TypeVec2, 5}, Value(FloatVec2{4, 4})},
        {"vec3 of another subtype", {TypeVec3, 9}, Value(FloatVec3{4, 4, 4})},
        {"int enumeration", {TypeInt, 2}, Value(4LL)},
        {"vec4", {TypeVec4, SubtypeNone}, Value(FloatVec4{4, 4, 4, 4})},
        {"colour", {TypeVec4, SubtypeColor}, Value(FloatVec4{4, 4, 4, 4})},
        {"vec4 of subtype 1", {TypeVec4, 1}, nothing},
        {"mat4", {TypeMat4, SubtypeNone}, nothing},
        {"boolean", {TypeBoolean, SubtypeNone}, nothing},
        {"pulse", {TypeBoolean, SubtypePulse}, nothing},
        {"image", {TypeImage, SubtypeNone}, nothing},
        {"string", {TypeString, SubtypeNone}, nothing},
        {"model", {TypeModel, SubtypeNone}, nothing},
        {"layer", {TypeUnstructured, SubtypeLayer}, nothing},
        {"a number that is no type", {Type(14), SubtypeNone}, nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeBlending(harness,
                      withUntouchedOutputs(retyped(recordFor<CombinerPatch>({TypeFloat, 0}), row.type)));
        harness.set(kStart, Value(2.0));
        harness.set(kCombinerValue, Value(6.0));
        harness.set(kProgress, Value(0.5));
        expectSteadyOutput(harness, row.expected);
    }
}

TEST(CombinerPatch, BlendsLoopsSliceBySlice) {
    PatchHarness harness;
    placeBlending(harness, recordFor<CombinerPatch>({TypeFloat, SubtypeNone}));
    harness.setLoop(kProgress, Loop{Value(0.0), Value(1.0)});
    harness.set(kStart, Value(10.0));
    harness.setLoop(kCombinerValue, Loop{Value(20.0), Value(30.0)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(10.0), Value(30.0)}));

    harness.setLoop(kMode, Loop{Value(1LL), Value(0LL), Value(1LL)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(10.0), Value(30.0), Value(10.0)}));
}

TEST(CombinerPatch, BlendsClampedInputsIntoAnUnclampedResult) {
    Patch record = recordFor<CombinerPatch>({TypeFloat, SubtypeNone});
    TypeInfo opacity{TypeFloat, SubtypeNone};
    opacity.minimumValue = Value(0.0);
    opacity.maximumValue = Value(1.0);
    record = retyped(record, opacity);
    struct Row {
        const char* name;
        double start;
        double value;
        double progress;
        double expected;
    };
    const Row rows[] = {
        {"the start is clamped", 1.5, 0.0, 0.0, 1.0},
        {"the value is clamped", 0.0, 4.0, 0.5, 0.5},
        {"the result is not", 0.5, 1.0, 2.0, 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeBlending(harness, record);
        harness.set(kStart, Value(row.start));
        harness.set(kCombinerValue, Value(row.value));
        harness.set(kProgress, Value(row.progress));
        expectSteadyOutput(harness, Value(row.expected));
    }
}

TEST(CombinerPatch, MissingInputsReadAsZero) {
    const Patch full = recordFor<CombinerPatch>({TypeFloat, SubtypeNone});
    const auto without = [&](std::size_t input) {
        std::vector<Port> inputs(full.inputs.begin(), full.inputs.end());
        inputs.erase(inputs.begin() + std::ptrdiff_t(input));
        Patch record = full;
        record.inputs = Array<Port>(std::move(inputs));
        return record;
    };
    // Positions in the full record; each case drops one input, so later ones move up.
    struct Row {
        const char* name;
        std::size_t dropped;
        Value expected; // of start 10, value 20, progress 0.25, mode +
    };
    const Row rows[] = {
        {"no Progress: the start", kProgress, Value(10.0)},
        {"no Value: adds zero", kCombinerValue, Value(10.0)},
        {"no Type: =", kMode, Value(12.5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeBlending(harness, without(row.dropped));
        const auto at = [&](std::size_t input) { return input > row.dropped ? input - 1 : input; };
        harness.set(at(kStart), Value(10.0));
        if (row.dropped != kCombinerValue) {
            harness.set(at(kCombinerValue), Value(20.0));
        }
        if (row.dropped != kProgress) {
            harness.set(at(kProgress), Value(0.25));
        }
        if (row.dropped != kMode) {
            harness.set(at(kMode), Value(1LL));
        }
        expectSteadyOutput(harness, row.expected);
    }

    // Without inputs a record runs the float variant and writes float 0.0, whatever the output's type.
    PatchHarness harness;
    Patch bare = withUntouchedOutputs(recordFor<CombinerPatch>({TypeVec2, SubtypeNone}));
    bare.inputs = Array<Port>(std::vector<Port>{});
    placeBlending(harness, bare);
    expectSteadyOutput(harness, Value(0.0));
}

// The editor's chain for two canvas states: the base value into the first combiner's start, each output
// into the next start, each state's progress pinning it.
TEST(CombinerPatch, ChainsOneCombinerPerState) {
    PatchHarness harness;
    harness.registerKind(BuiltinLayerCombiner, std::make_unique<CombinerPatch>());
    const Patch record = recordFor<CombinerPatch>({TypeVec2, SubtypeNone});
    const std::size_t first = harness.place(BuiltinLayerCombiner, record);
    const std::size_t second = harness.place(BuiltinLayerCombiner, record);
    harness.connect(first, 0, second, kStart);
    harness.set(kStart, Value(FloatVec2{0, 0}), first);
    harness.set(kCombinerValue, Value(FloatVec2{100, 0}), first);
    harness.set(kCombinerValue, Value(FloatVec2{0, 40}), second);
    harness.set(kMode, Value(1LL), second);

    struct Step {
        double firstProgress;
        double secondProgress;
        FloatVec2 expected;
    };
    const Step steps[] = {
        {0, 0, {0, 0}}, {1, 0, {100, 0}}, {1, 1, {100, 40}}, {0.5, 0.5, {50, 20}}, {0.5, 0.5, {50, 20}},
    };
    for (const Step& step : steps) {
        harness.set(kProgress, Value(step.firstProgress), first);
        harness.set(kProgress, Value(step.secondProgress), second);
        harness.frame();
        EXPECT_TRUE(identical(harness.output(0, second), Value(step.expected)));
    }
}

TEST(CombinerPatch, OffersSixPrototypes) {
    const std::vector<Patch> records = CombinerPatch().prototypePatches();
    expectCombinerRecords(records,
                          {{TypeFloat, SubtypeNone},
                           {TypeVec2, SubtypeNone},
                           {TypeVec3, SubtypeNone},
                           {TypeVec4, SubtypeNone},
                           {TypeVec4, SubtypeColor},
                           {TypeInt, SubtypeNone}},
                          "Start Value", true);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_TRUE(identical(records[4].inputs[1].defaultValue, Value(FloatVec4{0, 0, 0, 1})));
}

// ---- CombinerBasicPatch: switching

TEST(CombinerBasicPatch, SwitchesToTheValueFromOneHalf) {
    struct Row {
        const char* name;
        Value progress;
        bool value;
    };
    const Row rows[] = {
        {"0.5 exactly", Value(0.5), true},
        {"just below 0.5", Value(0.4999999), false},
        {"0", Value(0.0), false},
        {"-1", Value(-1.0), false},
        {"minus infinity", Value(-kInf), false},
        {"1", Value(1.0), true},
        {"1.5", Value(1.5), true},
        {"infinity", Value(kInf), true},
        {"NaN", Value(kNaN), false},
        {"true", Value(true), true},
        {"false", Value(false), false},
        {"int 1", Value(1LL), true},
        {"text 0.75", Value("0.75"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeBasic(harness, recordFor<CombinerBasicPatch>({TypeString, SubtypeNone}));
        harness.set(kBasicStart, Value("start"));
        harness.set(kCombinerValue, Value("value"));
        harness.set(kProgress, row.progress);
        expectSteadyOutput(harness, Value(row.value ? "value" : "start"));
    }

    // The progress's own default, 0.0, keeps the start.
    PatchHarness harness;
    placeBasic(harness, recordFor<CombinerBasicPatch>({TypeString, SubtypeNone}));
    harness.set(kBasicStart, Value("start"));
    expectSteadyOutput(harness, Value("start"));
}

TEST(CombinerBasicPatch, PassesEveryPairsValuesUnchanged) {
    for (const testing::TypedSample& sample : testing::typedSamples()) {
        if (!CombinerBasicPatch::evaluates(sample.pair.type, sample.pair.subtype)) {
            continue;
        }
        SCOPED_TRACE(sample.name);
        // Model has no record of its own: a string record retyped.
        const Patch record = retyped(recordFor<CombinerBasicPatch>({TypeString, SubtypeNone}),
                                     TypeInfo{sample.pair.type, sample.pair.subtype});
        PatchHarness harness;
        placeBasic(harness, withUntouchedOutputs(record));
        harness.set(kBasicStart, sample.first);
        harness.set(kCombinerValue, sample.second);
        harness.set(kProgress, Value(0.25));
        expectSteadyOutput(harness, sample.first);
        harness.set(kProgress, Value(0.75));
        expectSteadyOutput(harness, sample.second);
    }
}

TEST(CombinerBasicPatch, WritesNothingForBlendedOrUnknownTypes) {
    struct Row {
        const char* name;
        TypeInfo type;
        bool runs;
    };
    const Row rows[] = {
        {"float", {TypeFloat, SubtypeNone}, false},
        {"vec2", {TypeVec2, SubtypeNone}, false},
        {"vec3", {TypeVec3, 2}, false},
        {"vec4", {TypeVec4, SubtypeNone}, false},
        {"colour", {TypeVec4, SubtypeColor}, false},
        {"pulse", {TypeBoolean, SubtypePulse}, false},
        {"boolean of subtype 2", {TypeBoolean, 2}, false},
        {"unstructured of subtype 2", {TypeUnstructured, 2}, false},
        {"a number that is no type", {Type(14), SubtypeNone}, false},
        {"int of subtype 2", {TypeInt, 2}, true},
        {"image of subtype 3", {TypeImage, 3}, true},
        {"string of subtype 1", {TypeString, 1}, true},
        {"mat4 of subtype 1", {TypeMat4, 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeBasic(harness, withUntouchedOutputs(
                                retyped(recordFor<CombinerBasicPatch>({TypeString, SubtypeNone}), row.type)));
        harness.set(kCombinerValue, Value("value"));
        harness.set(kProgress, Value(1.0));
        expectSteadyOutput(harness, row.runs ? Value("value") : untouchedOutput());
    }

    PatchHarness harness;
    Patch bare = withUntouchedOutputs(recordFor<CombinerBasicPatch>({TypeString, SubtypeNone}));
    bare.inputs = Array<Port>(std::vector<Port>{});
    placeBasic(harness, bare);
    expectSteadyOutput(harness, untouchedOutput());
}

TEST(CombinerBasicPatch, SwitchesLoopsSliceBySliceAndMissingInputsReadAsZero) {
    {
        PatchHarness harness;
        placeBasic(harness, recordFor<CombinerBasicPatch>({TypeString, SubtypeNone}));
        harness.setLoop(kProgress, Loop{Value(0.2), Value(0.8)});
        harness.setLoop(kBasicStart, Loop{Value("a"), Value("b")});
        harness.setLoop(kCombinerValue, Loop{Value("c"), Value("d")});
        harness.frame();
        EXPECT_EQ(harness.outputLoop(), (Loop{Value("a"), Value("d")}));
    }
    // Without Progress the start is chosen; a chosen input that is missing gives float 0.0.
    const Patch full = recordFor<CombinerBasicPatch>({TypeString, SubtypeNone});
    {
        PatchHarness harness;
        Patch record = full;
        record.inputs = Array<Port>(std::vector<Port>{full.inputs[1], full.inputs[2]});
        placeBasic(harness, record);
        harness.set(0, Value("value"));
        harness.set(1, Value("start"));
        expectSteadyOutput(harness, Value("start"));
    }
    {
        PatchHarness harness;
        Patch record = full;
        record.inputs = Array<Port>(std::vector<Port>{full.inputs[0], full.inputs[2]});
        placeBasic(harness, record);
        harness.set(0, Value(1.0));
        harness.set(1, Value("start"));
        expectSteadyOutput(harness, Value(0.0));
    }
}

TEST(CombinerBasicPatch, OffersTenPrototypes) {
    const std::vector<Patch> records = CombinerBasicPatch().prototypePatches();
    expectCombinerRecords(records,
                          {{TypeMat4, SubtypeNone},
                           {TypeBoolean, SubtypeNone},
                           {TypeInt, SubtypeNone},
                           {TypeImage, SubtypeNone},
                           {TypeVideo, SubtypeNone},
                           {TypeSound, SubtypeNone},
                           {TypePath, SubtypeNone},
                           {TypeUnstructured, SubtypeNone},
                           {TypeUnstructured, SubtypeLayer},
                           {TypeString, SubtypeNone}},
                          "Start", false);
    // One default per record, shared by its three typed ports.
    ASSERT_EQ(records.size(), 10u);
    const Patch& matrix = records[0];
    ASSERT_NE(matrix.inputs[1].defaultValue.asFloatMat4(), nullptr);
    EXPECT_EQ(matrix.inputs[1].defaultValue.asFloatMat4(), matrix.outputs[0].defaultValue.asFloatMat4());
    EXPECT_TRUE(identical(matrix.inputs[2].defaultValue, Value(FloatMat4Identity)));
}

// ---- Both kinds in the engine

TEST(CombinerKinds, TheBuiltinIdChoosesBlendingOrSwitching) {
    // The same int record placed under each id.
    const Patch record = recordFor<CombinerBasicPatch>({TypeInt, SubtypeNone});
    const struct {
        Builtin builtin;
        long long expected; // start 0, value 10, progress 0.25
    } rows[] = {{BuiltinLayerCombiner, 2}, {BuiltinLayerCombinerBasic, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.builtin);
        PatchHarness harness;
        harness.registerKind(BuiltinLayerCombiner, std::make_unique<CombinerPatch>());
        harness.registerKind(BuiltinLayerCombinerBasic, std::make_unique<CombinerBasicPatch>());
        harness.place(row.builtin, record);
        harness.set(kBasicStart, Value(0LL));
        harness.set(kCombinerValue, Value(10LL));
        harness.set(kProgress, Value(0.25));
        expectSteadyOutput(harness, Value(row.expected));
    }
}

TEST(CombinerKinds, RegisterAfterTheRandomPatchUnderOneIdentifier) {
    testing::CountingIds ids{900000};
    BuiltinRegistry registry;
    registerBuiltinKinds(registry, ids);
    const std::vector<Patch>& records = registry.prototypePatches();
    const std::size_t at = testing::firstRecordOf(records, BuiltinLayerCombiner);
    ASSERT_GT(at, 0u);
    ASSERT_LT(at + 16, records.size());
    EXPECT_EQ(records[at - 1].builtin, BuiltinRandom);
    for (std::size_t i = 0; i < 16; ++i) {
        const Patch& record = records[at + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(record.builtin, i < 6 ? BuiltinLayerCombiner : BuiltinLayerCombinerBasic);
        EXPECT_EQ(record.prototype, "builtin.layer.combiner");
        EXPECT_NE(record.identifier, 0u);
        for (const Port& port : record.inputs) {
            EXPECT_EQ(port.identifier, 0u);
        }
    }
    // Both offer int; the blending one first, with its Type input.
    EXPECT_EQ(records[at + 5].inputs[1].typeInfo, (TypeInfo{TypeInt, SubtypeNone}));
    EXPECT_EQ(records[at + 5].inputs.size(), 4u);
    EXPECT_EQ(records[at + 8].inputs[1].typeInfo, (TypeInfo{TypeInt, SubtypeNone}));
    EXPECT_EQ(records[at + 8].inputs.size(), 3u);
    EXPECT_NE(records[at + 16].builtin, BuiltinLayerCombinerBasic);
}

} // namespace
} // namespace kelvo::engine
