#include "Engine/graph/diff.h"

#include "Engine/composition.h"
#include "Engine/graph/builders.h"
#include "Engine/graph/patch_visitor.h"
#include "Engine/resource/resource_manager.h"
#include "test_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::makeNode;
using testing::makePatch;
using testing::wire;

using Ids = std::vector<std::uint64_t>;
using Connections = std::vector<Connection>;

// Root 1 holding group 2 (holding 4 and 5, 4 feeding 5) and node 3, with 2 feeding 3.
Patch tree() {
    const Patch group = makePatch({.id = 2,
                                   .inputs = {testing::makePort(21)},
                                   .outputs = {testing::makePort(22)},
                                   .subpatches = {makeNode(4), makeNode(5)},
                                   .connections = {wire(4, 5)}});
    return makePatch({.id = 1, .subpatches = {group, makeNode(3)}, .connections = {wire(2, 3)}});
}

Patch withChild(const Patch& parent, std::size_t index, Patch child) {
    PatchBuilder builder(parent);
    builder.subpatches[index] = std::move(child);
    return builder.build();
}

TEST(Diff, EqualTreesGiveNothing) {
    const GraphDiff result = diff(tree(), tree());
    EXPECT_TRUE(result.addedPatches.empty() && result.removedPatches.empty() &&
                result.changedPatches.empty() && result.addedConnections.empty() &&
                result.removedConnections.empty());
}

TEST(Diff, AChangedGrandchildRecordsItsAncestorsFirst) {
    const Patch old = tree();
    Patch renamed = makeNode(5);
    renamed.name = "renamed";
    const Patch changed = withChild(old, 0, withChild(old.subpatches[0], 1, renamed));
    const GraphDiff result = diff(old, changed);
    EXPECT_EQ(result.changedPatches, (Ids{1, 2, 5}));
    EXPECT_TRUE(result.addedPatches.empty() && result.removedPatches.empty());
    EXPECT_TRUE(result.addedConnections.empty() && result.removedConnections.empty());
}

TEST(Diff, RemovingASubpatchRecordsItAndItsConnections) {
    const Patch old = tree();
    PatchBuilder builder(old);
    builder.deleteSubpatch(3);
    const GraphDiff result = diff(old, builder.build());
    EXPECT_EQ(result.removedPatches, (Ids{3}));
    EXPECT_EQ(result.removedConnections, (Connections{wire(2, 3)}));
    EXPECT_EQ(result.changedPatches, (Ids{1}));
    EXPECT_TRUE(result.addedPatches.empty() && result.addedConnections.empty());
}

TEST(Diff, AddingASubpatchRecordsOnlyItsOwnId) {
    const Patch old = tree();
    PatchBuilder builder(old);
    builder.subpatches.push_back(makePatch({.id = 6, .subpatches = {makeNode(7)}}));
    builder.connections.push_back(wire(3, 6));
    const GraphDiff result = diff(old, builder.build());
    EXPECT_EQ(result.addedPatches, (Ids{6}));
    EXPECT_EQ(result.addedConnections, (Connections{wire(3, 6)}));
    EXPECT_TRUE(result.removedPatches.empty() && result.removedConnections.empty());
}

TEST(Diff, ReorderingSubpatchesOnlyChangesTheParent) {
    const Patch old = tree();
    PatchBuilder builder(old);
    std::swap(builder.subpatches[0], builder.subpatches[1]);
    const GraphDiff result = diff(old, builder.build());
    EXPECT_EQ(result.changedPatches, (Ids{1}));
    EXPECT_TRUE(result.addedPatches.empty() && result.removedPatches.empty());
    EXPECT_TRUE(result.addedConnections.empty() && result.removedConnections.empty());
}

TEST(Diff, ChangesInSeveralSubtreesKeepTheWalkOrder) {
    // Group 2 loses 4 and gains 8; node 3 is renamed.
    const Patch old = tree();
    PatchBuilder group(old.subpatches[0]);
    group.deleteSubpatch(4);
    group.subpatches.push_back(makeNode(8));
    Patch renamed = makeNode(3);
    renamed.name = "renamed";
    const Patch changed = withChild(withChild(old, 0, group.build()), 1, renamed);
    const GraphDiff result = diff(old, changed);
    EXPECT_EQ(result.changedPatches, (Ids{1, 2, 3}));
    EXPECT_EQ(result.removedPatches, (Ids{4}));
    EXPECT_EQ(result.addedPatches, (Ids{8}));
    EXPECT_EQ(result.removedConnections, (Connections{wire(4, 5)}));
}

TEST(Diff, RootsWithDifferentIdsAreComparedAsOnePatch) {
    Patch other = tree();
    other.identifier = 9;
    const GraphDiff result = diff(tree(), other);
    EXPECT_EQ(result.changedPatches, (Ids{1}));
    EXPECT_TRUE(result.addedPatches.empty() && result.removedPatches.empty());
}

class NullStore : public IResourceManager {
  public:
    void addResource(std::uint64_t, std::shared_ptr<const Resource>) override {}
    std::shared_ptr<const Resource> findResource(std::uint64_t) const override { return nullptr; }
};

class Recorder : public PatchVisitor {
  public:
    std::vector<std::string> visits;
    void visitPatch(const Composition&, const Patch& patch) override {
        visits.push_back("patch " + std::to_string(patch.identifier));
    }
    void visitConnection(const Composition&, const Connection& connection) override {
        visits.push_back("connection " + std::to_string(connection.fromPatch));
    }
};

TEST(PatchVisitor, VisitsTheRootsDirectSubpatchesThenItsConnections) {
    Composition composition(std::make_unique<NullStore>());
    composition.setRootPatch(tree());
    Recorder recorder;
    naiveTraverseComposition(composition, recorder);
    EXPECT_EQ(recorder.visits, (std::vector<std::string>{"patch 2", "patch 3", "connection 2"}));
}

} // namespace
} // namespace kelvo::engine
