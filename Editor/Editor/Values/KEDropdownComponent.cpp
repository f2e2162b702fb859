#include "Values/KEDropdownComponent.h"

#include "Model/KEEditorFocus.h"
#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KEImageUtilities.h"
#include "SharedViews/KEStyle.h"

#include "Paneware/KEDelayedMenu.h"
#include "Paneware/KEView.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_measurement.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace kelvo::quiltwork;

namespace {

// Where the label's text sits in its view: a little wider than the text on both sides.
constexpr QWEdgeInsets kInsetsNormal{0, -2, 0, -2};
constexpr QWEdgeInsets kInsetsCenter{0, -4, 0, -4};

// The property that carries an item's index on its menu action.
constexpr const char* kItemIndexProperty = "KEDropdownItemIndex";

QWStackLayoutJustifyContent justificationOf(QWTextAlignment alignment) {
    switch (alignment) {
    case QWTextAlignment::Left:
        return QWStackLayoutJustifyContent::Start;
    case QWTextAlignment::Right:
        return QWStackLayoutJustifyContent::End;
    default:
        return QWStackLayoutJustifyContent::Center;
    }
}

const QWViewClass& stackViewClass() {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return viewClass;
}

QWComponentRef arrowsComponent() {
    // Drawn and scaled once per size multiplier, and shared by every dropdown.
    static double scaledFor = 0;
    static QWImageRef arrows;
    const double m = kelvo::preferences::KESizeMultiplier();
    if (!arrows || scaledFor != m) {
        arrows = QWImageWithQImage(KEImageScaledForSizeMultiplier(KEStyle::bundleImageNamed("Arrows")));
        scaledFor = m;
    }
    return QWInsetComponent::newWithInsets(QWEdgeInsets{2 * m, 0, 0, 3 * m},
                                           QWImageComponent::newWithImage(arrows, {}, {}));
}

} // namespace

bool KEDropdownAction::invoke(const QWResponderRef& target, const QWComponent& sender,
                              const std::any& object) const {
    if (invoke_ == nullptr || !target || !selector_->isHandledBy(target)) {
        return false;
    }
    invoke_(target, sender, object);
    return true;
}

// ======== The label

KEDropdownLabelComponent::KEDropdownLabelComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KEDropdownLabelComponent> KEDropdownLabelComponent::newWithView(
    QWComponentViewConfiguration view, std::string selectedText, QWMTextLabelComponentAttrs textAttributes,
    const KEEditableTextComponentStyle& style, std::vector<KEDropdownComponentItem> items,
    std::uint64_t selectionIndex, bool enabled, KEDropdownViewSizing viewSizing, QWComponentSize size) {
    QWMTextLabelComponentAttrs shown = textAttributes;
    shown.text = std::move(selectedText);
    QWViewAttributeValueMap attributes = KEEditableLabelAttributes(shown, style, enabled, false);
    attributes.addMissing(view.attributes);
    const QWViewClass viewClass =
        view.viewClass.hasView() ? view.viewClass : KEEditableTextComponent::viewClass();

    auto label = std::make_shared<KEDropdownLabelComponent>(
        QWComponentViewConfiguration{viewClass, std::move(attributes)}, size);
    label->items_ = std::move(items);
    label->selectionIndex_ = selectionIndex;
    label->attrs_ = std::move(textAttributes);
    label->viewSizing_ = viewSizing;
    return label;
}

