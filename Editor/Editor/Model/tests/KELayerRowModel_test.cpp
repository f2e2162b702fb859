#include "Model/KELayerRowModel.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace kemodeltest;

// Every layer patch the trees below name, with an Enable input (tag 1) on each.
KELayerRowModel::PatchesByIdentifier patchesFor(std::initializer_list<std::uint64_t> identifiers) {
    KELayerRowModel::PatchesByIdentifier patches;
    for (std::uint64_t identifier : identifiers) {
        patches[identifier] = makePatch({.identifier = identifier,
                                         .type = KEPatchType::Layer,
                                         .inputs = {makePort({.identifier = identifier * 100, .tag = 1})}});
    }
    return patches;
}

KELayerRowModel::PatchesByIdentifier patchesUpTo(std::uint64_t last) {
    KELayerRowModel::PatchesByIdentifier patches;
    for (std::uint64_t identifier = 1; identifier <= last; ++identifier) {
        patches[identifier] = makePatch({.identifier = identifier, .type = KEPatchType::Layer});
    }
    return patches;
}

// A row as "identifier:level" with "v" for masked and "m" for a mask, for comparing whole lists.
std::string shape(const KELayerRowList& rows) {
    std::string text;
    for (const KELayerRowModelRef& row : rows) {
        text += (text.empty() ? "" : " ") + std::to_string(row->identifier()) + ":" +
                std::to_string(row->indentLevel()) + (row->hasMask() ? "v" : "") + (row->isMask() ? "m" : "");
    }
    return text;
}

KELayerHierarchyModelRef rebuilt(const KELayerRowList& rows) {
    return KELayerRowModel::layerHierarchyFromRowModels(rows);
}

TEST(KELayerRowModel, RowValues) {
    const auto patches = patchesFor({5});
    const KELayerRowModelRef row = KELayerRowModel::modelWithPatch(patches.at(5), true, false, 2, 1);
    EXPECT_EQ(row->identifier(), 5u);
    EXPECT_EQ(row->enablePort(), patches.at(5)->inputs()[0]);
    EXPECT_EQ(row->indentLevelMinusOneIfMask(), 1);
    EXPECT_EQ(row->maskAncestorCountMinusOneIfMask(), 0);
    EXPECT_TRUE(
        KELayerRowModel::isEqual(row, KELayerRowModel::modelWithPatch(patches.at(5), true, true, 2, 1)))
        << "the mask flag takes no part in equality";
    EXPECT_FALSE(
        KELayerRowModel::isEqual(row, KELayerRowModel::modelWithPatch(patches.at(5), false, false, 2, 1)));
    EXPECT_NE(row->description().find(" --v 5>"), std::string::npos) << row->description();
    EXPECT_NE(KELayerRowModel::modelWithPatch(patches.at(5), false, true, 1, 0)->description().find(" -m 5>"),
              std::string::npos);
    const KELayerRowModelRef empty = KELayerRowModel::modelWithPatch(nullptr, false, false, 0, 0);
    EXPECT_EQ(empty->identifier(), 0u);
    EXPECT_EQ(empty->enablePort(), nullptr);
}

