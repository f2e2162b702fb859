// KEPatchEditorViewController: the editor's patch graph surface. It shows the current patch (layer patches
// filtered out as the debug switch says) in a KEPatchEditorView, feeds each frame's live values to the
// view's port values manager, keeps the layout coordinator through which insertions are placed, answers
// the ports in view (so only those are observed), scrolls to the focused patch, and shows a status message
// over the graph. It also takes the mouse and the keys over the graph (KEPatchEditorViewController+Input.cpp):
// clicks and a rubber band select; a drag moves the selection (its wires following) and drops it snapped
// to whole cells as one insertion (Control drops copies); wires are dragged from dot to dot either way, or
// picked up off an input to move or remove them, and two dot clicks connect; a wire dropped on empty space
// opens the patch picker for a patch connected to it; a wire taken over the layers panel lands on a layer
// input there, opening a row's ports when it rests on it (KEPatchEditorViewController+Layers.cpp, which
// also makes a layer's interactions and bindings); a double click enters a group or renames a node;
// arrows nudge; Escape cancels a gesture or clears the selection; typed hotkeys insert patches. A gesture
// shows only transient state (moved node views, the band, the dragged wire) until it ends, so that
// cancelling it (Escape, focus loss, the window going inactive) leaves the document untouched. It receives
// its nodes' value editors and media wells (KEPatchEditorViewController+Values.cpp).
//
// Main thread only.

#pragma once

#include "GraphCore/KEGraphPlacement.h"
#include "GraphCore/KEGraphSelection.h"
#include "Graph/KEPatchEditorView.h"

#include "EditorSurface/KEEditorMediaPreviewResponder.h"
#include "EditorSurface/KEEditorShortcutRouter.h"
#include "EditorSurface/KEEditorSurfaceFactory.h"
#include "EditorSurface/KEEditorSurfaceViewController.h"
#include "EditorSurface/KEPatchEditorSurface.h"
#include "Values/KEPortValueComponentResponder.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class KEMIDIController;
class QLineEdit;
class QRubberBand;
class KEGraphWireOverlay;

class KEPatchPickerInsertion;
class KEGraphContextMenus;
class KEGraphFindBar;

class KESpinnerView;

// The message shown over the bottom of the graph: a turning spinner and the text beside it in a rounded,
// bordered box whose size follows the text.
class KEEditorStatusMessageView final : public QWidget {
  public:
    explicit KEEditorStatusMessageView(const QString& message, QWidget* parent = nullptr);

    // Where the parts go for a text of this size: a square spinner one point less than the text is high,
    // the text after it with 10 points more room, 10 points before the spinner and 6 after the text.
    struct Geometry {
        QRectF spinner;
        QRectF label;
        QSizeF view;
    };
    static Geometry geometryForTextSize(QSizeF text);

