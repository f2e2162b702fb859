// KEEditorControllerInterface: what a surface (the patch graph, the layer panel, the viewer) may ask of the
// editor of its document. Every structural edit goes through insertInsertionModel() as one undo step and
// one engine transaction; every value typed into a port goes through setValue(); the focus changes only
// through setFocus() and the focus operations, which build the focus and hand it to setFocus().
//
// Every operation has a neutral default (nothing happens, nothing is found), so that a test's stand-in
// implements only what it exercises. Main thread only.

#pragma once

#include "Model/KEEditorFocus.h"
#include "Model/KEGeometry.h"
#include "Model/KEImage.h"
#include "Model/KEIdentifier.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchPasteInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QPointF>
#include <QRect>

class KEConnectionDraggingTarget;
class KEProspectiveResource;
class QMimeData;
class KEConnectionModel;
class KEEditorRendererBridge;
class KEEditorShortcutRouter;
class KEEditorUsageEvents;
class KEInsertionModel;
class KEPatchInfoPopoverDelegate;
class KEPatchModel;
class KEPortModel;
class KESplitViewController;
class KEWirelessBroadcastState;
class QWidget;
enum class KERectEdge;
using KEConnectionDraggingTargetRef = std::shared_ptr<const KEConnectionDraggingTarget>;
using KEInsertionModelRef = std::shared_ptr<const KEInsertionModel>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;
using KEProspectiveResourceRef = std::shared_ptr<KEProspectiveResource>;
using KEWirelessBroadcastStateRef = std::shared_ptr<const KEWirelessBroadcastState>;

class KEEditorControllerInterface {
  public:
    // ======== Document and props

    virtual std::string documentTitle() const { return {}; }
    // The model controller took a new previewed device (the viewer's picker): the surfaces and the reading
    // of typed device constants follow it.
    virtual void previewedDeviceDidChange() {}
    virtual void invalidateProps() {}
    // The last observed value of the port, or none; one component of it as a number (0 without a value or
    // for an index past 3).
    virtual KEValueRef valueForPort(std::uint64_t /*port*/) const { return nullptr; }
    virtual double valueForPort(std::uint64_t /*port*/, std::size_t /*component*/) const { return 0.0; }
    virtual void setVisibleLoopPort(std::uint64_t /*port*/) {}
    virtual void setVisibleLoopIndex(std::uint64_t /*index*/) {}
    virtual void setHoveredLayer(std::uint64_t /*layer*/) {}
    virtual void invalidateVisiblePorts() {}

    // ======== Values

    // None clears the stored value, so the port falls back to its default.
    virtual void setValue(KEValueRef /*value*/, std::uint64_t /*port*/) {}
    virtual void setValue(double /*value*/, std::size_t /*component*/, std::uint64_t /*port*/) {}

    // ======== Layers

    virtual bool canInsertLayersInPatch(const KEPatchModel& /*patch*/) const { return false; }
    virtual void setLayerEnabled(std::uint64_t /*layer*/, bool /*enabled*/) {}
    // Which layer groups and port categories are open: kept with the document, never an undo step.
    virtual void updateExpandedLayerGroups(const std::unordered_set<std::uint64_t>& /*groups*/) {}
    virtual void updateExpandedLayerPortCategories(const std::map<std::uint64_t, std::set<std::string>>& /*categories*/) {}
    // The layers panel's port lists, opened while a connection is dragged over a row (transient, no undo).
    virtual void expandPorts(std::uint64_t /*layer*/, bool /*closeOther*/) {}
    virtual void collapseAllPorts() {}
    virtual void expandAllPortCategoriesForPatch(std::uint64_t /*layer*/) {}
    // New patches for a layer, built by the patch graph surface: an interaction of `prototype` (with a
    // Position component, -1 none, 0 X, 1 Y), a binding of one of its inputs (whole, or one component),
    // or an output binding showing one of its outputs in the graph.
    virtual void addLayerInteraction(std::uint64_t /*layer*/, const std::string& /*prototype*/,
                                     std::int64_t /*component*/) {}
    virtual void addLayerBindingForPort(const KEPortModelRef& /*port*/, const KEPatchModelRef& /*layerPatch*/) {}
    virtual void addLayerBindingForPort(const KEPortModelRef& /*port*/, std::size_t /*component*/,
                                        const KEPatchModelRef& /*layerPatch*/) {}
    virtual void addOutputBindingForPort(const KEPortModelRef& /*port*/, const KEPatchModelRef& /*layerPatch*/) {}

