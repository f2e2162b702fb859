// KELayerRowComponent: one visible layer of the layers panel. Left to right: an indent that follows the
// layer's depth, an arrow into its mask when the layer is masked, its live preview (marked when the layer
// is a mask), a disclosure arrow when it can hold layers, its editable name, and at the right end the
// "Touch" tag and the eye. Under the name line the layer's inputs (the port inspector); a thin line closes
// the row.
//
// The row keeps no interface state of its own: hover, selection, title editing, expansion and the drop
// highlight arrive as inputs, and every gesture becomes a responder action for the panel controller. Its
// controller follows the live value of the layer's Enable input, so the row shows whether the running
// prototype shows the layer. Main thread only.

#pragma once

#include "LayerHierarchy/Components/KELayerPortInspectorComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "GraphCore/KEPortValueObserver.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KELayerRowModel.h"
#include "SharedViews/KEBasicComponentHostView.h"
#include "SharedViews/KETextCommand.h"
#include "Values/KEPortFocusNavigation.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_controller.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/gesture_recognizer.h"

#include <cstdint>

// What a row is made from.
struct KELayerRowInputs {
    KELayerRowModelRef rowModel;
    KEGraphPropsRef props;
    KEPortBindingsStateRef bindingsState;
    bool portsExpanded = false;
    const KELayerPortCategoryMap* expandedLayerPortCategories = nullptr;
    bool showLiveValues = false;
    bool showingChildren = false;
    bool showingTouchMenu = false;
    bool inspectedLayer = false;
    bool dragging = false;
    // 0 none; any other value draws the drop hint (1: the drop's parent, 2: its mask).
    std::int64_t dropTargetHighlight = 0;
};

// The row's own view: it reports the pointer entering and leaving to its row.
class KELayerRowView final : public KEView, public KELightweightMouseEnteredExited {
  public:
    explicit KELayerRowView(QWidget* parent = nullptr);

    bool shouldSendHoverEvents() const { return shouldSendHoverEvents_; }
    void setShouldSendHoverEvents(bool send) { shouldSendHoverEvents_ = send; }

    bool wantsLightweightMouseEnteredExitedEvents() const override { return shouldSendHoverEvents_; }
    void mouseEntered(QEvent* event) override;
    void mouseExited(QEvent* event) override;

  private:
    bool shouldSendHoverEvents_ = false;
};

class KELayerRowComponent final : public kelvo::quiltwork::QWCompositeComponent, public KEPortValueContainer {
  public:
    static std::shared_ptr<const KELayerRowComponent> newWithInputs(const KELayerRowInputs& inputs);

    // The layer's Enable input (its first input with tag 1) and what the row makes of it: the live value
    // or the default; a layer without one counts as enabled, and its eye never shows.
    struct EnableState {
        KEPortModelRef port;
        bool enabled = true;
        bool unbound = false;
    };
    static EnableState enableStateFor(const KELayerRowInputs& inputs);

    // 2u (14 × the size multiplier): one indent level.
    static double spacingPerIndentLevel();
    // ceil(2u × (level − 1)): where a row at that level starts.
    static double spacingForIndentLevel(std::int64_t level);

    std::uint64_t identifier() const { return identifier_; }
    const KELayerRowModelRef& model() const { return model_; }
    const KEPortModelRef& enablePort() const { return enablePort_; }
    const std::shared_ptr<KEPortValuesManager>& manager() const { return manager_; }
    double indent() const { return indent_; }
    bool showsEye() const { return showsEye_; }
    bool showsTouchButton() const { return showsTouch_; }
    bool enabled() const { return enabled_; }
    bool selected() const { return selected_; }
    // The drop hint drawn (KELayerRowInputs::dropTargetHighlight).
    std::int64_t dropTargetHighlight() const { return dropTargetHighlight_; }
    bool editingTitle() const { return editingTitle_; }

    std::uint64_t portValueContainerPatch() const override { return identifier_; }
    bool shouldMemoizeLayout() const override { return true; }
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    // ---- Gestures and the title field
    void selectedLayerRow(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);
    void rightClickedLayerRow(const kelvo::quiltwork::QWComponent& sender,
                              kelvo::quiltwork::QWGestureRecognizer& gesture);
    void doubleClickedLayerRow(const kelvo::quiltwork::QWComponent& sender,
                               kelvo::quiltwork::QWGestureRecognizer& gesture);
    void doubleClickedLayerTitle(const kelvo::quiltwork::QWComponent& sender,
                                 kelvo::quiltwork::QWGestureRecognizer& gesture);
    void titleChangedText(const kelvo::quiltwork::QWComponent& sender, const std::string& text);
    bool titleCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command);
    void toggleGroupExpansion(const kelvo::quiltwork::QWComponent& sender);
    void toggleLayerRowExpansion(const kelvo::quiltwork::QWComponent& sender);
    void layerRowViewHovered(bool hovered) const;

    explicit KELayerRowComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                 kelvo::quiltwork::QWComponentRef child);

  private:
    KEPortModelRef enablePort_;
    std::shared_ptr<KEPortValuesManager> manager_;
    std::uint64_t identifier_ = 0;
    KELayerRowModelRef model_;
    double indent_ = 0;
    bool showsEye_ = false;
    bool showsTouch_ = false;
    bool enabled_ = true;
    bool selected_ = false;
    std::int64_t dropTargetHighlight_ = 0;
    bool editingTitle_ = false;
};

// Follows the Enable input's live value from mount to unmount: a change rebuilds the panel.
class KELayerRowComponentController final : public kelvo::quiltwork::QWComponentController, public KEPortValueObserver {
  public:
    void didMount() override;
    void didRemount() override;
    void willUnmount() override;
    void setValue(const KEValueRef& value, std::uint64_t port) override;

  private:
    void observe();
    std::weak_ptr<KEPortValuesManager> observed_;
    std::uint64_t observedPort_ = 0;
};
