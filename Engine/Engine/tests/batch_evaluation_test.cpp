// Batched evaluation: the operator and comparison kinds computing every slice at once must give exactly what
// they give slice by slice. Each case runs the same graph twice, once with the real kind and once with a
// wrapper that only evaluates slice by slice, over frames that change the inputs on a steady graph (where the
// evaluator offers batches), and compares every output element bit for bit.

#include "Engine/builtins/compare_patches.h"
#include "Engine/builtins/logic_patches.h"
#include "Engine/builtins/math_operators.h"

#include "Engine/evaluator/patch_state.h"
#include "patch_harness.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::identical;
using testing::PatchHarness;

// The kind, evaluated slice by slice only.
class PerSlice final : public PatchPrototype {
  public:
    explicit PerSlice(std::unique_ptr<PatchPrototype> kind) : kind_(std::move(kind)) {}
    void evaluate(State& state) override { kind_->evaluate(state); }
    std::vector<Patch> prototypePatches() override { return kind_->prototypePatches(); }

  private:
    std::unique_ptr<PatchPrototype> kind_;
};

using KindMaker = std::function<std::unique_ptr<PatchPrototype>()>;

template <class Op> KindMaker math() {
    return [] {
        const std::vector<std::string> none;
        return std::make_unique<MathPatch<Op>>("op", none, none, none);
    };
}

TypeInfo floatBetween(double minimum, double maximum) {
    TypeInfo type{TypeFloat, 0};
    type.minimumValue = Value(minimum);
    type.maximumValue = Value(maximum);
    return type;
}

Loop numbers(std::initializer_list<double> values) {
    Loop loop;
    for (double value : values) {
        loop.emplace_back(value);
    }
    return loop;
}

Loop ramp(std::size_t count, double scale) {
    Loop loop;
    for (std::size_t at = 0; at < count; ++at) {
        loop.emplace_back(static_cast<double>(at) * scale - 7.0);
    }
    return loop;
}

struct BatchCase {
    const char* name;
    std::vector<TypeInfo> inputTypes;
    // The input loops of each frame after the first, by input position.
    std::vector<std::vector<Loop>> frames;
};

const TypeInfo kBatchFloat{TypeFloat, 0};
const TypeInfo kBatchInt{TypeInt, 0};
const TypeInfo kBool{TypeBoolean, 0};
const TypeInfo kBatchPulse{TypeBoolean, SubtypePulse};

std::vector<BatchCase> cases() {
    return {
        {"single numbers",
         {kBatchFloat, kBatchFloat},
         {{numbers({1.5}), numbers({2.0})}, {numbers({-0.0}), numbers({0.0})}}},
        {"loops of one length",
         {kBatchFloat, kBatchFloat},
         {{ramp(8, 1.5), ramp(8, -0.25)}, {ramp(8, 2.0), ramp(8, 3.0)}}},
        {"shorter loops wrap",
         {kBatchFloat, kBatchFloat},
         {{ramp(3, 1.0), ramp(5, 2.0)}, {ramp(7, 1.0), numbers({4.0})}}},
        {"empty loop reads zero", {kBatchFloat, kBatchFloat}, {{Loop{}, ramp(4, 1.0)}, {ramp(2, 1.0), Loop{}}}},
        {"specials",
         {kBatchFloat, kBatchFloat},
         {{numbers({kNaN, kInf, -kInf, 1e308}), numbers({1.0, -kInf, kInf, 1e308})}}},
        {"integers and texts read as numbers",
         {kBatchFloat, kBatchFloat},
         {{Loop{Value(3LL), Value(-2LL)}, Loop{Value("2.5"), Value(true)}},
          {Loop{Value(FloatVec2{1, 2}), Value::Image(4)}, Loop{Value(""), Value("x")}}}},
        {"clamped input",
         {floatBetween(-1.0, 2.0), kBatchFloat},
         {{ramp(6, 1.0), numbers({0.5})}, {numbers({kNaN}), numbers({1.0})}}},
        {"three inputs", {kBatchFloat, kBatchFloat, kBatchFloat}, {{ramp(4, 1.0), numbers({2.0}), ramp(2, 3.0)}}},
        {"more slices than allowed", {kBatchFloat, kBatchFloat}, {{ramp(1200, 0.5), numbers({1.0})}}},
        {"integers",
         {kBatchInt, kBatchInt},
         {{Loop{Value(7LL), Value(std::numeric_limits<long long>::max())}, Loop{Value(-2LL), Value(1LL)}},
          {Loop{Value(9.9), Value(kNaN), Value(-1e300)}, Loop{Value(0LL), Value(-1LL)}}}},
        {"truth values",
         {kBool, kBool},
         {{Loop{Value(true), Value(false)}, Loop{Value(0.0), Value(2LL), Value("")}}}},
        {"pulses", {kBatchPulse, kBatchPulse}, {{Loop{Value(true)}, Loop{Value(true), Value(false)}}}},
        {"one input", {kBatchFloat}, {{ramp(3, 1.0)}, {numbers({2.0})}}},
        {"second input left at its own default", {kBatchFloat, kBatchFloat}, {{numbers({2.5})}, {ramp(3, 1.0)}}},
    };
}

