// The layer drop rules: the whole table of a list with a mask, masked layers and an expanded group, and the
// searches the rules stand on.

#include "LayerHierarchy/KELayerDropInfo.h"

#include "LayerHierarchy/KELayerSelection.h"

#include "Model/KEPatchModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Node = KELayerHierarchyModelRef;

Node node(std::uint64_t identifier, std::optional<KELayerHierarchyList> sublayers = std::nullopt,
          std::optional<KELayerHierarchyList> masked = std::nullopt) {
    return KELayerHierarchyModel::modelWithIdentifier(identifier, std::move(sublayers), std::move(masked));
}

KEPatchModelRef layer(std::uint64_t identifier, bool group = false) {
    return KEPatchModel::modelWithIdentifier(identifier, 0, group ? "builtin.layer.layer" : "builtin.layer.rectangle",
                                             KEPatchType::Layer, "L" + std::to_string(identifier), {}, {}, {}, nullptr,
                                             {}, nullptr);
}

enum : std::uint64_t { F = 1, C = 2, D = 3, M = 4, G = 5, A = 6, B = 7, E = 8 };

// Rows: 0 root; 1 F; 2 C (masked); 3 D (masked); 4 M, the mask of C and D; 5 G, an expanded group; 6 A; 7 B; 8 E.
struct Table {
    KELayerRowList rows;
    Node tree;
};

Table makeTable(bool withF = true) {
    Table table;
    table.rows.push_back(KELayerRowModel::modelWithPatch(nullptr, false, false, 0, 0));
    if (withF) {
        table.rows.push_back(KELayerRowModel::modelWithPatch(layer(F), false, false, 1, 0));
    }
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(C), true, false, 2, 1));
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(D), true, false, 2, 1));
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(M), false, true, 1, 0));
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(G, true), false, false, 1, 0));
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(A), false, false, 2, 0));
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(B), false, false, 2, 0));
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(E), false, false, 1, 0));
    // Lists run bottom-most first.
    KELayerHierarchyList top{node(E), node(G, KELayerHierarchyList{node(B), node(A)}),
                             node(M, std::nullopt, KELayerHierarchyList{node(D), node(C)})};
    if (withF) {
        top.push_back(node(F));
    }
    table.tree = node(0, top);
    return table;
}

struct DropCase {
    const char* name;
    bool withF;
    std::uint64_t index;
    std::int64_t proposedIndent;
    KELayerDropInfo expected;
};

constexpr std::int64_t kNone = KERowNotFound;

const DropCase kDropCases[] = {
    {"below root, far left", true, 0, -3, {0, 1, 0, 0, false}},
    {"below root, deep", true, 0, 4, {0, 1, 0, 0, false}},
    {"below F, left: F's sibling", true, 1, 0, {1, 1, 0, 0, false}},
    {"below F, negative indent", true, 1, -2, {1, 1, 0, 0, false}},
    {"below F, right: topmost masked layer of M", true, 1, 1, {1, 1, 0, M, true}},
    {"below F, far right", true, 1, 5, {1, 1, 0, M, true}},
    {"below C", true, 2, 0, {2, 1, 0, M, true}},
    {"below C, deep", true, 2, 3, {2, 1, 0, M, true}},
    {"below D", true, 3, 1, {3, 1, 0, M, true}},
    {"below M", true, 4, 0, {4, 1, 0, 0, false}},
    {"below M, deep", true, 4, 3, {4, 1, 0, 0, false}},
    {"below G: its first child", true, 5, 0, {5, 2, G, 0, false}},
    {"below G, deep", true, 5, 4, {5, 2, G, 0, false}},
    {"below A", true, 6, 0, {6, 2, G, 0, false}},
    {"below B, left: between G's run and E", true, 7, 0, {7, 1, 0, 0, false}},
    {"below B, right: G's bottom child", true, 7, 1, {7, 2, G, 0, false}},
    {"below E, the last row", true, 8, 0, {8, 1, 0, 0, false}},
    {"below E, deep", true, 8, 3, {8, 1, 0, 0, false}},
    {"at the row count", true, 9, 0, {kNone, 1, 0, 0, false}},
    {"past the row count", true, 40, 0, {kNone, 1, 0, 0, false}},
    {"without F: below root, left", false, 0, 0, {0, 1, 0, 0, false}},
    {"without F: below root, right", false, 0, 1, {0, 1, 0, M, true}},
    {"without F: below B, a mask higher up is never proposed", false, 6, 1, {6, 2, G, 0, false}},
};

