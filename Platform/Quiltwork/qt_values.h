// The drawing values of components as Qt's own: what mounting hands to widgets.
//
// Fonts are sized in points that are one pixel each at scale 1, as text is measured for layout; the Qt
// font is sized so that it draws at that many device-independent pixels whatever the screen's dots per
// inch. A font name resolves to families, weight, slant and width as the text stack resolves it, so a label
// draws in the face it was measured in.

#pragma once

#include "Quiltwork/drawing_values.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

namespace kelvo::quiltwork {

QColor QWQtColor(const QWColor& color);
QFont QWQtFont(const QWFont& font);
Qt::Alignment QWQtAlignment(QWTextAlignment alignment);
// A laid-out size as a widget's: each dimension rounded to whole points, from 0 (NaN too) up to the
// largest size Qt can place.
QSize QWQtSize(QWSize size);

// An image that widgets can show: a QImage, whose size in points is its size in pixels divided by its
// device pixel ratio.
class QWQtImage final : public QWImage {
  public:
    explicit QWQtImage(QImage image) : image_(std::move(image)) {}
    QWSize size() const override;
    const QImage& image() const { return image_; }

  private:
    QImage image_;
};

QWImageRef QWImageWithQImage(QImage image);
// The QImage behind an image made with QWImageWithQImage; a null image for any other (or none).
QImage QWQImageOf(const QWImageRef& image);

} // namespace kelvo::quiltwork
