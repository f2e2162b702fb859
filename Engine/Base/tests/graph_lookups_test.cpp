#include "Base/graph_lookups.h"

#include "Base/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kelvo::engine {
namespace {

Port port(std::uint64_t identifier, std::uint64_t tag = 0) {
    return Port{.identifier = identifier, .tag = tag, .name = "p" + std::to_string(identifier)};
}

// root 1
//   inputs 100 (tag 0), 101 (tag 1), 102 (tag 1); outputs 110 (tag 5), 111 (tag 5)
//   A 2: inputs 200, 0; outputs 210
//   B 3 (group): inputs 300; outputs 310
//     C 4 (group): inputs 400; outputs 410
//       D 5: inputs 500; outputs 510, 511
//     E 6: inputs 600
// Connections live in the group that holds both ends.
Patch makeTree() {
    const Patch d{.identifier = 5, .inputs = {port(500)}, .outputs = {port(510), port(511)}};
    const Patch c{.identifier = 4,
                  .inputs = {port(400)},
                  .outputs = {port(410)},
                  .connections = {Connection{4, 400, 5, 500}, Connection{5, 510, 4, 410}},
                  .subpatches = {d}};
    const Patch e{.identifier = 6, .inputs = {port(600)}};
    const Patch b{
        .identifier = 3,
        .inputs = {port(300)},
        .outputs = {port(310)},
        .connections = {Connection{3, 300, 4, 400}, Connection{4, 410, 6, 600}, Connection{4, 410, 3, 310}},
        .subpatches = {c, e}};
    const Patch a{.identifier = 2, .inputs = {port(200), port(0)}, .outputs = {port(210)}};
    return Patch{.identifier = 1,
                 .inputs = {port(100, 0), port(101, 1), port(102, 1)},
                 .outputs = {port(110, 5), port(111, 5)},
                 .connections =
                     {
                         Connection{1, 100, 2, 200},
                         Connection{2, 210, 3, 300},
                         Connection{1, 101, 2, 200}, // a second connection into input 200
                         Connection{2, 210, 3, 300}, // listed twice
                         Connection{3, 310, 1, 110},
                         Connection{2, 210, 1, 111},
                     },
                 .subpatches = {a, b}};
}

struct FindPatchCase {
    const char* name;
    std::uint64_t identifier;
    std::optional<std::uint64_t> found; // the identifier of the patch found, or nothing
};

TEST(FindPatchRecursive, FindsAnyPatchOfTheTreeInBothRecordKinds) {
    const FindPatchCase cases[] = {
        {"zero means no patch", 0, std::nullopt},
        {"the root itself", 1, 1},
        {"a direct child", 3, 3},
        {"two levels down", 4, 4},
        {"three levels down", 5, 5},
        {"a later child's subtree", 6, 6},
        {"unknown", 99, std::nullopt},
    };
    const Patch tree = makeTree();
    EvalPatch evalTree = toEvalPatch(tree);
    const EvalPatch& constEvalTree = evalTree;
    for (const FindPatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Patch* patch = findPatchRecursive(tree, c.identifier);
        const EvalPatch* constEval = findPatchRecursive(constEvalTree, c.identifier);
        EvalPatch* eval = findPatchRecursive(evalTree, c.identifier);
        EXPECT_EQ(eval, constEval);
        if (c.found) {
            ASSERT_NE(patch, nullptr);
            ASSERT_NE(eval, nullptr);
            EXPECT_EQ(patch->identifier, *c.found);
            EXPECT_EQ(eval->identifier, *c.found);
        } else {
            EXPECT_EQ(patch, nullptr);
            EXPECT_EQ(eval, nullptr);
        }
    }
}

TEST(FindPatchRecursive, TestsAWholeRowOfChildrenBeforeDescending) {
    // Identifiers repeat here only to make the search order visible.
    const Patch deep{.identifier = 9, .name = "deep"};
    const Patch first{.identifier = 7, .name = "first", .subpatches = {deep}};
    const Patch second{.identifier = 9, .name = "second"};
    const Patch root{.identifier = 1, .subpatches = {first, second}};
    ASSERT_NE(findPatchRecursive(root, 9), nullptr);
    EXPECT_EQ(findPatchRecursive(root, 9)->name, "second");
    EXPECT_EQ(findPatchRecursive(toEvalPatch(root), 9)->name, "second");

    // Subtrees are searched in list order, and a node's own identifier comes before its children's.
    const Patch third{.identifier = 8, .subpatches = {Patch{.identifier = 9, .name = "later"}}};
    const Patch ordered{.identifier = 1, .subpatches = {first, third}};
    EXPECT_EQ(findPatchRecursive(ordered, 9)->name, "deep");
    const Patch self{.identifier = 9, .name = "self", .subpatches = {second}};
    EXPECT_EQ(findPatchRecursive(self, 9)->name, "self");

    // A node that carries identifier 0 is never found.
    const Patch zero{.identifier = 1, .subpatches = {Patch{.identifier = 0}}};
    EXPECT_EQ(findPatchRecursive(zero, 0), nullptr);
}

struct FindPortCase {
    const char* name;
    std::uint64_t portIdentifier;
    std::optional<std::uint64_t> ownerIdentifier; // the patch whose list holds the port found
};

TEST(FindPort, SearchesThePatchAndItsDirectChildren) {
    const FindPortCase inputCases[] = {
        {"own input", 101, 1},
        {"child's input", 300, 3},
        {"identifier 0 is searched like any other", 0, 2},
        {"grandchild's input", 400, std::nullopt},
        {"an output is no input", 110, std::nullopt},
        {"unknown", 999, std::nullopt},
    };
    const FindPortCase outputCases[] = {
        {"own output", 111, 1},
        {"child's output", 210, 2},
        {"grandchild's output", 410, std::nullopt},
        {"an input is no output", 100, std::nullopt},
    };
    EvalPatch tree = toEvalPatch(makeTree());
    const EvalPatch& constTree = tree;

    const auto owner = [&](const EvalPort* found) -> std::optional<std::uint64_t> {
        for (const EvalPatch* patch : {&constTree, &constTree.subpatches[0], &constTree.subpatches[1]}) {
            for (const auto* list : {&patch->inputs, &patch->outputs}) {
                for (const EvalPort& candidate : *list) {
                    if (&candidate == found) {
                        return patch->identifier;
                    }
                }
            }
        }
        return std::nullopt;
    };
    for (const FindPortCase& c : inputCases) {
        SCOPED_TRACE(c.name);
        const EvalPort* found = findInputPort(constTree, c.portIdentifier);
        EXPECT_EQ(findInputPort(tree, c.portIdentifier), found);
        EXPECT_EQ(found == nullptr, !c.ownerIdentifier.has_value());
        if (found != nullptr) {
            EXPECT_EQ(found->identifier, c.portIdentifier);
            EXPECT_EQ(owner(found), c.ownerIdentifier);
        }
    }
    for (const FindPortCase& c : outputCases) {
        SCOPED_TRACE(c.name);
        const EvalPort* found = findOutputPort(constTree, c.portIdentifier);
        EXPECT_EQ(findOutputPort(tree, c.portIdentifier), found);
        EXPECT_EQ(found == nullptr, !c.ownerIdentifier.has_value());
        if (found != nullptr) {
            EXPECT_EQ(found->identifier, c.portIdentifier);
            EXPECT_EQ(owner(found), c.ownerIdentifier);
        }
    }
}

TEST(FindPort, PrefersThePatchsOwnPortsThenChildrenInOrder) {
    const Patch first{.identifier = 2, .inputs = {port(50)}, .outputs = {port(60)}};
    const Patch second{.identifier = 3, .inputs = {port(50), port(40)}, .outputs = {port(60)}};
    EvalPatch root = toEvalPatch(Patch{.identifier = 1, .inputs = {port(40)}, .subpatches = {first, second}});
    EXPECT_EQ(findInputPort(root, 40), &root.inputs[0]);
    EXPECT_EQ(findInputPort(root, 50), &root.subpatches[0].inputs[0]);
    EXPECT_EQ(findOutputPort(root, 60), &root.subpatches[0].outputs[0]);
}

TEST(PortForTag, GivesTheFirstOwnPortWithTheTag) {
    const Patch tree = makeTree();
    EvalPatch evalTree = toEvalPatch(tree);
    const EvalPatch& constEvalTree = evalTree;

    EXPECT_EQ(inPortForTag(tree, 1), &tree.inputs[1]);
    EXPECT_EQ(inPortForTag(tree, 0), &tree.inputs[0]);
    EXPECT_EQ(inPortForTag(tree, 5), nullptr); // only outputs carry tag 5
    EXPECT_EQ(outPortForTag(tree, 5), &tree.outputs[0]);
    EXPECT_EQ(outPortForTag(tree, 1), nullptr);

    EXPECT_EQ(inPortForTag(evalTree, 1), &evalTree.inputs[1]);
    EXPECT_EQ(inPortForTag(constEvalTree, 1), &constEvalTree.inputs[1]);
    EXPECT_EQ(outPortForTag(evalTree, 5), &evalTree.outputs[0]);
    EXPECT_EQ(outPortForTag(constEvalTree, 5), &constEvalTree.outputs[0]);
    EXPECT_EQ(outPortForTag(constEvalTree, 0), nullptr);

    // Children are not searched.
    const Patch portless{.identifier = 1, .subpatches = {Patch{.identifier = 2, .inputs = {port(20, 3)}}}};
    EXPECT_EQ(inPortForTag(portless, 3), nullptr);
    EXPECT_EQ(inPortForTag(toEvalPatch(portless), 3), nullptr);
}

TEST(FindIncomingConnectionToPort, GivesTheFirstOfThePatchsOwnConnections) {
    const Patch tree = makeTree();
    EXPECT_EQ(findIncomingConnectionToPort(tree, 200), (Connection{1, 100, 2, 200}));
    EXPECT_EQ(findIncomingConnectionToPort(tree, 110), (Connection{3, 310, 1, 110}));
    EXPECT_EQ(findIncomingConnectionToPort(tree, 100), std::nullopt);
    // Connections of children are not searched.
    EXPECT_EQ(findIncomingConnectionToPort(tree, 400), std::nullopt);
    EXPECT_EQ(findIncomingConnectionToPort(tree.subpatches[1], 400), (Connection{3, 300, 4, 400}));
}

TEST(FindConnectionsOfPatch, CollectsThePatchsOwnConnectionsOnce) {
    const Patch tree = makeTree();
    EXPECT_EQ(findOutgoingConnectionsFromPatch(tree, 2),
              (ConnectionSet{Connection{2, 210, 3, 300}, Connection{2, 210, 1, 111}}));
    EXPECT_EQ(findOutgoingConnectionsFromPatch(tree, 1),
              (ConnectionSet{Connection{1, 100, 2, 200}, Connection{1, 101, 2, 200}}));
    EXPECT_EQ(findIncomingConnectionsToPatch(tree, 3), (ConnectionSet{Connection{2, 210, 3, 300}}));
    EXPECT_EQ(findIncomingConnectionsToPatch(tree, 1),
              (ConnectionSet{Connection{3, 310, 1, 110}, Connection{2, 210, 1, 111}}));
    // Patches inside children are not looked at from the root.
    EXPECT_TRUE(findIncomingConnectionsToPatch(tree, 4).empty());
    EXPECT_TRUE(findOutgoingConnectionsFromPatch(tree, 4).empty());
    EXPECT_TRUE(findOutgoingConnectionsFromPatch(tree, 99).empty());
}

struct OutgoingFromPortCase {
    const char* name;
    std::uint64_t portIdentifier;
    ConnectionSet expected;
};

TEST(FindOutgoingConnectionsFromPort, UsesTheConnectionsOfThePortOwnersParent) {
    const OutgoingFromPortCase cases[] = {
        {"output of a direct child", 210, {Connection{2, 210, 3, 300}, Connection{2, 210, 1, 111}}},
        {"output two groups deep", 510, {Connection{5, 510, 4, 410}}},
        {"output of a group inside a group", 410, {Connection{4, 410, 6, 600}, Connection{4, 410, 3, 310}}},
        {"output without connections", 511, {}},
        {"the root's own output", 110, {}},
        {"input port", 200, {}},
        {"group input feeding a child", 300, {}},
        {"unknown", 999, {}},
    };
    const Patch tree = makeTree();
    for (const OutgoingFromPortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findOutgoingConnectionsFromPort(tree, c.portIdentifier), c.expected);
    }
}

