// SharedRenderHierarchy: a universe's render hierarchy as immutable trees that renderers in the engine's
// process hold while they lay out and draw it, on their own threads, while the evaluator goes on changing
// its own tree in place.
//
// A frame that changed nothing hands out the tree handed out before. Otherwise a few copies are kept: one
// that no renderer holds any more is brought up to date by copying in only the records that changed since
// it was last handed out (the whole tree only after a whole build), so a frame that moved one layer among
// thousands copies one record. A fresh copy is made only while every kept one is held. Each tree handed
// out says which records differ from the tree handed out before it, so that a renderer looks at those.
//
// Whoever changes the tree says how (noteChanged); the positions are those of collectRenderLayers over the
// tree as it is, which only a whole change reshapes. Used on the engine's queue only; the trees it hands
// out may be read anywhere.

#pragma once

#include "Wire/renderer_records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kelvo::engine {

// The tree's layer records, depth first: a node, its sublayers' subtrees in order, then its masked layers'.
void collectRenderLayers(RenderLayerHierarchy& node, std::vector<RenderLayer*>& out);
void collectRenderLayers(const RenderLayerHierarchy& node, std::vector<const RenderLayer*>& out);

class SharedRenderHierarchy {
  public:
    SharedRenderHierarchy();
    ~SharedRenderHierarchy();
    SharedRenderHierarchy(const SharedRenderHierarchy&) = delete;
    SharedRenderHierarchy& operator=(const SharedRenderHierarchy&) = delete;

    // The tree was rebuilt or replaced (`changed` empty, `whole`), or the records at `changed` were
    // rewritten in place.
    void noteChanged(bool whole, std::span<const std::uint32_t> changed = {});

    // `live` as an immutable tree, with what changed since the tree handed out before it: the one handed
    // out last when nothing changed since.
    std::shared_ptr<const SharedRenderTree> share(RenderLayerHierarchy& live);

    // How the last share went; for tests and benchmarks.
    enum class Share : std::uint8_t { Kept, Patched, Copied, Made };
    Share lastShare() const { return lastShare_; }

  private:
    // The records rewritten since some point, or that the whole tree may have changed.
    struct Rewritten {
        bool whole = false;
        std::vector<std::uint32_t> positions; // when not whole
        // Past a quarter of a tree of `records`, the whole tree is copied or compared for no more.
        void note(bool wholeChange, std::span<const std::uint32_t> changed, std::size_t records);
        void clear(bool wholeNow);
    };
    struct Copy {
        std::shared_ptr<RenderLayerHierarchy> tree;
        std::shared_ptr<const SharedRenderTree> handed; // the tree as last handed out
        std::vector<RenderLayer*> layers; // its records by position; empty until a patch needs them
        std::uint64_t change = 0;         // the change it is up to date with
        Rewritten since;                  // what changed since
    };

    // Hands out `copy`, up to date, as a new tree.
    std::shared_ptr<const SharedRenderTree> hand(Copy& copy, Share how);

    std::vector<Copy> copies_;
    // What changed since the tree handed out last (whole before the first).
    Rewritten sinceHanded_{true, {}};
    std::uint64_t handedSerial_ = 0;
    std::vector<RenderLayer*> liveLayers_; // the live tree's records by position
    bool liveLayersCurrent_ = false;
    std::uint64_t change_ = 1; // grows with every noted change
    Share lastShare_ = Share::Made;
};

} // namespace kelvo::engine
