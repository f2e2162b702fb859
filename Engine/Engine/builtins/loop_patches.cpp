#include "Engine/builtins/loop_patches.h"

#include "Engine/builtins/math_numbers.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/frame_info.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"
#include "Base/value_budget.h"

#include <algorithm>
#include <cstdint>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kSubtypeLoopIndex = 1; // with TypeInt

// Loop
constexpr std::uint64_t kCountTag = 1;
constexpr std::uint64_t kIndexTag = 100;

// Loop Count
constexpr std::uint64_t kCountedLoopTag = 100;
constexpr std::uint64_t kCountOutputTag = 1000;

// Loop Over Array
constexpr std::uint64_t kArrayTag = 1;
constexpr std::uint64_t kItemsTag = 100;
constexpr std::uint64_t kItemIndexTag = 101;

// Any
constexpr std::uint64_t kAnyLoopTag = 100;
constexpr std::uint64_t kGroupingTag = 110;
constexpr std::uint64_t kAnyOutputTag = 1000;

Port withHiddenValue(Port port) {
    PortEditorData editorData;
    editorData.hiddenValue = true;
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

// A 64-bit integer cut to its low 32 bits, read as signed.
std::int32_t low32(std::uint64_t bits) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

} // namespace

long long loopInteger(const Value& value) {
    switch (value.type()) {
    case TypeFloat:
    case TypeVec2:
    case TypeVec3:
    case TypeVec4:
    case TypeString: // a text that reads as no number gives 1 or 0 as a double too
        return truncateOrMostNegative(static_cast<double>(value));
    case TypeUnstructured:
        if (value.asTree()->type() == Unstructured::Type::FLOAT) {
            return truncateOrMostNegative(static_cast<double>(value));
        }
        return static_cast<long long>(value);
    default:
        return static_cast<long long>(value);
    }
}

// ---- Loop

bool LoopPatch::loopAware() {
    return true;
}

void LoopPatch::evaluate(State& state) {
    // Reading an int port neither converts nor clamps; the clamp below alone bounds the loop.
    const long long count = loopInteger(state.read(kCountTag));
    const auto length =
        static_cast<std::size_t>(std::clamp<long long>(count, 0, static_cast<long long>(LoopMaxCount)));
    std::vector<Value> indices;
    indices.reserve(length);
    for (std::size_t index = 0; index < length; ++index) {
        indices.emplace_back(static_cast<long long>(index));
    }
    state.writeLoop(kIndexTag, std::move(indices));
}

std::vector<Patch> LoopPatch::prototypePatches() {
    Port count = prototypePort(kCountTag, "Count", TypeInt, SubtypeNone, Value(5LL));
    count.typeInfo.minimumValue = Value(0LL);
    count.typeInfo.maximumValue = Value(static_cast<long long>(LoopMaxCount));
    Port index = withHiddenValue(prototypePort(kIndexTag, "Index", TypeInt, kSubtypeLoopIndex, Value()));
    return {prototypeRecord("Loop", {count}, {index})};
}

// ---- Loop Count

bool LoopCountPatch::loopAware() {
    return true;
}

void LoopCountPatch::evaluate(State& state) {
    const std::size_t length = state.readLoop(kCountedLoopTag).size();
    state.write(kCountOutputTag, Value(static_cast<long long>(length)));
}

std::vector<Patch> LoopCountPatch::prototypePatches() {
    Port loop = withHiddenValue(prototypePort(kCountedLoopTag, "Loop", TypeInt, SubtypeNone, Value(0LL)));
    Port count = prototypePort(kCountOutputTag, "", TypeInt, SubtypeNone, Value(0LL));
    return {prototypeRecord("Loop Count", {loop}, {count})};
}

// ---- Loop Over Array

bool ArrayToLoopPatch::loopAware() {
    return true;
}

