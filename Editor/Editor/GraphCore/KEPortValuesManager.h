// KEPortValuesManager: a surface's store of the latest live port values, handed to its components through
// the component context. Components read values from it and register observers for the ports they show;
// each new set of values is compared with the last, and the observers of every port whose value changed
// (by value equality) or disappeared hear of it at once, without a rebuild of the surface. An observer that
// asked for component updates makes the update answer true: the surface then rebuilds its own tree.
//
// A port stays observed while any observer watches it; the delegate hears of every change of the
// registrations, after the change, so that the surface can ask the engine for the ports now observed.
// Main thread only. An observer may add or remove observers, or be destroyed, while it is being told of a
// value: observers removed meanwhile are not called.

#pragma once

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPortValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class KEPortValueObserver;
class KEPortValuesManager;

class KEPortValuesManagerDelegate {
  public:
    virtual void portValuesManagerDidChangeObservers(KEPortValuesManager& manager) = 0;

  protected:
    ~KEPortValuesManagerDelegate() = default;
};

class KEPortValuesManager final {
  public:
    // No values, no observers, no delegate.
    KEPortValuesManager() = default;
    // Forgets its observers without calling them or the delegate.
    ~KEPortValuesManager();
    KEPortValuesManager(const KEPortValuesManager&) = delete;
    KEPortValuesManager& operator=(const KEPortValuesManager&) = delete;

    // Held weakly: a delegate that goes away before the manager clears itself first.
    void setDelegate(KEPortValuesManagerDelegate* delegate) { delegate_ = delegate; }
    KEPortValuesManagerDelegate* delegate() const { return delegate_; }

    const KEPortValues& portValues() const { return *values_; }
    // The ports that at least one observer watches.
    std::set<std::uint64_t> observedPorts() const;

    // Registers `observer` for `port` (not retained); registering it again for the same port only updates
    // the flag.
    void addObserver(KEPortValueObserver& observer, std::uint64_t port, bool wantsComponentUpdate = false);
    // Every registration of the observer.
    void removeObserver(KEPortValueObserver& observer);
    // The observer's registration for one port.
    void removeObserver(KEPortValueObserver& observer, std::uint64_t port);

    // Stores `portValues` and tells the observers of each port whose value changed or left; true when one
    // of the observers told had asked for component updates.
    bool updateWithPortValues(KEValuesMap portValues);
    // The same with values shared with their giver: the manager keeps that version itself (a frame of live
    // values over a large graph then copies nothing), and makes a new one only to change some of it. Null
    // stands for no values.
    bool shareWithPortValues(KEPortValuesRef portValues);
    // Stores the values `values` has for `ports` (the others keep theirs) and tells the observers of each of
    // `ports` that has a value its value, changed or not: observers that came after their ports' values
    // and started from older ones hear the values of now. True when one of them had asked for component
    // updates.
    bool retellPortValues(const std::vector<std::uint64_t>& ports, const KEPortValues& values);
    // As updateWithPortValues for `ports` alone: each takes its value in `values`, or leaves when it has
    // none there, and its observers hear of a change; the other ports keep theirs, unchecked.
    bool updatePortValues(const std::vector<std::uint64_t>& ports, const KEPortValues& values);

  private:
    struct Registration {
        KEPortValueObserver* observer;
        bool wantsComponentUpdate;
    };
    struct Notice {
        std::uint64_t port;
        KEPortValueObserver* observer;
        KEValueRef value;
    };
    // Adds a notice of `value` for each observer of `registrations`.
    static void addNotices(std::vector<Notice>& notices, std::uint64_t port,
                           const std::vector<Registration>& registrations, const KEValueRef& value);
    // Tells each observer still registered its value; true when one had asked for component updates.
    bool deliver(const std::vector<Notice>& notices);

    // Compares addresses only: `observer` may have been destroyed.
    const Registration* findRegistration(const KEPortValueObserver* observer, std::uint64_t port) const;
    void forgetManagerIfUnused(KEPortValueObserver& observer);
    void didChangeObservers();

    std::map<std::uint64_t, std::vector<Registration>> registrationsByPort_; // no empty lists
    // The ports each observer is registered for, so that removing one (each node or row leaving a surface)
    // does not walk every observed port.
    std::unordered_map<const KEPortValueObserver*, std::vector<std::uint64_t>> portsByObserver_;
    // The current values: the version last given, or one made here from it.
    KEPortValuesRef values_ = std::make_shared<const KEPortValues>();
    KEPortValuesManagerDelegate* delegate_ = nullptr;
};