struct KindCase {
    const char* name;
    KindMaker make;
};

template <class Op> KindMaker compare() {
    return [] {
        const std::vector<std::string> none;
        return std::make_unique<ComparePatch<Op>>("op", none, none, none);
    };
}

const KindCase kKinds[] = {
    {"equals", compare<eq_op>()},
    {"greater", compare<gt_op>()},
    {"less", compare<lt_op>()},
    {"greater or equal", compare<gteq_op>()},
    {"less or equal", compare<lteq_op>()},
    {"add", math<plus_op>()},
    {"subtract", math<minus_op>()},
    {"multiply", math<mult_op>()},
    {"divide", math<div_op>()},
    {"remainder", math<mod_op>()},
    {"minimum", math<min_op>()},
    {"maximum", math<max_op>()},
    {"power", math<pow_op>()},
    {"or", math<or_op>()},
    {"and", math<and_op>()},
};

// Two patches of the kind, the first feeding the second's first input; returns both outputs per frame.
std::vector<std::vector<Loop>> run(std::unique_ptr<PatchPrototype> kind, const BatchCase& row) {
    PatchHarness harness;
    const Patch record = testing::withInputTypes(kind->prototypePatches().front(), row.inputTypes);
    harness.registerKind(1, std::move(kind));
    harness.place(1, record);
    harness.place(1, record);
    harness.connect(0, 0, 1, 0);
    std::vector<std::vector<Loop>> outputs;
    harness.frame(); // builds the plan
    for (const std::vector<Loop>& inputs : row.frames) {
        for (std::size_t at = 0; at < inputs.size(); ++at) {
            harness.setLoop(at, inputs[at], 0);
            if (at > 0) {
                harness.setLoop(at, inputs[at], 1);
            }
        }
        harness.frame();
        outputs.push_back({harness.outputLoop(0, 0), harness.outputLoop(0, 1)});
        harness.frame(); // nothing changed: both keep their loops
        outputs.push_back({harness.outputLoop(0, 0), harness.outputLoop(0, 1)});
    }
    return outputs;
}

TEST(BatchEvaluation, EveryOperatorGivesWhatItGivesSliceBySlice) {
    for (const KindCase& kind : kKinds) {
        for (const BatchCase& row : cases()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + row.name);
            const auto batched = run(kind.make(), row);
            const auto perSlice = run(std::make_unique<PerSlice>(kind.make()), row);
            ASSERT_EQ(batched.size(), perSlice.size());
            for (std::size_t frame = 0; frame < batched.size(); ++frame) {
                for (std::size_t patch = 0; patch < 2; ++patch) {
                    const Loop& a = batched[frame][patch];
                    const Loop& b = perSlice[frame][patch];
                    ASSERT_EQ(a.size(), b.size()) << "frame " << frame << ", patch " << patch;
                    for (std::size_t at = 0; at < a.size(); ++at) {
                        EXPECT_TRUE(identical(a[at], b[at]))
                            << "frame " << frame << ", patch " << patch << ", slice " << at;
                    }
                }
            }
        }
    }
}

// A kind that doubles its input and counts its batches and its slice evaluations.
class Counting final : public PatchPrototype {
  public:
    int batches = 0;
    int slices = 0;
    bool evaluatesInBatches() const override { return true; }
    bool evaluateBatch(SliceBatch& batch) override {
        ++batches;
        double* out = batch.outputDoubles(1);
        const SliceColumn<double> in = batch.doubles(0);
        for (std::size_t slice = 0; slice < batch.sliceCount(); ++slice) {
            out[slice] = in[slice] * 2.0;
        }
        return true;
    }
    void evaluate(State& state) override {
        ++slices;
        state.write(1, Value(static_cast<double>(state.read(0)) * 2.0));
    }
};

