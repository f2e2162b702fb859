// KRPainter: draws a frame's layer tree into an image with cairo, and its text with pango through
// Letterset, the same text stack the engine measures with.
//
// What each kind of layer draws, in its frame (geometry.h says where that is):
// - every kind with a frame first fills it with its background colour;
// - plain layers (groups, rectangles, images): the image resource, fitted by the content mode: Fill
//   covers the frame keeping the image's proportions and cuts off what overflows, Fit shows all of it
//   centred, Stretch fills the frame, Tile repeats it at its own size (pixels over its scale) from the
//   top-left corner;
// - text and text inputs: the text laid out from the frame's top-left corner, wrapped at its width,
//   left-aligned, never cut off; the text input being edited shows a caret after its last character;
// - shapes: the path filled with the foreground colour (non-zero winding), then the stroke between its
//   start and end fractions of the path's length, with its width, colour and line cap;
// - colour fills and gradients: their parent's content; a radial gradient's radius reaches from the
//   start point to the end point;
// - blurs: what lies beneath them within their parent's content, blurred (a Gaussian whose deviation is
//   the blur radius), saturated, and worked out at Blur Scale of the full resolution;
// - videos: the picture of the video resource at the record's current time, fitted like an image;
// - particle systems: their particles (particles.h), as the particle image tinted by the particle's
//   colour, or as a dot 8 points across without one;
// - 3D models: a 2D renderer has no depth to draw them in, so a model layer shows its background and the
//   outline of a cube within its frame, turned and scaled like any layer.
// Sublayers follow their parent's content, bottom-most first. Opacity applies to a layer and everything
// inside it as one picture. A shadow is the blurred silhouette of the layer and its sublayers in the
// shadow's colour, moved by its offset in screen points, beneath the layer. Masks are drawn as
// layer_tree.h says. The screen starts out opaque black.
//
// A painter is meant for one frame after another: what text, shapes, images and turned rectangles draw
// is slow to make and mostly the same from frame to frame, so it keeps their pictures while the layers'
// records, matrices and opacity stay the same, and copies them (layers that draw alike share one; the
// pictures are bounded in size and dropped with their layers). A shadowed or half-transparent layer's
// finished picture is kept the same way while nothing in its subtree changes. A copied picture differs
// from a fresh drawing at most by rounding on antialiased edges.

#pragma once

#include "Viewforge/image.h"

#include "Wire/renderer_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kelvo::viewforge {

class KRImage;
class KRLayerTree;
class KRMediaStore;
class KRParticleSystems;

class KRPainter {
  public:
    struct Options {
        double scale = 1.0;              // pixels per point
        std::uint64_t calloutLayer = 0;  // outlined over everything in the callout colour; 0 none
        engine::FloatVec4 calloutColor{0.0, 0.5, 1.0, 1.0};
        std::uint64_t editingTextLayer = 0; // the text input showing a caret; 0 none
        // What shows wherever no layer draws; a clear colour leaves those pixels transparent.
        engine::FloatVec4 backgroundColor{0.0, 0.0, 0.0, 1.0};

        bool operator==(const Options&) const = default;
    };

    // How far the callout's outline reaches past the callout layer's rectangle, in pixels.
    static constexpr double kCalloutReach = 10.0;

    // Media and particles come from the given stores, which must outlive the painter.
    KRPainter(KRMediaStore& media, const KRParticleSystems& particles);
    ~KRPainter();
    KRPainter(const KRPainter&) = delete;
    KRPainter& operator=(const KRPainter&) = delete;

    // Draws the tree over the whole image; the image should be the screen's size times the scale.
    void paint(const KRLayerTree& tree, KRImage& target, const Options& options);
    // Draws the tree again only within `region` (the target's pixels), over a target that outside the
    // region holds the picture this painter drew last, of a tree with the same nodes in the same places,
    // with the same options: a drag repaints what it moved, not the screen. Only the layers whose drawing
    // can meet the region are drawn, whole, on a canvas of the target's size, and the region is copied
    // from it; what the painter keeps for the next frames comes out as a whole paint's would. So the
    // pixels are those a whole paint would give, byte for byte. The region grows by the layers whose kept
    // pictures a whole paint would begin to copy now. False, with nothing drawn and nothing kept changed,
    // when that cannot be vouched for: shadows and masks (what they draw at a pixel depends on layers far
    // from it), blurs, particles, videos, the text being edited.
    bool paintWithin(const KRLayerTree& tree, KRImage& target, const Options& options,
                     std::span<const KRPixelRect> region);
    // Whether the last paint drew only what its records say, so that the same records and options would
    // draw the same picture again: false when it drew particles or a video, which move on by themselves,
    // or lacked a picture that was not loaded yet.
    bool lastPaintRepeats() const;
    // Where the last paint began to copy layers from pictures kept of them, which the paint before drew
    // from the same records and places without: a copy can round antialiased edges otherwise. In the
    // target's pixels; none when it cannot tell where (a copy begun within a shadowed layer, whose shadow
    // spreads the change, or groups kept in one of the two paints and not in the other).
    std::optional<std::span<const KRPixelRect>> lastPaintKeptAnew() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvo::viewforge
