#include "Quiltwork/component.h"

#include <utility>

namespace kelvo::quiltwork {

QWComponent::QWComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : view_(std::move(view)), size_(size) {}

QWComponent::~QWComponent() = default;

QWComponentRef QWComponent::newWithView(QWComponentViewConfiguration view, QWComponentSize size) {
    return QWComponentRef(new QWComponent(std::move(view), size));
}

QWComponentLayout QWComponent::layoutThatFits(const QWSizeRange& constrainedSize, QWSize parentSize) const {
    const QWSizeRange range = QWSizeRange::make(constrainedSize.min, constrainedSize.max);
    QWComponentLayout layout = computeLayoutThatFits(range, size_, parentSize);
    const QWSize size = range.clamp(layout.size());
    return size == layout.size() ? layout : layout.withSize(size);
}

QWComponentLayout QWComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                     const QWComponentSize& restrictedToSize,
                                                     QWSize relativeToParentSize) const {
    return computeLayoutThatFits(constrainedSize.intersect(restrictedToSize.resolve(relativeToParentSize)));
}

QWComponentLayout QWComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    return QWComponentLayout(self(), constrainedSize.min);
}

} // namespace kelvo::quiltwork
