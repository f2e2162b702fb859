// The untyped loop kinds: Loop (a count becomes a loop of int indices that patches downstream run once per
// element), Loop Count, Loop Over Array and Any, and the integer reading of counts and indices.

#include "Engine/builtins/loop_patches.h"
#include "Engine/builtins/math_operators.h"

#include "Base/unstructured.h"

#include "Engine/evaluator/builtin_registry.h"
#include "patch_harness.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::expectPort;
using testing::identical;
using testing::PatchHarness;

constexpr long long kMost = std::numeric_limits<long long>::max();
constexpr long long kLeast = std::numeric_limits<long long>::min();

Value tree(Unstructured node) {
    return Value(std::move(node));
}

Value array(Unstructured::Array elements) {
    return Value(Unstructured(std::move(elements)));
}

Loop indices(long long count) {
    Loop loop;
    for (long long index = 0; index < count; ++index) {
        loop.emplace_back(index);
    }
    return loop;
}

void expectIdenticalLoops(const Loop& actual, const Loop& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t at = 0; at < actual.size(); ++at) {
        EXPECT_TRUE(identical(actual[at], expected[at])) << "element " << at;
    }
}

TEST(LoopInteger, ReadsNumbersNoIntegerHoldsAsTheMostNegative) {
    struct Row {
        const char* name;
        Value value;
        long long expected;
    };
    const Row rows[] = {
        {"int", Value(-7LL), -7},
        {"float truncates toward zero", Value(-2.9), -2},
        {"NaN", Value(kNaN), kLeast},
        {"infinity", Value(kInf), kLeast},
        {"2^63", Value(9223372036854775808.0), kLeast},
        {"below -2^63", Value(-1e300), kLeast},
        {"-2^63 itself", Value(-9223372036854775808.0), kLeast},
        {"vector x", Value(FloatVec2{2.5, 9}), 2},
        {"vector x NaN", Value(FloatVec4{kNaN, 1, 1, 1}), kLeast},
        {"text number", Value(" 3"), 3},
        {"text number out of range", Value("1e300"), kLeast},
        {"text nan", Value("nan"), kLeast},
        {"text with a trailing blank", Value("3 "), 1},
        {"word", Value("abc"), 1},
        {"empty text", Value(""), 0},
        {"true", Value(true), 1},
        {"matrix", Value(FloatMat4Identity), 0},
        {"image", Value::Image(5), 1},
        {"tree integer", tree(Unstructured(kMost)), kMost},
        {"tree float", tree(Unstructured(-3.5)), -3},
        {"tree float NaN", tree(Unstructured(kNaN)), kLeast},
        {"tree text", tree(Unstructured("3")), 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(loopInteger(row.value), row.expected) << row.name;
    }
}

TEST(LoopPatch, CountBecomesIndices) {
    const double nan = kNaN;
    struct Row {
        const char* name;
        std::optional<Loop> count; // none: the record's default
        long long length;
    };
    const Row rows[] = {
        {"default count", std::nullopt, 5},
        {"zero", Loop{Value(0LL)}, 0},
        {"the cap", Loop{Value(1000LL)}, 1000},
        {"above the cap", Loop{Value(1001LL)}, 1000},
        {"far above the cap", Loop{Value(1000000LL)}, 1000},
        {"negative", Loop{Value(-3LL)}, 0},
        {"float truncates", Loop{Value(2.9)}, 2},
        {"negative float", Loop{Value(-0.5)}, 0},
        {"NaN", Loop{Value(nan)}, 0},
        {"huge float", Loop{Value(1e300)}, 0},
        {"first element only", Loop{Value(3LL), Value(7LL)}, 3},
        {"true", Loop{Value(true)}, 1},
        {"digit text", Loop{Value("3")}, 3},
        {"letters", Loop{Value("abc")}, 1},
        {"empty loop reads float zero", Loop{}, 0},
        {"tree integer at the top of the range", Loop{Value(Unstructured(kMost))}, 1000},
        {"tree float", Loop{Value(Unstructured(4.5))}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        LoopPatch& kind = harness.registerKind(BuiltinLoop, std::make_unique<LoopPatch>());
        harness.place(BuiltinLoop, kind.prototypePatches().front());
        if (row.count) {
            harness.setLoop(0, *row.count);
        }
        harness.frame();
        expectIdenticalLoops(harness.outputLoop(), indices(row.length));
    }
}

TEST(LoopPatch, RecordIsTheLoopPrototype) {
    const std::vector<Patch> records = LoopPatch().prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    const Patch& loop = records.front();
    EXPECT_EQ(loop.name, "Loop");
    ASSERT_EQ(loop.inputs.size(), 1u);
    ASSERT_EQ(loop.outputs.size(), 1u);
    const Port& count = loop.inputs[0];
    EXPECT_EQ(count.tag, 1u);
    EXPECT_EQ(count.name, "Count");
    EXPECT_EQ(count.typeInfo.type, TypeInt);
    EXPECT_TRUE(identical(count.defaultValue, Value(5LL)));
    EXPECT_TRUE(identical(*count.typeInfo.minimumValue, Value(0LL)));
    EXPECT_TRUE(identical(*count.typeInfo.maximumValue, Value(1000LL)));
    EXPECT_TRUE(count.editorData.empty());
    const Port& index = loop.outputs[0];
    EXPECT_EQ(index.tag, 100u);
    EXPECT_EQ(index.name, "Index");
    EXPECT_EQ(index.typeInfo.type, TypeInt);
    EXPECT_EQ(index.typeInfo.subtype, 1);
    EXPECT_TRUE(identical(index.defaultValue, Value(0.0)));
    EXPECT_EQ(index.editorData, (Unstructured::Map{{"hiddenValue", Unstructured(1LL)}}));
    EXPECT_TRUE(loop.editorData.empty());
}

TEST(LoopPatch, DownstreamPatchesRunOncePerIndexAndFollowCountChanges) {
    PatchHarness harness;
    LoopPatch& loop = harness.registerKind(BuiltinLoop, std::make_unique<LoopPatch>());
    const std::vector<std::string> none;
    MathPatch<plus_op>& add =
        harness.registerKind(BuiltinMathAdd, std::make_unique<MathPatch<plus_op>>("+", none, none, none));
    harness.place(BuiltinLoop, loop.prototypePatches().front());
    harness.place(BuiltinMathAdd, add.prototypePatches().front()); // float + float
    harness.connect(0, 0, 1, 0);
    harness.set(0, Value(3LL));
    harness.set(1, Value(0.5), 1);

    // The first frame builds the plan; the later ones run on a steady graph.
    const auto expectSums = [&](long long count) {
        Loop sums;
        for (long long index = 0; index < count; ++index) {
            sums.emplace_back(static_cast<double>(index) + 0.5);
        }
        expectIdenticalLoops(harness.outputLoop(0, 1), sums);
    };
    harness.frame();
    expectSums(3);
    harness.set(0, Value(4LL));
    harness.frame();
    expectSums(4);
    harness.frame(); // nothing changed
    expectSums(4);
    harness.set(0, Value(0LL));
    harness.frame(); // an empty loop reads float zero in the one slice
    expectIdenticalLoops(harness.outputLoop(0, 1), Loop{Value(0.5)});
}

// ---- Loop Count

TEST(LoopCountPatch, CountsEveryElementUncapped) {
    struct Row {
        const char* name;
        std::optional<Loop> loop; // none: the port's own value
        long long count;
    };
    const Row rows[] = {
        {"unconnected: the port's own value", std::nullopt, 1},
        {"empty", Loop{}, 0},
        {"three of mixed kinds", Loop{Value(1.0), Value("a"), Value(true)}, 3},
        {"beyond the slice cap", Loop(5000, Value(2LL)), 5000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        LoopCountPatch& kind = harness.registerKind(BuiltinLoopCount, std::make_unique<LoopCountPatch>());
        harness.place(BuiltinLoopCount, kind.prototypePatches().front());
        if (row.loop) {
            harness.setLoop(0, *row.loop);
        }
        harness.frame();
        expectIdenticalLoops(harness.outputLoop(), Loop{Value(row.count)});
    }
}

TEST(LoopCountPatch, FollowsTheLoopUpstream) {
    PatchHarness harness;
    LoopPatch& loop = harness.registerKind(BuiltinLoop, std::make_unique<LoopPatch>());
    LoopCountPatch& count = harness.registerKind(BuiltinLoopCount, std::make_unique<LoopCountPatch>());
    harness.place(BuiltinLoop, loop.prototypePatches().front());
    harness.place(BuiltinLoopCount, count.prototypePatches().front());
    harness.connect(0, 0, 1, 0);
    harness.set(0, Value(7LL));
    harness.frame();
    expectIdenticalLoops(harness.outputLoop(0, 1), Loop{Value(7LL)});
    harness.frame(); // steady
    expectIdenticalLoops(harness.outputLoop(0, 1), Loop{Value(7LL)});
    harness.set(0, Value(0LL));
    harness.frame();
    expectIdenticalLoops(harness.outputLoop(0, 1), Loop{Value(0LL)});
}

// ---- Loop Over Array

struct ArrayLoops {
    Loop items;
    Loop indices;
};

ArrayLoops loopOverArray(const std::optional<Loop>& input) {
    PatchHarness harness;
    ArrayToLoopPatch& kind = harness.registerKind(BuiltinLoopFromArray, std::make_unique<ArrayToLoopPatch>());
    harness.place(BuiltinLoopFromArray, kind.prototypePatches().front());
    if (input) {
        harness.setLoop(0, *input);
    }
    harness.frame();
    return {harness.outputLoop(1), harness.outputLoop(0)}; // outputs: Index, then Items
}

TEST(ArrayToLoopPatch, ArraysBecomeItemsWithTheirPositions) {
    const Unstructured map(Unstructured::Map{{"k", Unstructured(1LL)}});
    const Unstructured inner(Unstructured::Array{Unstructured(1LL), Unstructured(2LL)});
    struct Row {
        const char* name;
        std::optional<Loop> input;
        Loop items;
        std::vector<long long> indices;
    };
    const Row rows[] = {
        {"the default empty array", std::nullopt, {}, {}},
        {"one array of three kinds",
         Loop{array({Unstructured(10LL), Unstructured("s"), map})},
         {tree(Unstructured(10LL)), tree(Unstructured("s")), tree(map)},
         {0, 1, 2}},
        {"two arrays, positions counted in each",
         Loop{array({Unstructured(1.5), Unstructured(2.5)}), array({Unstructured("z")})},
         {tree(Unstructured(1.5)), tree(Unstructured(2.5)), tree(Unstructured("z"))},
         {0, 1, 0}},
        {"a nested array stays one item", Loop{array({inner})}, {tree(inner)}, {0}},
        {"values that are no arrays add nothing",
         Loop{tree(map), tree(Unstructured(3LL)), tree(Unstructured("t")), tree(Unstructured()), Value(2.0),
              Value(FloatVec2{1, 2}), Value("text")},
         {},
         {}},
        {"only the arrays of a mixed loop",
         Loop{Value(1.0), array({Unstructured(7LL)}), tree(map), array({Unstructured(8LL)})},
         {tree(Unstructured(7LL)), tree(Unstructured(8LL))},
         {0, 0}},
        {"an empty loop", Loop{}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ArrayLoops loops = loopOverArray(row.input);
        expectIdenticalLoops(loops.items, row.items);
        Loop indices;
        for (long long index : row.indices) {
            indices.emplace_back(index);
        }
        expectIdenticalLoops(loops.indices, indices);
    }
}

TEST(ArrayToLoopPatch, KeepsLongArraysWholeWhileSlicedPatchesRunTheCap) {
    Unstructured::Array elements;
    for (long long at = 0; at < 2500; ++at) {
        elements.emplace_back(at * 2);
    }
    PatchHarness harness;
    ArrayToLoopPatch& overArray =
        harness.registerKind(BuiltinLoopFromArray, std::make_unique<ArrayToLoopPatch>());
    const std::vector<std::string> none;
    MathPatch<plus_op>& add =
        harness.registerKind(BuiltinMathAdd, std::make_unique<MathPatch<plus_op>>("+", none, none, none));
    harness.place(BuiltinLoopFromArray, overArray.prototypePatches().front());
    harness.place(BuiltinMathAdd, add.prototypePatches().front()); // float + float
    harness.connect(0, 0, 1, 0);                                   // Index
    harness.set(0, array(elements));
    harness.frame();
    ASSERT_EQ(harness.outputLoop(1).size(), 2500u);
    EXPECT_TRUE(identical(harness.output(1, 0, 2499), tree(Unstructured(4998LL))));
    EXPECT_TRUE(identical(harness.output(0, 0, 2499), Value(2499LL)));
    EXPECT_EQ(harness.outputLoop(0, 1).size(), 1000u);
}

// ---- Any

TEST(LoopAnyPatch, OneTruthValuePerGroup) {
    const Value t(true);
    const Value f(false);
    struct Row {
        const char* name;
        std::optional<Loop> loop;     // none: unconnected
        std::optional<Loop> grouping; // none: the default, -1
        std::vector<bool> expected;
    };
    const Row rows[] = {
        {"both unconnected", std::nullopt, std::nullopt, {false}},
        {"the whole loop, one true", Loop{f, t, f}, std::nullopt, {true}},
        {"the whole loop, none true", Loop{f, f}, std::nullopt, {false}},
        {"groups of two, two and one",
         Loop{f, f, t, f, t},
         Loop{Value(2LL), Value(2LL), Value(1LL)},
         {false, true, true}},
        {"a group of 0 consumes nothing",
         Loop{t, f, f, f},
         Loop{Value(2LL), Value(0LL), Value(2LL)},
         {true, false, false}},
        {"groups stop at the loop's end",
         Loop{f, f, f},
         Loop{Value(1LL), Value(1LL), Value(1LL), Value(1LL), Value(1LL)},
         {false, false, false}},
        {"one group past the end", Loop{f, t, f}, Loop{Value(5LL)}, {true}},
        {"a negative count other than -1", Loop{t, t}, Loop{Value(-2LL)}, {false}},
        {"a float count truncates", Loop{f, f, t}, Loop{Value(2.7), Value(1LL)}, {false, true}},
        {"a true element ends its group at once", Loop{t, f, t}, Loop{Value(2LL), Value(1LL)}, {true, true}},
        {"a group after the true one starts at the group's end",
         Loop{f, t, f, f},
         Loop{Value(3LL), Value(1LL)},
         {true, false}},
        {"lenient truth",
         Loop{Value(0.5), Value(""), Value(kNaN)},
         Loop{Value(1LL), Value(1LL), Value(1LL)},
         {true, false, true}},
        {"empty loop", Loop{}, std::nullopt, {}},
        {"empty grouping", Loop{t}, Loop{}, {}},
        {"a count whose end passes 32 bits wraps before the start",
         Loop{t, t},
         Loop{Value(4294967296LL), Value(1LL)},
         {false, true}},
        {"a NaN count is an empty group", Loop{t}, Loop{Value(kNaN), Value(1LL)}, {false, true}},
        {"the largest count ends just before the start", Loop{t}, Loop{Value(kMost)}, {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        LoopAnyPatch& kind = harness.registerKind(BuiltinLoopAny, std::make_unique<LoopAnyPatch>());
        harness.place(BuiltinLoopAny, kind.prototypePatches().front());
        if (row.loop) {
            harness.setLoop(0, *row.loop);
        }
        if (row.grouping) {
            harness.setLoop(1, *row.grouping);
        }
        harness.frame();
        Loop expected;
        for (bool truth : row.expected) {
            expected.emplace_back(truth);
        }
        expectIdenticalLoops(harness.outputLoop(), expected);
    }
}

// ---- Records

TEST(LoopKinds, RecordsHoldTheirPortsInOrder) {
    const auto single = [](std::vector<Patch> records) {
        EXPECT_EQ(records.size(), 1u);
        return records.front();
    };
    const Unstructured::Map hiddenValue{{"hiddenValue", Unstructured(1LL)}};

    const Patch count = single(LoopCountPatch().prototypePatches());
    EXPECT_EQ(count.name, "Loop Count");
    ASSERT_EQ(count.inputs.size(), 1u);
    ASSERT_EQ(count.outputs.size(), 1u);
    expectPort(count.inputs[0], 100, "Loop", TypeInfo{TypeInt, 0}, Value(0LL));
    EXPECT_EQ(count.inputs[0].editorData, hiddenValue);
    expectPort(count.outputs[0], 1000, "", TypeInfo{TypeInt, 0}, Value(0LL));
    EXPECT_TRUE(count.outputs[0].editorData.empty());

    const Patch overArray = single(ArrayToLoopPatch().prototypePatches());
    EXPECT_EQ(overArray.name, "Loop Over Array");
    ASSERT_EQ(overArray.inputs.size(), 1u);
    ASSERT_EQ(overArray.outputs.size(), 2u);
    expectPort(overArray.inputs[0], 1, "Array", TypeInfo{TypeUnstructured, 0}, array({}));
    expectPort(overArray.outputs[0], 101, "Index", TypeInfo{TypeInt, 1}, tree(Unstructured()));
    expectPort(overArray.outputs[1], 100, "Items", TypeInfo{TypeUnstructured, 0}, tree(Unstructured()));

    const Patch any = single(LoopAnyPatch().prototypePatches());
    EXPECT_EQ(any.name, "Any");
    ASSERT_EQ(any.inputs.size(), 2u);
    ASSERT_EQ(any.outputs.size(), 1u);
    expectPort(any.inputs[0], 100, "Loop", TypeInfo{TypeBoolean, 0}, Value(false));
    expectPort(any.inputs[1], 110, "Grouping", TypeInfo{TypeInt, 0}, Value(-1LL));
    expectPort(any.outputs[0], 1000, "", TypeInfo{TypeBoolean, 0}, Value(false));

    for (const Patch& record : {count, overArray, any}) {
        EXPECT_TRUE(record.editorData.empty()) << record.name;
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_TRUE(record.prototype.empty());
        for (const Array<Port>* ports : {&record.inputs, &record.outputs}) {
            for (const Port& port : *ports) {
                EXPECT_FALSE(port.typeInfo.minimumValue.has_value()) << record.name << " " << port.name;
                EXPECT_FALSE(port.typeInfo.autoSentinelValue.has_value()) << record.name << " " << port.name;
            }
        }
    }
    for (const Port& port : {overArray.inputs[0], overArray.outputs[0], overArray.outputs[1], any.inputs[0],
                             any.inputs[1], any.outputs[0]}) {
        EXPECT_TRUE(port.editorData.empty()) << port.name;
    }
}

} // namespace
} // namespace kelvo::engine
