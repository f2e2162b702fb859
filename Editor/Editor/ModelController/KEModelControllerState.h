// Private to the model controller: the state its sync queue guards and the helpers both of its source
// files use.

#pragma once

#include "ModelController/KEModelController.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

struct KEModelController::SyncState {
    // Cleared when the controller goes: merges still queued then do nothing.
    std::atomic<bool> alive{true};
    // Set while a load runs (see KEModelController::isLoading).
    std::atomic<bool> loading{false};
    // Coalescing sentinels: bumped by every request, compared on the main thread.
    std::atomic<std::int32_t> needsNotifyGraphSentinel{0};
    std::atomic<std::int32_t> needsNotifyExecutionSentinel{0};

    // Sync queue only.
    KEPatchModelRef root;

    // The results: written on the sync queue, and by the main thread when it stores an observation that
    // no local change came between (it does not wait for the sync queue then). So the sync queue writes
    // them under resultsMutex and reads them under it too.
    mutable std::mutex resultsMutex;
    KEPortValuesRef portValues = std::make_shared<const KEPortValues>();
    KELoopCountsRef loopCounts = std::make_shared<const KELoopCounts>();
    KEBackwardsEdgesRef backwardsEdges = std::make_shared<const std::vector<KEConnectionModel>>();
    KEExecutionOrderRef executionOrder = std::make_shared<const KEIdentifierList>();
    KERequestTiming executionTiming;

    // Merged observations the main thread is done with, freed by the sync queue's next merge: a thousand
    // values are not freed on the main thread, nor is the sync queue woken for it. Under resultsMutex.
    std::vector<std::shared_ptr<MergedExecution>> retired;

    // Written under resultsMutex; each observe request reads them under it.
    // Shared, never changed in place: each observe request reads it without copying a thousand ports.
    std::shared_ptr<const KEIdentifierSet> visiblePorts = std::make_shared<const KEIdentifierSet>();
    // Local value changes, counted. An observe request carries the count at its sending, so its answer
    // knows which ports changed here after it.
    std::uint64_t localEditCount = 0;
    // Sync queue only: each port's count of its latest change.
    std::map<std::uint64_t, std::uint64_t> localEditOfPort;

    // Any thread.
    KEDeviceDescriptionRef device() const {
        std::lock_guard lock(deviceMutex);
        return deviceHeld;
    }
    void setDevice(KEDeviceDescriptionRef device) {
        std::lock_guard lock(deviceMutex);
        deviceHeld = std::move(device);
    }
    mutable std::mutex deviceMutex;
    KEDeviceDescriptionRef deviceHeld;

    // Written on the sync queue, read from any thread.
    mutable std::mutex fullLoopValuesMutex;
    KEFullLoopValuesRef fullLoopValues = std::make_shared<const KEFullLoopValues>();
};

// Programming errors: log the message and stop the process.
void KEModelControllerAssertMain();
void KEModelControllerAssertNotMain();
