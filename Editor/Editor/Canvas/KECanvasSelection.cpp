#include "Canvas/KECanvasSelection.h"

#include "GraphCore/KEGraphSelection.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchModel.h"

#include <algorithm>
#include <utility>

namespace {

// The plain layer kind; one carrying a layer tree of its own is a macro layer.
constexpr std::uint64_t kPlainLayerBuiltin = 7000;

bool listContains(const KEIdentifierList& list, std::uint64_t identifier) {
    return std::ranges::find(list, identifier) != list.end();
}

} // namespace

KECanvasSelectionModel KECanvasSelectionModel::newWithShouldPopSelectionParent(
    bool shouldPopSelectionParent, bool ableToStartDragSelecting, bool ableToStartMovingSelectedLayers,
    KECanvasDragSelectionMode dragSelectionMode, std::uint64_t layerModelToPromoteToParentSelection,
    std::optional<KEIdentifierList> layersToFocus, std::uint64_t stateToFocus) {
    KECanvasSelectionModel model;
    model.shouldPopSelectionParent_ = shouldPopSelectionParent;
    model.ableToStartDragSelecting_ = ableToStartDragSelecting;
    model.ableToStartMovingSelectedLayers_ = ableToStartMovingSelectedLayers;
    model.dragSelectionMode_ = dragSelectionMode;
    model.layerModelToPromoteToParentSelection_ = layerModelToPromoteToParentSelection;
    model.layersToFocus_ = std::move(layersToFocus);
    model.stateToFocus_ = stateToFocus;
    return model;
}

KECanvasSelection KECanvasSelection::newWithSelectionState(std::uint64_t selectionState,
                                                           std::uint64_t activeState,
                                                           std::uint64_t modifierFlags,
                                                           std::optional<KEIdentifierList> currentSelection,
                                                           std::uint64_t currentSelectionParent,
                                                           KEPatchModelRef root) {
    KECanvasSelection selection;
    selection.selectionState_ = selectionState;
    selection.activeState_ = activeState;
    selection.modifierFlags_ = modifierFlags;
    selection.currentSelection_ = currentSelection ? std::move(*currentSelection) : KEIdentifierList{};
    selection.currentSelectionParent_ = currentSelectionParent;
    selection.root_ = std::move(root);
    selection.commandDown_ = (modifierFlags & KECanvasModifierFlag::Command) != 0;
    selection.shiftDown_ = (modifierFlags & KECanvasModifierFlag::Shift) != 0;
    selection.clickedInOtherState_ = selectionState != activeState;
    return selection;
}

std::uint64_t KECanvasSelection::hitTestParentForSelection() const {
    return isDeepSelecting() ? 0 : currentSelectionParent_;
}

KECanvasSelectionModel
KECanvasSelection::selectionModelForState(std::uint64_t phase,
                                          std::span<const KECanvasHitTestChain> results) {
    switch (static_cast<KECanvasSelectionPhase>(phase)) {
    case KECanvasSelectionPhase::MouseDown:
        return mouseDownSelectionModelWithHitTestResults(results.empty() ? KECanvasHitTestChain{}
                                                                         : results.front());
    case KECanvasSelectionPhase::MouseDragged:
        return mouseDraggedSelectionModel();
    case KECanvasSelectionPhase::DragSelectUpdated:
        return mouseDragSelectUpdatedSelectionModelWithHitTestResults(results);
    case KECanvasSelectionPhase::MouseClicked:
        return mouseClickedSelectionModel();
    }
    return {};
}

KEIdentifierList
KECanvasSelection::hitTestLayerIdentifiersFromHitTestResults(const KECanvasHitTestChain& chain) {
    KEIdentifierList identifiers;
    identifiers.reserve(chain.size());
    for (const kelvo::viewforge::KRHitResult& result : chain) {
        identifiers.push_back(result.layerId);
    }
    return identifiers;
}

// ---- Layer predicates

bool KECanvasSelection::isMacroLayer(const KEPatchModel& patch) {
    return patch.builtin() == kPlainLayerBuiltin && patch.layerHierarchy() &&
           !patch.layerHierarchy()->sublayers().empty();
}

