// ExecutionState: the values of every port of one universe, this frame's and the previous frame's, the
// override values the editor puts on single ports, and which ports changed since the last frame.
//
// A port holds a loop (one Value per loop slice). An input reads the loop of the port its link points
// at (`readsFrom`), or its own when unlinked; override values win over anything for that very port only;
// a port whose source never wrote anything reads the source's own default loop.
//
// Layout: the evaluator reads these tables for every port of every patch in every frame, so they are
// dense arrays indexed by the port map's slots, re-keyed only when the port map changes. Each slot has a
// hot record of one cache line (PortCell) holding two buffers, this frame's and the previous frame's
// loop, and a cold record (PortSide) beside it in a parallel array. A buffer holds its loop in one of
// three forms:
//   - Scalar: one number, integer, truth value or media id, inline in the hot record;
//   - Packed: a loop of one of those kinds in the cold record, as doubles for numbers and as 64-bit
//     words for the others;
//   - Boxed: any other loop, as a Loop (vectors, matrices, texts, paths, trees, mixed kinds).
// Readers that want a `const Loop&` get the boxed loop, or for the other two forms a Loop rebuilt once in
// the cold record and kept until the buffer is written again (hence `mutable`).
//
// Frames are counted by an epoch. A cell whose `writeEpoch` is older than the current epoch was not
// written in this frame, so its previous loop is its current one; the first write of a frame flips
// `current` to the other buffer, which keeps the previous frame's loop intact. The end of a frame is an
// increment of the epoch: no list of written ports, no copy. `dirtyEpoch` equal to the epoch marks a port
// written with a different loop, cleared or overridden in this frame. Ids that are not in the port map
// (values set from the editor for ports not in the graph) live in a small hash table beside the arrays.

#pragma once

#include "Engine/evaluator/portmap.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvo::engine {

using Loop = std::vector<Value>;

// The values of the ports that the editor watches, taken after a frame.
struct ObservedValues {
    std::map<std::uint64_t, Value> values;
    std::map<std::uint64_t, std::int64_t> loopCounts;
    std::map<std::uint64_t, Loop> fullLoops;
};
// The same as lists in ascending port order, each port once; reused from frame to frame.
struct ObservedValueLists {
    std::vector<std::pair<std::uint64_t, Value>> values;
    std::vector<std::pair<std::uint64_t, std::int64_t>> loopCounts;
    std::map<std::uint64_t, Loop> fullLoops;
};

// The kinds of Value a buffer keeps unboxed, as one 64-bit word each.
enum class ScalarKind : std::uint8_t { Float, Int, Bool, Image, Video, Sound, Model };

// How a buffer holds its loop.
enum class Held : std::uint8_t { None, Scalar, Packed, Boxed };

// One loop of one port: see the file comment.
struct PortBuffer {
    // Scalar: the value; `number` is the member in use for ScalarKind::Float, `word` for the other kinds.
    union {
        double number = 0.0;
        std::uint64_t word;
    };
    std::uint32_t length = 0; // the loop's length (Scalar: 1)
    Held held = Held::None;
    ScalarKind kind = ScalarKind::Float; // Scalar and Packed
    bool viewValid = false;              // Scalar and Packed: the cold record holds the rebuilt Loop

    // A Scalar's value as a word of its kind.
    std::uint64_t scalarWord() const {
        return kind == ScalarKind::Float ? std::bit_cast<std::uint64_t>(number) : word;
    }
    void setScalar(ScalarKind scalarKind, std::uint64_t bits) {
        held = Held::Scalar;
        kind = scalarKind;
        length = 1;
        viewValid = false;
        if (scalarKind == ScalarKind::Float) {
            number = std::bit_cast<double>(bits);
        } else {
            word = bits;
        }
    }
};

// The hot record of one port.
struct alignas(64) PortCell {
    PortBuffer buffers[2];
    std::uint64_t id = 0;         // the id of the port map's port of this slot; unused among the strays
    std::uint64_t writeEpoch = 0; // the frame in which `current` was first written
    std::uint64_t dirtyEpoch = 0; // the frame in which the port last became dirty
    std::uint8_t current = 0;
};

// The cold record of one port.
struct PortSide {
    Loop loops[2];                       // Boxed: the loop; otherwise the rebuilt view
    std::vector<double> floats[2];       // Packed numbers
    std::vector<std::uint64_t> words[2]; // Packed integers, truth values and media ids
};

// The word and kind of a Value that a buffer can keep unboxed; false for the others.
inline bool scalarOf(const Value& value, ScalarKind& kind, std::uint64_t& bits) {
    switch (value.type()) {
    case TypeFloat:
        kind = ScalarKind::Float;
        bits = std::bit_cast<std::uint64_t>(static_cast<double>(value));
        return true;
    case TypeInt:
        kind = ScalarKind::Int;
        bits = static_cast<std::uint64_t>(static_cast<long long>(value));
        return true;
    case TypeBoolean:
        kind = ScalarKind::Bool;
        bits = static_cast<bool>(value) ? 1 : 0;
        return true;
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeModel: {
        const Type type = value.type();
        kind = type == TypeImage   ? ScalarKind::Image
               : type == TypeVideo ? ScalarKind::Video
               : type == TypeSound ? ScalarKind::Sound
                                   : ScalarKind::Model;
        bits = static_cast<unsigned long long>(value);
        return true;
    }
    default:
        return false;
    }
}

