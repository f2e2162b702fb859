// The layers panel controller's popovers: the interaction menu of a layer row's "Touch" button and the
// combiner popover of a port row's badge; and the patch information that the editor shows for the panel.

#include "LayerHierarchy/KELayerHierarchyController.h"

#include "LayerHierarchy/Components/KECombinerPopover.h"
#include "LayerHierarchy/KELayerHitTesting.h"

#include "EngineBridge/KEDeviceDescription.h"
#include "Operations/KEInsertionModel.h"
#include "PatchPicker/KEPatchInfoPopoverController.h"
#include "Values/PortConfiguration/KEPortConfigurationEdits.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"

#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

using namespace kelvo::quiltwork;

// ======== Interaction menu

bool KELayerHierarchyController::deviceTakesMouseInput() const {
    if (!device()) {
        return false;
    }
    const nlohmann::json described = device()->serialized();
    const auto found = described.find("mouseInput");
    return found != described.end() && found->is_boolean() && found->get<bool>();
}

void KELayerHierarchyController::layerRowPresentInteractionMenu(const QWComponent*, const KEPatchModelRef& model,
                                                                QPointF, QWidget* view) {
    if (addInteractionPopover_) {
        addInteractionPopover_->close();
    }
    if (!model) {
        return;
    }
    std::unique_ptr<KEPopoverMenuController> menu =
        KEPopoverMenuController::newWithItems(KEInteractionInsertionMenuItemsForPatch(model, deviceTakesMouseInput(), *this));
    menu->setDelegate(this);
    hostView_->setTouchMenuLayerIdentifier(model->identifier());

    auto* popover = new KEPopover(view != nullptr ? view->window() : window());
    popover->setDelegate(this);
    popover->setContentViewController(menu->view());
    // The menu goes with its popover.
    menu->setParent(popover);
    addInteractionPopoverController_ = menu.release();
    addInteractionPopover_ = popover;
    if (view != nullptr) {
        popover->showRelativeToRect(view->rect(), view, KERectEdge::maxY);
    } else {
        popover->showRelativeToRect(rootView_->rect(), rootView_, KERectEdge::maxY);
    }
}

void KELayerHierarchyController::popoverMenuDidSelectItem(KEPopoverMenuController&, KEMenuItem item) {
    if (item.action) {
        item.action();
    }
    if (addInteractionPopover_) {
        addInteractionPopover_->close();
    }
}

void KELayerHierarchyController::popoverDidClose(KEPopover& popover) {
    if (&popover != addInteractionPopover_.data()) {
        return;
    }
    hostView_->setTouchMenuLayerIdentifier(0);
    addInteractionPopover_ = nullptr;
    addInteractionPopoverController_ = nullptr;
    popover.deleteLater();
}

void KELayerHierarchyController::addLayerInteraction(std::uint64_t layer, const std::string& prototype,
                                                     std::int64_t component) {
    if (editor() != nullptr) {
        editor()->addLayerInteraction(layer, prototype, component);
    }
}

void KELayerHierarchyController::addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) {
    if (editor() != nullptr) {
        editor()->addOutputBindingForPort(port, layerPatch);
    }
}

// ======== Combiner popover

void KELayerHierarchyController::showCombinerPopover(const QWComponent* sender, const KECombinerStackRef& stack,
                                                     std::uint64_t layer) {
    const KEPatchModelRef layerPatch = subpatch(layer);
    if (!layerPatch) {
        KELog("showCombinerPopover: Couldn't find layer to show combiner popover.");
        return;
    }
    // The previous popover goes; the new one is a snapshot of this moment.
    if (combinerPopover_) {
        combinerPopover_->close();
        combinerPopover_->deleteLater();
    }
    if (combinerPopoverController_) {
        combinerPopoverController_->deleteLater();
    }
    auto* controller = new KECombinerPopoverController(this);
    controller->setStack(stack);
    const KEPatchModelRef& patch = currentPatch();
    const KEPatchEditorData* data = patch && patch->editorData() ? patch->editorData().get() : nullptr;
    controller->setCanvasStates(data != nullptr && data->canvasStates() ? *data->canvasStates()
                                                                        : std::vector<KECanvasStateModelRef>{});
    controller->setProps(props());
    controller->setLayerModel(layerPatch);
    controller->setComponentResponder(this);

    const std::uint64_t state = focus() ? focus()->selectedCanvasState().value_or(0) : 0;
    if (stack && editor() != nullptr) {
        const auto& combiners = stack->combinersByState();
        if (const auto found = combiners.find(state); found != combiners.end() && found->second) {
            editor()->focusGraphPatch(found->second->identifier());
        }
    }

    QWidget* anchor = sender != nullptr ? sender->viewContext().view : nullptr;
    if (anchor == nullptr) {
        anchor = rootView_;
    }
    auto* popover = new KEPopover(anchor->window());
    popover->setContentViewController(controller->view());
    combinerPopover_ = popover;
    combinerPopoverController_ = controller;
    popover->showRelativeToRect(anchor->rect(), anchor, KERectEdge::maxY);
}

// ======== Patch information

void KELayerHierarchyController::showPatchInfo(QAction*) {
    const KEPatchModelRef& current = currentPatch();
    const std::uint64_t selected = focus() ? focus()->selectedPatch() : 0;
    const KEPatchModelRef patch = current && selected != 0 ? current->findPatchWithIdentifier(selected) : nullptr;
    QWidget* row = patch ? layerRowViewForLayer(patch->identifier(), hostView_->currentLayout()) : nullptr;
    if (row == nullptr || editor() == nullptr) {
        return;
    }
    editor()->showPatchInfoPopoverForPatch(patch, row, row->rect(), KERectEdge::maxX, this);
}

void KELayerHierarchyController::patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) {
    if (!patch) {
        return;
    }
    // The inspector shows the edited layer at once, before the editor has the new root.
    if (hostView_->selectedLayerPatch() && hostView_->selectedLayerPatch()->identifier() == patch->identifier()) {
        hostView_->setSelectedLayerPatch(patch);
    }
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor != nullptr ? editor->currentPatchInsertionModel() : nullptr;
    const KEInsertionModelRef merged = model ? KEPortConfigurationEdits::insertionModel(model->patch(), patch) : nullptr;
    if (merged && merged->patch() != model->patch()) {
        editor->insertInsertionModel(model->insertionModelWithPatch(merged->patch()));
    }
}
