#include "SharedViews/KEPopoverMenuController.h"

#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "SharedViews/KEScrollComponent.h"
#include "SharedViews/KEViewClasses.h"

#include "Outcome/KELog.h"
#include "Preferences/size_multiplier.h"

#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/static_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QScreen>
#include <QWindow>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

namespace {

constexpr double kItemHeight = 20;
constexpr double kSeparatorHeight = 16;
constexpr double kCategoryTitleHeight = 24;
constexpr double kVerticalSpace = 9;
constexpr double kTextInset = 11;
constexpr double kMinimumTextWidth = 30;
constexpr QWSize kMinimumContentSize{128, 10};
constexpr QWSize kMaximumContentSize{500, 400};

const QWViewClass& rowView() {
    static const QWViewClass viewClass("KEPopoverMenuRowView", [] { return new KEPopoverMenuRowView; });
    return viewClass;
}

QWComponentViewConfiguration menuScrollView() {
    return {KEVerticalScrollViewClass(),
            {{QWViewAttribute("setHasVerticalScroller:"), true},
             {QWViewAttribute("setScrollerStyle:"), std::int64_t{1}},
             {QWViewAttribute("setScrollerKnobStyle:"), std::int64_t{1}},
             {QWViewAttribute("setBackgroundColor:"), KEColors::ovePatchPickerPopoverBackground().color}}};
}

// The label of an item or a category title, inside the row's view.
QWComponentRef titleRow(const std::string& title, const QWFont& font, const QWColor& color,
                        QWViewAttributeValueMap rowAttributes, double height) {
    const double m = KESizeMultiplier();
    QWMTextLabelComponentAttrs attrs;
    attrs.text = title;
    attrs.font = font;
    attrs.color = color;
    QWComponentSize size;
    size.height = QWRelativeDimension::points(height * m);
    size.minWidth = QWRelativeDimension::points(kMinimumTextWidth * m);
    return QWInsetComponent::newWithView({rowView(), std::move(rowAttributes)}, {0, kTextInset * m, 0, kTextInset * m},
                                         QWMTextLabelComponent::newWithTextAttributes(attrs, {}, size));
}

} // namespace

// KEPopoverMenuController

KEPopoverMenuController::KEPopoverMenuController(std::vector<KEMenuItem> items) : items_(std::move(items)) {}

std::unique_ptr<KEPopoverMenuController> KEPopoverMenuController::newWithItems(std::vector<KEMenuItem> items) {
    return std::unique_ptr<KEPopoverMenuController>(new KEPopoverMenuController(std::move(items)));
}

void KEPopoverMenuController::setSelectedIndex(std::uint64_t index) {
    if (index == selectedIndex_) {
        return;
    }
    selectedIndex_ = index;
    setNeedsComponentUpdate();
}

void KEPopoverMenuController::getSizeRange(QWSizeRange& sizeRange, QWSize& parentSize,
                                           KEBasicComponentHostView& hostView) {
    const double m = KESizeMultiplier();
    sizeRange = QWSizeRange::make({kMinimumContentSize.width * m, kMinimumContentSize.height * m},
                                  {kMaximumContentSize.width * m, kMaximumContentSize.height * m});
    // Only a window that the window system has made is on a screen.
    const QWindow* window = hostView.window()->windowHandle();
    const QScreen* screen = window != nullptr ? window->screen() : nullptr;
    parentSize = screen != nullptr ? QWSize{static_cast<double>(screen->geometry().width()),
                                            static_cast<double>(screen->geometry().height())}
                                   : QWSize{0, 0};
}

double KEPopoverMenuController::heightOfRowForItem(const KEMenuItem& item) {
    switch (item.type) {
    case KEMenuItemTypeSeparator:
        return kSeparatorHeight;
    case KEMenuItemTypeCategoryTitle:
        return kCategoryTitleHeight;
    case KEMenuItemTypeItem:
        break;
    }
    return kItemHeight;
}

double KEPopoverMenuController::itemHeightForIndex(std::uint64_t index, const std::vector<KEMenuItem>& items) {
    if (index == kNotFound || index >= items.size()) {
        return 0;
    }
    return heightOfRowForItem(items[static_cast<std::size_t>(index)]);
}

double KEPopoverMenuController::yOffsetForIndex(std::uint64_t index, const std::vector<KEMenuItem>& items) {
    if (index == kNotFound) {
        return 0;
    }
    double offset = 0;
    for (std::size_t i = 0; i < items.size() && i < index; ++i) {
        offset += heightOfRowForItem(items[i]);
    }
    return offset;
}

void KEPopoverMenuController::popoverMenuRowWasSelectedAtIndex(std::uint64_t index) {
    setSelectedIndex(index);
}

void KEPopoverMenuController::popoverMenuRowWasClickedAtIndex(std::uint64_t index) {
    // Rows report only their own indices: anything else is a programming error, and is dropped.
    if (!KEAssert(index < items_.size(), "Popover menu row index out of range")) {
        return;
    }
    const KEMenuItem& item = items_[static_cast<std::size_t>(index)];
    if (!item.enabled) {
        return;
    }
    if (KEPopoverMenuControllerDelegate* delegate = delegate_.get()) {
        delegate->popoverMenuDidSelectItem(*this, item);
    }
}