TEST(FindOutgoingConnectionsFromPort, TheFirstSubtreeHoldingThePortAnswers) {
    // Port 70 is an output in both subtrees (identifiers repeat only to show the order); the first child's
    // subtree answers, even with an empty set.
    const Patch owner1{.identifier = 5, .outputs = {port(70)}};
    const Patch group1{.identifier = 2, .subpatches = {owner1}};
    const Patch owner2{.identifier = 6, .outputs = {port(70)}};
    const Patch group2{.identifier = 3, .connections = {Connection{6, 70, 6, 71}}, .subpatches = {owner2}};
    const Patch root{.identifier = 1, .subpatches = {group1, group2}};
    EXPECT_TRUE(findOutgoingConnectionsFromPort(root, 70).empty());

    const Patch swapped{.identifier = 1, .subpatches = {group2, group1}};
    EXPECT_EQ(findOutgoingConnectionsFromPort(swapped, 70), (ConnectionSet{Connection{6, 70, 6, 71}}));
}

TEST(GraphLookups, TreeSearchesReachTheDeepestAllowedNesting) {
    // Patch n holds patch n + 1 and the connection leaving its output, port 1000 + n + 1.
    Patch patch{.identifier = kPatchMaxDepth, .outputs = {port(1000 + kPatchMaxDepth)}};
    for (std::uint64_t id = kPatchMaxDepth - 1; id > 0; --id) {
        patch = Patch{.identifier = id,
                      .outputs = {port(1000 + id)},
                      .connections = {Connection{id + 1, 1000 + id + 1, id, 1000 + id}},
                      .subpatches = {patch}};
    }
    const Patch* deepest = findPatchRecursive(patch, kPatchMaxDepth);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->identifier, kPatchMaxDepth);
    EXPECT_EQ(findPatchRecursive(toEvalPatch(patch), kPatchMaxDepth)->identifier, kPatchMaxDepth);
    EXPECT_EQ(findPatchRecursive(patch, kPatchMaxDepth + 1), nullptr);

    const std::uint64_t last = kPatchMaxDepth;
    EXPECT_EQ(findOutgoingConnectionsFromPort(patch, 1000 + last),
              (ConnectionSet{Connection{last, 1000 + last, last - 1, 999 + last}}));
    EXPECT_TRUE(findOutgoingConnectionsFromPort(patch, 1).empty());
}

} // namespace
} // namespace kelvo::engine
