// Test support for the engine bridge: waiting for completions, and small documents.

#pragma once

#include "EngineBridge/KEEngineBridge.h"
#include "EngineBridge/tests/KETestRenderer.h"

#include "Dispatch/queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kebridgetest {

// Collects the calls of one completion.
template <class T> class Answer {
  public:
    KEEngineCompletion<T> completion() {
        return [state = state_](KEResult<T> result) {
            std::lock_guard lock(state->mutex);
            ++state->calls;
            if (state->expectedQueue != nullptr && !state->expectedQueue->isCurrent()) {
                state->onQueue = false;
            }
            state->result.emplace(std::move(result));
            state->changed.notify_all();
        };
    }

    // Records whether every call runs on `queue`.
    void expectOn(const kelvo::dispatch::Queue& queue) { state_->expectedQueue = &queue; }

    // Waits for the first call; fails the test when none comes within `timeout`.
    const KEResult<T>& get(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(state_->mutex);
        if (!state_->changed.wait_for(lock, timeout, [&] { return state_->result.has_value(); })) {
            ADD_FAILURE() << "no answer";
            std::abort();
        }
        return *state_->result;
    }

    // Whether a call comes within `timeout`.
    bool arrives(std::chrono::milliseconds timeout) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, timeout, [&] { return state_->result.has_value(); });
    }

    int calls() const {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }
    bool ranOnExpectedQueue() const {
        std::lock_guard lock(state_->mutex);
        return state_->onQueue;
    }

  private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::optional<KEResult<T>> result;
        int calls = 0;
        const kelvo::dispatch::Queue* expectedQueue = nullptr;
        bool onQueue = true;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The members of a saved composition whose graph is `yaml`.
inline KESerializedMembers documentWithGraph(const std::string& yaml) {
    return KESerializedMembers{{"graph", std::vector<std::uint8_t>(yaml.begin(), yaml.end())}};
}

} // namespace kebridgetest
