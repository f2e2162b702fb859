#include "LayerPicker/Components/KELayerPickerGridItemComponent.h"

#include "LayerPicker/KELayerPickerActions.h"

#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "SharedViews/KELayerIcons.h"

#include "Paneware/KEView.h"
#include "Preferences/size_multiplier.h"

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QPainter>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

namespace {

constexpr double kIconSide = 64;
constexpr double kTitleGap = 3;
constexpr double kTitleHeight = 40;
constexpr double kCornerRadius = 3;

// The rounded box behind the icon: its fill, and its border's colour and width.
class KELayerPickerTileBoxView final : public KEView {
  public:
    QColor fill;
    QColor border;
    double borderWidth = 1;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double inset = borderWidth / 2;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius,
                                kCornerRadius);
    }
};

const QWViewClass& tileBoxView() {
    static const QWViewClass viewClass("KELayerPickerTileBoxView",
                                       [] { return new KELayerPickerTileBoxView; });
    return viewClass;
}

const QWViewClass& tileView() {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return viewClass;
}

QWViewAttributeValueMap::Entry boxColor(const char* name, QColor KELayerPickerTileBoxView::*field,
                                        const QWColor& color) {
    return {QWViewAttribute(name,
                            [field](QWidget* view, const QWAttributeValue& value) {
                                if (auto* box = dynamic_cast<KELayerPickerTileBoxView*>(view)) {
                                    box->*field = QWQtColor(std::get<QWColor>(value));
                                    box->update();
                                }
                            }),
            color};
}

QWViewAttributeValueMap::Entry boxBorderWidth(double width) {
    return {QWViewAttribute("setBorderWidth:",
                            [](QWidget* view, const QWAttributeValue& value) {
                                if (auto* box = dynamic_cast<KELayerPickerTileBoxView*>(view)) {
                                    box->borderWidth = std::get<double>(value);
                                    box->update();
                                }
                            }),
            width};
}

QWComponentSize exactly(double width, double height) {
    QWComponentSize size;
    size.width = QWRelativeDimension::points(width);
    size.height = QWRelativeDimension::points(height);
    return size;
}

} // namespace

QWSize KELayerPickerGridItemComponent::itemSize() {
    const double m = KESizeMultiplier();
    return {kIconSide * m, 104 * m};
}

KELayerPickerGridItemComponent::KELayerPickerGridItemComponent(QWComponentViewConfiguration view,
                                                               QWComponentRef child, std::uint64_t identifier,
                                                               bool selected, bool pressed)
    : QWCompositeComponent(std::move(view), std::move(child)), identifier_(identifier), selected_(selected),
      pressed_(pressed) {}

std::shared_ptr<const KELayerPickerGridItemComponent>
KELayerPickerGridItemComponent::newWithLibraryInfo(const KEPatchLibraryInfo& info,
                                                   const KESystemIconLookup* systemLookup, bool selected) {
    QWComponentScope scope(typeid(KELayerPickerGridItemComponent), QWScopeIdentifier(info.identifier()),
                           [] { return QWComponentState::make(false); });
    const bool* state = scope.state().get<bool>();
    const bool pressed = state != nullptr && *state;
    const double m = KESizeMultiplier();

    const QImage icon = KELayerIcons::ke_imageForPrototype(info.prototype(), info.platform(), info.system(),
                                                           systemLookup, KEPreviewContextInsertLayer);
    const auto image =
        QWImageComponent::newWithImage(QWImageWithQImage(icon), {}, exactly(kIconSide * m, kIconSide * m));
    const auto box = QWComponent::newWithView(
        {tileBoxView(),
         {boxColor("setBackgroundColor:", &KELayerPickerTileBoxView::fill,
                   (pressed ? KEColors::oveLayerPickerPopoverGridItemHighlighted()
                            : KEColors::oveLayerPickerPopoverGridItemBackground())
                       .color),
          boxColor("setBorderColor:", &KELayerPickerTileBoxView::border,
                   (selected ? KEColors::oveLayerPickerPopoverGridItemBorderSelected()
                             : KEColors::oveLayerPickerPopoverGridItemBorder())
                       .color),
          boxBorderWidth(selected ? 2 : 1)}},
        {});

    QWMTextLabelComponentAttrs title;
    title.text = info.name();
    title.font = KEFonts::oveLayerTitleFont();
    title.alignment = QWTextAlignment::Center;
    title.color = (selected ? KEColors::oveLayerPickerPopoverGridItemTitleSelected()
                            : KEColors::oveLayerPickerPopoverGridItemTitle())
                      .color;
    title.lineBreakMode = QWLineBreakMode::WordWrapping;
    QWComponentSize titleSize;
    titleSize.height = QWRelativeDimension::points(kTitleHeight * m);

    const auto stack = QWStackLayoutComponent::newWithView(
        {}, {},
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start,
         QWStackLayoutAlignItems::Stretch},
        {{.component = QWBackgroundLayoutComponent::newWithComponent(image, box), .spacingAfter = kTitleGap},
         {.component = QWMTextLabelComponent::newWithTextAttributes(title, {}, titleSize)}});

    QWViewAttributeValueMap attributes;
    const auto [gesture, value] = QWComponentGestureAttribute<KESimpleMouseDownGestureRecognizer>(
        {}, QWComponentGestureAction::of<&KELayerPickerGridItemComponent::clickedItem>());
    attributes.set(gesture, value);
    return std::make_shared<const KELayerPickerGridItemComponent>(
        QWComponentViewConfiguration{tileView(), std::move(attributes)}, stack, info.identifier(), selected,
        pressed);
}

void KELayerPickerGridItemComponent::clickedItem(const QWComponent&, QWGestureRecognizer& gesture) const {
    const auto pressedState = [](bool pressed) {
        return [pressed](const QWComponentState&) { return QWComponentState::make(pressed); };
    };
    switch (gesture.state()) {
    case QWGestureRecognizerState::Began:
        updateState(pressedState(true), QWStateUpdateMode::Synchronous);
        break;
    case QWGestureRecognizerState::Ended:
        updateState(pressedState(false), QWStateUpdateMode::Synchronous);
        ke_sendAction<&KELayerPickerPopoverActions::shouldSelectPatchIdentifier>(QWResponderRef(this),
                                                                                 identifier_);
        break;
    case QWGestureRecognizerState::Cancelled:
    case QWGestureRecognizerState::Failed:
        // A press that ends without a release over the tile must not leave it highlighted.
        updateState(pressedState(false), QWStateUpdateMode::Synchronous);
        break;
    default:
        break;
    }
}
