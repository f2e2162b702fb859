#include "Graph/KEGraphInfoPopover.h"

#include "Graph/KEPatchEditorViewController.h"

#include "Operations/KEInsertionModel.h"
#include "Paneware/KEPopover.h"
#include "Values/PortConfiguration/KEPortConfigurationEdits.h"

#include <QRect>

KEGraphInfoPopover::KEGraphInfoPopover(KEPatchEditorViewController& surface) : surface_(surface) {}

void KEGraphInfoPopover::showForPatch(std::uint64_t identifier) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEPatchModelRef& current = surface_.currentPatch();
    const KEPatchModelRef patch = current ? current->findPatchWithIdentifier(identifier) : nullptr;
    const auto frame = surface_.editorView()->hostView()->snapshot()->frameOfPatch(identifier);
    if (!editor || !patch || !frame) {
        return;
    }
    const QRect anchor(static_cast<int>(frame->origin.x), static_cast<int>(frame->origin.y),
                       static_cast<int>(frame->size.width), static_cast<int>(frame->size.height));
    editor->showPatchInfoPopoverForPatch(patch, surface_.editorView()->canvas(), anchor, KERectEdge::maxX, this);
}

void KEGraphInfoPopover::patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    // The port setup's merge: the edited patch wherever the current patch holds it.
    const KEInsertionModelRef merged = model ? KEPortConfigurationEdits::insertionModel(model->patch(), patch) : nullptr;
    if (merged && merged->patch() != model->patch()) {
        editor->insertInsertionModel(model->insertionModelWithPatch(merged->patch()));
    }
}
