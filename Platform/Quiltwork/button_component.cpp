#include "Quiltwork/button_component.h"

#include "Quiltwork/image_component.h"
#include "Quiltwork/text_measurement.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

namespace kelvo::quiltwork {

const char* const kQWMButtonViewClassIdentifier = "QWMButton";

namespace {

template <typename T>
const T* attributeValue(const QWViewAttributeValueMap& attributes, const char* identifier) {
    const QWAttributeValue* value = attributes.find(identifier);
    return value != nullptr ? std::get_if<T>(value) : nullptr;
}

} // namespace

QWMButtonComponent::QWMButtonComponent(std::string title, QWMButtonType buttonType,
                                       QWViewAttributeValueMap viewAttributes, QWComponentSize size)
    : QWComponent({QWViewClass(kQWMButtonViewClassIdentifier), std::move(viewAttributes)}, size),
      title_(std::move(title)), buttonType_(buttonType) {}

std::shared_ptr<const QWMButtonComponent>
QWMButtonComponent::newWithTitle(std::string title, QWMButtonType buttonType,
                                 QWViewAttributeValueMap viewAttributes, QWComponentSize size) {
    return std::shared_ptr<const QWMButtonComponent>(
        new QWMButtonComponent(std::move(title), buttonType, std::move(viewAttributes), size));
}

QWSize QWMButtonComponent::intrinsicSize() const {
    const QWViewAttributeValueMap& attributes = viewConfiguration().attributes;
    const QWFont* font = attributeValue<QWFont>(attributes, "setFont:");
    const QWSize title = qwm_boundingRectWithSize(title_, {kQWInfinity, kQWInfinity}, 0,
                                                  font ? *font : QWFont{}, QWLineBreakMode::Clipping)
                             .size;
    const QWImageRef* image = attributeValue<QWImageRef>(attributes, "setImage:");
    const QWSize picture = image ? QWImageSize(*image) : QWSize{};

    QWSize content{std::ceil(title.width) + picture.width, std::max(std::ceil(title.height), picture.height)};
    if (title.width > 0.0 && picture.width > 0.0) {
        content.width += kQWMButtonImageTitleGap;
    }
    if (buttonType_ == QWMButtonType::Switch || buttonType_ == QWMButtonType::Radio) {
        const double gap = content.width > 0.0 ? kQWMButtonMarkTitleGap : 0.0;
        return {kQWMButtonMarkSize + gap + content.width, std::max(kQWMButtonMarkSize, content.height)};
    }
    const bool* bordered = attributeValue<bool>(attributes, "setBordered:");
    if (bordered != nullptr && !*bordered) {
        return content;
    }
    return {content.width + 2.0 * kQWMButtonHorizontalPadding,
            std::max(kQWMButtonMinimumHeight, content.height + 2.0 * kQWMButtonVerticalPadding)};
}

QWComponentLayout QWMButtonComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    return QWComponentLayout(self(), constrainedSize.clamp(intrinsicSize()));
}

} // namespace kelvo::quiltwork
