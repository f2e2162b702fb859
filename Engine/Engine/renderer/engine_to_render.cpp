#include "Engine/renderer/engine_to_render.h"

#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/id_index.h"
#include "Engine/evaluator/patchmap.h"
#include "Engine/renderer/render_layer_fill.h"
#include "Engine/renderer/shared_render_hierarchy.h"

#include "Base/log_sink.h"
#include "Base/patch.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>
#include <string>

namespace kelvo::engine {

namespace {

using Nodes = std::vector<RenderLayerHierarchy>;

// A sane layer tree is at most kPatchMaxDepth deep, and components add a level per nesting; deeper walks
// come only from documents whose components or placeholders name themselves. The bound also keeps the
// hierarchy within the nesting a renderer message may have (two levels per layer).
constexpr std::size_t kMaxWalkDepth = 2 * kPatchMaxDepth;

// Every layer tree node of a sane document is walked, and shown, at most once per slice of one looping
// layer above it; more work than that per patch means a document that expands itself.
constexpr std::size_t kWorkPerPatch = 2 * LoopMaxCount;

bool contains(const std::set<std::uint64_t>& layers, std::uint64_t first, std::uint64_t second) {
    return !layers.empty() && (layers.count(first) != 0 || layers.count(second) != 0);
}

} // namespace

struct RenderHierarchyBuilder::Tables {
    // One binding per layer patch met in this build, found by patch id.
    IdIndex bindingIndex;
    std::vector<LayerBinding> bindings;
    // The placeholder map: placeholder patch id -> the sublayers of the component instance holding it.
    IdIndex placeholderIndex;
    std::vector<const std::vector<ModelLayer>*> placeholderChildren;
    // Components whose own layer tree is being walked.
    std::vector<std::uint64_t> expanding;
    // Masks of a component instance, walked one at a time; one list per walk depth, in a deque so that a
    // deeper walk adding its list leaves the shallower lists where they are.
    std::deque<Nodes> maskScratch;
    // Where each record of the build came from, in the order the records were made (the tree's pre-order:
    // a node, its sublayers, its masked layers): the binding and the slice, kContainer for the root
    // container. `regular` stays true while that order holds and nothing was printed.
    static constexpr std::uint32_t kContainer = IdIndex::npos;
    struct Source {
        std::uint32_t binding = kContainer;
        std::uint32_t slice = 0;
    };
    std::vector<Source> sources;
    bool regular = true;
    // Scratch of the refills between whole builds.
    std::vector<std::uint32_t> refillScratch;
    LayerBinding refillBinding;

    void clear() {
        bindingIndex.clear();
        bindings.clear();
        placeholderIndex.clear();
        placeholderChildren.clear();
        expanding.clear();
        sources.clear();
        regular = true;
    }
};

// What the last whole build read, kept while its hierarchy can be brought up to date in place.
struct RenderHierarchyBuilder::Reads {
    struct Patch {
        const EvalPatch* patch = nullptr;
        bool counted = false;         // its own loop count shaped the tree
        std::size_t loopCount = 1;    // that count
        std::uint32_t enableSlot = 0; // the slot its Enable input follows, or kNoSlot
        std::uint32_t slotsBegin = 0; // its range in `slots`
        std::uint32_t slotsEnd = 0;
        std::uint32_t recordsBegin = 0; // its range in `records`
        std::uint32_t recordsEnd = 0;
    };
    static constexpr std::uint32_t kNoSlot = IdIndex::npos;

    bool valid = false;
    const ExecutionState* state = nullptr;
    const PortMap* portMap = nullptr;
    std::uint64_t overridesVersion = 0;
    std::uint64_t epoch = 0; // the epoch the hierarchy was last brought up to date in
    std::set<std::uint64_t> interactiveLayers;
    std::set<std::uint64_t> hoverLayers;
    std::vector<Patch> patches;
    std::vector<std::uint32_t> slots; // the slots every port of each patch follows
    struct Record {
        RenderLayer* layer = nullptr;
        std::uint32_t slice = 0;
        std::uint32_t position = 0; // of the layer in collectRenderLayers' order
    };
    std::vector<Record> records; // grouped by patch

    void clear() {
        valid = false;
        state = nullptr;
        portMap = nullptr;
        interactiveLayers.clear();
        hoverLayers.clear();
        patches.clear();
        slots.clear();
        records.clear();
    }
};

namespace {

class Walk {
  public:
    Walk(const Evaluator& evaluator, const PatchMap& patches, RenderHierarchyBuilder::Tables& tables)
        : evaluator_(evaluator), patches_(patches), tables_(tables),
          budget_(kWorkPerPatch * (patches.size() + 1)) {}

