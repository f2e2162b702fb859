#include "Editor/KEEditorViewController.h"
#include "Editor/KEPatchInfoPopover.h"

#include "EditorSurface/KEPlaceholderSurface.h"

#include "Document/KEDocument.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEPortModel.h"
#include "Outcome/KELog.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/KESharedPatchLibrary.h"
#include "PerformanceTracker/KEPerformanceTrackerController.h"
#include "Values/KEValueFormatter.h"
#include "Viewer/KEFloatingViewerController.h"
#include "Viewer/KEViewerWindowController.h"

#include "Dispatch/concurrent_queue.h"
#include "Dispatch/main_queue.h"
#include "Preferences/preferences.h"

#include <QApplication>
#include <QMetaObject>
#include <QResizeEvent>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>

using kelvo::preferences::KEPreferenceKey;
using kelvo::preferences::KEPreferences;
namespace dispatch = kelvo::dispatch;

namespace {

constexpr int kViewerWidth = 188;
constexpr int kViewerHeight = 334;
constexpr int kViewerMargin = 16;

constexpr const char* kWirelessBroadcaster = "builtin.wirelessBroadcaster";
constexpr const char* kWirelessReceiver = "builtin.wirelessReceiver";

// Equal loops of equal values for the same ports.
bool sameLoopValues(const KEFullLoopValuesRef& a, const KEFullLoopValuesRef& b) {
    if (a == b) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    return std::equal(a->begin(), a->end(), b->begin(), b->end(), [](const auto& x, const auto& y) {
        return x.first == y.first && std::equal(x.second.begin(), x.second.end(), y.second.begin(), y.second.end(),
                                                [](const KEValueRef& p, const KEValueRef& q) { return KEValue::isEqual(p, q); });
    });
}

} // namespace

// The library loading's link to its editor: the background step holds it weakly, the handlers on the main
// thread find the editor through it (none once the editor is gone), and the wait of the background step for
// the builtin batch ends when the batch is registered or the editor goes.
struct KEEditorViewController::LibraryLoad {
    KEEditorViewController* editor = nullptr; // main thread only
    std::mutex mutex;
    std::condition_variable released;
    bool builtinsDone = false; // under `mutex`
    bool cancelled = false;    // under `mutex`: the editor went

    void release(bool cancel) {
        {
            std::lock_guard lock(mutex);
            builtinsDone = true;
            cancelled = cancelled || cancel;
        }
        released.notify_all();
    }
};

// ======== Set-up

KEEditorViewController::KEEditorViewController(std::shared_ptr<KEDocument> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document)), patchLibrary_(std::make_unique<KEPatchLibrary>()),
      valueApplicator_(*this, document_->modelController()), valueFormatter_(std::make_shared<KEValueFormatter>()) {
    setAwaitingDocumentLoading(true);
    undoManager_ = document_->undoManager();
    document_->undoManager()->setDelegate(this);
    engineBridge_ = document_->engineBridge();
    modelController_ = document_->modelController();
    if (const auto controller = modelController_.lock()) {
        controller->addGraphObserver(this);
        observing_ = true;
    }
    libraryUpdatedToken_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
        KEPatchLibraryUpdatedNotification, patchLibrary_.get(), nullptr, [this](const auto&) { patchesUpdated(); });
    // A patch saved into a library from any window reaches this window's library.
    sharedPatchesUpdatedToken_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
        KESharedPatchesUpdatedNotification, nullptr, nullptr, [this](const auto&) { reloadOtherPatchSources(); });
    shortcutRouter_.addHandlerForHotkeys(this);
    observeGraphPreferences();
    if (KEPreferences::showPerformanceTracker()) {
        debugPerformanceController_ = std::make_unique<KEPerformanceTrackerController>();
    }
    focus_ = KEEditorFocus::graph();
    updateValueFormatterDevice();
    patchInfoPopover_ = std::make_unique<KEPatchInfoPopover>(*this);

    // What the view load does: the library starts loading, the surfaces are made, the switches are read and
    // the root taken.
    loadBuiltinLattixAndUserPatches();
    createSurfaces();
    setDebugShowExecutionOrder(KEPreferences::showExecutionOrder());
    setDebugShowPerformanceTracker(KEPreferences::showPerformanceTracker());
    if (const auto controller = modelController_.lock()) {
        setRoot(controller->root());
    }
}

KEEditorViewController::~KEEditorViewController() {
    invalidate();
}

