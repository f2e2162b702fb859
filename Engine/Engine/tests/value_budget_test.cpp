// The value budget as the evaluator holds patches to it: trees past their node count or depth, texts past
// their length and a frame's loops past their element count, each with its defined result and one log line
// per patch; real structures fed back into themselves; and trees as deep as the budget allows copied,
// compared, written and destroyed on a small stack.

#include "Engine/builtins/structure_formatter.h"
#include "Engine/builtins/structure_patches.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/serializer/yaml_document.h"
#include "Engine/serializer/yaml_nodes.h"
#include "Engine/serializer/yaml_parser.h"
#include "Wire/codec.h"
#include "patch_harness.h"

#include "Base/log_sink.h"
#include "Base/unstructured.h"
#include "Base/value_budget.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::PatchHarness;

// The lines logged while it lives.
class CapturedLog {
  public:
    CapturedLog()
        : scope_([this](std::string_view line) {
              const std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          }) {}
    std::vector<std::string> lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    ScopedLogSink scope_;
};

Port output(Type type) {
    Port port;
    port.tag = 0;
    port.name = "Out";
    port.typeInfo = TypeInfo{type, SubtypeNone};
    port.defaultValue = Value::defaultValue(type);
    return port;
}

Patch recordWithOutput(Type type) {
    Patch record;
    record.outputs = Array<Port>({output(type)});
    return record;
}

// Writes the Value it is given (in slice i, element i of `perSlice` when that is set), every frame.
class WritesGiven final : public PatchPrototype {
  public:
    bool needsEvaluate(const State&) override { return true; }
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override {
        state.write(0, perSlice.empty() ? given : perSlice[state.loopIndex() % perSlice.size()]);
    }
    Value given;
    std::vector<Value> perSlice;
};

// Writes a loop of `count` numbers as a whole, every frame.
class WritesLoop final : public PatchPrototype {
  public:
    explicit WritesLoop(std::size_t count) : count_(count) {}
    bool loopAware() override { return true; }
    bool needsEvaluate(const State&) override { return true; }
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override { state.writeLoop(0, std::vector<Value>(count_, Value(1.0))); }

  private:
    std::size_t count_;
};

// `levels` arrays, each holding the next, around a number.
Unstructured nested(std::size_t levels) {
    Unstructured node(1LL);
    for (std::size_t level = 0; level < levels; ++level) {
        Unstructured::Array array;
        array.push_back(std::move(node));
        node = Unstructured(std::move(array));
    }
    return node;
}

Value flatTree(std::size_t nodes) {
    return Value(Unstructured(Unstructured::Array(nodes - 1, Unstructured(0.5))));
}

TEST(ValueBudget, WhatAPatchWritesPastTheBudgetHasADefinedResult) {
    const Value small(Unstructured(Unstructured::Array{Unstructured(1LL)}));
    const std::string longText(kValueMaxTextLength + 10, 'x');
    struct Row {
        const char* name;
        Type type;
        Value first;  // written in the first frame
        Value second; // written in the second
        Value expected;
        std::size_t lines;
    };
    const Row rows[] = {
        {"a tree of the node budget is written", TypeUnstructured, small, flatTree(kValueMaxTreeNodes),
         flatTree(kValueMaxTreeNodes), 0},
        {"a tree of one node more keeps the previous value", TypeUnstructured, small,
         flatTree(kValueMaxTreeNodes + 1), small, 1},
        {"a tree as deep as the budget is written", TypeUnstructured, small,
         Value(nested(kValueMaxTreeDepth)), Value(nested(kValueMaxTreeDepth)), 0},
        {"a tree one level deeper keeps the previous value", TypeUnstructured, small,
         Value(nested(kValueMaxTreeDepth + 1)), small, 1},
        {"a first tree past the budget leaves the port's default", TypeUnstructured,
         flatTree(kValueMaxTreeNodes + 1), flatTree(kValueMaxTreeNodes + 1),
         Value::defaultValue(TypeUnstructured), 1},
        {"a text of the budget is written", TypeString, Value("a"),
         Value(std::string(kValueMaxTextLength, 'y')), Value(std::string(kValueMaxTextLength, 'y')), 0},
        {"a longer text is cut to the budget", TypeString, Value("a"), Value(longText),
         Value(longText.substr(0, kValueMaxTextLength)), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CapturedLog log;
        PatchHarness harness;
        auto& kind = harness.registerKind(1, std::make_unique<WritesGiven>());
        harness.place(1, recordWithOutput(row.type));
        kind.given = row.first;
        harness.frame();
        kind.given = row.second;
        harness.frame();
        harness.frame(); // the same again: no second line
        EXPECT_TRUE(harness.output() == row.expected);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), row.lines);
        if (row.lines != 0) {
            EXPECT_NE(lines[0].find("Patch 10 "), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("value budget"), std::string::npos) << lines[0];
        }
    }
}

