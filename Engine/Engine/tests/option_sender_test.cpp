#include "Engine/builtins/option_sender.h"

#include "Engine/builtin_registration.h"
#include "patch_harness.h"
#include "typed_samples.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::expectPort;
using testing::identical;
using testing::PatchHarness;
using testing::untouchedOutput;
using testing::withUntouchedOutputs;

// Inputs by position.
constexpr std::size_t kSenderOption = 0;
constexpr std::size_t kSenderValue = 1;
constexpr std::size_t kDefault = 2;

Patch senderRecord(TypePair pair) {
    for (const Patch& record : OptionSenderPatch().prototypePatches()) {
        if (record.outputs[0].typeInfo == TypeInfo{pair.type, pair.subtype}) {
            return record;
        }
    }
    ADD_FAILURE() << "no record for " << int(pair.type) << "/" << int(pair.subtype);
    return Patch{};
}

// The record with `count` outputs, and its Value, Default and outputs of another type.
Patch reshaped(Patch record, std::size_t count, TypeInfo type) {
    Port typed = record.outputs[0];
    typed.typeInfo = type;
    typed.defaultValue = Value::defaultValue(type.type, type.subtype);
    std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
    for (std::size_t at = kSenderValue; at < inputs.size(); ++at) {
        inputs[at].typeInfo = type;
        inputs[at].defaultValue = typed.defaultValue;
    }
    record.inputs = Array<Port>(std::move(inputs));
    record.outputs = Array<Port>(std::vector<Port>(count, typed));
    return record;
}

void placeSender(PatchHarness& harness, Patch record) {
    harness.registerKind(BuiltinDemultiplexer, std::make_unique<OptionSenderPatch>());
    harness.place(BuiltinDemultiplexer, std::move(record));
}

// One letter per output of patch 0 in `slice`: 'v' for `value`, 'd' for `fallback`, 'u' untouched, '?'
// anything else.
std::string routes(PatchHarness& harness, std::size_t outputs, const Value& value, const Value& fallback,
                   std::size_t slice = 0) {
    std::string letters;
    for (std::size_t at = 0; at < outputs; ++at) {
        const Value got = harness.output(at, 0, slice);
        letters += identical(got, value)               ? 'v'
                   : identical(got, fallback)          ? 'd'
                   : identical(got, untouchedOutput()) ? 'u'
                                                       : '?';
    }
    return letters;
}

TEST(OptionSenderPatch, SendsTheValueToTheOutputTheOptionNames) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        Value option;
        const char* routes;
    };
    const Row rows[] = {
        {"0", Value(0LL), "vddd"},
        {"3, the last", Value(3LL), "dddv"},
        {"4, one past the last", Value(4LL), "dddd"},
        {"100", Value(100LL), "dddd"},
        {"-1", Value(-1LL), "dddd"},
        {"the most negative", Value(std::numeric_limits<long long>::min()), "dddd"},
        {"1.9 truncates", Value(1.9), "dvdd"},
        {"-0.5 truncates to 0", Value(-0.5), "vddd"},
        {"true", Value(true), "dvdd"},
        {"false", Value(false), "vddd"},
        {"NaN picks none", Value(kNaN), "dddd"},
        {"the text nan picks none", Value("nan"), "dddd"},
        {"infinity", Value(kInfinity), "dddd"},
        {"minus infinity", Value(-kInfinity), "dddd"},
        {"the text 2", Value("2"), "ddvd"},
        {"a vec2's x", Value(FloatVec2{2.5, 0}), "ddvd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeSender(harness, withUntouchedOutputs(senderRecord({TypeFloat, SubtypeNone})));
        harness.set(kSenderValue, Value(1.0));
        harness.set(kDefault, Value(-1.0));
        harness.set(kSenderOption, row.option);
        for (int frame = 1; frame <= 3; ++frame) {
            harness.frame();
            EXPECT_EQ(routes(harness, 4, Value(1.0), Value(-1.0)), row.routes) << "frame " << frame;
        }
    }
}

