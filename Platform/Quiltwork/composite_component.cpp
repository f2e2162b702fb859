#include "Quiltwork/composite_component.h"

#include <utility>

namespace kelvo::quiltwork {

QWCompositeComponent::QWCompositeComponent(QWComponentViewConfiguration view, QWComponentRef component)
    : QWComponent(std::move(view), QWComponentSize{}), child_(std::move(component)) {}

std::shared_ptr<const QWCompositeComponent> QWCompositeComponent::newWithComponent(QWComponentRef component) {
    return newWithView(QWComponentViewConfiguration::none(), std::move(component));
}

std::shared_ptr<const QWCompositeComponent>
QWCompositeComponent::newWithView(QWComponentViewConfiguration view, QWComponentRef component) {
    return std::shared_ptr<const QWCompositeComponent>(
        new QWCompositeComponent(std::move(view), std::move(component)));
}

QWComponentLayout QWCompositeComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                              const QWComponentSize&,
                                                              QWSize relativeToParentSize) const {
    if (!child_) {
        return QWComponentLayout(self(), constrainedSize.min);
    }
    QWComponentLayout childLayout = child_->layoutThatFits(constrainedSize, relativeToParentSize);
    const QWSize size = childLayout.size();
    return QWComponentLayout(self(), size, {QWComponentLayoutChild{QWPoint{}, std::move(childLayout)}});
}

} // namespace kelvo::quiltwork
