#include "Canvas/KECanvasComponentStyle.h"

#include "Canvas/KECanvasStateTreeLayout.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"

#include <cmath>
#include <utility>

KECanvasComponentStyleRef KECanvasComponentStyle::initWithFocus(KEEditorFocusRef focus, KEPatchModelRef root,
                                                                double scale) {
    return std::make_shared<const KECanvasComponentStyle>(Passkey{}, std::move(focus), std::move(root),
                                                          scale);
}

KECanvasComponentStyle::KECanvasComponentStyle(Passkey, KEEditorFocusRef focus, KEPatchModelRef root,
                                               double scale)
    : focus_(std::move(focus)), root_(std::move(root)), scale_(scale) {}

bool KECanvasComponentStyle::isSelectedState(const KECanvasStateModel& state) const {
    const std::uint64_t selected = focus_ ? focus_->selectedCanvasState().value_or(0) : 0;
    return state.identifier() == selected;
}

namespace {

bool focusHasTarget(const KEEditorFocusRef& focus) {
    return focus && focus->target() != KEEditorFocusTarget::None;
}

} // namespace

bool KECanvasComponentStyle::titleFocusedInState(const KECanvasStateModel& state) const {
    return isSelectedState(state) && !focusHasTarget(focus_);
}

KECanvasThemeColor KECanvasComponentStyle::backgroundColorForState(const KECanvasStateModel& state) const {
    if (!isSelectedState(state)) {
        return KECanvasThemeColor::Clear;
    }
    return focusHasTarget(focus_) ? KECanvasThemeColor::StateNameBackgroundInactive
                                  : KECanvasThemeColor::StateNameBackgroundActive;
}

KECanvasThemeColor KECanvasComponentStyle::foregroundColorForState(const KECanvasStateModel& state) const {
    if (!isSelectedState(state)) {
        return KECanvasThemeColor::StateName;
    }
    return focusHasTarget(focus_) ? KECanvasThemeColor::StateNameSelectedInactive
                                  : KECanvasThemeColor::StateNameSelectedActive;
}

double KECanvasComponentStyle::portStackWidthForBindingState(const KEPortBindingsState* bindingsState,
                                                             const KECanvasStateModel& state,
                                                             double scale) const {
    const bool hasSwitch = state.cause() != 0 && root_ && root_->findPatchWithIdentifier(state.cause());
    const auto bindings = bindingsState ? bindingsState->bindingsForState(state.identifier()) : std::nullopt;
    if (!hasSwitch && (!bindings || bindings->empty())) {
        return 0;
    }
    return kPortStackWidth * scale;
}

std::uint64_t KECanvasComponentStyle::hash() const {
    const std::uint64_t values[] = {
        root_ ? static_cast<std::uint64_t>(root_->hash()) : 0,
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(focus_.get())),
        static_cast<std::uint64_t>(static_cast<std::int64_t>(std::trunc(scale_ * 100))),
    };
    return KECanvasStateTreeLayout::integerArrayHash(values);
}
