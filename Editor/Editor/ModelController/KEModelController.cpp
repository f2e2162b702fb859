// Creation, loading, the getters, edits with undo, and the graph observers.

#include "ModelController/KEModelControllerState.h"

#include "ModelController/KEBasicUndoManager.h"
#include "EngineBridge/KEEngineBridge.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "SharedViews/KEUserErrors.h"

#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr const char* kSyncQueueName = "com.orvanta.Kelvo.ModelSync";

[[noreturn]] void stop(const char* message) {
    KELog(message);
    std::abort();
}

// Port values as the controller holds them: an entry per port that has a value.
KEPortValuesRef heldValues(const KEValuesMap& values) {
    KEValuesMap held = values;
    std::erase_if(held, [](const auto& entry) { return entry.second == nullptr; });
    return std::make_shared<const KEPortValues>(held);
}

} // namespace

void KEModelControllerAssertMain() {
    if (!kelvo::dispatch::isMainThread()) {
        stop("Must be on main");
    }
}

void KEModelControllerAssertNotMain() {
    if (kelvo::dispatch::isMainThread()) {
        stop("Must not be on main");
    }
}

// ======== Creation and loading

std::shared_ptr<KEModelController> KEModelController::create(std::shared_ptr<KEEngineBridge> engineBridge,
                                                             std::shared_ptr<KEBasicUndoManager> undoManager,
                                                             KEDeviceDescriptionRef initialDevice,
                                                             KEDocument* document,
                                                             ResourceManagerFactory resourceManagerFactory) {
    return std::make_shared<KEModelController>(Passkey{}, std::move(engineBridge), std::move(undoManager),
                                               std::move(initialDevice), document, resourceManagerFactory);
}

KEModelController::KEModelController(Passkey, std::shared_ptr<KEEngineBridge> engineBridge,
                                     std::shared_ptr<KEBasicUndoManager> undoManager,
                                     KEDeviceDescriptionRef initialDevice, KEDocument* document,
                                     const ResourceManagerFactory& resourceManagerFactory)
    : engineBridge_(std::move(engineBridge)), state_(std::make_shared<SyncState>()),
      observers_(std::make_shared<const std::vector<KEGraphObserver*>>()),
      syncQueue_(std::make_unique<kelvo::dispatch::SerialQueue>(kSyncQueueName)) {
    if (!initialDevice) {
        stop("Need an initial device");
    }
    state_->setDevice(initialDevice);
    engineBridge_->setDeviceInfo(*initialDevice);

    const KEPatchAndValuesModelRef empty = KEPatchAndValuesModel::emptyDocument();
    state_->root = empty->patch();
    state_->portValues = heldValues(empty->values());
    engineBridge_->updatePatch(*empty->patch(), true);
    engineBridge_->setValuesForPorts(empty->values());

    if (resourceManagerFactory) {
        resourceManager_ = resourceManagerFactory(*syncQueue_, initialDevice, document);
        if (resourceManager_) {
            resourceManager_->setEngineBridge(engineBridge_);
        }
    }
    undoManager_ = std::move(undoManager);
}

KEModelController::~KEModelController() {
    state_->alive = false;
}

void KEModelController::loadFromSerializedRepresentation(const KESerializedMembers& members,
                                                         std::string documentType,
                                                         LoadCompletion completion) {
    if (!KEAssert(static_cast<bool>(completion), "A load needs a completion")) {
        return;
    }
    state_->loading.store(true);
    // The load's answer holds the controller until it has queued the store.
    engineBridge_->loadFromSerializedRepresentation(
        members, std::move(documentType),
        [self = shared_from_this(),
         completion = std::move(completion)](KEResult<KELoadedComposition> result) {
            if (!result.ok()) {
                self->state_->loading.store(false);
                completion(result.error());
                return;
            }
            KELoadedComposition loaded = std::move(result).value();
            std::vector<KEError> errors;
            const KEPatchAndValuesModelRef validated =
                KEPatchAndValuesModel::modelWithPatch(loaded.patch, loaded.values)
                    ->validatedModelWithErrors(&errors);
            if (!validated || !validated->patch()) {
                // The refusal comes last; it names the identifier and what uses it twice.
                KEError error = KEUserErrors::invalidCompositionError();
                if (!errors.empty()) {
                    error.recoverySuggestion += " " + errors.back().message;
                }
                self->state_->loading.store(false);
                completion(std::move(error));
                return;
            }
            KEPatchModelRef root = validated->patch();
            if (root != loaded.patch) {
                KELog("Composition was invalid, but we were able to make it valid.");
                if (!errors.empty()) {
                    KELog("The first repair: " + errors.front().message + " (" +
                          std::to_string(errors.size()) + " in all)");
                }
                // Values may have moved with the identifiers of repaired ports.
                loaded.values = validated->values();
                // The engine holds what it read; saving it, or undoing the first edit back to it, must give
                // the root the editor shows.
                self->engineBridge_->updatePatch(*root, false);
            }
            self->engineBridge_->setValuesForPorts(loaded.values);

            self->syncQueue_->async([state = self->state_, bridge = self->engineBridge_,
                                     resourceManager = self->resourceManager_, root = std::move(root),
                                     loaded = std::move(loaded), completion = std::move(completion)] {
                if (resourceManager) {
                    resourceManager->addResourcesAlreadyInEngine(loaded.resources);
                }
                if (loaded.device) {
                    state->setDevice(loaded.device);
                    bridge->setDeviceInfo(*loaded.device);
                }
                state->root = root;
                // The loaded values stand until the engine or an edit changes them, so the undo of a first
                // value change puts the loaded value back instead of clearing it.
                KEPortValuesRef values = heldValues(loaded.values);
                {
                    std::lock_guard lock(state->resultsMutex);
                    state->portValues = std::move(values);
                }
                // The root is stored: an edit from now on is queued after it here, so it applies to the
                // loaded root.
                state->loading.store(false);
                completion(KEResult<void>::success());
            });
        });
}

