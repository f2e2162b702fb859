#include "LayerPicker/Components/KELayerPickerSearchComponent.h"

#include "LayerPicker/KELayerPickerActions.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"

#include "Preferences/size_multiplier.h"

#include "Quiltwork/image_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"

#include <QCoreApplication>
#include <QPainter>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

namespace {

// The magnifier before the field.
QImage searchImage(double m) {
    const int side = static_cast<int>(28 * m);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QWQtColor(KEColors::ovePatchPickerPopoverItemTextColor().color), 1.5 * m));
    painter.drawEllipse(QPointF(13 * m, 13 * m), 4.5 * m, 4.5 * m);
    painter.drawLine(QPointF(16.5 * m, 16.5 * m), QPointF(20 * m, 20 * m));
    return image;
}

} // namespace

KELayerPickerSearchComponent::KELayerPickerSearchComponent(QWComponentRef child)
    : QWCompositeComponent({}, std::move(child)) {}

std::shared_ptr<const KELayerPickerSearchComponent>
KELayerPickerSearchComponent::newWithSearchText(const std::optional<std::string>& text) {
    const double m = KESizeMultiplier();
    QWMTextLabelComponentAttrs attrs;
    attrs.text = text.value_or("");
    attrs.font = KEFonts::ovePatchPickerPopoverSearchFieldFont();
    attrs.color = KEColors::ovePatchPickerPopoverItemTextColor().color;
    attrs.alignment = QWTextAlignment::Left;
    attrs.lineBreakMode = QWLineBreakMode::Clipping;
    const QWViewAttributeValueMap viewAttributes{
        {QWViewAttribute("setPlaceholderString:"),
         QCoreApplication::translate("KELayerPickerSearchComponent", "Insert Layer").toStdString()}};
    const auto field = KEEditableTextComponent::newWithTextAttributes(
        attrs, viewAttributes, {}, std::string(kFieldIdentifier), true, true, true, false,
        KETextChangedAction::of<&KELayerPickerPopoverActions::searchFieldChangedText>(),
        KETextCommandHandler::of<&KELayerPickerPopoverActions::searchFieldCommand>(), {});

    QWComponentSize rowSize;
    rowSize.height = QWRelativeDimension::points(42 * m);
    const auto row = QWStackLayoutComponent::newWithView(
        {}, rowSize,
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start,
         QWStackLayoutAlignItems::Center},
        {{.component = QWImageComponent::newWithImage(QWImageWithQImage(searchImage(m)), {}, {})},
         {.component = field, .flexGrow = true, .flexShrink = true}});
    return std::make_shared<const KELayerPickerSearchComponent>(row);
}
