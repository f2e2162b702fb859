#include "Quiltwork/label_button_component.h"

#include "Quiltwork/text_measurement.h"

#include <cmath>
#include <utility>

namespace kelvo::quiltwork {

const char* const kQWMLabelButtonViewClassIdentifier = "QWMLabelButton";

namespace {

// The button's own attributes win over the caller's.
QWComponentViewConfiguration labelButtonView(QWComponentViewConfiguration view) {
    QWViewAttributeValueMap attributes{{QWViewAttribute("setBordered:"), false}};
    view.attributes.erase("setAttributedTitle:");
    attributes.addMissing(view.attributes);
    return {QWViewClass(kQWMLabelButtonViewClassIdentifier), std::move(attributes)};
}

} // namespace

QWMLabelButtonComponent::QWMLabelButtonComponent(QWComponentViewConfiguration view, std::string title,
                                                 std::optional<QWFont> font,
                                                 std::optional<QWColor> titleColor, QWComponentSize size)
    : QWComponent(labelButtonView(std::move(view)), size), title_(std::move(title)),
      font_(font.value_or(QWFont{})), titleColor_(titleColor), fontSize_(font ? font->pointSize : 0.0) {}

std::shared_ptr<const QWMLabelButtonComponent>
QWMLabelButtonComponent::newWithView(QWComponentViewConfiguration view, std::string title,
                                     std::optional<QWFont> font, std::optional<QWColor> titleColor,
                                     QWComponentSize size) {
    return std::shared_ptr<const QWMLabelButtonComponent>(
        new QWMLabelButtonComponent(std::move(view), std::move(title), std::move(font), titleColor, size));
}

QWComponentLayout QWMLabelButtonComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const QWSize title =
        qwm_boundingRectWithSize(title_, {kQWInfinity, kQWInfinity}, 0, font_, QWLineBreakMode::Clipping)
            .size;
    const QWSize size{title.width + std::ceil(0.75 * fontSize_), title.height + std::ceil(0.2 * fontSize_)};
    return QWComponentLayout(self(), constrainedSize.clamp(size));
}

} // namespace kelvo::quiltwork
