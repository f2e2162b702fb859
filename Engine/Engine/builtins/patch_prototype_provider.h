// PatchPrototypeProvider<Kind>: gathers the prototype records of a records-only kind, a class that only
// builds records (the group input and output, the wireless broadcaster and receiver) and has no
// evaluation of its own, so it is never registered as a PatchPrototype.
//
// The provider and its kind form one empty object, as a typed kind and its PatchMultiPrototype do: the
// provider derives from the kind and asks itself for `prototypeByType` of every pair of
// kPrototypePairOrder that `Kind::supports`, in that order. The engine makes one for a moment at start-up
// and registers its records under the Builtin of the kind that evaluates them.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"

#include <vector>

namespace kelvo::engine {

template <class Kind> class PatchPrototypeProvider : private Kind {
  public:
    // New records on every call, in the fixed pair order; a builder's empty result is skipped.
    std::vector<Patch> prototypePatches() { return collectPrototypesByType(static_cast<Kind&>(*this)); }
};

} // namespace kelvo::engine