bool KECanvasSelection::layerCanBecomeSelectionParent(const KEPatchModel& patch) const {
    if (isMacroLayer(patch) || !root_ || !root_->layerHierarchy()) {
        return false;
    }
    const KELayerHierarchyModelRef node = root_->layerHierarchy()->find(patch.identifier());
    return node && !node->sublayers().empty();
}

bool KECanvasSelection::isSelected(std::uint64_t layer) const {
    return listContains(currentSelection_, layer);
}

bool KECanvasSelection::shouldPromoteSelectionToSelectionParent(const KEPatchModel& patch) const {
    return !shiftDown_ && isSelected(patch.identifier()) && !clickedInOtherState_ &&
           layerCanBecomeSelectionParent(patch);
}

bool KECanvasSelection::isLayerValidForHitTesting(const KEPatchModel& patch,
                                                  const KEIdentifierList& hitTestLayers) const {
    if (isMacroLayer(patch)) {
        return false;
    }
    if (patch.identifier() == currentSelectionParent_ && !hitTestLayers.empty() &&
        hitTestLayers.back() == currentSelectionParent_) {
        return false;
    }
    return shiftDown_ || !(isSelected(patch.identifier()) && layerCanBecomeSelectionParent(patch));
}

// ---- Picks

// From the outermost layer inwards: Command takes the first macro layer, a plain click the first layer
// valid for hit testing (which passes over a selected group to reach its children); either falls back to
// the innermost layer.
KEPatchModelRef KECanvasSelection::modelToHitFromHitTestAncestors(const KECanvasHitTestChain& chain) const {
    if (!root_ || chain.empty()) {
        return nullptr;
    }
    const KEIdentifierList identifiers = hitTestLayerIdentifiersFromHitTestResults(chain);
    const KEPatchList patches = root_->findPatchesWithIdentifiers(identifiers);
    if (patches.empty()) {
        return nullptr;
    }
    for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
        if (isDeepSelecting() ? isMacroLayer(**patch) : isLayerValidForHitTesting(**patch, identifiers)) {
            return *patch;
        }
    }
    return patches.front();
}

KEPatchModelRef
KECanvasSelection::modelToHitForDragSelectWithHitTestAncestors(const KECanvasHitTestChain& chain) const {
    if (!root_ || chain.empty()) {
        return nullptr;
    }
    const KEPatchList patches =
        root_->findPatchesWithIdentifiers(hitTestLayerIdentifiersFromHitTestResults(chain));
    return patches.empty() ? nullptr : patches.back();
}

// ---- Phases

void KECanvasSelection::prepareDragSelect(std::optional<KEIdentifierList>& layersToFocus) {
    dragSelectionMode_ = shiftDown_     ? KECanvasDragSelectionMode::Shift
                         : commandDown_ ? KECanvasDragSelectionMode::Command
                                        : KECanvasDragSelectionMode::Plain;
    if (shiftDown_ || commandDown_) {
        selectionAtStartOfPotentialDragSelect_ = currentSelection_;
    } else {
        layersToFocus = KEIdentifierList{};
    }
}

