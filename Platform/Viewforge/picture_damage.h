// KRPictureDamage: which pixels of a frame's picture can differ from the picture of the frame before it,
// told from the two frames' layer trees, so that whoever shows the pictures copies only those.
//
// The trees must have the same nodes for the same layer instances in the same places (parents, roles,
// numbers of sublayers and masked layers); otherwise nothing is told. A node changed when it is placed
// otherwise or its record differs. A changed node damages what its whole subtree can reach on the screen in
// both trees: each node's content rectangle, a shape's path with room for its stroke's joins and caps, a
// text's laid-out lines (never cut off by the frame) with room for glyphs that overhang them, the shadows
// of the subtree's layers, the callout around the callout layer, and a margin for antialiasing. A change
// inside a layer drawn as one picture (half-transparent or shadowed) or inside a mask damages the
// outermost such layer's subtree instead: that picture is composed anew as a whole, and a mask's content
// and its masked layers show through each other. Blurs (which read what lies beneath them), particles and
// videos (which move on by themselves) leave nothing told.
//
// What the trees cannot say is the caller's to check: the same screen and painter options for both
// pictures, each drawn from its records alone (KRPainter::lastPaintRepeats), and the copies the painter
// began in between (KRPainter::lastPaintKeptAnew).

#pragma once

#include "Viewforge/image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo::letterset {
class KTTextBuilder;
}

namespace kelvo::viewforge {

class KRLayerTree;

// More rectangles than this are given as the one that bounds them all.
inline constexpr std::size_t kKRMaxDamageRects = 32;

class KRPictureDamage {
  public:
    KRPictureDamage();
    ~KRPictureDamage();
    KRPictureDamage(const KRPictureDamage&) = delete;
    KRPictureDamage& operator=(const KRPictureDamage&) = delete;

    // The rectangles of a `width` × `height` picture drawn at `scale` from `now` outside which it equals
    // the picture drawn from `before`, each within the picture; none when that cannot be told. The callout
    // layer is the painter's option of that name. `changed`, when known, lists (ascending) the only nodes
    // whose records may differ between the two trees' hierarchies, which have the same shape: the others
    // are not looked at.
    std::optional<std::vector<KRPixelRect>> between(const KRLayerTree& before, const KRLayerTree& now,
                                                    double scale, std::uint64_t calloutLayer, int width,
                                                    int height,
                                                    const std::vector<std::uint32_t>* changed = nullptr);

  private:
    struct Reach;
    // Adds what the subtree of the changed node can reach in both trees (that of its outermost ancestor
    // drawn as one picture, if any); the node after that subtree, or none when it cannot be told.
    static std::optional<std::size_t> damageSubtree(Reach& reach, const KRLayerTree& before,
                                                    const KRLayerTree& now, std::size_t changed,
                                                    std::vector<KRPixelRect>& rects, int width, int height);
    std::shared_ptr<letterset::KTTextBuilder> text_; // made at the first text measured
};

// Adds `rect`, cut to a `width` × `height` picture, to `rects`; past kKRMaxDamageRects they become the one
// rectangle that bounds them all.
void KRAddDamage(std::vector<KRPixelRect>& rects, KRPixelRect rect, int width, int height);

} // namespace kelvo::viewforge