    // ======== Focus

    virtual void setFocus(KEEditorFocusRef /*focus*/) {}
    virtual void focusPatches(const KEIdentifierList& /*patches*/) {}
    virtual void focusGraph() {}
    virtual void focusGraphPort(std::uint64_t /*port*/, bool /*isInput*/) {}
    virtual void focusGraphPort(std::uint64_t /*port*/, std::uint64_t /*futurePatch*/, bool /*isInput*/) {}
    virtual void focusGraphPortValue(std::uint64_t /*port*/) {}
    virtual void focusGraphSubportValue(std::uint64_t /*component*/, std::uint64_t /*port*/) {}
    virtual void focusGraphPatches(const KEIdentifierList& /*patches*/) {}
    virtual void focusGraphPatch(std::uint64_t /*patch*/) {}
    virtual void focusGraphPatchTitle(std::uint64_t /*patch*/) {}
    virtual void focusCanvasPortValue(std::uint64_t /*port*/, std::uint64_t /*patch*/) {}
    virtual void focusCanvasSubportValue(std::uint64_t /*component*/, std::uint64_t /*port*/,
                                         std::uint64_t /*patch*/) {}
    virtual void focusLayerPatchTitle(std::uint64_t /*patch*/) {}
    virtual void focusLayerPortValue(std::uint64_t /*port*/, std::uint64_t /*patch*/) {}
    virtual void focusLayerSubportValue(std::uint64_t /*component*/, std::uint64_t /*port*/,
                                        std::uint64_t /*patch*/) {}
    virtual void focusViewer() {}
    virtual void focusCanvas() {}
    virtual void focusCanvasState(std::uint64_t /*state*/) {}
    virtual void focusLayer(std::uint64_t /*layer*/) {}
    virtual void focusLayers(const KEIdentifierList& /*layers*/) {}
    virtual void focusLayer(std::uint64_t /*layer*/, std::uint64_t /*state*/) {}
    virtual void focusLayers(const KEIdentifierList& /*layers*/, std::uint64_t /*state*/) {}

    // ======== Undo

    virtual void performActionWithoutUndo(const std::function<void()>& action) { action(); }
    virtual void undo() {}
    virtual void redo() {}
    virtual void beginUndoGrouping() {}
    virtual void endUndoGrouping() {}

    // ======== Current patch and insertion

    virtual void updateCurrentPatch(const KEPatchModelRef& /*patch*/) {}
    virtual bool focusPatchTitleIfPatchCanBeRenamed(std::uint64_t /*patch*/) { return false; }
    virtual void insertInsertionModel(const KEInsertionModelRef& /*model*/) {}
    // The same for an edit of the current patch that placed its new patches itself: they are first moved
    // down, together, until they overlap no node of the graph.
    virtual void insertInsertionModelPlacingNewPatchesApart(const KEInsertionModelRef& model) {
        insertInsertionModel(model);
    }
    // The current patch, no values, the current focus, nothing to lay out, no resources.
    virtual KEInsertionModelRef currentPatchInsertionModel() const { return nullptr; }
    // The wireless broadcasters of the current patch and the receivers tied to them, which an insertion
    // of a new receiver asks; none when unknown.
    virtual KEWirelessBroadcastStateRef wirelessBroadcastState() const { return nullptr; }
    // Inserts the library patch whose hotkey is `characters`, spliced into `port` when given; false when no
    // patch has that hotkey.
    virtual bool insertPatchForHotkey(std::string_view /*characters*/, const KEPortModelRef& /*port*/) {
        return false;
    }

    // ======== Patch groups

    virtual bool canEnterPatchGroup(const KEPatchModel& /*patch*/) const { return false; }
    virtual bool canExitCurrentPatchGroup() const { return false; }
    virtual void enterPatchGroup(const KEPatchModelRef& /*patch*/) {}
    virtual void exitPatchGroup() {}
    virtual void popCurrentPatchToIdentifier(std::uint64_t /*patch*/) {}

    // ======== Deletion and connections

    virtual void deleteSelection() {}
    // `point` in the patch editor surface's coordinates.
    virtual KEConnectionDraggingTargetRef connectionTargetForEditorViewPoint(QPointF /*point*/) const {
        return nullptr;
    }
    virtual void removeConnection(const KEConnectionModel& /*connection*/,
                                  bool /*userEnteredValueOnDestinationPort*/) {}
    // Copies of the patches moved by `offset` (grid cells), selected, as one step (done once the copy is
    // prepared, which may be later). `copied`, when given, then hears which copy each duplicated patch has.
    virtual void duplicatePatches(const KEIdentifierList& /*patches*/, KEPoint /*offset*/,
                                  std::function<void(const KEIdentifierMap&)> /*copied*/ = {}) {}