class DropRules : public testing::TestWithParam<DropCase> {};

TEST_P(DropRules, ProposeTheTableDrop) {
    const DropCase& c = GetParam();
    const Table table = makeTable(c.withF);
    const KELayerDropInfo drop =
        KELayerDropInfoUtils::dropFromInsertionIndex(c.index, table.rows, table.tree, c.proposedIndent);
    EXPECT_EQ(drop.index, c.expected.index);
    EXPECT_EQ(drop.indent, c.expected.indent);
    EXPECT_EQ(drop.parent, c.expected.parent);
    EXPECT_EQ(drop.mask, c.expected.mask);
    EXPECT_EQ(drop.asMask, c.expected.asMask);
}

INSTANTIATE_TEST_SUITE_P(Table, DropRules, testing::ValuesIn(kDropCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

TEST(KELayerDropInfo, ItemMissingFromTheTreeGivesNoDrop) {
    Table table = makeTable();
    table.rows.push_back(KELayerRowModel::modelWithPatch(layer(99), false, false, 1, 0));
    const KELayerDropInfo drop = KELayerDropInfoUtils::dropFromInsertionIndex(9, table.rows, table.tree, 0);
    EXPECT_EQ(drop, KELayerDropInfo::noDrop());
    EXPECT_FALSE(KELayerDropInfoUtils::possibleParentsOfInsertionBelowItem(table.rows[9], table.tree, table.rows));
}

TEST(KELayerDropInfo, ItemNotAmongTheRowsHasNoParents) {
    const Table table = makeTable();
    const auto stranger = KELayerRowModel::modelWithPatch(layer(F), false, false, 1, 0);
    const auto parents = KELayerDropInfoUtils::possibleParentsOfInsertionBelowItem(stranger, table.tree, table.rows);
    ASSERT_TRUE(parents);
    EXPECT_TRUE(parents->empty());
}

TEST(KELayerDropInfo, ParentsBelowTheLastChildOfAGroupRunDeepestFirst) {
    const Table table = makeTable();
    const auto parents = KELayerDropInfoUtils::possibleParentsOfInsertionBelowItem(table.rows[7], table.tree, table.rows);
    ASSERT_TRUE(parents);
    ASSERT_EQ(parents->size(), 2u);
    EXPECT_EQ((*parents)[0]->identifier(), G);
    EXPECT_EQ((*parents)[1]->identifier(), 0u);
}

TEST(KELayerDropInfo, GroupRunReachesOverTheMaskedRowsOfAFollowingMask) {
    // root; G (group, level 1); A (2); C (masked, 2); M (mask, 1).
    KELayerRowList rows{KELayerRowModel::modelWithPatch(nullptr, false, false, 0, 0),
                        KELayerRowModel::modelWithPatch(layer(G, true), false, false, 1, 0),
                        KELayerRowModel::modelWithPatch(layer(A), false, false, 2, 0),
                        KELayerRowModel::modelWithPatch(layer(C), true, false, 2, 1),
                        KELayerRowModel::modelWithPatch(layer(M), false, true, 1, 0)};
    const Node tree = node(0, KELayerHierarchyList{node(M, std::nullopt, KELayerHierarchyList{node(C)}),
                                                   node(G, KELayerHierarchyList{node(A)})});
    EXPECT_EQ(KELayerDropInfoUtils::lastIndexOfDescendentsOfModel(rows[1], rows), 3);
    const auto parents = KELayerDropInfoUtils::possibleParentsOfInsertionBelowItem(rows[2], tree, rows);
    ASSERT_TRUE(parents);
    ASSERT_EQ(parents->size(), 1u);
    EXPECT_EQ(parents->front()->identifier(), G);
}

TEST(KELayerDropInfo, TopOfMasksFlagIsSetAboveTheFirstMaskedLayerAndNeverCleared) {
    const Table table = makeTable();
    bool flag = false;
    EXPECT_EQ(KELayerDropInfoUtils::possibleMaskOfInsertionBelowItem(table.rows[1], 1, table.tree, table.rows, &flag)
                  ->identifier(),
              M);
    EXPECT_TRUE(flag);
    flag = true;
    EXPECT_EQ(KELayerDropInfoUtils::possibleMaskOfInsertionBelowItem(table.rows[4], 1, table.tree, table.rows, &flag),
              nullptr);
    EXPECT_TRUE(flag);
    bool untouched = false;
    EXPECT_EQ(KELayerDropInfoUtils::possibleMaskOfInsertionBelowItem(table.rows[8], 1, table.tree, table.rows,
                                                                     &untouched),
              nullptr);
    EXPECT_FALSE(untouched);
}

TEST(KELayerDropInfo, SearchesFollowTheStatedOrder) {
    const Table table = makeTable();
    EXPECT_EQ(KELayerDropInfoUtils::findLayer(C, table.tree)->identifier(), C);
    EXPECT_EQ(KELayerDropInfoUtils::findLayer(77, table.tree), nullptr);
    EXPECT_EQ(KELayerDropInfoUtils::parentOfLayer(C, table.tree)->identifier(), M);
    EXPECT_EQ(KELayerDropInfoUtils::parentOfLayer(A, table.tree)->identifier(), G);
    EXPECT_EQ(KELayerDropInfoUtils::parentOfLayer(G, table.tree)->identifier(), 0u);
    EXPECT_EQ(KELayerDropInfoUtils::parentOfLayer(0, table.tree), nullptr);
    EXPECT_EQ(KELayerDropInfoUtils::findRowModelWithIdentifier(E, table.rows), table.rows[8]);
    EXPECT_EQ(KELayerDropInfoUtils::lastIndexOfDescendentsOfModel(table.rows[0], table.rows), 8);
    EXPECT_EQ(KELayerDropInfoUtils::lastIndexOfDescendentsOfModel(table.rows[5], table.rows), 7);
    // By levels alone, the masked rows of the mask below F count as F's run.
    EXPECT_EQ(KELayerDropInfoUtils::lastIndexOfDescendentsOfModel(table.rows[1], table.rows), 3);
    EXPECT_EQ(KELayerDropInfoUtils::lastIndexOfDescendentsOfModel(table.rows[8], table.rows), 8);
    const auto stranger = KELayerRowModel::modelWithPatch(layer(F), false, false, 1, 0);
    EXPECT_EQ(KELayerDropInfoUtils::lastIndexOfDescendentsOfModel(stranger, table.rows), KERowNotFound);
}

TEST(KELayerDropInfo, DropsDifferingInAnyOneFieldAreNotEqual) {
    const KELayerDropInfo base{3, 2, 5, 0, false};
    EXPECT_TRUE(KELayerDropInfoIsEqual(base, base));
    for (const KELayerDropInfo& other :
         {KELayerDropInfo{4, 2, 5, 0, false}, KELayerDropInfo{3, 1, 5, 0, false}, KELayerDropInfo{3, 2, 6, 0, false},
          KELayerDropInfo{3, 2, 5, 1, false}, KELayerDropInfo{3, 2, 5, 0, true}}) {
        EXPECT_FALSE(KELayerDropInfoIsEqual(base, other));
    }
}

// ======== Selection rule

struct SelectionCase {
    const char* name;
    std::uint64_t clicked;
    KEIdentifierList old;
    KELayerSelectionModifiers modifiers;
    KEIdentifierList expected;
};

const SelectionCase kSelectionCases[] = {
    {"click replaces", 4, {2, 3}, {}, {4}},
    {"shift extends down from the anchor", 5, {2}, {true, false}, {2, 3, 4, 5}},
    {"shift extends up from the anchor", 1, {3}, {true, false}, {3, 1, 2}},
    {"shift keeps the anchor of a run", 2, {4, 5}, {true, false}, {4, 2, 3}},
    {"shift without selection selects the row", 3, {}, {true, false}, {3}},
    {"control adds", 5, {2}, {false, true}, {2, 5}},
    {"control removes", 2, {2, 5}, {false, true}, {5}},
    {"control removes the last", 2, {2}, {false, true}, {}},
    {"a layer not among the rows replaces", 99, {2}, {true, false}, {99}},
};

class SelectionRule : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionRule, GivesTheOrderedSelection) {
    const SelectionCase& c = GetParam();
    EXPECT_EQ(KEModifiedContiguousSelection({1, 2, 3, 4, 5}, c.clicked, c.old, c.modifiers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SelectionRule, testing::ValuesIn(kSelectionCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

} // namespace
