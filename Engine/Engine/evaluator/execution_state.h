// ExecutionState: the values of every port of one universe, this frame's and the previous frame's, the
// override values the editor puts on single ports, and which ports changed since the last frame.
//
// A port holds a loop (one Value per loop slice). An input reads the loop of the port its link points
// at (`readsFrom`), or its own when unlinked; override values win over anything for that very port only;
// a port whose source never wrote anything reads the source's own default loop.
//
// Layout: the evaluator reads these tables for every port of every patch in every frame, so they are
// dense arrays indexed by the port map's slots, re-keyed only when the port map changes. Each slot has a
// hot record of 32 bytes (PortCell) holding two buffers, the latest loop written and the previous frame's;
// the frame of the latest write, the frame of the last change and the port's id lie in dense arrays
// beside it, and a cold record (PortSide) is made only for a slot that needs one. A buffer holds its loop
// in one of three forms:
//   - Scalar: one number, integer, truth value or media id, inline in the hot record;
//   - Packed: a loop of one of those kinds in the cold record, as doubles for numbers and as 64-bit
//     words for the others;
//   - Boxed: any other loop, as a Loop (vectors, matrices, texts, paths, trees, mixed kinds).
// Readers that want a `const Loop&` get the boxed loop, or for the other two forms a Loop rebuilt once in
// the cold record and kept until the buffer is written again (hence `mutable`). The cold record has two
// places; a buffer that uses one (Packed, Boxed or with a rebuilt view) names it in `side`, and the two
// buffers of a cell never use the same place.
//
// Frames are counted by an epoch. A cell whose write epoch is older than the current epoch was not
// written in this frame, so its previous loop is its current one; the first write of a frame copies
// `current` into `previous`, which keeps the previous frame's loop intact. The end of a frame is an
// increment of the epoch: no list of written ports, no copy. A dirty epoch equal to the epoch marks a
// port written with a different loop, cleared or overridden in this frame. Ids that are not in the port
// map (values set from the editor for ports not in the graph) live in a small hash table beside the arrays.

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
    std::uint8_t side = 0;               // the cold record's place it uses, when it uses one

    // A one-number loop, built whole so that a write is two stores.
    static PortBuffer ofNumber(double value) {
        PortBuffer buffer;
        buffer.number = value;
        buffer.length = 1;
        buffer.held = Held::Scalar;
        return buffer;
    }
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
    // Its elements or its view lie in the cold record, at `side`.
    bool usesSide() const { return viewValid || held == Held::Packed || held == Held::Boxed; }
};
static_assert(sizeof(PortBuffer) == 16);

// The hot record of one port.
struct alignas(32) PortCell {
    PortBuffer current;  // the latest loop written
    PortBuffer previous; // the previous frame's loop, while the port was written in this frame
};
static_assert(sizeof(PortCell) == 32);

