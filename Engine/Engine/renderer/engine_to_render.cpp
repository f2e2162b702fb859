#include "Engine/renderer/engine_to_render.h"

#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/id_index.h"
#include "Engine/evaluator/patchmap.h"
#include "Engine/renderer/render_layer_fill.h"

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

    void clear() {
        bindingIndex.clear();
        bindings.clear();
        placeholderIndex.clear();
        placeholderChildren.clear();
        expanding.clear();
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
            logUnterminatedLine("Can't find layer" + std::to_string(node.identifier));
            return;
        }
        // The root container: fresh values, identity all zero.
        RenderLayerHierarchy& container = out.emplace_back();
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
            return;
        }
        RenderLayerHierarchy& record = out.emplace_back();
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
            if (tables_.maskScratch.size() <= depth) {
                tables_.maskScratch.resize(depth + 1);
            }
            Nodes& masks = tables_.maskScratch[depth];
            for (std::size_t at = first; at < out.size(); ++at) {
                for (const ModelLayer& mask : node.maskedLayers) {
                    masks.clear();
                    walk(mask, mask.identifier, parentId, false, loopCount, slice, masks, depth + 1);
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

RenderHierarchyBuilder::RenderHierarchyBuilder() : tables_(std::make_unique<Tables>()) {}

RenderHierarchyBuilder::~RenderHierarchyBuilder() = default;

RenderLayerHierarchy RenderHierarchyBuilder::build(const Evaluator& evaluator, const EvalPatch& root,
                                                   const PatchMap& patches) {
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

RenderLayerHierarchy createRenderHierarchy(const Evaluator& evaluator, const EvalPatch& root,
                                           const PatchMap& patches) {
    RenderHierarchyBuilder builder;
    return builder.build(evaluator, root, patches);
}

} // namespace kelvo::engine