QWComponentLayout KEDropdownLabelComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const QWEdgeInsets insets = attrs_.alignment == QWTextAlignment::Center ? kInsetsCenter : kInsetsNormal;
    const QWSize max = constrainedSize.max;
    const bool fill = viewSizing_ == KEDropdownViewSizing::Fill;
    if (fill && std::isfinite(max.width) && std::isfinite(max.height)) {
        return QWComponentLayout(self(), constrainedSize.clamp(max), {}, insets);
    }
    QWSize size{constrainedSize.min.width,
                std::max(constrainedSize.min.height, 15 * kelvo::preferences::KESizeMultiplier())};
    const QWFont font = attrs_.font.value_or(QWFont::systemFont(kQWSystemFontSize));
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const KEDropdownComponentItem& item = items_[index];
        if (item.isSeparator() ||
            (viewSizing_ == KEDropdownViewSizing::SelectedItem && index != selectionIndex_)) {
            continue;
        }
        // The label shows one line: a title is measured unwrapped, so that a narrow range cannot make it
        // as tall as several lines.
        QWRect rect{};
        if (item.title) {
            rect = qwm_boundingRectWithSize(*item.title, max, QWStringDrawingUsesLineFragmentOrigin, font,
                                            QWLineBreakMode::Clipping);
        }
        // Negative insets widen the rectangle.
        size.width = std::max(size.width, rect.size.width - insets.left - insets.right);
        size.height = std::max(size.height, rect.size.height - insets.top - insets.bottom);
    }
    size.width = std::ceil(size.width);
    if (fill) {
        size.width = std::isfinite(max.width) ? max.width : size.width;
        size.height = std::isfinite(max.height) ? max.height : size.height;
    }
    return QWComponentLayout(self(), constrainedSize.clamp(size), {}, insets);
}

// ======== The dropdown

KEDropdownComponent::KEDropdownComponent(QWComponentViewConfiguration view, QWComponentRef stack,
                                         std::vector<KEDropdownComponentItem> items,
                                         std::uint64_t selectionIndex, KEDropdownAction action)
    : QWCompositeComponent(std::move(view), std::move(stack)), items_(std::move(items)),
      selectionIndex_(selectionIndex), action_(action) {}

std::string KEDropdownComponent::selectedText(const std::vector<KEDropdownComponentItem>& items,
                                              std::uint64_t selectionIndex) {
    if (selectionIndex < items.size()) {
        return items[selectionIndex].title.value_or("");
    }
    // No selection at all shows nothing; any other index beyond the items is shown as the number it is
    // (an enum value outside its options, -1 included).
    if (selectionIndex == KENotFound) {
        return {};
    }
    return std::to_string(static_cast<std::int64_t>(selectionIndex));
}

std::shared_ptr<const KEDropdownComponent>
KEDropdownComponent::newWithView(QWComponentViewConfiguration view, QWMTextLabelComponentAttrs textAttributes,
                                 const KEEditableTextComponentStyle& style,
                                 std::vector<KEDropdownComponentItem> menuItems, std::uint64_t selectionIndex,
                                 KEDropdownAction action, bool enabled, bool showArrows,
                                 KEDropdownViewSizing viewSizing, QWComponentSize size) {
    std::string text = textAttributes.text ? *textAttributes.text : selectedText(menuItems, selectionIndex);
    const QWStackLayoutJustifyContent justification = justificationOf(textAttributes.alignment);
    auto label =
        KEDropdownLabelComponent::newWithView(std::move(view), std::move(text), std::move(textAttributes),
                                              style, menuItems, selectionIndex, enabled, viewSizing, size);

    QWStackLayoutStyle stackStyle;
    stackStyle.direction = QWStackLayoutDirection::Horizontal;
    stackStyle.spacing = 0;
    stackStyle.justifyContent = justification;
    stackStyle.alignItems = QWStackLayoutAlignItems::Start;
    std::vector<QWStackLayoutComponentChild> children(2);
    children[0].component = std::move(label);
    children[0].flexShrink = true;
    children[1].component = showArrows ? arrowsComponent() : nullptr;
    const QWViewAttributeValueMap stackAttributes{
        {QWViewAttribute("setUserInteractionEnabled:"), enabled},
        QWComponentClickGestureAttribute(
            QWComponentGestureAction::of<&KEDropdownComponentActions::showMenu>()),
    };
    auto stack = QWStackLayoutComponent::newWithView({stackViewClass(), stackAttributes}, size, stackStyle,
                                                     std::move(children));
    return std::make_shared<KEDropdownComponent>(QWComponentViewConfiguration::none(), std::move(stack),
                                                 std::move(menuItems), selectionIndex, action);
}