    QString text() const;
    KESpinnerView* spinner() const { return spinner_; }
    QLabel* label() const { return label_; }
    QSize sizeHint() const override { return size(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    KESpinnerView* spinner_;
    QLabel* label_;
};

class KEPatchEditorViewController final : public KEEditorSurfaceViewController,
                                          public KEPatchEditorSurface,
                                          public KEPortValueComponentResponder,
                                          public KEEditorMediaPreviewResponder,
                                          public KEEditorHotkeyHandler {
  public:
    explicit KEPatchEditorViewController(KEEditorSurfaceContext context, QWidget* parent = nullptr);
    ~KEPatchEditorViewController() override;

    // The graph factory the program installs in KEEditorSurfaceFactory.
    static KEEditorSurfaceFactory::GraphSurface createSurface(const KEEditorSurfaceContext& context);

    KEPatchEditorView* editorView() const { return view_; }
    // The ports of the nodes in view, the ports their previews need included.
    KEIdentifierSet visiblePorts() const override;
    // The subpatch whose node is under the pointer, or none.
    KEPatchModelRef hoveredPatch() const override;
    // The graph's target under a point of the window: the port whose dot is there, or none.
    KEConnectionDraggingTargetRef draggingTargetAtPoint(QPointF point) const override;

    // KEPatchEditorSurface
    void showStatusMessage(const std::string& message) override;
    void hideStatusMessage() override;
    std::string statusMessage() const override;
    const KEPatchLayoutCoordinator& layoutCoordinator() const override { return coordinator_; }
    KEPoint centerInsertionPoint() const override;
    KEPoint insertionPointForOutputPort(std::uint64_t port) const override;
    KEPoint insertionPointForInputPort(std::uint64_t port) const override;
    KEConnectionDraggingTargetRef connectionDraggingTarget() const override { return gesture_.target; }
    // How long a wire dragged over a layer row rests there before the row's ports open.
    static constexpr int kSpringLoadingDelay = 200; // milliseconds
    // New patches for a layer of the current patch (nothing unless the current patch holds layers and the
    // layer is one of its subpatches), placed at the centre of the graph, focused, each one step. An
    // interaction feeds the input selected in the graph; an input binding is fed by the selected output.
    void addLayerInteraction(std::uint64_t layer, const std::string& prototype, std::int64_t component) override;
    void addLayerBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) override;
    void addLayerBindingForPort(const KEPortModelRef& port, std::size_t component,
                                const KEPatchModelRef& layerPatch) override;
    void addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) override;
    // Grouping (KEPatchEditorViewController+Grouping.cpp), each one step with its usage event: the selected
    // patches into a new patch group, or the selected patch groups dissolved into the current patch.
    void groupSelectedPatches();
    void ungroupSelectedPatches();
    // Whether ungrouping takes the patch apart.
    bool canUngroupPatch(const KEPatchModel& patch) const;
    // Opens the field over a node's title when the patch can be renamed (the double click's renaming);
    // the typed name is one step.
    void renamePatch(std::uint64_t patch);
    // A suggested place for a new patch, rounded to whole cells.
    KEPoint suggestPatchPosition(KEPoint cell) const { return roundPatchPosition(cell); }

    // Opens the patch picker for a new patch at `point` of the graph (the host view's coordinates); the
    // picked patch is inserted there, connected to `port` (a port of a direct subpatch) when there is one.
    void showPatchPicker(QPointF point, const KEPortModelRef& port = nullptr);
    KEPatchPickerInsertion* patchPicker() const { return patchPicker_.get(); }
    // The path bar with the find field over the graph, and the node and port menus with their popovers.
    KEGraphFindBar* findBar() const { return findBar_; }
    KEGraphContextMenus& contextMenus() const { return *menus_; }
    void documentIsReadyForInteraction() override;
    void documentWillClose() override;

    // MIDI: a mapped controller writes its value (0 to 1) into its port; while learning, the next unmapped
    // controller that moves is mapped to the focused port. The machine's controller is made when the document
    // is ready; tests hand in their own.
    void setMIDIController(std::shared_ptr<KEMIDIController> controller);
    const std::shared_ptr<KEMIDIController>& midiController() const { return midi_; }
    void setMIDILearning(bool learning) { midiLearning_ = learning; }
    bool midiLearning() const { return midiLearning_; }

    // Lays out now what is pending (before the scroll area is sized or a screenshot is taken).
    void forceComponentUpdateIfNeeded();

    // The mouse gesture in progress over the graph.
    enum class Gesture : std::uint8_t { None, PressedOnNode, DraggingNodes, RubberBand, PressedOnDot, DraggingWire };
    Gesture gesture() const { return gesture_.kind; }
    // Ends the gesture in progress without changing the document, and removes what it showed.
    void cancelGesture();
    // The field over a node's title while it is renamed, or null.
    QLineEdit* titleEditor() const { return titleEditor_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // KEEditorHotkeyHandler: a patch's hotkey inserts it, spliced into the focused port when there is one.
    bool handleSpecialHotkeyWithEvent(const QKeyEvent& event) override;
    bool handleHotkey(std::string_view characters, bool isARepeat) override;

    // KEPortValueComponentResponder (KEPatchEditorViewController+Values.cpp): the nodes' value editors.
    // Beginning to edit a value opens an undo group that the editor closes when the focus leaves it; a
    // scrub is one group of its own.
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
    void valueComponentChanged(const kelvo::quiltwork::QWComponent* sender, const KEValueRef& value,
                               std::uint64_t patch, std::uint64_t port) override;
    void valueDidTapLabel(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch, std::uint64_t port,
                          std::int64_t index) override;
    void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent* sender, double componentValue,
                                        const KEValueRef& value, std::uint64_t patch, std::uint64_t port,
                                        std::uint64_t componentIndex) override;

