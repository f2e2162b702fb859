// Observable: synchronous callbacks per event, for the composition and the engine configuration.
//
// Observers are called in the order they were added, on the caller's thread, inside the call that
// changed the observed object. Each registration returns a handle that never repeats; whoever registers
// an observer that must not outlive itself removes it with that handle (an evaluator removes its
// configuration observer when it is destroyed, so a later setting change never reaches freed memory).

#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

namespace kelvo::engine {

using ObserverHandle = std::int32_t;

template <typename T, typename E> class Observable {
  public:
    using Callback = std::function<void(T*)>;

    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    // Stores the callback under the event; handles start at 0 and are never reused.
    template <typename F> ObserverHandle addObserver(E event, F&& callback) {
        const ObserverHandle handle = nextHandle_++;
        observers_[event].emplace(handle, Callback(std::forward<F>(callback)));
        return handle;
    }

    // Forgets the observer of that handle; an unknown or already removed handle changes nothing. Safe to
    // call from inside a callback, also for the callback that is running.
    void removeObserver(ObserverHandle handle) {
        for (auto it = observers_.begin(); it != observers_.end(); ++it) {
            if (it->second.erase(handle) != 0) {
                if (it->second.empty()) {
                    observers_.erase(it);
                }
                return;
            }
        }
    }

    // Calls the callbacks of the event in ascending handle order. The next callback is looked up after
    // each call, so callbacks may remove any observer; those added during the walk are not called by it.
    void notify(E event) {
        const ObserverHandle end = nextHandle_;
        ObserverHandle after = -1;
        for (;;) {
            const auto table = observers_.find(event);
            if (table == observers_.end()) {
                return;
            }
            const auto next = table->second.upper_bound(after);
            if (next == table->second.end() || next->first >= end) {
                return;
            }
            after = next->first;
            // A copy keeps the callable alive if it removes itself while running.
            const Callback callback = next->second;
            callback(static_cast<T*>(this));
        }
    }

  private:
    ObserverHandle nextHandle_ = 0;
    std::map<E, std::map<ObserverHandle, Callback>> observers_;
};

} // namespace kelvo::engine
