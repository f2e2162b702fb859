// KELayerHierarchyController: the editor surface of the layers panel ("layers" in the editor's split
// view). From the editor's state it derives the rows of the list and the ports whose live values the panel
// shows, keeps the panel's transient interface state (which layers have their ports open, which layer the
// fixed inspector shows, live values or a state's values), and hands everything to its host view.
//
// It never edits the document itself: structure goes to the editor as insertion models, values through
// the editor's value calls, and the expanded groups and port categories through the editor's calls that
// store them without undo. Every action the panel's components send up the responder chain ends here and
// becomes one such call.
//
// KELayerHierarchyView, its root view, accepts media dropped on the panel. It draws nothing but its plain
// background, on which the live values of the fixed inspector paint themselves alone. Main thread only.

#pragma once

#include "LayerHierarchy/Components/KECombinerPopover.h"
#include "LayerHierarchy/KELayerHierarchyComponentHostView.h"
#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"
#include "LayerHierarchy/KELayerInteractionMenu.h"
#include "LayerHierarchy/KELayerMenuValidation.h"

#include "EditorSurface/KEEditorMediaPreviewResponder.h"
#include "EditorSurface/KEEditorSurfaceViewController.h"
#include "EditorSurface/KELayerMenuActions.h"
#include "EditorSurface/KEUserInterfaceValidation.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchPasteInfo.h"
#include "PatchPicker/KEPatchInfoPopoverController.h"
#include "SharedViews/KEPlainBackdrop.h"
#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEVecValueComponent.h"

#include "Paneware/KEDragDestinationView.h"
#include "Paneware/KEPopover.h"
#include "Preferences/preferences.h"

#include <QPointF>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <set>

class KEFloatingOverlayWindow;
class KELayerDraggingStackComponentHostView;
class KELayerHierarchyController;
class QTimer;

class KELayerHierarchyView final : public KEDragDestinationView,
                                   public KEDrawsNothing,
                                   public kelvo::preferences::KEPreferencesObserver {
  public:
    KELayerHierarchyView(KELayerHierarchyController& controller, std::shared_ptr<KEPortValuesManager> manager);
    ~KELayerHierarchyView() override;

    KELayerHierarchyComponentHostView* componentHostView() const { return hostView_; }
    void preferencesDidUpdate() override;

    // Media dropped on the panel become layers, one per file, at the middle of the viewer's root layer;
    // dropped clipboard data is pasted as the Paste command pastes it. With Alt held the files stay linked
    // (live) and the data takes the alternate paste. The drop point plays no part.
    void acceptDraggedImages(const QStringList& paths, QPointF point) override;
    void acceptDraggedVideos(const QStringList& paths, QPointF point) override;
    void acceptDraggedModels(const QStringList& paths, QPointF point) override;
    void acceptedDraggedPasteboardData(const QMimeData* data, QPointF point) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // A click where no component lies: the graph takes the focus.
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void addDroppedFiles(const QStringList& paths, KEValueType type);

    KELayerHierarchyController& controller_;
    KELayerHierarchyComponentHostView* hostView_;
};