void KEEditorViewController::createSurfaces() {
    KEEditorSurfaceContext context;
    context.editor = this;
    context.document = document_;
    if (const auto controller = modelController_.lock()) {
        context.resourceManager = controller->resourceManager();
    }
    context.patchBackStack = &backStack_;
    context.shortcutRouter = &shortcutRouter_;
    context.patchLibrary = patchLibrary_.get();
    context.valueFormatter = valueFormatter_;

    const KEEditorSurfaceFactory& factory = KEEditorSurfaceFactory::installed();
    if (factory.graph) {
        const KEEditorSurfaceFactory::GraphSurface made = factory.graph(context);
        graph_ = made.surface;
        patchEditor_ = made.patchEditor;
    } else {
        auto* placeholder = new KEPlaceholderGraphSurface(context);
        graph_ = placeholder;
        patchEditor_ = placeholder;
    }
    layers_ = factory.layers ? factory.layers(context) : new KEPlaceholderSurface(context, QStringLiteral("Layers"));

    auto graphItem = std::make_shared<KESplitViewItem>(graph_, kPatchEditorItem);
    graphItem->minimumSize = 300;
    auto layerItem = std::make_shared<KESplitViewItem>(layers_, kLayersItem);
    layerItem->minimumSize = 300;
    layerItem->maximumSize = 500;
    layerItem->preferredInitialSize = 380;
    layerItem->isFixedPanel = true;
    layerItem->canCollapse = true;
    splitViewController_ = new KESplitViewController({graphItem, layerItem}, 0, this);

    // The viewer floats over the graph's top right corner, docked to the divider.
    viewerPlaceholder_ = new KEPlaceholderSurface(context, QStringLiteral("Viewer"), this);
    viewerPlaceholder_->setFixedSize(kViewerWidth, kViewerHeight);
    viewerPlaceholder_->raise();
    viewer_ = viewerPlaceholder_;
    splitViewController_->addDivideObserver(this, 0);

    const KEDeviceDescriptionRef current = device();
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) { surface.setDevice(current); });
}

std::vector<KEEditorSurfaceViewController*> KEEditorViewController::surfaces() const {
    std::vector<KEEditorSurfaceViewController*> all;
    for (KEEditorSurfaceViewController* surface :
         {graph_, layers_, viewer_.data()}) {
        if (surface) {
            all.push_back(surface);
        }
    }
    return all;
}

void KEEditorViewController::withEditorSurfaces(
    const std::function<void(KEEditorSurfaceViewController&)>& body) const {
    for (KEEditorSurfaceViewController* surface : surfaces()) {
        body(*surface);
    }
}

KEDeviceDescriptionRef KEEditorViewController::device() const {
    const auto controller = modelController_.lock();
    return controller ? controller->device() : nullptr;
}

void KEEditorViewController::previewedDeviceDidChange() {
    updateValueFormatterDevice();
    const KEDeviceDescriptionRef current = device();
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) { surface.setDevice(current); });
}

std::string KEEditorViewController::documentTitle() const {
    std::string name = document_->displayName();
    if (name.empty()) {
        if (const auto file = document_->fileURLPath()) {
            name = file->filename().string();
        }
    }
    if (name.empty()) {
        if (const KEDeviceDescriptionRef current = device()) {
            // The name the user knows the device by; its key only for a device without one.
            name = KEEditorUsageEvents::displayNameOfDevice(current).value_or(current->key());
        }
    }
    return name;
}

// ======== Library loading

void KEEditorViewController::loadBuiltinLattixAndUserPatches() {
    setAwaitingBuiltinPatchesLoading(true);
    setAwaitingOtherSourcesLoading(true);
    libraryLoad_ = std::make_shared<LibraryLoad>();
    libraryLoad_->editor = this;
    const std::weak_ptr<LibraryLoad> weakLoad = libraryLoad_;

    dispatch::globalQueue().async([weakLoad] {
        if (dispatch::isMainThread()) {
            KELog("Must not be on main");
            return;
        }
        KESharedPatchLibrary& shared = KESharedPatchLibrary::sharedLibrary();
        const std::shared_ptr<KEPatchLoader> loader =
            KEPatchLoader::loaderWithBuiltinSource(shared.builtinSource(), *shared.currentSources(), false);

        std::promise<KEPatchDescriptions> descriptionsPromise;
        loader->loadPatchDescriptionsWithCompletion(
            [&descriptionsPromise](KEPatchDescriptions descriptions) { descriptionsPromise.set_value(std::move(descriptions)); });
        const auto descriptions =
            std::make_shared<const KEPatchDescriptions>(descriptionsPromise.get_future().get());

        const std::shared_ptr<LibraryLoad> load = weakLoad.lock();
        if (!load) {
            return;
        }
        loader->loadBuiltinsWithCompletion([weakLoad, descriptions](KEPatchLoadBatch batch) {
            const std::shared_ptr<LibraryLoad> current = weakLoad.lock();
            if (!current) {
                return;
            }
            if (current->editor) {
                current->editor->registerBatch(batch, *descriptions, true);
            }
            current->release(false);
        });
        {
            std::unique_lock lock(load->mutex);
            load->released.wait(lock, [&] { return load->builtinsDone; });
            if (load->cancelled) {
                return;
            }
        }
        loader->loadOtherSourcesWithCompletion(
            [weakLoad, descriptions](KEPatchLoadBatch batch) {
                const std::shared_ptr<LibraryLoad> current = weakLoad.lock();
                if (current && current->editor) {
                    current->editor->registerBatch(batch, *descriptions, false);
                }
            },
            // The loader lives until its last batch is in.
            [weakLoad, loader] {
                const std::shared_ptr<LibraryLoad> current = weakLoad.lock();
                if (current && current->editor) {
                    current->editor->setAwaitingOtherSourcesLoading(false);
                }
            });
    });
}