  protected:
    KEEditorControllerInterface* mediaPreviewEditor() const override { return editor(); }
    void currentPatchWillChange(const KEPatchModelRef& patch) override;
    void propsWillChange(const KEGraphPropsRef& props) override;
    void focusWillChange(const KEEditorFocusRef& focus) override;
    // Mappings of ports that left the document are forgotten.
    void rootWillChange(const KEPatchModelRef& root) override;
    void prototypeNameLookupWillChange(const KEPatchPrototypeNameLookupRef& lookup) override;
    void systemLookupWillChange(const KESystemLookupRef& lookup) override;
    void observedLoopValuesWillChange(const KEFullLoopValuesRef& values) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct GestureState {
        Gesture kind = Gesture::None;
        QPointF pressPoint;                 // canvas points
        QPointF lastGlobal;                 // the pointer, for autoscroll
        std::uint64_t pressedPatch = 0;
        KESelectionModifiers modifiers;
        KEIdentifierList selectionAtPress;
        std::map<std::uint64_t, QPoint> viewOrigins; // the moved node views' places before the drag
        std::vector<KEGraphWire> wiresAtPress;       // the wires as the drag found them
        KEPoint delta{};                    // the drag so far, in points
        // A wire drag: the dot it leaves from (an input picked up off its wire leaves from that wire's
        // output), the wire it picked up, and the dot it would land on.
        std::optional<KEGraphPortDot> source;
        std::optional<KEConnectionModel> detached;
        std::optional<KEGraphPortDot> landing;
        KEConnectionDraggingTargetRef target;
        bool springLoaded = false; // a layer row's ports were opened by this drag
    };
    bool mousePress(QMouseEvent& event, QPointF point);
    bool mouseMove(QPointF global);
    bool mouseRelease(QMouseEvent& event);
    // A wire from `source` dropped on nothing at `point` (canvas points): the picker, for a patch there
    // connected to the source's port.
    void wireDroppedOnEmptySpace(const KEGraphPortDot& source, QPointF point);
    void beginNodeDrag();
    void updateNodeDrag(QPointF point);
    void updateRubberBand(QPointF point);
    void beginWireDrag();
    void updateWireDrag(QPointF point);
    // The dot a wire from `source` may land on near the point.
    std::optional<KEGraphPortDot> landingDot(QPointF point, const KEGraphPortDot& source) const;
    // Connects an output dot and an input dot (in either order) as one insertion, dropping `detached`.
    void connectDots(const KEGraphPortDot& a, const KEGraphPortDot& b, const std::optional<KEConnectionModel>& detached);
    // Over the layers panel (KEPatchEditorViewController+Layers.cpp): the panel's target under the pointer
    // (global), for a wire from an output; none elsewhere.
    KEConnectionDraggingTargetRef layerTargetAt(QPointF global) const;
    // Takes the drag's target; the panel is redrawn when a layer target comes or goes, and resting on a
    // layer row opens its ports.
    void setDragTarget(KEConnectionDraggingTargetRef target);
    // A wire is being dragged over another surface (the layers panel), where it is going: the graph does
    // not autoscroll meanwhile.
    bool wireIsOverAnotherSurface() const;
    void springLoadTarget();
    // Ends what a wire drag did to the panel: the ports it opened close, its mark goes.
    void endLayerTarget(const GestureState& ended);
    // The output connected to the layer input the target names, as one step that also drops the wire the
    // drag picked up, if any.
    void connectToLayerPort(const KEGraphPortDot& output, const KEConnectionDraggingTarget& target,
                            const std::optional<KEConnectionModel>& detached);
    // The layer (a direct subpatch) new patches may be made for; none when there are none.
    KEPatchModelRef layerForNewPatches(std::uint64_t layer) const;
    // `after`, unless it is no change, inserted with the patches it added to `before` focused.
    void insertForLayer(const KEInsertionModelRef& before, const KEInsertionModelRef& after);
    // A whole input (component KENotFound) or one component bound.
    void addLayerBinding(const KEPortModelRef& port, std::uint64_t component, const KEPatchModelRef& layerPatch);
    void dotClicked(const KEGraphPortDot& dot);
    std::optional<KEConnectionModel> connectionIntoInput(std::uint64_t port) const;
    void autoscroll();
    void restoreNodeViews();
    void selectPatches(const KEIdentifierList& patches);
    // The current selection moved by `cells` as one insertion.
    void moveSelectionBy(const KEIdentifierList& patches, KEPoint cells);
    KEIdentifierList selectedPatches() const;
    // Focuses through `change` and opens the edit's undo group when the focus moved to it.
    void beginEdit(const std::function<void(KEEditorControllerInterface&)>& change);
    void endScrub();
    // A double click enters a group, or renames any other node that can be renamed.
    void nodeDoubleClicked(std::uint64_t patch);
    // Ends renaming: with the typed name as one step, or leaving the name as it was.
    void endTitleEdit(bool commit);