TEST(OptionSenderPatch, RoutesEveryPair) {
    for (const testing::TypedSample& sample : testing::typedSamples()) {
        SCOPED_TRACE(sample.name);
        // Model has no record of its own: a string record retyped.
        const Patch record = reshaped(senderRecord({TypeString, SubtypeNone}), 4,
                                      TypeInfo{sample.pair.type, sample.pair.subtype});
        PatchHarness harness;
        placeSender(harness, withUntouchedOutputs(record));
        harness.set(kSenderValue, sample.second);
        harness.set(kDefault, sample.first);
        harness.set(kSenderOption, Value(1LL));
        harness.frame();
        EXPECT_EQ(routes(harness, 4, sample.second, sample.first), "dvdd");
        harness.set(kSenderOption, Value(3LL));
        harness.frame();
        EXPECT_EQ(routes(harness, 4, sample.second, sample.first), "dddv");
    }
}

TEST(OptionSenderPatch, PassesValueAndDefaultUnconverted) {
    PatchHarness harness;
    placeSender(harness, reshaped(senderRecord({TypeVec2, SubtypeNone}), 2, TypeInfo{TypeVec2, SubtypeNone}));
    harness.set(kSenderValue, Value(3.0));
    harness.set(kDefault, Value("text"));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0), Value(3.0)));
    EXPECT_TRUE(identical(harness.output(1), Value("text")));
}

TEST(OptionSenderPatch, MovesTheValueInTheFrameTheOptionChanges) {
    PatchHarness harness;
    placeSender(harness, senderRecord({TypeInt, SubtypeNone}));
    harness.set(kSenderValue, Value(7LL));
    harness.set(kDefault, Value(-7LL));
    const struct {
        Value option;
        const char* routes;
    } steps[] = {{Value(0LL), "vddd"}, {Value(0LL), "vddd"}, {Value(2LL), "ddvd"},
                 {Value(9LL), "dddd"}, {Value(1LL), "dvdd"}, {Value(1LL), "dvdd"}};
    int frame = 0;
    for (const auto& step : steps) {
        harness.set(kSenderOption, step.option);
        harness.frame();
        EXPECT_EQ(routes(harness, 4, Value(7LL), Value(-7LL)), step.routes) << "frame " << ++frame;
    }
}

TEST(OptionSenderPatch, RoutesLoopsSliceBySlice) {
    PatchHarness harness;
    placeSender(harness,
                reshaped(senderRecord({TypeFloat, SubtypeNone}), 3, TypeInfo{TypeFloat, SubtypeNone}));
    harness.setLoop(kSenderOption, Loop{Value(0LL), Value(1LL), Value(2LL)});
    harness.setLoop(kSenderValue, Loop{Value(10.0), Value(11.0), Value(12.0)});
    harness.set(kDefault, Value(-1.0));
    harness.frame();
    EXPECT_EQ(harness.outputLoop(0), (Loop{Value(10.0), Value(-1.0), Value(-1.0)}));
    EXPECT_EQ(harness.outputLoop(1), (Loop{Value(-1.0), Value(11.0), Value(-1.0)}));
    EXPECT_EQ(harness.outputLoop(2), (Loop{Value(-1.0), Value(-1.0), Value(12.0)}));
}

TEST(OptionSenderPatch, ServesEveryOutputCount) {
    for (const std::size_t count : {std::size_t{2}, std::size_t{5}, std::size_t{32}}) {
        SCOPED_TRACE(count);
        PatchHarness harness;
        placeSender(harness, reshaped(senderRecord({TypeFloat, SubtypeNone}), count, TypeInfo{TypeFloat, 0}));
        harness.set(kSenderValue, Value(1.0));
        harness.set(kSenderOption, Value(static_cast<long long>(count) - 1));
        harness.frame();
        EXPECT_EQ(routes(harness, count, Value(1.0), Value(0.0)), std::string(count - 1, 'd') + "v");
    }
}

