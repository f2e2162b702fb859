#include "LayerPicker/Components/KELayerPickerSearchComponent.h"

#include "LayerPicker/KELayerPickerActions.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEImageUtilities.h"

#include "Preferences/size_multiplier.h"

#include "Quiltwork/image_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"

#include <QCoreApplication>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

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
        {{.component = QWImageComponent::newWithImage(QWImageWithQImage(KEMagnifierImage(QWQtColor(KEColors::ovePatchPickerPopoverItemTextColor().color), m)), {}, {})},
         {.component = field, .flexGrow = true, .flexShrink = true}});
    return std::make_shared<const KELayerPickerSearchComponent>(row);
}
