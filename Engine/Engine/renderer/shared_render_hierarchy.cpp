#include "Engine/renderer/shared_render_hierarchy.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace kelvo::engine {

namespace {

// Copies kept: the one a renderer draws, the one it shows, and one to bring up to date.
constexpr std::size_t kKeptCopies = 3;

} // namespace

void collectRenderLayers(RenderLayerHierarchy& node, std::vector<RenderLayer*>& out) {
    out.push_back(&node.layer);
    for (RenderLayerHierarchy& child : node.sublayers) {
        collectRenderLayers(child, out);
    }
    for (RenderLayerHierarchy& child : node.maskedLayers) {
        collectRenderLayers(child, out);
    }
}

SharedRenderHierarchy::SharedRenderHierarchy() = default;
SharedRenderHierarchy::~SharedRenderHierarchy() = default;

void SharedRenderHierarchy::noteChanged(bool whole, std::span<const std::uint32_t> changed) {
    if (!whole && changed.empty()) {
        return;
    }
    ++change_;
    if (whole) {
        liveLayersCurrent_ = false;
    }
    for (Copy& copy : copies_) {
        if (copy.whole) {
            continue;
        }
        // Past a quarter of the tree, copying it whole costs no more.
        if (whole || copy.pending.size() + changed.size() >
                         std::max(copy.layers.size(), liveLayers_.size()) / 4 + 64) {
            copy.whole = true;
            copy.pending.clear();
            continue;
        }
        copy.pending.insert(copy.pending.end(), changed.begin(), changed.end());
    }
}

std::shared_ptr<const RenderLayerHierarchy> SharedRenderHierarchy::share(RenderLayerHierarchy& live) {
    const auto newest = std::ranges::max_element(copies_, {}, &Copy::change);
    if (newest != copies_.end() && newest->change == change_) {
        lastShare_ = Share::Kept;
        return newest->tree;
    }
    // A whole build that gave the tree handed out last keeps it, so that its renderers see the very tree
    // they drew.
    if (newest != copies_.end() && newest->whole && *newest->tree == live) {
        newest->whole = false;
        newest->change = change_;
        lastShare_ = Share::Kept;
        return newest->tree;
    }
    // Of the copies no renderer holds, the one most nearly up to date.
    Copy* free = nullptr;
    for (Copy& copy : copies_) {
        if (copy.tree.use_count() == 1 && (free == nullptr || copy.change > free->change)) {
            free = &copy;
        }
    }
    if (free != nullptr) {
        // What its last holder did with it happened before it let go.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (free->whole) {
            *free->tree = live;
            free->layers.clear();
            lastShare_ = Share::Copied;
        } else {
            if (!liveLayersCurrent_) {
                liveLayers_.clear();
                collectRenderLayers(live, liveLayers_);
                liveLayersCurrent_ = true;
            }
            if (free->layers.empty()) {
                collectRenderLayers(*free->tree, free->layers);
            }
            for (const std::uint32_t at : free->pending) {
                *free->layers[at] = *liveLayers_[at];
            }
            lastShare_ = Share::Patched;
        }
        free->whole = false;
        free->pending.clear();
        free->change = change_;
        return free->tree;
    }
    Copy made;
    made.tree = std::make_shared<RenderLayerHierarchy>(live);
    made.change = change_;
    if (copies_.size() < kKeptCopies) {
        copies_.push_back(std::move(made));
    } else {
        // The oldest goes on living with its holders, and is forgotten here.
        *std::ranges::min_element(copies_, {}, &Copy::change) = std::move(made);
    }
    lastShare_ = Share::Made;
    return std::ranges::max_element(copies_, {}, &Copy::change)->tree;
}

} // namespace kelvo::engine
