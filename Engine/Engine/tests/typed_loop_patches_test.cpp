// The loop-aware kinds offered per value type: Loop Builder, Running Total, Loop Filter, Loop Select and
// Loop to Array, through the real evaluator, with their records and their registration.

#include "Engine/builtins/typed_loop_patches.h"

#include "Engine/builtin_registration.h"
#include "Engine/builtins/loop_patches.h"
#include "Engine/builtins/math_operators.h"
#include "patch_harness.h"

#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kNaN;
using testing::expectPort;
using testing::identical;
using testing::PatchHarness;
using testing::untouchedOutput;
using testing::withUntouchedOutputs;

constexpr long long kTypedMost = std::numeric_limits<long long>::max();

void expectIdenticalTypedLoops(const Loop& actual, const Loop& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t at = 0; at < actual.size(); ++at) {
        EXPECT_TRUE(identical(actual[at], expected[at])) << "element " << at;
    }
}

Loop ints(const std::vector<long long>& numbers) {
    Loop loop;
    for (long long number : numbers) {
        loop.emplace_back(number);
    }
    return loop;
}

Loop floats(const std::vector<double>& numbers) {
    Loop loop;
    for (double number : numbers) {
        loop.emplace_back(number);
    }
    return loop;
}

Value typedTree(Unstructured node) {
    return Value(std::move(node));
}

// The kind's record of that pair: the one whose first input has that type.
template <class Kind> Patch recordOf(Type type, std::uint8_t subtype) {
    for (const Patch& record : Kind().prototypePatches()) {
        if (record.inputs[0].typeInfo == TypeInfo{type, subtype}) {
            return record;
        }
    }
    ADD_FAILURE() << "no record for " << int(type) << "/" << int(subtype);
    return Patch{};
}

// The record with its variant input (the first) retyped, as a document may store it.
Patch withFirstInputType(Patch record, Type type, std::uint8_t subtype) {
    std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
    inputs[0].typeInfo = TypeInfo{type, subtype};
    record.inputs = Array<Port>(std::move(inputs));
    return record;
}

// The record with an untagged input of that type added last: the typed port the dispatch reads.
Patch withLastInputType(Patch record, Type type, std::uint8_t subtype) {
    std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
    Port last;
    last.typeInfo = TypeInfo{type, subtype};
    inputs.push_back(last);
    record.inputs = Array<Port>(std::move(inputs));
    return record;
}

// One patch of `Kind` made from `record`, its inputs set to the given loops (none: left alone), after one
// frame: the loop of output `output`.
template <class Kind>
Loop runOnce(Builtin builtin, Patch record, const std::vector<std::optional<Loop>>& inputs,
             std::size_t output = 0) {
    PatchHarness harness;
    harness.registerKind(builtin, std::make_unique<Kind>());
    harness.place(builtin, std::move(record));
    for (std::size_t at = 0; at < inputs.size(); ++at) {
        if (inputs[at]) {
            harness.setLoop(at, *inputs[at]);
        }
    }
    harness.frame();
    return harness.outputLoop(output);
}

// Checks a list of per-type records: its pairs in order, one name, and per record what `check` adds.
template <class Check>
void expectRecordsByPair(const std::vector<Patch>& records, const std::vector<TypePair>& pairs,
                         const std::string& name, Check check) {
    ASSERT_EQ(records.size(), pairs.size());
    for (std::size_t at = 0; at < records.size(); ++at) {
        const Patch& record = records[at];
        const TypePair pair = pairs[at];
        SCOPED_TRACE(name + " record " + std::to_string(at));
        EXPECT_EQ(record.name, name);
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_EQ(record.builtin, 0);
        EXPECT_TRUE(record.prototype.empty());
        EXPECT_TRUE(record.connections.empty());
        EXPECT_TRUE(record.subpatches.empty());
        check(record, TypeInfo{pair.type, pair.subtype}, Value::defaultValue(pair.type, pair.subtype));
    }
}

const Unstructured::Map kVariant{{"isVariant", Unstructured(1LL)}};

std::vector<TypePair> allPrototypePairs() {
    return {kPrototypePairOrder.begin(), kPrototypePairOrder.end()};
}

// ---- Loop Builder

