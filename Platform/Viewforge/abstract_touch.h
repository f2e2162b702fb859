// KRAbstractTouch: one touch, trackpad finger, pointer or hover point as a viewer hands it to the
// renderer's engine bridge, before it becomes the wire's Touch record.
//
// A screen touch carries the layer it hit (with its loop instance), where it lies in that layer's content
// coordinates, and the further layers it counts as being on (the hit layer's listening ancestors). A
// trackpad touch is normalized: its point is where the finger lies on the pad, 0 to 1 on each axis, and
// it hits no layer.

#pragma once

#include "Viewforge/geometry.h"
#include "Viewforge/layer_tree.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::engine {
struct Touch;
}

namespace kelvo::viewforge {

struct KRAbstractTouch {
    KRPoint point;         // in the screen's content coordinates (layer 0), or normalized on a trackpad
    double force = 0.0;
    std::uint64_t identifier = 0; // the same for one finger while it touches
    std::uint64_t layerPatch = 0; // the layer hit, 0 for none
    std::uint64_t loopIndex = 0;
    std::uint64_t loopCount = 0;
    KRPoint layerLocation; // in the hit layer's content coordinates
    std::vector<KRHitResult> ancestorLayers;
    bool normalized = false;

    bool operator==(const KRAbstractTouch&) const = default;

    static KRAbstractTouch touchWithPoint(KRPoint point, double force, std::uint64_t identifier,
                                          std::uint64_t layerPatch, std::uint64_t loopIndex, std::uint64_t loopCount,
                                          KRPoint layerLocation, std::vector<KRHitResult> ancestorLayers);
    static KRAbstractTouch normalizedTouchWithPoint(KRPoint point, double force, std::uint64_t identifier);

    // The wire record: the ancestors become its further layer ids, and its reserved field carries the
    // loop count.
    engine::Touch wireTouch() const;
};

// The touch a press at an output-view point makes on a drawn frame, as a viewer makes it: hit results
// from the tree's touch hit test give the layer and its ancestors; the point and the layer location are
// converted into the screen's and the hit layer's content coordinates. Nothing hit gives layer 0 and a
// layer location of (0, 0).
KRAbstractTouch KRTouchForHitResults(const KRLayerTree& tree, std::span<const KRHitResult> hits, KRPoint viewPoint,
                                     double force, std::uint64_t identifier);
KRAbstractTouch KRTouchAtPoint(const KRLayerTree& tree, KRPoint viewPoint, double force, std::uint64_t identifier);

} // namespace kelvo::viewforge
