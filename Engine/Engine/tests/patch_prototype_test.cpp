#include "Engine/evaluator/patch_prototype.h"

#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

// Overrides nothing but the evaluation.
class MinimalKind : public PatchPrototype {
  public:
    void evaluate(State&) override {}
};

// Overrides only the record.
class NamedKind : public PatchPrototype {
  public:
    void evaluate(State&) override {}
    Patch prototypePatch() override {
        Patch patch;
        patch.name = "Named";
        return patch;
    }
};

class AsyncKind : public AsyncPatchPrototype {
  public:
    void evaluate(State&) override {}
};

bool isEmptyRecord(const Patch& patch) {
    return patch.identifier == 0 && patch.builtin == 0 && patch.prototype.empty() && patch.name.empty() &&
           patch.layerHierarchy == ModelLayer{} && patch.inputs.empty() && patch.outputs.empty() &&
           patch.editorData.empty() && patch.connections.empty() && patch.subpatches.empty();
}

TEST(PatchPrototype, BaseOperationsDescribeAStatelessKindEvaluatedOnChange) {
    MinimalKind kind;
    EXPECT_FALSE(kind.needsEvaluateCaresAboutAnythingOtherThanPortDirtiness());
    EXPECT_FALSE(kind.loopAware());
    EXPECT_EQ(kind.initialState(), nullptr);
    const std::vector<Patch> records = kind.prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(isEmptyRecord(records[0]));
}

TEST(PatchPrototype, PrototypePatchesWrapsTheOverriddenRecord) {
    NamedKind kind;
    const std::vector<Patch> records = kind.prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Named");
}

TEST(PatchPrototype, NullKindNeverEvaluatesAndOffersAnEmptyRecord) {
    EvalPatch patch;
    const RenderLayerHierarchy hierarchy;
    PatchPrototype::State state(nullptr, nullptr, patch, patch, hierarchy, nullptr, nullptr, nullptr,
                                nullptr);
    EXPECT_FALSE(prototypeNull.needsEvaluate(state));
    prototypeNull.evaluate(state);
    EXPECT_TRUE(isEmptyRecord(prototypeNull.prototypePatch()));
    EXPECT_EQ(prototypeNull.prototypePatches().size(), 1u);
}

TEST(OperatorPrototype, BinaryRecordHasTwoTaggedZeroInputsAndVariableInputCount) {
    const Patch patch = PatchPrototype::binary_prototype("Add", 1, Value(0.0), TypeVec4, SubtypeColor,
                                                         TypeVec4, {"Plus"}, {"A"}, {"important"});
    EXPECT_EQ(patch.name, "Add");
    EXPECT_EQ(patch.identifier, 0u);
    EXPECT_EQ(patch.builtin, 0);
    EXPECT_TRUE(patch.prototype.empty());
    ASSERT_EQ(patch.inputs.size(), 2u);
    for (const Port& input : patch.inputs) {
        EXPECT_EQ(input.tag, 0u);
        EXPECT_EQ(input.typeInfo.type, TypeVec4);
        EXPECT_EQ(input.typeInfo.subtype, SubtypeColor);
        // The subtype is not consulted for the default: a plain vec4's zeros, not an opaque colour.
        EXPECT_EQ(input.defaultValue, Value(FloatVec4{0, 0, 0, 0}));
        EXPECT_TRUE(input.editorData.empty());
    }
    ASSERT_EQ(patch.outputs.size(), 1u);
    EXPECT_EQ(patch.outputs[0].tag, 1u);
    EXPECT_EQ(patch.outputs[0].typeInfo.subtype, 0);
    EXPECT_EQ(patch.outputs[0].defaultValue, Value(0.0));

    const Unstructured::Map expectedCount{{"max", Unstructured(32LL)}, {"min", Unstructured(2LL)}};
    ASSERT_EQ(patch.editorData.count("inputCount"), 1u);
    EXPECT_EQ(patch.editorData.at("inputCount"), Unstructured(expectedCount));
    EXPECT_EQ(patch.editorData.count("outputCount"), 0u);
    ASSERT_EQ(patch.editorData.count("libraryInfo"), 1u);
    const Unstructured::Map library = patch.editorData.at("libraryInfo").asMap();
    EXPECT_EQ(library.at("aliases"), Unstructured(Unstructured::Array{Unstructured("Plus")}));
    EXPECT_EQ(library.at("hotkeys"), Unstructured(Unstructured::Array{Unstructured("A")}));
    EXPECT_EQ(library.at("tags"), Unstructured(Unstructured::Array{Unstructured("important")}));
}