void KEEditorViewController::registerBatch(const KEPatchLoadBatch& batch, const KEPatchDescriptions& descriptions,
                                           bool builtin) {
    if (!dispatch::isMainThread()) {
        KELog("Must be on main");
        return;
    }
    patchLibrary_->startRegisterLibraryPatchGroup();
    for (const auto& [source, patches] : batch.patchesBySource) {
        const auto system = batch.systemsBySource.find(source);
        const KESystemInfoModelRef systemInfo = system == batch.systemsBySource.end() ? nullptr : system->second;
        for (const KEPatchAndValuesModelRef& patch : patches) {
            patchLibrary_->registerLibraryPatch(patch, systemInfo, &descriptions, source);
        }
    }
    if (builtin) {
        patchLibrary_->registerLibraryPluginPrototype("fake_builtin.layer.plugin.runeSet", "Runes");
    }
    patchLibrary_->endRegisterLibraryPatchGroup();
    if (builtin) {
        setAwaitingBuiltinPatchesLoading(false);
    }
}

void KEEditorViewController::patchesUpdated() {
    if (!dispatch::isMainThread()) {
        KELog("Must be on main");
        return;
    }
    const KESystemLookupRef systems = patchLibrary_->systemLookup();
    const KEPatchPrototypeNameLookupRef names = patchLibrary_->prototypeNameLookup();
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) {
        surface.setSystemLookup(systems);
        surface.setPrototypeNameLookup(names);
    });
}

// ======== Readiness

void KEEditorViewController::setAwaitingDocumentLoading(bool awaiting) {
    if (awaiting == awaitingDocumentLoading_) {
        return;
    }
    awaitingDocumentLoading_ = awaiting;
    checkIfReadyForInteraction();
    attemptPatchUpgradeIfReady();
}

void KEEditorViewController::setAwaitingBuiltinPatchesLoading(bool awaiting) {
    if (awaiting == awaitingBuiltinPatchesLoading_) {
        return;
    }
    awaitingBuiltinPatchesLoading_ = awaiting;
    if (!awaiting) {
        runPostBuiltinPatchLoadingActions();
    }
    checkIfReadyForInteraction();
    attemptPatchUpgradeIfReady();
}

void KEEditorViewController::setAwaitingOtherSourcesLoading(bool awaiting) {
    if (awaiting == awaitingOtherSourcesLoading_) {
        return;
    }
    awaitingOtherSourcesLoading_ = awaiting;
    scheduleStatusMessageUpdate();
    attemptPatchUpgradeIfReady();
}

void KEEditorViewController::scheduleStatusMessageUpdate() {
    // One turn later, from the flag's value then: quick changes show their final state, and the first one
    // (made before the surfaces exist) finds the patch editor.
    const QPointer<KEEditorViewController> guard(this);
    dispatch::mainQueue().async([guard] {
        if (!guard || !guard->patchEditor()) {
            return;
        }
        if (guard->awaitingOtherSourcesLoading_) {
            guard->patchEditor()->showStatusMessage(kLoadingPatchLibraryMessage);
        } else {
            guard->patchEditor()->hideStatusMessage();
        }
    });
}

void KEEditorViewController::checkIfReadyForInteraction() {
    if (!awaitingDocumentLoading_ && !awaitingBuiltinPatchesLoading_ && !ready_ && !invalidated_) {
        readyForInteraction();
    }
}

void KEEditorViewController::readyForInteraction() {
    ready_ = true;
    const auto controller = modelController_.lock();
    if (!controller) {
        return;
    }
    controller->startObservingExecution();
    updateValueFormatterDevice();
    setRoot(controller->root());
    setPortValues();
    focusGraph();
    withEditorSurfaces([](KEEditorSurfaceViewController& surface) { surface.documentIsReadyForInteraction(); });
}

