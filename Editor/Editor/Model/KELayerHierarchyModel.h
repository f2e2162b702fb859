// KELayerHierarchyModel: a node of a patch's layer tree. The root (identifier 0) stands for the patch that
// owns the tree and its sublayers are the patch's top-level layers; every other node stands for one layer
// subpatch. Sublayers are the children of a group layer, masked layers are drawn masked by their node;
// both lists run bottom-most first.
//
// Nodes are immutable and shared between trees; every rewrite builds new nodes along the changed paths and
// keeps untouched subtrees. A list may be absent: it behaves as an empty list everywhere except in
// equality, which tells the two apart.

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KEEditorFocus;
class KELayerHierarchyModel;
class KEPatchModel;
using KELayerHierarchyModelRef = std::shared_ptr<const KELayerHierarchyModel>;
using KELayerHierarchyList = std::vector<KELayerHierarchyModelRef>;

// What a tree inserted into another stands for.
enum class KELayerMergeAction : std::uint64_t {
    SingleLayer = 0, // one new layer
    WholeTree = 1,   // the layers of a whole patch's tree
};

class KELayerHierarchyModel final : public std::enable_shared_from_this<KELayerHierarchyModel> {
    struct Passkey {};
    using SharedList = std::shared_ptr<const KELayerHierarchyList>;

  public:
    using Test = std::function<bool(const KELayerHierarchyModel& node)>;

    static KELayerHierarchyModelRef modelWithIdentifier(std::uint64_t identifier,
                                                        std::optional<KELayerHierarchyList> sublayers,
                                                        std::optional<KELayerHierarchyList> maskedLayers);

    KELayerHierarchyModel(Passkey, std::uint64_t identifier, SharedList sublayers, SharedList maskedLayers);

    std::uint64_t identifier() const { return identifier_; }
    // The lists; an absent list reads as empty.
    const KELayerHierarchyList& sublayers() const;
    const KELayerHierarchyList& maskedLayers() const;
    bool hasSublayerList() const { return sublayers_ != nullptr; }
    bool hasMaskedLayerList() const { return maskedLayers_ != nullptr; }

    // ---- Changed copies (new nodes).
    KELayerHierarchyModelRef modelWithIdentifier(std::uint64_t identifier) const;
    KELayerHierarchyModelRef modelWithSublayers(std::optional<KELayerHierarchyList> sublayers) const;
    KELayerHierarchyModelRef modelWithMaskedLayers(std::optional<KELayerHierarchyList> maskedLayers) const;

    // Equal identifiers and each list the same list or element-wise equal; an absent list equals only an
    // absent one.
    bool isEqualToLayerHierarchyModel(const KELayerHierarchyModel& other) const;
    static bool isEqual(const KELayerHierarchyModelRef& a, const KELayerHierarchyModelRef& b);

    // "<KELayerHierarchyModel 0x... id N sublayers M masked>" (the counts only when non-zero).
    std::string description() const;
    // One line per node: masked layers before their mask (marked "v"), sublayers one dash deeper.
    std::string recursiveDescription() const;

    // ---- Searches; none changes the tree.
    // The identifiers of this node and every node below it through both lists.
    std::unordered_set<std::uint64_t> identifiersInModel() const;
    // The first node with the identifier in pre-order: this node, each sublayer's subtree, each masked
    // layer's subtree.
    KELayerHierarchyModelRef find(std::uint64_t identifier) const;
    // The node whose sublayer list holds a node equal to `node`, searched through sublayers only.
    KELayerHierarchyModelRef findParentOf(const KELayerHierarchyModel& node) const;
    // The node whose masked-layer list holds a node equal to `node`, searched through sublayers only.
    KELayerHierarchyModelRef findMaskOf(const KELayerHierarchyModel& node) const;
    KELayerHierarchyModelRef findParentOfLayerWithIdentifier(std::uint64_t identifier) const;
    KELayerHierarchyModelRef findMaskOfLayerWithIdentifier(std::uint64_t identifier) const;

    // ---- Rewrites; this tree is unchanged.
    // The tree without every node the test accepts and all below it; this very node when nothing was
    // removed; none when the test accepts this node or there is no test.
    KELayerHierarchyModelRef hierarchyByRemovingWithTest(const Test& test) const;
    // The accepted nodes with their subtrees, lifted to the nearest accepted ancestor (sublayers into its
    // sublayers, masked layers into its masked layers); a single surviving top node is returned itself.
    // None when nothing passes.
    KELayerHierarchyModelRef filteredModelWithTest(const Test& test) const;
    // Every node with the identifier of `node` (or `identifier`) replaced by `node`, new nodes along every
    // path.
    KELayerHierarchyModelRef hierarchyWithUpdatedHierarchy(const KELayerHierarchyModelRef& node) const;
    KELayerHierarchyModelRef replaceIdentifier(std::uint64_t identifier,
                                               const KELayerHierarchyModelRef& node) const;
    // The tree with every listed group replaced by its sublayers (a group's masked layers are dropped with
    // it). Listing this node's own identifier is a caller's error: logged, and the tree is answered as it is.
    KELayerHierarchyModelRef
    rootHierarchyWithGroupsUngrouped(const std::unordered_set<std::uint64_t>& groups) const;

    // `target` with the layers of `inserted` (its root standing for their patch) placed in front of the first
    // focused layer, or in front of all top-level layers when none is focused; a single new layer joins the
    // mask of a focused masked layer, or becomes a focused mask's new bottom-most masked layer. Works on the
    // rows (KELayerRowModel.cpp); `patchesByIdentifier` holds the patches of both trees. None when the rows
    // cannot take the layers there or cannot be rebuilt into a tree that keeps every layer.
    static KELayerHierarchyModelRef modelInsertingLayerHierarchy(
        const KELayerHierarchyModelRef& inserted, const KELayerHierarchyModelRef& target,
        const KEEditorFocus* focus, KELayerMergeAction mergeAction,
        const std::unordered_map<std::uint64_t, std::shared_ptr<const KEPatchModel>>& patchesByIdentifier);

    // A copy with every non-zero identifier mapped (0 stays 0).
    KELayerHierarchyModelRef
    modelByApplyingIdentifierMap(const std::function<std::uint64_t(std::uint64_t)>& map) const;

  private:
    static KELayerHierarchyModelRef make(std::uint64_t identifier, SharedList sublayers,
                                         SharedList maskedLayers);
    static SharedList share(std::optional<KELayerHierarchyList> list);
    void collect(std::unordered_set<std::uint64_t>& identifiers) const;
    void collectFiltered(const Test& test, KELayerHierarchyList& sublayers,
                         KELayerHierarchyList& masked) const;
    void describe(std::string& text, const std::string& prefix, bool masked) const;

    std::uint64_t identifier_;
    SharedList sublayers_;
    SharedList maskedLayers_;
};
