#include "Engine/builtins/delay_patches.h"

#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

namespace kelvo::engine {

namespace {

// Subtypes of the Delay's Duration and Style inputs.
constexpr std::uint8_t kSubtypeDuration = 7;
constexpr std::uint8_t kSubtypeEnumeration = 2;

Port makePort(std::uint64_t tag, const char* name, Type type, std::uint8_t subtype, Value defaultValue,
              const PortEditorData& editorData) {
    Port port;
    port.tag = tag;
    port.name = name;
    port.typeInfo.type = type;
    port.typeInfo.subtype = subtype;
    port.defaultValue = std::move(defaultValue);
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

Patch emptyRecord(const char* name) {
    Patch patch;
    patch.name = name;
    patch.connections = Array<Connection>();
    patch.subpatches = Array<Patch>();
    return patch;
}

} // namespace

// ---- Delay 1

std::unique_ptr<IPersistent> DelayOnePatchState::next() const {
    return std::make_unique<DelayOnePatchState>();
}

bool DelayOnePatch::needsEvaluate(const State& state) {
    const auto* previous = static_cast<const DelayOnePatchState*>(state.previousState);
    if (previous != nullptr && previous->inputDirty) {
        return true;
    }
    return state.anyInputDirty();
}

std::unique_ptr<IPersistent> DelayOnePatch::initialState() {
    return std::make_unique<DelayOnePatchState>();
}

void DelayOnePatch::evaluateSlice(State& state) {
    const auto* previous = static_cast<const DelayOnePatchState*>(state.previousState);
    auto* next = static_cast<DelayOnePatchState*>(state.nextState);
    Value input = state.read(kDelayOneInputTag);
    const Value output = previous != nullptr && previous->storedValue ? *previous->storedValue : input;
    if (next != nullptr) {
        next->inputDirty = state.isDirty(kDelayOneInputTag);
        next->storedValue = std::move(input);
    }
    state.write(kDelayOneOutputTag, output);
}

Patch DelayOnePatch::prototypeForPair(Type type, std::uint8_t subtype) {
    Patch patch = emptyRecord("Delay 1");
    const Value defaultValue = Value::defaultValue(type, subtype);
    patch.inputs = Array<Port>(
        std::vector<Port>{makePort(kDelayOneInputTag, "", type, subtype, defaultValue, PortEditorData{})});
    patch.outputs = Array<Port>(
        std::vector<Port>{makePort(kDelayOneOutputTag, "", type, subtype, defaultValue, PortEditorData{})});
    return patch;
}

// ---- Delay

std::unique_ptr<IPersistent> DelayPatchState::next() const {
    return std::make_unique<DelayPatchState>();
}

bool DelayPatch::needsEvaluate(const State& state) {
    if (state.anyInputDirty()) {
        return true;
    }
    const auto* previous = static_cast<const DelayPatchState*>(state.previousState);
    return previous != nullptr && !previous->queue.empty();
}

std::unique_ptr<IPersistent> DelayPatch::initialState() {
    return std::make_unique<DelayPatchState>();
}

bool DelayPatch::shouldDelay(const Value& value, const State& state) {
    const long long style = static_cast<long long>(state.read(kDelayStyleTag));
    if (style == 0) {
        return true;
    }
    const auto* previous = static_cast<const DelayPatchState*>(state.previousState);
    if (previous == nullptr || !previous->lastOutput) {
        return true;
    }
    const Value& last = *previous->lastOutput;
    const Type type = value.type();
    if (type != last.type()) {
        return true;
    }
    if (type != TypeFloat && type != TypeBoolean && type != TypeInt) {
        return true;
    }
    // A NaN on either side compares false, so it does not wait.
    if (style == 1) {
        return static_cast<double>(value) > static_cast<double>(last);
    }
    return static_cast<double>(last) > static_cast<double>(value);
}

std::vector<std::string> DelayPatch::getDelayWhenEnumOptions() {
    return {"Always", "When Increasing", "When Decreasing"};
}

void DelayPatch::evaluateSlice(State& state) {
    const auto* previous = static_cast<const DelayPatchState*>(state.previousState);
    auto* next = static_cast<DelayPatchState*>(state.nextState);
    const double now = state.info().time;

    std::deque<std::pair<double, Value>> pending;
    if (previous != nullptr) {
        pending = previous->queue;
    }
    Value input = state.read(kDelayValueTag);
    Value out = previous != nullptr && previous->lastOutput ? *previous->lastOutput : input;

    if (state.isDirty(kDelayValueTag)) {
        if (shouldDelay(input, state)) {
            if (pending.size() >= kDelayQueueLimit) {
                pending.pop_front();
            }
            pending.emplace_back(now, std::move(input));
        } else {
            pending.clear();
            out = std::move(input);
        }
    }

    if (!pending.empty()) {
        const double duration = static_cast<double>(state.read(kDelayDurationTag));
        // A sum that is not a number is never reached: the entry waits.
        if (now >= pending.front().first + duration) {
            out = std::move(pending.front().second);
            pending.pop_front();
        }
    }

    state.write(kDelayOutputTag, out);
    if (next != nullptr) {
        next->lastOutput = std::move(out);
        next->queue = std::move(pending);
    }
}

Patch DelayPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    Patch patch = emptyRecord("Delay");

    PortEditorData variant;
    variant.isVariant = true;
    PortEditorData styleOptions;
    styleOptions.enumOptions = getDelayWhenEnumOptions();
    patch.inputs = Array<Port>(std::vector<Port>{
        makePort(kDelayValueTag, "Value", type, subtype, Value(), variant),
        makePort(kDelayDurationTag, "Duration", TypeFloat, kSubtypeDuration, Value(1.0), PortEditorData{}),
        makePort(kDelayStyleTag, "Style", TypeInt, kSubtypeEnumeration, Value(0LL), styleOptions),
    });
    patch.outputs = Array<Port>(std::vector<Port>{makePort(
        kDelayOutputTag, "Value", type, subtype, Value::defaultValue(type, subtype), PortEditorData{})});

    PatchEditorData editorData;
    editorData.libraryInfo.hotkeys = {"d"};
    patch.editorData = static_cast<Unstructured::Map>(editorData);
    return patch;
}

template class PatchMultiPrototype<DelayOnePatch>;
template class PatchMultiPrototype<DelayPatch>;

} // namespace kelvo::engine