Patch countingRecord() {
    Patch record;
    record.inputs = Array<Port>({Port{}});
    Port output;
    output.tag = 1;
    record.outputs = Array<Port>({output});
    return record;
}

TEST(BatchEvaluation, SteadyBatchesTakeTheBatchPath) {
    PatchHarness harness;
    Counting& kind = harness.registerKind(1, std::make_unique<Counting>());
    harness.place(1, countingRecord());
    harness.setLoop(0, numbers({1.0, 2.0, 3.0}));
    harness.frame();
    EXPECT_EQ(kind.batches, 1) << "a patch never evaluated runs as a batch in the first frame of its plan";
    EXPECT_EQ(kind.slices, 0);
    EXPECT_EQ(harness.outputLoop(), numbers({2.0, 4.0, 6.0}));
    harness.setLoop(0, numbers({4.0, 5.0}));
    harness.frame();
    EXPECT_EQ(kind.batches, 2);
    EXPECT_EQ(kind.slices, 0);
    EXPECT_EQ(harness.outputLoop(), numbers({8.0, 10.0}));
    harness.frame();
    EXPECT_EQ(kind.batches, 2) << "unchanged inputs skip the patch";
    // Overrides send every patch down the general path.
    harness.evaluator().executionState().setOverrideValues({{10 * 1000 + 1, Value(6.0)}});
    harness.frame();
    EXPECT_EQ(kind.batches, 2);
    EXPECT_EQ(harness.outputLoop(), numbers({12.0}));
}

// A batched evaluation over n slices leaves n null states, as slice by slice evaluation does: the list
// handed out holds them, and follows the slice count.
TEST(BatchEvaluation, BatchedPatchesHandOutOneNullStatePerSlice) {
    PatchHarness harness;
    Counting& kind = harness.registerKind(1, std::make_unique<Counting>());
    harness.place(1, countingRecord());
    harness.setLoop(0, numbers({1.0, 2.0, 3.0}));
    harness.frame();
    ASSERT_EQ(kind.batches, 1);
    EXPECT_EQ(harness.evaluator().stateForPatchSlow(10, 2), nullptr);
    Evaluator::States* states = harness.evaluator().statesForPatch(10);
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->size(), 3u);
    for (const auto& state : *states) {
        EXPECT_EQ(state, nullptr);
    }

    for (const std::size_t slices : {1u, 4u, 2u}) {
        SCOPED_TRACE(slices);
        harness.setLoop(0, Loop(slices, Value(5.0)));
        harness.frame();
        ASSERT_NE(harness.evaluator().statesForPatch(10), nullptr);
        EXPECT_EQ(harness.evaluator().statesForPatch(10)->size(), slices);
        EXPECT_EQ(harness.outputLoop(), Loop(slices, Value(10.0)));
    }
    EXPECT_EQ(kind.slices, 0);
}

// In the first frame of a changed plan, a patch evaluated before is decided slice by slice, while one
// never evaluated runs as a batch, unless overrides send it down the general path too.
TEST(BatchEvaluation, FirstFrameOfAPlanBatchesOnlyPatchesNeverEvaluated) {
    PatchHarness harness;
    Counting& kind = harness.registerKind(1, std::make_unique<Counting>());
    harness.place(1, countingRecord());
    harness.setLoop(0, numbers({1.0, 2.0}));
    harness.frame();
    ASSERT_EQ(kind.batches, 1);

    harness.place(1, countingRecord());
    harness.setLoop(0, numbers({3.0, 4.0}), 0);
    harness.setLoop(0, numbers({5.0, 6.0, 7.0}), 1);
    harness.frame();
    EXPECT_EQ(kind.slices, 2) << "the patch evaluated before, over its two slices";
    EXPECT_EQ(kind.batches, 2) << "the new patch";
    EXPECT_EQ(harness.outputLoop(0, 0), numbers({6.0, 8.0}));
    EXPECT_EQ(harness.outputLoop(0, 1), numbers({10.0, 12.0, 14.0}));

    harness.evaluator().executionState().setOverrideValues({{10 * 1000 + 1, Value(0.5)}});
    harness.place(1, countingRecord());
    harness.setLoop(0, numbers({8.0}), 2);
    harness.frame();
    EXPECT_EQ(kind.batches, 2) << "overrides: no batch, not even for the new patch";
    EXPECT_EQ(harness.outputLoop(0, 0), numbers({1.0}));
    EXPECT_EQ(harness.outputLoop(0, 2), numbers({16.0}));
}

