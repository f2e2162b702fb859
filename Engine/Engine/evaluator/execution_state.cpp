#include "Engine/evaluator/execution_state.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace kelvo::engine {
namespace {

const PortMap& emptyPortMap() {
    static const PortMap empty;
    return empty;
}

} // namespace

ExecutionState::ExecutionState() = default;
ExecutionState::~ExecutionState() = default;
ExecutionState::ExecutionState(ExecutionState&&) noexcept = default;
ExecutionState& ExecutionState::operator=(ExecutionState&&) noexcept = default;

// --- Locating entries ---

std::uint32_t ExecutionState::slotOf(std::uint64_t portId) const {
    return portMap_ ? portMap_->slotOf(portId) : PortMap::npos;
}

const ExecutionState::Entry* ExecutionState::findEntry(std::uint64_t portId) const {
    const std::uint32_t slot = slotOf(portId);
    if (slot != PortMap::npos) {
        return &entries_[slot];
    }
    if (strays_.empty()) {
        return nullptr;
    }
    const auto found = strays_.find(portId);
    return found == strays_.end() ? nullptr : &found->second;
}

ExecutionState::Located ExecutionState::locate(std::uint64_t portId, bool create) {
    const std::uint32_t slot = slotOf(portId);
    if (slot != PortMap::npos) {
        return {&entries_[slot], slot};
    }
    if (create) {
        return {&strays_[portId], PortMap::npos};
    }
    const auto found = strays_.find(portId);
    return {found == strays_.end() ? nullptr : &found->second, PortMap::npos};
}

void ExecutionState::touch(Entry& entry, std::uint32_t slot, std::uint64_t portId) {
    if (entry.touched) {
        return;
    }
    entry.touched = true;
    if (slot != PortMap::npos) {
        touchedSlots_.push_back(slot);
    } else {
        touchedStrays_.push_back(portId);
    }
}

void ExecutionState::markDirty(Entry& entry, std::uint32_t slot, std::uint64_t portId) {
    entry.dirty = true;
    touch(entry, slot, portId);
}

Loop& ExecutionState::writableCurrent(Entry& entry) {
    // While the previous frame's loop lives in the current buffer, writing goes to the other one.
    if (entry.hasPrevious && entry.current == entry.previous) {
        entry.current ^= 1;
    }
    return entry.loops[entry.current];
}

// --- Writing ---

template <typename L> void ExecutionState::store(Located located, std::uint64_t portId, L&& loop) {
    Entry& entry = *located.entry;
    const bool unchanged = entry.hasCurrent && entry.loops[entry.current] == loop;
    Loop& target = writableCurrent(entry);
    if (&target == &loop) {
        // Nothing to copy.
    } else if (std::is_lvalue_reference_v<L> && loop.size() == 1 && target.size() == 1) {
        // The common single value: one element assignment, no vector bookkeeping.
        target[0] = loop[0];
    } else {
        target = std::forward<L>(loop);
    }
    entry.hasCurrent = true;
    // Also when unchanged: the stored elements are new objects (0.0 may have become -0.0), so the
    // previous frame's loop must catch up at swapPrevious.
    touch(entry, located.slot, portId);
    if (!unchanged) {
        entry.dirty = true;
    }
}

void ExecutionState::setLoop(std::uint64_t portId, const Loop& loop) {
    store(locate(portId, true), portId, loop);
}

void ExecutionState::setLoop(std::uint64_t portId, Loop&& loop) {
    store(locate(portId, true), portId, std::move(loop));
}

void ExecutionState::setLoop(const EvalPort& port, const Loop& loop) {
    store(locate(port, true), port.identifier, loop);
}

void ExecutionState::setLoopAt(std::uint32_t slot, std::uint64_t portId, const Loop& loop) {
    store(locateAt(slot, portId, true), portId, loop);
}

void ExecutionState::setLoop(const EvalPort& port, Loop&& loop) {
    store(locate(port, true), port.identifier, std::move(loop));
}

void ExecutionState::setToSingle(std::uint64_t portId, Value value) {
    storeSingle(locate(portId, true), portId, std::move(value));
}

void ExecutionState::setToSingle(const EvalPort& port, Value value) {
    storeSingle(locate(port, true), port.identifier, std::move(value));
}

void ExecutionState::storeSingle(Located located, std::uint64_t portId, Value value) {
    Entry& entry = *located.entry;
    const bool unchanged =
        entry.hasCurrent && entry.loops[entry.current].size() == 1 && entry.loops[entry.current][0] == value;
    Loop& target = writableCurrent(entry);
    target.resize(1);
    target[0] = std::move(value);
    entry.hasCurrent = true;
    touch(entry, located.slot, portId);
    if (!unchanged) {
        entry.dirty = true;
    }
}