TEST(KELayerRowModel, Flattening) {
    const auto patches = patchesFor({1, 2, 3, 4, 5, 6});
    const std::unordered_set<std::uint64_t> noGroups;
    const struct {
        const char* name;
        KELayerHierarchyModelRef tree;
        const std::unordered_set<std::uint64_t>* expanded;
        std::string rows;
    } cases[] = {
        {"no tree: the root row alone", nullptr, nullptr, "0:0"},
        {"sublayers top-most first", layer(0, {layer(1), layer(2)}), nullptr, "0:0 2:1 1:1"},
        {"masked layers before their mask", layer(0, {layer(3, {}, {layer(1), layer(2)})}), nullptr,
         "0:0 2:2v 1:2v 3:1m"},
        {"a group's children one level deeper", layer(0, {layer(4, {layer(1), layer(2)})}), nullptr,
         "0:0 4:1 2:2 1:2"},
        {"a collapsed group hides its children, never its masked layers",
         layer(0, {layer(4, {layer(1)}, {layer(2)})}), &noGroups, "0:0 2:2v 4:1m"},
        {"a node without a patch", layer(0, {layer(77)}), nullptr, "0:0 0:1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape(KELayerRowModel::rowModelsFromLayerHierarchy(c.tree, patches, c.expanded)), c.rows)
            << c.name;
    }
    const KELayerRowList masked =
        KELayerRowModel::rowModelsFromLayerHierarchy(layer(0, {layer(3, {}, {layer(1), layer(2)})}), patches);
    EXPECT_EQ(masked[1]->maskAncestorCount(), 1);
    EXPECT_EQ(masked[1]->indentLevelMinusOneIfMask(), 1);
}

TEST(KELayerRowModel, RebuildingRefusesRowsItCannotRead) {
    const auto patches = patchesFor({1, 2, 3});
    const auto row = [&](std::uint64_t identifier, std::int64_t level, bool masked = false) {
        return KELayerRowModel::modelWithPatch(patches.at(identifier), masked, false, level, masked ? 1 : 0);
    };
    const KELayerRowModelRef root = KELayerRowModel::modelWithPatch(nullptr, false, false, 0, 0);
    KELogCapture log;
    EXPECT_EQ(rebuilt({root, row(1, 1), row(2, 3)}), nullptr);
    EXPECT_EQ(log.count("Cannot construct a layer hierarchy from these models: "), 1u);
    EXPECT_EQ(rebuilt({}), nullptr);
    // A masked row whose mask row is missing.
    EXPECT_EQ(rebuilt({root, row(1, 2, true)}), nullptr);
    // A mask among another mask's masked layers: the rows after it would be lost.
    EXPECT_EQ(rebuilt({root, row(1, 3, true), row(2, 2, true), row(3, 1)}), nullptr);
}

// Random trees in which masks do not nest: a masked layer may hold groups and masks further down, but is
// no mask itself; the root masks nothing; every node has both lists.
KELayerHierarchyModelRef randomTree(std::mt19937_64& random, std::uint64_t& next, int depth, bool maskable) {
    const std::uint64_t identifier = next++;
    KELayerHierarchyList sublayers;
    KELayerHierarchyList masked;
    if (depth < 4) {
        const int children = static_cast<int>(random() % (depth == 0 ? 5 : 3));
        for (int i = 0; i < children; ++i) {
            sublayers.push_back(randomTree(random, next, depth + 1, true));
        }
        if (maskable && depth > 0 && random() % 3 == 0) {
            const int count = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < count; ++i) {
                masked.push_back(randomTree(random, next, depth + 1, false));
            }
        }
    }
    return KELayerHierarchyModel::modelWithIdentifier(depth == 0 ? 0 : identifier, std::move(sublayers),
                                                      std::move(masked));
}

TEST(KELayerRowModel, FlatteningAndRebuildingGivesTheSameTree) {
    std::mt19937_64 random(1443);
    const auto patches = patchesUpTo(400);
    for (int round = 0; round < 300; ++round) {
        std::uint64_t next = 1;
        const KELayerHierarchyModelRef tree = randomTree(random, next, 0, false);
        const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(tree, patches);
        const KELayerHierarchyModelRef back = rebuilt(rows);
        ASSERT_TRUE(KELayerHierarchyModel::isEqual(back, tree))
            << "round " << round << "\n"
            << tree->recursiveDescription() << "rows: " << shape(rows);
    }
}

TEST(KELayerRowModel, InsertingRows) {
    const auto patches = patchesFor({1, 2, 3, 4, 9});
    const KELayerRowList all = KELayerRowModel::rowModelsFromLayerHierarchy(
        layer(0, {layer(1), layer(4, {layer(2), layer(3)})}), patches);
    ASSERT_EQ(shape(all), "0:0 4:1 3:2 2:2 1:1");
    const std::unordered_set<std::uint64_t> collapsed;
    const KELayerRowList shown = KELayerRowModel::rowModelsFromLayerHierarchy(
        layer(0, {layer(1), layer(4, {layer(2), layer(3)})}), patches, &collapsed);
    ASSERT_EQ(shape(shown), "0:0 4:1 1:1");
    const KELayerRowList fresh{KELayerRowModel::modelWithPatch(patches.at(9), false, false, 5, 0)};

    KELogCapture log;
    EXPECT_EQ(KELayerRowModel::rowModelsToInsertRowModels({}, 1, 1, false, shown, all), shown);
    const auto afterCollapsed = KELayerRowModel::rowModelsToInsertRowModels(fresh, 2, 1, false, shown, all);
    ASSERT_TRUE(afterCollapsed);
    EXPECT_EQ(shape(*afterCollapsed), "0:0 4:1 3:2 2:2 9:1 1:1")
        << "after the collapsed group's hidden contents";
    const auto asMask = KELayerRowModel::rowModelsToInsertRowModels(fresh, 1, 1, true, all, all);
    ASSERT_TRUE(asMask);
    EXPECT_EQ(shape(*asMask), "0:0 9:2v 4:1 3:2 2:2 1:1");
    EXPECT_EQ(log.count("mapped:\n("), 2u);
    EXPECT_EQ(log.count("afterInsertion:\n("), 2u);

    const KELayerRowList stranger{KELayerRowModel::modelWithPatch(patches.at(9), false, false, 1, 0)};
    EXPECT_FALSE(KELayerRowModel::rowModelsToInsertRowModels(fresh, 2, 1, false, stranger, all))
        << "the anchor is not among all rows";
    const KELayerRowList mask =
        KELayerRowModel::rowModelsFromLayerHierarchy(layer(9, {}, {layer(3)}), patches);
    EXPECT_FALSE(KELayerRowModel::rowModelsToInsertRowModels(mask, 1, 1, true, all, all))
        << "a mask does not go among masked layers";
}

