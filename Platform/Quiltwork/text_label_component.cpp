#include "Quiltwork/text_label_component.h"

#include "Quiltwork/text_measurement.h"

#include <cmath>
#include <utility>

namespace kelvo::quiltwork {

const char* const kQWMTextLabelViewClassIdentifier = "QWMTextLabel";

QWMTextLabelComponent::QWMTextLabelComponent(QWMTextLabelComponentAttrs attrs,
                                             QWViewAttributeValueMap viewAttributes, QWComponentSize size)
    : QWComponent({QWViewClass(kQWMTextLabelViewClassIdentifier), std::move(viewAttributes)}, size),
      attrs_(std::move(attrs)) {}

std::shared_ptr<const QWMTextLabelComponent>
QWMTextLabelComponent::newWithTextAttributes(QWMTextLabelComponentAttrs attrs,
                                             QWViewAttributeValueMap viewAttributes, QWComponentSize size) {
    return std::shared_ptr<const QWMTextLabelComponent>(
        new QWMTextLabelComponent(std::move(attrs), std::move(viewAttributes), size));
}

QWComponentLayout QWMTextLabelComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    if (!attrs_.text) {
        return QWComponentLayout(self(), constrainedSize.min);
    }
    const QWRect rect =
        qwm_boundingRectWithSize(*attrs_.text, constrainedSize.max, QWStringDrawingUsesLineFragmentOrigin,
                                 attrs_.font.value_or(QWFont{}), attrs_.lineBreakMode);
    return QWComponentLayout(
        self(), constrainedSize.clamp({std::ceil(rect.size.width), std::ceil(rect.size.height)}));
}

} // namespace kelvo::quiltwork
