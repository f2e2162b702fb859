// KEEditorViewController: the editor of one document in its window, and the one place that changes the
// editor's state. It builds the surfaces in the split view (the patch graph beside the layer panel, the
// viewer docked over the graph's corner; stand-ins until those surfaces exist), loads this window's patch
// library in the background, and becomes ready once the document and the builtin patches are both in.
// It holds the root, the current patch group with the back stack, the focus and the live execution
// results, and hands them to every surface through the surface setters; it turns every edit into one
// undoable insertion sent to the engine in one transaction; it carries out and validates the menu
// commands that reach it through the responder chain, and routes the surfaces' keys.
//
// Index: set-up, readiness, library loading, state, focus and groups (KEEditorViewController.cpp);
// insertion, deletion, connections, layers and undo (KEEditorViewController+Insertion.cpp); menu
// validation, hotkeys, running and the debug switches (KEEditorViewController+Commands.cpp); the
// clipboard, media files and the document information sheet (KEEditorViewController+Pasteboard.cpp); the
// library commands and the upgrade of outdated library patches (KEEditorViewController+Library.cpp).
//
// Main thread only, except the library loading's background step.

#pragma once

#include "EditorSurface/KEEditorControllerInterface.h"
#include "Editor/KEEditorDefaultValueApplicator.h"
#include "Editor/KEEditorMenus.h"
#include "EditorSurface/KEEditorShortcutRouter.h"
#include "EditorSurface/KEEditorSurfaceFactory.h"
#include "EditorSurface/KEEditorSurfaceViewController.h"
#include "EditorSurface/KEEditorUsageEvents.h"
#include "EditorSurface/KEPatchBackStack.h"
#include "Editor/KEPatchUpgradeController.h"
#include "EditorSurface/KESplitViewController.h"

#include "Document/KEUndoManager.h"
#include "GraphCore/KEGraphProps.h"
#include "ModelController/KEModelController.h"
#include "PatchLibrary/KEPatchLoader.h"

#include "EditorCommands/KEDialogButtonComponent.h"
#include "EditorCommands/KEDocumentInfoWindow.h"
#include "Model/KEPatchPasteInfo.h"
#include "Resources/KEProspectiveResource.h"
#include "Resources/KEResourceManager.h"

#include "Toolbin/notification_center.h"

#include <QPointer>
#include <QWidget>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KEDocument;
class KEPatchEditorSurface;
class KDocument;
class KEPatchExporter;
class KEPatchInfoPopover;
class KEPatchLibrary;
class KEPerformanceTrackerController;
class KEPlaceholderSurface;
class KEValueFormatter;

// The menu commands the editor carries out (each takes the menu item that sent it).
class KEEditorMenuActions {
  public:
    virtual void undoAction(QAction* sender) = 0;
    virtual void redoAction(QAction* sender) = 0;
    virtual void selectAll(QAction* sender) = 0;
    virtual void deleteAction(QAction* sender) = 0;
    virtual void linkOrUnlinkPatch(QAction* sender) = 0;
    virtual void expandPatchGroup(QAction* sender) = 0;
    virtual void collapsePatchGroup(QAction* sender) = 0;
    virtual void toggleLayerHierarchyCollapsed(QAction* sender) = 0;
    virtual void pause(QAction* sender) = 0;
    virtual void resume(QAction* sender) = 0;
    virtual void stopComposition(QAction* sender) = 0;
    virtual void toggleShowExecutionOrder(QAction* sender) = 0;
    virtual void toggleShowPerformanceTracker(QAction* sender) = 0;
    virtual void toggleShowAllGuides(QAction* sender) = 0;
    virtual void toggleDebugComponents(QAction* sender) = 0;
    virtual void toggleDebugShowHiddenPatchesAndPorts(QAction* sender) = 0;
    virtual void upgradeHere(QAction* sender) = 0;
    virtual void forceUpgradeOfSelectedPatches(QAction* sender) = 0;
    virtual void logDebugInfo(QAction* sender) = 0;
    virtual void debugProcessSignara(QAction* sender) = 0;
    virtual void runRuneSetPlugin(QAction* sender) = 0;
    virtual void runPanelSetPlugin(QAction* sender) = 0;
    virtual void crashNow(QAction* sender) = 0;
    virtual void toggleOrvantaLogin(QAction* sender) = 0;
    virtual void cutAction(QAction* sender) = 0;
    virtual void copyAction(QAction* sender) = 0;
    virtual void pasteAction(QAction* sender) = 0;
    virtual void pasteAlternate(QAction* sender) = 0;
    virtual void duplicate(QAction* sender) = 0;
    virtual void showDocumentInfo(QAction* sender) = 0;
    virtual void addToPatchLibrary(QAction* sender) = 0;
    virtual void addToOtherLibrary(QAction* sender) = 0;
    virtual void showPatchLibraryFolder(QAction* sender) = 0;
    // Opens or closes the layer picker at its toolbar button.
    virtual void showLayerPicker(QAction* sender) = 0;

