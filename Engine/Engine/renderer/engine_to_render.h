// What the end of every frame turns the evaluated patches into for renderers: the render hierarchy (the
// tree of RenderLayer records they draw, one per shown loop slice of each layer patch) and the renderer
// patch information (sounds to play, haptics to fire, captures to run, the browser chrome, face tracking,
// and the layers that interaction and hover patches listen to).
//
// The evaluator's endFrame builds the hierarchy first and gathers the information second, so the
// interactive and hover flags of a frame's records follow the patches of the previous frame. Both only
// read the evaluator and the patches, after the evaluation of the frame, and never fail: a document whose
// layer tree names missing patches, or whose layer and media patches lack the ports their kinds read,
// leaves those parts out with a printed line.
//
// RenderHierarchyBuilder keeps the working tables of a build (one port binding per layer patch, the
// sublayer placeholders) and, between frames, what the last build read: which records each layer patch
// gave and the port slots they follow. `update` then brings the last hierarchy up to date in place: a
// frame in which no port changed costs a comparison of epochs, and one in which a few layer patches
// changed refills their records only. Whatever could change the tree's shape (the graph, an Enable input,
// a loop count, the interactive and hover sets, the editor's overrides) builds it whole, as does every
// build that printed a line, so that what a whole build prints is printed every frame as before.
// createRenderHierarchy is the whole build with fresh tables.

#pragma once

#include "Wire/renderer_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace kelvo::engine {

class Evaluator;
class PatchMap;
struct EvalPatch;
struct Patch;

// What the patches of one frame ask of renderers besides the layers. A new record asks for nothing.
struct RendererPatchInfo {
    std::vector<SoundSettings> playingSounds;   // one per sound player, in visiting order
    std::vector<HapticSettings> haptics;        // one per haptic player
    RendererBrowserInfo rendererInfo;           // of the browser chrome patch visited last
    std::vector<CaptureSettings> mediaCaptures; // one per camera and microphone patch
    std::set<std::uint64_t> interactiveLayers;  // layers of the enabled interaction patches
    std::set<std::uint64_t> hoverLayers;        // layers of the enabled hover patches
    bool wantsFaceTracking = false;             // an enabled face detection patch exists
};

class RenderHierarchyBuilder {
  public:
    RenderHierarchyBuilder();
    ~RenderHierarchyBuilder();
    RenderHierarchyBuilder(const RenderHierarchyBuilder&) = delete;
    RenderHierarchyBuilder& operator=(const RenderHierarchyBuilder&) = delete;

    // The render hierarchy of the frame the evaluator just evaluated: the root's layer tree with each
    // layer patch shown once per enabled loop slice, components replaced by their own layer trees.
    // `patches` holds the root and every patch below it. Nothing carries over from one build to the next.
    RenderLayerHierarchy build(const Evaluator& evaluator, const EvalPatch& root, const PatchMap& patches);

    // Makes `hierarchy` equal to what `build` would return now. `hierarchy` must be the result of the last
    // `update` on this builder, untouched since, over the same root and patches when `sameGraph`; with
    // `sameGraph` false (or after `forget`) the hierarchy is built whole.
    void update(const Evaluator& evaluator, const EvalPatch& root, const PatchMap& patches, bool sameGraph,
                RenderLayerHierarchy& hierarchy);
    // Drops what the last update read; the next update builds whole.
    void forget();

    // How the last update went; for tests and benchmarks.
    enum class Update : std::uint8_t { Whole, Unchanged, Refilled };
    Update lastUpdate() const { return lastUpdate_; }
    std::size_t lastRefilledRecords() const { return lastRefilled_; }
    // The records a refill rewrote because they changed, by position in collectRenderLayers' order (a
    // refill that rewrote none changed nothing); empty after any other update.
    std::span<const std::uint32_t> lastChangedPositions() const { return changedPositions_; }

    // The working tables; defined with the build.
    struct Tables;

    // What the last update read; defined with the build.
    struct Reads;

  private:
    void buildWhole(const Evaluator& evaluator, const EvalPatch& root, const PatchMap& patches,
                    RenderLayerHierarchy& hierarchy);
    bool refill(const Evaluator& evaluator);

    std::unique_ptr<Tables> tables_;
    std::unique_ptr<Reads> reads_;
    Update lastUpdate_ = Update::Whole;
    std::size_t lastRefilled_ = 0;
    std::vector<std::uint32_t> changedPositions_;
};

RenderLayerHierarchy createRenderHierarchy(const Evaluator& evaluator, const EvalPatch& root,
                                           const PatchMap& patches);

// Visits the root and every patch below it, depth first in pre-order, and collects by kind what renderers
// must play, fire, capture and show. Port values are read at loop index 0.
RendererPatchInfo gatherRendererPatchInfo(const Evaluator& evaluator, const Patch& root);

// The patches of the tree that gatherRendererPatchInfo collects from (those of the kinds it reads), in its
// visiting order. They point into the root's lists and stay valid while a copy of the root lives. Taken
// once per graph, they spare the frames the walk over every patch. A sound player, camera, microphone or
// haptic player lacking a port its reading needs (or holding it with another type) is left out, with one
// printed line each time the list is made.
std::vector<const Patch*> rendererInfoPatches(const Patch& root);
// gatherRendererPatchInfo over the patches rendererInfoPatches listed.
RendererPatchInfo gatherRendererPatchInfo(const Evaluator& evaluator, std::span<const Patch* const> patches);

} // namespace kelvo::engine
