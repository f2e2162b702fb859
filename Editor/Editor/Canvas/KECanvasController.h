// KECanvasController: the canvas as an editor surface. It shows every canvas state of the root patch (the
// start state first, then the states stored in the root's editor data) through a live screen of its own
// (KECanvasStateRenderer), keeps the canvas's selection, selection parent and manipulation state, turns
// pointer gestures on a state's screen into selections and into new layer geometry, and writes every value
// through the editor's value entry point, one undo group per gesture.
//
// Points given to the pointer and manipulation entry points are in the simulated screen of the state
// (the renderer's output-view points).
//
// The selection round trip: a selection made on the canvas is stored in the editor as a canvas focus
// (canvas responder, target patches, the state), the only focus the canvas reads its selection from; the
// editor's focusLayers(layers, state) would hand the layers panel the selection instead. The props reach
// propsChanged() from the surface's props hook, with the props then held and the new ones.
//
// On screen, each state is a KECanvasRenderComponent placed on the canvas by whoever lays it out; the
// components register here, route their presses to the pointer entry points and give the coordinates
// between the canvas and each screen. The readout shows over the window while a layer is manipulated.
//
// The editor does not create the canvas: whoever hosts it (a test, a tool) hands it the editor's state
// through the surface setters. Main thread only.

#pragma once

#include "Canvas/KECanvasGuideModel.h"
#include "Canvas/KECanvasLayerModel.h"
#include "Canvas/KECanvasSelection.h"
#include "Canvas/KECanvasSnapping.h"
#include "Canvas/KECanvasStateRenderer.h"
#include "Canvas/KECanvasTool.h"
#include "EditorSurface/KEEditorSurfaceViewController.h"
#include "Model/KEGeometry.h"
#include "Model/KEIdentifier.h"
#include "Toolbin/notification_center.h"
#include "Values/KEPortValueComponentResponder.h"

#include <QPointer>
#include <qnamespace.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class KECanvasRenderComponent;
class KECanvasView;
class KECanvasReadoutView;
class KECanvasToolPalette;
class KEEngineBridge;
class KEPortValuesManager;
class KEValueFormatter;
namespace kelvo::quiltwork {
class QWComponentLayout;
}
class KEFloatingOverlayWindow;

enum class KECanvasGestureState : std::uint64_t { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4 };

// The text beside the cursor during a manipulation and where it stands.
struct KECanvasReadout {
    std::string text;
    KEPoint location;
    bool visible = false;
};

// Plain rules of the manipulations, for the controller and its tests.
namespace KECanvasManipulation {
// The scale factor of a scale handle dragged from `start` to `current` about `center`: the ratio of their
// distances from the centre. A drag that starts on the centre gives 1 until it leaves the centre.
double scaleRatio(KEPoint center, KEPoint start, KEPoint current);
// The readout's place for a cursor at `cursor` on a screen of `scale` pixels per point.
KEPoint readoutLocation(KEPoint cursor, double scale);
// A value's text for the readout: the formatter's "X: 1 Y: 2" with each ":" followed by an en space.
std::string readoutText(const std::string& formatted);
std::string positionText(KEPoint position);
std::string sizeText(KESize size);
std::string rotationText(double degrees);
} // namespace KECanvasManipulation

