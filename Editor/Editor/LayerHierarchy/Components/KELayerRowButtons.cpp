// The eye and the "Touch" tag of a layer row.

#include "LayerHierarchy/Components/KELayerRowButtons.h"

#include "LayerHierarchy/Components/KELayerHierarchyArtwork.h"
#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"
#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEImageUtilities.h"
#include "SharedViews/KEViewClasses.h"

#include "Paneware/KEView.h"
#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/text_label_component.h"

#include <QCoreApplication>
#include <QPainter>

#include <cstdio>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

namespace {

// The tag's outline: a one-point rounded border in a colour.
class KEOutlineView final : public KEView {
  public:
    QColor borderColor;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(borderColor, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
};

const QWViewClass& outlineViewClass() {
    static const QWViewClass viewClass("KEOutlineView", [] { return new KEOutlineView; });
    return viewClass;
}

QWComponentSize pointsSize(double width, double height) {
    QWComponentSize size;
    size.width = QWRelativeDimension::points(width);
    size.height = QWRelativeDimension::points(height);
    return size;
}

} // namespace

// ======== Eye

KELayerRowEnabledButtonComponent::KELayerRowEnabledButtonComponent(QWComponentViewConfiguration view,
                                                                   QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

std::shared_ptr<const KELayerRowEnabledButtonComponent>
KELayerRowEnabledButtonComponent::newWithModel(const KEPatchModelRef& model, bool enabled, bool selected) {
    const double m = KESizeMultiplier();
    auto image = QWImageComponent::newWithImage(QWImageWithQImage(cachedEyeIconWithEnabled(enabled, selected)), {},
                                                pointsSize(13 * m, 8 * m));
    auto button = std::make_shared<KELayerRowEnabledButtonComponent>(
        QWComponentViewConfiguration{
            KEPlainViewClass(),
            {QWComponentClickGestureAttribute(QWComponentGestureAction::of<&KELayerRowEnabledButtonComponent::tapped>())}},
        QWInsetComponent::newWithInsets({5, 4, 3, 4}, image));
    button->model_ = model;
    button->enabled_ = enabled;
    return button;
}

void KELayerRowEnabledButtonComponent::tapped(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() != QWGestureRecognizerState::Ended || !model_) {
        return;
    }
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowSetEnabled>(
        this, static_cast<const QWComponent*>(this), model_->identifier(), !enabled_);
}

const QWColor& KELayerRowEnabledButtonComponent::tintColorWithEnabled(bool enabled, bool selected) {
    if (selected) {
        return enabled ? KEColors::oveSidebarEyeIconEnabledSelectedColor().color
                       : KEColors::oveSidebarEyeIconDisabledSelectedColor().color;
    }
    return enabled ? KEColors::oveSidebarEyeIconEnabledNormalColor().color
                   : KEColors::oveSidebarEyeIconDisabledNormalColor().color;
}

std::string KELayerRowEnabledButtonComponent::eyeIconCacheKeyWithEnabled(bool enabled, bool selected) {
    char key[64];
    std::snprintf(key, sizeof key, "%d-%d-%f", enabled ? 1 : 0, selected ? 1 : 0, KESizeMultiplier());
    return key;
}

std::map<std::string, QImage>& KELayerRowEnabledButtonComponent::eyeIconCache() {
    static std::map<std::string, QImage> cache;
    return cache;
}

QImage KELayerRowEnabledButtonComponent::cachedEyeIconWithEnabled(bool enabled, bool selected) {
    std::map<std::string, QImage>& cache = eyeIconCache();
    const std::string key = eyeIconCacheKeyWithEnabled(enabled, selected);
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    const QImage eye = KEImageReplaceWithColor(KEImageScaledForSizeMultiplier(KELayerHierarchyImageNamed("eyecon")),
                                               QWQtColor(tintColorWithEnabled(enabled, selected)));
    cache.emplace(key, eye);
    return eye;
}

// ======== "Touch"

KELayerRowInteractionButtonComponent::KELayerRowInteractionButtonComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

std::shared_ptr<const KELayerRowInteractionButtonComponent>
KELayerRowInteractionButtonComponent::newWithModel(const KEPatchModelRef& model, QWColor color) {
    const double m = KESizeMultiplier();
    QWMTextLabelComponentAttrs attrs;
    attrs.text = QCoreApplication::translate("KELayerRowInteractionButtonComponent", "Touch").toStdString();
    attrs.font = KEFonts::oveLayerInteractionButtonFont();
    attrs.alignment = QWTextAlignment::Center;
    attrs.color = color;
    auto label = QWMTextLabelComponent::newWithTextAttributes(
        attrs,
        {QWComponentClickGestureAttribute(
            QWComponentGestureAction::of<&KELayerRowInteractionButtonComponent::tapped>())},
        pointsSize(34 * m, 12 * m));
    QWColor outline = color;
    outline.alpha *= 0.2;
    auto background = QWComponent::newWithView(
        {outlineViewClass(),
         {KETypedViewAttribute<KEOutlineView, QWColor>("setBorderColor:", outline,
                                                       [](KEOutlineView& view, const QWColor& c) {
                                                           view.borderColor = QWQtColor(c);
                                                           view.update();
                                                       })}},
        {});
    auto button = std::make_shared<KELayerRowInteractionButtonComponent>(QWBackgroundLayoutComponent::newWithComponent(
        QWInsetComponent::newWithInsets({1, 2, 1, 2}, label), background));
    button->model_ = model;
    return button;
}

void KELayerRowInteractionButtonComponent::tapped(const QWComponent& sender, QWGestureRecognizer& gesture) {
    if (gesture.state() != QWGestureRecognizerState::Ended) {
        return;
    }
    QWidget* view = sender.viewContext().view;
    const QPointF location = view != nullptr ? gesture.locationInView(view) : QPointF();
    QWComponentActionSend<&KELayerInteractionMenuActions::layerRowPresentInteractionMenu>(
        this, static_cast<const QWComponent*>(this), model_, location, view);
}
