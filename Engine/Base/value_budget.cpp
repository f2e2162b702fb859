#include "Base/value_budget.h"

#include <algorithm>

namespace kelvo::engine {

void TreeTally::add(std::uint64_t nodes, std::uint32_t depth) {
    nodes_ += nodes;
    depth_ = std::max(depth_, depth + 1);
}

void TreeTally::add(const Unstructured& child) {
    add(child.nodeCount(), child.depth());
}

void TreeTally::add(const Value& value) {
    if (const Unstructured* tree = value.asTree()) {
        add(*tree);
    } else if (value.asText() != nullptr) {
        add(budgetWeight(value), 0);
    } else {
        // A vector becomes a map of up to four numbers; every other kind one node.
        const Type type = value.type();
        const bool vector = type == TypeVec2 || type == TypeVec3 || type == TypeVec4;
        add(vector ? 5 : 1, vector ? 1 : 0);
    }
}

BudgetExcess TreeTally::excess() const {
    if (nodes_ > kValueMaxTreeNodes) {
        return BudgetExcess::TreeNodes;
    }
    return depth_ > kValueMaxTreeDepth ? BudgetExcess::TreeDepth : BudgetExcess::None;
}

std::string describeBudgetExcess(BudgetExcess excess) {
    switch (excess) {
    case BudgetExcess::TreeNodes:
        return "a tree of more than " + std::to_string(kValueMaxTreeNodes) + " nodes";
    case BudgetExcess::TreeDepth:
        return "a tree nested deeper than " + std::to_string(kValueMaxTreeDepth) + " levels";
    case BudgetExcess::TextLength:
        return "a text longer than " + std::to_string(kValueMaxTextLength) + " bytes";
    case BudgetExcess::OutputNodes:
        return "trees and texts of more than " + std::to_string(kValueMaxTreeNodes) + " nodes on one output";
    case BudgetExcess::LoopElements:
        return "loops of more than " + std::to_string(kFrameMaxLoopElements) + " elements in one frame";
    case BudgetExcess::None:
        break;
    }
    return "nothing past the budget";
}

std::string_view cutTextToLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // Back off the continuation bytes (10xxxxxx) of a sequence the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace kelvo::engine
