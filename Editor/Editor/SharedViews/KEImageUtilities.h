// Recolouring an image with a compositing operation, scaling it by the interface size multiplier, and the
// drawn glyphs the search fields share. Each returns a new image and leaves the given one unchanged. Main
// thread, like the screens that ask.

#pragma once

#include <QImage>
#include <QPainter>

class QColor;

// A copy of `image` with its whole rectangle filled with `color` under `mode`.
QImage KEImageCompositeWithColor(const QImage& image, QPainter::CompositionMode mode, const QColor& color);
// The colour laid over the image inside its shape; the image's alpha stays.
QImage KEImageTintWithColor(const QImage& image, const QColor& color);
// The colour in place of the image inside its shape; alpha is the colour's times the image's.
QImage KEImageReplaceWithColor(const QImage& image, const QColor& color);

// The image itself when the multiplier is exactly 1 (the same data: equal cacheKey()); otherwise a new
// image of the image's size times the multiplier, drawn with smooth interpolation.
QImage KEImageScaledForSizeMultiplier(const QImage& image);

// The search fields' magnifier, drawn in code (the desktop's fonts need not have a glyph for it): a ring
// and its handle in `color` on a transparent square of 28 points times `scale`.
QImage KEMagnifierImage(const QColor& color, double scale);
