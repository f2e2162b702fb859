#include "Model/KELayerHierarchyModel.h"

#include "Outcome/KELog.h"
#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using kemodeltest::layer;

bool same(const KELayerHierarchyModelRef& a, const KELayerHierarchyModelRef& b) {
    return KELayerHierarchyModel::isEqual(a, b);
}

// Root 0: group 1 (with 2 and 3), layer 4 masking 5 and 6, layer 7.
KELayerHierarchyModelRef sampleTree() {
    return layer(0, {layer(1, {layer(2), layer(3)}), layer(4, {}, {layer(5), layer(6)}), layer(7)});
}

TEST(KELayerHierarchyModel, EqualityTellsAbsentListsFromEmptyOnes) {
    const auto absent = KELayerHierarchyModel::modelWithIdentifier(3, std::nullopt, std::nullopt);
    const auto empty = KELayerHierarchyModel::modelWithIdentifier(3, KELayerHierarchyList{}, std::nullopt);
    EXPECT_FALSE(absent->isEqualToLayerHierarchyModel(*empty));
    EXPECT_TRUE(absent->sublayers().empty());
    EXPECT_TRUE(sampleTree()->isEqualToLayerHierarchyModel(*sampleTree()));
    EXPECT_FALSE(sampleTree()->isEqualToLayerHierarchyModel(*layer(0, {layer(1)})));
    EXPECT_FALSE(layer(1)->isEqualToLayerHierarchyModel(*layer(2)));
}

TEST(KELayerHierarchyModel, Searches) {
    const KELayerHierarchyModelRef tree = sampleTree();
    EXPECT_EQ(tree->identifiersInModel(), (std::unordered_set<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(tree->find(5)->identifier(), 5u);
    EXPECT_EQ(tree->find(0), tree);
    EXPECT_EQ(tree->find(9), nullptr);

    EXPECT_EQ(tree->findParentOf(*layer(2))->identifier(), 1u);
    EXPECT_EQ(tree->findParentOf(*layer(1, {layer(2), layer(3)})), tree);
    EXPECT_EQ(tree->findMaskOf(*layer(5))->identifier(), 4u);
    EXPECT_EQ(tree->findParentOfLayerWithIdentifier(3)->identifier(), 1u);
    EXPECT_EQ(tree->findParentOfLayerWithIdentifier(5), nullptr) << "a mask is no parent";
    EXPECT_EQ(tree->findMaskOfLayerWithIdentifier(5)->identifier(), 4u);
    EXPECT_EQ(tree->findMaskOfLayerWithIdentifier(2), nullptr);

    // Nodes inside a masked layer's subtree are not reached by the node searches.
    const auto masked = layer(0, {layer(4, {}, {layer(5, {layer(8)})})});
    EXPECT_EQ(masked->findParentOf(*layer(8)), nullptr);
    EXPECT_EQ(masked->findParentOfLayerWithIdentifier(8)->identifier(), 5u);
    // The first occurrence in pre-order wins, sublayers before masked layers.
    const auto twice = layer(0, {layer(4, {}, {layer(9, {}, {})})}, {layer(9, {layer(1)})});
    EXPECT_TRUE(twice->find(9)->sublayers().empty());
}

TEST(KELayerHierarchyModel, RemovalKeepsUntouchedNodes) {
    const KELayerHierarchyModelRef tree = sampleTree();
    EXPECT_EQ(tree->hierarchyByRemovingWithTest([](const KELayerHierarchyModel&) { return false; }), tree);
    EXPECT_EQ(
        tree->hierarchyByRemovingWithTest([](const KELayerHierarchyModel& n) { return n.identifier() == 0; }),
        nullptr);
    EXPECT_EQ(tree->hierarchyByRemovingWithTest(nullptr), nullptr);

    const auto removed =
        tree->hierarchyByRemovingWithTest([](const KELayerHierarchyModel& n) { return n.identifier() == 3; });
    EXPECT_TRUE(
        same(removed, layer(0, {layer(1, {layer(2)}), layer(4, {}, {layer(5), layer(6)}), layer(7)})));
    EXPECT_NE(removed, tree);
    EXPECT_NE(removed->sublayers()[0], tree->sublayers()[0]) << "new nodes along the path";
    EXPECT_EQ(removed->sublayers()[0]->sublayers()[0], tree->sublayers()[0]->sublayers()[0]);
    EXPECT_EQ(removed->sublayers()[1], tree->sublayers()[1]) << "untouched subtrees are shared";
    EXPECT_EQ(removed->sublayers()[2], tree->sublayers()[2]);

    std::vector<std::uint64_t> asked;
    (void)tree->hierarchyByRemovingWithTest([&asked](const KELayerHierarchyModel& n) {
        asked.push_back(n.identifier());
        return n.identifier() == 1;
    });
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{0, 1, 4, 5, 6, 7}))
        << "nothing below an accepted node is asked";
}

