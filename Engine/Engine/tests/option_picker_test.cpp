#include "Engine/builtins/option_picker.h"

#include "Engine/builtin_registration.h"
#include "patch_harness.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingKind;
using testing::expectPort;
using testing::identical;
using testing::PatchHarness;
using testing::untouchedOutput;
using testing::withUntouchedOutputs;

Patch pickerRecord(Type type, std::uint8_t subtype) {
    for (const Patch& record : OptionPickerPatch().prototypePatches()) {
        if (record.outputs[0].typeInfo == TypeInfo{type, subtype}) {
            return record;
        }
    }
    ADD_FAILURE() << "no record for " << int(type) << "/" << int(subtype);
    return Patch{};
}

// The record with its inputs replaced by the Option port and `count` value inputs of `type`.
Patch withValueInputs(Patch record, std::size_t count, TypeInfo type) {
    std::vector<Port> inputs{record.inputs[0]};
    Port value = record.inputs[1];
    value.typeInfo = type;
    value.defaultValue = Value::defaultValue(type.type, type.subtype);
    inputs.insert(inputs.end(), count, value);
    record.inputs = Array<Port>(std::move(inputs));
    return record;
}

// Registers the kind in the harness and places one patch of the record.
void placePicker(PatchHarness& harness, Patch record) {
    harness.registerKind(BuiltinMultiplexer, std::make_unique<OptionPickerPatch>());
    harness.place(BuiltinMultiplexer, std::move(record));
}

// Inputs by position.
constexpr std::size_t kOption = 0;
constexpr std::size_t kFirst = 1;
constexpr std::size_t kSecond = 2;

TEST(OptionPickerPatch, ChoosesTheTruncatedClampedOption) {
    struct Case {
        const char* name;
        Value option;
        double expected;
    };
    const Case cases[] = {
        {"0", Value(0LL), 10},
        {"1", Value(1LL), 20},
        {"2", Value(2LL), 20},
        {"7", Value(7LL), 20},
        {"-1", Value(-1LL), 10},
        {"1.7", Value(1.7), 20},
        {"0.99", Value(0.99), 10},
        {"-0.5", Value(-0.5), 10},
        {"true", Value(true), 20},
        {"text 1", Value("1"), 20},
        {"other text", Value("b"), 20},
        {"empty text", Value(""), 10},
        {"vec2 x", Value(FloatVec2{1.5, 0}), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        placePicker(harness, pickerRecord(TypeFloat, SubtypeNone));
        harness.set(kFirst, Value(10.0));
        harness.set(kSecond, Value(20.0));
        harness.set(kOption, c.option);
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), Value(c.expected)));
    }
}

TEST(OptionPickerPatch, EvaluatesOnlyForTheOptionThePortCountOrTheChosenInput) {
    PatchHarness harness;
    auto& kind =
        harness.registerKind(BuiltinMultiplexer, std::make_unique<CountingKind<OptionPickerPatch>>());
    harness.place(BuiltinMultiplexer, pickerRecord(TypeFloat, SubtypeNone));
    harness.set(kFirst, Value(1.0));
    harness.set(kSecond, Value(2.0));
    harness.frame();
    EXPECT_EQ(kind.evaluations, 1);

    harness.set(kSecond, Value(3.0)); // not chosen
    harness.frame();
    EXPECT_EQ(kind.evaluations, 1);
    EXPECT_TRUE(identical(harness.output(), Value(1.0)));

    harness.set(kOption, Value(0.5)); // the same choice, but the option changed
    harness.frame();
    EXPECT_EQ(kind.evaluations, 2);

    harness.set(kFirst, Value(4.0)); // chosen
    harness.frame();
    EXPECT_EQ(kind.evaluations, 3);
    EXPECT_TRUE(identical(harness.output(), Value(4.0)));

    harness.frame(); // nothing changed
    EXPECT_EQ(kind.evaluations, 3);

    // A third value input: the count changed, so it evaluates although no value did.
    harness.replace(0, withValueInputs(pickerRecord(TypeFloat, SubtypeNone), 3, TypeInfo{TypeFloat, 0}));
    harness.frame();
    harness.frame();
    EXPECT_EQ(kind.evaluations, 4);
    harness.set(kOption, Value(2LL));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(0.0)));
}

