#include "Engine/builtins/loop_patches.h"

#include "Engine/builtins/math_numbers.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/frame_info.h"
#include "Engine/evaluator/patch_state.h"

#include <algorithm>
#include <cstdint>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kCountTag = 1;
constexpr std::uint64_t kIndexTag = 100;
constexpr std::uint8_t kSubtypeLoopIndex = 1; // with TypeInt

} // namespace

bool LoopPatch::loopAware() {
    return true;
}

void LoopPatch::evaluate(State& state) {
    // Reading an int port neither converts nor clamps. A count that no 64-bit integer holds (NaN, a number
    // beyond the range) counts as the most negative integer: no indices.
    const Value count = state.read(kCountTag);
    const Type type = count.type();
    const double number = type == TypeInt || type == TypeBoolean ? 0.0 : static_cast<double>(count);
    const bool representable = number >= -kTwoToThe63 && number < kTwoToThe63;
    const long long integer = representable ? static_cast<long long>(count) : 0;
    const auto length =
        static_cast<std::size_t>(std::clamp<long long>(integer, 0, static_cast<long long>(LoopMaxCount)));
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
    Port index = prototypePort(kIndexTag, "Index", TypeInt, kSubtypeLoopIndex, Value());
    PortEditorData hidden;
    hidden.hiddenValue = true;
    index.editorData = static_cast<Unstructured::Map>(hidden);
    return {prototypeRecord("Loop", {count}, {index})};
}

} // namespace kelvo::engine
