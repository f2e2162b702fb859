#include "PatchPicker/KEPatchPickerInsertion.h"

#include <algorithm>

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"
#include "Model/KEWirelessBroadcastState.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include <QScrollArea>
#include <QScrollBar>

KEPatchPickerInsertion::KEPatchPickerInsertion(KEEditorControllerInterface* editor) : editor_(editor) {
    picker_.setDelegate(this);
}

KEPatchPickerInsertion::~KEPatchPickerInsertion() {
    picker_.setDelegate(nullptr);
    delete preview_.data();
}

void KEPatchPickerInsertion::show(QWidget* anchor, KEPoint cell, const KEPatchLibrary* library,
                                  const std::string& platform, const KEPortModelRef& port) {
    anchor_ = anchor;
    library_ = library;
    scrollArea_ = nullptr;
    for (QWidget* up = anchor ? anchor->parentWidget() : nullptr; up && !scrollArea_; up = up->parentWidget()) {
        scrollArea_ = qobject_cast<QAbstractScrollArea*>(up);
    }
    if (scrollArea_) {
        scrollBefore_ = {scrollArea_->horizontalScrollBar()->value(), scrollArea_->verticalScrollBar()->value()};
    }
    picker_.showPopover(anchor, "", cell, port, platform, library);
}

KEInsertionModelRef KEPatchPickerInsertion::insertionForPick(const KEInsertionModel& current,
                                                             const KEPatchAndValuesModelRef& entry, KEPoint cell,
                                                             std::uint64_t* inserted, const KEPatchLibrary* library,
                                                             const KEPortModelRef& port, const KEValuesMap& portValues,
                                                             const KEWirelessBroadcastState* broadcastState) {
    // Fresh identifiers for this copy, so a library patch can be placed any number of times.
    const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
    const KEPatchModelRef placed = copy->patch()->modelWithPosition(cell);
    const KEPatchAndValuesModelRef positioned =
        KEPatchAndValuesModel::modelWithPatch(placed, copy->values(), copy->resources());
    if (inserted) {
        *inserted = placed->identifier();
    }
    return libraryInsertion(current, positioned, library, port, portValues, broadcastState);
}

KEInsertionModelRef KEPatchPickerInsertion::libraryInsertion(const KEInsertionModel& current,
                                                             const KEPatchAndValuesModelRef& entry,
                                                             const KEPatchLibraryQueries* library,
                                                             const KEPortModelRef& port, const KEValuesMap& portValues,
                                                             const KEWirelessBroadcastState* broadcastState) {
    const KEInsertionModelRef added =
        current.insertPatchFromLibrary(entry, library, port, portValues, broadcastState);
    if (!added || !port || !library || entry->patch()->prototype() != "builtin.wirelessBroadcaster") {
        return added;
    }
    const KEPatchModelRef broadcaster =
        added->patch() ? added->patch()->findPatchWithIdentifier(entry->patch()->identifier()) : nullptr;
    const KEPatchPrototypeNameLookupRef names = library->prototypeNameLookup();
    if (!broadcaster || !names) {
        return added;
    }
    return added->customNamedBroadcasterForPatch(*broadcaster, *names, port);
}

KEValuesMap KEPatchPickerInsertion::liveValueOfPort(const KEEditorControllerInterface& editor,
                                                    const KEPortModelRef& port) {
    KEValuesMap values;
    if (port) {
        if (KEValueRef value = editor.valueForPort(port->identifier())) {
            values.emplace(port->identifier(), std::move(value));
        }
    }
    return values;
}

namespace {

// Whether a wire of `graph` starts or ends at a port of `patch`.
bool isConnected(const KEPatchModel& graph, const KEPatchModel& patch) {
    const auto owns = [&](std::uint64_t port) {
        const auto is = [port](const KEPortModelRef& candidate) { return candidate->identifier() == port; };
        return std::any_of(patch.inputs().begin(), patch.inputs().end(), is) ||
               std::any_of(patch.outputs().begin(), patch.outputs().end(), is);
    };
    return std::any_of(graph.connections().begin(), graph.connections().end(),
                       [&](const KEConnectionModel& wire) { return owns(wire.fromPort()) || owns(wire.toPort()); });
}

} // namespace

void KEPatchPickerInsertion::patchPickerControllerDidPickPatch(KEPatchPickerController& controller,
                                                               const KEPatchAndValuesModelRef& patch) {
    hidePreview();
    // The scroll that shows the new patch stays.
    scrollArea_ = nullptr;
    if (!patch || !editor_) {
        return;
    }
    const KEInsertionModelRef current = editor_->currentPatchInsertionModel();
    if (!current) {
        return;
    }
    std::uint64_t inserted = 0;
    const KEPortModelRef port = controller.portToConnectTo();
    const KEWirelessBroadcastStateRef broadcasts = editor_->wirelessBroadcastState();
    const KEInsertionModelRef model = insertionForPick(*current, patch, controller.insertionPoint(), &inserted,
                                                       library_, port, liveValueOfPort(*editor_, port),
                                                       broadcasts.get());
    if (!model) {
        return;
    }
    editor_->insertInsertionModel(model);
    const KEPatchModelRef placed = model->patch()->findPatchWithIdentifier(inserted);
    if (placed && editor_->usageEvents()) {
        editor_->usageEvents()->trackInsertionEventForPatch(*placed, KEPatchInsertionSource::Popover);
        if (controller.portToConnectTo() && isConnected(*model->patch(), *placed)) {
            editor_->usageEvents()->track("connectionCreated");
        }
    }
}

void KEPatchPickerInsertion::patchPickerControllerChangedSelectedPatch(KEPatchPickerController&,
                                                                       const KEPatchAndValuesModelRef& patch) {
    // Shown beside the insertion target, in the graph the target lies in.
    QWidget* graph = anchor_ ? anchor_->parentWidget() : nullptr;
    if (!graph) {
        return;
    }
    if (preview_ && preview_->parentWidget() != graph) {
        delete preview_.data();
    }
    if (!preview_) {
        preview_ = new KEPatchPickerPreview(graph);
    }
    preview_->showPatch(patch ? patch->patch() : nullptr, anchor_->geometry().topLeft());
    scrollToShowPreview();
}

void KEPatchPickerInsertion::patchPickerControllerCancelled(KEPatchPickerController&) {
    hidePreview();
    restoreScroll();
}

void KEPatchPickerInsertion::scrollToShowPreview() {
    auto* area = qobject_cast<QScrollArea*>(scrollArea_.data());
    if (!area || !area->widget() || !preview_ || !preview_->isVisible() ||
        !area->widget()->isAncestorOf(preview_)) {
        return;
    }
    // The preview's middle, with room for all of it and a little margin, in the scrolled content.
    constexpr int kMargin = 12;
    const QRect frame = preview_->geometry();
    const QPoint middle = preview_->parentWidget()->mapTo(area->widget(), frame.center());
    area->ensureVisible(middle.x(), middle.y(), frame.width() / 2 + kMargin, frame.height() / 2 + kMargin);
}

void KEPatchPickerInsertion::restoreScroll() {
    if (!scrollArea_) {
        return;
    }
    scrollArea_->horizontalScrollBar()->setValue(scrollBefore_.x());
    scrollArea_->verticalScrollBar()->setValue(scrollBefore_.y());
    scrollArea_ = nullptr;
}

void KEPatchPickerInsertion::hidePreview() {
    if (preview_) {
        preview_->showPatch(nullptr, {});
    }
}