// The port value editors shown on the canvas report to it up the responder chain.
class KECanvasController final : public KEEditorSurfaceViewController,
                                 public KEPortValueComponentResponder,
                                 public KECanvasToolActions {
  public:
    explicit KECanvasController(KEEditorSurfaceContext context, QWidget* parent = nullptr);
    ~KECanvasController() override;

    // The surface's focused flag, set from outside: turning it on gives the canvas the keyboard.
    bool focused() const { return focused_; }
    void setFocused(bool focused);

    // Whether the screens draw on their own clock (the default); a host that draws with renderFrames().
    void setRenderersRunOnTheirOwn(bool run);
    bool renderersRunOnTheirOwn() const { return renderersRunOnTheirOwn_; }

    // The canvas as seen: every state's screen laid out on a zoomable pane with the overlay over it, made on
    // first use and filling the canvas. Hosts that place screens themselves do without it.
    KECanvasView* canvasView();
    // The root patch and the focus as the canvas holds them now.
    const KEPatchModelRef& canvasRoot() const { return root_; }
    const KEEditorFocusRef& currentFocus() const { return focus_; }
    // The start state first, then the root's stored states.
    std::vector<KECanvasStateModelRef> stateModels() const;
    // The guides shown while a move runs, in the selected state's screen points: those of the frame last
    // drawn, refreshed when the move begins and ends and after the selected state's screen draws a change.
    const std::vector<KECanvasGuideModel>& visibleGuides() const { return visibleGuides_; }
    // The live port values the canvas's value editors observe: the props' values, updated with every props.
    const std::shared_ptr<KEPortValuesManager>& portValuesManager() const { return portValuesManager_; }
    // The surface's value formatter, which the canvas's value editors read typed text with; a canvas made
    // without one (a host of its own) reads with a formatter of its own.
    std::shared_ptr<KEValueFormatter> componentValueFormatter() const;

    // ======== States and their screens

    // The start state (0), then the root's stored canvas states.
    std::vector<std::uint64_t> stateIdentifiers() const;
    std::uint64_t selectedStateId() const { return selectedStateId_; }
    KECanvasStateRenderer* stateRenderer(std::uint64_t state) const;
    kelvo::viewforge::KRRenderer* rendererForState(std::uint64_t state) const;
    kelvo::viewforge::KRRenderer* activeRenderer() const { return rendererForState(selectedStateId_); }
    // The device's screen the states are shown on (points and pixels per point).
    KECanvasScreen canvasScreen() const { return screen(); }
    // The on-screen component of a state, while one exists.
    KECanvasRenderComponent* renderComponentForState(std::uint64_t state) const;
    // Draws one frame on every screen that has a renderer; the number of screens drawn.
    int renderFrames();
    // After every drawn frame of a screen.
    void canvasRendererUpdated(std::uint64_t state, std::int64_t frameNumber);

    // ======== Coordinates between the canvas (this widget) and a state's screen (its render component)

    // To the screen rounds each coordinate to whole points, halves away from zero; from the screen does not.
    // A state without a component or renderer gives the zero point or rect.
    KEPoint convertPointToSimulatedScreen(KEPoint point, std::uint64_t state) const;
    KEPoint convertPointFromSimulatedScreen(KEPoint point, std::uint64_t state) const;
    KERect convertRectToSimulatedScreen(KERect rect, std::uint64_t state) const;
    KERect convertRectFromSimulatedScreen(KERect rect, std::uint64_t state) const;

    // ======== Selection

    KEIdentifierList selectedLayerPatchIdentifiers() const;
    const std::vector<KECanvasLayerModelRef>& selectedLayerModels() const { return selectedLayerModels_; }
    const KEIdentifierList& selectedLayerIdsWithPositionProperty() const { return selectedLayerIdsWithPositionProperty_; }
    const std::map<std::uint64_t, KERect>& selectedLayerFrames() const { return selectedLayerFrames_; }
    KERect unionSelectionRect() const { return unionSelectionRect_; }
    std::uint64_t focusedLayerIdentifier() const { return focusedLayerIdentifier_; }
    KERect focusedParentLayerFrame() const { return focusedParentLayerFrame_; }
    const std::set<std::uint64_t>& layersToExcludeFromHitTesting() const { return layersToExcludeFromHitTesting_; }
    // Selects `layers` in `state` through the editor (a canvas focus; the state alone for none).
    void focusLayersInState(const KEIdentifierList& layers, std::uint64_t state);
    // The focus of a selection made on the canvas: the canvas responder with the layers, in the state.
    static KEEditorFocusRef canvasLayersFocus(const KEIdentifierList& layers, std::uint64_t state);
    void performSelectionModel(const KECanvasSelectionModel& model);
    void invalidateCurrentFocus();
    void mouseDownInEmptyArea();
    void deleteCurrentSelection();
    // The canvas view's delete keys: the selected layers, or the selected state when no layer is selected.
    void canvasDeleteCurrentPatch();

    // ======== Values per state

    KEPortModelRef portModelForCombinerStack(const KECombinerStackRef& stack, std::uint64_t state) const;
    KEValueRef portValueForProperty(const KECanvasPropertyRef& property, std::uint64_t state) const;
    double portValueForAxis(KECanvasPropertyAxis axis, const KECanvasPropertyRef& property, double fallback,
                            std::uint64_t state) const;
    KEPoint pointForProperty(const KECanvasPropertyRef& property, std::uint64_t state, KEPoint fallback) const;
    double scaleForProperty(const KECanvasPropertyRef& property, std::uint64_t state) const;
    double rotationForProperty(const KECanvasPropertyRef& property, std::uint64_t state) const;
    void setPointValueForSmartAxes(KEPoint point, const KECanvasLayerModel& model, const KECanvasPropertyRef& property,
                                   std::uint64_t state);
    void setValueForSingleAxis(double value, KECanvasPropertyAxis axis, const KECanvasLayerModel& model,
                               const KECanvasPropertyRef& property, std::uint64_t state);
    void setValue(const KEValueRef& value, const KECanvasLayerModel& model, const KECanvasPropertyRef& property,
                  std::uint64_t state);
    void updateSelectionWithOpacity(double opacity);
    void moveCurrentPatchByAmount(KESize amount);

    // ======== Manipulation

    // A drag of the selection: `translation` from where the drag began; `duplicate` (Alt at the start)
    // moves copies of the layers in the start state.
    void draggedLayers(KEPoint translation, KECanvasGestureState state, bool duplicate = false,
                       KEPoint cursor = {});
    // A handle drag: `rect` the layer's new frame in the selected state's screen; `aspectRatioRect` the frame
    // that keeps the aspect ratio, used when `keepAspectRatio` or the size comes from a Radius input. The
    // readout stands beside `pointer` (screen points), or beside the pointer wherever it is without one.
    void resizedLayer(std::uint64_t layer, KERect rect, KECanvasGestureState state,
                      bool keepAspectRatio = false, std::optional<KERect> aspectRatioRect = std::nullopt,
                      std::optional<KEPoint> pointer = std::nullopt);
    void scaledLayer(std::uint64_t layer, double scale, KECanvasGestureState state);
    void rotatedLayer(std::uint64_t layer, double rotation, KECanvasGestureState state,
                      std::optional<KEPoint> pointer = std::nullopt);
    std::uint64_t manipulatedLayerModelIdentifier() const { return manipulatedLayerModelIdentifier_; }
    bool dragMoving() const { return dragMoving_; }
    const KECanvasReadout& readout() const { return readout_; }
    // The view that shows the readout over the window, while one is shown.
    KECanvasReadoutView* readoutView() const;

    // ======== Pointer routing, in a state's screen points

    void mouseDownInState(std::uint64_t state, KEPoint point, std::uint64_t modifierFlags = 0);
    void mouseDraggedInState(std::uint64_t state, KEPoint point, KECanvasGestureState gesture, bool duplicate = false);
    void mouseUpInState(std::uint64_t state, KEPoint point);
    // Starts editing the text of a selected text layer under the point; changes no selection.
    void mouseDoubleClickedInState(std::uint64_t state, KEPoint point);
    KERect dragSelectionRect() const { return dragSelectionRect_; }

    // ======== State commands and drops

    // A new state based on the selected one; `kinetic` (Alt) uses the switch with its own spring.
    void canvasAddState(bool kinetic = false);
    void selectCanvasState(std::uint64_t state);
    void beginRenamingState(std::uint64_t state);
    // Renames the state's switch patch (when given) and the state, inside the renaming's undo group.
    void changedNameForState(const std::string& name, std::uint64_t state, const KEPatchModelRef& switchModel);
    void endRenamingState();
    void changedNameForArtboard(const std::string& name, std::uint64_t artboard);
    // Files dropped on a state's screen at `point` become layers there; `live` (Alt) keeps them following
    // their files.
    void addedResourceFiles(std::uint64_t state, const std::vector<std::string>& paths, std::uint8_t type,
                            KEPoint point, bool live = false);

    // ======== Tools and text editing

    const KECanvasToolRef& currentTool() const { return currentTool_; }
    void setCurrentTool(KECanvasToolRef tool);
    // The palette's and the shortcuts' way in: the Select tool (or none) leaves tool mode.
    void shouldSwitchToTool(KECanvasToolRef tool) override { setCurrentTool(std::move(tool)); }
    // The palette of tools that the canvas view's overlay mounts along its left edge (the canvas view made
    // on first use); it follows the active tool. None while the overlay has not been laid out.
    KECanvasToolPalette* toolPalette();
    // A plain key's tool: the table's shortcuts, and "v" for Select; false for any other key.
    bool switchToToolForShortcut(const std::string& key);
    // The library patch of that prototype with every identifier fresh; none without one.
    KEPatchAndValuesModelRef libraryPatchWithPrototype(const std::string& prototype) const;
    // Inserts for the active tool only.
    bool toolInsertInsertionModel(const KECanvasTool& tool, const KEInsertionModelRef& model);
    void toolDidBeginRecognizing(const KECanvasTool& tool);
    void toolDidEndRecognizing(const KECanvasTool& tool);
    void setToolInteractingLayer(std::uint64_t layer) { setManipulatedLayerModelIdentifier(layer); }
    void beginTextEditing(std::uint64_t layer, std::uint64_t textPort);
    // Writes to `layer`'s text in the selected state.
    void changedTextForLayer(const std::string& text, std::uint64_t layer);
    void endTextEditingForLayer(std::uint64_t layer);
    std::uint64_t editingTextLayer() const { return editingTextLayer_; }

    // ======== Port values edited on the canvas

    void valueDidBeginEditing(std::uint64_t patch, std::uint64_t port);
    void valueDidBeginEditing(std::uint64_t patch, std::uint64_t port, std::uint64_t subport);
    // A scrub is one undo step, with the left-right resize cursor while it runs.
    void valueDidBeginScrubbing(std::uint64_t patch, std::uint64_t port);
    void valueDidEndScrubbing(std::uint64_t patch, std::uint64_t port);
    bool scrubbing() const { return scrubbing_; }
    // The laid-out port values shown over the states, which Tab moves through; none without one.
    using PortValuesLayoutProvider = std::function<const kelvo::quiltwork::QWComponentLayout*()>;
    void setPortValuesLayoutProvider(PortValuesLayoutProvider provider) { portValuesLayout_ = std::move(provider); }

    // The value editors' actions (the sender and, where the canvas needs none, the patch are not used).
    void valueDidBeginEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                              std::uint64_t port) override;
    void valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                     std::uint64_t port, std::uint64_t subport) override;
    void valueShouldEndEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                               std::uint64_t port) override;
    // Lands on the next whole port value, never on a vector component.
    void valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent* sender, bool forward,
                                              std::uint64_t patch, std::uint64_t port) override;
    void valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                std::uint64_t port) override;
    void valueDidEndScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                              std::uint64_t port) override;
    void valueComponentChanged(const kelvo::quiltwork::QWComponent* sender, const KEValueRef& value,
                               std::uint64_t patch, std::uint64_t port) override;
    void valueDidTapLabel(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch, std::uint64_t port,
                          std::int64_t index) override;
    // The whole new vector goes to the port.
    void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent* sender, double componentValue,
                                        const KEValueRef& value, std::uint64_t patch, std::uint64_t port,
                                        std::uint64_t componentIndex) override;
    void valueShouldEndEditing();
    void valueComponentChanged(const KEValueRef& value, std::uint64_t port);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void propsWillChange(const KEGraphPropsRef& props) override;
    void rootWillChange(const KEPatchModelRef& root) override;
    void currentPatchWillChange(const KEPatchModelRef& patch) override;
    void focusWillChange(const KEEditorFocusRef& focus) override;
    void hoveredLayerWillChange(std::uint64_t layer) override;
    void deviceWillChange(const KEDeviceDescriptionRef& device) override;

  private:
    void propsChanged(const KEGraphPropsRef& props, const KEGraphPropsRef& oldProps);
    const KEEditorFocusRef& canvasFocus() const;
    const KEPortValues& portValues() const;
    void setSelectedStateId(std::uint64_t state);
    void syncRenderers();
    // The device's screen, read once per device: every drag step asks for its scale.
    static KECanvasScreen screenOf(const KEDeviceDescriptionRef& device);
    const KECanvasScreen& screen() const { return screen_; }
    void rebuildSelection(bool refreshFrames);
    // A focus that leaves the edited text layer out of the selection ends the editing.
    void endTextEditingOutsideSelection();
    KEIdentifierList siblingsOfLatestSelection(const KEIdentifierList& identifiers) const;
    void updateCurrentFocusForSelectedLayerModels(const KEIdentifierList& identifiers);
    void updateSelectedLayerFrames();
    // The selection's frames from the active renderer, without rebuilding the overlay; false without one.
    bool refreshSelectedLayerFrames();
    // What snapping reads, with `frames` the active renderer's (none without one).
    KECanvasSnapping::Inputs snappingInputs(const KECanvasLayerFrames* frames) const;
    // Rebuilds the overlay when the guides change, unless the caller will.
    void updateGuides(bool invalidateOverlay = true);
    void updateLayersToExcludeFromHitTesting(const KEPatchModelRef& patch);
    void popFocusToParentOfFocusAndUpdateSelection(std::uint64_t layer, std::uint64_t state);
    void convertSelectionIntoFocus(std::uint64_t layer, std::uint64_t state);
    void updateLayerPositionForDragOffset(const KECanvasLayerModel& model, KEPoint offset, bool duplicating);
    void writeTyped(KEPoint point, const KECanvasLayerModel& model, const KECanvasPropertyRef& property,
                    std::uint64_t state);
    // The end of a resize, scale or rotation drag that `dragging` marks: the readout goes and the gesture's
    // undo group closes.
    void endHandleDrag(bool& dragging);
    void applyResize(KERect rect, std::optional<KEPoint> pointer);
    void endGestureUndoGroup();
    void insertCombinerForValue(const KEValueRef& value, const KECanvasLayerModel& model,
                                const KECanvasPropertyRef& property, std::uint64_t state);
    // A combiner for `state` on `stack`, its start from `base`; `layerPort` names the layer input when the
    // stack drives one axis of it.
    void insertCombinerForValue(const KEValueRef& value, const KECanvasLayerModel& model,
                                const KECombinerStack& stack, const KEValueRef& base,
                                const KEPortModelRef& layerPort, std::uint64_t state);
    // (target port, state) pairs whose new combiner is on its way.
    std::set<std::pair<std::uint64_t, std::uint64_t>> pendingCombiners_;
    // The duplicated layers once the editor has focused them; false while they have not arrived.
    bool takeCopies();
    void setManipulatedLayerModelIdentifier(std::uint64_t layer);
    KECanvasLayerModelRef manipulatedLayerModel() const;
    // `cursor`: the pointer in the selected state's screen points; none reads where the pointer is.
    void showReadout(const std::string& text, std::optional<KEPoint> cursor);
    void clearReadout();
    // A frame of the selected state is out: the readout held for it is drawn.
    void showHeldReadout();
    // How long the readout waits for the frame it was held for: a few frames.
    static constexpr int kReadoutHoldMilliseconds = 50;
    // Shows, changes or (empty) removes the readout window.
    void setOverlayText(const std::string& text);
    void placeReadout(std::optional<KEPoint> cursor);
    void applyToolCursor();

    friend class KECanvasRenderComponent;
    void registerRenderComponent(KECanvasRenderComponent* component);
    void unregisterRenderComponent(KECanvasRenderComponent* component);
    std::map<std::uint64_t, QPointer<KECanvasRenderComponent>> renderComponents_;
    std::unique_ptr<KEFloatingOverlayWindow> overlayWindow_;
    QPointer<KECanvasReadoutView> floatingHost_;
    bool scrubbing_ = false;
    bool focused_ = false;
    void makeCanvasViewFirstResponder();
    PortValuesLayoutProvider portValuesLayout_;
    QPointer<KECanvasView> canvasView_;
    std::vector<KECanvasGuideModel> visibleGuides_;
    // The static guides of the frame last asked about: a drag step and the notice of the frame it drew
    // ask for the same ones, from thousands of layers. Their layers stay while the layer tree and the
    // selection do, over the frames of a whole drag.
    struct StaticGuidesMemo {
        KELayerHierarchyModelRef layerHierarchy;
        std::uint64_t selectionParent = 0;
        KEIdentifierList selectedLayers;
        std::shared_ptr<const KECanvasSnapping::GuideLayers> layers;
        std::weak_ptr<const void> frames;
        std::uint64_t framesSerial = 0;
        KESize screen;
        std::uint64_t loopIndex = 0;
        // What the guides were made from: a new frame that moved none of these keeps them.
        KECanvasSnapping::GuideRects rects;
        // Where the guide layers were found in the last frame read.
        std::vector<std::int32_t> places;
        std::shared_ptr<const std::vector<KECanvasGuideModel>> guides;
        std::shared_ptr<const KECanvasSnapping::GuideScan> scan;
    };
    mutable StaticGuidesMemo staticGuidesMemo_;
    // The show-all-guides preference, read when it changes rather than from the store at every drag step.
    bool showAllGuides_ = false;
    kelvo::toolbin::NotificationToken showAllGuidesToken_;

    std::shared_ptr<KEEngineBridge> engineBridge_;
    std::shared_ptr<KEPortValuesManager> portValuesManager_;
    mutable std::shared_ptr<KEValueFormatter> ownValueFormatter_;
    bool renderersRunOnTheirOwn_ = true;
    std::map<std::uint64_t, std::unique_ptr<KECanvasStateRenderer>> renderers_;

    // The editor's state as the hooks hand it over (the surface stores it after the hook).
    KEGraphPropsRef props_;
    KEPatchModelRef root_;
    KEPatchModelRef currentPatch_;
    KEEditorFocusRef focus_;
    KEDeviceDescriptionRef device_;
    KECanvasScreen screen_;
    std::uint64_t hoveredLayer_ = 0;

    std::uint64_t selectedStateId_ = 0;
    std::vector<KECanvasLayerModelRef> selectedLayerModels_;
    KEIdentifierList selectedLayerIdsWithPositionProperty_;
    KERect unionSelectionRect_;
    std::map<std::uint64_t, KERect> selectedLayerFrames_;
    std::uint64_t focusedLayerIdentifier_ = 0;
    KERect focusedParentLayerFrame_;
    std::set<std::uint64_t> layersToExcludeFromHitTesting_;
    std::int64_t needsUpdateAfterRendererFrameId_ = 0;

    std::optional<KECanvasSelection> currentSelection_;
    KECanvasSelectionModel mouseDownModel_;
    bool pointerDragged_ = false;
    bool dragSelecting_ = false;
    KEPoint pointerDownPoint_;
    KERect dragSelectionRect_;
    KEPoint dragSelectionOrigin_;
    KEPoint dragSelectionExtent_;
    // A rubber band's step: its start, its changes (each selects what the band touches) and its end.
    void handleDragSelection(KEPoint point, KECanvasGestureState gesture);

    bool dragMoving_ = false;
    bool optionDragging_ = false;
    bool awaitingCopies_ = false;
    KEIdentifierList duplicateOriginals_;
    // Each duplicated layer's copy, once the editor has made them.
    KEIdentifierMap copyOfOriginal_;
    bool dragCursorPushed_ = false;
    void pushDragCursor(Qt::CursorShape shape);
    void popDragCursor();
    KEPoint dragMovingOrigin_;
    std::map<std::uint64_t, KEPoint> startPositions_;
    bool sizeDragging_ = false;
    bool scaleDragging_ = false;
    bool rotationDragging_ = false;
    double scaleDraggingStartScale_ = 1.0;
    double rotationDraggingStartRotation_ = 0.0;
    std::uint64_t manipulatedLayerModelIdentifier_ = 0;
    mutable KECanvasLayerModelRef manipulatedLayerModel_;
    KECanvasReadout readout_;

    KECanvasToolRef currentTool_;
    bool toolRecognizing_ = false;
    std::uint64_t editingTextLayer_ = 0;
    bool renamingState_ = false;

    void insertToolLayer(const KECanvasTool& tool, std::uint64_t state, KEPoint point, bool withText);
};
