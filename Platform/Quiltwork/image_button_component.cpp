#include "Quiltwork/image_button_component.h"

#include "Quiltwork/image_component.h"

#include <utility>

namespace kelvo::quiltwork {

const char* const kQWMImageButtonViewClassIdentifier = "QWMImageButton";

namespace {

QWComponentViewConfiguration withStockClass(QWComponentViewConfiguration view) {
    if (!view.hasView()) {
        view.viewClass = QWViewClass(kQWMImageButtonViewClassIdentifier);
    }
    return view;
}

} // namespace

QWMImageButtonComponent::QWMImageButtonComponent(QWImageRef image, QWComponentViewConfiguration view,
                                                 QWComponentSize size)
    : QWComponent(withStockClass(std::move(view)), size), image_(std::move(image)) {}

std::shared_ptr<const QWMImageButtonComponent>
QWMImageButtonComponent::newWithImage(QWImageRef image, QWComponentViewConfiguration view,
                                      QWComponentSize size) {
    return std::shared_ptr<const QWMImageButtonComponent>(
        new QWMImageButtonComponent(std::move(image), std::move(view), size));
}

QWComponentLayout QWMImageButtonComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    return QWComponentLayout(self(), constrainedSize.clamp(QWImageSize(image_)));
}

} // namespace kelvo::quiltwork
