#include "Quiltwork/image_component.h"

#include <utility>

namespace kelvo::quiltwork {

const char* const kQWImageViewClassIdentifier = "QWImage";

QWSize QWImageSize(const QWImageRef& image) {
    return image ? image->size() : QWSize{};
}

QWImageComponent::QWImageComponent(QWImageRef image, QWViewAttributeValueMap viewAttributes,
                                   QWComponentSize size)
    : QWComponent({QWViewClass(kQWImageViewClassIdentifier), std::move(viewAttributes)}, size),
      image_(std::move(image)) {}

std::shared_ptr<const QWImageComponent> QWImageComponent::newWithImage(QWImageRef image,
                                                                       QWViewAttributeValueMap viewAttributes,
                                                                       QWComponentSize size) {
    return std::shared_ptr<const QWImageComponent>(
        new QWImageComponent(std::move(image), std::move(viewAttributes), size));
}

QWComponentLayout QWImageComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    return QWComponentLayout(self(), constrainedSize.clamp(QWImageSize(image_)));
}

} // namespace kelvo::quiltwork
