// KECanvasController, port values edited on the canvas: the value editors beside a state's screen focus the
// edited value, hand changed values to the editor, make a scrub one undo step and move between values
// with Tab.

#include "Canvas/KECanvasController.h"

#include "Model/KEEditorFocus.h"
#include "Values/KEPortFocusNavigation.h"

#include <QGuiApplication>

// ======== Port values edited on the canvas

void KECanvasController::valueDidBeginEditing(std::uint64_t patch, std::uint64_t port) {
    // The canvas focus on a port value opens the undo group (focusWillChange).
    if (editor()) {
        editor()->focusCanvasPortValue(port, patch);
    }
}

void KECanvasController::valueDidBeginEditing(std::uint64_t patch, std::uint64_t port,
                                              std::uint64_t subport) {
    if (editor()) {
        editor()->focusCanvasSubportValue(subport, port, patch);
    }
}

void KECanvasController::valueDidBeginScrubbing(std::uint64_t, std::uint64_t) {
    if (!editor() || scrubbing_) {
        return;
    }
    scrubbing_ = true;
    editor()->beginUndoGrouping();
    QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
}

void KECanvasController::valueDidEndScrubbing(std::uint64_t, std::uint64_t) {
    if (!scrubbing_) {
        return;
    }
    scrubbing_ = false;
    QGuiApplication::restoreOverrideCursor();
    endGestureUndoGroup();
}

void KECanvasController::valueDidBeginEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                              std::uint64_t port) {
    valueDidBeginEditing(patch, port);
}

void KECanvasController::valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent*,
                                                     std::uint64_t patch, std::uint64_t port,
                                                     std::uint64_t subport) {
    valueDidBeginEditing(patch, port, subport);
}

void KECanvasController::valueShouldEndEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t,
                                               std::uint64_t) {
    valueShouldEndEditing();
}

void KECanvasController::valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent*,
                                                              bool forward, std::uint64_t, std::uint64_t) {
    const kelvo::quiltwork::QWComponentLayout* layout = portValuesLayout_ ? portValuesLayout_() : nullptr;
    if (!layout || !editor()) {
        return;
    }
    const KEComponentIndexPathRef next = findNextEditingPortInDirection(
        canvasFocus(), currentPatch_,
        forward ? KEPortTabbingDirection::Forward : KEPortTabbingDirection::Backward, *layout);
    if (next) {
        editor()->focusCanvasPortValue(next->port(), next->patch());
    }
}

void KECanvasController::valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                                std::uint64_t port) {
    valueDidBeginScrubbing(patch, port);
}

void KECanvasController::valueDidEndScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                              std::uint64_t port) {
    valueDidEndScrubbing(patch, port);
}

void KECanvasController::valueComponentChanged(const kelvo::quiltwork::QWComponent*, const KEValueRef& value,
                                               std::uint64_t, std::uint64_t port) {
    valueComponentChanged(value, port);
}

void KECanvasController::valueDidTapLabel(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t,
                                          std::int64_t) {}

void KECanvasController::valueComponentChangedComponent(const kelvo::quiltwork::QWComponent*, double,
                                                        const KEValueRef& value, std::uint64_t,
                                                        std::uint64_t port, std::uint64_t) {
    valueComponentChanged(value, port);
}

void KECanvasController::valueShouldEndEditing() {
    // Leaving the port value focus closes the edit's undo group in the editor.
    if (editor()) {
        editor()->focusCanvasState(selectedStateId_);
    }
}

void KECanvasController::valueComponentChanged(const KEValueRef& value, std::uint64_t port) {
    if (value && editor()) {
        editor()->setValue(value, port);
    }
}