void KEEditorViewController::attemptPatchUpgradeIfReady() {
    // Once the document and every library source are in, outdated library patches are offered for upgrade.
    if (!awaitingDocumentLoading_ && !awaitingBuiltinPatchesLoading_ && !awaitingOtherSourcesLoading_ &&
        !upgradeCheckDone_ && !invalidated_) {
        upgradeCheckDone_ = true;
        if (const auto controller = modelController_.lock()) {
            patchUpgradeController().checkForUpgradesInRoot(controller->root(), *patchLibrary_,
                                                             KEPatchUpgradeMode::ask);
        }
    }
}

void KEEditorViewController::runPostBuiltinPatchLoadingActions() {
    const auto work = std::exchange(runAfterBuiltinPatchesLoading_, {});
    for (const auto& block : work) {
        block(*this);
    }
}

void KEEditorViewController::scheduleWorkAfterBuiltinPatchesLoaded(
    std::function<void(KEEditorControllerInterface&)> work) {
    if (!work) {
        return;
    }
    // Appended at once rather than a turn later, so work scheduled while the builtin patches are awaited can
    // never miss the moment they arrive.
    if (awaitingBuiltinPatchesLoading_) {
        runAfterBuiltinPatchesLoading_.push_back(std::move(work));
    } else {
        work(*this);
    }
}

void KEEditorViewController::invalidate() {
    if (invalidated_) {
        return;
    }
    invalidated_ = true;
    patchInfoPopover_->invalidate();
    if (const auto controller = modelController_.lock(); controller && observing_) {
        controller->removeGraphObserver(this);
        controller->invalidate();
    }
    observing_ = false;
    if (const auto undo = undoManager_.lock(); undo && undo->delegate() == this) {
        undo->setDelegate(nullptr);
    }
    engineBridge_.reset();
    modelController_.reset();
    if (libraryLoad_) {
        libraryLoad_->editor = nullptr;
        libraryLoad_->release(true);
    }
    if (splitViewController_) {
        splitViewController_->removeDivideObserver(this);
        splitViewController_->invalidate();
    }
    const std::vector<KEEditorSurfaceViewController*> closing = surfaces();
    graph_ = nullptr;
    patchEditor_ = nullptr;
    layers_ = nullptr;
    viewer_ = nullptr;
    viewerPlaceholder_ = nullptr;
    for (KEEditorSurfaceViewController* surface : closing) {
        surface->documentWillClose();
    }
    libraryUpdatedToken_.reset();
    sharedPatchesUpdatedToken_.reset();
}

bool KEEditorViewController::viewerWindowIsKey() const {
    const auto* floating = dynamic_cast<const KEFloatingViewerController*>(viewer_.data());
    const KEViewerWindowController* controller = floating != nullptr ? floating->windowController() : nullptr;
    return controller != nullptr && controller->window() != nullptr &&
           QApplication::activeWindow() == controller->window();
}

void KEEditorViewController::ensureEditorWindowIsKey() {
    QWidget* editorWindow = window();
    if (editorWindow && QApplication::activeWindow() != editorWindow) {
        editorWindow->activateWindow();
    }
}

// ======== Graph and execution updates

void KEEditorViewController::graphUpdated(const KEPatchModelRef& root) {
    if (!dispatch::isMainThread()) {
        KELog("Must be on main");
        return;
    }
    // A device change reaches the root as its selected device.
    updateValueFormatterDevice();
    setRoot(root);
    const auto callbacks = std::exchange(graphUpdatedCallbacks_, {});
    for (const auto& callback : callbacks) {
        callback();
    }
}

void KEEditorViewController::addGraphUpdatedCallback(std::function<void()> callback) {
    if (!dispatch::isMainThread()) {
        KELog("Must be on main");
        return;
    }
    graphUpdatedCallbacks_.push_back(std::move(callback));
}

void KEEditorViewController::graphObserverExecutionUpdated(KEModelController& controller) {
    KEModelController::ExecutionResults results = controller.executionResults();
    if (debugPerformanceController_) {
        const KERequestTiming& timing = results.timing;
        trackPerformance(timing.executeTime, 2);
        trackPerformance(timing.serializeRequestTime + timing.deserializeRequestTime, 0);
        trackPerformance(timing.serializeResponseTime + timing.deserializeResponseTime, 1);
        trackPerformance(timing.frameRenderTime, 3);
    }
    const KEFullLoopValuesRef loops = controller.fullLoopValues();
    const bool loopsEqual = sameLoopValues(loops, observedLoopValues_);
    if (!loopsEqual) {
        observedLoopValues_ = loops;
        withEditorSurfaces([&](KEEditorSurfaceViewController& surface) { surface.setObservedLoopValues(loops); });
    }
    // The model controller keeps every unchanged part as the very object it held: a frame that changed
    // none of what the props carry (the loop index is read with them) needs no new props.
    const bool unchanged = oldProps_ && results.portValues == portValues_ && results.loopCounts == loopCounts_ &&
                           results.backwardsEdges == backwardsEdges_ &&
                           results.executionOrder == executionOrder_ &&
                           oldProps_->selectedLoopIndex() == controller.loopIndex();
    if (unchanged) {
        return;
    }
    portValues_ = std::move(results.portValues);
    loopCounts_ = std::move(results.loopCounts);
    backwardsEdges_ = std::move(results.backwardsEdges);
    executionOrder_ = std::move(results.executionOrder);
    invalidateProps();
}

