// The colour patches: a colour (a vec4 of red, green, blue and alpha, nominally 0 to 1) from and to its
// parts. "RGB Color" (ColorFromRGB) and "Color to RGB" (ColorToRGB) pass the four components through;
// "HSL Color" (ColorFromHSL) and "Color to HSL" (ColorToHSL) convert hue, saturation and lightness (all 0
// to 1, a hue of 1 being a full turn) with alpha passed through; "Hex Color" (ColorFromHex) reads three,
// six or eight hexadecimal digits after an optional "#", and "Color to Hex" (ColorToHex) writes "#RRGGBB".
//
// Nothing is clamped except the channels of the hexadecimal text: components outside 0 to 1 go in and
// come out as they are. Text that is no hexadecimal colour gives opaque black. None keeps state.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

namespace kelvo::engine {

class ColorFromRGB final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ColorToRGB final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ColorFromHSL final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ColorToHSL final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ColorFromHex final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ColorToHex final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
