// RandomPatch, "Random": a pseudo-random number between Start Value (tag 2) and End Value (tag 3),
// written to tag 10, drawn anew on each rising edge of the "Randomize" pulse (tag 1) and once when the
// evaluator first meets the patch; in between the output holds.
//
// The one object of the kind owns the engine's generator (32-bit Mersenne Twister, seeded once from
// /dev/urandom), so every random patch of the engine, in every universe and slice, draws from one
// sequence, two generator outputs per draw. The generator has no lock: the engine's serial queue is what
// keeps draws from overlapping.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>
#include <random>

namespace kelvo::engine {

class RandomPatch final : public PatchPrototype {
  public:
    // Seeded from one 32-bit number of /dev/urandom (from the clock when no random device can be read).
    RandomPatch();
    // Seeded with `seed`, so that a sequence can be repeated.
    explicit RandomPatch(std::uint32_t seed);

    // Only a rising edge of "Randomize" in the slice.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;

  private:
    std::mt19937 generator_;
};

} // namespace kelvo::engine