TEST(LoopBuilderPatch, EachInputGivesItsFirstValueInPortOrder) {
    const Patch floatRecord = recordOf<LoopBuilderPatch>(TypeFloat, SubtypeNone);
    Patch bounded = testing::withInputCount(floatRecord, 2);
    {
        std::vector<Port> inputs(bounded.inputs.begin(), bounded.inputs.end());
        inputs[1].typeInfo.maximumValue = Value(1.0);
        bounded.inputs = Array<Port>(std::move(inputs));
    }
    struct Row {
        const char* name;
        Patch record;
        std::vector<std::optional<Loop>> inputs;
        Loop values;
    };
    const Row rows[] = {
        {"three numbers",
         testing::withInputCount(floatRecord, 3),
         {floats({5}), floats({7}), floats({9})},
         floats({5, 7, 9})},
        {"a loop gives its first element",
         testing::withInputCount(floatRecord, 2),
         {floats({1, 2, 3, 4}), floats({8})},
         floats({1, 8})},
        {"an empty loop gives float zero",
         testing::withInputCount(floatRecord, 2),
         {Loop{}, floats({8})},
         floats({0, 8})},
        {"no inputs", testing::withInputCount(floatRecord, 0), {}, {}},
        {"a float on a string port passes as a float",
         testing::withInputCount(recordOf<LoopBuilderPatch>(TypeString, SubtypeNone), 2),
         {floats({2.5}), Loop{Value("b")}},
         Loop{Value(2.5), Value("b")}},
        {"a bounded float port clamps", bounded, {floats({3}), floats({3})}, floats({3, 1})},
        {"the prototype's defaults",
         recordOf<LoopBuilderPatch>(TypeVec4, SubtypeColor),
         {},
         Loop(5, Value(FloatVec4{0, 0, 0, 1}))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        harness.registerKind(BuiltinLoopBuilder, std::make_unique<LoopBuilderPatch>());
        harness.place(BuiltinLoopBuilder, row.record);
        for (std::size_t at = 0; at < row.inputs.size(); ++at) {
            if (row.inputs[at]) {
                harness.setLoop(at, *row.inputs[at]);
            }
        }
        harness.frame();
        expectIdenticalTypedLoops(harness.outputLoop(1), row.values);
        Loop indices;
        for (std::size_t at = 0; at < row.values.size(); ++at) {
            indices.emplace_back(static_cast<long long>(at));
        }
        expectIdenticalTypedLoops(harness.outputLoop(0), indices);
    }
}

TEST(LoopBuilderPatch, TakesEveryInputBeyondTheEditorsRange) {
    const Patch record = testing::withInputCount(recordOf<LoopBuilderPatch>(TypeInt, SubtypeNone), 40);
    std::vector<std::optional<Loop>> inputs;
    Loop expected;
    for (long long at = 0; at < 40; ++at) {
        inputs.emplace_back(ints({at * 10}));
        expected.emplace_back(at * 10);
    }
    expectIdenticalTypedLoops(runOnce<LoopBuilderPatch>(BuiltinLoopBuilder, record, inputs, 1), expected);
}

TEST(LoopBuilderPatch, TypedPortsThatSelectNoRoutineWriteNothing) {
    for (const TypePair pair :
         {TypePair{14, 0}, TypePair{TypeVec4, 7}, TypePair{TypeBoolean, 2}, TypePair{TypeUnstructured, 2}}) {
        SCOPED_TRACE(std::to_string(pair.type) + "/" + std::to_string(pair.subtype));
        const Patch record = withUntouchedOutputs(
            withLastInputType(recordOf<LoopBuilderPatch>(TypeFloat, SubtypeNone), pair.type, pair.subtype));
        const Loop values = runOnce<LoopBuilderPatch>(BuiltinLoopBuilder, record, {floats({1})}, 1);
        expectIdenticalTypedLoops(values, Loop{untouchedOutput()});
    }
    // A model port has a routine, though no record.
    const Patch model = withLastInputType(recordOf<LoopBuilderPatch>(TypeFloat, SubtypeNone), TypeModel, 0);
    EXPECT_EQ(runOnce<LoopBuilderPatch>(BuiltinLoopBuilder, model, {}, 1).size(), 6u);
}

TEST(LoopBuilderPatch, RecordsOnePerTypeWithFiveUntaggedInputs) {
    const Unstructured::Map editorData{
        {"libraryInfo",
         Unstructured(Unstructured::Map{{"tags", Unstructured(Unstructured::Array{"important"})}})},
        {"inputCount",
         Unstructured(Unstructured::Map{{"min", Unstructured(1LL)}, {"max", Unstructured(32LL)}})}};
    expectRecordsByPair(LoopBuilderPatch().prototypePatches(), allPrototypePairs(), "Loop Builder",
                        [&](const Patch& record, const TypeInfo& type, const Value& defaultValue) {
                            EXPECT_EQ(record.editorData, editorData);
                            ASSERT_EQ(record.inputs.size(), 5u);
                            for (const Port& input : record.inputs) {
                                expectPort(input, 0, "", type, defaultValue);
                                EXPECT_TRUE(input.editorData.empty());
                            }
                            ASSERT_EQ(record.outputs.size(), 2u);
                            expectPort(record.outputs[0], 100, "Index", TypeInfo{TypeInt, 1}, Value());
                            expectPort(record.outputs[1], 101, portNameForTypeInfo(type, true), type,
                                       defaultValue);
                        });
    const std::vector<Patch> records = LoopBuilderPatch().prototypePatches();
    EXPECT_EQ(records[2].outputs[1].name, "3D Points");
    EXPECT_EQ(records[8].outputs[1].name, "Numbers");
    EXPECT_TRUE(identical(records[3].outputs[1].defaultValue, Value(FloatVec4{0, 0, 0, 0})));
    EXPECT_TRUE(identical(records[4].outputs[1].defaultValue, Value(FloatVec4{0, 0, 0, 1})));
}

// ---- Running Total

TEST(LoopSumPatch, EachElementIsTheTotalOfThoseBefore) {
    const double nan = kNaN;
    struct Row {
        const char* name;
        TypePair pair;
        std::optional<Loop> input;
        Loop expected;
    };
    const Row rows[] = {
        {"floats", {TypeFloat, 0}, floats({1, 2, 3}), floats({0, 1, 3})},
        {"one float", {TypeFloat, 0}, floats({5}), floats({0})},
        {"an empty loop gives one zero", {TypeFloat, 0}, Loop{}, floats({0})},
        {"unconnected: the port's own value", {TypeFloat, 0}, std::nullopt, floats({0})},
        {"negative and fractional",
         {TypeFloat, 0},
         floats({-1.5, 4, 0.25, 10}),
         floats({0, -1.5, 2.5, 2.75})},
        {"NaN spreads", {TypeFloat, 0}, floats({nan, 1, 2}), floats({0, nan, nan})},
        {"vec2",
         {TypeVec2, 0},
         Loop{Value(FloatVec2{1, 2}), Value(FloatVec2{3, 4}), Value(FloatVec2{5, 6})},
         Loop{Value(FloatVec2{0, 0}), Value(FloatVec2{1, 2}), Value(FloatVec2{4, 6})}},
        {"vec3 of a number and a vector",
         {TypeVec3, 0},
         Loop{Value(2.0), Value(FloatVec3{1, 1, 1})},
         Loop{Value(FloatVec3{0, 0, 0}), Value(FloatVec3{2, 2, 2})}},
        {"colour sums alpha from zero",
         {TypeVec4, SubtypeColor},
         Loop{Value(FloatVec4{0.25, 0.5, 0.75, 1}), Value(FloatVec4{0.25, 0.5, 0.75, 1}),
              Value(FloatVec4{0, 0, 0, 1})},
         Loop{Value(FloatVec4{0, 0, 0, 0}), Value(FloatVec4{0.25, 0.5, 0.75, 1}),
              Value(FloatVec4{0.5, 1, 1.5, 2})}},
        {"an empty colour loop gives alpha 0",
         {TypeVec4, SubtypeColor},
         Loop{},
         Loop{Value(FloatVec4{0, 0, 0, 0})}},
        {"vec4 pads a vec2",
         {TypeVec4, 0},
         Loop{Value(FloatVec2{1, 2}), Value(true)},
         Loop{Value(FloatVec4{}), Value(FloatVec4{1, 2, 0, 0})}},
        {"ints truncate floats", {TypeInt, 0}, floats({1.7, 1.7, 5}), ints({0, 1, 2})},
        {"ints wrap",
         {TypeInt, 0},
         ints({kTypedMost, 1, 0}),
         ints({0, kTypedMost, std::numeric_limits<long long>::min()})},
        {"an empty int loop", {TypeInt, 0}, Loop{}, ints({0})},
        {"ints read numbers no integer holds as the most negative",
         {TypeInt, 0},
         floats({nan, 1e300, 1}),
         ints({0, std::numeric_limits<long long>::min(), 0})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectIdenticalTypedLoops(runOnce<LoopSumPatch>(BuiltinLoopSum,
                                                   recordOf<LoopSumPatch>(row.pair.type, row.pair.subtype),
                                                   {row.input}),
                             row.expected);
    }
}

TEST(LoopSumPatch, InputsOfOtherTypesWriteNothing) {
    const TypePair pairs[] = {{TypeMat4, 0},  {TypeBoolean, 0},      {TypeBoolean, 1}, {TypeImage, 0},
                              {TypeVideo, 0}, {TypeSound, 0},        {TypePath, 0},    {TypeString, 0},
                              {TypeModel, 0}, {TypeUnstructured, 0}, {TypeVec4, 7},    {20, 0}};
    for (const TypePair pair : pairs) {
        SCOPED_TRACE(std::to_string(pair.type) + "/" + std::to_string(pair.subtype));
        const Patch record = withUntouchedOutputs(
            withFirstInputType(recordOf<LoopSumPatch>(TypeFloat, 0), pair.type, pair.subtype));
        expectIdenticalTypedLoops(runOnce<LoopSumPatch>(BuiltinLoopSum, record, {floats({1, 2})}),
                             Loop{untouchedOutput()});
    }
}

TEST(LoopSumPatch, RecordsForNumbersVectorsAndColours) {
    const std::vector<TypePair> pairs = {
        {TypeFloat, 0}, {TypeVec2, 0}, {TypeVec3, 0}, {TypeVec4, 0}, {TypeVec4, SubtypeColor}, {TypeInt, 0}};
    expectRecordsByPair(LoopSumPatch().prototypePatches(), pairs, "Running Total",
                        [](const Patch& record, const TypeInfo& type, const Value& defaultValue) {
                            EXPECT_TRUE(record.editorData.empty());
                            ASSERT_EQ(record.inputs.size(), 1u);
                            ASSERT_EQ(record.outputs.size(), 1u);
                            expectPort(record.inputs[0], 100, "Input", type, defaultValue);
                            EXPECT_EQ(record.inputs[0].editorData, kVariant);
                            expectPort(record.outputs[0], 1000, "", type, defaultValue);
                            EXPECT_TRUE(record.outputs[0].editorData.empty());
                        });
}

// ---- Loop Filter

Loop letters(const std::string& text) {
    Loop loop;
    for (char letter : text) {
        loop.emplace_back(std::string(1, letter));
    }
    return loop;
}

Loop filter(const std::optional<Loop>& input, const std::optional<Loop>& include,
            Patch record = recordOf<LoopFilterPatch>(TypeString, 0)) {
    return runOnce<LoopFilterPatch>(BuiltinLoopSelect, std::move(record), {input, include});
}

TEST(LoopFilterPatch, RepeatsEachElementByItsCount) {
    struct Row {
        const char* name;
        std::optional<Loop> include; // none: the default, 1
        std::string expected;
    };
    const Row rows[] = {
        {"the default count keeps everything", std::nullopt, "abc"},
        {"counts reused from the start", ints({2, 0}), "aacc"},
        {"extra counts are ignored", ints({1, 0, 1, 3, 3}), "ac"},
        {"no counts", Loop{}, ""},
        {"-1, 0 and -0.5 drop", Loop{Value(-1LL), Value(0LL), Value(-0.5)}, ""},
        {"2.9 keeps twice", floats({2.9}), "aabbcc"},
        {"true once, false never", Loop{Value(true), Value(false), Value(true)}, "ac"},
        {"texts: a number, a padded number, a number and a blank", Loop{Value("3"), Value(" 2"), Value("3 ")},
         "aaabbc"},
        {"a word and the empty text", Loop{Value("word"), Value(""), Value("")}, "a"},
        {"NaN drops", floats({kNaN}), ""},
        {"a number no integer holds drops", floats({1e300}), ""},
        {"a vector counts its x", Loop{Value(FloatVec2{2.5, 9})}, "aabbcc"},
        {"a matrix drops", Loop{Value(FloatMat4Identity)}, ""},
        {"tree numbers", Loop{typedTree(Unstructured(2LL)), typedTree(Unstructured(1.5)), typedTree(Unstructured("7"))},
         "aab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectIdenticalTypedLoops(filter(letters("abc"), row.include), letters(row.expected));
    }
    EXPECT_TRUE(filter(Loop{}, ints({3})).empty());
}

TEST(LoopFilterPatch, CapsEachCountAndTheWholeLoop) {
    // One element asked 5000 times: a Loop counts no further than its cap, and neither does a filter.
    const Loop repeated = filter(letters("a"), ints({5000}));
    EXPECT_EQ(repeated.size(), LoopMaxCount);
    // Long inputs repeated at the cap stop at the filter's limit.
    Loop many(LoopMaxCount + 1, Value(1LL));
    const Loop cut = filter(many, ints({1000}), recordOf<LoopFilterPatch>(TypeInt, 0));
    EXPECT_EQ(cut.size(), kLoopFilterMaxLength);
    // An input already longer than the limit keeps its length when filtered once.
    Loop longer(kLoopFilterMaxLength + 5, Value(2LL));
    EXPECT_EQ(filter(longer, ints({1}), recordOf<LoopFilterPatch>(TypeInt, 0)).size(),
              kLoopFilterMaxLength + 5);
}

TEST(LoopFilterPatch, ElementsPassUnconvertedWhateverTheType) {
    const Loop mixed{Value(FloatVec2{1, 2}), Value("t"), Value(3LL)};
    expectIdenticalTypedLoops(filter(mixed, ints({1, 2, 1}), recordOf<LoopFilterPatch>(TypeVec4, SubtypeColor)),
                         Loop{mixed[0], mixed[1], mixed[1], mixed[2]});
}

TEST(LoopFilterPatch, DispatchFallsBackOnOtherSubtypes) {
    const Patch stringRecord = recordOf<LoopFilterPatch>(TypeString, 0);
    struct Row {
        const char* name;
        Patch record;
        bool writes;
    };
    const Row rows[] = {
        {"no inputs: the float routine", testing::withInputCount(stringRecord, 0), true},
        {"vec4 of another subtype runs the mat4 routine", withLastInputType(stringRecord, TypeVec4, 7), true},
        {"boolean of another subtype runs the int routine", withLastInputType(stringRecord, TypeBoolean, 3),
         true},
        {"model", withLastInputType(stringRecord, TypeModel, 0), true},
        {"unstructured of another subtype", withLastInputType(stringRecord, TypeUnstructured, 2), false},
        {"no type", withLastInputType(stringRecord, 14, 0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Loop output = filter(std::nullopt, std::nullopt, withUntouchedOutputs(row.record));
        if (row.writes) {
            EXPECT_TRUE(row.record.inputs.empty() ? output.empty() : output.size() == 1u);
            EXPECT_FALSE(!output.empty() && identical(output.front(), untouchedOutput()));
        } else {
            expectIdenticalTypedLoops(output, Loop{untouchedOutput()});
        }
    }
}

TEST(LoopFilterPatch, RecordsOnePerTypeWithAnIntInclude) {
    expectRecordsByPair(LoopFilterPatch().prototypePatches(), allPrototypePairs(), "Loop Filter",
                        [](const Patch& record, const TypeInfo& type, const Value& defaultValue) {
                            EXPECT_TRUE(record.editorData.empty());
                            ASSERT_EQ(record.inputs.size(), 2u);
                            ASSERT_EQ(record.outputs.size(), 1u);
                            expectPort(record.inputs[0], 100, "Input", type, defaultValue);
                            EXPECT_EQ(record.inputs[0].editorData, kVariant);
                            expectPort(record.inputs[1], 200, "Include", TypeInfo{TypeInt, 0}, Value(1LL));
                            EXPECT_TRUE(record.inputs[1].editorData.empty());
                            expectPort(record.outputs[0], 1000, "", type, defaultValue);
                            EXPECT_TRUE(record.outputs[0].editorData.empty());
                        });
    const std::vector<Patch> records = LoopFilterPatch().prototypePatches();
    EXPECT_TRUE(identical(records[5].inputs[0].defaultValue, Value(FloatMat4Identity)));
}

// ---- Loop Select

Loop select(const std::optional<Loop>& input, const std::optional<Loop>& indices,
            Patch record = recordOf<LoopSelectPatch>(TypeString, 0)) {
    return runOnce<LoopSelectPatch>(BuiltinLoopSelectReorder, std::move(record), {input, indices});
}

TEST(LoopSelectPatch, PicksByIndexModuloTheInputLength) {
    struct Row {
        const char* name;
        std::string input;
        std::optional<Loop> indices; // none: unconnected, the index 0
        std::string expected;
    };
    const Row rows[] = {
        {"reorders and repeats", "abc", ints({2, 0, 0, 1}), "caab"},
        {"wraps past the end", "abc", ints({3, 4}), "ab"},
        {"-1 of four is the last", "abcd", ints({-1}), "d"},
        {"-1 and -2 of three", "abc", ints({-1, -2}), "ac"},
        {"-1 of five", "abcde", ints({-1}), "a"},
        {"-1 of six", "abcdef", ints({-1}), "d"},
        {"fractions truncate", "abc", floats({1.9, -0.5}), "ba"},
        {"NaN, infinity and numbers no integer holds", "abc",
         Loop{Value(kNaN), Value(std::numeric_limits<double>::infinity()), Value(1e300), Value("1e300")},
         "cccc"},
        {"texts and truth values", "abc", Loop{Value("2"), Value(" 2"), Value("x"), Value(""), Value(true)},
         "ccbab"},
        {"no indices", "abc", Loop{}, ""},
        {"unconnected indices pick the first", "abc", std::nullopt, "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectIdenticalTypedLoops(select(letters(row.input), row.indices), letters(row.expected));
    }
}

TEST(LoopSelectPatch, EmptyOrUnconnectedInputs) {
    // No input elements: every index gives float 0.0, whatever the type.
    expectIdenticalTypedLoops(select(Loop{}, ints({0, 5, -1}), recordOf<LoopSelectPatch>(TypeVec4, SubtypeColor)),
                         floats({0, 0, 0}));
    // An unconnected input is its port's single value.
    expectIdenticalTypedLoops(select(std::nullopt, ints({3, 1})), Loop{Value(""), Value("")});
    // Elements keep their kind.
    const Loop vectors{Value(FloatVec2{1, 2}), Value(FloatVec2{3, 4})};
    expectIdenticalTypedLoops(select(vectors, ints({1}), recordOf<LoopSelectPatch>(TypeFloat, 0)),
                         Loop{vectors[1]});
}

TEST(LoopSelectPatch, OutputIsAsLongAsTheIndicesBeyondTheSliceCap) {
    Loop indices;
    for (long long at = 0; at < 1500; ++at) {
        indices.emplace_back(at);
    }
    const Loop output = select(letters("xy"), indices);
    ASSERT_EQ(output.size(), 1500u);
    EXPECT_TRUE(identical(output[1499], Value("y")));
}

TEST(LoopSelectPatch, AnEmptyIndexLoopReplacesTheOutput) {
    PatchHarness harness;
    harness.registerKind(BuiltinLoopSelectReorder, std::make_unique<LoopSelectPatch>());
    harness.place(BuiltinLoopSelectReorder, recordOf<LoopSelectPatch>(TypeFloat, 0));
    harness.setLoop(0, floats({1, 2}));
    harness.setLoop(1, ints({1, 1}));
    harness.frame();
    expectIdenticalTypedLoops(harness.outputLoop(), floats({2, 2}));
    harness.setLoop(1, Loop{});
    harness.frame();
    EXPECT_TRUE(harness.outputLoop().empty());
}

TEST(LoopSelectPatch, TypedPortsThatSelectNoRoutineWriteNothing) {
    const Patch floatRecord = recordOf<LoopSelectPatch>(TypeFloat, 0);
    for (const TypePair pair :
         {TypePair{TypeUnstructured, 2}, TypePair{TypeVec4, 1}, TypePair{TypeBoolean, 2}, TypePair{14, 0}}) {
        SCOPED_TRACE(std::to_string(pair.type) + "/" + std::to_string(pair.subtype));
        const Patch record = withUntouchedOutputs(withLastInputType(floatRecord, pair.type, pair.subtype));
        expectIdenticalTypedLoops(select(floats({1}), std::nullopt, record), Loop{untouchedOutput()});
    }
}

TEST(LoopSelectPatch, RecordsOnePerTypeWithAnIntIndexLoop) {
    expectRecordsByPair(LoopSelectPatch().prototypePatches(), allPrototypePairs(), "Loop Select",
                        [](const Patch& record, const TypeInfo& type, const Value& defaultValue) {
                            EXPECT_TRUE(record.editorData.empty());
                            ASSERT_EQ(record.inputs.size(), 2u);
                            ASSERT_EQ(record.outputs.size(), 1u);
                            expectPort(record.inputs[0], 100, "Input", type, defaultValue);
                            EXPECT_EQ(record.inputs[0].editorData, kVariant);
                            expectPort(record.inputs[1], 200, "Index Loop", TypeInfo{TypeInt, 0}, Value(0LL));
                            EXPECT_TRUE(record.inputs[1].editorData.empty());
                            expectPort(record.outputs[0], 1000, "", type, defaultValue);
                            EXPECT_TRUE(record.outputs[0].editorData.empty());
                        });
}

// ---- Loop to Array

Value gathered(const std::optional<Loop>& loop, Patch record = recordOf<LoopToArrayPatch>(TypeFloat, 0)) {
    const Loop output = runOnce<LoopToArrayPatch>(BuiltinLoopToArray, std::move(record), {loop});
    EXPECT_EQ(output.size(), 1u);
    return output.empty() ? Value() : output.front();
}

Value arrayOf(Unstructured::Array elements) {
    return Value(Unstructured(std::move(elements)));
}

Unstructured xyzw(double x, double y, double z, double w) {
    return Unstructured(Unstructured::Map{
        {"X", Unstructured(x)}, {"Y", Unstructured(y)}, {"Z", Unstructured(z)}, {"W", Unstructured(w)}});
}

TEST(LoopToArrayPatch, GathersEachElementsTreeForm) {
    const Unstructured inner(Unstructured::Array{Unstructured(1LL)});
    struct Row {
        const char* name;
        Patch record;
        std::optional<Loop> loop;
        Value expected;
    };
    const Row rows[] = {
        {"an empty loop", recordOf<LoopToArrayPatch>(TypeFloat, 0), Loop{}, arrayOf({})},
        {"unconnected: the port's own value", recordOf<LoopToArrayPatch>(TypeFloat, 0), std::nullopt,
         arrayOf({Unstructured(0.0)})},
        {"vec2", recordOf<LoopToArrayPatch>(TypeVec2, 0),
         Loop{Value(FloatVec2{1, 2}), Value(FloatVec2{3, 4})},
         arrayOf({Unstructured(Unstructured::Map{{"X", Unstructured(1.0)}, {"Y", Unstructured(2.0)}}),
                  Unstructured(Unstructured::Map{{"X", Unstructured(3.0)}, {"Y", Unstructured(4.0)}})})},
        {"colours keep alpha under W", recordOf<LoopToArrayPatch>(TypeVec4, SubtypeColor),
         Loop{Value(FloatVec4{0.1, 0.2, 0.3, 0.5})}, arrayOf({xyzw(0.1, 0.2, 0.3, 0.5)})},
        {"booleans become 1 and 0", recordOf<LoopToArrayPatch>(TypeBoolean, 0),
         Loop{Value(true), Value(false), Value(true)},
         arrayOf({Unstructured(1LL), Unstructured(0LL), Unstructured(1LL)})},
        {"matrices have no tree form", recordOf<LoopToArrayPatch>(TypeMat4, 0),
         Loop(5, Value(FloatMat4Identity)), arrayOf(Unstructured::Array(5))},
        {"arrays nest", recordOf<LoopToArrayPatch>(TypeUnstructured, 0),
         Loop{typedTree(inner), typedTree(Unstructured("s"))}, arrayOf({inner, Unstructured("s")})},
        {"ints on a float port stay integers", recordOf<LoopToArrayPatch>(TypeFloat, 0), ints({4, 5}),
         arrayOf({Unstructured(4LL), Unstructured(5LL)})},
        {"media and paths have no tree form", recordOf<LoopToArrayPatch>(TypeString, 0),
         Loop{Value::Image(3), Value("x")}, arrayOf({Unstructured(), Unstructured("x")})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(gathered(row.loop, row.record), row.expected));
    }
}

TEST(LoopToArrayPatch, UnsupportedTypesWriteNothing) {
    const Patch floatRecord = recordOf<LoopToArrayPatch>(TypeFloat, 0);
    const TypePair pairs[] = {{TypeBoolean, 1},      {TypeImage, 0}, {TypeVideo, 0}, {TypeSound, 0},
                              {TypePath, 0},         {TypeModel, 0}, {TypeVec4, 2},  {TypeBoolean, 2},
                              {TypeUnstructured, 2}, {14, 0}};
    for (const TypePair pair : pairs) {
        SCOPED_TRACE(std::to_string(pair.type) + "/" + std::to_string(pair.subtype));
        const Patch record = withUntouchedOutputs(withFirstInputType(floatRecord, pair.type, pair.subtype));
        EXPECT_TRUE(identical(gathered(floats({1}), record), untouchedOutput()));
    }
}

TEST(LoopToArrayPatch, RecordsForElevenTypes) {
    const std::vector<TypePair> pairs = {{TypeFloat, 0},
                                         {TypeVec2, 0},
                                         {TypeVec3, 0},
                                         {TypeVec4, 0},
                                         {TypeVec4, SubtypeColor},
                                         {TypeMat4, 0},
                                         {TypeBoolean, 0},
                                         {TypeInt, 0},
                                         {TypeUnstructured, 0},
                                         {TypeUnstructured, SubtypeLayer},
                                         {TypeString, 0}};
    expectRecordsByPair(
        LoopToArrayPatch().prototypePatches(), pairs, "Loop to Array",
        [](const Patch& record, const TypeInfo& type, const Value& defaultValue) {
            EXPECT_TRUE(record.editorData.empty());
            ASSERT_EQ(record.inputs.size(), 1u);
            ASSERT_EQ(record.outputs.size(), 1u);
            expectPort(record.inputs[0], 100, "Loop", type, defaultValue);
            EXPECT_EQ(record.inputs[0].editorData, kVariant);
            expectPort(record.outputs[0], 1000, "Array", TypeInfo{TypeUnstructured, 0}, arrayOf({}));
            EXPECT_TRUE(record.outputs[0].editorData.empty());
        });
}

// ---- Together

// A Loop feeds a chain of loop-aware and per-slice patches over several frames: the plan's first frame,
// steady frames, and a change of the count.
TEST(TypedLoopKinds, ChainFollowsTheLoopFrameAfterFrame) {
    PatchHarness harness;
    const std::vector<std::string> none;
    harness.registerKind(BuiltinLoop, std::make_unique<LoopPatch>());
    harness.registerKind(BuiltinLoopSum, std::make_unique<LoopSumPatch>());
    harness.registerKind(BuiltinLoopSelect, std::make_unique<LoopFilterPatch>());
    harness.registerKind(BuiltinLoopSelectReorder, std::make_unique<LoopSelectPatch>());
    harness.registerKind(BuiltinLoopToArray, std::make_unique<LoopToArrayPatch>());
    auto& add =
        harness.registerKind(BuiltinMathAdd, std::make_unique<MathPatch<plus_op>>("+", none, none, none));
    const std::size_t loop = harness.place(BuiltinLoop, LoopPatch().prototypePatches().front());
    const std::size_t total = harness.place(BuiltinLoopSum, recordOf<LoopSumPatch>(TypeInt, 0));
    const std::size_t plus = harness.place(BuiltinMathAdd, add.prototypePatches().front());
    const std::size_t keep = harness.place(BuiltinLoopSelect, recordOf<LoopFilterPatch>(TypeFloat, 0));
    const std::size_t reverse =
        harness.place(BuiltinLoopSelectReorder, recordOf<LoopSelectPatch>(TypeFloat, 0));
    const std::size_t gather = harness.place(BuiltinLoopToArray, recordOf<LoopToArrayPatch>(TypeFloat, 0));
    harness.connect(loop, 0, total, 0);   // Index -> Running Total
    harness.connect(total, 0, plus, 0);   // totals + 0.5, slice by slice
    harness.connect(plus, 0, keep, 0);    // kept where the index is odd (Include reused: 0, 1)
    harness.connect(keep, 0, reverse, 0); // picked by the indices 2, 1, 0
    harness.connect(reverse, 0, gather, 0);
    harness.set(1, Value(0.5), plus);
    harness.setLoop(1, ints({0, 1}), keep);
    harness.setLoop(1, ints({2, 1, 0}), reverse);

    const auto expectGathered = [&](std::vector<double> numbers) {
        Unstructured::Array elements;
        for (double number : numbers) {
            elements.emplace_back(number);
        }
        EXPECT_TRUE(identical(harness.output(0, gather), arrayOf(elements)));
    };
    harness.set(0, Value(6LL), loop); // totals 0 0 1 3 6 10; odd ones 0.5 3.5 10.5
    harness.frame();
    expectGathered({10.5, 3.5, 0.5});
    harness.frame();
    expectGathered({10.5, 3.5, 0.5});
    harness.set(0, Value(4LL), loop); // totals 0 0 1 3; odd ones 0.5 3.5; index 2 of two picks the first
    harness.frame();
    expectGathered({0.5, 3.5, 0.5});
}

TEST(TypedLoopKinds, RegisteredUnderTheirBuiltins) {
    struct Row {
        Builtin builtin;
        const char* prototype;
        const char* name;
        std::size_t records;
    };
    const Row rows[] = {
        {BuiltinLoopBuilder, "builtin.loop.builder", "Loop Builder", 16},
        {BuiltinLoopSum, "builtin.loop.sum", "Running Total", 6},
        {BuiltinLoopSelect, "builtin.loop.select", "Loop Filter", 16},
        {BuiltinLoopSelectReorder, "builtin.loop.selectReorder", "Loop Select", 16},
        {BuiltinLoopToArray, "builtin.loop.toArray", "Loop to Array", 11},
        {BuiltinLoop, "builtin.loop", "Loop", 1},
        {BuiltinLoopCount, "builtin.loop.count", "Loop Count", 1},
        {BuiltinLoopFromArray, "builtin.loop.fromArray", "Loop Over Array", 1},
        {BuiltinLoopAny, "builtin.loop.any", "Any", 1},
    };
    BuiltinRegistry registry;
    testing::CountingIds ids{1};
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
                for (const Port& port : record.inputs) {
                    EXPECT_EQ(port.identifier, 0u);
                }
            }
        }
        EXPECT_EQ(records, row.records);
    }
}

} // namespace
} // namespace kelvo::engine
