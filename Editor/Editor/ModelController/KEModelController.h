// KEModelController: the live model state of one composition document, and the one path by which the
// editor changes it. It holds the root patch, the latest port values, the document's device and the
// execution results observed from the engine; every edit records its undo, is stored, is sent to the
// engine through the bridge and is told to the graph observers, which hear it before the engine has run.
//
// Threads. The sync queue ("com.orvanta.Kelvo.ModelSync") is the controller's lock: the root, the port
// values and the execution results are written only there (but for the main thread's store of an observed
// frame, under a mutex that the sync queue's work takes too), and the getters that read them wait on it.
// So a getter called right after an edit sees the edit, and a getter must never be called from work
// running on the sync queue (the resource manager's included): it would wait for itself. Edits run on the
// main thread (anything else stops the process); observers are told on the main thread.
//
// Observation (KEModelController+Observation.cpp): once started, exactly one observe request is
// outstanding for as long as the controller lives. Each answer is merged on the sync queue and handed to
// the main thread, where a newer answer that overtook it wins; parts that did not change keep the objects
// already held, so observers can tell them by identity. An answer that fails (no frame came within the
// bridge's timeout: nothing steps the engine) is simply asked again.
//
// A local value change wins over observed values that predate it: a port changed here after an observe
// request went out keeps its new value when that request's answer is merged or stored, until an answer
// to a later request brings the engine's value.
//
// Lifetime. Held through std::shared_ptr. Work queued on the main queue and observation answers hold the
// controller weakly and do nothing once it is gone (the observation loop then stops). Undo actions hold it
// weakly too, so the document's undo manager never keeps it alive.

#pragma once

#include "EngineBridge/KEEngineTypes.h"
#include "Model/KEPortValues.h"
#include "Resources/KEResourceManaging.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvo::dispatch {
class SerialQueue;
}

class KEBasicUndoManager;
class KEDocument;
class KEEngineBridge;
class KEModelController;

// Told on the main thread. Observers are held without being retained: one removes itself before it goes.
class KEGraphObserver {
  public:
    // After the root changed; a burst of changes that reaches the main thread together is told once, with
    // the root as stored last.
    virtual void graphUpdated(const KEPatchModelRef& root) = 0;
    // After new execution results were stored and after every local value change; read what is needed
    // through the controller's getters.
    virtual void graphObserverExecutionUpdated(KEModelController& controller) = 0;

  protected:
    ~KEGraphObserver() = default;
};

// The held results. Never null; a result that did not change keeps the object already held. The port
// values of one version share most of their storage with the last (KEPortValues).
using KELoopCounts = std::map<std::uint64_t, std::int64_t>;
using KELoopCountsRef = std::shared_ptr<const KELoopCounts>;
using KEFullLoopValues = std::map<std::uint64_t, std::vector<KEValueRef>>;
using KEFullLoopValuesRef = std::shared_ptr<const KEFullLoopValues>;
using KEBackwardsEdgesRef = std::shared_ptr<const std::vector<KEConnectionModel>>;
using KEExecutionOrderRef = std::shared_ptr<const KEIdentifierList>;

class KEModelController final : public std::enable_shared_from_this<KEModelController> {
    struct Passkey {};

  public:
    // Makes the document's resource manager on the controller's sync queue.
    using ResourceManagerFactory = std::function<KEResourceManagingRef(
        kelvo::dispatch::SerialQueue& consistencyQueue, KEDeviceDescriptionRef device, KEDocument* document)>;
    using LoadCompletion = std::function<void(KEResult<void>)>;

    // Main thread. Sends the device, an empty document's root (copying values across deleted connections)
    // and its values to the engine, and makes the resource manager (none without a factory). A missing
    // device is a programming error.
    static std::shared_ptr<KEModelController> create(std::shared_ptr<KEEngineBridge> engineBridge,
                                                     std::shared_ptr<KEBasicUndoManager> undoManager,
                                                     KEDeviceDescriptionRef initialDevice,
                                                     KEDocument* document,
                                                     ResourceManagerFactory resourceManagerFactory = {});
    KEModelController(Passkey, std::shared_ptr<KEEngineBridge> engineBridge,
                      std::shared_ptr<KEBasicUndoManager> undoManager, KEDeviceDescriptionRef initialDevice,
                      KEDocument* document, const ResourceManagerFactory& resourceManagerFactory);
    ~KEModelController();
    KEModelController(const KEModelController&) = delete;
    KEModelController& operator=(const KEModelController&) = delete;

    // Any thread. Loads a document's members through the engine and validates the root that comes back.
    // A failed load (the engine's error, or the invalid-composition error when the root cannot be
    // repaired) reaches `completion` on the bridge's callback queue and changes nothing. Otherwise the
    // root (repaired when it had to be, and then sent to the engine as repaired), the loaded port values
    // and the root's device are stored, the engine's resources are registered, and `completion` gets
    // success on the sync queue. No undo is recorded and no observer is told. While the load runs, edits are
    // not taken (the loaded root would replace them).
    void loadFromSerializedRepresentation(const KESerializedMembers& members, std::string documentType,
                                          LoadCompletion completion);