std::shared_ptr<const KEDropdownLabelComponent> KEDropdownComponent::label() const {
    const auto stack = std::dynamic_pointer_cast<const QWStackLayoutComponent>(child());
    if (!stack || stack->children().empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<const KEDropdownLabelComponent>(stack->children().front().component);
}

QMenu* KEDropdownComponent::newMenu(QWidget* parent, QAction** positioned) const {
    auto* menu = new QMenu(parent);
    *positioned = nullptr;
    const auto self = std::static_pointer_cast<const KEDropdownComponent>(shared_from_this());
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const KEDropdownComponentItem& item = items_[index];
        if (item.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.title.value_or("")));
        action->setProperty(kItemIndexProperty, static_cast<qulonglong>(index));
        if (!item.image.isNull()) {
            const QImage image =
                item.imageIsTemplate
                    ? KEImageReplaceWithColor(item.image, menu->palette().color(QPalette::Text))
                    : item.image;
            action->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        // QMenu has no indentation of its own: the title is indented by spaces.
        if (item.indentationLevel > 0) {
            action->setText(
                QString(static_cast<int>(std::min<std::int64_t>(item.indentationLevel, 16)) * 2, ' ') +
                action->text());
        }
        action->setCheckable(true);
        action->setChecked(index == selectionIndex_);
        if (index == selectionIndex_) {
            *positioned = action;
        }
        // The menu holds the dropdown that made it, so a rebuild while it is open does not take the items
        // away.
        QObject::connect(action, &QAction::triggered, menu, [self, action] { self->selectOption(*action); });
    }
    return menu;
}

void KEDropdownComponent::showMenu(const QWComponent& sender, QWGestureRecognizer&) const {
    QWidget* view = sender.viewContext().view;
    QAction* positioned = nullptr;
    QMenu* menu = newMenu(view, &positioned);
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    target_.set(action_ ? QWResponderRef(this).targetForAction(*action_.selector(), QWResponderRef(this))
                        : QWResponderRef());
    if (view == nullptr) {
        delete menu;
        return;
    }
    ke_popUpMenuPositioningItem(menu, positioned, QPointF(0, 0), view);
}

void KEDropdownComponent::selectOption(const QAction& item) const {
    const QVariant index = item.property(kItemIndexProperty);
    if (!index.isValid() || index.toULongLong() >= items_.size()) {
        return;
    }
    const QWResponderRef target = target_.get();
    if (target) {
        action_.invoke(target, *this, items_[index.toULongLong()].representedObject);
    }
}

bool KEDropdownComponent::hasTarget() const {
    return static_cast<bool>(target_.get());
}

void KEDropdownComponent::WeakTarget::set(const QWResponderRef& target) {
    *this = WeakTarget();
    if (!target) {
        return;
    }
    if (QObject* found = target.object()) {
        object = found;
        isObject = true;
        return;
    }
    QWResponder* found = target.responder();
    if (auto* component = dynamic_cast<const QWComponent*>(found)) {
        this->component = component->shared_from_this();
    } else if (auto* controller = dynamic_cast<const QWComponentController*>(found)) {
        const QWComponentRef owner = controller->component();
        if (!owner || !owner->scopeHandle()) {
            return;
        }
        scope = owner->scopeHandle();
    } else {
        // Neither a component nor a controller: nothing tells when it goes, so it is not kept.
        return;
    }
    responder = found;
}

QWResponderRef KEDropdownComponent::WeakTarget::get() const {
    if (isObject) {
        return object.isNull() ? QWResponderRef() : QWResponderRef(object.data());
    }
    if (responder == nullptr || (component.expired() && scope.expired())) {
        return {};
    }
    return QWResponderRef(static_cast<const QWResponder*>(responder));
}
