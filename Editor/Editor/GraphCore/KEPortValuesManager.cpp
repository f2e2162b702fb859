#include "GraphCore/KEPortValuesManager.h"

#include "GraphCore/KEPortValueObserver.h"

#include "Model/KEValue.h"

#include <algorithm>
#include <utility>

KEPortValuesManager::~KEPortValuesManager() {
    for (const auto& [port, registrations] : registrationsByPort_) {
        for (const Registration& registration : registrations) {
            std::erase(registration.observer->managers_, this);
        }
    }
}

std::set<std::uint64_t> KEPortValuesManager::observedPorts() const {
    std::set<std::uint64_t> ports;
    for (const auto& entry : registrationsByPort_) {
        ports.insert(ports.end(), entry.first);
    }
    return ports;
}

void KEPortValuesManager::addObserver(KEPortValueObserver& observer, std::uint64_t port,
                                      bool wantsComponentUpdate) {
    std::vector<Registration>& registrations = registrationsByPort_[port];
    const auto existing = std::ranges::find(registrations, &observer, &Registration::observer);
    if (existing != registrations.end()) {
        if (existing->wantsComponentUpdate == wantsComponentUpdate) {
            return;
        }
        existing->wantsComponentUpdate = wantsComponentUpdate;
    } else {
        registrations.push_back({&observer, wantsComponentUpdate});
        portsByObserver_[&observer].push_back(port);
        if (std::ranges::find(observer.managers_, this) == observer.managers_.end()) {
            observer.managers_.push_back(this);
        }
    }
    didChangeObservers();
}

void KEPortValuesManager::removeObserver(KEPortValueObserver& observer) {
    bool removed = false;
    if (const auto ports = portsByObserver_.find(&observer); ports != portsByObserver_.end()) {
        for (std::uint64_t port : ports->second) {
            const auto entry = registrationsByPort_.find(port);
            if (entry == registrationsByPort_.end()) {
                continue;
            }
            removed |= std::erase_if(entry->second, [&](const Registration& registration) {
                           return registration.observer == &observer;
                       }) > 0;
            if (entry->second.empty()) {
                registrationsByPort_.erase(entry);
            }
        }
        portsByObserver_.erase(ports);
    }
    std::erase(observer.managers_, this);
    if (removed) {
        didChangeObservers();
    }
}

void KEPortValuesManager::removeObserver(KEPortValueObserver& observer, std::uint64_t port) {
    const auto entry = registrationsByPort_.find(port);
    if (entry == registrationsByPort_.end()) {
        return;
    }
    if (std::erase_if(entry->second, [&](const Registration& registration) {
            return registration.observer == &observer;
        }) == 0) {
        return;
    }
    if (entry->second.empty()) {
        registrationsByPort_.erase(entry);
    }
    if (const auto ports = portsByObserver_.find(&observer); ports != portsByObserver_.end()) {
        std::erase(ports->second, port);
    }
    forgetManagerIfUnused(observer);
    didChangeObservers();
}

bool KEPortValuesManager::updateWithPortValues(KEValuesMap portValues) {
    return shareWithPortValues(std::make_shared<const KEPortValues>(portValues));
}

bool KEPortValuesManager::shareWithPortValues(KEPortValuesRef portValues) {
    if (!portValues) {
        portValues = std::make_shared<const KEPortValues>();
    }
    if (portValues == values_) {
        return false;
    }
    const KEPortValuesRef previous = std::exchange(values_, std::move(portValues));

    // Decide what changed before telling anyone: observers may change the registrations while being told.
    // One flat list of whom to tell, so that a frame of changes allocates once.
    static const KEValueRef kNoValue;
    std::vector<Notice> notices;
    const auto notice = [&](std::uint64_t port, const std::vector<Registration>& registrations,
                            const KEValueRef& oldValue, const KEValueRef& newValue) {
        if (!KEValue::isEqual(oldValue, newValue)) {
            if (notices.empty()) {
                notices.reserve(registrationsByPort_.size());
            }
            addNotices(notices, port, registrations, newValue);
        }
    };
    // A new version of the same storage (a frame's values, a value written) differs from the last in a few
    // chunks: reading those finds the changed ports without looking each observed port up in both.
    const std::size_t limit = 4 * registrationsByPort_.size() + 64;
    const bool walked = KEPortValues::visitDifferences(
        *previous, *values_, limit,
        [&](std::uint64_t port, const KEValueRef* before, const KEValueRef* after) {
            if (const auto registrations = registrationsByPort_.find(port);
                registrations != registrationsByPort_.end()) {
                notice(port, registrations->second, before ? *before : kNoValue, after ? *after : kNoValue);
            }
        });
    if (!walked) {
        notices.clear();
        for (const auto& [port, registrations] : registrationsByPort_) {
            const auto before = previous->find(port);
            const auto after = values_->find(port);
            notice(port, registrations, before == previous->end() ? kNoValue : before->second,
                   after == values_->end() ? kNoValue : after->second);
        }
    }
    return deliver(notices);
}

