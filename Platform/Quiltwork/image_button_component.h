// QWMImageButtonComponent: a borderless button that shows only an image, at the image's own size on every
// automatic dimension. Its action, alpha, enabled state and the like are view attributes.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/drawing_values.h"

#include <memory>

namespace kelvo::quiltwork {

// The stock view of an image button, used when the view configuration names no view class.
extern const char* const kQWMImageButtonViewClassIdentifier;

class QWMImageButtonComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWMImageButtonComponent>
    newWithImage(QWImageRef image, QWComponentViewConfiguration view, QWComponentSize size);

    // May be null.
    const QWImageRef& image() const { return image_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWMImageButtonComponent(QWImageRef image, QWComponentViewConfiguration view, QWComponentSize size);

  private:
    QWImageRef image_;
};

} // namespace kelvo::quiltwork
