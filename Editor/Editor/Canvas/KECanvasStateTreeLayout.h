// The layout of the canvas states as a tree from left to right: the start state's screen first, every
// state's child states in a column to its right, siblings stacked downwards, each subtree as tall as it
// needs. The rule is generic over any tree of measured items, each node with its own padding; the canvas
// gives one state screen per node.
//
// Every node begins a row; a node's children form a column that starts at the node's own row, one column
// pitch (the node's width and horizontal padding) to the right; the row pitch is the parent's height plus
// its vertical padding, and a child whose subtree is taller pushes the next sibling down to the end of that
// subtree. Positions are absolute (they include the origin offset); the layout's size is that of the
// bounding rectangle of all entries, clamped to the size range.
//
// The tree component that lays the states out is memoized with its layout (KECanvasStateTreeComponent):
// an unchanged tree with unchanged items is not laid out again. Its key holds every node's item, padding,
// content key (what its item is made from) and number of children, depth first, so a change of a padding,
// of an item's size or of the tree's shape is never answered with the old layout.

#pragma once

#include "Model/KEGeometry.h"

#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// A minimum and a maximum size; a maximum may be infinite.
struct KECanvasSizeRange {
    KESize minimum;
    KESize maximum;
    KESize clamp(KESize size) const;
    bool operator==(const KECanvasSizeRange&) const = default;
};

struct KETreeComponentNode {
    // The host's key of the node's component, which is also its hash; none for a node without one.
    std::optional<std::uint64_t> component;
    // Space around the component inside the node's slot.
    KEEdgeInsets padding;
    // Top to bottom.
    std::vector<KETreeComponentNode> children;
    // What the component is made from (a hash of its inputs): equal keys give equal components, which
    // measure the same.
    std::uint64_t contentKey = 0;
};

struct KETreeComponentConfig {
    // Where the root node's slot begins.
    KEPoint originOffset;
};

// One laid-out node: where its component goes and the size it measured.
struct KETreeComponentLayoutChild {
    std::optional<std::uint64_t> component;
    KEPoint position;
    KESize size;
    bool operator==(const KETreeComponentLayoutChild&) const = default;
};

struct KETreeComponentLayout {
    KESize size;
    // Depth first: each node, then its children's subtrees in order.
    std::vector<KETreeComponentLayoutChild> children;
    bool operator==(const KETreeComponentLayout&) const = default;
};

// Measures a node's component given the parent size (a dimension that is not known is NaN).
using KETreeComponentMeasure = std::function<KESize(std::uint64_t component, KESize parentSize)>;

namespace KECanvasStateTreeLayout {

// Lays out the subtree of `node` with its slot at `position`, appending its entries to `entries` and
// growing `boundingRect` (a null rectangle to start) by each; answers the subtree's end point.
KEPoint calculateLayoutOfSubTreeFromNode(const KETreeComponentNode& node, KEPoint position,
                                         const KECanvasSizeRange& constrainedSize, KERect& boundingRect,
                                         const KETreeComponentMeasure& measure,
                                         std::vector<KETreeComponentLayoutChild>& entries);

KETreeComponentLayout computeLayoutThatFits(const KETreeComponentNode& root,
                                            const KETreeComponentConfig& config,
                                            const KECanvasSizeRange& range,
                                            const KETreeComponentMeasure& measure);

// The integer-array hash of the component's key (0 without one) followed by each child's hash. Paddings
// are not part of it.
std::uint64_t componentNodeHash(const KETreeComponentNode& node);

// A hash of a list of integers that is the same in every process; order matters.
std::uint64_t integerArrayHash(std::span<const std::uint64_t> values);

} // namespace KECanvasStateTreeLayout

// Everything a tree's layout depends on but the size range, compared member by member.
struct KETreeComponentKey {
    struct Node {
        std::optional<std::uint64_t> component;
        KEEdgeInsets padding;
        std::uint64_t contentKey = 0;
        std::size_t childCount = 0;
        bool operator==(const Node&) const = default;
    };
    KEPoint originOffset;
    // Depth first, each node before its children.
    std::vector<Node> nodes;
    bool operator==(const KETreeComponentKey&) const = default;

    static KETreeComponentKey of(const KETreeComponentNode& root, const KETreeComponentConfig& config);
};