TEST(KELayerRowModel, InsertingATreeNextToTheFocus) {
    const auto patches = patchesFor({1, 2, 3, 4, 9});
    // Root: 4 masks 2 and 3 (3 top-most); 1 is behind 4.
    const KELayerHierarchyModelRef target = layer(0, {layer(1), layer(4, {}, {layer(2), layer(3)})});
    const KELayerHierarchyModelRef single = layer(9);
    const KELayerHierarchyModelRef merged = layer(0, {layer(9)});
    const struct {
        const char* name;
        KELayerHierarchyModelRef inserted;
        KEEditorFocusRef focus;
        KELayerMergeAction action;
        KELayerHierarchyModelRef expected;
    } cases[] = {
        {"nothing focused: in front of all top-level layers", single, nullptr,
         KELayerMergeAction::SingleLayer, layer(0, {layer(1), layer(4, {}, {layer(2), layer(3)}), layer(9)})},
        {"a masked layer focused: masked by the same mask, in front of it", single,
         KEEditorFocus::layerPatch(2), KELayerMergeAction::SingleLayer,
         layer(0, {layer(1), layer(4, {}, {layer(2), layer(9), layer(3)})})},
        {"a mask focused: its new bottom-most masked layer", single, KEEditorFocus::layerPatch(4),
         KELayerMergeAction::SingleLayer, layer(0, {layer(1), layer(4, {}, {layer(9), layer(2), layer(3)})})},
        {"a tree merged with a mask focused: in front of the whole mask group", merged,
         KEEditorFocus::layerPatch(4), KELayerMergeAction::WholeTree,
         layer(0, {layer(1), layer(4, {}, {layer(2), layer(3)}), layer(9)})},
        {"a plain layer focused", single, KEEditorFocus::layerPatch(1), KELayerMergeAction::SingleLayer,
         layer(0, {layer(1), layer(9), layer(4, {}, {layer(2), layer(3)})})},
    };
    KELogCapture log;
    for (const auto& c : cases) {
        const KELayerHierarchyModelRef result = KELayerHierarchyModel::modelInsertingLayerHierarchy(
            c.inserted, target, c.focus.get(), c.action, patches);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(KELayerHierarchyModel::isEqual(result, c.expected)) << c.name << "\n"
                                                                        << result->recursiveDescription();
    }
}

TEST(KELayerRowModel, ArrangingSiblings) {
    const auto patches = patchesFor({1, 2, 3, 4, 5, 6});
    const auto rowsOf = [&](const KELayerHierarchyModelRef& tree) {
        return KELayerRowModel::rowModelsFromLayerHierarchy(tree, patches);
    };
    const auto pick = [](const KELayerRowList& rows, KEIdentifierList identifiers) {
        KELayerRowList picked;
        for (const KELayerRowModelRef& row : rows) {
            if (std::find(identifiers.begin(), identifiers.end(), row->identifier()) != identifiers.end()) {
                picked.push_back(row);
            }
        }
        return picked;
    };
    using Op = KELayerArrangeOperation;
    const KELayerHierarchyModelRef plain = layer(0, {layer(1), layer(2), layer(3)}); // rows 0 3 2 1
    const struct {
        const char* name;
        KELayerHierarchyModelRef tree;
        KEIdentifierList selected;
        Op operation;
        std::string rows; // empty: the given list itself
    } cases[] = {
        {"bring forward of the front-most sibling moves nothing", plain, {3}, Op::BringForward, ""},
        {"two adjacent siblings move forward together", plain, {2, 1}, Op::BringForward, "0:0 2:1 1:1 3:1"},
        {"the front-most and the one below it stay", plain, {3, 2}, Op::BringForward, ""},
        {"send backward", plain, {3}, Op::SendBackward, "0:0 2:1 3:1 1:1"},
        {"send to back", plain, {3}, Op::SendToBack, "0:0 2:1 1:1 3:1"},
        {"bring to front passes siblings", plain, {1}, Op::BringToFront, "0:0 1:1 3:1 2:1"},
        {"a mask moves with its masked layers",
         layer(0, {layer(6), layer(5, {}, {layer(1), layer(2)})}),
         {5},
         Op::SendBackward,
         "0:0 6:1 2:2v 1:2v 5:1m"},
    };
    for (const auto& c : cases) {
        const KELayerRowList all = rowsOf(c.tree);
        const KELayerRowList arranged =
            KELayerRowModel::rowModelsByArrangingRowModels(pick(all, c.selected), c.operation, all);
        if (c.rows.empty()) {
            EXPECT_EQ(arranged, all) << c.name << ": " << shape(arranged);
        } else {
            EXPECT_EQ(shape(arranged), c.rows) << c.name;
            EXPECT_TRUE(rebuilt(arranged)) << c.name;
        }
    }
}

