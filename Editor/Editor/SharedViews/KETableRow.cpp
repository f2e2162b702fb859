#include "KETableRow.h"

#include "Paneware/KEView.h"

#include "Quiltwork/button_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"

#include <QImage>
#include <QPainter>

using namespace kelvo::quiltwork;

namespace {

// A 16-point glyph of bars across the middle, drawn at twice the resolution for sharp high-density
// screens: a horizontal bar, and a vertical one too when `vertical`.
QWImageRef barsImage(bool vertical) {
    constexpr int kScale = 2;
    QImage image(16 * kScale, 16 * kScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(kScale, kScale);
        const QColor ink(0, 0, 0, 217);
        painter.fillRect(QRectF(3, 7.25, 10, 1.5), ink);
        if (vertical) {
            painter.fillRect(QRectF(7.25, 3, 1.5, 10), ink);
        }
    }
    image.setDevicePixelRatio(kScale);
    return QWImageWithQImage(std::move(image));
}

} // namespace

KETableRowRef KETableRow::rowWithTitle(std::string title, std::string identifier,
                                       std::shared_ptr<const void> representedObject, std::uint64_t index) {
    return std::make_shared<const KETableRow>(std::move(title), std::move(identifier), std::move(representedObject),
                                              index);
}

const QWImageRef& KETableViewToolbarComponent::addImage() {
    static const QWImageRef image = barsImage(true);
    return image;
}

const QWImageRef& KETableViewToolbarComponent::removeImage() {
    static const QWImageRef image = barsImage(false);
    return image;
}

KETableViewToolbarComponent::KETableViewToolbarComponent(QWComponentViewConfiguration view, QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

std::shared_ptr<const KETableViewToolbarComponent>
KETableViewToolbarComponent::newWithView(QWComponentViewConfiguration view,
                                         const std::vector<KETableViewToolbarItem>& items, const QWComponentSize& size) {
    std::vector<QWStackLayoutComponentChild> buttons;
    for (const KETableViewToolbarItem& item : items) {
        QWViewAttributeValueMap attributes{
            {QWViewAttribute("setEnabled:"), item.enabled},
            {QWViewAttribute("setBordered:"), false},
            {QWViewAttribute("setImage:"), item.image},
        };
        const auto [actionAttribute, actionValue] = QWComponentActionAttribute(item.action);
        attributes.set(actionAttribute, actionValue);
        buttons.push_back({.component = QWMButtonComponent::newWithTitle("", QWMButtonType::MomentaryChange,
                                                                         std::move(attributes), {})});
    }
    static const QWViewClass strip("KEView", [] { return new KEView; });
    const auto stack = QWStackLayoutComponent::newWithView(
        {strip, {}}, size,
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(buttons));
    return std::make_shared<const KETableViewToolbarComponent>(std::move(view), stack);
}
