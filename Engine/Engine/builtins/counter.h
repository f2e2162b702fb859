// CounterPatch, "Counter": an integer count kept from frame to frame (tag 100). A rising Increase
// (tag 11) adds one, a rising Decrease (tag 12) subtracts one, a rising Jump (tag 13) sets the count to
// Jump to Number (tag 14); Jump wins over both and Increase over Decrease. A positive Maximum Count
// (tag 15) wraps the count into 0 to Maximum Count - 1, also for negative counts, and the wrapped count
// is what is kept. A rise is a true value on a port that changed in this frame (dirtiness is per port).
//
// At the ends of the 64-bit range, with no Maximum Count to wrap it, the count stays where it is rather
// than overflowing: Increase at the largest count and Decrease at the smallest change nothing.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <memory>

namespace kelvo::engine {

class CounterPatchState final : public IPersistent {
  public:
    // A state whose count is 0: every evaluation stores its count there.
    std::unique_ptr<IPersistent> next() const override;

    long long count = 0; // after the last evaluation, already wrapped
};

class CounterPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