TEST(KELayerRowModel, BringToFrontStopsAtEachMaskGroup) {
    const auto patches = patchesFor({1, 2, 3, 5, 6});
    // Rows: root, 6, 2v, 1v, 5m, 3 — bring 3 to front twice.
    const KELayerHierarchyModelRef tree = layer(0, {layer(3), layer(5, {}, {layer(1), layer(2)}), layer(6)});
    KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(tree, patches);
    ASSERT_EQ(shape(rows), "0:0 6:1 2:2v 1:2v 5:1m 3:1");
    const auto bringThreeToFront = [&rows] {
        for (const KELayerRowModelRef& row : rows) {
            if (row->identifier() == 3) {
                rows = KELayerRowModel::rowModelsByArrangingRowModels(
                    {row}, KELayerArrangeOperation::BringToFront, rows);
                return;
            }
        }
    };
    bringThreeToFront();
    EXPECT_EQ(shape(rows), "0:0 6:1 3:1 2:2v 1:2v 5:1m");
    bringThreeToFront();
    EXPECT_EQ(shape(rows), "0:0 3:1 6:1 2:2v 1:2v 5:1m");
}

TEST(KELayerRowModel, SendingTheLastChildBackwardMovesItUnderTheNextMask) {
    const auto patches = patchesFor({1, 2, 3, 4, 5});
    // Group 4 holds 3; below the group, mask 5 masks 1 and 2 (2 top-most).
    const KELayerHierarchyModelRef tree =
        layer(0, {layer(5, {}, {layer(1), layer(2)}), layer(4, {layer(3)})});
    const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(tree, patches);
    ASSERT_EQ(shape(rows), "0:0 4:1 3:2 2:2v 1:2v 5:1m");
    const KELayerRowList arranged = KELayerRowModel::rowModelsByArrangingRowModels(
        {rows[2]}, KELayerArrangeOperation::SendBackward, rows);
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(
        rebuilt(arranged), layer(0, {layer(5, {}, {layer(1), layer(3), layer(2)}), layer(4)})));
}

// Property: arranging any row of a random tree keeps every layer: the arranged rows rebuild into a tree
// with the same layers, or the rebuild is refused (never a tree that lost some). Refusals are the moves
// that would put a mask among another mask's masked layers.
TEST(KELayerRowModel, ArrangingKeepsEveryLayer) {
    std::mt19937_64 random(77);
    const auto patches = patchesUpTo(400);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::uint64_t next = 1;
        const KELayerHierarchyModelRef tree = randomTree(random, next, 0, false);
        const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(tree, patches);
        if (rows.size() < 2) {
            continue;
        }
        const KELayerRowModelRef selected = rows[1 + random() % (rows.size() - 1)];
        const auto operation = static_cast<KELayerArrangeOperation>(random() % 4);
        const KELayerRowList arranged =
            KELayerRowModel::rowModelsByArrangingRowModels({selected}, operation, rows);
        ASSERT_EQ(arranged.size(), rows.size());
        KELogCapture quiet;
        const KELayerHierarchyModelRef back = rebuilt(arranged);
        if (!back) {
            ++refused;
            continue;
        }
        EXPECT_EQ(back->identifiersInModel(), tree->identifiersInModel()) << "round " << round;
    }
    EXPECT_LE(refused, 10);
}

TEST(KELayerRowModel, SubtreeCounts) {
    const KELayerHierarchyModelRef node =
        layer(1, {layer(2, {layer(3)}, {layer(4)})}, {layer(5, {layer(6)})});
    EXPECT_EQ(KELayerRowModel::recursiveCountOfHierarchySublayers(*node), 2);
    EXPECT_EQ(KELayerRowModel::recursiveCountOfHierarchyMaskedLayers(*node), 1);
}

} // namespace