    // ======== Copies

    // Whether prepareCopyWithIdentifiers() answers at all (an editor with an engine does).
    virtual bool preparesCopies() const { return false; }
    // The paste info of patches of the current patch, for `completion` on the main queue; none when the engine
    // could not answer.
    virtual void prepareCopyWithIdentifiers(const KEIdentifierList& /*identifiers*/,
                                            std::function<void(std::optional<KEPatchPasteInfo>)> /*completion*/) {}
    // The pasted patches and values under fresh identifiers for the current patch; none without patches.
    virtual KEPatchAndValuesModelRef preparePatchAndValuesForInsertionFromPasteInfo(
        const KEPatchPasteInfo& /*info*/) const {
        return nullptr;
    }

    // ======== Clipboard and media

    // The ordinary and the alternate paste of the clipboard data (copied patches, the design tool's layers,
    // an image); `position` in the viewer's root layer places a pasted layer when `usePosition`.
    virtual void pasteFromPasteboard(const QMimeData* /*data*/, KEPoint /*position*/, bool /*usePosition*/) {}
    virtual void pasteAlternateFromPasteboard(const QMimeData* /*data*/, KEPoint /*position*/,
                                              bool /*usePosition*/) {}
    // Dropped files of media kind `type` (informational; each file's own kind counts), as one edit: layers
    // at a point of the viewer's root layer, constant patches at a graph position, or one loop patch.
    virtual void addResourcesFromFilesAsLayers(const std::vector<std::string>& /*paths*/, bool /*live*/,
                                               std::uint8_t /*type*/, KEPoint /*contentPoint*/) {}
    virtual void addResourcesFromFilesAsPatches(const std::vector<std::string>& /*paths*/, bool /*live*/,
                                                std::uint8_t /*type*/, KEPoint /*graphPoint*/) {}
    virtual void addResourcesFromFilesAsLoopPatch(const std::vector<std::string>& /*paths*/, std::uint8_t /*type*/,
                                                  KEPoint /*graphPoint*/) {}
    // A port's media replaced by a file or data resource, pasted image data, or a file picked by kind.
    virtual void updateResource(const KEProspectiveResourceRef& /*resource*/, std::uint64_t /*port*/) {}
    virtual void updateResourceWithData(const KEDataRef& /*data*/, const std::string& /*type*/,
                                        const std::string& /*fileName*/, std::uint64_t /*port*/) {}
    virtual void updateResourceBySelectingMediaOfType(std::uint64_t /*kind*/, std::uint64_t /*port*/) {}

    // ======== Patch information

    // The one information popover of the editor, for a direct subpatch of the current patch, beside `rect`
    // of `view` on `edge`; the popover shown before closes. Edits made in it go to `delegate`.
    virtual void showPatchInfoPopoverForPatch(const KEPatchModelRef& /*patch*/, QWidget* /*view*/, QRect /*rect*/,
                                              KERectEdge /*edge*/, KEPatchInfoPopoverDelegate* /*delegate*/) {}

    // ======== Timing, deferred work, windows, events

    // A category of the performance tracker (0 "Editor -> Engine" ... 4 "Editor").
    virtual void trackPerformance(double /*value*/, std::uint64_t /*category*/) {}
    // Runs `work` once the builtin patches are registered (at once when they are).
    virtual void scheduleWorkAfterBuiltinPatchesLoaded(std::function<void(KEEditorControllerInterface&)> work) {
        work(*this);
    }
    virtual void ensureEditorWindowIsKey() {}
    // The editor's own widget, its hotkey router and the split view that holds the surfaces; none for an
    // editor without them.
    virtual QWidget* editorWidget() { return nullptr; }
    virtual KEEditorShortcutRouter* hotkeyRouter() { return nullptr; }
    virtual KESplitViewController* splitViewController() const { return nullptr; }
    // Where the surfaces send their usage events; none when events are not wanted.
    virtual KEEditorUsageEvents* usageEvents() const { return nullptr; }
    // Where the viewer renders the layers, for edits that keep layers in place; none without a viewer.
    virtual const KEEditorRendererBridge* editorRendererBridge() const { return nullptr; }

  protected:
    ~KEEditorControllerInterface() = default;
};
