#include "Model/KECanvasStateTreeNode.h"

#include <deque>
#include <unordered_map>
#include <utility>

// The nodes of one tree, at stable addresses.
struct KECanvasStateTreeNode::Storage {
    std::deque<KECanvasStateTreeNode> nodes;
};

KECanvasStateTreeNodeRef KECanvasStateTreeNode::newWithState(KECanvasStateModelRef state) {
    return buildTreeFromStates({std::move(state)});
}

KECanvasStateTreeNode::KECanvasStateTreeNode(Passkey, KECanvasStateModelRef state,
                                             std::weak_ptr<const Storage> tree)
    : state_(std::move(state)), tree_(std::move(tree)) {}

KECanvasStateTreeNodeRef
KECanvasStateTreeNode::buildTreeFromStates(const std::vector<KECanvasStateModelRef>& states) {
    if (states.empty() || !states.front()) {
        return nullptr;
    }
    const auto storage = std::make_shared<Storage>();
    const std::weak_ptr<const Storage> tree = storage;
    const auto make = [&](const KECanvasStateModelRef& state) {
        return &storage->nodes.emplace_back(Passkey{}, state, tree);
    };
    // Links `child` below `parent` unless that would give it a second parent or put a node below itself;
    // stored states may repeat identifiers or name themselves as their parent.
    const auto addChildNode = [](KECanvasStateTreeNode* parent, KECanvasStateTreeNode* child) {
        if (child->parent_) {
            return;
        }
        for (const KECanvasStateTreeNode* above = parent; above; above = above->parent_) {
            if (above == child) {
                return;
            }
        }
        child->parent_ = parent;
        parent->children_.push_back(child);
    };

    const KECanvasStateModelRef& rootState = states.front();
    KECanvasStateTreeNode* root = make(rootState);
    std::unordered_map<std::uint64_t, KECanvasStateTreeNode*> nodes;
    const auto nodeFor = [&](const KECanvasStateModelRef& state) {
        KECanvasStateTreeNode*& node = nodes[state->identifier()];
        if (!node) {
            node = make(state);
        }
        return node;
    };
    for (const KECanvasStateModelRef& state : states) {
        if (state == rootState || !state) {
            continue;
        }
        KECanvasStateTreeNode* node = nodeFor(state);
        for (const KECanvasStateModelRef& candidate : states) {
            if (candidate && candidate->parentStateIdentifier() == state->identifier()) {
                addChildNode(node, nodeFor(candidate));
            }
        }
        if (state->parentStateIdentifier() == rootState->identifier()) {
            addChildNode(root, node);
        }
    }
    return KECanvasStateTreeNodeRef(std::shared_ptr<const Storage>(storage), root);
}

KECanvasStateTreeNodeRef KECanvasStateTreeNode::refTo(const KECanvasStateTreeNode* node) const {
    if (!node) {
        return nullptr;
    }
    // Reached through a reference to a node of this tree, so the tree is alive.
    return KECanvasStateTreeNodeRef(tree_.lock(), node);
}

std::vector<KECanvasStateTreeNodeRef> KECanvasStateTreeNode::children() const {
    std::vector<KECanvasStateTreeNodeRef> children;
    children.reserve(children_.size());
    for (const KECanvasStateTreeNode* child : children_) {
        children.push_back(refTo(child));
    }
    return children;
}

KECanvasStateTreeNodeRef KECanvasStateTreeNode::parent() const {
    return refTo(parent_);
}

const KECanvasStateTreeNode* KECanvasStateTreeNode::find(std::uint64_t identifier) const {
    if (state_ && state_->identifier() == identifier) {
        return this;
    }
    for (const KECanvasStateTreeNode* child : children_) {
        if (const KECanvasStateTreeNode* found = child->find(identifier)) {
            return found;
        }
    }
    return nullptr;
}

KECanvasStateTreeNodeRef KECanvasStateTreeNode::findTreeNodeForCanvasState(std::uint64_t identifier) const {
    return refTo(find(identifier));
}

bool KECanvasStateTreeNode::isEqualToTreeNode(const KECanvasStateTreeNode& other) const {
    if (this == &other) {
        return true;
    }
    if (!KECanvasStateModel::isEqual(state_, other.state_) || children_.size() != other.children_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!children_[i]->isEqualToTreeNode(*other.children_[i])) {
            return false;
        }
    }
    return parent_ == other.parent_;
}

bool KECanvasStateTreeNode::isEqual(const KECanvasStateTreeNodeRef& a, const KECanvasStateTreeNodeRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToTreeNode(*b);
}

std::string KECanvasStateTreeNode::treeNodeDescriptionWithIndent(const std::string& indent) const {
    std::string text = indent + std::to_string(state_ ? state_->identifier() : 0) + "\n";
    for (const KECanvasStateTreeNode* child : children_) {
        text += child->treeNodeDescriptionWithIndent(indent + "  ");
    }
    return text;
}
