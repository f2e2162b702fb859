// The value budget: how large the values a composition makes may grow. Compositions come from other
// people, and a structure fed back into itself grows without bound (doubling every frame when a patch reads
// its own output twice), so the engine holds every tree and text a patch writes, and every loop a frame
// writes, to these limits where they are made. They are far above what a real prototype needs.
//
// The checks cost constant time per value: a tree knows its node count and depth (unstructured.h) and a
// text its length. What happens past a limit is the evaluator's choice (evaluator.h): a tree keeps the
// port's previous value, a text is cut to the budget, a frame's loops are cut to what is left of it.

#pragma once

#include "Base/unstructured.h"
#include "Base/value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::engine {

// Nodes of one tree, the tree's own node included, a string node counting one more for every
// Unstructured::kTextBytesPerNode bytes of its text. The trees and texts one output holds over all its
// slices share the same budget, weighing what budgetWeight says.
inline constexpr std::uint32_t kValueMaxTreeNodes = 100'000;
// Levels of nesting in one tree below its root: as deep as the wire's decoder takes (it counts the root
// as the first of kUnstructuredMaxDepth levels), so that every tree a patch makes reaches the editor.
inline constexpr std::uint32_t kValueMaxTreeDepth = kUnstructuredMaxDepth - 1;
// Bytes of one text.
inline constexpr std::size_t kValueMaxTextLength = std::size_t{1} << 20;
// Bytes of one data file. A tree within the node budget holds at most kValueMaxTreeNodes *
// Unstructured::kTextBytesPerNode bytes of text; a data file may be eight times that (its text written as
// escapes, with room for keys and layout). A larger one is taken as past the budget and is not read.
inline constexpr std::uint64_t kDataFileMaxBytes =
    std::uint64_t{8} * kValueMaxTreeNodes * Unstructured::kTextBytesPerNode;
// Elements of every loop the patches of one frame write as a whole (loop-aware kinds such as Loop Over
// Array); a per-slice kind never writes more than its slice count. Four times the longest loop a Loop
// Filter makes (LoopMaxCount squared).
inline constexpr std::size_t kFrameMaxLoopElements = 4'000'000;

// Which limit a value goes past, if any. OutputNodes: the values of one output over its slices together.
enum class BudgetExcess : std::uint8_t { None, TreeNodes, TreeDepth, TextLength, OutputNodes, LoopElements };

// What a value weighs against the node budget of the output that holds it: a tree its node count, a text
// as much as a string node holding it, anything else nothing.
inline std::uint64_t budgetWeight(const Value& value) {
    if (!value.holdsSizedPayload()) {
        return 0;
    }
    if (const Unstructured* tree = value.asTree()) {
        return tree->nodeCount();
    }
    const std::string* text = value.asText();
    return text != nullptr ? 1 + text->size() / Unstructured::kTextBytesPerNode : 0;
}

// The limit `value` goes past; constant time.
inline BudgetExcess budgetExcess(const Value& value) {
    if (!value.holdsSizedPayload()) {
        return BudgetExcess::None;
    }
    if (const Unstructured* tree = value.asTree()) {
        if (tree->nodeCount() > kValueMaxTreeNodes) {
            return BudgetExcess::TreeNodes;
        }
        return tree->depth() > kValueMaxTreeDepth ? BudgetExcess::TreeDepth : BudgetExcess::None;
    }
    const std::string* text = value.asText();
    return text != nullptr && text->size() > kValueMaxTextLength ? BudgetExcess::TextLength
                                                                 : BudgetExcess::None;
}

// Both hold the very same tree or text object (not merely equal ones).
inline bool sharePayload(const Value& a, const Value& b) {
    const Unstructured* tree = a.asTree();
    if (tree != nullptr) {
        return tree == b.asTree();
    }
    const std::string* text = a.asText();
    return text != nullptr && text == b.asText();
}

// The size of a container node a kind is about to build, added up child by child from the children's own
// counts, so that the kind can refuse before it copies anything.
class TreeTally {
  public:
    // One child: a tree.
    void add(const Unstructured& child);
    // One child: the tree form of a Value (Value::asUnstructured).
    void add(const Value& value);
    // One more child of `nodes` nodes whose deepest node lies `depth` levels below it.
    void add(std::uint64_t nodes, std::uint32_t depth);
    BudgetExcess excess() const;

  private:
    std::uint64_t nodes_ = 1;
    std::uint32_t depth_ = 0;
};

// What the limit is, for a log line: "a tree of more than 100000 nodes".
std::string describeBudgetExcess(BudgetExcess excess);

// The longest start of `text` that is at most `maxBytes` long and does not end inside a UTF-8 sequence.
std::string_view cutTextToLength(std::string_view text, std::size_t maxBytes);

} // namespace kelvo::engine