KECanvasSelectionModel
KECanvasSelection::mouseDownSelectionModelWithHitTestResults(const KECanvasHitTestChain& chain) {
    bool ableToStartDragSelecting = false;
    bool ableToStartMoving = false;
    std::optional<KEIdentifierList> layersToFocus;

    const KEPatchModelRef picked = modelToHitFromHitTestAncestors(chain);
    const std::uint64_t pickedIdentifier = picked ? picked->identifier() : 0;
    if (chain.empty()) {
        shouldPopSelectionParent_ = true;
        ableToStartDragSelecting = true;
        prepareDragSelect(layersToFocus);
    } else if (pickedIdentifier == currentSelectionParent_) {
        if (clickedInOtherState_) {
            layersToFocus = currentSelection_;
        } else {
            ableToStartDragSelecting = true;
            prepareDragSelect(layersToFocus);
        }
    } else {
        const std::optional<std::uint64_t> selecting =
            pickedIdentifier != 0 ? std::optional<std::uint64_t>(pickedIdentifier) : std::nullopt;
        KEIdentifierList selection = KEModifiedUnorderedSelection(
            currentSelection_, selecting, currentSelection_, clickedInOtherState_ && isDeepSelecting(),
            KESelectionModifiers{.shift = shiftDown_, .command = commandDown_}, true);
        if (picked && shouldPromoteSelectionToSelectionParent(*picked)) {
            layerToPromoteToSelectionParent_ = pickedIdentifier;
        }
        const bool deepInsideParent = currentSelectionParent_ != 0 && commandDown_;
        const bool hitSelection =
            deepInsideParent ||
            std::ranges::any_of(chain, [this](const kelvo::viewforge::KRHitResult& result) {
                return isSelected(result.layerId);
            });
        ableToStartMoving =
            (hitSelection && clickedInOtherState_) || listContains(selection, pickedIdentifier);
        if (hitSelection && !clickedInOtherState_) {
            // Deferred: a drag moves the current selection; only a click without a drag selects.
            layersToSelectOnFailedDrag_ = std::move(selection);
        } else {
            layersToFocus = std::move(selection);
        }
        ableToStartDragSelecting = deepInsideParent;
        if (deepInsideParent) {
            prepareDragSelect(layersToFocus);
        }
    }
    mouseDownSelectionModel_ = KECanvasSelectionModel::newWithShouldPopSelectionParent(
        false, ableToStartDragSelecting, ableToStartMoving, KECanvasDragSelectionMode::Plain, 0,
        std::move(layersToFocus), selectionState_);
    return mouseDownSelectionModel_;
}

KECanvasSelectionModel KECanvasSelection::mouseDraggedSelectionModel() const {
    return KECanvasSelectionModel::newWithShouldPopSelectionParent(
        false, mouseDownSelectionModel_.ableToStartDragSelecting(),
        mouseDownSelectionModel_.ableToStartMovingSelectedLayers(), dragSelectionMode_, 0,
        layersToSelectOnFailedDrag_, selectionState_);
}

KECanvasSelectionModel KECanvasSelection::mouseDragSelectUpdatedSelectionModelWithHitTestResults(
    std::span<const KECanvasHitTestChain> chains) const {
    KEIdentifierList underBand;
    for (const KECanvasHitTestChain& chain : chains) {
        if (const KEPatchModelRef picked = modelToHitForDragSelectWithHitTestAncestors(chain)) {
            underBand.push_back(picked->identifier());
        }
    }
    KEIdentifierList selection =
        KEModifiedSelectionWithInitialSelection(underBand, selectionAtStartOfPotentialDragSelect_,
                                                dragSelectionMode_ == KECanvasDragSelectionMode::Command,
                                                dragSelectionMode_ == KECanvasDragSelectionMode::Shift);
    return KECanvasSelectionModel::newWithShouldPopSelectionParent(false, false, false, dragSelectionMode_, 0,
                                                                   std::move(selection), selectionState_);
}

KECanvasSelectionModel KECanvasSelection::mouseClickedSelectionModel() const {
    if (shouldPopSelectionParent_) {
        return KECanvasSelectionModel::newWithShouldPopSelectionParent(
            true, false, false, KECanvasDragSelectionMode::Plain, 0, std::nullopt, selectionState_);
    }
    if (layerToPromoteToSelectionParent_ != 0) {
        return KECanvasSelectionModel::newWithShouldPopSelectionParent(
            false, false, false, KECanvasDragSelectionMode::Plain, layerToPromoteToSelectionParent_,
            std::nullopt, selectionState_);
    }
    if (layersToSelectOnFailedDrag_) {
        return KECanvasSelectionModel::newWithShouldPopSelectionParent(
            false, false, false, KECanvasDragSelectionMode::Plain, 0, layersToSelectOnFailedDrag_,
            selectionState_);
    }
    return {};
}
