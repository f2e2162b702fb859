#include "Quiltwork/layered_layout_components.h"

#include <utility>

namespace kelvo::quiltwork {

QWLayeredLayoutComponent::QWLayeredLayoutComponent(QWComponentRef component, QWComponentRef layered,
                                                   Layer layer)
    : QWComponent(QWComponentViewConfiguration::none(), QWComponentSize{}), component_(std::move(component)),
      layered_(std::move(layered)), layer_(layer) {}

QWComponentLayout QWLayeredLayoutComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                                  const QWComponentSize&,
                                                                  QWSize relativeToParentSize) const {
    QWComponentLayout main = component_->layoutThatFits(constrainedSize, relativeToParentSize);
    const QWSize size = main.size();
    if (!layered_) {
        return QWComponentLayout(self(), size, {QWComponentLayoutChild{QWPoint{}, std::move(main)}});
    }
    QWComponentLayout layered = layered_->layoutThatFits(QWSizeRange::exact(size), size);
    std::vector<QWComponentLayoutChild> children;
    children.reserve(2);
    if (layer_ == Layer::Under) {
        children.push_back({QWPoint{}, std::move(layered)});
        children.push_back({QWPoint{}, std::move(main)});
    } else {
        children.push_back({QWPoint{}, std::move(main)});
        children.push_back({QWPoint{}, std::move(layered)});
    }
    return QWComponentLayout(self(), size, std::move(children));
}

QWBackgroundLayoutComponent::QWBackgroundLayoutComponent(QWComponentRef component, QWComponentRef background)
    : QWLayeredLayoutComponent(std::move(component), std::move(background), Layer::Under) {}

std::shared_ptr<const QWBackgroundLayoutComponent>
QWBackgroundLayoutComponent::newWithComponent(QWComponentRef component, QWComponentRef background) {
    if (!component) {
        return nullptr;
    }
    return std::shared_ptr<const QWBackgroundLayoutComponent>(
        new QWBackgroundLayoutComponent(std::move(component), std::move(background)));
}

QWOverlayLayoutComponent::QWOverlayLayoutComponent(QWComponentRef component, QWComponentRef overlay)
    : QWLayeredLayoutComponent(std::move(component), std::move(overlay), Layer::Over) {}

std::shared_ptr<const QWOverlayLayoutComponent>
QWOverlayLayoutComponent::newWithComponent(QWComponentRef component, QWComponentRef overlay) {
    if (!component) {
        return nullptr;
    }
    return std::shared_ptr<const QWOverlayLayoutComponent>(
        new QWOverlayLayoutComponent(std::move(component), std::move(overlay)));
}

} // namespace kelvo::quiltwork
