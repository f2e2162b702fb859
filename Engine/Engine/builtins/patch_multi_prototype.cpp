#include "Engine/builtins/patch_multi_prototype.h"

#include "Engine/evaluator/patch_state.h"

namespace kelvo::engine {

std::uint8_t typedPortSlot(const PatchPrototype::State& state, SubtypeFallback fallback) {
    Type type = TypeFloat;
    std::uint8_t subtype = SubtypeNone;
    state.typedPort(type, subtype);
    return evaluationSlot(type, subtype, fallback);
}

} // namespace kelvo::engine