TEST(ValueBudget, TheSlicesOfAnOutputShareOneBudget) {
    // Three slices of 40% of the node budget each: the same tree handed to each weighs once, three
    // different ones leave the third slice at the output's default.
    const Value shared = flatTree(kValueMaxTreeNodes * 2 / 5);
    const Value other = flatTree(kValueMaxTreeNodes * 2 / 5);
    const Value third = flatTree(kValueMaxTreeNodes * 2 / 5);
    struct Row {
        const char* name;
        std::vector<Value> perSlice;
        std::vector<Value> expected;
        std::size_t lines;
    };
    const Value fallback = Value::defaultValue(TypeUnstructured);
    const Row rows[] = {
        {"one tree in every slice", {shared, shared, shared}, {shared, shared, shared}, 0},
        {"three trees", {shared, other, third}, {shared, other, fallback}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CapturedLog log;
        PatchHarness harness;
        auto& kind = harness.registerKind(1, std::make_unique<WritesGiven>());
        Patch record = recordWithOutput(TypeUnstructured);
        Port input = output(TypeFloat);
        input.name = "Slices";
        record.inputs = Array<Port>({input});
        harness.place(1, std::move(record));
        harness.setLoop(0, Loop{Value(1.0), Value(2.0), Value(3.0)});
        kind.perSlice = row.perSlice;
        harness.frame();
        const Loop& loop = harness.outputLoop();
        ASSERT_EQ(loop.size(), row.expected.size());
        for (std::size_t at = 0; at < loop.size(); ++at) {
            EXPECT_TRUE(loop[at] == row.expected[at]) << "slice " << at;
        }
        EXPECT_EQ(log.lines().size(), row.lines);
    }
}

TEST(ValueBudget, TheLoopsOfAFrameShareOneBudget) {
    struct Row {
        const char* name;
        std::size_t first;
        std::size_t second;
        std::size_t secondKept;
        std::size_t lines;
    };
    const std::size_t most = kFrameMaxLoopElements - 20;
    const Row rows[] = {
        {"both fit", most, 20, 20, 0},
        {"the second is cut to what is left", most + 10, 20, 10, 1},
        {"nothing is left", kFrameMaxLoopElements, 5, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CapturedLog log;
        PatchHarness harness;
        harness.registerKind(1, std::make_unique<WritesLoop>(row.first));
        harness.registerKind(2, std::make_unique<WritesLoop>(row.second));
        harness.place(1, recordWithOutput(TypeFloat));
        harness.place(2, recordWithOutput(TypeFloat));
        for (int frame = 0; frame < 2; ++frame) { // every frame starts with the whole budget
            harness.frame();
            EXPECT_EQ(harness.outputLoop(0, 0).size(), row.first);
            EXPECT_EQ(harness.outputLoop(0, 1).size(), row.secondKept);
        }
        EXPECT_EQ(log.lines().size(), row.lines);
    }
}

// An Array Builder whose inputs all read its own output, as a document can connect it.
Value selfFedBuilder(std::size_t inputs, int frames, std::size_t& lines) {
    CapturedLog log;
    PatchHarness harness;
    harness.registerKind(BuiltinStructureArrayBuilder, std::make_unique<ArrayBuilderPatch>());
    Patch record = ArrayBuilderPatch().prototypePatch();
    record.inputs = Array<Port>(std::vector<Port>(inputs, record.inputs[0]));
    harness.place(BuiltinStructureArrayBuilder, std::move(record));
    for (std::size_t input = 0; input < inputs; ++input) {
        harness.connect(0, 0, 0, input);
    }
    for (int frame = 0; frame < frames; ++frame) {
        harness.frame();
    }
    lines = log.lines().size();
    return harness.output();
}

TEST(ValueBudget, AnArrayBuilderFedItsOwnOutputStopsAtTheBudget) {
    // Two inputs double the tree every frame: it stops below the node budget, and stays put.
    std::size_t lines = 0;
    const Value doubled = selfFedBuilder(2, 40, lines);
    ASSERT_NE(doubled.asTree(), nullptr);
    EXPECT_LE(doubled.asTree()->nodeCount(), kValueMaxTreeNodes);
    EXPECT_GT(doubled.asTree()->nodeCount(), kValueMaxTreeNodes / 2);
    EXPECT_EQ(lines, 1u);

    // One input nests it a level deeper every frame, up to the depth budget.
    const Value deepened = selfFedBuilder(1, static_cast<int>(kValueMaxTreeDepth) + 20, lines);
    ASSERT_NE(deepened.asTree(), nullptr);
    EXPECT_EQ(deepened.asTree()->depth(), kValueMaxTreeDepth);
    EXPECT_EQ(lines, 1u);
}

// Runs `work` on a thread with a stack of `bytes`.
void onStackOf(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto* job = new std::function<void()>(work);
    const auto run = [](void* argument) -> void* {
        std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(argument));
        (*owned)();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A stack far smaller than a thread's default (8 MiB). The address sanitizer's unoptimised frames are
// many times larger, and so is the stack they need. GCC tells of the sanitizer by a macro, clang by a
// feature test.
#if defined(__has_feature)
#define KELVO_BUDGET_TEST_HAS_FEATURE(feature) __has_feature(feature)
#else
#define KELVO_BUDGET_TEST_HAS_FEATURE(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || KELVO_BUDGET_TEST_HAS_FEATURE(address_sanitizer)
constexpr std::size_t kSmallStack = 4 * 1024 * 1024;
#else
constexpr std::size_t kSmallStack = 256 * 1024;
#endif

TEST(ValueBudget, TreesAsDeepAsTheBudgetAllowsNeedNoLargeStack) {
    // Alternating maps and arrays, the deepest the budget lets a patch write.
    Unstructured deep(2.5);
    for (std::size_t level = 0; level < kValueMaxTreeDepth; ++level) {
        if (level % 2 == 0) {
            deep = Unstructured(Unstructured::Array{std::move(deep), Unstructured("x")});
        } else {
            deep = Unstructured(Unstructured::Map{{"k", std::move(deep)}});
        }
    }
    ASSERT_EQ(deep.depth(), kValueMaxTreeDepth);
    ASSERT_EQ(budgetExcess(Value(deep)), BudgetExcess::None);
    bool done = false;
    onStackOf(kSmallStack, [&] {
        {
            const Unstructured copy = deep; // copy
            EXPECT_TRUE(copy == deep);      // compare
            Unstructured other = copy;
            other = Unstructured(Unstructured::Array{std::move(other)});
            EXPECT_FALSE(other == deep);
        }                    // destroy
        wire::Writer writer; // MessagePack
        encodeWire(writer, deep);
        Unstructured decoded;
        wire::decodeMessage(writer.size(), reinterpret_cast<const std::uint8_t*>(writer.data()),
                            [&](const wire::Object& root) { decodeWire(root, decoded); });
        EXPECT_TRUE(decoded == deep);
        YamlDocument document; // YAML
        document.setRoot(unstructuredToNode(document, deep));
        EXPECT_FALSE(emitYaml(document).bytes.empty());
        EXPECT_FALSE(formatStructure(deep).empty()); // the structure formatter
        done = true;
    });
    EXPECT_TRUE(done);
}

} // namespace
} // namespace kelvo::engine