class KELayerHierarchyController final : public KEEditorSurfaceViewController,
                                         public KELayerHierarchyComponentResponder,
                                         public KEPortValueComponentResponder,
                                         public KELayerPortBindingActions,
                                         public KEEditorMediaPreviewResponder,
                                         public KEPortValuesManagerDelegate,
                                         public KELayerInteractionMenuActions,
                                         public KELayerInteractionMenuTarget,
                                         public KEPopoverMenuControllerDelegate,
                                         public KEPopoverDelegate,
                                         public KEPatchInfoPopoverDelegate,
                                         public KELayerMenuActions,
                                         public KEUserInterfaceValidations,
                                         public kelvo::preferences::KEPreferencesObserver {
  public:
    static constexpr const char* kSplitViewItemIdentifier = "layers";

    explicit KELayerHierarchyController(KEEditorSurfaceContext context, QWidget* parent = nullptr);
    ~KELayerHierarchyController() override;

    // The rows of the patch's layer tree: masked layers before their mask, sublayers only of the expanded
    // groups; the root row first.
    static KELayerRowList visibleRowModelsFromPatch(const KEPatchModel& patch,
                                                    const std::unordered_set<std::uint64_t>& expandedGroups);

    KELayerHierarchyView* layerHierarchyView() const { return rootView_; }
    KELayerHierarchyComponentHostView* hostView() const { return hostView_; }
    const std::shared_ptr<KEPortValuesManager>& portValuesManager() const { return manager_; }
    const KELayerRowList& visibleRowModels() const { return visibleRowModels_; }
    std::uint64_t selectedLayerId() const { return selectedLayerId_; }
    bool showLiveValues() const { return showLiveValues_; }
    const std::optional<std::set<std::uint64_t>>& expandedPortPatches() const { return expandedPortPatches_; }

    void setVisibleRowModels(const KELayerRowList& rows);
    void setIsDragReordering(bool dragReordering);
    void setShowLiveValues(bool show);
    void setSelectedLayerId(std::uint64_t layer);

    // ---- Port lists, transient
    void expandPorts(std::uint64_t layer, bool closeOther) override;
    void collapsePorts(std::uint64_t layer);
    void collapseAllPorts() override;
    // Every category of the layer open, until the next current patch brings back the stored ones.
    void expandAllPortCategoriesForPatch(std::uint64_t layer) override;

    // ---- Drag reordering (a press on a row that moves, or is held, grabs the selected layers)
    // The layer whose row lies under the window point; 0 (no drag) when none.
    std::uint64_t layerHierarchyLayerToDrag(QPointF windowPoint) const;
    // The drag's states as the list's drag gesture reports them, at window points; the grabbed layer is the
    // one under the press.
    void layerHierarchyDragged(const kelvo::quiltwork::QWComponent* sender,
                               kelvo::quiltwork::QWGestureRecognizerState state, QPointF windowPoint) override;
    // Grab: the list closes up around the grabbed layers, which float over the window. With `copy` (Alt
    // or Control held at the grab) the list keeps them, and copies made as a paste makes them (fresh
    // identifiers, their bindings, combiners and values) land at the drop. The copy is prepared by the
    // engine while the drag goes on; a release before it is ready applies once it is.
    void beginLayerDrag(std::uint64_t layer, QPointF windowPoint, bool copy);
    void moveLayerDrag(QPointF windowPoint);
    // Release: the last proposed drop goes to the editor as one insertion, unless it changes nothing.
    void endLayerDrag();
    // Escape, a lost focus or a cancelled gesture: the list returns to its rows and nothing is applied.
    void cancelLayerDrag();
    void updateProposedDropForWindowPoint(QPointF windowPoint);
    // The patch with the proposed drop applied and the copies' values; none without a proposed drop.
    KEPatchAndValuesModelRef updatedModelWithDragAppliedInRoot(const KEPatchModel& root) const;
    // A copying drag whose copy the engine has not prepared yet (during the drag, or after a release that
    // waits for it).
    bool isPreparingDragCopy() const { return draggingCopyPending_; }
    bool isDragReordering() const { return isDragReordering_; }
    const KELayerRowList& draggingRowModels() const { return draggingRowModels_; }
    KELayerDraggingStackComponentHostView* draggingStack() const { return draggingStack_; }

    // ---- Layer commands (KELayerCommands.cpp): each makes one insertion, one undo step
    void createPatchGroup(QAction* sender) override;
    // The selected groups dissolve; their layers stay where the viewer shows them, and the graph takes
    // the focus.
    void ungroupPatches(QAction* sender) override;
    void createComponent(QAction* sender) override;
    void toggleLayerEnabled(QAction* sender) override;
    void createLayerMask(QAction* sender) override;
    void addToLayerMask(QAction* sender) override;
    void bringToFront(QAction* sender) override;
    void bringForward(QAction* sender) override;
    void sendBackward(QAction* sender) override;
    void sendToBack(QAction* sender) override;
    // The Layer menu's items: enabled, titled and checked by KEValidateLayerCommand; others enabled.
    bool validateUserInterfaceItem(KEUserInterfaceItem& item) override;
    KELayerMenuFacts layerMenuFacts() const;
    KESelectionType currentSelectionType() const;
    // The layer masks others / is masked by its row.
    bool layerIsMask(std::uint64_t layer) const;
    bool layerIsMasked(std::uint64_t layer) const;

    // ---- Surface
    KEIdentifierSet visiblePorts() const override;
    // Drops the cache and has the editor ask every surface again once the state being handed over is
    // stored (posted to the main queue; several requests make one).
    void invalidateVisiblePorts();
    KEPatchModelRef hoveredPatch() const override;
    // A connection dragged from the graph over the panel (KELayerConnectionDragging.cpp): the input row of
    // an open port list under the window point, else the layer row there (port 0); none elsewhere.
    KEConnectionDraggingTargetRef draggingTargetAtPoint(QPointF windowPoint) const override;
    void documentIsReadyForInteraction() override;
    void documentWillClose() override;
    void preferencesDidUpdate() override;
    void portValuesManagerDidChangeObservers(KEPortValuesManager& manager) override;
    // Return while the layers are selected: the first one's title is edited.
    void insertNewline();

    // ---- KELayerHierarchyComponentResponder
    bool layerRowShouldSelect(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    void layerRowHovered(std::uint64_t layer) override;
    void layerRowDoubleClicked(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    void layerRowRightClicked(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer,
                              QPoint globalPoint) override;
    void layerRowSetEnabled(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer, bool enabled) override;
    void layerRowTogglePorts(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer, bool closeOther) override;
    void layerRowToggleGroupExpansion(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    void layerRowTogglePortCategory(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer,
                                    const std::string& category) override;
    void layerPreviewBeganEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    void layerPreviewEndedEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    bool layerTitleBeganEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    void layerTitleChanged(const kelvo::quiltwork::QWComponent* sender, const std::string& text,
                           std::uint64_t layer) override;
    void layerTitleEndedEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    void layerTitleCancelledEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer) override;
    void layerPortChangedValue(const kelvo::quiltwork::QWComponent* sender,
                               const kelvo::quiltwork::QWComponent* valueComponent, const KEValueRef& value,
                               const KEPortBindingModelRef& bindingModel, const KECombinerStackRef& combinerStack,
                               std::uint64_t patch, std::uint64_t port) override;
    void layerPortChangedCombinerType(const kelvo::quiltwork::QWComponent* sender,
                                      const kelvo::quiltwork::QWComponent* valueComponent, const KEValueRef& value,
                                      std::uint64_t combinerTypePort) override;
    void layerPortChangedComponentValue(const kelvo::quiltwork::QWComponent* sender,
                                        const kelvo::quiltwork::QWComponent* valueComponent, const KEValueRef& value,
                                        double componentValue, const KEPortBindingModelRef& bindingModel,
                                        std::uint64_t patch, std::uint64_t port, std::uint64_t index) override;
    void showCombinerPopover(const kelvo::quiltwork::QWComponent* sender, const KECombinerStackRef& stack,
                             std::uint64_t layer) override;
    void layerHierarchyChangedShowLiveValues(const kelvo::quiltwork::QWComponent* sender, bool show) override;
    void layerHierarchySwitchToState(const kelvo::quiltwork::QWComponent* sender, std::uint64_t state) override;

    // ---- The interaction menu and the combiner popover (KELayerHierarchyController+Popovers.cpp)
    // The menu of the layer's interactions and outputs in a popover under `view` (the click location is
    // not used); an open one closes first.
    void layerRowPresentInteractionMenu(const kelvo::quiltwork::QWComponent* sender, const KEPatchModelRef& model,
                                        QPointF location, QWidget* view) override;
    // Whether the previewed device takes mouse input (the menu's "Hover").
    bool deviceTakesMouseInput() const;
    // A pick runs the item's action, then closes the menu.
    void popoverMenuDidSelectItem(KEPopoverMenuController& controller, KEMenuItem item) override;
    // Any close of the menu (a pick, a click outside): no row shows its touch menu any more.
    void popoverDidClose(KEPopover& popover) override;
    KEPopover* addInteractionPopover() const { return addInteractionPopover_; }
    KEPopoverMenuController* addInteractionPopoverController() const { return addInteractionPopoverController_; }
    // ---- KELayerInteractionMenuTarget: passed on to the editor.
    void addLayerInteraction(std::uint64_t layer, const std::string& prototype, std::int64_t component) override;
    void addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) override;
    // The editor's information popover of the selected layer (the Layer menu's Patch Info), beside its row;
    // nothing for a layer without a row. Its edits come back through patchInfoPopoverDidUpdatePatch.
    void showPatchInfo(QAction* sender) override;
    void patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) override;
    // The last combiner popover opened, until another one opens.
    KECombinerPopoverController* combinerPopoverController() const { return combinerPopoverController_; }
    KEPopover* combinerPopover() const { return combinerPopover_; }

    // ---- KEPortValueComponentResponder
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
    // Trapped by the layer port rows: reaching the controller is a programming error (logged, ignored).
    void valueComponentChanged(const kelvo::quiltwork::QWComponent* sender, const KEValueRef& value,
                               std::uint64_t patch, std::uint64_t port) override;
    void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent* sender, double componentValue,
                                        const KEValueRef& value, std::uint64_t patch, std::uint64_t port,
                                        std::uint64_t componentIndex) override;
    // A component's label: the editor binds that component of the layer's input (from the graph).
    void valueDidTapLabel(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch, std::uint64_t port,
                          std::int64_t index) override;

    // ---- KELayerPortBindingActions
    // The editor binds the layer's input as a whole.
    void layerShouldAddPortBinding(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer,
                                   std::uint64_t port) override;

  protected:
    KEEditorControllerInterface* mediaPreviewEditor() const override { return editor(); }
    void propsWillChange(const KEGraphPropsRef& props) override;
    void currentPatchWillChange(const KEPatchModelRef& patch) override;
    void focusWillChange(const KEEditorFocusRef& focus) override;
    void systemLookupWillChange(const KESystemLookupRef& lookup) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void invalidateSelectedLayerPatchForFixedInspectorWithFocus(const KEEditorFocusRef& focus,
                                                                const KEPatchModelRef& currentPatch);
    KEPatchModelRef subpatch(std::uint64_t identifier) const;
    void pushExpandedPorts();

    // The editor's insertion model of the current patch; none without an editor, focus or patch.
    KEInsertionModelRef layerCommandStart() const;
    void arrangeSelectedLayers(KELayerArrangeOperation operation);
    // A mask edit of the selected layer: `undo` when `undoing` (it is a mask, or masked), else `make`,
    // whose success sends `event`.
    using MaskEdit = KEInsertionModelRef (KEInsertionModel::*)(std::uint64_t) const;
    void editLayerMask(bool undoing, MaskEdit undo, MaskEdit make, const char* event, const char* failure);
    void insertIfAny(const KEInsertionModelRef& model);
    // A usage event with the layer patch's description.
    void trackLayerEvent(const char* name, std::uint64_t layer) const;

    // Ends the drag: the overlay and the event filter go, the list shows its rows again.
    void finishLayerDrag();
    // The copy of a copying drag: `generation` tells a late answer of an earlier drag.
    void dragCopyPrepared(std::uint64_t generation, const std::optional<KEPatchPasteInfo>& info);
    KEPatchAndValuesModelRef modelWithDrop(const KEPatchModel& root, const KELayerDropInfo& drop,
                                           const KELayerRowList& shownRows) const;
    // The drop handed to the editor as one insertion, unless it leaves the tree as it is.
    void insertDrop(const KELayerDropInfo& drop, const KELayerRowList& shownRows);
    QPointF pointInLayerList(QPointF windowPoint) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<KEPortValuesManager> manager_;
    KELayerHierarchyView* rootView_ = nullptr;
    // ---- The drag's fields, overwritten by each grab
    KEIdentifierList draggingPatchIdentifiers_;
    bool draggingCopy_ = false;
    bool draggingCopyPending_ = false;
    std::uint64_t draggingGeneration_ = 0;
    // The prepared copy under fresh identifiers (with its bindings and combiners) and its values.
    KEPatchAndValuesModelRef draggingCopyModel_;
    // A release that waits for the copy: the drop and the rows shown then.
    std::optional<std::pair<KELayerDropInfo, KELayerRowList>> releasedBeforeCopy_;
    QPointF dragOffset_;
    KELayerRowList draggingRowModels_;
    KELayerHierarchyModelRef draggingRemainingModel_;
    KELayerDraggingStackComponentHostView* draggingStack_ = nullptr;
    std::unique_ptr<KEFloatingOverlayWindow> draggingWindow_;
    QTimer* autoscrollTimer_ = nullptr;
    KELayerHierarchyComponentHostView* hostView_ = nullptr;
    std::optional<std::set<std::uint64_t>> expandedPortPatches_;
    std::unordered_set<std::uint64_t> expandedLayerGroups_;
    bool showLiveValues_ = false;
    bool isDragReordering_ = false;
    KELayerRowList visibleRowModels_;
    std::uint64_t selectedLayerId_ = 0;
    mutable std::optional<KEIdentifierSet> visiblePorts_;
    // The names layers had when their title editing began, for Escape.
    std::map<std::uint64_t, std::string> titlesBeforeEditing_;
    bool scrubCursorPushed_ = false;
    // The open interaction menu, its popover owning the menu's view.
    QPointer<KEPopover> addInteractionPopover_;
    QPointer<KEPopoverMenuController> addInteractionPopoverController_;
    QPointer<KEPopover> combinerPopover_;
    QPointer<KECombinerPopoverController> combinerPopoverController_;
    bool visiblePortsInvalidationPending_ = false;
};

// Installs the real layers panel as the editor's "layers" surface (keeping any graph surface installed),
// and the port value editors its rows show.
void KEInstallLayerHierarchySurface();