TEST(OptionPickerPatch, PairsLoopsElementByElement) {
    PatchHarness harness;
    placePicker(harness, pickerRecord(TypeFloat, SubtypeNone));
    harness.setLoop(kOption, Loop{Value(0LL), Value(1LL)});
    harness.setLoop(kFirst, Loop{Value(1.0), Value(2.0), Value(3.0)});
    harness.set(kSecond, Value(9.0));
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(1.0), Value(9.0), Value(3.0)}));

    // Only slice 1 chooses the second input; a change there runs that slice alone.
    harness.set(kSecond, Value(8.0));
    harness.frame();
    EXPECT_EQ(harness.outputLoop(), (Loop{Value(1.0), Value(8.0), Value(3.0)}));
}

TEST(OptionPickerPatch, PassesValuesUnconvertedWhateverTheType) {
    struct Case {
        const char* name;
        TypeInfo type;
        Value value;
    };
    const Case cases[] = {
        {"colour keeps a vec4's alpha", {TypeVec4, SubtypeColor}, Value(FloatVec4{1, 2, 3, 0})},
        {"an int reaching a float picker", {TypeFloat, SubtypeNone}, Value(5LL)},
        {"a model picker, though no prototype offers one", {TypeModel, SubtypeNone}, Value(3.5)},
        {"a boolean of another subtype picks like an int", {TypeBoolean, 7}, Value("text")},
        {"a vec4 of another subtype picks like a mat4", {TypeVec4, 9}, Value(2LL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchHarness harness;
        placePicker(harness,
                    withUntouchedOutputs(withValueInputs(pickerRecord(TypeFloat, SubtypeNone), 2, c.type)));
        harness.set(kSecond, c.value);
        harness.set(kOption, Value(1LL));
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), c.value));
    }
}

TEST(OptionPickerPatch, WritesNothingForAnUnknownType) {
    const TypeInfo types[] = {{TypeUnstructured, 2}, {Type(14), SubtypeNone}};
    for (const TypeInfo& type : types) {
        SCOPED_TRACE(int(type.type));
        PatchHarness harness;
        placePicker(harness,
                    withUntouchedOutputs(withValueInputs(pickerRecord(TypeFloat, SubtypeNone), 2, type)));
        harness.set(kFirst, Value(1.0));
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), untouchedOutput()));
    }
}

TEST(OptionPickerPatch, EmptyLoopsReadAsFloatZero) {
    PatchHarness harness;
    placePicker(harness, pickerRecord(TypeString, SubtypeNone));
    harness.setLoop(kOption, Loop{}); // chooses the first input
    harness.setLoop(kFirst, Loop{});
    harness.set(kSecond, Value("b"));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), Value(0.0)));
}

TEST(OptionPickerPatch, StoredPatchesWithMissingPortsWriteNothingOrPassTheFirstInput) {
    // Only the Option port: nothing to choose from.
    {
        PatchHarness harness;
        Patch record = withUntouchedOutputs(pickerRecord(TypeFloat, SubtypeNone));
        record.inputs = Array<Port>(std::vector<Port>{record.inputs[0]});
        placePicker(harness, record);
        harness.set(kOption, Value(1LL));
        harness.frame();
        harness.set(kOption, Value(0LL));
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), untouchedOutput()));
    }
    // No output: runs, writes nowhere.
    {
        PatchHarness harness;
        Patch record = pickerRecord(TypeFloat, SubtypeNone);
        record.outputs = Array<Port>(std::vector<Port>{});
        placePicker(harness, record);
        harness.set(kSecond, Value(2.0));
        harness.frame();
        harness.set(kOption, Value(1LL));
        harness.frame();
    }
    // No Option port: the option reads as 0, so the first value input passes.
    {
        PatchHarness harness;
        Patch record = pickerRecord(TypeFloat, SubtypeNone);
        std::vector<Port> inputs = {record.inputs[1], record.inputs[2]};
        record.inputs = Array<Port>(std::move(inputs));
        placePicker(harness, record);
        harness.set(0, Value(1.0));
        harness.set(1, Value(2.0));
        harness.frame();
        EXPECT_TRUE(identical(harness.output(), Value(2.0))); // position 1 is the "first" value input
    }
}