    // Appends the nodes that stand for `node` to `out`.
    void walk(const ModelLayer& node, std::uint64_t id, std::uint64_t parentId, bool isRoot,
              std::size_t loopCount, std::size_t loopIndex, Nodes& out, std::size_t depth);

  private:
    static constexpr std::uint32_t npos = IdIndex::npos;

    // The binding of the patch of that id, made on first use; npos for id 0 or an unknown id.
    std::uint32_t bindingFor(std::uint64_t patchId);
    const std::vector<ModelLayer>* placeholderChildren(std::uint64_t placeholderId) const;
    void setPlaceholderChildren(std::uint64_t placeholderId, const std::vector<ModelLayer>& children);
    void walkChildren(const std::vector<ModelLayer>& children, std::uint64_t parentId, std::size_t loopCount,
                      std::size_t loopIndex, Nodes& out, std::size_t depth);
    void expandComponent(const ModelLayer& node, const EvalPatch& component, std::uint64_t parentId,
                         std::size_t loopCount, std::size_t slice, Nodes& out, std::size_t depth);
    // Takes one unit of work; false (reported once) when the build has done all it may.
    bool spend();

    const Evaluator& evaluator_;
    const PatchMap& patches_;
    RenderHierarchyBuilder::Tables& tables_;
    std::size_t budget_;
    bool reportedBudget_ = false;
    bool reportedDepth_ = false;
};

bool Walk::spend() {
    if (budget_ > 0) {
        --budget_;
        return true;
    }
    tables_.regular = false;
    if (!reportedBudget_) {
        reportedBudget_ = true;
        logLine("The layer tree expands beyond what its patches can show; the rest is left out");
    }
    return false;
}

std::uint32_t Walk::bindingFor(std::uint64_t patchId) {
    if (patchId == 0) {
        return npos;
    }
    const std::uint32_t known = tables_.bindingIndex.find(patchId);
    if (known != npos) {
        return known;
    }
    const EvalPatch* patch = patches_.find(patchId);
    if (patch == nullptr) {
        return npos;
    }
    const auto at = static_cast<std::uint32_t>(tables_.bindings.size());
    tables_.bindings.emplace_back().bind(evaluator_.executionState(), *patch);
    tables_.bindingIndex.insert(patchId, at);
    return at;
}

const std::vector<ModelLayer>* Walk::placeholderChildren(std::uint64_t placeholderId) const {
    const std::uint32_t at = tables_.placeholderIndex.find(placeholderId);
    return at == npos ? nullptr : tables_.placeholderChildren[at];
}

void Walk::setPlaceholderChildren(std::uint64_t placeholderId, const std::vector<ModelLayer>& children) {
    const auto next = static_cast<std::uint32_t>(tables_.placeholderChildren.size());
    const std::uint32_t at = tables_.placeholderIndex.insert(placeholderId, next);
    if (at == next) {
        tables_.placeholderChildren.push_back(&children);
    } else {
        tables_.placeholderChildren[at] = &children;
    }
}

void Walk::walkChildren(const std::vector<ModelLayer>& children, std::uint64_t parentId,
                        std::size_t loopCount, std::size_t loopIndex, Nodes& out, std::size_t depth) {
    out.reserve(out.size() + children.size());
    for (const ModelLayer& child : children) {
        walk(child, child.identifier, parentId, false, loopCount, loopIndex, out, depth + 1);
    }
}

void Walk::walk(const ModelLayer& node, std::uint64_t id, std::uint64_t parentId, bool isRoot,
                std::size_t loopCount, std::size_t loopIndex, Nodes& out, std::size_t depth) {
    if (depth > kMaxWalkDepth) {
        tables_.regular = false;
        if (!reportedDepth_) {
            reportedDepth_ = true;
            logLine("The layer tree nests deeper than " + std::to_string(kMaxWalkDepth) +
                    " levels; the rest is left out");
        }
        return;
    }
    const std::uint32_t bound = bindingFor(node.identifier);
    if (bound == npos) {
        if (!isRoot) {
            tables_.regular = false;
            logUnterminatedLine("Can't find layer" + std::to_string(node.identifier));
            return;
        }
        // The root container: fresh values, identity all zero.
        RenderLayerHierarchy& container = out.emplace_back();
        tables_.sources.push_back({});
        walkChildren(node.sublayers, node.identifier, loopCount, 0, container.sublayers, depth);
        walkChildren(node.maskedLayers, node.identifier, loopCount, 0, container.maskedLayers, depth);
        return;
    }

    // Names of missing patches cost nothing further; every walk of a patch counts.
    if (!spend()) {
        return;
    }
    const EvalPatch& patch = tables_.bindings[bound].patch();
    // Only a layer without a looping ancestor loops itself; its own loop count is the evaluator's
    // loopCountForPatch, counted while its ports are found.
    tables_.bindings[bound].resolve(loopCount == 1);
    const std::size_t ownCount = loopCount == 1 ? tables_.bindings[bound].ownLoopCount() : 1;
    const std::size_t effectiveCount = std::max(loopCount, ownCount);

    const bool isComponent = patch.builtin == BuiltinLayerLayer && !patch.subpatches.empty();
    if (isComponent && !node.sublayers.empty()) {
        const auto placeholder =
            std::find_if(patch.subpatches.begin(), patch.subpatches.end(), [](const EvalPatch& subpatch) {
                return subpatch.builtin == BuiltinLayerSublayerPlaceholder;
            });
        if (placeholder != patch.subpatches.end()) {
            setPlaceholderChildren(placeholder->identifier, node.sublayers);
        }
    }
    if (isComponent && std::find(tables_.expanding.begin(), tables_.expanding.end(), patch.identifier) !=
                           tables_.expanding.end()) {
        tables_.regular = false;
        logLine("Component " + std::to_string(patch.identifier) +
                " shows itself inside its own layers; left out");
        return;
    }
    const bool isPlaceholder = patch.builtin == BuiltinLayerSublayerPlaceholder;
    const bool interactive = contains(evaluator_.getInteractiveLayers(), node.identifier, id);
    const bool hover = contains(evaluator_.getHoverLayers(), node.identifier, id);

    if (!isComponent) {
        out.reserve(out.size() + ownCount);
    }
    for (std::size_t k = 0; k < ownCount; ++k) {
        const std::size_t slice = loopIndex + k;
        LayerBinding& binding = tables_.bindings[bound];
        if (!binding.enabled(slice)) {
            continue;
        }
        if (isComponent) {
            expandComponent(node, patch, parentId, effectiveCount, slice, out, depth);
            continue;
        }
        if (!binding.prepare() || !spend()) {
            tables_.regular = false;
            return;
        }
        RenderLayerHierarchy& record = out.emplace_back();
        tables_.sources.push_back({bound, static_cast<std::uint32_t>(slice)});
        RenderLayer& layer = record.layer;
        layer.id = id;
        layer.loopIndex = slice;
        layer.loopCount = effectiveCount;
        layer.parentId = parentId;
        layer.interactive = interactive;
        layer.hover = hover;
        binding.fill(slice, layer);

        // `record` stays valid: the walks below append to its own lists only.
        const std::vector<ModelLayer>* children =
            isPlaceholder ? placeholderChildren(node.identifier) : &node.sublayers;
        if (children != nullptr) {
            walkChildren(*children, node.identifier, effectiveCount, slice, record.sublayers, depth);
        }
        walkChildren(node.maskedLayers, node.identifier, effectiveCount, slice, record.maskedLayers, depth);
    }
}

void Walk::expandComponent(const ModelLayer& node, const EvalPatch& component, std::uint64_t parentId,
                           std::size_t loopCount, std::size_t slice, Nodes& out, std::size_t depth) {
    // The first top-level layer of the component's own tree that shows something stands for the instance
    // and carries its id; the instance's masks hang on each node it gives.
    tables_.expanding.push_back(component.identifier);
    for (const ModelLayer& top : component.layerHierarchy.sublayers) {
        const std::size_t first = out.size();
        walk(top, component.identifier, parentId, false, loopCount, slice, out, depth + 1);
        if (out.size() == first) {
            continue;
        }
        if (!node.maskedLayers.empty()) {
            // The masks are made after every node the top layer gave; with one node that is still the
            // tree's order.
            if (out.size() - first > 1) {
                tables_.regular = false;
            }
            if (tables_.maskScratch.size() <= depth) {
                tables_.maskScratch.resize(depth + 1);
            }
            Nodes& masks = tables_.maskScratch[depth];
            for (std::size_t at = first; at < out.size(); ++at) {
                for (const ModelLayer& mask : node.maskedLayers) {
                    masks.clear();
                    walk(mask, mask.identifier, parentId, false, loopCount, slice, masks, depth + 1);
                    if (masks.size() > 1) {
                        tables_.regular = false;
                    }
                    if (!masks.empty()) {
                        out[at].maskedLayers.push_back(std::move(masks.front()));
                    }
                }
            }
            masks.clear();
        }
        break;
    }
    tables_.expanding.pop_back();
}

} // namespace

namespace {

std::size_t countNodes(const RenderLayerHierarchy& node) {
    std::size_t count = 1;
    for (const RenderLayerHierarchy& child : node.sublayers) {
        count += countNodes(child);
    }
    for (const RenderLayerHierarchy& child : node.maskedLayers) {
        count += countNodes(child);
    }
    return count;
}

// The records of the tree in pre-order: a node, its sublayers, its masked layers.
} // namespace

RenderHierarchyBuilder::RenderHierarchyBuilder()
    : tables_(std::make_unique<Tables>()), reads_(std::make_unique<Reads>()) {}

RenderHierarchyBuilder::~RenderHierarchyBuilder() = default;

RenderLayerHierarchy RenderHierarchyBuilder::build(const Evaluator& evaluator, const EvalPatch& root,
                                                   const PatchMap& patches) {
    reads_->clear();
    tables_->clear();
    Nodes result;
    Walk walk(evaluator, patches, *tables_);
    walk.walk(root.layerHierarchy, root.layerHierarchy.identifier, 0, true, 1, 0, result, 0);
    tables_->clear();
    if (result.empty()) {
        return RenderLayerHierarchy{};
    }
    return std::move(result.front());
}

void RenderHierarchyBuilder::forget() {
    reads_->clear();
}

void RenderHierarchyBuilder::buildWhole(const Evaluator& evaluator, const EvalPatch& root,
                                        const PatchMap& patches, RenderLayerHierarchy& hierarchy) {
    Reads& reads = *reads_;
    reads.clear();
    tables_->clear();
    // The last hierarchy goes first, so that the new one is built in the memory it leaves.
    hierarchy = RenderLayerHierarchy{};
    Nodes result;
    Walk walk(evaluator, patches, *tables_);
    walk.walk(root.layerHierarchy, root.layerHierarchy.identifier, 0, true, 1, 0, result, 0);
    if (!result.empty()) {
        hierarchy = std::move(result.front());
    }
    lastUpdate_ = Update::Whole;
    lastRefilled_ = tables_->sources.size();
    changedPositions_.clear();

    // Keep what the build read, when its records can be refilled one by one later.
    Tables& tables = *tables_;
    const ExecutionState& state = evaluator.executionState();
    bool keep = tables.regular &&
                (result.empty() ? tables.sources.empty() : countNodes(hierarchy) == tables.sources.size());
    for (const LayerBinding& binding : tables.bindings) {
        keep = keep && !binding.mayReport();
    }
    if (keep) {
        std::vector<RenderLayer*> layers;
        layers.reserve(tables.sources.size());
        if (!result.empty()) {
            collectRenderLayers(hierarchy, layers);
        }
        reads.patches.resize(tables.bindings.size());
        // Records grouped by binding, in the order they were made.
        std::vector<std::uint32_t> perBinding(tables.bindings.size() + 1, 0);
        for (const Tables::Source& source : tables.sources) {
            if (source.binding != Tables::kContainer) {
                ++perBinding[source.binding + 1];
            }
        }
        for (std::size_t at = 1; at < perBinding.size(); ++at) {
            perBinding[at] += perBinding[at - 1];
        }
        reads.records.resize(perBinding.back());
        std::vector<std::uint32_t> next(perBinding.begin(), perBinding.end() - 1);
        for (std::size_t at = 0; at < tables.sources.size(); ++at) {
            const Tables::Source& source = tables.sources[at];
            if (source.binding != Tables::kContainer) {
                reads.records[next[source.binding]++] =
                    Reads::Record{layers[at], source.slice, static_cast<std::uint32_t>(at)};
            }
        }
        for (std::size_t at = 0; at < tables.bindings.size() && keep; ++at) {
            const LayerBinding& binding = tables.bindings[at];
            Reads::Patch& patch = reads.patches[at];
            patch.patch = &binding.patch();
            patch.counted = binding.counted();
            patch.loopCount = binding.ownLoopCount();
            patch.recordsBegin = perBinding[at];
            patch.recordsEnd = perBinding[at + 1];
            patch.enableSlot = Reads::kNoSlot;
            patch.slotsBegin = static_cast<std::uint32_t>(reads.slots.size());
            bool enableSeen = false;
            const auto follow = [&](const EvalPort& port) {
                const std::uint32_t slot = state.readSlotOf(port);
                keep = keep && slot != PortMap::npos;
                reads.slots.push_back(slot);
                return slot;
            };
            for (const EvalPort& port : patch.patch->inputs) {
                const std::uint32_t slot = follow(port);
                if (port.tag == 1 && !enableSeen) {
                    enableSeen = true;
                    patch.enableSlot = slot;
                }
            }
            for (const EvalPort& port : patch.patch->outputs) {
                follow(port);
            }
            patch.slotsEnd = static_cast<std::uint32_t>(reads.slots.size());
        }
    }
    tables_->clear();
    if (!keep) {
        reads.clear();
        return;
    }
    reads.valid = true;
    reads.state = &state;
    reads.portMap = &state.portMap();
    reads.overridesVersion = state.overridesVersion();
    reads.epoch = state.epoch();
    reads.interactiveLayers = evaluator.getInteractiveLayers();
    reads.hoverLayers = evaluator.getHoverLayers();
}

bool RenderHierarchyBuilder::refill(const Evaluator& evaluator) {
    Reads& reads = *reads_;
    const ExecutionState& state = evaluator.executionState();
    const std::uint64_t since = reads.epoch;
    const std::uint64_t* dirtyEpochs = state.dirtyEpochs();
    const auto changed = [&](std::uint32_t slot) { return dirtyEpochs[slot] >= since; };
    // First whether any change would reshape the tree, so that nothing is refilled in vain.
    std::vector<std::uint32_t>& dirty = tables_->refillScratch;
    dirty.clear();
    for (std::uint32_t at = 0; at < reads.patches.size(); ++at) {
        const Reads::Patch& patch = reads.patches[at];
        bool any = false;
        for (std::uint32_t slot = patch.slotsBegin; slot < patch.slotsEnd && !any; ++slot) {
            any = changed(reads.slots[slot]);
        }
        if (!any) {
            continue;
        }
        if (patch.enableSlot != Reads::kNoSlot && changed(patch.enableSlot)) {
            return false;
        }
        dirty.push_back(at);
    }
    LayerBinding& binding = tables_->refillBinding;
    for (const std::uint32_t at : dirty) {
        const Reads::Patch& patch = reads.patches[at];
        binding.bind(state, *patch.patch);
        binding.resolve(patch.counted);
        if (patch.counted && binding.ownLoopCount() != patch.loopCount) {
            return false;
        }
    }
    std::size_t refilled = 0;
    changedPositions_.clear();
    for (const std::uint32_t at : dirty) {
        const Reads::Patch& patch = reads.patches[at];
        if (patch.recordsBegin == patch.recordsEnd) {
            continue;
        }
        binding.bind(state, *patch.patch);
        binding.resolve(false);
        if (!binding.prepare()) {
            return false;
        }
        for (std::uint32_t record = patch.recordsBegin; record < patch.recordsEnd; ++record) {
            RenderLayer& layer = *reads.records[record].layer;
            RenderLayer fresh;
            fresh.id = layer.id;
            fresh.loopIndex = layer.loopIndex;
            fresh.loopCount = layer.loopCount;
            fresh.parentId = layer.parentId;
            fresh.interactive = layer.interactive;
            fresh.hover = layer.hover;
            binding.fill(reads.records[record].slice, fresh);
            if (!(fresh == layer)) {
                layer = std::move(fresh);
                changedPositions_.push_back(reads.records[record].position);
            }
            ++refilled;
        }
    }
    lastRefilled_ = refilled;
    return true;
}

void RenderHierarchyBuilder::update(const Evaluator& evaluator, const EvalPatch& root,
                                    const PatchMap& patches, bool sameGraph,
                                    RenderLayerHierarchy& hierarchy) {
    Reads& reads = *reads_;
    const ExecutionState& state = evaluator.executionState();
    const bool current = sameGraph && reads.valid && reads.state == &state &&
                         reads.portMap == &state.portMap() &&
                         reads.overridesVersion == state.overridesVersion() &&
                         reads.interactiveLayers == evaluator.getInteractiveLayers() &&
                         reads.hoverLayers == evaluator.getHoverLayers();
    if (!current) {
        buildWhole(evaluator, root, patches, hierarchy);
        return;
    }
    if (state.lastSlotDirtyEpoch() < reads.epoch) {
        lastUpdate_ = Update::Unchanged;
        lastRefilled_ = 0;
        changedPositions_.clear();
        reads.epoch = state.epoch();
        return;
    }
    if (!refill(evaluator)) {
        buildWhole(evaluator, root, patches, hierarchy);
        return;
    }
    lastUpdate_ = Update::Refilled;
    reads.epoch = state.epoch();
}

RenderLayerHierarchy createRenderHierarchy(const Evaluator& evaluator, const EvalPatch& root,
                                           const PatchMap& patches) {
    RenderHierarchyBuilder builder;
    return builder.build(evaluator, root, patches);
}

} // namespace kelvo::engine
