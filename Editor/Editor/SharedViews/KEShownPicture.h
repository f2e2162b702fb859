// KEShownPicture: a renderer's picture as a view shows it, at a size in device pixels. A renderer asked to
// draw at the scale shown gives a picture of that size with its sides rounded up: its own pixels are shown
// (a pixel more on a side is left out, the rows keep their stride) and held until the next picture. A
// picture of another size, drawn before the renderer heard of the scale, is scaled smoothly once. What is
// shown is kept until another picture comes or the size changes.
//
// A view that repaints only what changed asks changedRegion where it shows something else once a picture
// replaces another: what the renderer says the new one changed since the other, when both are shown
// unscaled.

#pragma once

#include "Viewforge/renderer.h"

#include <QImage>
#include <QRegion>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

class KEShownPicture {
  public:
    static constexpr std::uint64_t kNoPicture = UINT64_MAX;

    // The image to draw unscaled, at `ratio` device pixels per point; a null image without a picture.
    const QImage& show(const kelvo::viewforge::KRRendererPicture& picture, QSize pixels, double ratio);
    void reset();
    // Where a view showing `from` at `pixels` and `ratio` (as show() takes them) shows something else once
    // it shows `to`, in the view's coordinates, rounded out with one more around for smoothing: what `to`
    // says it changed since `from`. None when all of it may: `to` tells nothing against `from`, or either is
    // shown scaled.
    static std::optional<QRegion> changedRegion(const kelvo::viewforge::KRRendererPicture& from,
                                                const kelvo::viewforge::KRRendererPicture& to, QSize pixels,
                                                double ratio);
    // The number of the picture shown; kNoPicture before the first.
    std::uint64_t number() const { return number_; }

  private:
    QImage image_;
    std::shared_ptr<const kelvo::viewforge::KRImage> held_;
    std::uint64_t number_ = kNoPicture;
};