QWComponentRef KEPopoverMenuController::buildComponentFromInputs() {
    std::vector<QWStackLayoutComponentChild> rows;
    rows.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const KEMenuItem& item = items_[i];
        const double height = heightOfRowForItem(item);
        QWStackLayoutComponentChild row;
        switch (item.type) {
        case KEMenuItemTypeSeparator:
            row.component = KEPopoverMenuRow::seperatorWithIndex(i, height);
            row.flexGrow = true;
            row.flexShrink = true;
            break;
        case KEMenuItemTypeCategoryTitle:
            row.component = KEPopoverMenuRow::newWithCategoryTitle(item.title, i, height);
            break;
        case KEMenuItemTypeItem:
            row.component = KEPopoverMenuRow::newWithTitle(item.title, i == selectedIndex_, item.enabled, i, height);
            break;
        }
        rows.push_back(std::move(row));
    }
    const auto stack = QWStackLayoutComponent::newWithView(
        {}, {}, {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(rows));

    const double m = KESizeMultiplier();
    const bool highlighted = selectedIndex_ < items_.size() && items_[selectedIndex_].enabled &&
                             items_[selectedIndex_].type == KEMenuItemTypeItem;
    const QWComponentRef highlight =
        highlighted ? QWComponent::newWithView(
                          {KEPlainViewClass(), {{QWViewAttribute("setBackgroundColor:"), KEColors::oveAccentColor().color}}}, {})
                    : nullptr;
    const auto behind = QWStaticLayoutComponent::newWithChildren(
        {{.position = {0, yOffsetForIndex(selectedIndex_, items_) * m},
          .component = highlight,
          .size = QWRelativeSizeRange::exact({QWRelativeDimension::percent(1),
                                              QWRelativeDimension::points(itemHeightForIndex(selectedIndex_, items_) * m)})}});
    const auto document = QWInsetComponent::newWithInsets(
        {kVerticalSpace * m, 0, kVerticalSpace * m, 0}, QWBackgroundLayoutComponent::newWithComponent(stack, behind));
    return QWCompositeComponent::newWithView(
        {KEPlainViewClass(), {}}, KEScrollComponent::newWithDocument(document, menuScrollView(), KEScrollAxisVertical, {}));
}

// KEPopoverMenuRow

KEPopoverMenuRow::KEPopoverMenuRow(QWComponentRef child, std::uint64_t index)
    : QWCompositeComponent({}, std::move(child)), index_(index) {}

std::shared_ptr<const KEPopoverMenuRow> KEPopoverMenuRow::seperatorWithIndex(std::uint64_t index, double height) {
    const double m = KESizeMultiplier();
    QWComponentSize lineSize;
    lineSize.height = QWRelativeDimension::points(1); // a hairline at every scale
    QWComponentSize rowSize;
    rowSize.height = QWRelativeDimension::points(height * m);
    const auto line = QWComponent::newWithView(
        {KEPlainViewClass(), {{QWViewAttribute("setBackgroundColor:"), KEColors::ovePatchPickerPopoverDivider().color}}},
        lineSize);
    const auto centred = QWCenterLayoutComponent::newWithCenteringOptions(
        QWCenterLayoutComponentCenteringY, QWCenterLayoutComponentSizingMinimumX, line, rowSize);
    return std::make_shared<const KEPopoverMenuRow>(QWCompositeComponent::newWithView({rowView(), {}}, centred), index);
}

std::shared_ptr<const KEPopoverMenuRow> KEPopoverMenuRow::newWithCategoryTitle(const std::string& title,
                                                                               std::uint64_t index, double height) {
    return std::make_shared<const KEPopoverMenuRow>(
        titleRow(title, KEFonts::oveMenuCategoryTitleFont(), KEColors::oveMenuPortCategoryTitleColor().color, {}, height),
        index);
}

std::shared_ptr<const KEPopoverMenuRow> KEPopoverMenuRow::newWithTitle(const std::string& title, bool selected,
                                                                       bool enabled, std::uint64_t index, double height) {
    const QWColor color = !enabled  ? KEColors::oveDisabledMenuTitleTextColor().color
                          : selected ? KEColors::oveSelectedMenuTitleTextColor().color
                                     : KEColors::oveMenuTitleTextColor().color;
    QWViewAttributeValueMap attributes;
    if (enabled) {
        const auto [gesture, value] = QWComponentGestureAttribute<KESimpleMouseDownGestureRecognizer>(
            {}, QWComponentGestureAction::of<&KEPopoverMenuRowActions::menuItemSelected>());
        attributes.set(gesture, value);
    }
    return std::make_shared<const KEPopoverMenuRow>(
        titleRow(title, KEFonts::oveMenuTitleFont(), color, std::move(attributes), height), index);
}

void KEPopoverMenuRow::mouseEntered(QEvent*) const {
    ke_sendAction<&KEPopoverMenuRowComponentResponder::popoverMenuRowWasSelectedAtIndex>(QWResponderRef(this), index_);
}

void KEPopoverMenuRow::menuItemSelected(const QWComponent& sender, QWGestureRecognizer& recognizer) const {
    const QWidget* view = sender.viewContext().view;
    if (recognizer.state() != QWGestureRecognizerState::Ended || view == nullptr) {
        return;
    }
    // A release outside the row picks nothing.
    const QPointF location = recognizer.locationInView(view);
    if (!(location.x() >= 0 && location.y() >= 0 && location.x() < view->width() && location.y() < view->height())) {
        return;
    }
    ke_sendAction<&KEPopoverMenuRowComponentResponder::popoverMenuRowWasClickedAtIndex>(QWResponderRef(this), index_);
}

// KEPopoverMenuRowView

void KEPopoverMenuRowView::mouseEntered(QEvent* event) {
    if (const QWComponentRef component = qw_component(this)) {
        QWComponentActionSend<&KEPopoverMenuRowActions::mouseEntered>(QWResponderRef(component.get()), event);
    }
}

void KEPopoverMenuRowView::mouseExited(QEvent*) {}