TEST(OperatorPrototype, UnaryRecordHasOneInputAndNoInputCount) {
    const Patch patch = PatchPrototype::unary_prototype("Not", 1, Value(false), TypeBoolean, 0, TypeBoolean,
                                                        {"Logic"}, {}, {});
    ASSERT_EQ(patch.inputs.size(), 1u);
    EXPECT_EQ(patch.inputs[0].defaultValue, Value(false));
    ASSERT_EQ(patch.outputs.size(), 1u);
    EXPECT_EQ(patch.outputs[0].defaultValue, Value(false));
    EXPECT_EQ(patch.editorData.count("inputCount"), 0u);
    EXPECT_EQ(patch.editorData.count("libraryInfo"), 1u);
}

TEST(OperatorPrototype, EmptyLibraryListsLeaveNoLibraryInfo) {
    const Patch patch =
        PatchPrototype::binary_prototype("Sub", 1, Value(0.0), TypeFloat, 0, TypeFloat, {}, {}, {});
    EXPECT_EQ(patch.editorData.count("libraryInfo"), 0u);
    EXPECT_EQ(patch.editorData.count("inputCount"), 1u);
}

TEST(AsyncPromise, ResolvingReplacesStateAndValue) {
    AsyncPromise promise;
    EXPECT_EQ(promise.state(), 0);
    EXPECT_TRUE(promise.resolvedValue().empty());
    promise.resolvePromiseWithState(1, boost::any(std::string("done")));
    EXPECT_EQ(promise.state(), 1);
    EXPECT_EQ(boost::any_cast<std::string>(promise.resolvedValue()), "done");
    promise.resolvePromiseWithState(2, boost::any(7));
    EXPECT_EQ(promise.state(), 2);
    EXPECT_EQ(boost::any_cast<int>(promise.resolvedValue()), 7);
}

TEST(AsyncPatchPrototype, PromiseSurvivesOnlyWhenCarriedForward) {
    AsyncKind kind;
    const std::unique_ptr<IPersistent> first = kind.initialState();
    ASSERT_NE(dynamic_cast<AsyncState*>(first.get()), nullptr);
    const std::unique_ptr<IPersistent> second = first->next();

    EvalPatch patch;
    const RenderLayerHierarchy hierarchy;
    PatchPrototype::State frame1(nullptr, nullptr, patch, patch, hierarchy, nullptr, nullptr, first.get(),
                                 second.get());
    EXPECT_EQ(kind.getPromise(frame1), nullptr);
    EXPECT_FALSE(kind.promiseResolved(frame1));
    const std::shared_ptr<AsyncPromise> promise = kind.beginAsyncOperation(frame1);
    ASSERT_NE(promise, nullptr);
    EXPECT_EQ(promise->state(), 0);
    kind.updateStateWithPromise(frame1, promise);

    // The successor of a state that holds a promise starts empty again.
    const std::unique_ptr<IPersistent> third = second->next();
    EXPECT_EQ(static_cast<AsyncState*>(third.get())->promise, nullptr);

    PatchPrototype::State frame2(nullptr, nullptr, patch, patch, hierarchy, nullptr, nullptr, second.get(),
                                 third.get());
    EXPECT_EQ(kind.getPromise(frame2), promise);
    EXPECT_FALSE(kind.promiseResolved(frame2));
    promise->resolvePromiseWithState(1, boost::any(3.5));
    const PatchPrototype::State& readOnly = frame2;
    EXPECT_TRUE(kind.promiseResolved(readOnly));
    kind.finishAsyncOperation(frame2, promise);
    EXPECT_EQ(promise.use_count(), 2); // the caller's and the previous state's
}

TEST(AsyncPatchPrototype, ForeignStatesAreNotMistakenForAsyncOnes) {
    struct Other : IPersistent {
        std::unique_ptr<IPersistent> next() const override { return std::make_unique<Other>(); }
    };
    AsyncKind kind;
    Other previous;
    Other next;
    EvalPatch patch;
    const RenderLayerHierarchy hierarchy;
    PatchPrototype::State state(nullptr, nullptr, patch, patch, hierarchy, nullptr, nullptr, &previous,
                                &next);
    EXPECT_EQ(kind.getPromise(state), nullptr);
    EXPECT_FALSE(kind.promiseResolved(state));
    kind.updateStateWithPromise(state, std::make_shared<AsyncPromise>());
}

} // namespace
} // namespace kelvo::engine