void KEEditorViewController::setPortValues() {
    if (const auto controller = modelController_.lock()) {
        portValues_ = controller->portValues();
        invalidateProps();
    }
}

// ======== Root and current patch

void KEEditorViewController::setRoot(const KEPatchModelRef& root) {
    if (root == root_) {
        return;
    }
    root_ = root;
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) { surface.setRoot(root); });
    KEPatchModelRef current;
    if (currentPatch_ && root) {
        current = root->findPatchRecursivelyWithIdentifier(currentPatch_->identifier());
    }
    if (!current) {
        backStack_.resetWithRoot(root ? root->identifier() : 0);
        current = root;
    }
    setCurrentPatch(current);
}

KEPatchModelRef KEEditorViewController::findSubpatchOfCurrentPatch(std::uint64_t patch) const {
    return currentPatch_ ? currentPatch_->findPatchWithIdentifier(patch) : nullptr;
}

KEPatchModelRef KEEditorViewController::subpatchHoldingPort(std::uint64_t port) const {
    KEPatchModelRef holder;
    if (currentPatch_) {
        currentPatch_->findPortIdentifier(
            port, [&](const KEPortModelRef&, const KEPatchModelRef& subpatch, bool, std::size_t) { holder = subpatch; });
    }
    return holder;
}

namespace {

KELayerRowList rowsOfPatch(const KEPatchModel& patch) {
    KELayerRowModel::PatchesByIdentifier patches;
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        patches.emplace(subpatch->identifier(), subpatch);
    }
    patches.emplace(patch.identifier(), patch.shared_from_this());
    return KELayerRowModel::rowModelsFromLayerHierarchy(patch.layerHierarchy(), patches);
}

bool sameRows(const KELayerRowList& a, const KELayerRowList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), KELayerRowModel::isEqual);
}

KEWirelessBroadcastStateRef wirelessStateOf(const KEPatchModel& patch) {
    std::vector<KEPatchModelRef> broadcasters;
    KEWirelessBroadcastState::ReceiverToBroadcasterMap receivers;
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        if (subpatch->prototype() == kWirelessBroadcaster) {
            broadcasters.push_back(subpatch);
        } else if (subpatch->prototype() == kWirelessReceiver) {
            if (const KEPortModelRef port = KEWirelessBroadcastState::receiverPort(*subpatch)) {
                if (const auto feeding = patch.findConnectionToInputPort(port->identifier())) {
                    receivers.emplace(subpatch->identifier(), feeding->fromPatch());
                }
            }
        }
    }
    return KEWirelessBroadcastState::stateWithBroadcasterPatches(std::move(broadcasters), std::move(receivers));
}

} // namespace

std::vector<KELayerRowModelRef> KEEditorViewController::rowModelsForBackStack() const {
    KELayerRowList rows;
    KEPatchModelRef patch = root_;
    bool first = true;
    for (std::uint64_t identifier : backStack_.identifiers()) {
        if (!first) {
            patch = patch ? patch->findPatchWithIdentifier(identifier) : nullptr;
        }
        first = false;
        if (!patch) {
            break;
        }
        const KELayerRowList own = rowsOfPatch(*patch);
        rows.insert(rows.end(), own.begin(), own.end());
    }
    return rows;
}

