// KRLayerTree: one frame's render hierarchy laid out on the screen by the rules of geometry.h, ready to
// be drawn, hit-tested and measured.
//
// Nodes are kept in one array in the order a lookup by layer id searches the hierarchy: a node, then its
// sublayers' subtrees in order, then its masked layers' subtrees. Node 0 is the screen: the hierarchy's
// root record stands for it whatever its own fields say, and layer id 0 names it.
//
// Masks: a node that has masked layers is a mask. It is not drawn itself; its own content and its
// sublayers make an alpha mask through which its masked layers are drawn, at the place where the mask
// stands among its siblings. Masked layers are placed in the same parent content as their mask (they
// were its siblings before they were masked), but their parent in the tree, and their first ancestor,
// is the mask.
//
// Hit tests walk the nodes from the top-most drawn down. A node is hit where its own content lies: the
// frame's rectangle for most kinds, the filled path or the stroke for a shape, the parent's content for
// colour fills, gradients and blurs. Sublayers lie above their parent, later siblings above earlier
// ones, and a masked layer is hit only where its mask's content lies. The screen is never hit. Hit tests
// for touches skip layers whose opacity is 0.01 or less together with everything inside them, as a
// device does; hit tests for editing do not.
//
// A tree holds its hierarchy and never changes after it is built, so it may be read from any number of
// threads. Lookups by layer id go through an index (every instance of a layer, in lookup order), made on
// the first lookup or ahead of it by indexLayers; asking for many layers then costs in proportion to them,
// not to them times the tree.

#pragma once

#include "Viewforge/geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kelvo::engine {
struct RenderLayerHierarchy;
struct RenderLayer;
enum class RenderLayerType : std::uint8_t;
} // namespace kelvo::engine

namespace kelvo::viewforge {

// One layer instance found by a hit test.
struct KRHitResult {
    std::uint64_t layerId = 0;
    std::uint64_t loopIndex = 0;
    std::uint64_t loopCount = 0;
    bool operator==(const KRHitResult&) const = default;
};

class KRLayerTree {
  public:
    // A mask may itself be masked; it is then a Mask.
    enum class Role : std::uint8_t { Screen, Layer, Mask, Masked };

    struct Node {
        const engine::RenderLayer* layer = nullptr; // into the tree's hierarchy
        std::int32_t parent = -1;                   // the node holding it; -1 for the screen
        Role role = Role::Layer;
        bool coversParent = false; // fills, gradients and blurs: laid over the parent's content
        bool placed = false;       // its map to the screen is finite and invertible: drawn and hit
        bool outlined = false;     // a shape with a path: its content is the path's bounds, not its size
        // The layer's id (0 for the screen) and loop index, kept beside what lookups read so that they need
        // not visit the layer.
        std::uint64_t id = 0;
        std::uint64_t loopIndex = 0;
        KRSize size;               // its content's size: its frame's, or the parent content's
        KRAffine toView;           // from its content's top-left coordinates to output-view points
        std::uint32_t sublayersBegin = 0, sublayersEnd = 0; // into the child list
        std::uint32_t maskedBegin = 0, maskedEnd = 0;
        std::uint32_t subtreeEnd = 0; // the nodes after it up to this index are its descendants
    };

    using LayerTest = std::function<bool(std::uint64_t layerId)>;

    // The screen alone, of no size.
    KRLayerTree();
    KRLayerTree(std::shared_ptr<const engine::RenderLayerHierarchy> hierarchy, KRSize screenSize);
    // The same tree, made from `earlier`: a tree of a hierarchy of the same shape on the same screen whose
    // records differ from `hierarchy`'s at most at the nodes `changed` (ascending). What stands as it stood
    // keeps its placement and the index of its ids; a hierarchy of another shape is laid out whole.
    KRLayerTree(std::shared_ptr<const engine::RenderLayerHierarchy> hierarchy, KRSize screenSize,
                const KRLayerTree& earlier, std::span<const std::uint32_t> changed);

