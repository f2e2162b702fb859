// The canvas's selection rules: what a click, a drag and a rubber band on a canvas state select, whether
// the selected layers start to move, and whether the canvas enters or leaves a layer group.
//
// The canvas selects inside a selection parent: the group whose sublayers are the candidates (0 is the top
// level of the current patch). Clicking a selected group again enters it, clicking empty space leaves it,
// and Command selects deep layers whatever the selection parent. A KECanvasSelection is made at every mouse
// down without a tool and answers each phase of that one gesture, fed with the renderer's hit-test chains,
// with a KECanvasSelectionModel: a verdict the canvas carries out. It changes nothing itself.
//
// The click and rubber-band rules on lists of identifiers are the ones the patch graph uses
// (GraphCore/KEGraphSelection.h).

#pragma once

#include "Model/KEIdentifier.h"

#include "Viewforge/layer_tree.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class KEPatchModel;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;

enum class KECanvasSelectionPhase : std::uint64_t {
    MouseDown = 0,
    MouseDragged = 1,
    DragSelectUpdated = 2, // the rubber band changed
    MouseClicked = 3,      // the mouse went up without a drag
};

enum class KECanvasDragSelectionMode : std::uint64_t {
    Plain = 0,
    Command = 1,
    Shift = 2, // wins when both are held
};

// The modifier flags the canvas reads from an event; other bits are carried along and ignored.
namespace KECanvasModifierFlag {
inline constexpr std::uint64_t Shift = std::uint64_t{1} << 17;
inline constexpr std::uint64_t Command = std::uint64_t{1} << 20;
} // namespace KECanvasModifierFlag

// One hit test of a click: the hit layer first, then outwards through its ancestors, possibly ending with
// the selection parent itself. A rubber band gives one chain per layer it touches.
using KECanvasHitTestChain = std::vector<kelvo::viewforge::KRHitResult>;

// A verdict for the canvas. The default value does nothing.
class KECanvasSelectionModel final {
  public:
    KECanvasSelectionModel() = default;
    static KECanvasSelectionModel newWithShouldPopSelectionParent(
        bool shouldPopSelectionParent, bool ableToStartDragSelecting, bool ableToStartMovingSelectedLayers,
        KECanvasDragSelectionMode dragSelectionMode, std::uint64_t layerModelToPromoteToParentSelection,
        std::optional<KEIdentifierList> layersToFocus, std::uint64_t stateToFocus);

    // Leave the selection parent: its parent becomes the selection parent, the group left the selection.
    bool shouldPopSelectionParent() const { return shouldPopSelectionParent_; }
    // A drag starts a rubber band.
    bool ableToStartDragSelecting() const { return ableToStartDragSelecting_; }
    // A drag moves the selected layers.
    bool ableToStartMovingSelectedLayers() const { return ableToStartMovingSelectedLayers_; }
    KECanvasDragSelectionMode dragSelectionMode() const { return dragSelectionMode_; }
    // The layer to make the new selection parent; 0 none.
    std::uint64_t layerModelToPromoteToParentSelection() const {
        return layerModelToPromoteToParentSelection_;
    }
    // The layers to select in stateToFocus: none leaves the selection alone, an empty list clears it.
    const std::optional<KEIdentifierList>& layersToFocus() const { return layersToFocus_; }
    std::uint64_t stateToFocus() const { return stateToFocus_; }

    bool operator==(const KECanvasSelectionModel&) const = default;

  private:
    bool shouldPopSelectionParent_ = false;
    bool ableToStartDragSelecting_ = false;
    bool ableToStartMovingSelectedLayers_ = false;
    KECanvasDragSelectionMode dragSelectionMode_ = KECanvasDragSelectionMode::Plain;
    std::uint64_t layerModelToPromoteToParentSelection_ = 0;
    std::optional<KEIdentifierList> layersToFocus_;
    std::uint64_t stateToFocus_ = 0;
};

class KECanvasSelection final {
  public:
    // `selectionState`: the canvas state clicked, which every verdict focuses; `activeState`: the one
    // selected before; `currentSelection` none reads as empty; `root`: the patch whose direct subpatches are
    // the layers shown.
    static KECanvasSelection newWithSelectionState(std::uint64_t selectionState, std::uint64_t activeState,
                                                   std::uint64_t modifierFlags,
                                                   std::optional<KEIdentifierList> currentSelection,
                                                   std::uint64_t currentSelectionParent,
                                                   KEPatchModelRef root);

    // Command held: picks ignore the selection parent.
    bool isDeepSelecting() const { return commandDown_; }
    // The parent layer for the click's hit test: 0 when deep selecting, else the selection parent.
    std::uint64_t hitTestParentForSelection() const;

    // Phase 0 reads `results` as the click's chain (its first element; none or an empty chain: nothing was
    // hit), phase 2 as the rubber band's chains; phases 1 and 3 ignore them. Other phases give the default
    // model. Phase 0 records what the later phases of the gesture read.
    KECanvasSelectionModel selectionModelForState(std::uint64_t phase,
                                                  std::span<const KECanvasHitTestChain> results);

    KECanvasSelectionModel mouseDownSelectionModelWithHitTestResults(const KECanvasHitTestChain& chain);
    KECanvasSelectionModel mouseDraggedSelectionModel() const;
    KECanvasSelectionModel mouseDragSelectUpdatedSelectionModelWithHitTestResults(
        std::span<const KECanvasHitTestChain> chains) const;
    KECanvasSelectionModel mouseClickedSelectionModel() const;

    // The chain's layer identifiers, in chain order.
    static KEIdentifierList hitTestLayerIdentifiersFromHitTestResults(const KECanvasHitTestChain& chain);

  private:
    KECanvasSelection() = default;

    KEPatchModelRef modelToHitFromHitTestAncestors(const KECanvasHitTestChain& chain) const;
    KEPatchModelRef modelToHitForDragSelectWithHitTestAncestors(const KECanvasHitTestChain& chain) const;
    static bool isMacroLayer(const KEPatchModel& patch);
    bool layerCanBecomeSelectionParent(const KEPatchModel& patch) const;
    bool shouldPromoteSelectionToSelectionParent(const KEPatchModel& patch) const;
    bool isLayerValidForHitTesting(const KEPatchModel& patch, const KEIdentifierList& hitTestLayers) const;
    bool isSelected(std::uint64_t layer) const;
    // Prepares a rubber band from this mouse down; clears `layersToFocus` when no modifier keeps it.
    void prepareDragSelect(std::optional<KEIdentifierList>& layersToFocus);

    std::uint64_t selectionState_ = 0;
    std::uint64_t activeState_ = 0;
    std::uint64_t modifierFlags_ = 0;
    KEIdentifierList currentSelection_;
    std::uint64_t currentSelectionParent_ = 0;
    KEPatchModelRef root_;
    bool commandDown_ = false;
    bool shiftDown_ = false;
    bool clickedInOtherState_ = false;
    // Written by the mouse down, read by the later phases.
    std::optional<KEIdentifierList> layersToSelectOnFailedDrag_;
    std::optional<KEIdentifierList> selectionAtStartOfPotentialDragSelect_;
    KECanvasDragSelectionMode dragSelectionMode_ = KECanvasDragSelectionMode::Plain;
    KECanvasSelectionModel mouseDownSelectionModel_;
    bool shouldPopSelectionParent_ = false;
    std::uint64_t layerToPromoteToSelectionParent_ = 0;
};