void KEEditorViewController::setCurrentPatch(const KEPatchModelRef& patch) {
    if (patch == currentPatch_) {
        return;
    }
    currentPatch_ = patch;
    // The popover's next edit starts from the new version of its patch.
    patchInfoPopover_->currentPatchDidChange(patch);
    if (!patch) {
        return;
    }
    currentPatchLayer_ = patch->modelByIncludingLayerAndRelatedPatches();

    const KEWirelessBroadcastStateRef wireless = wirelessStateOf(*patch);
    if (!wirelessBroadcastState_ || !wirelessBroadcastState_->isEqualToWirelessBroadcastState(*wireless)) {
        wirelessBroadcastState_ = wireless;
    }
    KELayerRowList rows = rowModelsForBackStack();
    if (!sameRows(rows, *currentPatchLayerRowModels_)) {
        currentPatchLayerRowModels_ = std::make_shared<const KELayerRowList>(std::move(rows));
    }
    std::vector<KECanvasStateModelRef> states{KECanvasStateModel::startStateModel()};
    if (patch->editorData() && patch->editorData()->canvasStates()) {
        const auto& own = *patch->editorData()->canvasStates();
        states.insert(states.end(), own.begin(), own.end());
    }
    const KECanvasStateTreeNodeRef tree = KECanvasStateTreeNode::buildTreeFromStates(states);
    if (!KECanvasStateTreeNode::isEqual(rootCanvasTreeNode_, tree)) {
        rootCanvasTreeNode_ = tree;
    }
    bindingsState_ = KEPortBindingsState::updatedStateWithCurrentPatch(*patch, rootCanvasTreeNode_, rowsOfPatch(*patch),
                                                                      document_->isCanvasDocument(), bindingsState_);
    auto connected = std::make_shared<KEIdentifierSet>();
    for (const KEConnectionModel& connection : patch->connections()) {
        connected->insert(connection.fromPort());
        connected->insert(connection.toPort());
    }
    connectedPorts_ = std::move(connected);
    valueApplicator_.setCurrentPatch(patch);
    valueApplicator_.setPortBindingsState(bindingsState_);
    invalidateProps();
    invalidateVisiblePorts();
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) {
        surface.setCurrentPatch(currentPatch_);
        surface.setCurrentLayerPatch(currentPatchLayer_);
        surface.setRootStateTreeNode(rootCanvasTreeNode_);
    });
    std::erase_if(currentPatchObservers_, [](const auto& observer) { return observer.first.isNull(); });
    // A copy: an observer may add another.
    const auto observers = currentPatchObservers_;
    for (const auto& [context, observer] : observers) {
        if (context) {
            observer();
        }
    }
}

void KEEditorViewController::addCurrentPatchObserver(QObject* context, std::function<void()> observer) {
    currentPatchObservers_.emplace_back(context, std::move(observer));
}

// ======== Props and values

KEGraphPropsRef KEEditorViewController::makeProps() const {
    KEGraphProps::Fields fields;
    fields.focus = focus_;
    fields.portValues = portValues_;
    fields.connectedPorts = connectedPorts_;
    fields.loopCounts = loopCounts_;
    if (const auto controller = modelController_.lock()) {
        fields.selectedLoopIndex = controller->loopIndex();
    }
    fields.hoveredLayer = hoveredLayer_;
    fields.layerRowModels = currentPatchLayerRowModels_;
    fields.wirelessBroadcastState = wirelessBroadcastState_;
    fields.bindingsState = bindingsState_;
    fields.backwardsEdges = backwardsEdges_;
    fields.executionOrder = executionOrder_;
    if (const KEPatchEditorSurface* editor = patchEditor()) {
        fields.dragTarget = editor->connectionDraggingTarget();
    }
    fields.debugShowExecutionOrder = debugShowExecutionOrder_;
    fields.debugShowHiddenPatchesAndPorts = showHiddenPatchesAndPorts_;
    fields.debugHighlightBackwardsConnections = highlightBackwardsConnections_;
    return KEGraphProps::make(std::move(fields));
}

void KEEditorViewController::observeGraphPreferences() {
    // Read once and then on change: the props are made for every frame whose values changed.
    const auto read = [this] {
        showHiddenPatchesAndPorts_ = KEPreferences::showHiddenPatchesAndPorts();
        highlightBackwardsConnections_ = KEPreferences::highlightBackwardsConnections();
    };
    read();
    const auto changed = [this, read] {
        // On this thread when the change is made here; a change made elsewhere is read on it.
        QMetaObject::invokeMethod(this, [this, read] {
            read();
            invalidateProps();
        });
    };
    graphPreferenceTokens_.push_back(KEPreferences::observe(KEPreferenceKey::showHiddenPatchesAndPorts, changed));
    graphPreferenceTokens_.push_back(
        KEPreferences::observe(KEPreferenceKey::highlightBackwardsConnections, changed));
}

void KEEditorViewController::invalidateProps() {
    KEGraphPropsRef next = makeProps();
    // Equal props are handed on as the very object the surfaces hold, so they can skip by identity.
    if (!KEGraphProps::isEqual(oldProps_, next)) {
        oldProps_ = std::move(next);
    }
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) { surface.setProps(oldProps_); });
}

KEValueRef KEEditorViewController::valueForPort(std::uint64_t port) const {
    const auto controller = modelController_.lock();
    const KEPortValuesRef values = controller ? controller->portValues() : nullptr;
    if (!values) {
        return nullptr;
    }
    const auto found = values->find(port);
    return found == values->end() ? nullptr : found->second;
}

double KEEditorViewController::valueForPort(std::uint64_t port, std::size_t component) const {
    const KEValueRef value = valueForPort(port);
    return value && component <= 3 ? value->valueForComponentIndex(component) : 0.0;
}