    KRSize screenSize() const { return screenSize_; }
    const engine::RenderLayerHierarchy& hierarchy() const { return *hierarchy_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    std::span<const std::int32_t> sublayers(const Node& node) const {
        return {children_.data() + node.sublayersBegin, children_.data() + node.sublayersEnd};
    }
    std::span<const std::int32_t> maskedLayers(const Node& node) const {
        return {children_.data() + node.maskedBegin, children_.data() + node.maskedEnd};
    }

    // Whether a layer of that kind may stand in the tree (false: none does); the screen's record counts
    // for none.
    bool mayHold(engine::RenderLayerType type) const { return (kinds_ & kindBit(type)) != 0; }

    // Makes the index of layer ids now, if no lookup made it yet: the thread that builds a frame's tree
    // spares the thread that reads it.
    void indexLayers() const;

    // This tree's number, unique in the process.
    std::uint64_t serial() const { return serial_; }
    // For a tree built after `earlier` (the frame before), called before the tree is shared: when both
    // have the same nodes for the same layer instances in the same order, notes which nodes are placed
    // otherwise, so that a reader of the earlier tree need read again only what moved.
    void notePlacementsSince(const KRLayerTree& earlier);
    // Whether this tree was noted against the tree numbered `earlier` and none of `nodes` (node indices;
    // -1 for none) is placed otherwise: then every lookup of those nodes' layers, and every rectangle read
    // of them, answers here as it did there.
    bool nodesPlacedAsIn(std::uint64_t earlier, std::span<const std::int32_t> nodes) const;

    // The first node of that layer instance in lookup order; layer 0 is the screen (node 0).
    std::optional<std::int32_t> find(std::uint64_t layerId, std::uint64_t loopIndex) const;

    // A node's content rectangle in its own top-left coordinates: the frame, or for a shape the bounds of
    // its path and stroke.
    KRRect contentRect(std::int32_t node) const;
    // The bounds of a node's content rectangle on the screen.
    KRRect viewRect(std::int32_t node) const;

    // An output-view point or rectangle in a layer instance's content coordinates; none when the
    // instance is not in the tree or its map cannot be undone.
    std::optional<KRPoint> convertPoint(KRPoint viewPoint, std::uint64_t layerId, std::uint64_t loopIndex) const;
    std::optional<KRRect> convertRect(KRRect viewRect, std::uint64_t layerId, std::uint64_t loopIndex) const;

    // In output-view points: one layer instance's rectangle, or the union of every instance of the given
    // layers; none when nothing of them is drawn.
    std::optional<KRRect> boundingRect(std::uint64_t layerId, std::uint64_t loopIndex) const;
    std::optional<KRRect> boundingRect(std::span<const std::uint64_t> layerIds) const;
    // Each layer's instance of the loop index, as boundingRect gives it, in one pass: a snapping guide
    // comes from each of thousands of siblings.
    std::vector<std::optional<KRRect>> boundingRects(std::span<const std::uint64_t> layerIds,
                                                     std::uint64_t loopIndex) const;
    // The same, with where each layer stood in an earlier tree (its node, or -1) as `places`, which it
    // sets to where each stands in this one. Frame after frame of the same layers, a layer found at its
    // place is read without the index, whose probes are scattered over memory.
    std::vector<std::optional<KRRect>> boundingRects(std::span<const std::uint64_t> layerIds,
                                                     std::uint64_t loopIndex,
                                                     std::vector<std::int32_t>& places) const;

    // Touches: the top-most layer under the point, then those of its ancestors that interaction patches
    // listen to, innermost first. Empty when nothing is hit.
    std::vector<KRHitResult> hitLayerAndInteractiveAncestors(KRPoint viewPoint) const;
    // The pointer: the top-most layer under the point, then every ancestor, innermost first.
    std::vector<KRHitResult> hoveredLayerAndAncestors(KRPoint viewPoint) const;

    // Editing: among the layers inside the instance (parentLayer, loopIndex) (0 for the whole tree), the
    // top-most one under the point whose chain is not empty; its chain is that layer and its ancestors,
    // innermost first, up to and including the parent layer, keeping those that pass the test. Empty
    // when no layer under the point has a passing layer in its chain.
    std::vector<KRHitResult> hitTestForEditing(KRPoint viewPoint, std::uint64_t parentLayer,
                                               std::uint64_t loopIndex, const LayerTest& test) const;
    // One such chain per layer whose screen rectangle meets the rectangle, top-most first, leaving out
    // empty chains and chains that start where an earlier one started.
    std::vector<std::vector<KRHitResult>> hitTestForEditingInRect(KRRect viewRect, std::uint64_t parentLayer,
                                                                  std::uint64_t loopIndex,
                                                                  const LayerTest& test) const;

    // The nodes under the point, top-most first (drawing order reversed), within the subtree of `from`.
    std::vector<std::int32_t> nodesAt(KRPoint viewPoint, std::int32_t from, bool forTouch) const;

  private:
    // A node's own fields (all but its children's ranges) as it stands in that space.
    static Node placedNode(const engine::RenderLayerHierarchy& source, std::int32_t parent, Role role,
                           const KRAffine& spaceToView, KRSize spaceSize);
    std::int32_t addNode(const engine::RenderLayerHierarchy& node, std::int32_t parent, Role role,
                         const KRAffine& spaceToView, KRSize spaceSize);
    // Places the node of `index` and its subtree again, from their records in `sources` (by node).
    void placeAnew(const std::vector<const engine::RenderLayerHierarchy*>& sources, std::int32_t index,
                   Role role, const KRAffine& spaceToView, KRSize spaceSize);
    // The space a node was placed in: its content's map to the view and its size.
    std::pair<KRAffine, KRSize> spaceOf(std::int32_t index) const;
    // Whether a node other than the screen is among its holder's sublayers (else among its masked layers).
    bool isSublayer(std::int32_t index) const;
    // Whether the point lies on the node's own content.
    bool contentContains(std::int32_t node, KRPoint viewPoint) const;
    // Whether the point lies on anything the mask node draws into its mask.
    bool maskContains(std::int32_t mask, KRPoint viewPoint) const;
    void collectAt(std::int32_t node, KRPoint viewPoint, bool forTouch, std::vector<std::int32_t>& found) const;
    // As collectAt, for a node in a list of sublayers or masked layers, where a mask stands for its layers.
    void collectChildAt(std::int32_t child, KRPoint viewPoint, bool forTouch, std::vector<std::int32_t>& found) const;
    KRHitResult resultOf(std::int32_t node) const;
    std::vector<KRHitResult> editingChain(std::int32_t hit, std::int32_t stop, const LayerTest& test) const;

    void indexLayerIds() const;
    // Every node of a layer id, in lookup order.
    std::span<const std::int32_t> nodesOfLayer(std::uint64_t layerId) const;

    static std::uint64_t kindBit(engine::RenderLayerType type) {
        const auto kind = static_cast<unsigned>(type);
        return kind < 63 ? std::uint64_t{1} << kind : std::uint64_t{1} << 63;
    }

    std::shared_ptr<const engine::RenderLayerHierarchy> hierarchy_;
    KRSize screenSize_;
    std::uint64_t kinds_ = 0; // kindBit of every layer's kind but the screen's
    std::uint64_t serial_;
    // What notePlacementsSince found: the earlier tree's number (0: none), and for each node whether it
    // is placed otherwise.
    std::uint64_t placedSince_ = 0;
    std::vector<std::uint8_t> movedSince_;
    std::vector<Node> nodes_;
    std::vector<std::int32_t> children_;
    // The nodes grouped by layer id (the screen under 0), each group in lookup order, and where each
    // id's group lies in that list (an open-addressed table, a power of two long); made once, by the first
    // lookup.
    struct IdSlot {
        std::uint64_t id = 0;
        std::uint32_t begin = 0, end = 0;
        bool used = false;
    };
    // Fibonacci hashing into the table, then the next slots in turn until the id or a free slot.
    std::size_t slotOf(std::uint64_t layerId) const {
        const std::size_t mask = idSlots_.size() - 1;
        std::size_t slot = static_cast<std::size_t>((layerId * 0x9e3779b97f4a7c15ULL) >> (64 - idSlotBits_));
        while (idSlots_[slot].used && idSlots_[slot].id != layerId) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }
    // nodesOfLayer and find, once the index is made.
    std::span<const std::int32_t> indexedNodesOfLayer(std::uint64_t layerId) const {
        const IdSlot& slot = idSlots_[slotOf(layerId)];
        if (!slot.used) {
            return {};
        }
        return {nodesByLayerId_.data() + slot.begin, nodesByLayerId_.data() + slot.end};
    }
    std::optional<std::int32_t> findIndexed(std::uint64_t layerId, std::uint64_t loopIndex) const {
        if (layerId == 0) {
            return 0;
        }
        for (const std::int32_t index : indexedNodesOfLayer(layerId)) {
            if (nodes_[static_cast<std::size_t>(index)].loopIndex == loopIndex) {
                return index;
            }
        }
        return std::nullopt;
    }
    mutable std::once_flag indexed_;
    mutable std::vector<std::int32_t> nodesByLayerId_;
    mutable std::vector<IdSlot> idSlots_;
    mutable int idSlotBits_ = 0;
    // No layer instance (id and loop index) stands on two nodes: a node of that instance is the one
    // lookups answer.
    mutable bool instancesUnique_ = false;
};

} // namespace kelvo::viewforge
