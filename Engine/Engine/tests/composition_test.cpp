#include "Engine/composition.h"

#include "Engine/evaluator/execution_state.h"
#include "Engine/resource/resource_manager.h"
#include "test_graph.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

namespace kelvo::engine {
namespace {

using testing::connect;
using testing::makeNode;
using testing::makePatch;
using testing::wire;

class FakeResourceManager : public IResourceManager {
  public:
    explicit FakeResourceManager(bool* destroyed) : destroyed_(destroyed) {}
    ~FakeResourceManager() override { *destroyed_ = true; }
    void addResource(std::uint64_t, std::shared_ptr<const Resource>) override {}
    std::shared_ptr<const Resource> findResource(std::uint64_t) const override { return nullptr; }

  private:
    bool* destroyed_;
};

struct CompositionFixture : ::testing::Test {
    bool storeDestroyed = false;
    Composition composition{std::make_unique<FakeResourceManager>(&storeDestroyed)};
    int changes = 0;
    int executions = 0;

    CompositionFixture() {
        composition.addObserver(CompositionEvent::Changed, [this](Composition*) { ++changes; });
        composition.addObserver(CompositionEvent::DidExecute, [this](Composition*) { ++executions; });
    }
};

Patch twoNodes(std::vector<Connection> connections) {
    return makePatch(
        {.id = 1, .subpatches = {makeNode(2), makeNode(3)}, .connections = std::move(connections)});
}

TEST(Composition, OwnsAndDestroysItsResourceStore) {
    bool destroyed = false;
    {
        Composition composition(std::make_unique<FakeResourceManager>(&destroyed));
        EXPECT_NE(composition.resourceManager(), nullptr);
        EXPECT_EQ(composition.id(), 0u);
        EXPECT_EQ(composition.rootPatch().identifier, 0u);
        EXPECT_TRUE(composition.rootEvalPatch().subpatches.empty());
    }
    EXPECT_TRUE(destroyed);
}

TEST_F(CompositionFixture, AnEqualRootChangesNothing) {
    composition.setRootPatch(twoNodes({wire(2, 3)}));
    ASSERT_EQ(changes, 1);
    // A link set in the evaluation copy survives setting an equal root.
    EvalPort& input = composition.rootEvalPatch().subpatches[1].inputs[0];
    input.readsFromBackwardsEdge = true;

    composition.setRootPatch(twoNodes({wire(2, 3)}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(&composition.rootEvalPatch().subpatches[1].inputs[0], &input);
    EXPECT_TRUE(input.readsFromBackwardsEdge);
}

TEST_F(CompositionFixture, TheRootGenerationCountsReplacementsOnly) {
    const std::uint64_t start = composition.rootGeneration();
    composition.setRootPatch(twoNodes({wire(2, 3)}));
    EXPECT_EQ(composition.rootGeneration(), start + 1);
    // Equal roots, stored values and executions leave the root as it is.
    composition.setRootPatch(twoNodes({wire(2, 3)}));
    composition.setValue(2, Value(1.0));
    composition.notifyDidExecute();
    EXPECT_EQ(composition.rootGeneration(), start + 1);
    composition.setRootPatch(twoNodes({wire(3, 2)}));
    EXPECT_EQ(composition.rootGeneration(), start + 2);
}

TEST_F(CompositionFixture, ARootDifferingInOneConnectionIsRebuilt) {
    composition.setRootPatch(twoNodes({wire(2, 3)}));
    const EvalPort* before = &composition.rootEvalPatch().subpatches[1].inputs[0];
    Patch moved = twoNodes({wire(3, 2)});
    composition.setRootPatch(std::move(moved));
    EXPECT_EQ(changes, 2);
    EXPECT_NE(&composition.rootEvalPatch().subpatches[1].inputs[0], before);
    EXPECT_EQ(composition.rootPatch().connections[0], wire(3, 2));
    EXPECT_EQ(composition.rootEvalPatch().identifier, 1u);
}

TEST_F(CompositionFixture, TheEvaluationCopyIsOfTheLatestRootWhenOnlyTheLastIsRead) {
    composition.setRootPatch(twoNodes({wire(2, 3)}));
    composition.setRootPatch(makePatch({.id = 7, .subpatches = {makeNode(8)}}));
    EXPECT_EQ(changes, 2);
    const EvalPatch& root = std::as_const(composition).rootEvalPatch();
    EXPECT_EQ(root.identifier, 7u);
    ASSERT_EQ(root.subpatches.size(), 1u);
    EXPECT_EQ(root.subpatches[0].identifier, 8u);
    // Read again, it is the same copy, with whatever the evaluator linked in it.
    composition.rootEvalPatch().subpatches[0].identifier = 9;
    EXPECT_EQ(composition.rootEvalPatch().subpatches[0].identifier, 9u);
}

TEST_F(CompositionFixture, SetValuesReplacesEveryStoredValue) {
    composition.setValue(2, Value(2.0));
    composition.setValue(3, Value(3.0));
    composition.setValues({{1, Value(1.0)}, {2, Value(20.0)}});
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(composition.values().size(), 2u);
    EXPECT_EQ(composition.getValue(1), Value(1.0));
    EXPECT_EQ(composition.getValue(2), Value(20.0));
    EXPECT_FALSE(composition.getValue(3).has_value());

    composition.setValues({});
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(composition.values().size(), 0u);
}

// Set-values replaces everything the composition stores, but only adds and overwrites in an execution
// state; the same requests leave the two with different contents.
TEST_F(CompositionFixture, SetValuesDiffersBetweenStoredAndExecutionStateValues) {
    ExecutionState state;
    for (const auto& [port, value] : std::map<std::uint64_t, Value>{{2, Value(2.0)}, {3, Value(3.0)}}) {
        composition.setValue(port, value);
        state.setToSingle(port, value);
    }
    const std::map<std::uint64_t, Value> update{{1, Value(1.0)}, {2, Value(20.0)}};
    composition.setValues(update);
    state.setValues(update);

    EXPECT_FALSE(composition.getValue(3).has_value());
    Port port3 = testing::makePort(3);
    EvalPort evalPort3(port3);
    EXPECT_EQ(state.getLoop(evalPort3), (Loop{Value(3.0)}));
    EvalPort evalPort2(testing::makePort(2));
    EXPECT_EQ(state.getLoop(evalPort2), (Loop{Value(20.0)}));
}

TEST_F(CompositionFixture, ClearValueNotifiesAlsoWhenNothingWasStored) {
    composition.clearValue(9);
    EXPECT_EQ(changes, 1);
    composition.setValue(9, Value(1.0));
    composition.clearValue(9);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(composition.getValue(9).has_value());
}

TEST_F(CompositionFixture, ReplaceValueChangesEveryEqualValueSilently) {
    composition.setValue(1, Value::Image(5));
    composition.setValue(2, Value::Image(5));
    composition.setValue(3, Value(1LL));
    composition.setValue(4, Value::Video(5));
    const int before = changes;
    composition.replaceValue(Value::Image(5), Value::Image(6));
    composition.replaceValue(Value(1.0), Value(2.0)); // int 1 is not float 1.0
    EXPECT_EQ(changes, before);
    EXPECT_EQ(composition.getValue(1), Value::Image(6));
    EXPECT_EQ(composition.getValue(2), Value::Image(6));
    EXPECT_EQ(composition.getValue(3), Value(1LL));
    EXPECT_EQ(composition.getValue(4), Value::Video(5));
}

TEST_F(CompositionFixture, ClearValuesAndLibraryPatchesDoNotNotify) {
    composition.setValue(1, Value(1.0));
    const int before = changes;
    composition.clearValues();
    composition.setLibraryPatch(makeNode(4), "lib");
    composition.setLibraryPatch(makeNode(5), "lib");
    EXPECT_EQ(changes, before);
    EXPECT_EQ(composition.values().size(), 0u);
    ASSERT_TRUE(composition.getLibraryPatch("lib").has_value());
    EXPECT_EQ(composition.getLibraryPatch("lib")->identifier, 5u);
    EXPECT_FALSE(composition.getLibraryPatch("other").has_value());
}

TEST_F(CompositionFixture, ValuesViewIsInAscendingPortOrder) {
    composition.setValue(30, Value(3.0));
    composition.setValue(10, Value(1.0));
    composition.setValue(20, Value(2.0));
    std::vector<std::uint64_t> ports;
    for (const auto& [port, value] : composition.values()) {
        ports.push_back(port);
    }
    EXPECT_EQ(ports, (std::vector<std::uint64_t>{10, 20, 30}));
    EXPECT_EQ(composition.setValuesStore()->values().count, 3u);
}

TEST_F(CompositionFixture, NotifyDidExecuteReachesOnlyItsObservers) {
    composition.notifyDidExecute();
    EXPECT_EQ(executions, 1);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace kelvo::engine