TEST(KELayerHierarchyModel, FilteringLiftsSurvivors) {
    const KELayerHierarchyModelRef tree = sampleTree();
    const auto keep = [](std::initializer_list<std::uint64_t> identifiers) {
        std::unordered_set<std::uint64_t> set(identifiers);
        return [set](const KELayerHierarchyModel& n) { return set.contains(n.identifier()); };
    };
    EXPECT_EQ(tree->filteredModelWithTest(keep({7})), tree->sublayers()[2]) << "a single survivor itself";
    EXPECT_TRUE(same(tree->filteredModelWithTest(keep({1, 7})), layer(0, {tree->sublayers()[0], layer(7)})));
    EXPECT_TRUE(same(tree->filteredModelWithTest(keep({2, 5})), layer(0, {layer(2)}, {layer(5)})))
        << "a layer of a rejected group moves into the root's sublayers, a masked layer into its masked "
           "layers";
    EXPECT_EQ(tree->filteredModelWithTest(keep({})), nullptr);
    EXPECT_EQ(tree->filteredModelWithTest(keep({0})), tree);
}

TEST(KELayerHierarchyModel, ReplacementRebuildsEveryPath) {
    const KELayerHierarchyModelRef tree = sampleTree();
    const auto replacement = layer(5, {layer(9)});
    const auto replaced = tree->hierarchyWithUpdatedHierarchy(replacement);
    EXPECT_EQ(replaced->sublayers()[1]->maskedLayers()[0], replacement);
    const auto unchanged = tree->replaceIdentifier(42, layer(42));
    EXPECT_TRUE(same(unchanged, tree));
    EXPECT_NE(unchanged, tree) << "new nodes even when nothing matched";
    EXPECT_EQ(tree->replaceIdentifier(0, replacement), replacement);
}

TEST(KELayerHierarchyModel, UngroupingDissolvesListedGroups) {
    const auto nested = layer(0, {layer(1, {layer(2, {layer(3), layer(4)}), layer(5)}), layer(6)});
    EXPECT_TRUE(same(nested->rootHierarchyWithGroupsUngrouped({1, 2}),
                     layer(0, {layer(3), layer(4), layer(5), layer(6)})));

    // A group that is a mask keeps what it masked in the tree, in its place below its children.
    const auto maskGroup = layer(0, {layer(1, {layer(2)}, {layer(3)}), layer(4)});
    EXPECT_TRUE(
        same(maskGroup->rootHierarchyWithGroupsUngrouped({1}), layer(0, {layer(3), layer(2), layer(4)})));

    KELogCapture log;
    EXPECT_EQ(nested->rootHierarchyWithGroupsUngrouped({0}), nested);
    EXPECT_EQ(log.count("You must have called this with a layer hierarchy that is not the root"), 1u);
}

TEST(KELayerHierarchyModel, Descriptions) {
    const auto tree = layer(0, {layer(5), layer(7, {}, {layer(9)})});
    EXPECT_EQ(tree->recursiveDescription(), "- 0\n-- 5\n--v 9\n-- 7\n");
    EXPECT_NE(tree->description().find(" 0 2 sublayers>"), std::string::npos) << tree->description();
    EXPECT_NE(tree->sublayers()[1]->description().find(" 7 1 masked>"), std::string::npos);
}

TEST(KELayerHierarchyModel, IdentifierMapKeepsTheRoot) {
    const auto mapped = sampleTree()->modelByApplyingIdentifierMap([](std::uint64_t x) { return x + 100; });
    EXPECT_TRUE(same(mapped, layer(0, {layer(101, {layer(102), layer(103)}),
                                       layer(104, {}, {layer(105), layer(106)}), layer(107)})));
}

} // namespace