// ======== The held state

KEPatchModelRef KEModelController::root() const {
    KEPatchModelRef root;
    syncQueue_->sync([&] { root = state_->root; });
    return root;
}

KEPortValuesRef KEModelController::portValues() const {
    KEPortValuesRef values;
    syncQueue_->sync([&] {
        std::lock_guard lock(state_->resultsMutex);
        values = state_->portValues;
    });
    return values;
}

KELoopCountsRef KEModelController::loopCounts() const {
    KELoopCountsRef counts;
    syncQueue_->sync([&] {
        std::lock_guard lock(state_->resultsMutex);
        counts = state_->loopCounts;
    });
    return counts;
}

KEExecutionOrderRef KEModelController::executionOrder() const {
    KEExecutionOrderRef order;
    syncQueue_->sync([&] {
        std::lock_guard lock(state_->resultsMutex);
        order = state_->executionOrder;
    });
    return order;
}

KERequestTiming KEModelController::executionTiming() const {
    KERequestTiming timing;
    syncQueue_->sync([&] {
        std::lock_guard lock(state_->resultsMutex);
        timing = state_->executionTiming;
    });
    return timing;
}

KEBackwardsEdgesRef KEModelController::backwardsEdges() const {
    KEBackwardsEdgesRef edges;
    syncQueue_->sync([&] {
        std::lock_guard lock(state_->resultsMutex);
        edges = state_->backwardsEdges;
    });
    return edges;
}

KEModelController::ExecutionResults KEModelController::executionResults() const {
    std::lock_guard lock(state_->resultsMutex);
    return {state_->portValues, state_->loopCounts, state_->executionOrder, state_->executionTiming,
            state_->backwardsEdges};
}

KEIdentifierSet KEModelController::visiblePorts() const {
    KEIdentifierSet ports;
    syncQueue_->sync([&] {
        std::lock_guard lock(state_->resultsMutex);
        ports = *state_->visiblePorts;
    });
    return ports;
}

KEFullLoopValuesRef KEModelController::fullLoopValues() const {
    std::lock_guard lock(state_->fullLoopValuesMutex);
    return state_->fullLoopValues;
}

KEDeviceDescriptionRef KEModelController::device() const {
    return state_->device();
}

void KEModelController::setVisiblePorts(KEIdentifierSet ports) {
    auto shared = std::make_shared<const KEIdentifierSet>(std::move(ports));
    std::lock_guard lock(state_->resultsMutex);
    state_->visiblePorts = std::move(shared);
}

KEIdentifierSet KEModelController::fullLoopPorts() const {
    std::lock_guard lock(fullLoopPortsMutex_);
    return fullLoopPorts_;
}

void KEModelController::setFullLoopPorts(KEIdentifierSet ports) {
    std::lock_guard lock(fullLoopPortsMutex_);
    fullLoopPorts_ = std::move(ports);
}

// ======== Edits

bool KEModelController::isLoading() const {
    return state_->loading.load();
}

void KEModelController::updatePatch(const KEPatchModelRef& patch) {
    KEModelControllerAssertMain();
    if (isLoading()) {
        KELog("A change made while the document loads is not taken.");
        return;
    }
    updateRoot(root()->modelWithUpdate(patch), true, true);
}

