// KECanvasOverlayHostView: the transparent sheet the canvas view lays over the visible part of its scroll
// view. Its component tree (KECanvasOverlayComponent) is built from the inputs below in six groups, bottom
// to top:
//   1. the focused parent layer's frame and the snapping guides;
//   2. a frame with handles over each selected layer;
//   3. the magnification readout (top right), the add-state button (bottom right) and the rubber band;
//   4. the text editor (kept by the state's screen itself, so this group is empty here);
//   5. the lines between the states' screens;
//   6. each state's title under its screen and, beside the selected state's screen, its combiner values.
// Titles, port stacks and lines show only when every state has a screen frame.
//
// Content rectangles (selected layer frames, the focused parent's frame, the rubber band) are in the
// selected state's screen points and are mapped with transformFromContent; state frames come in overlay
// coordinates. Each setter compares with what it holds (objects by identity, everything else by value)
// and only a change marks the tree for a rebuild at the next layout pass.
//
// While the selected layers only move and the guides change (a drag), a build of the new inputs would
// make the same tree but for the guides' list and where the selection's frames and handles stand: those
// are then changed on the mounted views in place, and nothing is built.
//
// The sheet itself never takes the mouse, so presses, wheel turns and file drops reach the screens below
// (whose gesture recognizers find them by hit testing). The elements that take presses (the tool palette,
// the handles, the titles, the add-state button, the port stack) are mounted into a second sheet above it,
// the controls sheet, whose mask is the union of those elements. Main thread only.

#pragma once

#include "Canvas/KECanvasComponentStyle.h"
#include "Canvas/KECanvasGuideModel.h"
#include "Canvas/KECanvasLayerModel.h"
#include "Canvas/KECanvasTool.h"
#include "GraphCore/KEGraphProps.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEGeometry.h"
#include "Quiltwork/composite_component.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include <QPointer>
#include <QTransform>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEPortValuesManager;
class KEValueFormatter;

struct KECanvasOverlayInputs {
    KEPatchModelRef root;
    KEGraphPropsRef props;
    std::vector<KECanvasStateModelRef> states;
    KECanvasStateTreeNodeRef rootCanvasStateNode;
    std::vector<KECanvasLayerModelRef> selectedLayerModels;
    std::uint64_t manipulatingLayerId = 0;
    KERect dragSelectionRect;
    double scale = 1.0;
    bool inScaleGesture = false;
    bool draggingPatches = false;
    std::shared_ptr<const std::vector<KECanvasGuideModel>> visibleGuides;
    std::map<std::uint64_t, KERect> selectedLayerFrames;
    KERect focusedParentLayerFrame;
    std::map<std::uint64_t, KERect> canvasStateFrames;
    KECanvasComponentStyleRef style;
    KECanvasToolRef currentTool;
    // The layer one of whose handles is being dragged (0 for none): its frame line dims meanwhile.
    std::uint64_t handleDragLayer = 0;
    QTransform transformFromContent;
    // The overlay's own size: the corner furniture stands against its edges.
    KESize viewSize;
    // Where the elements that take presses are mounted; none mounts them in the overlay itself.
    QPointer<QWidget> controlsSheet;

    bool operator==(const KECanvasOverlayInputs&) const = default;
};

class KECanvasHandlesComponent;
class KECanvasInfoOverlayComponent;

// The parts of a built overlay that follow the guides and the selected layers' frames.
struct KECanvasOverlayPlacedParts {
    kelvo::quiltwork::QWComponentRef guides;
    struct Selection {
        KERect image; // the frame's whole-point image in the overlay
        kelvo::quiltwork::QWComponentRef line;
        std::shared_ptr<const KECanvasHandlesComponent> handles; // none for a layer without a size
    };
    std::vector<Selection> selections; // in the order of the selected layer models
    std::shared_ptr<const KECanvasInfoOverlayComponent> readout;
    bool showsPortStack = false;
};

// The sheet above the overlay that holds its elements that take presses; only they take the mouse.
class KECanvasOverlayControlsSheet final : public QWidget {
  public:
    explicit KECanvasOverlayControlsSheet(QWidget* parent = nullptr);
    // The mask becomes the union of the visible children that take the mouse (each by its own mask).
    void updateInteractiveMask();
};

namespace KECanvasOverlay {

// The readout's text for a magnification: "100%" at 1.0, one decimal where needed ("6.3%").
std::string percentText(double scale);
// The smallest whole-point rectangle holding `rect` mapped by `transform`.
KERect integralImage(const QTransform& transform, const KERect& rect);

} // namespace KECanvasOverlay

class KECanvasOverlayComponent final : public kelvo::quiltwork::QWCompositeComponent {
    struct Passkey {};

