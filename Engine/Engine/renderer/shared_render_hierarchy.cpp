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

void SharedRenderHierarchy::Rewritten::note(bool wholeChange, std::span<const std::uint32_t> changed,
                                            std::size_t records) {
    if (whole) {
        return;
    }
    if (wholeChange || positions.size() + changed.size() > records / 4 + 64) {
        clear(true);
        return;
    }
    positions.insert(positions.end(), changed.begin(), changed.end());
}

void SharedRenderHierarchy::Rewritten::clear(bool wholeNow) {
    whole = wholeNow;
    positions.clear();
}

void SharedRenderHierarchy::noteChanged(bool whole, std::span<const std::uint32_t> changed) {
    if (!whole && changed.empty()) {
        return;
    }
    ++change_;
    if (whole) {
        liveLayersCurrent_ = false;
    }
    sinceHanded_.note(whole, changed, liveLayers_.size());
    for (Copy& copy : copies_) {
        copy.since.note(whole, changed, std::max(copy.layers.size(), liveLayers_.size()));
    }
}

std::shared_ptr<const SharedRenderTree> SharedRenderHierarchy::hand(Copy& copy, Share how) {
    auto handed = std::make_shared<SharedRenderTree>();
    handed->hierarchy = copy.tree;
    handed->serial = ++handedSerial_;
    if (!sinceHanded_.whole) {
        handed->changedSince = handedSerial_ - 1;
        std::vector<std::uint32_t>& changed = sinceHanded_.positions;
        std::ranges::sort(changed);
        // std::unique rather than the ranges form, which clang cannot instantiate over libstdc++ 12's subrange.
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        handed->changed = std::move(changed);
    }
    sinceHanded_.clear(false);
    copy.handed = std::move(handed);
    copy.since.clear(false);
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
    if (newest != copies_.end() && newest->since.whole && newest->handed->serial == handedSerial_ &&
        *newest->tree == live) {
        newest->since.clear(false);
        newest->change = change_;
        sinceHanded_.clear(false);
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
        if (free->since.whole) {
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
        for (const std::uint32_t at : free->since.positions) {
            *free->layers[at] = *liveLayers_[at];
        }
        return hand(*free, Share::Patched);
    }
    // Past the copies kept, the oldest goes on living with its holders and is forgotten here.
    Copy& made = copies_.size() < kKeptCopies ? copies_.emplace_back()
                                              : *std::ranges::min_element(copies_, {}, &Copy::change);
    made = Copy{};
    made.tree = std::make_shared<RenderLayerHierarchy>(live);
    return hand(made, Share::Made);
}

} // namespace kelvo::engine
