#include "Engine/builtins/sample_hold.h"

#include "patch_harness.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::expectPort;
using testing::FrameSetting;
using testing::identical;
using testing::PatchHarness;
using testing::stepFrames;
using testing::untouchedOutput;
using testing::withUntouchedOutputs;

Patch holdRecord(Type type, std::uint8_t subtype) {
    for (const Patch& record : SampleHoldPatch().prototypePatches()) {
        if (record.inputs[0].typeInfo == TypeInfo{type, subtype}) {
            return record;
        }
    }
    ADD_FAILURE() << "no record for " << int(type) << "/" << int(subtype);
    return Patch{};
}

// Inputs by position.
constexpr std::size_t kSampleValue = 0;
constexpr std::size_t kSample = 1;
constexpr std::size_t kReset = 2;

struct HoldCase {
    const char* name;
    std::vector<FrameSetting> settings;
    std::vector<Value> outputs; // frames 1, 2, ...
};

TEST(SampleHoldPatch, FrameSequences) {
    const Value zero(0.0);
    const HoldCase cases[] = {
        {"not sampling at first: the float 0.0", {{1, kSampleValue, Value(5.0)}}, {zero, zero}},
        {"sampling at first: the value", {{1, kSampleValue, Value(5.0)}, {1, kSample, Value(true)}}, {Value(5.0)}},
        {"holds what it took while the value moves on",
         {{1, kSampleValue, Value(5.0)},
          {1, kSample, Value(true)},
          {2, kSample, Value(false)},
          {2, kSampleValue, Value(6.0)},
          {3, kSampleValue, Value(7.0)}},
         {Value(5.0), Value(5.0), Value(5.0)}},
        {"follows the value while sampling",
         {{1, kSample, Value(true)},
          {1, kSampleValue, Value(1.0)},
          {2, kSampleValue, Value(2.0)},
          {3, kSampleValue, Value(3.0)}},
         {Value(1.0), Value(2.0), Value(3.0)}},
        {"a reset while holding puts out 0.0 until the next sample",
         {{1, kSample, Value(true)},
          {1, kSampleValue, Value(5.0)},
          {2, kSample, Value(false)},
          {3, kReset, Value(true)},
          {4, kSampleValue, Value(9.0)},
          {5, kSample, Value(true)}},
         {Value(5.0), Value(5.0), zero, zero, Value(9.0)}},
        {"sampling wins over a reset in the same frame, and the rise is spent",
         {{1, kSample, Value(true)},
          {1, kSampleValue, Value(5.0)},
          {1, kReset, Value(true)},
          {2, kSample, Value(false)}},
         {Value(5.0), Value(5.0)}},
        {"a Reset that stays true resets only when it rose",
         {{1, kSample, Value(true)},
          {1, kSampleValue, Value(5.0)},
          {2, kSample, Value(false)},
          {3, kReset, Value(true)},
          {4, kSample, Value(true)},
          {4, kSampleValue, Value(6.0)},
          {5, kSample, Value(false)},
          {6, kSampleValue, Value(7.0)}},
         {Value(5.0), Value(5.0), zero, Value(6.0), Value(6.0), Value(6.0)}},
        {"Sample converts leniently: 0.5 and the text \"0\" are true, the empty text false",
         {{1, kSample, Value(0.5)},
          {1, kSampleValue, Value(1.0)},
          {2, kSample, Value("0")},
          {2, kSampleValue, Value(2.0)},
          {3, kSample, Value("")},
          {3, kSampleValue, Value(3.0)}},
         {Value(1.0), Value(2.0), Value(2.0)}},
        {"a value of another kind is held as it came",
         {{1, kSample, Value(true)}, {1, kSampleValue, Value("text")}, {2, kSample, Value(false)}},
         {Value("text"), Value("text")}},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        harness.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
        harness.place(BuiltinSample, holdRecord(TypeFloat, SubtypeNone));
        const std::vector<Loop> loops = stepFrames(harness, c.outputs.size(), c.settings);
        for (std::size_t at = 0; at < loops.size(); ++at) {
            EXPECT_TRUE(identical(loops[at].at(0), c.outputs[at])) << "frame " << at + 1;
        }
    }
}

TEST(SampleHoldPatch, StartsFromTheFloatZeroWhateverTheType) {
    const TypeInfo types[] = {{TypeVec2, SubtypeNone},
                              {TypeVec4, SubtypeColor},
                              {TypeString, SubtypeNone},
                              {TypeImage, SubtypeNone}};
    for (const TypeInfo& type : types) {
        SCOPED_TRACE(int(type.type));
        PatchHarness harness;
        harness.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
        harness.place(BuiltinSample, holdRecord(type.type, type.subtype));
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), Value(0.0)));
    }
}

TEST(SampleHoldPatch, APulsePatchKeepsAHeldTrue) {
    PatchHarness harness;
    harness.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
    harness.place(BuiltinSample, holdRecord(TypeBoolean, SubtypePulse));
    harness.set(kSample, Value(true));
    harness.set(kSampleValue, Value(true));
    harness.frame();
    harness.set(kSample, Value(false));
    harness.set(kSampleValue, Value(false));
    for (int frame = 2; frame <= 4; ++frame) {
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), Value(true))) << frame;
    }
}

