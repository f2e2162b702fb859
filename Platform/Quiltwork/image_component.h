// QWImageComponent: a leaf that shows an image, at the image's own size on every automatic dimension.
// Without an image it is as small as its range allows.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/drawing_values.h"

#include <memory>

namespace kelvo::quiltwork {

// The stock view that shows an image.
extern const char* const kQWImageViewClassIdentifier;

class QWImageComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWImageComponent>
    newWithImage(QWImageRef image, QWViewAttributeValueMap viewAttributes, QWComponentSize size);

    // May be null.
    const QWImageRef& image() const { return image_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWImageComponent(QWImageRef image, QWViewAttributeValueMap viewAttributes, QWComponentSize size);

  private:
    QWImageRef image_;
};

// The image's size, or nothing without an image.
QWSize QWImageSize(const QWImageRef& image);

} // namespace kelvo::quiltwork
