#include "Model/KECanvasStateTreeNode.h"

#include <gtest/gtest.h>

namespace {

KECanvasStateModelRef state(std::uint64_t identifier, std::uint64_t parent) {
    return KECanvasStateModel::modelWithName("S" + std::to_string(identifier), identifier, parent, 0, {});
}

TEST(KECanvasStateTreeNode, BuildsChildrenInListOrder) {
    const KECanvasStateModelRef start = KECanvasStateModel::startStateModel();
    EXPECT_EQ(KECanvasStateTreeNode::buildTreeFromStates({}), nullptr);
    EXPECT_TRUE(KECanvasStateTreeNode::buildTreeFromStates({start})->children().empty());

    // B is listed before its parent A; C's parent is in no list position.
    const KECanvasStateTreeNodeRef root = KECanvasStateTreeNode::buildTreeFromStates(
        {start, state(2, 1), state(1, 0), state(3, 9), state(4, 0)});
    EXPECT_EQ(root->description(), "0\n  1\n    2\n  4\n");
    const KECanvasStateTreeNodeRef b = root->findTreeNodeForCanvasState(2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->parent()->state()->identifier(), 1u);
    EXPECT_EQ(b->parent()->parent(), root);
    EXPECT_EQ(root->findTreeNodeForCanvasState(0), root);
    EXPECT_EQ(root->findTreeNodeForCanvasState(3), nullptr);

    // A node keeps its whole tree: its parents stay reachable after the root reference is gone.
    const KECanvasStateTreeNodeRef held =
        KECanvasStateTreeNode::buildTreeFromStates({start, state(1, 0), state(2, 1)})
            ->findTreeNodeForCanvasState(2);
    ASSERT_TRUE(held->parent());
    EXPECT_EQ(held->parent()->state()->identifier(), 1u);
    EXPECT_EQ(held->parent()->parent()->state()->identifier(), 0u);
    EXPECT_EQ(held->parent()->parent()->parent(), nullptr);
}

TEST(KECanvasStateTreeNode, StatesFromDocumentsNeverMakeACycle) {
    const KECanvasStateModelRef start = KECanvasStateModel::startStateModel();
    const struct {
        const char* name;
        std::vector<KECanvasStateModelRef> states;
        std::string description;
    } cases[] = {
        {"a state that is its own parent hangs nowhere", {start, state(5, 5)}, "0\n"},
        {"a repeated identifier is linked once",
         {start, state(5, 0), state(5, 5), state(6, 5)},
         "0\n  5\n    6\n"},
        {"two states that are each other's parent",
         {start, state(7, 8), state(8, 7), state(9, 0)},
         "0\n  9\n"},
    };
    for (const auto& c : cases) {
        const KECanvasStateTreeNodeRef root = KECanvasStateTreeNode::buildTreeFromStates(c.states);
        EXPECT_EQ(root->description(), c.description) << c.name;
        EXPECT_EQ(root->findTreeNodeForCanvasState(12345), nullptr) << c.name;
    }
}

TEST(KECanvasStateTreeNode, EqualityComparesParentsByIdentity) {
    const KECanvasStateModelRef start = KECanvasStateModel::startStateModel();
    const std::vector<KECanvasStateModelRef> states{start, state(1, 0)};
    EXPECT_FALSE(KECanvasStateTreeNode::isEqual(KECanvasStateTreeNode::buildTreeFromStates(states),
                                                KECanvasStateTreeNode::buildTreeFromStates(states)));
    EXPECT_TRUE(KECanvasStateTreeNode::isEqual(KECanvasStateTreeNode::buildTreeFromStates({start}),
                                               KECanvasStateTreeNode::buildTreeFromStates({start})));
    const KECanvasStateTreeNodeRef root = KECanvasStateTreeNode::buildTreeFromStates(states);
    EXPECT_TRUE(KECanvasStateTreeNode::isEqual(root, root));
    EXPECT_FALSE(KECanvasStateTreeNode::isEqual(root, nullptr));
}

TEST(KECanvasStateTreeNode, DescriptionIndentsByTwoSpacesPerLevel) {
    const KECanvasStateTreeNodeRef root = KECanvasStateTreeNode::buildTreeFromStates(
        {KECanvasStateModel::startStateModel(), state(10, 0), state(20, 0), state(30, 20)});
    EXPECT_EQ(root->description(), "0\n  10\n  20\n    30\n");
}

} // namespace