bool KEPortValuesManager::retellPortValues(const std::vector<std::uint64_t>& ports,
                                           const KEPortValues& values) {
    std::vector<KEPortValues::Change> changes;
    for (std::uint64_t port : ports) {
        if (const auto given = values.find(port); given != values.end()) {
            const auto stored = values_->find(port);
            if (stored == values_->end() || stored->second != given->second) {
                changes.push_back({port, given->second, false});
            }
        }
    }
    if (!changes.empty()) {
        values_ = std::make_shared<const KEPortValues>(values_->withChanges(std::move(changes)));
    }
    std::vector<Notice> notices;
    for (std::uint64_t port : ports) {
        const auto stored = values_->find(port);
        const auto registrations = registrationsByPort_.find(port);
        if (stored != values_->end() && registrations != registrationsByPort_.end()) {
            addNotices(notices, port, registrations->second, stored->second);
        }
    }
    return deliver(notices);
}

bool KEPortValuesManager::updatePortValues(const std::vector<std::uint64_t>& ports,
                                           const KEPortValues& values) {
    static const KEValueRef kNoValue;
    std::vector<Notice> notices;
    std::vector<KEPortValues::Change> changes;
    for (std::uint64_t port : ports) {
        const auto given = values.find(port);
        const auto stored = values_->find(port);
        const KEValueRef& newValue = given == values.end() ? kNoValue : given->second;
        if (KEValue::isEqual(stored == values_->end() ? kNoValue : stored->second, newValue)) {
            continue;
        }
        changes.push_back({port, newValue, given == values.end()});
        if (const auto registrations = registrationsByPort_.find(port);
            registrations != registrationsByPort_.end()) {
            addNotices(notices, port, registrations->second, newValue);
        }
    }
    if (!changes.empty()) {
        values_ = std::make_shared<const KEPortValues>(values_->withChanges(std::move(changes)));
    }
    return deliver(notices);
}

void KEPortValuesManager::addNotices(std::vector<Notice>& notices, std::uint64_t port,
                                     const std::vector<Registration>& registrations,
                                     const KEValueRef& value) {
    for (const Registration& registration : registrations) {
        notices.push_back({port, registration.observer, value});
    }
}

bool KEPortValuesManager::deliver(const std::vector<Notice>& notices) {
    bool wantsComponentUpdate = false;
    for (const Notice& notice : notices) {
        // Only observers still registered for the port: one removed (or destroyed) meanwhile is gone.
        const Registration* current = findRegistration(notice.observer, notice.port);
        if (current == nullptr) {
            continue;
        }
        wantsComponentUpdate |= current->wantsComponentUpdate;
        notice.observer->setValue(notice.value, notice.port);
    }
    return wantsComponentUpdate;
}

const KEPortValuesManager::Registration*
KEPortValuesManager::findRegistration(const KEPortValueObserver* observer, std::uint64_t port) const {
    const auto entry = registrationsByPort_.find(port);
    if (entry == registrationsByPort_.end()) {
        return nullptr;
    }
    const auto found = std::ranges::find(entry->second, observer, &Registration::observer);
    return found == entry->second.end() ? nullptr : &*found;
}

void KEPortValuesManager::forgetManagerIfUnused(KEPortValueObserver& observer) {
    const auto ports = portsByObserver_.find(&observer);
    if (ports != portsByObserver_.end() && !ports->second.empty()) {
        return;
    }
    if (ports != portsByObserver_.end()) {
        portsByObserver_.erase(ports);
    }
    std::erase(observer.managers_, this);
}

void KEPortValuesManager::didChangeObservers() {
    if (delegate_ != nullptr) {
        delegate_->portValuesManagerDidChangeObservers(*this);
    }
}
