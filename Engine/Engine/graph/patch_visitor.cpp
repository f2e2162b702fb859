#include "Engine/graph/patch_visitor.h"

#include "Engine/composition.h"

namespace kelvo::engine {

void naiveTraverseComposition(const Composition& composition, PatchVisitor& visitor) {
    const Patch& root = composition.rootPatch();
    for (const Patch& subpatch : root.subpatches) {
        visitor.visitPatch(composition, subpatch);
    }
    for (const Connection& connection : root.connections) {
        visitor.visitConnection(composition, connection);
    }
}

} // namespace kelvo::engine
