// PatchVisitor: a walk over the direct contents of a composition's root, its subpatches and then its
// connections. The system provides no visitor of its own; callers implement one.

#pragma once

#include "Base/patch.h"

namespace kelvo::engine {

class Composition;

class PatchVisitor {
  public:
    virtual ~PatchVisitor() = default;
    virtual void visitPatch(const Composition& composition, const Patch& patch) = 0;
    virtual void visitConnection(const Composition& composition, const Connection& connection) = 0;
};

// visitPatch for each direct subpatch of the root, in order, then visitConnection for each connection of
// the root. Neither the root itself nor anything deeper is visited.
void naiveTraverseComposition(const Composition& composition, PatchVisitor& visitor);

} // namespace kelvo::engine
