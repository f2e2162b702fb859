#include "Quiltwork/component.h"

#include "Quiltwork/build_state.h"
#include "Quiltwork/memoizer.h"
#include "Quiltwork/mount_state.h"

#include <utility>

namespace kelvo::quiltwork {

QWComponent::QWComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : view_(std::move(view)), size_(size) {
    detail::componentConstructed(this);
}

QWComponent::~QWComponent() {
    detail::componentDestroyed(this);
}

QWComponentRef QWComponent::newWithView(QWComponentViewConfiguration view, QWComponentSize size) {
    return QWComponentRef(new QWComponent(std::move(view), size));
}

QWComponentLayout QWComponent::layoutThatFits(const QWSizeRange& constrainedSize, QWSize parentSize) const {
    const QWSizeRange range = QWSizeRange::make(constrainedSize.min, constrainedSize.max);
    const bool memoize = shouldMemoizeLayout();
    if (memoize) {
        if (std::optional<QWComponentLayout> layout = detail::memoizedLayout(*this, range, parentSize)) {
            return *layout;
        }
    }
    QWComponentLayout layout = computeLayoutThatFits(range, size_, parentSize);
    const QWSize size = range.clamp(layout.size());
    if (size != layout.size()) {
        layout = layout.withSize(size);
    }
    if (memoize) {
        detail::memoizeLayout(*this, range, parentSize, layout);
    }
    return layout;
}

QWComponentLayout QWComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                     const QWComponentSize& restrictedToSize,
                                                     QWSize relativeToParentSize) const {
    return computeLayoutThatFits(constrainedSize.intersect(restrictedToSize.resolve(relativeToParentSize)));
}

QWComponentLayout QWComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    return QWComponentLayout(self(), constrainedSize.min);
}

bool QWComponent::shouldMemoizeLayout() const {
    return false;
}

std::shared_ptr<QWComponentController> QWComponent::newController() const {
    return nullptr;
}

QWComponentController* QWComponent::controller() const {
    return scopeHandle_ ? scopeHandle_->controller() : nullptr;
}

void QWComponent::updateState(QWComponentStateUpdate update, QWStateUpdateMode mode) const {
    if (scopeHandle_) {
        scopeHandle_->updateState(std::move(update), mode);
    }
}

void QWComponent::didMountView(QWidget*) const {}

bool QWComponent::remountsChildrenOnlyWhenChanged() const {
    return false;
}

std::uint64_t QWComponent::viewReuseIdentity() const {
    return 0;
}

void QWComponent::willUnmountView(QWidget*) const {}

QWidget* QWComponent::childMountView(QWidget* view, const QWComponentLayout&) const {
    return view;
}

bool QWComponent::isMounted() const {
    return mount_ && mount_->mounted;
}

QWComponentViewContext QWComponent::viewContext() const {
    if (!isMounted()) {
        return {};
    }
    if (QWidget* view = mount_->view) {
        return {view, QWRect{{}, {static_cast<double>(view->width()), static_cast<double>(view->height())}}};
    }
    return {mount_->container.data(), mount_->frame};
}

QWComponentRef QWComponent::supercomponent() const {
    return isMounted() ? mount_->supercomponent.lock() : nullptr;
}

QWResponderRef QWComponent::nextResponder() const {
    if (QWComponentController* controller = this->controller()) {
        return QWResponderRef(controller);
    }
    return nextResponderAfterController();
}

QWResponderRef QWComponent::nextResponderAfterController() const {
    if (!isMounted()) {
        return {};
    }
    if (mount_->hasSupercomponent) {
        const QWComponentRef parent = mount_->supercomponent.lock();
        return parent ? QWResponderRef(parent.get()) : QWResponderRef();
    }
    return mount_->rootView ? QWResponderRef(mount_->rootView.data()) : QWResponderRef();
}

} // namespace kelvo::quiltwork
