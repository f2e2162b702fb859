// KECanvasView: the canvas surface as seen. Every canvas state's screen (a KECanvasRenderComponent) sits on
// a zoomable, scrolling content pane, laid out as the state tree (the start state at the left, each state's
// child states in a column to its right), with the states' titles, the lines between parent and child
// states, and the selected state's rim drawn around the screens. Over the visible part lies the overlay:
// the frame and handles of each selected layer and the snapping guides of a move.
//
// Magnification runs from 0.05 to 16; the zoom commands step by powers of two. The pane scrolls 100 points
// past each of its edges, and a pane smaller than the visible area sits centred; a press beside it is a
// press on nothing. Only the screens that are at least partly visible keep their renderers running (when
// the canvas lets them run on their own). Keys: a digit sets the selection's opacity, Escape leaves tool
// mode, the arrows move the selection by 1 point (Shift 10; Alt 0.1), Delete and Backspace delete it,
// Control with +, − and 0 zoom.
//
// The view edits nothing: everything goes to the canvas controller. Main thread only.

#pragma once

#include "Canvas/Components/KECanvasOverlayComponents.h"
#include "Canvas/KECanvasComponentStyle.h"
#include "Canvas/KECanvasController.h"
#include "SharedViews/KEBasicComponentHostView.h"
#include "Canvas/Views/KELayerHandlesView.h"
#include "Model/KEGeometry.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QKeyEvent;
class QScrollArea;
class KECanvasContentHostView;
class KECanvasOverlayHostView;
class KECanvasOverlayControlsSheet;

// Digits typed one after another to an opacity: one digit d is d × 10 % (0 is 100 %); a second digit makes
// the two a percentage (0 then 5 is 5 %); a third starts afresh.
class KECanvasOpacityFormatter final {
  public:
    static bool characterIsValidDigit(char character) { return character >= '0' && character <= '9'; }
    double appendCharacterAndFormatAsOpacity(char character);
    // The next digit starts a new number.
    void reset() { digits_.clear(); }

  private:
    std::string digits_;
};

namespace KECanvasViewLayout {

inline constexpr double kMinimumMagnification = 0.05;
inline constexpr double kMaximumMagnification = 16.0;
inline constexpr double kBottomPadding = 200.0;
// How far the pane scrolls past each of its edges, in view points.
inline constexpr double kContentInset = 100.0;

// A state's right padding: the gap to its child column, wider when the state shows a port stack.
double rightPaddingForPortStackWidth(double portStackWidth, double scale);

} // namespace KECanvasViewLayout

// The overlay's handles, titles and add-state button send their actions up the responder chain to it.
class KECanvasView final : public QWidget,
                          public KECanvasHandlesActions,
                          public KECanvasStateActions,
                          private KEBasicComponentHostViewDelegate {
  public:
    explicit KECanvasView(KECanvasController& canvas, QWidget* parent = nullptr);
    ~KECanvasView() override;

    KECanvasController* controller() const { return canvas_; }

    double magnification() const { return magnification_; }
    // Clamped to the limits; the screens keep the point in the middle of the visible area in place.
    void setMagnification(double magnification);
    void zoomIn();
    void zoomOut();
    void zoom100();

    // The states, their screens and the layout again (states added, removed, renamed; a new device).
    void reloadStates();
    // The selection, its frames, the selected state or the guides changed.
    void invalidateOverlay();

    // Each state's screen in the canvas view's coordinates.
    std::map<std::uint64_t, QRectF> canvasStateFrames() const;
    // The screen of `state` on the content pane, none without one.
    KECanvasRenderComponent* screenForState(std::uint64_t state) const;
    // The states whose screens are at least partly visible.
    std::vector<std::uint64_t> visibleStates() const;
    // From the selected state's screen points to the canvas view's coordinates.
    QTransform transformFromContent() const;
    // The mounted handles views of the overlay, in its order.
    std::vector<KELayerHandlesView*> handlesViews() const;
    KECanvasOverlayHostView* overlayHostView() const { return overlay_; }
    KELayerHandlesView* handlesViewForLayer(std::uint64_t layer) const;
    QScrollArea* scrollView() const { return scrollView_; }
    KECanvasContentHostView* contentHostView() const { return contentHost_; }

    // The canvas's keys; false for a key the view leaves to others.
    bool handleKeyPress(QKeyEvent* event);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:

    void layoutStates();
    // The content pane's inputs from the canvas; `now` updates the pane at once rather than at its next
    // layout pass.
    void pushContentInputs(bool now);
    void getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                      KEBasicComponentHostView& hostView) override;
    void componentHostViewDidUpdate(KEBasicComponentHostView& hostView) override;
    void layoutOverlay();
    void invalidateOffscreenRenderers();
    KERect screenRectFromView(const KERect& rect) const;
    // Notes a handle drag's step for the frame line; the drag's pointer in the selected state's screen
    // points.
    std::optional<KEPoint> handleDragStep(std::uint64_t layer, KECanvasGestureState state);

  public:
    // The overlay's actions, rectangles in the overlay's coordinates.
    void resizedLayer(std::uint64_t layer, KERect rect, KERect aspectRatioRect, bool keepAspectRatio,
                      KECanvasGestureState state) override;
    void scaledLayer(std::uint64_t layer, double scale, KECanvasGestureState state) override;
    void rotatedLayer(std::uint64_t layer, double rotation, KECanvasGestureState state) override;
    void canvasAddState() override;
    void selectCanvasState(std::uint64_t state) override;
    void beginRenamingState(std::uint64_t state) override;
    void changedNameForState(const std::string& name, std::uint64_t state, const KEPatchModelRef& switchModel) override;
    void shouldEndRenamingState() override;

  private:

    QPointer<KECanvasController> canvas_;
    QScrollArea* scrollView_ = nullptr;
    KECanvasContentHostView* contentHost_ = nullptr;
    // The scroll view's document: the pane inside its inset margin.
    QWidget* insetHolder_ = nullptr;
    KECanvasOverlayHostView* overlay_ = nullptr;
    KECanvasOverlayControlsSheet* controls_ = nullptr;
    double magnification_ = 1.0;
    KECanvasOpacityFormatter opacityFormatter_;
    // The style the pane was last built with, and what it was made from.
    KECanvasComponentStyleRef style_;
    bool updatingContent_ = false;
    // In the content pane's coordinates.
    std::map<std::uint64_t, QRectF> rendererFrames_;
    // The layer whose handle is being dragged, 0 for none.
    std::uint64_t handleDragLayer_ = 0;
};