void KEEditorViewController::setVisibleLoopPort(std::uint64_t port) {
    if (const auto controller = modelController_.lock()) {
        controller->setFullLoopPorts(port == 0 ? KEIdentifierSet{} : KEIdentifierSet{port});
    }
}

void KEEditorViewController::setVisibleLoopIndex(std::uint64_t index) {
    if (const auto controller = modelController_.lock()) {
        controller->setLoopIndex(index);
    }
}

void KEEditorViewController::setHoveredLayer(std::uint64_t layer) {
    hoveredLayer_ = layer;
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) { surface.setHoveredLayer(layer); });
    invalidateProps();
}

void KEEditorViewController::invalidateVisiblePorts() {
    const auto controller = modelController_.lock();
    if (!controller) {
        return;
    }
    KEIdentifierSet ports;
    // A recording viewer captures the prototype alone: no port values are sent to the editor meanwhile.
    if (!viewer_ || !viewer_->recordingMode()) {
        withEditorSurfaces([&](KEEditorSurfaceViewController& surface) {
            const KEIdentifierSet visible = surface.visiblePorts();
            ports.insert(visible.begin(), visible.end());
        });
    }
    controller->setVisiblePorts(std::move(ports));
}

void KEEditorViewController::setValue(KEValueRef value, std::uint64_t port) {
    valueApplicator_.setValue(std::move(value), port);
}

void KEEditorViewController::setValue(double value, std::size_t component, std::uint64_t port) {
    valueApplicator_.setValue(value, component, port);
}

// ======== Focus

void KEEditorViewController::setFocus(KEEditorFocusRef focus) {
    if (!focus) {
        return;
    }
    // The selected canvas state survives focus changes that do not name one.
    if (!focus->selectedCanvasState()) {
        const std::uint64_t state = focus_ && focus_->selectedCanvasState() ? *focus_->selectedCanvasState() : 0;
        focus = focus->hackAddCanvasStateIfNoneSelected(state);
    }
    if (focus == focus_ || KEEditorFocus::isEqual(focus, focus_)) {
        return;
    }
    const KEEditorFocusTarget oldTarget = focus_ ? focus_->target() : KEEditorFocusTarget::None;
    if (oldTarget == KEEditorFocusTarget::PatchTitle || oldTarget == KEEditorFocusTarget::PortValue ||
        oldTarget == KEEditorFocusTarget::LayerPreview) {
        // The surfaces opened an undo group when the edit began.
        endUndoGrouping();
    }
    focus_ = std::move(focus);
    // Keys go where the focus is: from the viewer's window to the editor's when the focus leaves the viewer.
    // Not when the viewer gave the keyboard up to another window (Preferences, Document Info, the
    // documentation): the focus goes back to the graph, and that window keeps the keyboard.
    if (focus_->responder() != KEEditorResponder::Viewer && isVisible() && viewerWindowIsKey()) {
        ensureEditorWindowIsKey();
    }
    withEditorSurfaces([&](KEEditorSurfaceViewController& surface) { surface.setFocus(focus_); });
    invalidateProps();
}

void KEEditorViewController::focusPatches(const KEIdentifierList& patches) {
    setFocus((focus_ ? focus_ : KEEditorFocus::graph())->focusWithPatches(patches));
}

void KEEditorViewController::focusGraph() {
    setFocus(KEEditorFocus::graph());
}

void KEEditorViewController::focusGraphPort(std::uint64_t port, bool isInput) {
    if (const KEPatchModelRef holder = subpatchHoldingPort(port)) {
        setFocus(KEEditorFocus::graphPort(port, holder->identifier(), isInput));
    }
}

void KEEditorViewController::focusGraphPort(std::uint64_t port, std::uint64_t futurePatch, bool isInput) {
    setFocus(KEEditorFocus::graphPort(port, futurePatch, isInput));
}

void KEEditorViewController::focusGraphPortValue(std::uint64_t port) {
    if (const KEPatchModelRef holder = subpatchHoldingPort(port)) {
        setFocus(KEEditorFocus::graphPortValue(port, holder->identifier()));
    }
}

void KEEditorViewController::focusGraphSubportValue(std::uint64_t component, std::uint64_t port) {
    if (const KEPatchModelRef holder = subpatchHoldingPort(port)) {
        setFocus(KEEditorFocus::graphSubportValue(component, port, holder->identifier()));
    }
}

void KEEditorViewController::focusGraphPatches(const KEIdentifierList& patches) {
    setFocus(patches.empty() ? KEEditorFocus::graph() : KEEditorFocus::graphPatches(patches));
}

void KEEditorViewController::focusGraphPatch(std::uint64_t patch) {
    setFocus(KEEditorFocus::graphPatch(patch));
}