void KEModelController::updateRoot(KEPatchModelRef newRoot, bool registerUndo,
                                   bool copyAcrossDeletedConnectionValues) {
    KEModelControllerAssertMain();
    if (registerUndo) {
        // Undo and redo send whole roots and copy nothing across: the values they need come with them.
        undoManager_->registerUndo(this, [weak = weak_from_this(), previous = root()] {
            if (const auto self = weak.lock()) {
                self->updateRoot(previous, true, false);
            }
        });
    }
    engineBridge_->updatePatch(*newRoot, copyAcrossDeletedConnectionValues);
    syncQueue_->async([weak = weak_from_this(), state = state_, newRoot = std::move(newRoot)] {
        state->root = newRoot;
        // Made after the store, this request is the one a burst ends with.
        notifyGraphUpdatedAsync(weak, *state);
    });
    notifyGraphUpdatedAsync(weak_from_this(), *state_);
}

void KEModelController::setValue(KEValueRef value, std::uint64_t port) {
    KEModelControllerAssertMain();
    if (isLoading()) {
        KELog("A value set while the document loads is not taken.");
        return;
    }
    KEValueRef previous;
    // Read in order after the values written before it: on this thread when the queue is idle, as it is at
    // each step of a drag.
    syncQueue_->syncInlineWhenIdle([&] {
        std::lock_guard lock(state_->resultsMutex);
        const auto found = state_->portValues->find(port);
        if (found != state_->portValues->end()) {
            previous = found->second;
        }
    });
    // Its replay is a value change of its own, which records the redo.
    undoManager_->registerUndo(this, [weak = weak_from_this(), previous, port] {
        if (const auto self = weak.lock()) {
            self->setValue(previous, port);
        }
    });
    // Stored and sent to the engine on this thread when the queue is idle, as at each step of a drag; the
    // editor hears of it after this call, as it would from the queue's thread.
    syncQueue_->asyncInlineWhenIdle(
        [weak = weak_from_this(), state = state_, bridge = engineBridge_, value = std::move(value), port] {
            {
                // A new version sharing all but the changed chunk with the one the editor and its surfaces
                // still hold.
                std::lock_guard lock(state->resultsMutex);
                state->portValues = std::make_shared<const KEPortValues>(
                    value ? state->portValues->withValue(port, value) : state->portValues->withoutValue(port));
                state->localEditOfPort[port] = ++state->localEditCount;
            }
            bridge->setValue(value, port);
            kelvo::dispatch::mainQueue().async([weak] {
                if (const auto self = weak.lock()) {
                    self->notifyExecuted();
                }
            });
        });
}

void KEModelController::setDevice(KEDeviceDescriptionRef device) {
    KEModelControllerAssertMain();
    if (!device || device->key().empty() || device == state_->device()) {
        return;
    }
    state_->setDevice(device);
    if (resourceManager_) {
        resourceManager_->setDevice(device);
    }
    if (const KEPatchModelRef current = root()) {
        const KEPatchEditorDataRef editorData =
            current->editorData() ? current->editorData() : KEPatchEditorData::emptyRootEditorData();
        updateRoot(current->modelByApplyingEditorData(editorData->withSelectedDevice(device->key())), false,
                   true);
    }
    engineBridge_->setDeviceInfo(*device);
}

void KEModelController::beginTransaction() {
    engineBridge_->beginTransaction();
}

void KEModelController::commitTransaction() {
    engineBridge_->commitTransaction();
}

// ======== Observers

void KEModelController::addGraphObserver(KEGraphObserver* observer) {
    auto observers = std::make_shared<std::vector<KEGraphObserver*>>(*observers_);
    observers->push_back(observer);
    observers_ = std::move(observers);
}

void KEModelController::removeGraphObserver(KEGraphObserver* observer) {
    auto observers = std::make_shared<std::vector<KEGraphObserver*>>(*observers_);
    std::erase(*observers, observer);
    observers_ = std::move(observers);
}

void KEModelController::notifyGraphUpdatedAsync(const std::weak_ptr<KEModelController>& weak,
                                                SyncState& state) {
    const std::int32_t sentinel = ++state.needsNotifyGraphSentinel;
    kelvo::dispatch::mainQueue().async([weak, sentinel] {
        const auto self = weak.lock();
        if (self && self->state_->needsNotifyGraphSentinel.load() == sentinel) {
            self->notifyGraphUpdated();
        }
    });
}

void KEModelController::notifyGraphUpdated() {
    const KEPatchModelRef current = root();
    const auto observers = observers_;
    for (KEGraphObserver* observer : *observers) {
        observer->graphUpdated(current);
    }
}

void KEModelController::notifyExecuted() {
    const auto observers = observers_;
    for (KEGraphObserver* observer : *observers) {
        observer->graphObserverExecutionUpdated(*this);
    }
}
