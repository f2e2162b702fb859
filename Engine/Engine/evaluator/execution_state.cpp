#include "Engine/evaluator/execution_state.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

namespace kelvo::engine {
namespace {

const PortMap& emptyPortMap() {
    static const PortMap empty;
    return empty;
}

// The element of a packed loop as a word of its kind.
inline std::uint64_t packedWord(const PortSide& side, int which, ScalarKind kind, std::size_t index) {
    return kind == ScalarKind::Float ? std::bit_cast<std::uint64_t>(side.floats[which][index])
                                     : side.words[which][index];
}

PortSide& sideOf(std::unique_ptr<PortSide>& side) {
    if (side == nullptr) {
        side = std::make_unique<PortSide>();
    }
    return *side;
}

// Whether every element is a scalar of one kind, and which.
bool packable(const Value* values, std::size_t count, ScalarKind& kind) {
    std::uint64_t bits;
    if (!scalarOf(values[0], kind, bits)) {
        return false;
    }
    const Type type = values[0].type();
    for (std::size_t at = 1; at < count; ++at) {
        if (values[at].type() != type) {
            return false;
        }
    }
    return true;
}

} // namespace

ExecutionState::ExecutionState() = default;
ExecutionState::~ExecutionState() = default;
ExecutionState::ExecutionState(ExecutionState&&) noexcept = default;
ExecutionState& ExecutionState::operator=(ExecutionState&&) noexcept = default;

// --- Locating records ---

std::uint32_t ExecutionState::slotOf(std::uint64_t portId) const {
    return portMap_ ? portMap_->slotOf(portId) : PortMap::npos;
}

ExecutionState::ConstLocated ExecutionState::find(std::uint64_t portId) const {
    const std::uint32_t slot = slotOf(portId);
    if (slot != PortMap::npos) {
        return atSlot(slot);
    }
    if (strays_.empty()) {
        return {};
    }
    const auto found = strays_.find(portId);
    return found == strays_.end() ? ConstLocated{} : ofStray(std::as_const(found->second));
}

ExecutionState::Located ExecutionState::locate(std::uint64_t portId, bool create) {
    const std::uint32_t slot = slotOf(portId);
    if (slot != PortMap::npos) {
        return atSlot(slot);
    }
    if (create) {
        return ofStray(strays_[portId]);
    }
    const auto found = strays_.find(portId);
    if (found == strays_.end()) {
        return {};
    }
    return ofStray(found->second);
}

void ExecutionState::noteStray(const Located& located, std::uint64_t portId) {
    if (located.stray != nullptr && !located.stray->noted) {
        located.stray->noted = true;
        touchedStrays_.push_back(portId);
    }
}

void ExecutionState::markDirty(const Located& located) {
    *located.dirtyEpoch = epoch_;
    if (located.stray == nullptr) {
        slotDirtyEpoch_ = epoch_;
    }
}

// --- Buffers ---

const Loop& ExecutionState::loopOf(const PortCell& cell, const PortBuffer& buffer,
                                   std::unique_ptr<PortSide>& side) {
    switch (buffer.held) {
    case Held::Boxed:
        return side->loops[buffer.side];
    case Held::None:
        return nullLoop();
    case Held::Scalar:
    case Held::Packed:
        break;
    }
    if (!buffer.viewValid) {
        // The cold records are the state's mutable part: a view is rebuilt into them on demand, at the
        // buffer's own place (a Packed buffer's) or at one the other buffer does not use.
        auto& rebuilt = const_cast<PortBuffer&>(buffer);
        if (buffer.held == Held::Scalar) {
            const PortBuffer& other = &buffer == &cell.current ? cell.previous : cell.current;
            if (other.usesSide()) {
                rebuilt.side = static_cast<std::uint8_t>(other.side ^ 1);
            }
        }
        PortSide& cold = sideOf(side);
        Loop& loop = cold.loops[buffer.side];
        loop.resize(buffer.length);
        for (std::size_t at = 0; at < buffer.length; ++at) {
            loop[at] = elementOf(buffer, &cold, at);
        }
        rebuilt.viewValid = true;
    }
    return side->loops[buffer.side];
}

Value ExecutionState::elementOf(const PortBuffer& buffer, const PortSide* side, std::size_t index) {
    switch (buffer.held) {
    case Held::Scalar:
        return valueOfScalar(buffer.kind, buffer.scalarWord());
    case Held::Packed:
        return buffer.kind == ScalarKind::Float ? Value(side->floats[buffer.side][index])
                                                : valueOfScalar(buffer.kind, side->words[buffer.side][index]);
    case Held::Boxed:
        return side->loops[buffer.side][index];
    case Held::None:
        break;
    }
    return Value();
}

Value ExecutionState::valueAt(std::uint32_t slot, const PortBuffer& buffer, std::size_t index) const {
    return elementOf(buffer, sides_[slot].get(), index);
}

bool ExecutionState::bufferEquals(const PortBuffer& buffer, const PortSide* side, const Value* values,
                                  std::size_t count) {
    if (buffer.held == Held::None || buffer.length != count) {
        return false;
    }
    switch (buffer.held) {
    case Held::Scalar: {
        ScalarKind kind;
        std::uint64_t bits;
        return scalarOf(values[0], kind, bits) && kind == buffer.kind &&
               scalarsEqual(kind, buffer.scalarWord(), bits);
    }
    case Held::Packed:
        for (std::size_t at = 0; at < count; ++at) {
            ScalarKind kind;
            std::uint64_t bits;
            if (!scalarOf(values[at], kind, bits) || kind != buffer.kind ||
                !scalarsEqual(kind, packedWord(*side, buffer.side, kind, at), bits)) {
                return false;
            }
        }
        return true;
    case Held::Boxed:
        return std::equal(values, values + count, side->loops[buffer.side].begin());
    case Held::None:
        break;
    }
    return false;
}

// --- Writing ---

void ExecutionState::storeValues(const Located& located, std::uint64_t portId, const Value* values,
                                 std::size_t count, Loop* movable) {
    PortCell& cell = *located.cell;
    const bool unchanged = bufferEquals(cell.current, located.side->get(), values, count);
    PortBuffer& target = beginWrite(located);
    ScalarKind kind;
    std::uint64_t bits;
    if (count == 1 && scalarOf(values[0], kind, bits)) {
        target.setScalar(kind, bits);
    } else if (count > 1 && packable(values, count, kind)) {
        // A loop of one scalar kind is kept packed, so batches read it as a plain array.
        const std::uint8_t which = sideForCurrent(cell);
        PortSide& side = sideOf(*located.side);
        if (kind == ScalarKind::Float) {
            std::vector<double>& numbers = side.floats[which];
            numbers.resize(count);
            for (std::size_t at = 0; at < count; ++at) {
                numbers[at] = static_cast<double>(values[at]);
            }
        } else {
            std::vector<std::uint64_t>& words = side.words[which];
            words.resize(count);
            for (std::size_t at = 0; at < count; ++at) {
                scalarOf(values[at], kind, words[at]);
            }
        }
        target.held = Held::Packed;
        target.kind = kind;
        target.length = static_cast<std::uint32_t>(count);
        target.viewValid = false;
        target.side = which;
    } else {
        const std::uint8_t which = sideForCurrent(cell);
        Loop& loop = sideOf(*located.side).loops[which];
        if (movable != nullptr) {
            loop = std::move(*movable);
        } else if (values != loop.data()) {
            loop.assign(values, values + count);
        }
        target.held = Held::Boxed;
        target.length = static_cast<std::uint32_t>(count);
        target.viewValid = false;
        target.side = which;
    }
    // Also when unchanged: the stored elements are new objects (0.0 may have become -0.0).
    noteStray(located, portId);
    if (!unchanged) {
        markDirty(located);
    }
}

template <class Element>
void ExecutionState::storeScalars(std::uint32_t slot, ScalarKind kind, const Element* elements,
                                  std::size_t count) {
    const auto wordOf = [](Element element) {
        if constexpr (std::is_same_v<Element, double>) {
            return std::bit_cast<std::uint64_t>(element);
        } else {
            return element;
        }
    };
    PortCell& cell = cells_[slot];
    const PortSide* side = sides_[slot].get();
    const PortBuffer& stored = cell.current;
    bool unchanged = count == 0 && stored.held != Held::None && stored.length == 0;
    if (stored.length == count && count != 0) {
        switch (stored.held) {
        case Held::Scalar:
            unchanged = stored.kind == kind && scalarsEqual(kind, stored.scalarWord(), wordOf(elements[0]));
            break;
        case Held::Packed:
            unchanged = stored.kind == kind;
            for (std::size_t at = 0; at < count && unchanged; ++at) {
                unchanged =
                    scalarsEqual(kind, packedWord(*side, stored.side, kind, at), wordOf(elements[at]));
            }
            break;
        case Held::Boxed: {
            const Loop& loop = side->loops[stored.side];
            unchanged = true;
            for (std::size_t at = 0; at < count && unchanged; ++at) {
                unchanged = loop[at] == valueOfScalar(kind, wordOf(elements[at]));
            }
            break;
        }
        case Held::None:
            break;
        }
    }
    PortBuffer& target = beginWrite(cell, writeEpochs_[slot], epoch_);
    if (count == 1) {
        target.setScalar(kind, wordOf(elements[0]));
    } else {
        const std::uint8_t which = sideForCurrent(cell);
        PortSide& cold = sideOf(sides_[slot]);
        if constexpr (std::is_same_v<Element, double>) {
            cold.floats[which].assign(elements, elements + count);
        } else {
            cold.words[which].assign(elements, elements + count);
        }
        target.held = Held::Packed;
        target.kind = kind;
        target.length = static_cast<std::uint32_t>(count);
        target.viewValid = false;
        target.side = which;
    }
    if (!unchanged) {
        markDirtyAt(slot);
    }
}

void ExecutionState::setFloatsAt(std::uint32_t slot, const double* numbers, std::size_t count) {
    storeScalars(slot, ScalarKind::Float, numbers, count);
}

void ExecutionState::setWordsAt(std::uint32_t slot, ScalarKind kind, const std::uint64_t* words,
                                std::size_t count) {
    storeScalars(slot, kind, words, count);
}

void ExecutionState::setLoop(std::uint64_t portId, const Loop& loop) {
    storeValues(locate(portId, true), portId, loop.data(), loop.size(), nullptr);
}

void ExecutionState::setLoop(std::uint64_t portId, Loop&& loop) {
    storeValues(locate(portId, true), portId, loop.data(), loop.size(), &loop);
}

void ExecutionState::setLoop(const EvalPort& port, const Loop& loop) {
    storeValues(locate(port, true), port.identifier, loop.data(), loop.size(), nullptr);
}

void ExecutionState::setLoop(const EvalPort& port, Loop&& loop) {
    storeValues(locate(port, true), port.identifier, loop.data(), loop.size(), &loop);
}

void ExecutionState::setLoopAt(std::uint32_t slot, std::uint64_t portId, const Loop& loop) {
    storeValues(locateAt(slot, portId, true), portId, loop.data(), loop.size(), nullptr);
}

void ExecutionState::setToSingle(std::uint64_t portId, Value value) {
    storeValues(locate(portId, true), portId, &value, 1, nullptr);
}

void ExecutionState::setToSingle(const EvalPort& port, Value value) {
    storeValues(locate(port, true), port.identifier, &value, 1, nullptr);
}

void ExecutionState::setValues(const std::map<std::uint64_t, Value>& values) {
    for (const auto& [portId, value] : values) {
        setToSingle(portId, value);
    }
}

void ExecutionState::replaceValue(const Value& from, const Value& to) {
    const auto replaceIn = [&](const Located& located, std::uint64_t portId) {
        const PortCell& cell = *located.cell;
        if (cell.current.held == Held::None) {
            return;
        }
        Loop loop = loopOf(cell, cell.current, *located.side);
        bool found = false;
        for (Value& value : loop) {
            if (value == from) {
                value = to;
                found = true;
            }
        }
        if (!found) {
            return;
        }
        // The first write of the frame keeps the previous frame's loop with the old values.
        storeValues(located, portId, loop.data(), loop.size(), &loop);
        markDirty(located);
    };
    for (std::size_t slot = 0; slot < cells_.size(); ++slot) {
        replaceIn(atSlot(static_cast<std::uint32_t>(slot)), ids_[slot]);
    }
    for (auto& [portId, stray] : strays_) {
        replaceIn(ofStray(stray), portId);
    }
}

void ExecutionState::clearValue(std::uint64_t portId) {
    const Located located = locate(portId, false);
    if (located.cell == nullptr || located.cell->current.held == Held::None) {
        return;
    }
    PortBuffer& target = beginWrite(located);
    target.held = Held::None;
    target.length = 0;
    target.viewValid = false;
    markDirty(located);
    noteStray(located, portId);
}

void ExecutionState::setOverrideValues(const std::map<std::uint64_t, Value>& values) {
    auto table = std::make_shared<OverrideTable>();
    table->reserve(values.size());
    for (const auto& [portId, value] : values) {
        table->emplace(portId, Loop{value});
    }
    overrideValues_ = std::move(table);
    ++overridesVersion_;
    for (const auto& entry : values) {
        const Located located = locate(entry.first, true);
        markDirty(located);
        noteStray(located, entry.first);
    }
}

// --- Graph changes and frames ---

void ExecutionState::setPortMap(PortMap&& portMap) {
    auto next = std::make_shared<const PortMap>(std::move(portMap));
    const std::size_t count = next->size();
    // Zeroed: a cell, a write epoch or a dirty epoch is read before it is written. The cold records start
    // empty (null) and the ids are all written below.
    std::vector<PortCell> cells(count);
    std::vector<std::uint64_t> writeEpochs(count);
    std::vector<std::uint64_t> dirtyEpochs(count);
    std::vector<std::unique_ptr<PortSide>> sides(count);

    // Stray ids that the new map holds move into its slots; then the old slots follow their ids, into the
    // new slots or, for ports that left the graph, among the strays.
    for (auto it = strays_.begin(); it != strays_.end();) {
        const std::uint32_t slot = next->slotOf(it->first);
        if (slot == PortMap::npos) {
            ++it;
            continue;
        }
        cells[slot] = it->second.cell;
        writeEpochs[slot] = it->second.writeEpoch;
        dirtyEpochs[slot] = it->second.dirtyEpoch;
        sides[slot] = std::move(it->second.side);
        it = strays_.erase(it);
    }
    for (std::size_t old = 0; old < cells_.size(); ++old) {
        if (!holdsAnything(cells_[old], writeEpochs_[old], dirtyEpochs_[old])) {
            continue;
        }
        const std::uint64_t portId = ids_[old];
        const std::uint32_t slot = next->slotOf(portId);
        if (slot != PortMap::npos) {
            cells[slot] = cells_[old];
            writeEpochs[slot] = writeEpochs_[old];
            dirtyEpochs[slot] = dirtyEpochs_[old];
            sides[slot] = std::move(sides_[old]);
        } else {
            Stray& stray = strays_[portId];
            stray.cell = cells_[old];
            stray.writeEpoch = writeEpochs_[old];
            stray.dirtyEpoch = dirtyEpochs_[old];
            stray.side = std::move(sides_[old]);
            // Dropped at the end of the frame if it then holds nothing.
            noteStray(ofStray(stray), portId);
        }
    }
    ids_.resize(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        ids_[slot] = next->port(static_cast<std::uint32_t>(slot))->identifier;
        if (dirtyEpochs[slot] == epoch_) {
            slotDirtyEpoch_ = epoch_;
        }
    }
    cells_ = std::move(cells);
    writeEpochs_ = std::move(writeEpochs);
    dirtyEpochs_ = std::move(dirtyEpochs);
    sides_ = std::move(sides);
    portMap_ = std::move(next);
}

void ExecutionState::swapPrevious() {
    // Every record written in this frame now has its previous loop equal to its current one.
    ++epoch_;
    for (const std::uint64_t portId : touchedStrays_) {
        const auto found = strays_.find(portId);
        if (found == strays_.end()) {
            continue;
        }
        found->second.noted = false;
        const Stray& stray = found->second;
        if (!holdsAnything(stray.cell, stray.writeEpoch, stray.dirtyEpoch)) {
            strays_.erase(found);
        }
    }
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

const Loop* ExecutionState::storedLoopAt(std::uint32_t slot, std::uint64_t portId) const {
    const ConstLocated located = findAt(slot, portId);
    if (located.cell == nullptr) {
        return nullptr;
    }
    const PortBuffer& buffer = located.cell->current;
    return buffer.held != Held::None ? &loopOf(*located.cell, buffer, *located.side) : nullptr;
}

const Loop* ExecutionState::storedCurrent(const EvalPort& port) const {
    return storedLoopAt(port.slot, port.identifier);
}

const Loop* ExecutionState::storedPrevious(const EvalPort& port) const {
    const ConstLocated located = find(port);
    if (located.cell == nullptr) {
        return nullptr;
    }
    const PortBuffer& buffer = previousBuffer(*located.cell, *located.writeEpoch);
    return buffer.held != Held::None ? &loopOf(*located.cell, buffer, *located.side) : nullptr;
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
    return stored != nullptr ? *stored : source->values.loop();
}

const Loop& ExecutionState::getLoop(const EvalPort& port) const {
    return findLoop(port, false, false);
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

bool ExecutionState::isPortDirty(const EvalPort& port) const {
    if (port.readsFromBackwardsEdge) {
        return true;
    }
    const EvalPort& source = port.readsFrom != nullptr ? *port.readsFrom : port;
    if (graphSameAsLastFrame_ && !source.readsFromBackwardsEdge) {
        const ConstLocated located = find(source);
        return located.cell != nullptr && *located.dirtyEpoch == epoch_;
    }
    return isPortDirtySlow(port);
}

bool ExecutionState::isPortDirtySlow(const EvalPort& port) const {
    // Both loops may be views rebuilt in cold records; they are distinct records or buffers, so neither
    // rebuild disturbs the other.
    return findLoop(port, true, !graphSameAsLastFrame_) != findLoop(port, false, false);
}

ObservedValues ExecutionState::getObservedValues(const std::unordered_set<std::uint64_t>& visiblePorts,
                                                 const std::unordered_set<std::uint64_t>& fullLoopPorts,
                                                 std::size_t loopIndex) const {
    const auto sorted = [](const std::unordered_set<std::uint64_t>& ports) {
        std::vector<std::uint64_t> ids(ports.begin(), ports.end());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    ObservedValueLists lists;
    observeValues(sorted(visiblePorts), sorted(fullLoopPorts), loopIndex, lists);
    ObservedValues observed;
    for (auto& [portId, value] : lists.values) {
        observed.values.emplace_hint(observed.values.end(), portId, std::move(value));
    }
    observed.loopCounts.insert(lists.loopCounts.begin(), lists.loopCounts.end());
    observed.fullLoops = std::move(lists.fullLoops);
    return observed;
}

void ExecutionState::observeValues(std::span<const std::uint64_t> visiblePorts,
                                   std::span<const std::uint64_t> fullLoopPorts, std::size_t loopIndex,
                                   ObservedValueLists& observed) const {
    observed.values.clear();
    observed.loopCounts.clear();
    observed.fullLoops.clear();
    observed.values.reserve(visiblePorts.size());
    const PortMap& map = portMap();
    const auto currentOf = [](const ConstLocated& located) -> const PortBuffer* {
        if (located.cell == nullptr) {
            return nullptr;
        }
        const PortBuffer& buffer = located.cell->current;
        return buffer.held != Held::None && buffer.length != 0 ? &buffer : nullptr;
    };
    for (const std::uint64_t portId : visiblePorts) {
        if (const EvalPort* port = map.find(portId)) {
            const EvalPort& source = port->readsFrom != nullptr ? *port->readsFrom : *port;
            const ConstLocated located = find(source);
            if (const PortBuffer* buffer = currentOf(located)) {
                const Value element = elementOf(*buffer, located.side->get(), loopIndex % buffer->length);
                observed.values.emplace_back(portId, castValueToType(element, source.typeInfo));
                if (buffer->length > 1) {
                    observed.loopCounts.emplace_back(portId, static_cast<std::int64_t>(buffer->length));
                }
                continue;
            }
        }
        const ConstLocated own = find(portId);
        const PortBuffer* buffer = currentOf(own);
        if (buffer == nullptr) {
            continue;
        }
        Value value = elementOf(*buffer, own.side->get(), loopIndex % buffer->length);
        if (static_cast<bool>(value)) {
            observed.values.emplace_back(portId, std::move(value));
            if (buffer->length > 1) {
                observed.loopCounts.emplace_back(portId, static_cast<std::int64_t>(buffer->length));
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
            observed.fullLoops.emplace_hint(observed.fullLoops.end(), portId, *loop);
        }
    }
}

} // namespace kelvo::engine