void ExecutionState::setValues(const std::map<std::uint64_t, Value>& values) {
    for (const auto& [portId, value] : values) {
        setToSingle(portId, value);
    }
}

void ExecutionState::replaceValue(const Value& from, const Value& to) {
    const auto replaceIn = [&](Entry& entry, std::uint32_t slot, std::uint64_t portId) {
        if (!entry.hasCurrent) {
            return;
        }
        const Loop& stored = entry.loops[entry.current];
        if (std::find(stored.begin(), stored.end(), from) == stored.end()) {
            return;
        }
        if (entry.hasPrevious && entry.current == entry.previous) {
            // The previous frame's loop keeps the old values.
            entry.loops[entry.current ^ 1] = stored;
            entry.current ^= 1;
        }
        for (Value& value : entry.loops[entry.current]) {
            if (value == from) {
                value = to;
            }
        }
        markDirty(entry, slot, portId);
    };
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        replaceIn(entries_[slot], static_cast<std::uint32_t>(slot), portMap_->port(slot)->identifier);
    }
    for (auto& [portId, entry] : strays_) {
        replaceIn(entry, PortMap::npos, portId);
    }
}

void ExecutionState::clearValue(std::uint64_t portId) {
    const Located located = locate(portId, false);
    if (located.entry == nullptr || !located.entry->hasCurrent) {
        return;
    }
    located.entry->hasCurrent = false;
    markDirty(*located.entry, located.slot, portId);
}

void ExecutionState::setOverrideValues(const std::map<std::uint64_t, Value>& values) {
    auto table = std::make_shared<OverrideTable>();
    table->reserve(values.size());
    for (const auto& [portId, value] : values) {
        table->emplace(portId, Loop{value});
    }
    overrideValues_ = std::move(table);
    for (const auto& entry : values) {
        const Located located = locate(entry.first, true);
        markDirty(*located.entry, located.slot, entry.first);
    }
}

// --- Graph changes and frames ---

void ExecutionState::setPortMap(PortMap&& portMap) {
    auto next = std::make_shared<const PortMap>(std::move(portMap));
    std::vector<Entry> entries(next->size());

    // Stray ids that the new map holds move into its slots; then the old slots follow their ids, into the
    // new slots or, for ports that left the graph, among the strays.
    for (auto it = strays_.begin(); it != strays_.end();) {
        const std::uint32_t slot = next->slotOf(it->first);
        if (slot == PortMap::npos) {
            ++it;
            continue;
        }
        entries[slot] = std::move(it->second);
        it = strays_.erase(it);
    }
    for (std::size_t old = 0; old < entries_.size(); ++old) {
        Entry& entry = entries_[old];
        if (!entry.holdsAnything()) {
            continue;
        }
        const std::uint64_t portId = portMap_->port(old)->identifier;
        const std::uint32_t slot = next->slotOf(portId);
        if (slot != PortMap::npos) {
            entries[slot] = std::move(entry);
        } else {
            strays_[portId] = std::move(entry);
        }
    }

    touchedSlots_.clear();
    touchedStrays_.clear();
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        entries[slot].id = next->port(slot)->identifier;
        if (entries[slot].touched) {
            touchedSlots_.push_back(static_cast<std::uint32_t>(slot));
        }
    }
    for (const auto& [portId, entry] : strays_) {
        if (entry.touched) {
            touchedStrays_.push_back(portId);
        }
    }
    entries_ = std::move(entries);
    portMap_ = std::move(next);
}

void ExecutionState::swapPrevious() {
    const auto settle = [](Entry& entry) {
        entry.previous = entry.current;
        entry.hasPrevious = entry.hasCurrent;
        entry.dirty = false;
        entry.touched = false;
    };
    for (const std::uint32_t slot : touchedSlots_) {
        settle(entries_[slot]);
    }
    for (const std::uint64_t portId : touchedStrays_) {
        const auto found = strays_.find(portId);
        if (found == strays_.end()) {
            continue;
        }
        settle(found->second);
        if (!found->second.holdsAnything()) {
            strays_.erase(found);
        }
    }
    touchedSlots_.clear();
    touchedStrays_.clear();
    previousOverrideValues_ = overrideValues_;
    previousPortMap_ = portMap_;
    graphSameAsLastFrame_ = true;
}

const PortMap& ExecutionState::portMap() const {
    return portMap_ ? *portMap_ : emptyPortMap();
}