// A chain of four, each doubling the one before, over steady frames: a patch runs exactly when what it
// reads changed, also after states handed in send one of them down the general path and back.
TEST(BatchEvaluation, SteadyChainsRunExactlyThePatchesWhoseInputsChanged) {
    class Kept final : public IPersistent {
      public:
        std::unique_ptr<IPersistent> next() const override { return std::make_unique<Kept>(); }
    };
    PatchHarness harness;
    Counting& kind = harness.registerKind(1, std::make_unique<Counting>());
    for (std::size_t patch = 0; patch < 4; ++patch) {
        harness.place(1, countingRecord());
        if (patch > 0) {
            harness.connect(patch - 1, 0, patch, 0);
        }
    }
    harness.setLoop(0, numbers({1.0}));
    harness.frame(); // builds the plan; every patch runs once, as a batch
    harness.frame();

    struct Step {
        const char* name;
        std::function<void()> change;
        double last; // the end of the chain after the frame
        int batches; // run as batches in the frame
        int slices;  // run slice by slice in the frame
    };
    const Step steps[] = {
        {"nothing changes", [] {}, 16.0, 0, 0},
        {"the head's input changes", [&] { harness.setLoop(0, numbers({2.0})); }, 32.0, 4, 0},
        {"an equal value", [&] { harness.setLoop(0, numbers({2.0})); }, 32.0, 0, 0},
        {"states handed to the third",
         [&] {
             Evaluator::States states;
             states.push_back(std::make_unique<Kept>());
             harness.evaluator().setStatesForPatch(std::move(states), 12);
         },
         32.0, 0, 0},
        {"the head changes with the third holding a state", [&] { harness.setLoop(0, numbers({3.0})); }, 48.0,
         3, 1},
        {"null states handed back to the third",
         [&] {
             Evaluator::States states(1);
             harness.evaluator().setStatesForPatch(std::move(states), 12);
         },
         48.0, 0, 0},
        {"the head changes again", [&] { harness.setLoop(0, numbers({0.5})); }, 8.0, 4, 0},
        {"and stays", [] {}, 8.0, 0, 0},
    };
    int batches = kind.batches;
    int slices = kind.slices;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        harness.frame();
        EXPECT_EQ(harness.outputLoop(0, 3), numbers({step.last}));
        EXPECT_EQ(kind.batches - batches, step.batches);
        EXPECT_EQ(kind.slices - slices, step.slices);
        batches = kind.batches;
        slices = kind.slices;
    }
}

