#include "Quiltwork/static_layout_component.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvo::quiltwork {

QWStaticLayoutComponent::QWStaticLayoutComponent(QWComponentViewConfiguration view, QWComponentSize size,
                                                 std::vector<QWStaticLayoutComponentChild> children)
    : QWComponent(std::move(view), size), children_(std::move(children)) {
    std::erase_if(children_,
                  [](const QWStaticLayoutComponentChild& child) { return child.component == nullptr; });
}

std::shared_ptr<const QWStaticLayoutComponent>
QWStaticLayoutComponent::newWithView(QWComponentViewConfiguration view, QWComponentSize size,
                                     std::vector<QWStaticLayoutComponentChild> children) {
    return std::shared_ptr<const QWStaticLayoutComponent>(
        new QWStaticLayoutComponent(std::move(view), size, std::move(children)));
}

std::shared_ptr<const QWStaticLayoutComponent>
QWStaticLayoutComponent::newWithChildren(std::vector<QWStaticLayoutComponentChild> children) {
    return newWithView(QWComponentViewConfiguration::none(), QWComponentSize{}, std::move(children));
}

QWComponentLayout QWStaticLayoutComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const QWSize parentSize = constrainedSize.maxAsParentSize();
    QWSize extent;
    std::vector<QWComponentLayoutChild> children;
    children.reserve(children_.size());
    for (const QWStaticLayoutComponentChild& child : children_) {
        QWComponentLayout layout =
            child.component->layoutThatFits(child.size.resolve(parentSize), parentSize);
        const QWPoint position{std::isfinite(child.position.x) ? child.position.x : 0.0,
                               std::isfinite(child.position.y) ? child.position.y : 0.0};
        extent.width = std::max(extent.width, position.x + layout.size().width);
        extent.height = std::max(extent.height, position.y + layout.size().height);
        children.push_back({position, std::move(layout)});
    }
    return QWComponentLayout(self(), constrainedSize.clamp(extent), std::move(children));
}

} // namespace kelvo::quiltwork
