// Typed access to the persistent states of the slice being evaluated, for kinds with memory.
//
// The evaluator hands a kind back the states its own initialState() and next() made, so the casts
// succeed in practice; they are checked all the same, and a missing or foreign previous state reads as
// the kind's initial one rather than crashing.

#pragma once

#include "Engine/evaluator/patch_state.h"

namespace kelvo::engine {

// The state the slice's last evaluation filled, or a default-constructed S.
template <class S> const S& previousStateOf(const PatchPrototype::State& state) {
    static const S initial;
    const auto* previous = dynamic_cast<const S*>(state.previousState);
    return previous != nullptr ? *previous : initial;
}

// The state this evaluation fills; null when the evaluator keeps none.
template <class S> S* nextStateOf(PatchPrototype::State& state) {
    return dynamic_cast<S*>(state.nextState);
}

} // namespace kelvo::engine
