// The actions that the layers panel's components (rows, their buttons, titles and previews, the port
// inspector and port rows, the fixed inspector's header) send up the responder chain with
// QWComponentActionSend. The panel controller answers them by turning each into one editor call; the
// components never change the document or the focus themselves.
//
// Identifiers are layer (patch) and port identifiers; the sending component comes first.

#pragma once

#include "Model/KECombinerStack.h"
#include "Model/KEPortBindingsState.h"
#include "Model/KEPatchModel.h"
#include "Model/KEValue.h"

#include "Quiltwork/component.h"
#include "Quiltwork/gesture_recognizer.h"

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <string>

class QWidget;

class KELayerHierarchyComponentResponder {
  public:
    virtual ~KELayerHierarchyComponentResponder() = default;

    // ---- Rows
    // A click on a row: the selection changes with the current modifier keys. True when handled.
    virtual bool layerRowShouldSelect(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;
    // The pointer entered a row (its layer) or left it (0).
    virtual void layerRowHovered(std::uint64_t layer) = 0;
    virtual void layerRowDoubleClicked(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;
    // A right click (or Control-click) on the row: the layer commands' menu at the global point.
    virtual void layerRowRightClicked(const kelvo::quiltwork::QWComponent* /*sender*/, std::uint64_t /*layer*/,
                                      QPoint /*globalPoint*/) {}
    virtual void layerRowSetEnabled(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer,
                                    bool enabled) = 0;
    virtual void layerRowTogglePorts(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer,
                                     bool closeOther) = 0;
    virtual void layerRowToggleGroupExpansion(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;
    virtual void layerRowTogglePortCategory(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer,
                                            const std::string& category) = 0;

    // ---- Previews and titles
    virtual void layerPreviewBeganEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;
    virtual void layerPreviewEndedEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;
    // True when the title may be edited (the focus then moves onto it).
    virtual bool layerTitleBeganEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;
    virtual void layerTitleChanged(const kelvo::quiltwork::QWComponent* sender, const std::string& text,
                                   std::uint64_t layer) = 0;
    // Return: the name stays as typed.
    virtual void layerTitleEndedEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;
    // Escape: the name the layer had when the editing began comes back.
    virtual void layerTitleCancelledEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) = 0;

    // ---- Layer port values
    // A whole new value for `port` (the port the row shows).
    virtual void layerPortChangedValue(const kelvo::quiltwork::QWComponent* sender,
                                       const kelvo::quiltwork::QWComponent* valueComponent, const KEValueRef& value,
                                       const KEPortBindingModelRef& bindingModel,
                                       const KECombinerStackRef& combinerStack, std::uint64_t patch,
                                       std::uint64_t port) = 0;
    // A new transition type for the combiner of the current state.
    virtual void layerPortChangedCombinerType(const kelvo::quiltwork::QWComponent* sender,
                                              const kelvo::quiltwork::QWComponent* valueComponent,
                                              const KEValueRef& value, std::uint64_t combinerTypePort) = 0;
    // One component `index` of `port` (a vector) becomes `componentValue`.
    virtual void layerPortChangedComponentValue(const kelvo::quiltwork::QWComponent* sender,
                                                const kelvo::quiltwork::QWComponent* valueComponent,
                                                const KEValueRef& value, double componentValue,
                                                const KEPortBindingModelRef& bindingModel, std::uint64_t patch,
                                                std::uint64_t port, std::uint64_t index) = 0;
    // A click on a combiner count badge: the stack's popover at the badge.
    virtual void showCombinerPopover(const kelvo::quiltwork::QWComponent* sender, const KECombinerStackRef& stack,
                                     std::uint64_t layer) = 0;

    // ---- Drag reordering
    // The list's drag gesture at a window point: began, changed, ended or cancelled. A drag that began
    // where no row lies moves nothing.
    virtual void layerHierarchyDragged(const kelvo::quiltwork::QWComponent* /*sender*/,
                                       kelvo::quiltwork::QWGestureRecognizerState /*state*/, QPointF /*windowPoint*/) {}

    // ---- Live values or a canvas state
    virtual void layerHierarchyChangedShowLiveValues(const kelvo::quiltwork::QWComponent* sender,
                                                     bool showLiveValues) = 0;
    virtual void layerHierarchySwitchToState(const kelvo::quiltwork::QWComponent* sender, std::uint64_t state) = 0;
};

// The "Touch" button's request for a layer's interaction menu (answered where that menu lives).
class KELayerInteractionMenuActions {
  public:
    virtual ~KELayerInteractionMenuActions() = default;
    virtual void layerRowPresentInteractionMenu(const kelvo::quiltwork::QWComponent* sender,
                                                const KEPatchModelRef& model, QPointF location, QWidget* view) = 0;
};