  protected:
    ~KEEditorMenuActions() = default;
};

class KEEditorViewController final : public QWidget,
                                     public KEEditorControllerInterface,
                                     public KEGraphObserver,
                                     public KEUndoManagerDelegate,
                                     public KEEditorHotkeyHandler,
                                     public KEEditorMenuActions,
                                     public KEUserInterfaceValidations,
                                     public KESplitViewControllerDivideObserver,
                                     public KEExternalMediaCoordinator,
                                     public KEDocumentInfoDelegate,
                                     public KEPatchUpgradeControllerDelegate {
  public:
    static constexpr const char* kPatchEditorItem = "patchEditor";
    static constexpr const char* kLayersItem = "layers";
    static constexpr const char* kLoadingPatchLibraryMessage = "Loading patch library...";

    // Set-up: the surfaces are made and the library starts loading at once; the editor waits for the
    // document (setAwaitingDocumentLoading(false)) and for the builtin patches.
    explicit KEEditorViewController(std::shared_ptr<KEDocument> document, QWidget* parent = nullptr);
    ~KEEditorViewController() override;

    const std::shared_ptr<KEDocument>& document() const { return document_; }
    KESplitViewController* splitViewController() const override { return splitViewController_; }
    KEPatchBackStack& patchBackStack() { return backStack_; }
    KEPatchLibrary& patchLibrary() const { return *patchLibrary_; }
    KEEditorShortcutRouter& shortcutRouter() { return shortcutRouter_; }
    KEEditorShortcutRouter* hotkeyRouter() override { return &shortcutRouter_; }
    QWidget* editorWidget() override { return this; }
    KEEditorDefaultValueApplicator& valueApplicator() { return valueApplicator_; }
    // The window's reader of typed values, handed to every surface; its device constants follow device().
    const std::shared_ptr<KEValueFormatter>& valueFormatter() const { return valueFormatter_; }
    KEEditorSurfaceViewController* graphSurface() const { return graph_; }
    KEPatchEditorSurface* patchEditor() const { return patchEditor_; }
    KEEditorSurfaceViewController* layerSurface() const { return layers_; }
    KEEditorSurfaceViewController* viewerSurface() const { return viewer_.data(); }
    // The window's viewer takes the place of the stand-in over the graph: it hears the editor's state as
    // the other surfaces do. Not owned.
    void setViewerSurface(KEEditorSurfaceViewController* viewer);
    // Patch editor, layer panel, viewer; empty once invalidated.
    std::vector<KEEditorSurfaceViewController*> surfaces() const;
    void withEditorSurfaces(const std::function<void(KEEditorSurfaceViewController&)>& body) const;

    // ======== Readiness (KEEditorViewController.cpp)

    bool awaitingDocumentLoading() const { return awaitingDocumentLoading_; }
    bool awaitingBuiltinPatchesLoading() const { return awaitingBuiltinPatchesLoading_; }
    bool awaitingOtherSourcesLoading() const { return awaitingOtherSourcesLoading_; }
    // Each acts only on a change of value.
    void setAwaitingDocumentLoading(bool awaiting);
    void setAwaitingBuiltinPatchesLoading(bool awaiting);
    void setAwaitingOtherSourcesLoading(bool awaiting);
    // Ready: the document and the builtin patches are in (once, whichever came last).
    bool isReady() const { return ready_; }
    // Whether the upgrade check has run (once, when all three flags are clear).
    bool upgradeCheckDone() const { return upgradeCheckDone_; }

    // Stops following the model controller and tells the surfaces the document closes.
    void invalidate();

    // ======== State (KEEditorViewController.cpp)

    const KEPatchModelRef& root() const { return root_; }
    const KEPatchModelRef& currentPatch() const { return currentPatch_; }
    const KEEditorFocusRef& focus() const { return focus_; }
    const KEGraphPropsRef& props() const { return oldProps_; }
    const KEPortBindingsStateRef& bindingsState() const { return bindingsState_; }
    std::uint64_t hoveredLayer() const { return hoveredLayer_; }
    KEDeviceDescriptionRef device() const;
    // Takes a root: the current group stays current in its new version, or the editor goes to the root.
    void setRoot(const KEPatchModelRef& root);
    void setCurrentPatch(const KEPatchModelRef& patch);
    // The props as they are now (not handed to anyone).
    KEGraphPropsRef makeProps() const;
    void observeGraphPreferences();
    void setPortValues();
    // Work run once after the next graph update.
    void addGraphUpdatedCallback(std::function<void()> callback);
    // Told of every change of the current patch, after the surfaces, for as long as `context` exists.
    void addCurrentPatchObserver(QObject* context, std::function<void()> observer);

    // ======== KEEditorControllerInterface

    std::string documentTitle() const override;
    void invalidateProps() override;
    KEValueRef valueForPort(std::uint64_t port) const override;
    double valueForPort(std::uint64_t port, std::size_t component) const override;
    void setVisibleLoopPort(std::uint64_t port) override;
    void setVisibleLoopIndex(std::uint64_t index) override;
    void setHoveredLayer(std::uint64_t layer) override;
    void invalidateVisiblePorts() override;
    void setValue(KEValueRef value, std::uint64_t port) override;
    void setValue(double value, std::size_t component, std::uint64_t port) override;
    bool canInsertLayersInPatch(const KEPatchModel& patch) const override;
    void setLayerEnabled(std::uint64_t layer, bool enabled) override;
    void updateExpandedLayerGroups(const std::unordered_set<std::uint64_t>& groups) override;
    void updateExpandedLayerPortCategories(const std::map<std::uint64_t, std::set<std::string>>& categories) override;
    // Forwarded to the layers panel.
    void expandPorts(std::uint64_t layer, bool closeOther) override;
    void collapseAllPorts() override;
    void expandAllPortCategoriesForPatch(std::uint64_t layer) override;
    // Forwarded to the patch graph surface.
    void addLayerInteraction(std::uint64_t layer, const std::string& prototype, std::int64_t component) override;
    void addLayerBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) override;
    void addLayerBindingForPort(const KEPortModelRef& port, std::size_t component,
                                const KEPatchModelRef& layerPatch) override;
    void addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) override;

    void setFocus(KEEditorFocusRef focus) override;
    void focusPatches(const KEIdentifierList& patches) override;
    void focusGraph() override;
    void focusGraphPort(std::uint64_t port, bool isInput) override;
    void focusGraphPort(std::uint64_t port, std::uint64_t futurePatch, bool isInput) override;
    void focusGraphPortValue(std::uint64_t port) override;
    void focusGraphSubportValue(std::uint64_t component, std::uint64_t port) override;
    void focusGraphPatches(const KEIdentifierList& patches) override;
    void focusGraphPatch(std::uint64_t patch) override;
    void focusGraphPatchTitle(std::uint64_t patch) override;
    void focusCanvasPortValue(std::uint64_t port, std::uint64_t patch) override;
    void focusCanvasSubportValue(std::uint64_t component, std::uint64_t port, std::uint64_t patch) override;
    void focusLayerPatchTitle(std::uint64_t patch) override;
    void focusLayerPortValue(std::uint64_t port, std::uint64_t patch) override;
    void focusLayerSubportValue(std::uint64_t component, std::uint64_t port, std::uint64_t patch) override;
    void focusViewer() override;
    void focusCanvas() override;
    void focusCanvasState(std::uint64_t state) override;
    void focusLayer(std::uint64_t layer) override;
    void focusLayers(const KEIdentifierList& layers) override;
    void focusLayer(std::uint64_t layer, std::uint64_t state) override;
    void focusLayers(const KEIdentifierList& layers, std::uint64_t state) override;

    void performActionWithoutUndo(const std::function<void()>& action) override;
    void undo() override;
    void redo() override;
    void beginUndoGrouping() override;
    void endUndoGrouping() override;

    void updateCurrentPatch(const KEPatchModelRef& patch) override { setCurrentPatch(patch); }
    bool focusPatchTitleIfPatchCanBeRenamed(std::uint64_t patch) override;
    void insertInsertionModel(const KEInsertionModelRef& model) override;
    void insertInsertionModelPlacingNewPatchesApart(const KEInsertionModelRef& model) override;
    KEInsertionModelRef currentPatchInsertionModel() const override;
    KEWirelessBroadcastStateRef wirelessBroadcastState() const override { return wirelessBroadcastState_; }

    bool canEnterPatchGroup(const KEPatchModel& patch) const override;
    bool canExitCurrentPatchGroup() const override;
    void enterPatchGroup(const KEPatchModelRef& patch) override;
    void exitPatchGroup() override;
    void popCurrentPatchToIdentifier(std::uint64_t patch) override;

    void deleteSelection() override;
    KEConnectionDraggingTargetRef connectionTargetForEditorViewPoint(QPointF point) const override;
    void removeConnection(const KEConnectionModel& connection, bool userEnteredValueOnDestinationPort) override;
    void duplicatePatches(const KEIdentifierList& patches, KEPoint offset,
                          std::function<void(const KEIdentifierMap&)> copied = {}) override;

    void trackPerformance(double value, std::uint64_t category) override;
    void scheduleWorkAfterBuiltinPatchesLoaded(std::function<void(KEEditorControllerInterface&)> work) override;
    void ensureEditorWindowIsKey() override;
    // Whether the keyboard is in this editor's floating viewer window.
    bool viewerWindowIsKey() const;
    KEEditorUsageEvents* usageEvents() const override { return &usageEvents_; }
    void previewedDeviceDidChange() override;
    const KEEditorRendererBridge* editorRendererBridge() const override {
        return viewer_ ? viewer_->rendererBridge() : nullptr;
    }

    // Links or unlinks the patch: a library patch is unlinked, an unlinked one relinked, any other left.
    void linkOrUnlinkPatchModel(const KEPatchModelRef& patch);

    // ======== KEGraphObserver

    void graphUpdated(const KEPatchModelRef& root) override;
    void graphObserverExecutionUpdated(KEModelController& controller) override;

    // ======== KEUndoManagerDelegate

    void undoManagerWillUndo(KEUndoManager& undoManager) override;

    // ======== Hotkeys and menus (KEEditorViewController+Commands.cpp)

    bool handleSpecialHotkeyWithEvent(const QKeyEvent& event) override;
    bool handleHotkey(std::string_view characters, bool isARepeat) override;
    bool validateUserInterfaceItem(KEUserInterfaceItem& item) override;

    void undoAction(QAction*) override { undo(); }
    void redoAction(QAction*) override { redo(); }
    void selectAll(QAction* sender) override;
    void deleteAction(QAction*) override { deleteSelection(); }
    void linkOrUnlinkPatch(QAction* sender) override;
    void expandPatchGroup(QAction* sender) override;
    void collapsePatchGroup(QAction*) override { exitPatchGroup(); }
    void toggleLayerHierarchyCollapsed(QAction* sender) override;
    void showLayerPicker(QAction* sender) override;
    void pause(QAction*) override { setPaused(true); }
    void resume(QAction*) override { setPaused(false); }
    void stopComposition(QAction* sender) override;
    void toggleShowExecutionOrder(QAction* sender) override;
    void toggleShowPerformanceTracker(QAction* sender) override;
    void toggleShowAllGuides(QAction* sender) override;
    void toggleDebugComponents(QAction* sender) override;
    void toggleDebugShowHiddenPatchesAndPorts(QAction* sender) override;
    void upgradeHere(QAction* sender) override;
    void forceUpgradeOfSelectedPatches(QAction* sender) override;
    void logDebugInfo(QAction* sender) override;
    // The prompt that imports typed Signara JSON into the current patch (KEEditorViewController+Signara.cpp).
    void debugProcessSignara(QAction* sender) override;
    // The two Signara plug-ins the editor offers (KEEditorViewController+Plugins.cpp): each delivery of the
    // running plug-in is imported as layers, one edit per delivery.
    void runRuneSetPlugin(QAction* sender) override;
    void runPanelSetPlugin(QAction* sender) override;
    void runPluginByIdentifier(const std::string& identifier, const std::string& userFacingName);
    // One command list a plug-in delivered.
    void processSignaraPluginResponse(const nlohmann::json& commands);
    // Asks first, window-modal; "Crash" ends the process abnormally, with nothing saved.
    void crashNow(QAction* sender) override;
    // Logs the user out of the web site, or starts a login when nobody is logged in.
    void toggleOrvantaLogin(QAction* sender) override;
    // A fresh copy of the library entry inserted, spliced into `port` (of a direct subpatch; none for
    // unattached) and placed beside the focus, as one step.
    void insertLibraryPatch(const KEPatchAndValuesModelRef& entry, const KEPortModelRef& port,
                            KEPatchInsertionSource source);
    bool insertPatchForHotkey(std::string_view characters, const KEPortModelRef& port) override;

    // ======== Clipboard, media and document information (KEEditorViewController+Pasteboard.cpp)

    void cutAction(QAction* sender) override;
    void copyAction(QAction* sender) override;
    void pasteAction(QAction* sender) override;
    void pasteAlternate(QAction* sender) override;
    void duplicate(QAction* sender) override;
    void showDocumentInfo(QAction* sender) override;

    // The paste info of patches of the current patch, as the engine serializes them, for `completion` on
    // the main queue; none when the engine could not answer. The GUI thread does not wait for the engine.
    bool preparesCopies() const override { return true; }
    void prepareCopyWithIdentifiers(const KEIdentifierList& identifiers,
                                    std::function<void(std::optional<KEPatchPasteInfo>)> completion) override;
    // The pasted patches and values under fresh identifiers for the current patch; none without patches.
    KEPatchAndValuesModelRef preparePatchAndValuesForInsertionFromPasteInfo(const KEPatchPasteInfo& info) const override;
    // Inserts the paste as one edit with the pasted patches selected, moved by `offset` (grid cells) when
    // given; the identifier map it used, or an empty one when nothing was pasted.
    KEIdentifierMap mergePaste(const KEPatchPasteInfo& info, bool centerInEditor, std::optional<KEPoint> offset);
    void pasteFromPasteboard(const QMimeData* data, KEPoint position, bool usePosition) override;
    void pasteAlternateFromPasteboard(const QMimeData* data, KEPoint position, bool usePosition) override;

    void addResourcesFromFilesAsLayers(const std::vector<std::string>& paths, bool live, std::uint8_t type,
                                       KEPoint contentPoint) override;
    void addResourcesFromFilesAsPatches(const std::vector<std::string>& paths, bool live, std::uint8_t type,
                                        KEPoint graphPoint) override;
    void addResourcesFromFilesAsLoopPatch(const std::vector<std::string>& paths, std::uint8_t type,
                                          KEPoint graphPoint) override;
    void updateResource(const KEProspectiveResourceRef& resource, std::uint64_t port) override;
    void updateResourceWithData(const KEDataRef& data, const std::string& type, const std::string& fileName,
                                std::uint64_t port) override;
    void updateResourceBySelectingMediaOfType(std::uint64_t kind, std::uint64_t port) override;
    // The document's resource manager; none once the editor is invalidated.
    std::shared_ptr<KEResourceManager> resourceManager() const;
    // Whether replacing the media of `patch` renames it after the new resource.
    bool updatingResourceShouldRenameModel(const KEPatchModel& patch, const KEValueRef& currentValue) const;

    // KEExternalMediaCoordinator
    void showMediaPickerForType(std::uint64_t kind, QWidget* window,
                                std::function<void(std::optional<std::string>)> completion) override;
    void determineOriginScaleForPasteDataOfType(const std::string& contentType, QWidget* window,
                                                std::function<void(double)> completion) override;
    std::vector<std::string> validPastedDataContentTypes() const override;

    // KEDocumentInfoDelegate: the document takes the information as one undoable change.
    void documentInfoControllerUpdatedInfo(KEDocumentInfoWindowController& controller,
                                           const KDocumentInfoModelRef& info) override;
    // Made by the first showDocumentInfo; none before.
    KEDocumentInfoWindowController* documentInfoWindow() const { return documentInfoWindow_.data(); }

    // ======== Library commands and upgrades (KEEditorViewController+Library.cpp)

    // The information popover of a direct subpatch of the current patch beside `rect` of `view`, editable
    // when the library or the system being made lets the user edit it; its edits go to `delegate`. The
    // popover shown before, for either surface, closes.
    void showPatchInfoPopoverForPatch(const KEPatchModelRef& patch, QWidget* view, QRect rect, KERectEdge edge,
                                      KEPatchInfoPopoverDelegate* delegate) override;
    KEPatchInfoPopover& patchInfoPopover() const { return *patchInfoPopover_; }

    // One selected group of the user's own (not builtin, not shipped).
    bool canAddToPatchLibrary() const;
    void addToPatchLibrary(QAction* sender) override;
    void addToOtherLibrary(QAction* sender) override;
    void showPatchLibraryFolder(QAction* sender) override;
    // Exports the selected patch and saves it into the user's folder (asking before a file there is
    // replaced) or, with `askForLocation`, into a library file chosen in a save panel.
    void addSelectedPatchToLibrary(bool askForLocation);
    // In a composition of a system maker: makes the selected patch a component of the system (its prototype
    // becomes the system identifier and its name), one undo step; without an identifier the user is told
    // and the system maker opens.
    void addSelectedPatchToSystem();
    // Opens, and shows, the system maker the document belongs to.
    void openSystemMaker();
    // The exporter of the last export, none before.
    KEPatchExporter* patchExporter() const { return patchExporter_.get(); }
    // Made on first use.
    KEPatchUpgradeController& patchUpgradeController();
    QWidget* presentingViewForPatchUpgrade(KEPatchUpgradeController& controller) override;
    void patchUpgradeControllerUpgradedToModel(KEPatchUpgradeController& controller,
                                               const KEInsertionModelRef& model) override;

    // ======== Running and debug switches (KEEditorViewController+Commands.cpp)

    bool paused() const { return paused_; }
    // A change reaches the viewer (when there is one) and then the engine.
    void setPaused(bool paused);
    bool debugShowExecutionOrder() const { return debugShowExecutionOrder_; }
    void setDebugShowExecutionOrder(bool show);
    bool debugShowPerformanceTracker() const { return debugShowPerformanceTracker_; }
    void setDebugShowPerformanceTracker(bool show);
    KEPerformanceTrackerController* performanceTracker() const { return debugPerformanceController_.get(); }
    bool debugShowHiddenPatchesAndPorts() const;
    void setDebugShowHiddenPatchesAndPorts(bool show);
    // The toolbar's canvas questions: this editor offers no canvas surface.
    QWidget* canvasController() const { return nullptr; }
    bool showingCanvas() const { return false; }
    void setShowCanvas(bool) {}

    // KESplitViewControllerDivideObserver: the docked viewer follows divider 0.
    void splitViewDividerUpdated(KESplitViewController&, std::size_t, double) override { placeViewer(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct LibraryLoad;

    // ---- Set-up and readiness
    void createSurfaces();
    void loadBuiltinLattixAndUserPatches();
    void registerBatch(const KEPatchLoadBatch& batch, const KEPatchDescriptions& descriptions, bool builtin);
    void patchesUpdated();
    void checkIfReadyForInteraction();
    void readyForInteraction();
    void attemptPatchUpgradeIfReady();
    void runPostBuiltinPatchLoadingActions();
    void scheduleStatusMessageUpdate();
    void placeViewer();

    // ---- State
    KEPatchModelRef findSubpatchOfCurrentPatch(std::uint64_t patch) const;
    // The current patch's subpatch holding the port, or none.
    KEPatchModelRef subpatchHoldingPort(std::uint64_t port) const;
    std::vector<KELayerRowModelRef> rowModelsForBackStack() const;

    // ---- Insertion
    void commitInsertion(const KEInsertionModelRef& model);
    // Where patches to lay out start: beside the graph's selected port, else the centre of its view.
    KEPoint startingInsertionPoint(const KEPatchEditorSurface& editor) const;
    // Registers, in the open undo group, that a redo of the group gives `focus` back once the redone root
    // is shown; an undo leaves the focus to undoManagerWillUndo.
    void registerFocusForRedo(const KEEditorFocusRef& focus);
    KEEditorFocusRef focusAfterDeletingPatches(const KEIdentifierList& deleted) const;
    KEEditorFocusRef layerFocusAfterDeleting(const KEIdentifierList& deleted) const;
    KEEditorFocusRef patchFocusAfterDeleting(const KEIdentifierList& deleted) const;
    void presentError(const KEError& error);
    // The current patch with other editor data, merged into the root without an undo step.
    void storeEditorDataWithoutUndo(const std::function<KEPatchEditorDataRef(const KEPatchEditorData&)>& change);

    // Clipboard and media helpers (KEEditorViewController+Pasteboard.cpp).
    // Whether a clipboard command's item is enabled (its title set on the way); none for other items.
    std::optional<bool> validatePasteboardItem(KEUserInterfaceItem& item) const;
    void copySelection(std::function<void(bool written, const KEIdentifierList& copied)> then);
    void pasteWithChoice(const QMimeData* data, bool alternate, KEPoint position, bool usePosition);
    KESize deviceScreenSize() const;
    double deviceScreenScale() const;
    // The formatter's device constants from device(), when that changed since they were last set.
    void updateValueFormatterDevice();
    // The design tool's layers on the clipboard imported into the current patch, read and converted off the
    // GUI thread; errors and warnings shown in alerts (KEEditorViewController+Signara.cpp).
    void pasteSignaraLayers(const QMimeData* data, KEPoint position, bool usePosition);
    // Inserts a Signara run's model with its resources resolved; `inserted` runs after the insertion.
    void insertSignaraResult(const KEInsertionModelRef& model, std::vector<KEProspectiveResourceRef> resources,
                             std::function<void()> inserted);
    // Reads the commands off the GUI thread and inserts their layers as one edit at the origin; an error
    // is shown in an alert, the warnings only when asked.
    void importSignaraCommands(std::optional<nlohmann::json> commands, bool anchorCenterRootLayers, bool showWarnings);
    void pasteImage(const QMimeData* data, bool asLayer, KEPoint position);
    void resolveProspectiveResources(std::vector<KEProspectiveResourceRef> resources,
                                     std::function<void(KEResolvedResources)> completion);
    void addResolvedResources(const std::vector<std::string>& paths, bool live,
                              std::function<KEInsertionModelRef(const KEInsertionModelRef&, const KEResolvedResources&)> build);
    void setDocumentInfoUndoably(const KDocumentInfoModelRef& info);
    // Library helpers (KEEditorViewController+Library.cpp).
    std::optional<bool> validateLibraryItem(KEUserInterfaceItem& item) const;
    void saveExportedPatch(const KEPatchModelRef& source, std::shared_ptr<KDocument> document, bool askForLocation);
    void finishLibrarySave(const KEPatchModelRef& source, const std::optional<KEError>& error, bool otherLibrary);
    // Loads the library's other sources again (the user's folder among them) into this window's library.
    void reloadOtherPatchSources();

    std::shared_ptr<KEDocument> document_;
    // Lives exactly as long as the editor: a plug-in runs for the editor while it does.
    std::shared_ptr<const int> pluginRunToken_ = std::make_shared<const int>(0);
    std::weak_ptr<KEUndoManager> undoManager_;
    std::weak_ptr<KEModelController> modelController_;
    std::weak_ptr<KEEngineBridge> engineBridge_;
    std::unique_ptr<KEPatchLibrary> patchLibrary_;
    KEPatchBackStack backStack_;
    KEEditorShortcutRouter shortcutRouter_;
    KEEditorDefaultValueApplicator valueApplicator_;
    mutable KEEditorUsageEvents usageEvents_;
    std::shared_ptr<KEValueFormatter> valueFormatter_;
    KEDeviceDescriptionRef valueFormatterDevice_; // the device whose constants the formatter holds
    std::unique_ptr<KEPerformanceTrackerController> debugPerformanceController_;
    kelvo::toolbin::NotificationToken libraryUpdatedToken_;
    std::shared_ptr<LibraryLoad> libraryLoad_;
    kelvo::toolbin::NotificationToken sharedPatchesUpdatedToken_;
    // The graph's preferences, as last read (the props carry them).
    std::vector<kelvo::toolbin::NotificationToken> graphPreferenceTokens_;
    bool showHiddenPatchesAndPorts_ = false;
    bool highlightBackwardsConnections_ = false;
    std::shared_ptr<KEPatchExporter> patchExporter_;
    std::unique_ptr<KEPatchUpgradeController> patchUpgradeController_;
    std::unique_ptr<KEPatchInfoPopover> patchInfoPopover_;

    KEEditorSurfaceViewController* graph_ = nullptr;
    KEPatchEditorSurface* patchEditor_ = nullptr; // the graph surface, seen as the patch editor
    KEEditorSurfaceViewController* layers_ = nullptr;
    // Watched: the window's viewer may go before the editor when the window is taken down.
    QPointer<KEEditorSurfaceViewController> viewer_;
    QPointer<KEDocumentInfoWindowController> documentInfoWindow_;
    KEPlaceholderSurface* viewerPlaceholder_ = nullptr; // until the window gives its viewer
    KESplitViewController* splitViewController_ = nullptr;

    std::vector<std::function<void(KEEditorControllerInterface&)>> runAfterBuiltinPatchesLoading_;
    std::vector<std::function<void()>> graphUpdatedCallbacks_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> currentPatchObservers_;

    KEPatchModelRef root_;
    KEPatchModelRef currentPatch_;
    KEPatchModelRef currentPatchLayer_;
    // Made anew only when the rows change: every frame of live values makes new props, and a surface
    // compares the rows by identity first.
    KEGraphProps::LayerRows currentPatchLayerRowModels_ = std::make_shared<const KELayerRowList>();
    KECanvasStateTreeNodeRef rootCanvasTreeNode_;
    KEWirelessBroadcastStateRef wirelessBroadcastState_;
    KEPortBindingsStateRef bindingsState_;
    std::shared_ptr<const KEIdentifierSet> connectedPorts_;
    KEEditorFocusRef focus_;
    std::uint64_t hoveredLayer_ = 0;
    KEPortValuesRef portValues_;
    KELoopCountsRef loopCounts_;
    KEFullLoopValuesRef observedLoopValues_;
    KEBackwardsEdgesRef backwardsEdges_;
    KEExecutionOrderRef executionOrder_;
    KEGraphPropsRef oldProps_;

    bool paused_ = false;
    bool awaitingDocumentLoading_ = false;
    bool awaitingBuiltinPatchesLoading_ = false;
    bool awaitingOtherSourcesLoading_ = false;
    bool debugShowExecutionOrder_ = false;
    bool debugShowPerformanceTracker_ = false;
    bool ready_ = false;
    bool upgradeCheckDone_ = false;
    bool observing_ = false;
    bool invalidated_ = false;
};