inline Value valueOfScalar(ScalarKind kind, std::uint64_t bits) {
    switch (kind) {
    case ScalarKind::Float:
        return Value(std::bit_cast<double>(bits));
    case ScalarKind::Int:
        return Value(static_cast<long long>(bits));
    case ScalarKind::Bool:
        return Value(bits != 0);
    case ScalarKind::Image:
        return Value::Image(bits);
    case ScalarKind::Video:
        return Value::Video(bits);
    case ScalarKind::Sound:
        return Value::Sound(bits);
    case ScalarKind::Model:
        return Value::Model(bits);
    }
    return Value();
}

// Value equality of two words of one kind: floats compare as doubles (-0.0 equals 0.0, NaN nothing).
inline bool scalarsEqual(ScalarKind kind, std::uint64_t a, std::uint64_t b) {
    return kind == ScalarKind::Float ? std::bit_cast<double>(a) == std::bit_cast<double>(b) : a == b;
}

class ExecutionState {
  public:
    ExecutionState();
    ~ExecutionState();
    ExecutionState(ExecutionState&&) noexcept;
    ExecutionState& operator=(ExecutionState&&) noexcept;
    ExecutionState(const ExecutionState&) = delete;
    ExecutionState& operator=(const ExecutionState&) = delete;

    // Stores the loop; marks the port dirty unless an equal loop (same length, equal elements) was stored.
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
    const Loop* storedLoopAt(std::uint32_t slot, std::uint64_t portId) const;
    // The port was written with a different loop, or cleared, or overridden in this frame.
    bool storedDirtyAt(std::uint32_t slot, std::uint64_t portId) const {
        const PortCell* cell = findCellAt(slot, portId);
        return cell != nullptr && cell->dirtyEpoch == epoch_;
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
    // The same into `observed` (its lists replaced), from ports in ascending order, each once.
    void observeValues(std::span<const std::uint64_t> visiblePorts, std::span<const std::uint64_t> fullLoopPorts,
                       std::size_t loopIndex, ObservedValueLists& observed) const;

    // ---- Direct slot access for the evaluator's compiled schedule. `slot` must be a slot of the current
    // port map (the schedule is rebuilt with the map); nothing here checks ids.

    std::uint64_t epoch() const { return epoch_; }
    std::size_t slotCount() const { return cells_.size(); }
    bool dirtyAt(std::uint32_t slot) const { return dirtyEpochs_[slot] == epoch_; }
    // dirtyAt for every slot: the slot's entry equals epoch().
    const std::uint64_t* dirtyEpochs() const { return dirtyEpochs_.data(); }
    // Some slot of the port map is dirty in this frame (dirtyAt holds for one of them).
    bool anySlotDirty() const { return slotDirtyEpoch_ == epoch_; }
    const PortCell& cellAt(std::uint32_t slot) const { return cells_[slot]; }
    // The current buffer of the slot, or null when nothing is stored.
    const PortBuffer* currentAt(std::uint32_t slot) const {
        const PortCell& cell = cells_[slot];
        const PortBuffer& buffer = cell.buffers[cell.current];
        return buffer.held != Held::None ? &buffer : nullptr;
    }
    // The elements of a Packed buffer of the slot: numbers, or words of the other kinds.
    const double* packedFloatsAt(std::uint32_t slot, const PortBuffer& buffer) const {
        return sides_[slot].floats[&buffer - cells_[slot].buffers].data();
    }
    const std::uint64_t* packedWordsAt(std::uint32_t slot, const PortBuffer& buffer) const {
        return sides_[slot].words[&buffer - cells_[slot].buffers].data();
    }
    // The loop of a Boxed buffer of the slot.
    const Loop& boxedAt(std::uint32_t slot, const PortBuffer& buffer) const {
        return sides_[slot].loops[&buffer - cells_[slot].buffers];
    }
    // The element of a stored buffer of the slot, by value (no view is built).
    Value valueAt(std::uint32_t slot, const PortBuffer& buffer, std::size_t index) const;
    // Store `count` numbers, or words of another scalar kind, as the slot's loop (one: Scalar, more:
    // Packed), marking the port dirty unless the stored loop is equal.
    void setFloatsAt(std::uint32_t slot, const double* numbers, std::size_t count);
    // The same for one number, inline for the common single-slice write.
    void setNumberAt(std::uint32_t slot, double number) {
        PortCell& cell = cells_[slot];
        const PortBuffer& stored = cell.buffers[cell.current];
        // A one-element loop of a number is always held as a Scalar.
        const bool unchanged =
            stored.held == Held::Scalar && stored.kind == ScalarKind::Float && stored.number == number;
        PortBuffer& target = beginWrite(cell);
        target.held = Held::Scalar;
        target.kind = ScalarKind::Float;
        target.length = 1;
        target.viewValid = false;
        target.number = number;
        if (!unchanged) {
            markDirtyAt(slot);
        }
    }
    void setWordsAt(std::uint32_t slot, ScalarKind kind, const std::uint64_t* words, std::size_t count);

  private:
    using OverrideTable = std::unordered_map<std::uint64_t, Loop>;
    struct Stray {
        PortCell cell;
        PortSide side;
        bool noted = false; // in touchedStrays_
    };
    // Where a port's records live; `stray` is set for a port outside the map.
    struct Located {
        PortCell* cell = nullptr;
        PortSide* side = nullptr;
        Stray* stray = nullptr;
    };
    struct ConstLocated {
        const PortCell* cell = nullptr;
        const PortSide* side = nullptr;
    };

    std::uint32_t slotOf(std::uint64_t portId) const;
    ConstLocated find(std::uint64_t portId) const;
    ConstLocated findAt(std::uint32_t slot, std::uint64_t portId) const {
        if (slot < cells_.size() && cells_[slot].id == portId) {
            return {&cells_[slot], &sides_[slot]};
        }
        return find(portId);
    }
    const PortCell* findCellAt(std::uint32_t slot, std::uint64_t portId) const {
        return findAt(slot, portId).cell;
    }
    ConstLocated find(const EvalPort& port) const { return findAt(port.slot, port.identifier); }
    Located locate(std::uint64_t portId, bool create);
    Located locateAt(std::uint32_t slot, std::uint64_t portId, bool create) {
        if (slot < cells_.size() && cells_[slot].id == portId) {
            return {&cells_[slot], &sides_[slot], nullptr};
        }
        return locate(portId, create);
    }
    Located locate(const EvalPort& port, bool create) { return locateAt(port.slot, port.identifier, create); }

    // The buffer this frame's writes go to: the first write of a frame flips to the other one.
    PortBuffer& beginWrite(PortCell& cell) {
        if (cell.writeEpoch != epoch_) {
            cell.current ^= 1;
            cell.writeEpoch = epoch_;
        }
        return cell.buffers[cell.current];
    }
    const PortBuffer& previousBuffer(const PortCell& cell) const {
        return cell.buffers[cell.writeEpoch == epoch_ ? cell.current ^ 1 : cell.current];
    }
    void noteStray(const Located& located, std::uint64_t portId);
    void markDirty(const Located& located, std::uint64_t portId);
    void markDirtyAt(std::uint32_t slot) {
        cells_[slot].dirtyEpoch = epoch_;
        dirtyEpochs_[slot] = epoch_;
        slotDirtyEpoch_ = epoch_;
    }
    // Stored now, stored in the previous frame, or dirty.
    bool holdsAnything(const PortCell& cell) const {
        return cell.buffers[cell.current].held != Held::None || previousBuffer(cell).held != Held::None ||
               cell.dirtyEpoch == epoch_;
    }
    // Whether the buffer holds exactly these elements.
    static bool bufferEquals(const PortBuffer& buffer, const PortSide& side, int which, const Value* values,
                             std::size_t count);
    template <class Element>
    void storeScalars(std::uint32_t slot, ScalarKind kind, const Element* elements, std::size_t count);
    void storeValues(const Located& located, std::uint64_t portId, const Value* values, std::size_t count,
                     Loop* movable);
    // The buffer as a Loop: the boxed loop, or the view rebuilt in `side`.
    static const Loop& loopOf(const PortBuffer& buffer, const PortSide& side, int which);
    static Value elementOf(const PortBuffer& buffer, const PortSide& side, int which, std::size_t index);

    const Loop* storedCurrent(const EvalPort& port) const;
    const Loop* storedPrevious(const EvalPort& port) const;
    const Loop& findLoop(const EvalPort& port, bool previousTables, bool usePreviousPortMap) const;
    // isPortDirty by comparing the loops read now and in the previous frame.
    bool isPortDirtySlow(const EvalPort& port) const;

    std::shared_ptr<const PortMap> portMap_;
    std::shared_ptr<const PortMap> previousPortMap_;
    // Indexed by the slots of *portMap_. The cold records are mutable for the rebuilt views.
    std::vector<PortCell> cells_;
    // The cells' dirty epochs again, densely: a frame in which nothing changed reads only these.
    std::vector<std::uint64_t> dirtyEpochs_;
    mutable std::vector<PortSide> sides_;
    // Ports not in the current port map.
    mutable std::unordered_map<std::uint64_t, Stray> strays_;
    // Strays changed since the last swapPrevious, to drop those that hold nothing any more.
    std::vector<std::uint64_t> touchedStrays_;
    std::shared_ptr<const OverrideTable> overrideValues_;
    std::shared_ptr<const OverrideTable> previousOverrideValues_;
    std::uint64_t epoch_ = 1;
    // The frame in which a slot last became dirty.
    std::uint64_t slotDirtyEpoch_ = 0;
    bool graphSameAsLastFrame_ = false;
};

} // namespace kelvo::engine