TEST(OptionPickerPatch, OffersSixteenPrototypes) {
    const std::vector<Patch> records = OptionPickerPatch().prototypePatches();
    ASSERT_EQ(records.size(), kPrototypePairOrder.size());
    const Unstructured::Map editorData = {
        {"libraryInfo",
         Unstructured(Unstructured::Map{{"aliases", Unstructured(Unstructured::Array{"multiplexer"})},
                                        {"hotkeys", Unstructured(Unstructured::Array{"o"})},
                                        {"tags", Unstructured(Unstructured::Array{"important"})}})},
        {"inputCount",
         Unstructured(Unstructured::Map{{"min", Unstructured(2LL)}, {"max", Unstructured(32LL)}})},
    };
    const Unstructured::Map passthrough = {{"passthroughForPortTag", Unstructured(2LL)}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TypeInfo type{kPrototypePairOrder[i].type, kPrototypePairOrder[i].subtype};
        const Value defaultValue = Value::defaultValue(type.type, type.subtype);
        const Patch& record = records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(record.name, "Option Picker");
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_TRUE(record.prototype.empty());
        EXPECT_EQ(record.editorData, editorData);
        ASSERT_EQ(record.inputs.size(), 3u);
        ASSERT_EQ(record.outputs.size(), 1u);
        expectPort(record.inputs[0], 1, "Option", TypeInfo{TypeInt, SubtypeNone}, Value(0LL));
        EXPECT_TRUE(record.inputs[0].editorData.empty());
        for (std::size_t at = 1; at < 3; ++at) {
            expectPort(record.inputs[at], 0, "", type, defaultValue);
            EXPECT_EQ(record.inputs[at].editorData, passthrough);
        }
        expectPort(record.outputs[0], 2, "", type, defaultValue);
        EXPECT_TRUE(record.outputs[0].editorData.empty());
    }
}

// ---- Registration of the logic and time kinds

TEST(LogicAndTimeKinds, RegisterUnderTheirIdsWithTheirIdentifiersAndNames) {
    struct Row {
        Builtin builtin;
        const char* prototype;
        const char* name;
        std::size_t records;
    };
    const Row rows[] = {
        {BuiltinMultiplexer, "builtin.multiplexer", "Option Picker", 16},
        {BuiltinSample, "builtin.sample", "Sample and Hold", 16},
        {BuiltinIndexSwitch, "builtin.indexSwitch", "Option Switch", 1},
        {BuiltinPulse, "builtin.pulse", "Pulse", 1},
        {BuiltinPulseOnStart, "builtin.pulseOnStart", "When Prototype Starts", 1},
        {BuiltinRepeatingPulse, "builtin.repeatingPulse", "Repeating Pulse", 1},
        {BuiltinSwitch, "builtin.switch", "Switch", 1},
        {BuiltinWaitTimer, "builtin.waitTimer", "Wait", 1},
        {BuiltinTime, "builtin.time", "Time", 1},
        {BuiltinTimeDevice, "builtin.time.device", "Device Time", 1},
    };
    testing::CountingIds ids{900000};
    BuiltinRegistry registry;
    registerBuiltinKinds(registry, ids);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(registry.builtin(row.builtin), &prototypeNull);
        std::size_t records = 0;
        for (const Patch& record : registry.prototypePatches()) {
            if (record.builtin == row.builtin) {
                ++records;
                EXPECT_EQ(record.prototype, row.prototype);
                EXPECT_EQ(record.name, row.name);
                EXPECT_NE(record.identifier, 0u);
            }
        }
        EXPECT_EQ(records, row.records);
    }
}

} // namespace
} // namespace kelvo::engine
