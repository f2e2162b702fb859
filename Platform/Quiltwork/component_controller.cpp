#include "Quiltwork/component_controller.h"

#include "Quiltwork/component.h"
#include "Quiltwork/mount_state.h"

namespace kelvo::quiltwork {

namespace {

const QWComponentState kNoState;

} // namespace

QWComponentController::QWComponentController() : mount_(std::make_unique<detail::ControllerMountState>()) {}

QWComponentController::~QWComponentController() = default;

QWComponentRef QWComponentController::component() const {
    return component_.lock();
}

QWidget* QWComponentController::view() const {
    return mount_->mounted ? mount_->view.data() : nullptr;
}

QWComponentViewContext QWComponentController::viewContext() const {
    const QWComponentRef component = this->component();
    return component ? component->viewContext() : QWComponentViewContext{};
}

bool QWComponentController::isMounted() const {
    return mount_->mounted;
}

const QWComponentState& QWComponentController::state() const {
    return handle_ != nullptr ? handle_->state() : kNoState;
}

void QWComponentController::updateState(QWComponentStateUpdate update, QWStateUpdateMode mode) const {
    if (handle_ != nullptr) {
        handle_->updateState(std::move(update), mode);
    }
}

void QWComponentController::didMount() {}
void QWComponentController::didRemount() {}
void QWComponentController::didUpdateComponent() {}
void QWComponentController::willUnmount() {}
void QWComponentController::componentDidAcquireView() {}
void QWComponentController::componentWillRelinquishView() {}

QWResponderRef QWComponentController::nextResponder() const {
    const QWComponentRef component = this->component();
    return component ? component->nextResponderAfterController() : QWResponderRef();
}

} // namespace kelvo::quiltwork