const PortMap& ExecutionState::previousPortMap() const {
    return previousPortMap_ ? *previousPortMap_ : emptyPortMap();
}

// --- Reading ---

const Loop* ExecutionState::storedCurrent(const EvalPort& port) const {
    const Entry* entry = findEntry(port);
    return entry != nullptr && entry->hasCurrent ? &entry->loops[entry->current] : nullptr;
}

const Loop* ExecutionState::storedPrevious(const EvalPort& port) const {
    const Entry* entry = findEntry(port);
    return entry != nullptr && entry->hasPrevious ? &entry->loops[entry->previous] : nullptr;
}

const Loop& ExecutionState::findLoop(const EvalPort& port, bool previousTables,
                                     bool usePreviousPortMap) const {
    const OverrideTable* overrides = previousTables ? previousOverrideValues_.get() : overrideValues_.get();
    if (overrides != nullptr && !overrides->empty()) {
        const auto found = overrides->find(port.identifier);
        if (found != overrides->end()) {
            return found->second;
        }
    }
    const EvalPort* source = &port;
    if (!usePreviousPortMap) {
        if (port.readsFrom != nullptr) {
            source = port.readsFrom;
        }
    } else if (const EvalPort* previous = previousPortMap().find(port.identifier)) {
        source = previous->readsFrom != nullptr ? previous->readsFrom : previous;
    }
    const Loop* stored = previousTables ? storedPrevious(*source) : storedCurrent(*source);
    return stored != nullptr ? *stored : source->values;
}

const Value& ExecutionState::get(const EvalPort& port, std::size_t loopIndex) const {
    return indexLoopCasting(getLoop(port), port.typeInfo, loopIndex);
}

const Loop& ExecutionState::getSlow(const Port& port) const {
    const EvalPort* evalPort = portMap().find(port.identifier);
    return evalPort != nullptr ? getLoop(*evalPort) : nullLoop();
}

const Loop& ExecutionState::getPrevious(const EvalPort& port) const {
    return findLoop(port, true, !graphSameAsLastFrame_);
}

const Value& ExecutionState::getPrevious(const EvalPort& port, std::size_t loopIndex) const {
    return indexLoopCasting(getPrevious(port), port.typeInfo, loopIndex);
}

std::optional<Value> ExecutionState::castValueToTypeOfPort(const Value& value, std::uint64_t portId) const {
    const EvalPort* port = portMap().find(portId);
    return port != nullptr ? castValueToType(value, port->typeInfo) : value;
}

bool ExecutionState::isPortDirtySlow(const EvalPort& port) const {
    return findLoop(port, true, !graphSameAsLastFrame_) != findLoop(port, false, false);
}

ObservedValues ExecutionState::getObservedValues(const std::unordered_set<std::uint64_t>& visiblePorts,
                                                 const std::unordered_set<std::uint64_t>& fullLoopPorts,
                                                 std::size_t loopIndex) const {
    ObservedValues observed;
    const PortMap& map = portMap();
    for (const std::uint64_t portId : visiblePorts) {
        if (const EvalPort* port = map.find(portId)) {
            const EvalPort& source = port->readsFrom != nullptr ? *port->readsFrom : *port;
            const Loop* loop = storedCurrent(source);
            if (loop != nullptr && !loop->empty()) {
                observed.values.insert_or_assign(portId, indexLoopCasting(*loop, source.typeInfo, loopIndex));
                if (loop->size() > 1) {
                    observed.loopCounts.insert_or_assign(portId, static_cast<std::int64_t>(loop->size()));
                }
                continue;
            }
        }
        const Entry* ownEntry = findEntry(portId);
        const Loop* own =
            ownEntry != nullptr && ownEntry->hasCurrent ? &ownEntry->loops[ownEntry->current] : nullptr;
        if (own == nullptr || own->empty()) {
            continue;
        }
        const Value& value = (*own)[loopIndex % own->size()];
        if (static_cast<bool>(value)) {
            observed.values.insert_or_assign(portId, value);
            if (own->size() > 1) {
                observed.loopCounts.insert_or_assign(portId, static_cast<std::int64_t>(own->size()));
            }
        }
    }
    for (const std::uint64_t portId : fullLoopPorts) {
        const EvalPort* port = map.find(portId);
        if (port == nullptr) {
            continue;
        }
        const EvalPort& source = port->readsFrom != nullptr ? *port->readsFrom : *port;
        if (const Loop* loop = storedCurrent(source)) {
            observed.fullLoops.insert_or_assign(portId, *loop);
        }
    }
    return observed;
}

} // namespace kelvo::engine