// A chain of four additions over steady frames, each reading the one before, their second inputs at their
// own default 0: every change made from outside between frames reaches the end, whether the patches run
// from their steps' records (single numbers), fall back to batches (loops, integers) or see their states
// changed through statesForPatch, and unchanged frames keep everything.
TEST(BatchEvaluation, SteadyAdditionChainsFollowEveryChangeFromOutside) {
    PatchHarness harness;
    auto add = math<plus_op>()();
    const Patch record = testing::withInputTypes(add->prototypePatches().front(), {kBatchFloat, kBatchFloat});
    harness.registerKind(1, std::move(add));
    for (std::size_t patch = 0; patch < 4; ++patch) {
        harness.place(1, record);
        if (patch > 0) {
            harness.connect(patch - 1, 0, patch, 0);
        }
    }
    harness.set(0, Value(1.0));
    harness.frame();
    harness.frame();

    struct Step {
        const char* name;
        std::function<void()> change;
        Loop last; // the end of the chain after the frame
    };
    const Step steps[] = {
        {"nothing changes", [] {}, numbers({1.0})},
        {"the head's input", [&] { harness.set(0, Value(2.0)); }, numbers({2.0})},
        {"nothing changes again", [] {}, numbers({2.0})},
        {"and again", [] {}, numbers({2.0})},
        {"the third's own input", [&] { harness.set(1, Value(5.0), 2); }, numbers({7.0})},
        {"a loop in the middle",
         [&] {
             harness.setLoop(1, numbers({1.0, 2.0, 3.0}), 2);
         },
         numbers({3.0, 4.0, 5.0})},
        {"a single number again", [&] { harness.set(1, Value(0.5), 2); }, numbers({2.5})},
        {"an integer at the head", [&] { harness.set(0, Value(4LL)); }, numbers({4.5})},
        {"a number at the head", [&] { harness.set(0, Value(1.0)); }, numbers({1.5})},
        {"states changed through their list",
         [&] {
             Evaluator::States* states = harness.evaluator().statesForPatch(11);
             ASSERT_NE(states, nullptr);
             states->resize(3);
             harness.set(0, Value(-1.0));
         },
         numbers({-0.5})},
        {"unchanged after that", [] {}, numbers({-0.5})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        harness.frame();
        const Loop& last = harness.outputLoop(0, 3);
        ASSERT_EQ(last.size(), step.last.size());
        for (std::size_t at = 0; at < last.size(); ++at) {
            EXPECT_TRUE(identical(last[at], step.last[at])) << "slice " << at;
        }
    }
    // An evaluation of single numbers leaves one state per patch, as the general path does.
    for (const std::uint64_t patch : {10, 11, 12, 13}) {
        const Evaluator::States* states = harness.evaluator().statesForPatch(patch);
        ASSERT_NE(states, nullptr);
        EXPECT_EQ(states->size(), 1u) << "patch " << patch;
    }
}

// Writes half the frame number, rounded down, every frame: its output changes every other frame.
class EveryOtherFrame final : public PatchPrototype {
  public:
    bool needsEvaluate(const State&) override { return true; }
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override {
        state.write(1, Value(static_cast<double>(state.info().frameNumber / 2)));
    }
};

// A patch that runs every frame heads a chain of additions: the additions pass over unchanged frames as a
// whole and still see every frame in which it wrote a new value.
TEST(BatchEvaluation, SteadyChainsBehindAPatchThatAlwaysRunsSeeItsChanges) {
    PatchHarness harness;
    harness.registerKind(2, std::make_unique<EveryOtherFrame>());
    auto add = math<plus_op>()();
    const Patch record = testing::withInputTypes(add->prototypePatches().front(), {kBatchFloat, kBatchFloat});
    harness.registerKind(1, std::move(add));
    harness.place(2, countingRecord());
    for (std::size_t patch = 1; patch < 4; ++patch) {
        harness.place(1, record);
        harness.connect(patch - 1, 0, patch, 0);
    }
    for (std::size_t patch = 1; patch < 4; ++patch) {
        harness.set(1, Value(1.0), patch);
    }
    for (std::uint64_t frame = 1; frame <= 9; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        harness.frame();
        EXPECT_TRUE(identical(harness.output(0, 3), Value(static_cast<double>(frame / 2) + 3.0)));
    }
}

// Chains of three operators over steady frames, each reading the one before as its first input and a
// number of its own as its second: the end of the chain is the operators folded in order, made finite,
// whether a patch runs from its step's record (add, subtract and multiply in line, the others through
// their routine) or not. Subtraction and division catch swapped operands.
TEST(BatchEvaluation, SteadyOperatorChainsFoldInOrder) {
    const struct {
        const char* name;
        KindMaker kind;
        double (*apply)(double, double);
    } kinds[] = {
        {"add", math<plus_op>(), [](double a, double b) { return a + b; }},
        {"subtract", math<minus_op>(), [](double a, double b) { return a - b; }},
        {"multiply", math<mult_op>(), [](double a, double b) { return a * b; }},
        {"divide", math<div_op>(), [](double a, double b) { return a / b; }},
        {"maximum", math<max_op>(), [](double a, double b) { return b > a ? b : a; }},
    };
    const double own[] = {2.0, 0.5, -4.0};
    const double heads[] = {3.0, 3.0, -2.5, 0.0, 7.0, 1e6};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        PatchHarness harness;
        auto made = kind.kind();
        const Patch record = testing::withInputTypes(made->prototypePatches().front(), {kBatchFloat, kBatchFloat});
        harness.registerKind(1, std::move(made));
        for (std::size_t patch = 0; patch < 3; ++patch) {
            harness.place(1, record);
            if (patch > 0) {
                harness.connect(patch - 1, 0, patch, 0);
            }
        }
        for (std::size_t patch = 0; patch < 3; ++patch) {
            harness.set(1, Value(own[patch]), patch);
        }
        harness.set(0, Value(1.0));
        harness.frame();
        harness.frame();
        for (const double head : heads) {
            harness.set(0, Value(head));
            harness.frame();
            double expected = head;
            for (const double number : own) {
                const double step = kind.apply(expected, number);
                expected = std::isfinite(step) ? step : 0.0;
            }
            EXPECT_TRUE(identical(harness.output(0, 2), Value(expected))) << "head " << head;
        }
    }
}

} // namespace
} // namespace kelvo::engine
