// ExecutionState: the values of every port of one universe, this frame's and the previous frame's, the
// override values the editor puts on single ports, and which ports changed since the last frame.
//
// A port holds a loop (one Value per loop slice). An input reads the loop of the port its link points
// at (`readsFrom`), or its own when unlinked; override values win over anything for that very port only;
// a port whose source never wrote anything reads the source's own default loop.
//
// Layout: the evaluator reads these tables for every port of every patch in every frame, so they are
// dense arrays indexed by the port map's slots, re-keyed only when the port map changes. Each slot keeps
// two loop buffers; "previous" and "current" are indices into them, so the end of a frame moves no loop:
// `swapPrevious` only re-points the previous index of the slots touched in that frame, and the next
// write goes into the other buffer, reusing its capacity. Ids that are not in the port map (values set
// from the editor for ports not in the graph) live in a small hash table beside the arrays.

#pragma once

#include "Engine/evaluator/portmap.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelvo::engine {

using Loop = std::vector<Value>;

// The values of the ports that the editor watches, taken after a frame.
struct ObservedValues {
    std::map<std::uint64_t, Value> values;
    std::map<std::uint64_t, std::int64_t> loopCounts;
    std::map<std::uint64_t, Loop> fullLoops;
};

class ExecutionState {
  public:
    ExecutionState();
    ~ExecutionState();
    ExecutionState(ExecutionState&&) noexcept;
    ExecutionState& operator=(ExecutionState&&) noexcept;
    ExecutionState(const ExecutionState&) = delete;
    ExecutionState& operator=(const ExecutionState&) = delete;

    // Stores the loop; marks the port dirty unless an equal loop (same length, equal elements) was stored.
    // The const-reference form copies into the port's buffer, reusing its capacity.
    void setLoop(std::uint64_t portId, const Loop& loop);
    void setLoop(std::uint64_t portId, Loop&& loop);
    void setToSingle(std::uint64_t portId, Value value);
    // The same for the port's id, found through the port's slot when it belongs to the current map.
    void setLoop(const EvalPort& port, const Loop& loop);
    void setLoop(const EvalPort& port, Loop&& loop);
    void setToSingle(const EvalPort& port, Value value);

    // Forms addressed by a slot of the current port map, for callers that keep the slots of their ports
    // (the evaluator does, per port of its plan) and so need not touch the ports. `slot` is a hint checked
    // against `portId`: a stale one falls back to the lookup by id.
    void setLoopAt(std::uint32_t slot, std::uint64_t portId, const Loop& loop);
    // The loop stored for the port in this frame, or null.
    const Loop* storedLoopAt(std::uint32_t slot, std::uint64_t portId) const {
        const Entry* entry = findEntryAt(slot, portId);
        return entry != nullptr && entry->hasCurrent ? &entry->loops[entry->current] : nullptr;
    }
    // The port was written with a different loop, or cleared, or overridden in this frame.
    bool storedDirtyAt(std::uint32_t slot, std::uint64_t portId) const {
        const Entry* entry = findEntryAt(slot, portId);
        return entry != nullptr && entry->dirty;
    }
    bool hasOverrideValues() const { return overrideValues_ != nullptr && !overrideValues_->empty(); }
    bool graphSameAsLastFrame() const { return graphSameAsLastFrame_; }
    // setToSingle for every entry; ports not in the map keep their loops.
    void setValues(const std::map<std::uint64_t, Value>& values);
    // In every stored loop, each element equal to `from` becomes `to`; ports with a replaced element
    // are marked dirty.
    void replaceValue(const Value& from, const Value& to);
    // Removes the port's loop and marks it dirty; nothing when no loop is stored.
    void clearValue(std::uint64_t portId);
    // The overrides become exactly one single-value loop per entry; every id of the map is marked dirty.
    void setOverrideValues(const std::map<std::uint64_t, Value>& values);

    // The port map of the new graph; stored values and dirty marks follow their port ids.
    void setPortMap(PortMap&& portMap);
    void setGraphSameAsLastFrame(bool same) { graphSameAsLastFrame_ = same; }
    // End of frame: this frame's values and overrides become the previous frame's, the current port map
    // the previous one; dirty marks are dropped. Current values stay.
    void swapPrevious();

    const PortMap& portMap() const;
    const PortMap& previousPortMap() const;

    // The element at `loopIndex` (modulo the length) of the loop the port reads, clamped to its type.
    const Value& get(const EvalPort& port, std::size_t loopIndex) const;
    // The loop the port reads: its override, else the stored loop of its source, else the source's own.
    const Loop& getLoop(const EvalPort& port) const;
    // getLoop of the port map's port of that id; the shared empty loop when the map does not hold it.
    const Loop& getSlow(const Port& port) const;
    // The loop the port read in the previous frame (through the previous port map after a graph change).
    const Loop& getPrevious(const EvalPort& port) const;
    const Value& getPrevious(const EvalPort& port, std::size_t loopIndex) const;