// The cold record of one port: two places, each for one buffer.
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
        const ConstLocated located = findAt(slot, portId);
        return located.cell != nullptr && *located.dirtyEpoch == epoch_;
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
    void observeValues(std::span<const std::uint64_t> visiblePorts,
                       std::span<const std::uint64_t> fullLoopPorts, std::size_t loopIndex,
                       ObservedValueLists& observed) const;

    // ---- Direct slot access for the evaluator's compiled schedule. `slot` must be a slot of the current
    // port map (the schedule is rebuilt with the map); nothing here checks ids.

    std::uint64_t epoch() const { return epoch_; }
    std::size_t slotCount() const { return cells_.size(); }
    bool dirtyAt(std::uint32_t slot) const { return dirtyEpochs_[slot] == epoch_; }
    // dirtyAt for every slot: the slot's entry equals epoch().
    const std::uint64_t* dirtyEpochs() const { return dirtyEpochs_.data(); }
    // Some slot of the port map is dirty in this frame (dirtyAt holds for one of them).
    bool anySlotDirty() const { return slotDirtyEpoch_ == epoch_; }
    // For what is derived from the values and kept across frames: the epoch in which some slot of the
    // port map last became dirty; the slot whose dirty epoch a read of the port (getLoop) follows, npos
    // when that source lies outside the port map; and a count that grows whenever the overrides are
    // replaced (getLoop reads them first, and dropping one marks nothing dirty).
    std::uint64_t lastSlotDirtyEpoch() const { return slotDirtyEpoch_; }
    std::uint32_t readSlotOf(const EvalPort& port) const {
        const EvalPort& source = port.readsFrom != nullptr ? *port.readsFrom : port;
        return source.slot < ids_.size() && ids_[source.slot] == source.identifier
                   ? source.slot
                   : slotOf(source.identifier);
    }
    std::uint64_t overridesVersion() const { return overridesVersion_; }
    const PortCell& cellAt(std::uint32_t slot) const { return cells_[slot]; }
    // The current buffer of the slot, or null when nothing is stored.
    const PortBuffer* currentAt(std::uint32_t slot) const {
        const PortBuffer& buffer = cells_[slot].current;
        return buffer.held != Held::None ? &buffer : nullptr;
    }
    // The elements of a Packed buffer of the slot: numbers, or words of the other kinds.
    const double* packedFloatsAt(std::uint32_t slot, const PortBuffer& buffer) const {
        return sides_[slot]->floats[buffer.side].data();
    }
    const std::uint64_t* packedWordsAt(std::uint32_t slot, const PortBuffer& buffer) const {
        return sides_[slot]->words[buffer.side].data();
    }
    // The loop of a Boxed buffer of the slot.
    const Loop& boxedAt(std::uint32_t slot, const PortBuffer& buffer) const {
        return sides_[slot]->loops[buffer.side];
    }
    // The element of a stored buffer of the slot, by value (no view is built).
    Value valueAt(std::uint32_t slot, const PortBuffer& buffer, std::size_t index) const;
    // Store `count` numbers, or words of another scalar kind, as the slot's loop (one: Scalar, more:
    // Packed), marking the port dirty unless the stored loop is equal.
    void setFloatsAt(std::uint32_t slot, const double* numbers, std::size_t count);
    // The same for one number, inline for the common single-slice write.
    void setNumberAt(std::uint32_t slot, double number) {
        if (storeNumber(cells_[slot], writeEpochs_[slot], epoch_, number)) {
            markDirtyAt(slot);
        }
    }
    void setWordsAt(std::uint32_t slot, ScalarKind kind, const std::uint64_t* words, std::size_t count);

    // Reads, dirtyAt and setNumberAt for a run of single-number writes, with the slot arrays and the
    // epoch held in locals, so that a write does not make the next read load them again. The state notes
    // that a slot became dirty (anySlotDirty) when the writer ends; nothing else may use the state while
    // the writer lives.
    class NumberWriter {
      public:
        explicit NumberWriter(ExecutionState& state)
            : state_(state), cells_(state.cells_.data()), writeEpochs_(state.writeEpochs_.data()),
              dirtyEpochs_(state.dirtyEpochs_.data()), epoch_(state.epoch_), anyDirty_(state.anySlotDirty()) {
        }
        ~NumberWriter() {
            if (anyDirty_) {
                state_.slotDirtyEpoch_ = epoch_;
            }
        }
        NumberWriter(const NumberWriter&) = delete;
        NumberWriter& operator=(const NumberWriter&) = delete;

        bool anySlotDirty() const { return anyDirty_; }
        bool dirtyAt(std::uint32_t slot) const { return dirtyEpochs_[slot] == epoch_; }
        // The current buffer of the slot, holding nothing (Held::None) when nothing is stored.
        const PortBuffer& bufferAt(std::uint32_t slot) const { return cells_[slot].current; }
        void setNumberAt(std::uint32_t slot, double number) {
            if (storeNumber(cells_[slot], writeEpochs_[slot], epoch_, number)) {
                dirtyEpochs_[slot] = epoch_;
                anyDirty_ = true;
            }
        }

      private:
        ExecutionState& state_;
        PortCell* const cells_;
        std::uint64_t* const writeEpochs_;
        std::uint64_t* const dirtyEpochs_;
        const std::uint64_t epoch_;
        bool anyDirty_;
    };

  private:
    using OverrideTable = std::unordered_map<std::uint64_t, Loop>;
    // The records of a port outside the map.
    struct Stray {
        PortCell cell;
        std::uint64_t writeEpoch = 0;
        std::uint64_t dirtyEpoch = 0;
        std::unique_ptr<PortSide> side;
        bool noted = false; // in touchedStrays_
    };
    // Where a port's records live; `stray` is set for a port outside the map. The cold record is made
    // when first needed, through `side`.
    struct Located {
        PortCell* cell = nullptr;
        std::uint64_t* writeEpoch = nullptr;
        std::uint64_t* dirtyEpoch = nullptr;
        std::unique_ptr<PortSide>* side = nullptr;
        Stray* stray = nullptr;
    };
    struct ConstLocated {
        const PortCell* cell = nullptr;
        const std::uint64_t* writeEpoch = nullptr;
        const std::uint64_t* dirtyEpoch = nullptr;
        std::unique_ptr<PortSide>* side = nullptr; // the cold records are the state's mutable part
    };

    std::uint32_t slotOf(std::uint64_t portId) const;
    ConstLocated atSlot(std::uint32_t slot) const {
        return {&cells_[slot], &writeEpochs_[slot], &dirtyEpochs_[slot], &sides_[slot]};
    }
    static ConstLocated ofStray(const Stray& stray) {
        return {&stray.cell, &stray.writeEpoch, &stray.dirtyEpoch, &const_cast<Stray&>(stray).side};
    }
    Located atSlot(std::uint32_t slot) {
        return {&cells_[slot], &writeEpochs_[slot], &dirtyEpochs_[slot], &sides_[slot], nullptr};
    }
    static Located ofStray(Stray& stray) {
        return {&stray.cell, &stray.writeEpoch, &stray.dirtyEpoch, &stray.side, &stray};
    }
    ConstLocated find(std::uint64_t portId) const;
    ConstLocated findAt(std::uint32_t slot, std::uint64_t portId) const {
        if (slot < ids_.size() && ids_[slot] == portId) {
            return atSlot(slot);
        }
        return find(portId);
    }
    ConstLocated find(const EvalPort& port) const { return findAt(port.slot, port.identifier); }
    Located locate(std::uint64_t portId, bool create);
    Located locateAt(std::uint32_t slot, std::uint64_t portId, bool create) {
        if (slot < ids_.size() && ids_[slot] == portId) {
            return atSlot(slot);
        }
        return locate(portId, create);
    }
    Located locate(const EvalPort& port, bool create) { return locateAt(port.slot, port.identifier, create); }

    // The buffer this frame's writes go to: the first write of a frame keeps the previous frame's loop.
    static PortBuffer& beginWrite(PortCell& cell, std::uint64_t& writeEpoch, std::uint64_t epoch) {
        if (writeEpoch != epoch) {
            cell.previous = cell.current;
            writeEpoch = epoch;
        }
        return cell.current;
    }
    PortBuffer& beginWrite(const Located& located) {
        return beginWrite(*located.cell, *located.writeEpoch, epoch_);
    }
    // The cold record's place for the current buffer, which begins to use it: its own when the
    // previous buffer does not use that one.
    static std::uint8_t sideForCurrent(const PortCell& cell) {
        return cell.previous.usesSide() ? static_cast<std::uint8_t>(cell.previous.side ^ 1)
                                        : cell.current.side;
    }
    // Writes one number as the cell's loop in the frame `epoch`; true when the stored loop was not equal
    // (the caller marks the port dirty).
    static bool storeNumber(PortCell& cell, std::uint64_t& writeEpoch, std::uint64_t epoch, double number) {
        const PortBuffer& stored = cell.current;
        // A one-element loop of a number is always held as a Scalar.
        const bool unchanged =
            stored.held == Held::Scalar && stored.kind == ScalarKind::Float && stored.number == number;
        beginWrite(cell, writeEpoch, epoch) = PortBuffer::ofNumber(number);
        return !unchanged;
    }
    const PortBuffer& previousBuffer(const PortCell& cell, std::uint64_t writeEpoch) const {
        return writeEpoch == epoch_ ? cell.previous : cell.current;
    }
    void noteStray(const Located& located, std::uint64_t portId);
    void markDirty(const Located& located);
    void markDirtyAt(std::uint32_t slot) {
        dirtyEpochs_[slot] = epoch_;
        slotDirtyEpoch_ = epoch_;
    }
    // Stored now, stored in the previous frame, or dirty.
    bool holdsAnything(const PortCell& cell, std::uint64_t writeEpoch, std::uint64_t dirtyEpoch) const {
        return cell.current.held != Held::None || previousBuffer(cell, writeEpoch).held != Held::None ||
               dirtyEpoch == epoch_;
    }
    // Whether the buffer holds exactly these elements.
    static bool bufferEquals(const PortBuffer& buffer, const PortSide* side, const Value* values,
                             std::size_t count);
    template <class Element>
    void storeScalars(std::uint32_t slot, ScalarKind kind, const Element* elements, std::size_t count);
    void storeValues(const Located& located, std::uint64_t portId, const Value* values, std::size_t count,
                     Loop* movable);
    // The buffer (of `cell`) as a Loop: the boxed loop, or the view rebuilt in the cold record.
    static const Loop& loopOf(const PortCell& cell, const PortBuffer& buffer,
                              std::unique_ptr<PortSide>& side);
    static Value elementOf(const PortBuffer& buffer, const PortSide* side, std::size_t index);

    const Loop* storedCurrent(const EvalPort& port) const;
    const Loop* storedPrevious(const EvalPort& port) const;
    const Loop& findLoop(const EvalPort& port, bool previousTables, bool usePreviousPortMap) const;
    // isPortDirty by comparing the loops read now and in the previous frame.
    bool isPortDirtySlow(const EvalPort& port) const;

    std::shared_ptr<const PortMap> portMap_;
    std::shared_ptr<const PortMap> previousPortMap_;
    // Indexed by the slots of *portMap_.
    std::vector<PortCell> cells_;
    // The frame of each cell's latest write.
    std::vector<std::uint64_t> writeEpochs_;
    // The frame in which each port last became dirty: a frame in which nothing changed reads only these.
    std::vector<std::uint64_t> dirtyEpochs_;
    // The id of the port map's port of each slot.
    std::vector<std::uint64_t> ids_;
    // The cold records, made when first needed; mutable for the rebuilt views.
    mutable std::vector<std::unique_ptr<PortSide>> sides_;
    // Ports not in the current port map.
    mutable std::unordered_map<std::uint64_t, Stray> strays_;
    // Strays changed since the last swapPrevious, to drop those that hold nothing any more.
    std::vector<std::uint64_t> touchedStrays_;
    std::shared_ptr<const OverrideTable> overrideValues_;
    std::shared_ptr<const OverrideTable> previousOverrideValues_;
    std::uint64_t epoch_ = 1;
    // The frame in which a slot last became dirty.
    std::uint64_t slotDirtyEpoch_ = 0;
    std::uint64_t overridesVersion_ = 0;
    bool graphSameAsLastFrame_ = false;
};

} // namespace kelvo::engine
