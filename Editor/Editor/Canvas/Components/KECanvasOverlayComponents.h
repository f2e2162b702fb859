// The components of the canvas overlay, the sheet over the visible part of the canvas:
// - KECanvasHandlesComponent: the frame with eight handles over one selected layer (a KELayerHandlesView),
//   whose resize, scale and rotate steps travel up the responder chain as KECanvasHandlesActions with the
//   layer's identifier;
// - KECanvasInfoOverlayComponent: a small dark rounded label with white text (the magnification readout)
//   that either stays or fades out 0.2 seconds after each build;
// - KECanvasStateConnectionComponent: one line between state screens (a KECanvasStateConnectionView);
// - KECanvasStateOverlayTitleComponent: a state's title under its screen; a press selects the state, a
//   double click (not on the start state) edits its name, Return or Escape ends the editing;
// - KECanvasCombinerPortValuesStackComponent: the column beside the selected state's screen that lists the
//   combiner values leading to it, grouped by layer, and last the switch patch's name;
// - KECanvasAddStateButtonComponent: the add-state button;
// - KECanvasToolPaletteComponent: the palette of tools (a KECanvasToolPalette) showing the active tool, whose
//   clicks travel up the chain as KECanvasToolActions.
// The views only report: the canvas view answers the actions. Main thread only.

#pragma once

#include "Canvas/KECanvasCombinerPortValues.h"
#include "Canvas/KECanvasComponentStyle.h"
#include "Canvas/KECanvasController.h"
#include "Canvas/KECanvasTool.h"
#include "GraphCore/KEGraphProps.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KEGeometry.h"
#include "Model/KEPatchModel.h"

#include "SharedViews/KETextCommand.h"
#include "Values/KEPortFocusNavigation.h"

#include "Quiltwork/component.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/drawing_values.h"
#include "Quiltwork/gesture_recognizer.h"

#include <QColor>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Answered by the canvas view; rectangles in the coordinates of the overlay.
class KECanvasHandlesActions {
  public:
    virtual ~KECanvasHandlesActions() = default;
    virtual void resizedLayer(std::uint64_t layer, KERect rect, KERect aspectRatioRect, bool keepAspectRatio,
                              KECanvasGestureState state) = 0;
    virtual void scaledLayer(std::uint64_t layer, double scale, KECanvasGestureState state) = 0;
    virtual void rotatedLayer(std::uint64_t layer, double rotation, KECanvasGestureState state) = 0;
};

// The title's and the add-state button's actions, answered by the canvas view.
class KECanvasStateActions {
  public:
    virtual ~KECanvasStateActions() = default;
    virtual void canvasAddState() = 0;
    virtual void selectCanvasState(std::uint64_t state) = 0;
    virtual void beginRenamingState(std::uint64_t state) = 0;
    virtual void changedNameForState(const std::string& name, std::uint64_t state, const KEPatchModelRef& switchModel) = 0;
    virtual void shouldEndRenamingState() = 0;
};

class KECanvasHandlesComponent final : public kelvo::quiltwork::QWComponent {
    struct Passkey {};

  public:
    // `size` in points, finite and not negative. `frame`: the layer's exact frame in the coordinates the
    // component is mounted in, which the handles follow (the component itself takes whole points); none
    // takes the mounted place.
    static std::shared_ptr<const KECanvasHandlesComponent> newWithHideHandles(bool hideHandles, bool widthSizeable,
                                                                              bool heightSizeable, KESize size,
                                                                              std::uint64_t layer,
                                                                              std::optional<KERect> frame = std::nullopt);
    KECanvasHandlesComponent(Passkey, kelvo::quiltwork::QWComponentViewConfiguration view,
                             kelvo::quiltwork::QWComponentSize size, std::uint64_t layer, std::optional<KERect> frame);

    std::uint64_t layerPatchId() const { return layerPatchId_; }
    std::uint64_t viewReuseIdentity() const override { return layerPatchId_ + 1; }

    using QWComponent::computeLayoutThatFits;
    // The view stands out of the frame by half a handle (and a pixel) so that the handles can be pressed.
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;
    void didMountView(QWidget* view) const override;
    // Shows on the mounted view what a component for another frame would show once mounted: the view
    // takes `geometry` (where a mount would put it) and the handles follow `frame`. False when the
    // component has no mounted view.
    bool placeMountedView(const QRect& geometry, const std::optional<KERect>& frame) const;
    // The mounted view, if any.
    QWidget* mountedView() const;

  private:
    static void placeHandles(QWidget* view, const std::optional<KERect>& frame);

    std::uint64_t layerPatchId_;
    std::optional<KERect> frame_;
};

class KECanvasInfoOverlayComponent final : public kelvo::quiltwork::QWCompositeComponent {
    struct Passkey {};

  public:
    static constexpr const char* kHideAttribute = "KECanvasInfoOverlayComponentHideAttr";
    // Hide style 0 fades out after each build; any other stays.
    static std::shared_ptr<const KECanvasInfoOverlayComponent> newWithText(const std::string& text,
                                                                           std::int64_t hideStyle);
    KECanvasInfoOverlayComponent(Passkey, kelvo::quiltwork::QWComponentRef child, bool fades);
    // Shows on the mounted label what another build of it would: a fading label is at full opacity again
    // and starts its fade anew. False when it has no mounted view.
    bool showMountedLabelAgain() const;

  private:
    bool fades_;
};