    // The value clamped to the type of the port map's port of that id, or unchanged when there is none.
    std::optional<Value> castValueToTypeOfPort(const Value& value, std::uint64_t portId) const;

    // Whether what the port reads changed since the previous frame.
    bool isPortDirty(const EvalPort& port) const;

    ObservedValues getObservedValues(const std::unordered_set<std::uint64_t>& visiblePorts,
                                     const std::unordered_set<std::uint64_t>& fullLoopPorts,
                                     std::size_t loopIndex) const;

  private:
    // One port's loops. `loops[current]` holds what was last written (when `hasCurrent`), and
    // `loops[previous]` the loop at the end of the previous frame (when `hasPrevious`); the two indices are
    // equal while the port was not written since then.
    struct Entry {
        Loop loops[2];
        std::uint64_t id = 0; // the id of the port map's port of this slot; unused among the strays
        std::uint8_t current = 0;
        std::uint8_t previous = 0;
        bool hasCurrent = false;
        bool hasPrevious = false;
        bool dirty = false;
        bool touched = false; // in the touched list: needs attention at swapPrevious
        bool holdsAnything() const { return hasCurrent || hasPrevious || dirty; }
    };
    using OverrideTable = std::unordered_map<std::uint64_t, Loop>;

    // Where a port's entry lives: `slot` in entries_, or npos for a stray.
    struct Located {
        Entry* entry;
        std::uint32_t slot;
    };
    std::uint32_t slotOf(std::uint64_t portId) const;
    const Entry* findEntry(std::uint64_t portId) const;
    // The same through the port's slot when it is the slot of the port's id in the current map, which
    // saves the lookup by id; by id otherwise.
    const Entry* findEntry(const EvalPort& port) const { return findEntryAt(port.slot, port.identifier); }
    const Entry* findEntryAt(std::uint32_t slot, std::uint64_t portId) const {
        if (slot < entries_.size() && entries_[slot].id == portId) {
            return &entries_[slot];
        }
        return findEntry(portId);
    }
    Located locate(std::uint64_t portId, bool create);
    Located locate(const EvalPort& port, bool create) { return locateAt(port.slot, port.identifier, create); }
    Located locateAt(std::uint32_t slot, std::uint64_t portId, bool create) {
        if (slot < entries_.size() && entries_[slot].id == portId) {
            return {&entries_[slot], slot};
        }
        return locate(portId, create);
    }
    void touch(Entry& entry, std::uint32_t slot, std::uint64_t portId);
    void markDirty(Entry& entry, std::uint32_t slot, std::uint64_t portId);
    static Loop& writableCurrent(Entry& entry);
    template <typename L> void store(Located located, std::uint64_t portId, L&& loop);
    void storeSingle(Located located, std::uint64_t portId, Value value);

    const Loop* storedCurrent(const EvalPort& port) const;
    const Loop* storedPrevious(const EvalPort& port) const;
    const Loop& findLoop(const EvalPort& port, bool previousTables, bool usePreviousPortMap) const;
    // isPortDirty by comparing the loops read now and in the previous frame.
    bool isPortDirtySlow(const EvalPort& port) const;

    std::shared_ptr<const PortMap> portMap_;
    std::shared_ptr<const PortMap> previousPortMap_;
    // Indexed by the slots of *portMap_.
    std::vector<Entry> entries_;
    // Ports not in the current port map.
    std::unordered_map<std::uint64_t, Entry> strays_;
    // Entries changed since the last swapPrevious: slots, and ids of strays.
    std::vector<std::uint32_t> touchedSlots_;
    std::vector<std::uint64_t> touchedStrays_;
    std::shared_ptr<const OverrideTable> overrideValues_;
    std::shared_ptr<const OverrideTable> previousOverrideValues_;
    bool graphSameAsLastFrame_ = false;
};

// ---- Inline fast paths: every input of every evaluated patch goes through these once per frame.

inline const Loop& ExecutionState::getLoop(const EvalPort& port) const {
    if (hasOverrideValues()) {
        return findLoop(port, false, false);
    }
    const EvalPort& source = port.readsFrom != nullptr ? *port.readsFrom : port;
    const Entry* entry = findEntry(source);
    return entry != nullptr && entry->hasCurrent ? entry->loops[entry->current] : source.values;
}

inline bool ExecutionState::isPortDirty(const EvalPort& port) const {
    if (port.readsFromBackwardsEdge) {
        return true;
    }
    const EvalPort& source = port.readsFrom != nullptr ? *port.readsFrom : port;
    if (graphSameAsLastFrame_ && !source.readsFromBackwardsEdge) {
        const Entry* entry = findEntry(source);
        return entry != nullptr && entry->dirty;
    }
    return isPortDirtySlow(port);
}

} // namespace kelvo::engine
