#include "Engine/renderer/shared_render_hierarchy.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace kelvo::engine {

namespace {

// Copies kept: the one a renderer draws, the one it shows, and one to bring up to date.
constexpr std::size_t kKeptCopies = 3;

template <typename Node, typename Layer> void collectLayersOf(Node& node, std::vector<Layer*>& out) {
    out.push_back(&node.layer);
    for (Node& child : node.sublayers) {
        collectLayersOf(child, out);
    }
    for (Node& child : node.maskedLayers) {
        collectLayersOf(child, out);
    }
}

} // namespace

void collectRenderLayers(RenderLayerHierarchy& node, std::vector<RenderLayer*>& out) {
    collectLayersOf(node, out);
}

void collectRenderLayers(const RenderLayerHierarchy& node, std::vector<const RenderLayer*>& out) {
    collectLayersOf(node, out);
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
    const std::size_t records = liveLayers_.size();
    if (whole || sinceHanded_.size() + changed.size() > records / 4 + 64) {
        sinceHandedWhole_ = true;
        sinceHanded_.clear();
    } else if (!sinceHandedWhole_) {
        sinceHanded_.insert(sinceHanded_.end(), changed.begin(), changed.end());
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

std::shared_ptr<const SharedRenderTree> SharedRenderHierarchy::hand(Copy& copy, Share how) {
    auto handed = std::make_shared<SharedRenderTree>();
    handed->hierarchy = copy.tree;
    handed->serial = ++handedSerial_;
    if (!sinceHandedWhole_ && handedSerial_ > 1) {
        handed->changedSince = handedSerial_ - 1;
        std::ranges::sort(sinceHanded_);
        const auto repeated = std::ranges::unique(sinceHanded_);
        sinceHanded_.erase(repeated.begin(), repeated.end());
        handed->changed = std::move(sinceHanded_);
    }
    sinceHanded_.clear();
    sinceHandedWhole_ = false;
    copy.handed = std::move(handed);
    copy.whole = false;
    copy.pending.clear();
    copy.change = change_;
    lastShare_ = how;
    return copy.handed;
}

std::shared_ptr<const SharedRenderTree> SharedRenderHierarchy::share(RenderLayerHierarchy& live) {
    const auto newest = std::ranges::max_element(copies_, {}, &Copy::change);
    if (newest != copies_.end() && newest->change == change_) {
        lastShare_ = Share::Kept;
        return newest->handed;
    }
    // A whole build that gave the tree handed out last keeps it, so that its renderers see the very tree
    // they drew.
    if (newest != copies_.end() && newest->whole && newest->handed->serial == handedSerial_ &&
        *newest->tree == live) {
        newest->whole = false;
        newest->change = change_;
        sinceHanded_.clear();
        sinceHandedWhole_ = false;
        lastShare_ = Share::Kept;
        return newest->handed;
    }
    // Of the copies no renderer holds, the one most nearly up to date: held only here, by the copy and by
    // the record it was last handed out in.
    const auto heldHereOnly = [](const Copy& copy) {
        return copy.handed.use_count() == 1 && copy.tree.use_count() == 2;
    };
    Copy* free = nullptr;
    for (Copy& copy : copies_) {
        if (heldHereOnly(copy) && (free == nullptr || copy.change > free->change)) {
            free = &copy;
        }
    }
    if (free != nullptr) {
        // What its last holder did with it happened before it let go.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (free->whole) {
            *free->tree = live;
            free->layers.clear();
            return hand(*free, Share::Copied);
        }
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
        return hand(*free, Share::Patched);
    }
    Copy made;
    made.tree = std::make_shared<RenderLayerHierarchy>(live);
    Copy* slot = nullptr;
    if (copies_.size() < kKeptCopies) {
        slot = &copies_.emplace_back();
    } else {
        // The oldest goes on living with its holders, and is forgotten here.
        slot = &*std::ranges::min_element(copies_, {}, &Copy::change);
    }
    *slot = std::move(made);
    return hand(*slot, Share::Made);
}

} // namespace kelvo::engine
