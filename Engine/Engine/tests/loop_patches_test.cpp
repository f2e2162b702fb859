// The Loop patch: a count becomes a loop of int indices that patches downstream run once per element.

#include "Engine/builtins/loop_patches.h"
#include "Engine/builtins/math_operators.h"

#include "Engine/evaluator/builtin_registry.h"
#include "patch_harness.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::identical;
using testing::PatchHarness;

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

TEST(LoopPatch, CountBecomesIndices) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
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

} // namespace
} // namespace kelvo::engine
