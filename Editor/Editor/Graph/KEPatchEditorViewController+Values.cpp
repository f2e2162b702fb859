// The graph surface as the receiver of its nodes' value editors (their media wells: KEEditorMediaPreviewResponder).

#include "Graph/KEPatchEditorViewController.h"

#include "Values/KEPortFocusNavigation.h"

#include "Outcome/KELog.h"

#include <QApplication>

using namespace kelvo::quiltwork;

void KEPatchEditorViewController::beginEdit(const std::function<void(KEEditorControllerInterface&)>& change) {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    const KEEditorFocusRef before = focus();
    change(*editor);
    // The editor closes the group when the focus leaves the edit; a focus that did not move opened none.
    if (focus() != before && focus() &&
        (focus()->target() == KEEditorFocusTarget::PortValue || focus()->target() == KEEditorFocusTarget::PatchTitle)) {
        editor->beginUndoGrouping();
    }
}

void KEPatchEditorViewController::valueDidBeginEditing(const QWComponent*, std::uint64_t, std::uint64_t port) {
    beginEdit([port](KEEditorControllerInterface& editor) { editor.focusGraphPortValue(port); });
}

void KEPatchEditorViewController::valueDidBeginEditingSubport(const QWComponent*, std::uint64_t, std::uint64_t port,
                                                              std::uint64_t subport) {
    beginEdit([port, subport](KEEditorControllerInterface& editor) { editor.focusGraphSubportValue(subport, port); });
}

void KEPatchEditorViewController::valueShouldEndEditing(const QWComponent*, std::uint64_t, std::uint64_t port) {
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->focusGraphPort(port, true);
    }
}

void KEPatchEditorViewController::valueShouldSelectNextPortInDirection(const QWComponent*, bool forward,
                                                                       std::uint64_t, std::uint64_t) {
    const KEComponentIndexPathRef next = findNextEditingPortInDirection(
        focus(), currentPatch(), forward ? KEPortTabbingDirection::Forward : KEPortTabbingDirection::Backward,
        view_->hostView()->currentLayout());
    if (!next) {
        return;
    }
    if (next->subport() != KENotFound) {
        beginEdit([&next](KEEditorControllerInterface& editor) {
            editor.focusGraphSubportValue(next->subport(), next->port());
        });
    } else {
        beginEdit([&next](KEEditorControllerInterface& editor) { editor.focusGraphPortValue(next->port()); });
    }
}

void KEPatchEditorViewController::valueDidBeginScrubbing(const QWComponent*, std::uint64_t, std::uint64_t) {
    if (scrubbing_) {
        return;
    }
    scrubbing_ = true;
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->beginUndoGrouping();
    }
    QApplication::setOverrideCursor(Qt::SizeHorCursor);
}

void KEPatchEditorViewController::valueDidEndScrubbing(const QWComponent*, std::uint64_t, std::uint64_t) {
    endScrub();
}

void KEPatchEditorViewController::endScrub() {
    if (!scrubbing_) {
        return;
    }
    scrubbing_ = false;
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->endUndoGrouping();
    }
    QApplication::restoreOverrideCursor();
}

void KEPatchEditorViewController::valueComponentChanged(const QWComponent*, const KEValueRef& value, std::uint64_t,
                                                        std::uint64_t port) {
    KEEditorControllerInterface* editor = this->editor();
    if (editor && value) {
        editor->setValue(value, port);
    }
}

void KEPatchEditorViewController::valueDidTapLabel(const QWComponent*, std::uint64_t, std::uint64_t, std::int64_t) {
    // A node's vector labels do nothing when clicked.
}

void KEPatchEditorViewController::valueComponentChangedComponent(const QWComponent*, double, const KEValueRef&,
                                                                 std::uint64_t, std::uint64_t, std::uint64_t) {
    // Only layer rows and the canvas edit one vector component; a node edits the whole value.
    KELog("Layer-only api");
}