void KEEditorViewController::focusGraphPatchTitle(std::uint64_t patch) {
    setFocus(KEEditorFocus::graphPatchTitle(patch));
}

void KEEditorViewController::focusCanvasPortValue(std::uint64_t port, std::uint64_t patch) {
    setFocus(KEEditorFocus::canvasPortValue(port, patch));
}

void KEEditorViewController::focusCanvasSubportValue(std::uint64_t component, std::uint64_t port,
                                                     std::uint64_t patch) {
    setFocus(KEEditorFocus::canvasSubportValue(component, port, patch));
}

void KEEditorViewController::focusLayerPatchTitle(std::uint64_t patch) {
    setFocus(KEEditorFocus::layerPatchTitle(patch));
}

void KEEditorViewController::focusLayerPortValue(std::uint64_t port, std::uint64_t patch) {
    setFocus(KEEditorFocus::layerPortValue(port, patch));
}

void KEEditorViewController::focusLayerSubportValue(std::uint64_t component, std::uint64_t port,
                                                    std::uint64_t patch) {
    setFocus(KEEditorFocus::layerSubportValue(component, port, patch));
}

void KEEditorViewController::focusViewer() {
    setFocus(KEEditorFocus::viewer());
}

void KEEditorViewController::focusCanvas() {
    setFocus(KEEditorFocus::canvas());
}

void KEEditorViewController::focusCanvasState(std::uint64_t state) {
    setFocus(KEEditorFocus::canvasState(state));
}

void KEEditorViewController::focusLayer(std::uint64_t layer) {
    setFocus(KEEditorFocus::layerPatch(layer));
}

void KEEditorViewController::focusLayers(const KEIdentifierList& layers) {
    setFocus(layers.empty() ? KEEditorFocus::canvas() : KEEditorFocus::layerPatches(layers));
}

void KEEditorViewController::focusLayer(std::uint64_t layer, std::uint64_t state) {
    setFocus(KEEditorFocus::layerPatch(layer, state));
}

void KEEditorViewController::focusLayers(const KEIdentifierList& layers, std::uint64_t state) {
    setFocus(layers.empty() ? KEEditorFocus::canvasState(state) : KEEditorFocus::layerPatches(layers, state));
}

// ======== Patch groups

bool KEEditorViewController::canEnterPatchGroup(const KEPatchModel& patch) const {
    return patchLibrary_->canEnterOrEditPatch(patch);
}

bool KEEditorViewController::canExitCurrentPatchGroup() const {
    return backStack_.canPop();
}

void KEEditorViewController::enterPatchGroup(const KEPatchModelRef& patch) {
    if (!patch || !canEnterPatchGroup(*patch)) {
        return;
    }
    backStack_.push(patch->identifier());
    usageEvents_.track("patchGroupEntered", KEEditorUsageEvents::patchProperties(*patch));
    setCurrentPatch(patch);
}

void KEEditorViewController::exitPatchGroup() {
    if (!backStack_.canPop() || !currentPatch_) {
        return;
    }
    const bool wasComponent = currentPatch_->isLayer();
    const std::uint64_t left = currentPatch_->identifier();
    const std::uint64_t parent = backStack_.pop();
    const KEPatchModelRef found = root_ ? root_->findPatchRecursivelyWithIdentifier(parent) : nullptr;
    if (!found) {
        return;
    }
    setCurrentPatch(found);
    if (wasComponent) {
        focusLayer(left);
    } else {
        focusGraphPatch(left);
    }
}

void KEEditorViewController::popCurrentPatchToIdentifier(std::uint64_t patch) {
    const KEPatchModelRef found = root_ ? root_->findPatchRecursivelyWithIdentifier(patch) : nullptr;
    if (!found) {
        return;
    }
    backStack_.popToIdentifier(patch);
    setCurrentPatch(found);
}

// ======== Layout

void KEEditorViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (splitViewController_) {
        splitViewController_->setGeometry(rect());
    }
    placeViewer();
}

void KEEditorViewController::placeViewer() {
    if (!viewerPlaceholder_ || !splitViewController_) {
        return;
    }
    const int divider = static_cast<int>(splitViewController_->positionOfDividerAtIndex(0));
    const int right = divider > 0 ? divider : width();
    viewerPlaceholder_->move(std::max(0, right - kViewerWidth - kViewerMargin), kViewerMargin);
    viewerPlaceholder_->raise();
}

void KEEditorViewController::setViewerSurface(KEEditorSurfaceViewController* viewer) {
    if (viewer == viewer_) {
        return;
    }
    if (viewer_ == viewerPlaceholder_) {
        delete std::exchange(viewerPlaceholder_, nullptr);
    }
    viewer_ = viewer;
    if (viewer_) {
        viewer_->setDevice(device());
    }
}
