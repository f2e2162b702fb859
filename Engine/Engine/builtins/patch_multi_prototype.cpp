#include "Engine/builtins/patch_multi_prototype.h"

#include "Engine/evaluator/patch_state.h"

namespace kelvo::engine {

std::uint8_t typedPortSlot(const PatchPrototype::State& state, SubtypeFallback fallback) {
    const MutableArray<EvalPort>& inputs = state.patch.inputs;
    if (inputs.size() == 0) {
        return evaluationSlot(TypeFloat, SubtypeNone, fallback);
    }
    const TypeInfo& typeInfo = inputs[inputs.size() - 1].typeInfo;
    return evaluationSlot(typeInfo.type, typeInfo.subtype, fallback);
}

} // namespace kelvo::engine
