// KELayerPortComponent: one input of a layer in the port inspector: its name and either one value editor
// for the whole input (a single-stack row, over the input's combiner stack) or the vector editor with one
// field per component (a vector row). The row chooses which port's value shows for the selected canvas
// state (the layer's own input with live values, else the combiner input of that state), marks itself
// while a connection dragged from the graph hovers its input, and turns the value editors' reports into
// the layer-port actions of the panel: a whole value, or one component's number with its index.
//
// The row answers every value editor action from below it: the two value changes it converts, the others
// it passes on unchanged. Main thread only.

#pragma once

#include "GraphCore/KEComponentIndexPath.h"
#include "Model/KECombinerStack.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"
#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEVecValueComponent.h"

#include "Quiltwork/composite_component.h"
#include "Quiltwork/gesture_recognizer.h"

#include <cstdint>

class KELayerPortComponent final : public kelvo::quiltwork::QWCompositeComponent,
                                   public KEPortValueComponentResponder,
                                   public KECombinerCountActions {
  public:
    // None for no port or a hidden one.
    static std::shared_ptr<const KELayerPortComponent>
    newWithLayerPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch, bool layerSelected,
                     const KEPortBindingModelRef& bindingModel, std::uint64_t selectedCanvasState, bool showLiveValues,
                     std::uint64_t parent);

    // The address of the row's layer input itself (no subport).
    KEComponentIndexPathRef path() const;
    // The address of the value shown, which the actions read their patch and port from.
    const KEComponentIndexPathRef& shownPath() const { return path_; }
    std::uint64_t identifier() const { return layerPort_ ? layerPort_->identifier() : 0; }
    const KEPortModelRef& layerPort() const { return layerPort_; }
    const KEPatchModelRef& layerPatch() const { return layerPatch_; }
    const KEPortBindingModelRef& bindingModel() const { return bindingModel_; }
    // The port a single-stack row shows; none in a vector row.
    const KEPortModelRef& representedPort() const { return representedPort_; }
    std::uint64_t selectedCanvasState() const { return selectedCanvasState_; }
    bool isVectorRow() const { return !representedPort_; }
    // The stack a single-stack row stands on.
    const KECombinerStackRef& stack() const { return stack_; }
    bool driven() const { return driven_; }
    bool isConnectionDraggingTarget() const { return dragTarget_; }

    // ---- Gestures
    void tappedPortLabel(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);
    void tappedPort(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);
    void clickedCombinerCount(const kelvo::quiltwork::QWComponent& sender,
                              kelvo::quiltwork::QWGestureRecognizer& gesture) override;

    // ---- KEPortValueComponentResponder
    void valueComponentChanged(const kelvo::quiltwork::QWComponent* sender, const KEValueRef& value, std::uint64_t patch,
                               std::uint64_t port) override;
    void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent* sender, double componentValue,
                                        const KEValueRef& value, std::uint64_t patch, std::uint64_t port,
                                        std::uint64_t componentIndex) override;
    void valueDidBeginEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                              std::uint64_t port) override;
    void valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                     std::uint64_t port, std::uint64_t subport) override;
    void valueShouldEndEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                               std::uint64_t port) override;
    void valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent* sender, bool forward,
                                              std::uint64_t patch, std::uint64_t port) override;
    void valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                std::uint64_t port) override;
    void valueDidEndScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                              std::uint64_t port) override;
    void valueDidTapLabel(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch, std::uint64_t port,
                          std::int64_t index) override;

    KELayerPortComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentRef child);

  private:
    static std::shared_ptr<const KELayerPortComponent>
    newWithLayerVectorPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch,
                           const KEPortBindingModelRef& bindingModel, std::uint64_t selectedCanvasState,
                           bool layerSelected, bool showLiveValues);
    static std::shared_ptr<const KELayerPortComponent>
    newWithSingleStack(const KECombinerStackRef& stack, const KEPatchModelRef& layerPatch,
                       const KEPortBindingModelRef& bindingModel, std::uint64_t selectedCanvasState,
                       bool layerSelected, bool showLiveValues);

    KEComponentIndexPathRef path_;
    std::uint64_t selectedCanvasState_ = 0;
    KEPortModelRef representedPort_;
    KEPortModelRef layerPort_;
    KEPortBindingModelRef bindingModel_;
    KEPatchModelRef layerPatch_;
    KECombinerStackRef stack_;
    bool driven_ = false;
    bool dragTarget_ = false;
};