TEST(SampleHoldPatch, EachSliceHoldsItsOwnValue) {
    PatchHarness harness;
    harness.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
    harness.place(BuiltinSample, holdRecord(TypeFloat, SubtypeNone));
    harness.setLoop(kSampleValue, Loop{Value(1.0), Value(2.0), Value(3.0)});
    harness.set(kSample, Value(true));
    harness.frame();
    harness.setLoop(kSampleValue, Loop{Value(4.0), Value(5.0), Value(6.0)});
    harness.setLoop(kSample, Loop{Value(false), Value(true), Value(false)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(1.0), Value(5.0), Value(3.0)}));
}

TEST(SampleHoldPatch, AResetLoopResetsEveryTrueSliceWhenAnySliceChanges) {
    PatchHarness harness;
    harness.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
    harness.place(BuiltinSample, holdRecord(TypeFloat, SubtypeNone));
    harness.setLoop(kSampleValue, Loop{Value(1.0), Value(2.0), Value(3.0)});
    harness.set(kSample, Value(true));
    harness.setLoop(kReset, Loop{Value(true), Value(false), Value(false)});
    harness.frame();
    harness.set(kSample, Value(false));
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(1.0), Value(2.0), Value(3.0)}));
    // Slice 0 stays true, slice 1 rises: both reset, since the port changed.
    harness.setLoop(kReset, Loop{Value(true), Value(true), Value(false)});
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(0.0), Value(0.0), Value(3.0)}));
}

TEST(SampleHoldPatch, StartsAgainAfterTheEvaluatorResets) {
    PatchHarness harness;
    harness.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
    harness.place(BuiltinSample, holdRecord(TypeFloat, SubtypeNone));
    harness.setLoop(kSampleValue, Loop{Value(1.0), Value(2.0)});
    harness.set(kSample, Value(true));
    harness.frame();
    harness.set(kSample, Value(false));
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(1.0), Value(2.0)}));
    // The reset drops the states and the values set; with the same values set again nothing is held.
    harness.evaluator().reset();
    harness.setLoop(kSampleValue, Loop{Value(1.0), Value(2.0)});
    harness.set(kSample, Value(false));
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(0.0), Value(0.0)}));
}

TEST(SampleHoldPatch, StoredPatchesWithMissingPortsRunWithoutThem) {
    // Without Sample and Reset the typed port is Value: a float patch that puts out its first 0.0 and holds.
    PatchHarness harness;
    harness.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
    Patch record = holdRecord(TypeFloat, SubtypeNone);
    record.inputs = Array<Port>(std::vector<Port>{record.inputs[0]});
    harness.place(BuiltinSample, record);
    harness.set(kSampleValue, Value(4.0));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(0.0)));

    // An unstructured typed port of another subtype selects nothing: no write.
    PatchHarness unknown;
    unknown.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
    Patch odd = withUntouchedOutputs(holdRecord(TypeFloat, SubtypeNone));
    std::vector<Port> inputs(odd.inputs.begin(), odd.inputs.end());
    inputs.back().typeInfo = TypeInfo{TypeUnstructured, 2};
    odd.inputs = Array<Port>(std::move(inputs));
    unknown.place(BuiltinSample, odd);
    unknown.set(kSample, Value(true));
    unknown.frame();
    EXPECT_TRUE(identical(unknown.output(), untouchedOutput()));

    // A model typed port runs like any other.
    PatchHarness model;
    model.registerKind(BuiltinSample, std::make_unique<SampleHoldPatch>());
    Patch modelRecord = holdRecord(TypeFloat, SubtypeNone);
    std::vector<Port> modelInputs(modelRecord.inputs.begin(), modelRecord.inputs.end());
    modelInputs.back().typeInfo = TypeInfo{TypeModel, SubtypeNone};
    modelRecord.inputs = Array<Port>(std::move(modelInputs));
    model.place(BuiltinSample, modelRecord);
    model.set(kSampleValue, Value(3LL));
    model.set(kSample, Value(true));
    model.frame();
    EXPECT_TRUE(identical(model.output(), Value(3LL)));
}

TEST(SampleHoldPatch, OffersSixteenPrototypes) {
    const std::vector<Patch> records = SampleHoldPatch().prototypePatches();
    ASSERT_EQ(records.size(), kPrototypePairOrder.size());
    const Unstructured::Map editorData = {
        {"libraryInfo",
         Unstructured(Unstructured::Map{{"tags", Unstructured(Unstructured::Array{"important"})}})}};
    const Unstructured::Map variant = {{"isVariant", Unstructured(1LL)}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TypeInfo type{kPrototypePairOrder[i].type, kPrototypePairOrder[i].subtype};
        const Value defaultValue = Value::defaultValue(type.type, type.subtype);
        const Patch& record = records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(record.name, "Sample and Hold");
        EXPECT_EQ(record.editorData, editorData);
        ASSERT_EQ(record.inputs.size(), 3u);
        ASSERT_EQ(record.outputs.size(), 1u);
        expectPort(record.inputs[0], 1, "Value", type, defaultValue);
        EXPECT_EQ(record.inputs[0].editorData, variant);
        expectPort(record.inputs[1], 2, "Sample", TypeInfo{TypeBoolean, SubtypeNone}, Value(false));
        expectPort(record.inputs[2], 3, "Reset", TypeInfo{TypeBoolean, SubtypeNone}, Value(false));
        expectPort(record.outputs[0], 100, "", type, defaultValue);
        for (const Port& port : {record.inputs[1], record.inputs[2], record.outputs[0]}) {
            EXPECT_TRUE(port.editorData.empty());
        }
    }
}

} // namespace
} // namespace kelvo::engine
