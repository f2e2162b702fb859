#include "Engine/builtins/logic_patches.h"

namespace kelvo::engine {

template class PatchMultiPrototype<MathPatch<or_op>>;
template class PatchMultiPrototype<MathPatch<and_op>>;
template class PatchMultiPrototype<MathPatchUnary<not_op>>;
template class MathPatch<or_op>;
template class MathPatch<and_op>;
template class MathPatchUnary<not_op>;

} // namespace kelvo::engine