class KECanvasStateConnectionComponent final : public kelvo::quiltwork::QWComponent {
    struct Passkey {};

  public:
    static std::shared_ptr<const KECanvasStateConnectionComponent>
    newWithSize(KESize size, std::vector<KEPoint> points, double lineWidth, const QColor& lineColor);
    KECanvasStateConnectionComponent(Passkey, kelvo::quiltwork::QWComponentViewConfiguration view,
                                     kelvo::quiltwork::QWComponentSize size);
};

// The title's scope state: whether it is being edited.
struct KECanvasStateComponentState {
    bool editingTitle = false;
};

class KECanvasStateOverlayTitleComponent final : public kelvo::quiltwork::QWCompositeComponent {
    struct Passkey {};

  public:
    // Memoized: a build with the same state, names, colours, font and focus gives the title of the previous
    // build, whose state and switch patch become the ones given.
    static std::shared_ptr<const KECanvasStateOverlayTitleComponent>
    newWithState(const KECanvasStateModelRef& state, const KEPatchModelRef& switchModel,
                 const KECanvasComponentStyle& style);
    KECanvasStateOverlayTitleComponent(Passkey, kelvo::quiltwork::QWComponentRef child);

    const KECanvasStateModelRef& state() const { return state_; }
    const KEPatchModelRef& switchModel() const { return switchModel_; }
    // The switch patch's name when there is one, else the state's.
    const std::string& text() const { return text_; }
    bool editing() const { return editing_; }
    bool hasDoubleClick() const { return state_ && state_->identifier() != 0; }
    bool shouldMemoizeLayout() const override { return true; }

    void mouseDownOnStateTitle(const kelvo::quiltwork::QWComponent& sender,
                               kelvo::quiltwork::QWGestureRecognizer& gesture);
    void doubleClickedPatchTitle(const kelvo::quiltwork::QWComponent& sender,
                                 kelvo::quiltwork::QWGestureRecognizer& gesture);
    void titleBeganEditing();
    void titleEndedEditing();
    void titleChangedText(const kelvo::quiltwork::QWComponent& sender, const std::string& text);
    bool titleCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command);

  private:
    static std::shared_ptr<const KECanvasStateOverlayTitleComponent>
    makeTitle(const KECanvasStateModelRef& state, bool hasIdentifier, bool focused, const std::string& text,
              const kelvo::quiltwork::QWColor& foreground, const kelvo::quiltwork::QWColor& background,
              const kelvo::quiltwork::QWFont& font);
    void setEditing(bool editing) const;

    // Given anew to a title that a build reuses.
    mutable KECanvasStateModelRef state_;
    mutable KEPatchModelRef switchModel_;
    std::string text_;
    bool editing_ = false;
};

class KECanvasCombinerPortValuesRowComponent final : public kelvo::quiltwork::QWCompositeComponent {
    struct Passkey {};

  public:
    static std::shared_ptr<const KECanvasCombinerPortValuesRowComponent>
    newWithModel(const KECombinerValuePortData& model, bool onlyShowTitles);
    KECanvasCombinerPortValuesRowComponent(Passkey, kelvo::quiltwork::QWComponentRef child,
                                           KEComponentIndexPathRef path);
    const KEComponentIndexPathRef& path() const { return path_; }

  private:
    KEComponentIndexPathRef path_;
};

// Tab moves among the value editors of the stack while the canvas has the focus.
class KECanvasCombinerPortValuesStackComponent final : public kelvo::quiltwork::QWCompositeComponent,
                                                       public KEPortValueContainer {
    struct Passkey {};

  public:
    // None when the state has neither combiner rows nor a switch patch.
    static std::shared_ptr<const KECanvasCombinerPortValuesStackComponent>
    newWithState(std::uint64_t state, const KEGraphPropsRef& props, const KEPatchModelRef& root,
                 const KEPatchModelRef& switchPatch, bool onlyShowTitles, double stackWidth);
    KECanvasCombinerPortValuesStackComponent(Passkey, kelvo::quiltwork::QWComponentRef child);
    bool shouldMemoizeLayout() const override { return true; }
    bool isCanvasCombinerValuesStack() const override { return true; }

  private:
    static std::shared_ptr<const KECanvasCombinerPortValuesStackComponent>
    makeStack(std::uint64_t state, const KEGraphPropsRef& props, const KEPortBindingsState* bindings,
              const KEPatchModelRef& root, const KEPatchModelRef& switchPatch, bool onlyShowTitles,
              double stackWidth);
};

class KECanvasAddStateButtonComponent final : public kelvo::quiltwork::QWComponent {
    struct Passkey {};

  public:
    static std::shared_ptr<const KECanvasAddStateButtonComponent> newButton();
    KECanvasAddStateButtonComponent(Passkey, kelvo::quiltwork::QWComponentViewConfiguration view,
                                    kelvo::quiltwork::QWComponentSize size);
};

class KECanvasToolPaletteComponent final : public kelvo::quiltwork::QWComponent {
    struct Passkey {};

  public:
    // 32 points wide and as tall as the space it is given; none selects Select.
    static std::shared_ptr<const KECanvasToolPaletteComponent> newWithSelectedTool(const KECanvasToolRef& tool);
    KECanvasToolPaletteComponent(Passkey, kelvo::quiltwork::QWComponentViewConfiguration view,
                                 kelvo::quiltwork::QWComponentSize size);
};
