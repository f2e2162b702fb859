// The observation loop: one observe request at a time, each answer merged on the sync queue and stored on
// the main thread's turn unless a newer answer overtook it. The main thread stores it without waiting for
// the sync queue unless a local change came after the merge, which the answer is merged over again.
// Everything here that only needs the results reads them under their mutex: a hand-off to another thread
// costs more than the work on a machine where every wake-up is a context switch.

#include "ModelController/KEModelControllerState.h"

#include "ModelController/KEExecutionMerge.h"

#include "EngineBridge/KEEngineBridge.h"

#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"

#include <algorithm>
#include <utility>
#include <vector>

struct KEModelController::MergedExecution {
    KEPortValuesRef portValues;
    KELoopCountsRef loopCounts;
    KEFullLoopValuesRef fullLoopValues;
    KEBackwardsEdgesRef backwardsEdges;
    KEExecutionOrderRef executionOrder;
    KERequestTiming timing;
    // What the port values were merged from, to merge again at the store when a local change came between.
    KEValuesMap observedPortValues;
    KEPortValuesRef mergedFrom;
    std::uint64_t requestGeneration = 0;
};

namespace {

const KEValueRef kNoValue;

bool sameSlices(const std::vector<KEValueRef>& a, const std::vector<KEValueRef>& b) {
    return std::ranges::equal(
        a, b, [](const KEValueRef& x, const KEValueRef& y) { return KEValue::isEqual(x, y); });
}

bool sameFullLoopValues(const KEFullLoopValues& a, const KEFullLoopValues& b) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
        return x.first == y.first && sameSlices(x.second, y.second);
    });
}

// The held object when the observed content equals it, else a new one of the observed content.
template <class T> std::shared_ptr<const T> keepWhenEqual(const std::shared_ptr<const T>& held, T observed) {
    if (*held == observed) {
        return held;
    }
    return std::make_shared<const T>(std::move(observed));
}

} // namespace

KEValueRef KEMergeObservedValue(const KEValueRef& observed, const KEValueRef& current,
                                const KEResourceManaging* resourceManager) {
    if (!observed || (observed->type() != KEValueType::Image && observed->type() != KEValueType::Video)) {
        return observed;
    }
    const std::uint64_t opaque = observed->opaqueValue();
    KEImageRef preview = resourceManager ? resourceManager->previewImageForOpaque(opaque) : nullptr;
    // The current value must show the same resource: an unknown resource would otherwise leave a port
    // showing the previous one for good.
    if (current && current->type() == observed->type() && current->opaqueValue() == opaque &&
        current->imageValue() == preview) {
        return current;
    }
    return observed->type() == KEValueType::Image
               ? KEValue::valueWithImage(std::move(preview), opaque)
               : KEValue::valueWithVideoPreviewImage(std::move(preview), opaque);
}

KEPortValuesRef KEMergeObservedPortValues(const KEValuesMap& observed, const KEPortValuesRef& current,
                                          const KEResourceManaging* resourceManager,
                                          const std::map<std::uint64_t, std::uint64_t>& localEditOfPort,
                                          std::uint64_t requestGeneration) {
    // Each observed port is looked up, not walked to: a frame observes a few ports of a large document. The
    // changed version shares every chunk of ports that did not change.
    std::vector<KEPortValues::Change> changes;
    for (const auto& [port, value] : observed) {
        const auto edit = localEditOfPort.find(port);
        if (edit != localEditOfPort.end() && edit->second > requestGeneration) {
            continue;
        }
        const auto held = current->find(port);
        const KEValueRef& currentValue = held != current->end() ? held->second : kNoValue;
        KEValueRef merged = KEMergeObservedValue(value, currentValue, resourceManager);
        if (!merged || (currentValue && currentValue->isEqualToKEValue(*merged))) {
            continue;
        }
        changes.push_back({port, std::move(merged), false});
    }
    if (changes.empty()) {
        return current;
    }
    return std::make_shared<const KEPortValues>(current->withChanges(std::move(changes)));
}

KEFullLoopValuesRef KEMergeObservedFullLoopValues(const KEFullLoopValues& observed,
                                                  const KEFullLoopValuesRef& current,
                                                  const KEResourceManaging* resourceManager) {
    KEFullLoopValues merged;
    for (const auto& [port, slices] : observed) {
        const auto found = current->find(port);
        std::vector<KEValueRef>& mergedSlices = merged[port];
        mergedSlices.reserve(slices.size());
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const bool hasCurrent = found != current->end() && found->second.size() > i;
            mergedSlices.push_back(
                KEMergeObservedValue(slices[i], hasCurrent ? found->second[i] : nullptr, resourceManager));
        }
    }
    if (sameFullLoopValues(merged, *current)) {
        return current;
    }
    return std::make_shared<const KEFullLoopValues>(std::move(merged));
}

