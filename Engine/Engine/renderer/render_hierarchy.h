// The render outputs of a frame, built from the evaluated patch graph: the layer tree that renderers draw
// (createRenderHierarchy) and what the frame asks of them besides (gatherRendererPatchInfo: sounds,
// haptics, captures, browser chrome, the layers interaction and hover patches listen to).
//
// Both read the graph only through the evaluator's read accessors, after the evaluation (no slice in
// progress), and report no error: a root without layers gives the default hierarchy.

#pragma once

#include "Wire/renderer_records.h"

#include <cstdint>
#include <set>
#include <vector>

namespace kelvo::engine {

class Evaluator;
class PatchMap;
struct EvalPatch;
struct Patch;

struct RendererPatchInfo {
    std::vector<SoundSettings> sounds;
    std::vector<HapticSettings> haptics;
    RendererBrowserInfo browserInfo;
    std::vector<CaptureSettings> captures;
    std::set<std::uint64_t> interactiveLayers;
    std::set<std::uint64_t> hoverLayers;
    bool faceTracking = false;
};

// One entry per instance of each layer patch of the root's layer tree, under a default root layer with
// id 0. `patches` maps every patch id of the root's tree to its patch.
RenderLayerHierarchy createRenderHierarchy(const Evaluator& evaluator, const EvalPatch& root,
                                           const PatchMap& patches);

// Visits every patch of the tree and collects, by kind, what the renderers must play, capture and show.
RendererPatchInfo gatherRendererPatchInfo(const Evaluator& evaluator, const Patch& root);

} // namespace kelvo::engine