void ArrayToLoopPatch::evaluate(State& state) {
    std::vector<Value> items;
    std::vector<Value> indices;
    // The items copy their trees, so they stop where the copies would go past the nodes one output may
    // hold over its slices (each item weighs one node at least, so that also keeps the loop short).
    std::uint64_t weight = 0;
    bool full = false;
    // Only an unstructured Value can hold an array; every other kind's tree form is none.
    for (const Value& value : state.readLoop(kArrayTag)) {
        const Unstructured* tree = value.asTree();
        const Unstructured::Array* array = tree != nullptr ? tree->arrayPtr() : nullptr;
        if (array == nullptr || full) {
            continue;
        }
        items.reserve(std::min<std::size_t>(items.size() + array->size(), kValueMaxTreeNodes));
        indices.reserve(std::min<std::size_t>(indices.size() + array->size(), kValueMaxTreeNodes));
        for (std::size_t at = 0; at < array->size(); ++at) {
            weight += (*array)[at].nodeCount();
            if (weight > kValueMaxTreeNodes) {
                state.logCutToBudget(BudgetExcess::OutputNodes);
                full = true;
                break;
            }
            items.emplace_back((*array)[at]);
            indices.emplace_back(static_cast<long long>(at));
        }
    }
    state.writeLoop(kItemsTag, std::move(items));
    state.writeLoop(kItemIndexTag, std::move(indices));
}

std::vector<Patch> ArrayToLoopPatch::prototypePatches() {
    Port array =
        prototypePort(kArrayTag, "Array", TypeUnstructured, SubtypeNone, Value(Unstructured::Array{}));
    // The Index port's default is the undefined tree, although the port is an int port.
    Port index = prototypePort(kItemIndexTag, "Index", TypeInt, kSubtypeLoopIndex, Value(Unstructured()));
    Port items = prototypePort(kItemsTag, "Items", TypeUnstructured, SubtypeNone, Value(Unstructured()));
    return {prototypeRecord("Loop Over Array", {array}, {index, items})};
}

// ---- Any

bool LoopAnyPatch::loopAware() {
    return true;
}

void LoopAnyPatch::evaluate(State& state) {
    const std::vector<Value>& loop = state.readLoop(kAnyLoopTag);
    const std::vector<Value>& grouping = state.readLoop(kGroupingTag);
    // Positions are 32-bit, as documents made elsewhere expect: a group's end p + count is cut to 32 bits,
    // so a count past that range wraps to an end at or before the group's start, and the group is empty.
    const std::uint64_t length = loop.size();
    const std::int32_t loopEnd = low32(length);
    std::vector<Value> result;
    result.reserve(std::min(grouping.size(), loop.size()));
    std::int32_t position = 0;
    for (const Value& size : grouping) {
        if (static_cast<std::uint64_t>(position) >= length) {
            break;
        }
        const long long count = loopInteger(size);
        const std::int32_t end =
            count == -1 ? loopEnd
                        : low32(static_cast<std::uint64_t>(position) + static_cast<std::uint64_t>(count));
        bool any = false;
        while (position < end && static_cast<std::uint64_t>(position) < length) {
            if (static_cast<bool>(loop[static_cast<std::size_t>(position)])) {
                any = true;
                position = end; // the rest of the group is skipped
                break;
            }
            ++position;
        }
        result.emplace_back(any);
    }
    state.writeLoop(kAnyOutputTag, std::move(result));
}

std::vector<Patch> LoopAnyPatch::prototypePatches() {
    Port loop = prototypePort(kAnyLoopTag, "Loop", TypeBoolean, SubtypeNone, Value(false));
    Port grouping = prototypePort(kGroupingTag, "Grouping", TypeInt, SubtypeNone, Value(-1LL));
    Port any = prototypePort(kAnyOutputTag, "", TypeBoolean, SubtypeNone, Value(false));
    return {prototypeRecord("Any", {loop, grouping}, {any})};
}

} // namespace kelvo::engine