TEST(OptionSenderPatch, StoredPatchesWithMissingOrUnknownPorts) {
    struct Row {
        const char* name;
        TypeInfo type;
        bool runs;
    };
    const Row rows[] = {
        {"vec4 of subtype 1", {TypeVec4, 1}, false},
        {"boolean of subtype 2", {TypeBoolean, 2}, false},
        {"unstructured of subtype 2", {TypeUnstructured, 2}, false},
        {"a number that is no type", {Type(14), SubtypeNone}, false},
        {"float of subtype 6", {TypeFloat, 6}, true},
        {"int enumeration", {TypeInt, 2}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        placeSender(harness,
                    withUntouchedOutputs(reshaped(senderRecord({TypeFloat, SubtypeNone}), 2, row.type)));
        harness.set(kSenderValue, Value(1.0));
        harness.set(kDefault, Value(2.0));
        harness.frame();
        EXPECT_EQ(routes(harness, 2, Value(1.0), Value(2.0)), row.runs ? "vd" : "uu");
    }

    // No inputs: the float variant sends float 0.0 everywhere.
    {
        PatchHarness harness;
        Patch record = withUntouchedOutputs(senderRecord({TypeString, SubtypeNone}));
        record.inputs = Array<Port>(std::vector<Port>{});
        placeSender(harness, record);
        harness.frame();
        EXPECT_EQ(routes(harness, 4, Value(0.0), untouchedOutput()), "vvvv");
    }
    // No Option: the first output is chosen. No Default: float 0.0 elsewhere.
    {
        PatchHarness harness;
        Patch record = withUntouchedOutputs(senderRecord({TypeString, SubtypeNone}));
        record.inputs = Array<Port>(std::vector<Port>{record.inputs[1]});
        placeSender(harness, record);
        harness.set(0, Value("v"));
        harness.frame();
        EXPECT_EQ(routes(harness, 4, Value("v"), Value(0.0)), "vddd");
    }
    // No outputs: runs and writes nowhere.
    {
        PatchHarness harness;
        Patch record = senderRecord({TypeFloat, SubtypeNone});
        record.outputs = Array<Port>(std::vector<Port>{});
        placeSender(harness, record);
        harness.set(kSenderOption, Value(1LL));
        harness.frame();
        harness.set(kSenderOption, Value(0LL));
        harness.frame();
    }
}

TEST(OptionSenderPatch, OffersSixteenPrototypes) {
    const std::vector<Patch> records = OptionSenderPatch().prototypePatches();
    ASSERT_EQ(records.size(), kPrototypePairOrder.size());
    const Unstructured::Map editorData = {
        {"libraryInfo",
         Unstructured(Unstructured::Map{{"aliases", Unstructured(Unstructured::Array{"Demultiplexer"})},
                                        {"tags", Unstructured(Unstructured::Array{"important"})}})},
        {"outputCount",
         Unstructured(Unstructured::Map{{"min", Unstructured(2LL)}, {"max", Unstructured(32LL)}})},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const TypeInfo type{kPrototypePairOrder[i].type, kPrototypePairOrder[i].subtype};
        const Value defaultValue = Value::defaultValue(type.type, type.subtype);
        const Patch& record = records[i];
        EXPECT_EQ(record.name, "Option Sender");
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_TRUE(record.prototype.empty());
        EXPECT_EQ(record.editorData, editorData);
        ASSERT_EQ(record.inputs.size(), 3u);
        ASSERT_EQ(record.outputs.size(), 4u);
        expectPort(record.inputs[0], 1, "Option", TypeInfo{TypeInt, SubtypeNone}, Value(0LL));
        expectPort(record.inputs[1], 2, "Value", type, defaultValue);
        expectPort(record.inputs[2], 3, "Default", type, defaultValue);
        for (const Port& input : record.inputs) {
            EXPECT_TRUE(input.editorData.empty());
        }
        for (const Port& output : record.outputs) {
            expectPort(output, 0, "", type, defaultValue);
            EXPECT_TRUE(output.editorData.empty());
        }
    }
    EXPECT_TRUE(identical(records[4].outputs[3].defaultValue, Value(FloatVec4{0, 0, 0, 1})));
}

TEST(OptionSenderPatch, RegistersAfterTheOptionPicker) {
    testing::CountingIds ids{900000};
    BuiltinRegistry registry;
    registerBuiltinKinds(registry, ids);
    EXPECT_NE(registry.builtin(BuiltinDemultiplexer), &prototypeNull);
    const std::vector<Patch>& records = registry.prototypePatches();
    const std::size_t at = testing::firstRecordOf(records, BuiltinDemultiplexer);
    ASSERT_GT(at, 0u);
    ASSERT_LE(at + 16, records.size());
    EXPECT_EQ(records[at - 1].builtin, BuiltinMultiplexer);
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[at + i].builtin, BuiltinDemultiplexer);
        EXPECT_EQ(records[at + i].prototype, "builtin.demultiplexer");
        EXPECT_EQ(records[at + i].name, "Option Sender");
        EXPECT_NE(records[at + i].identifier, 0u);
        for (const Port& output : records[at + i].outputs) {
            EXPECT_EQ(output.identifier, 0u);
        }
    }
}

} // namespace
} // namespace kelvo::engine