void KEModelController::startObservingExecution() {
    KEModelControllerAssertMain();
    observeExecution();
}

void KEModelController::observeExecution() {
    std::shared_ptr<const KEIdentifierSet> visible;
    std::uint64_t requestGeneration = 0;
    {
        std::lock_guard lock(state_->resultsMutex);
        visible = state_->visiblePorts;
        requestGeneration = state_->localEditCount;
    }
    // Every answer asks again, a failed one too: while nothing steps the engine, observations end in the
    // bridge's timeout, and the loop must outlast a paused engine or a closed viewer.
    engineBridge_->observeExecution(
        *visible, loopIndex(), fullLoopPorts(),
        [weak = weak_from_this(), requestGeneration](KEResult<KEExecutionObservation> result) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            if (result.ok()) {
                self->engineDidExecute(std::move(result).value(), requestGeneration);
            }
            self->observeExecution();
        });
}

void KEModelController::engineDidExecute(KEExecutionObservation observation,
                                         std::uint64_t requestGeneration) {
    syncQueue_->async([weak = weak_from_this(), state = state_, resourceManager = resourceManager_,
                       observation = std::move(observation), requestGeneration]() mutable {
        if (!state->alive) {
            return;
        }
        KEModelControllerAssertNotMain();
        const KEResourceManaging* resources = resourceManager.get();
        auto merged = std::make_shared<MergedExecution>();
        KELoopCountsRef loopCounts;
        KEBackwardsEdgesRef backwardsEdges;
        KEExecutionOrderRef executionOrder;
        std::vector<std::shared_ptr<MergedExecution>> retired;
        {
            std::lock_guard lock(state->resultsMutex);
            retired.swap(state->retired);
            merged->mergedFrom = state->portValues;
            loopCounts = state->loopCounts;
            backwardsEdges = state->backwardsEdges;
            executionOrder = state->executionOrder;
        }
        merged->portValues = KEMergeObservedPortValues(observation.portValues, merged->mergedFrom, resources,
                                                       state->localEditOfPort, requestGeneration);

        const KEFullLoopValuesRef currentLoops = [&] {
            std::lock_guard lock(state->fullLoopValuesMutex);
            return state->fullLoopValues;
        }();
        merged->fullLoopValues =
            KEMergeObservedFullLoopValues(observation.fullLoopValues, currentLoops, resources);
        merged->loopCounts = keepWhenEqual(loopCounts, std::move(observation.loopCounts));
        merged->backwardsEdges = keepWhenEqual(backwardsEdges, std::move(observation.backwardsEdges));
        merged->executionOrder = keepWhenEqual(executionOrder, std::move(observation.executionOrder));
        merged->timing = observation.timing;
        merged->observedPortValues = std::move(observation.portValues);
        merged->requestGeneration = requestGeneration;
        retired.clear();
        updateMainThreadResults(weak, *state, std::move(merged));
    });
}

void KEModelController::updateMainThreadResults(const std::weak_ptr<KEModelController>& weak,
                                                SyncState& state, std::shared_ptr<MergedExecution> merged) {
    KEModelControllerAssertNotMain();
    const std::int32_t sentinel = ++state.needsNotifyExecutionSentinel;
    kelvo::dispatch::mainQueue().async([weak, sentinel, merged = std::move(merged)]() mutable {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        if (self->state_->needsNotifyExecutionSentinel.load() != sentinel) {
            KELog("Throttled execution update.");
            return;
        }
        // Merging again (resources may be read from disk) is the sync queue's work; storing is not.
        if (!self->storeExecution(*merged, false)) {
            self->syncQueue_->sync([&] { self->storeExecution(*merged, true); });
        }
        self->notifyExecuted();
        // What it was merged from is usually the last reference to the previous frame's values: a thousand
        // of them are freed off the main thread, by the next merge.
        std::lock_guard lock(self->state_->resultsMutex);
        self->state_->retired.push_back(std::move(merged));
    });
}

bool KEModelController::storeExecution(MergedExecution& merged, bool mergeAgain) {
    SyncState& state = *state_;
    std::lock_guard lock(state.resultsMutex);
    if (state.portValues != merged.mergedFrom) {
        if (!mergeAgain) {
            return false;
        }
        // A local change was stored since the merge: merge again over it, so it is not lost.
        merged.portValues =
            KEMergeObservedPortValues(merged.observedPortValues, state.portValues, resourceManager_.get(),
                                      state.localEditOfPort, merged.requestGeneration);
    }
    state.portValues = merged.portValues;
    state.loopCounts = merged.loopCounts;
    {
        std::lock_guard lock(state.fullLoopValuesMutex);
        state.fullLoopValues = merged.fullLoopValues;
    }
    state.backwardsEdges = merged.backwardsEdges;
    state.executionOrder = merged.executionOrder;
    state.executionTiming = merged.timing;
    return true;
}
