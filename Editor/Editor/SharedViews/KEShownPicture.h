// KEShownPicture: a renderer's picture as a view shows it, at a size in device pixels. A renderer asked to
// draw at the scale shown gives a picture of that size with its sides rounded up: its own pixels are shown
// (a pixel more on a side is left out, the rows keep their stride) and held until the next picture. A
// picture of another size, drawn before the renderer heard of the scale, is scaled smoothly once. What is
// shown is kept until another picture comes or the size changes.

#pragma once

#include "Viewforge/renderer.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

class KEShownPicture {
  public:
    static constexpr std::uint64_t kNoPicture = UINT64_MAX;

    // The image to draw unscaled, at `ratio` device pixels per point; a null image without a picture.
    const QImage& show(const kelvo::viewforge::KRRendererPicture& picture, QSize pixels, double ratio);
    void reset();
    // The number of the picture shown; kNoPicture before the first.
    std::uint64_t number() const { return number_; }

  private:
    QImage image_;
    std::shared_ptr<const kelvo::viewforge::KRImage> held_;
    std::uint64_t number_ = kNoPicture;
};
