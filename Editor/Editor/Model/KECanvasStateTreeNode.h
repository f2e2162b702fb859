// KECanvasStateTreeNode: one node of the tree of canvas states that the editor builds from the start state
// followed by the stored states of its current patch. The port bindings, the stasis values and the editor
// surfaces search it; nothing changes it once it is built.
//
// The nodes of one tree live in one shared block: holding any node holds the whole tree, so walking up
// through parents from a node found in it is always safe. Stored states come from documents: the build
// never links a node twice or below itself, so what is reachable from the root is always a finite tree.

#pragma once

#include "Model/KECanvasStateModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KECanvasStateTreeNode;
using KECanvasStateTreeNodeRef = std::shared_ptr<const KECanvasStateTreeNode>;

class KECanvasStateTreeNode final {
    struct Passkey {};

  public:
    struct Storage;

    // A tree of one node holding `state`.
    static KECanvasStateTreeNodeRef newWithState(KECanvasStateModelRef state);
    // The tree of a flat list whose first element becomes the root: every other state hangs below the
    // state its parent identifier names, children in list order. A state whose parent is in no list
    // position (and is not the root's identifier) hangs nowhere and is left out with its subtree. None for
    // an empty list.
    static KECanvasStateTreeNodeRef buildTreeFromStates(const std::vector<KECanvasStateModelRef>& states);

    KECanvasStateTreeNode(Passkey, KECanvasStateModelRef state, std::weak_ptr<const Storage> tree);

    const KECanvasStateModelRef& state() const { return state_; }
    // The child nodes, in the order of the flat list.
    std::vector<KECanvasStateTreeNodeRef> children() const;
    std::size_t childCount() const { return children_.size(); }
    // The parent node, or none for the root.
    KECanvasStateTreeNodeRef parent() const;

    // The node whose state has the identifier: this node, then each child's subtree in order, depth first.
    KECanvasStateTreeNodeRef findTreeNodeForCanvasState(std::uint64_t identifier) const;

    // Equal states, element-wise equal children, and the very same parent node (or none on both sides).
    bool isEqualToTreeNode(const KECanvasStateTreeNode& other) const;
    static bool isEqual(const KECanvasStateTreeNodeRef& a, const KECanvasStateTreeNodeRef& b);

    // One line per node, "identifier\n", children indented by two more spaces.
    std::string description() const { return treeNodeDescriptionWithIndent(""); }
    std::string treeNodeDescriptionWithIndent(const std::string& indent) const;

  private:
    KECanvasStateTreeNodeRef refTo(const KECanvasStateTreeNode* node) const;
    const KECanvasStateTreeNode* find(std::uint64_t identifier) const;

    KECanvasStateModelRef state_;
    std::vector<const KECanvasStateTreeNode*> children_;
    const KECanvasStateTreeNode* parent_ = nullptr;
    std::weak_ptr<const Storage> tree_;
};