    // ======== The held state (any thread but the sync queue)

    KEPatchModelRef root() const;
    KEPortValuesRef portValues() const;
    KELoopCountsRef loopCounts() const;
    KEExecutionOrderRef executionOrder() const;
    KERequestTiming executionTiming() const;
    KEBackwardsEdgesRef backwardsEdges() const;
    // All of the above but the root, read together as last stored, without waiting for the sync queue (the
    // editor reads them after every observed frame; a local change still queued there tells the observers
    // when it is stored).
    struct ExecutionResults {
        KEPortValuesRef portValues;
        KELoopCountsRef loopCounts;
        KEExecutionOrderRef executionOrder;
        KERequestTiming timing;
        KEBackwardsEdgesRef backwardsEdges;
    };
    ExecutionResults executionResults() const;
    KEIdentifierSet visiblePorts() const;
    // Any thread.
    KEFullLoopValuesRef fullLoopValues() const;
    KEDeviceDescriptionRef device() const;

    // ======== What the next observe request asks for (any thread; a request already sent keeps its own)

    void setVisiblePorts(KEIdentifierSet ports);
    KEIdentifierSet fullLoopPorts() const;
    void setFullLoopPorts(KEIdentifierSet ports);
    std::uint64_t loopIndex() const { return loopIndex_.load(); }
    void setLoopIndex(std::uint64_t index) { loopIndex_.store(index); }

    // ======== Edits (main thread)

    // True from a load's start until it failed or its root is stored: updatePatch and setValue meanwhile
    // change nothing.
    bool isLoading() const;

    // Replaces the patch of `patch`'s identifier in the root (the whole root when it is the root), with
    // undo, copying values across connections the change deletes.
    void updatePatch(const KEPatchModelRef& patch);
    // Stores the value of a port (none removes its entry and clears its stored value), with undo. Each
    // change tells the observers.
    void setValue(KEValueRef value, std::uint64_t port);
    // A device with an empty key, or the device already held, changes nothing. Otherwise the root selects
    // it (without undo) and the engine and the resource manager get it.
    void setDevice(KEDeviceDescriptionRef device);
    // Any thread: forwarded to the engine bridge.
    void beginTransaction();
    void commitTransaction();

    // ======== Observers and observation (main thread)

    // Adding an observer twice makes it hear everything twice; removing it removes every entry.
    void addGraphObserver(KEGraphObserver* observer);
    void removeGraphObserver(KEGraphObserver* observer);
    // Starts the observation loop; the editor calls it once.
    void startObservingExecution();
    // Nothing: the controller works until it is released.
    void invalidate() {}

    const KEResourceManagingRef& resourceManager() const { return resourceManager_; }
    const std::shared_ptr<KEEngineBridge>& engineBridge() const { return engineBridge_; }
    const std::shared_ptr<KEBasicUndoManager>& undoManager() const { return undoManager_; }

    // The state the sync queue guards, shared with the work queued on it (which must not keep the
    // controller itself alive: its last release would then run on its own queue).
    struct SyncState;

  private:
    // One observation as merged on the sync queue, waiting for the main thread.
    struct MergedExecution;

    void updateRoot(KEPatchModelRef newRoot, bool registerUndo, bool copyAcrossDeletedConnectionValues);
    static void notifyGraphUpdatedAsync(const std::weak_ptr<KEModelController>& weak, SyncState& state);
    void notifyGraphUpdated();
    void notifyExecuted();

    // KEModelController+Observation.cpp
    void observeExecution();
    void engineDidExecute(KEExecutionObservation observation, std::uint64_t requestGeneration);
    // Sync queue: posts a merged answer to the main thread.
    static void updateMainThreadResults(const std::weak_ptr<KEModelController>& weak, SyncState& state,
                                        std::shared_ptr<MergedExecution> merged);
    // Stores a merged answer; one merged from values that a local change has replaced since is merged again
    // over them with `mergeAgain` (on the sync queue, while the main thread waits), else not stored (false).
    bool storeExecution(MergedExecution& merged, bool mergeAgain);

    std::shared_ptr<KEEngineBridge> engineBridge_;
    std::shared_ptr<KEBasicUndoManager> undoManager_;
    std::shared_ptr<SyncState> state_;
    KEResourceManagingRef resourceManager_;
    // Main thread only; replaced whole, so a notification walking the old list finishes on it.
    std::shared_ptr<const std::vector<KEGraphObserver*>> observers_;
    std::atomic<std::uint64_t> loopIndex_{0};
    mutable std::mutex fullLoopPortsMutex_;
    KEIdentifierSet fullLoopPorts_;
    // Last: destroyed first, so the work still queued on it runs while everything it uses is alive.
    std::unique_ptr<kelvo::dispatch::SerialQueue> syncQueue_;
};