  public:
    // `placed`, when given, receives the parts that follow the guides and the selection's frames.
    static std::shared_ptr<const KECanvasOverlayComponent>
    newWithInputs(const KECanvasOverlayInputs& inputs, KECanvasOverlayPlacedParts* placed = nullptr);
    // The "setGuides:" attribute of the guides' view.
    static const kelvo::quiltwork::QWViewAttribute& guidesAttribute();
    KECanvasOverlayComponent(Passkey, kelvo::quiltwork::QWComponentRef child);
};

class KECanvasOverlayHostView final : public KEBasicComponentHostView {
  public:
    explicit KECanvasOverlayHostView(QWidget* parent = nullptr);

    const KECanvasOverlayInputs& inputs() const { return inputs_; }
    void setRoot(KEPatchModelRef root) { assign(inputs_.root, std::move(root)); }
    void setProps(KEGraphPropsRef props) { assign(inputs_.props, std::move(props)); }
    void setStates(std::vector<KECanvasStateModelRef> states) { assign(inputs_.states, std::move(states)); }
    void setRootCanvasStateNode(KECanvasStateTreeNodeRef node) { assign(inputs_.rootCanvasStateNode, std::move(node)); }
    void setSelectedLayerModels(std::vector<KECanvasLayerModelRef> models) {
        assign(inputs_.selectedLayerModels, std::move(models));
    }
    void setManipulatingLayerId(std::uint64_t layer) { assign(inputs_.manipulatingLayerId, layer); }
    void setDragSelectionRect(KERect rect) { assign(inputs_.dragSelectionRect, rect); }
    void setScale(double scale) { assign(inputs_.scale, scale); }
    void setInScaleGesture(bool in) { assign(inputs_.inScaleGesture, in); }
    void setDraggingPatches(bool dragging) { assign(inputs_.draggingPatches, dragging); }
    void setVisibleGuides(std::shared_ptr<const std::vector<KECanvasGuideModel>> guides) {
        assign(inputs_.visibleGuides, std::move(guides));
    }
    void setSelectedLayerFrames(std::map<std::uint64_t, KERect> frames) { assign(inputs_.selectedLayerFrames, std::move(frames)); }
    void setFocusedParentLayerFrame(KERect rect) { assign(inputs_.focusedParentLayerFrame, rect); }
    void setCanvasStateFrames(std::map<std::uint64_t, KERect> frames) { assign(inputs_.canvasStateFrames, std::move(frames)); }
    void setStyle(KECanvasComponentStyleRef style) { assign(inputs_.style, std::move(style)); }
    void setCurrentTool(KECanvasToolRef tool) { assign(inputs_.currentTool, std::move(tool)); }
    void setHandleDragLayer(std::uint64_t layer) { assign(inputs_.handleDragLayer, layer); }
    void setTransformFromContent(const QTransform& transform) { assign(inputs_.transformFromContent, transform); }

    // The value editors of the port stack observe their live values in it. Not a reason to rebuild.
    void setPortValuesManager(std::shared_ptr<KEPortValuesManager> manager) {
        portValuesManager_ = std::move(manager);
    }

    // The surface's formatter, which the value editors of the port stack read typed text with.
    const std::shared_ptr<KEValueFormatter>& valueFormatter() const { return valueFormatter_; }
    void setValueFormatter(std::shared_ptr<KEValueFormatter> formatter) {
        if (formatter != valueFormatter_) {
            valueFormatter_ = std::move(formatter);
            setNeedsComponentUpdate();
        }
    }

    // The builds so far, for tests of the compare-before-rebuild rule.
    std::size_t buildCount() const { return buildCount_; }
    void setControlsSheet(KECanvasOverlayControlsSheet* sheet) {
        controls_ = sheet;
        assign(inputs_.controlsSheet, QPointer<QWidget>(sheet));
    }

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;
    bool updateMountedViewsInPlace() override;
    void updateOutputsFromLayout(kelvo::quiltwork::QWComponentLayout& layout,
                                 const kelvo::quiltwork::QWMountedComponents& mountedComponents) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    template <class T> void assign(T& field, T value) {
        if (!(field == value)) {
            field = std::move(value);
            setNeedsComponentUpdate();
        }
    }
    // Whether what changed since the views last showed the inputs is only where the selection's frames
    // stand and the guides: then answers the parts to update, else null.
    KECanvasOverlayPlacedParts* placementsToUpdate();

    KECanvasOverlayInputs inputs_;
    // The inputs the mounted views show, and the parts of the last build that follow placements.
    KECanvasOverlayInputs shownInputs_;
    std::optional<KECanvasOverlayPlacedParts> placed_;
    std::shared_ptr<KEPortValuesManager> portValuesManager_;
    std::shared_ptr<KEValueFormatter> valueFormatter_;
    std::size_t buildCount_ = 0;
    QPointer<KECanvasOverlayControlsSheet> controls_;
};