    void showPatch(const KEPatchModelRef& patch, const KEGraphPropsRef& props);
    void graphDidLayout();
    void placeStatusMessage();
    // Asks the editor to gather the visible ports again when the ports in view are no longer those it
    // gathered last: nodes scrolled into view are then observed.
    void visiblePortsMayHaveChanged();

    KEPatchEditorView* view_;
    mutable KEIdentifierSet lastVisiblePorts_; // the ports `visiblePorts` last answered
    // The patch last filtered for the graph, what it gave, and whether hidden nodes showed: a frame of live values shows the
    // same patch again, which then costs no pass over its nodes.
    KEPatchModelRef filteredFrom_;
    KEPatchModelRef filtered_;
    bool filteredShowingHidden_ = false;
    KEGraphLayoutCoordinator coordinator_;
    KEEditorStatusMessageView* status_ = nullptr;
    bool scrollToFocusPending_ = false;
    std::unique_ptr<KEPatchPickerInsertion> patchPicker_;
    QPointer<QWidget> insertionTarget_;
    GestureState gesture_;
    QRubberBand* band_ = nullptr;
    KEGraphWireOverlay* wireOverlay_ = nullptr;
    std::optional<KEGraphPortDot> clickedDot_; // the first of two dot clicks
    bool scrubbing_ = false;                    // a scrub's undo group and cursor are up
    bool hotkeysRegistered_ = false;
    QLineEdit* titleEditor_ = nullptr;
    class MIDIObserver;
    std::shared_ptr<KEMIDIController> midi_;
    std::shared_ptr<MIDIObserver> midiObserver_;
    bool midiLearning_ = false;
    std::uint64_t titlePatch_ = 0;
    QTimer autoscrollTimer_;
    KEGraphFindBar* findBar_ = nullptr;
    std::unique_ptr<KEGraphContextMenus> menus_;
    QTimer springTimer_;
};

// The patch with the listed direct subpatches moved by `cells`; the same patch when none of them is there
// or the move is none.
KEPatchModelRef KEPatchByMovingSubpatches(const KEPatchModelRef& patch, const KEIdentifierList& subpatches,
                                          KEPoint cells);


// The size in view points of a patch's node laid out with no limit, as the graph would show it.
KESize KESizeForPatchModel(const KEPatchModel& patch, const KEPatchPrototypeNameLookupRef& lookup);
