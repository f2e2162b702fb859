// "Text Length" (TextLengthPatch) and "Trim Text" (TextSubstringPatch) count and cut text in UTF-16 code
// units, as the editor and renderers count characters: a character outside the Basic Multilingual Plane
// (an emoji, say) takes two units, every other character one. Engine strings hold UTF-8, so each
// evaluation decodes its text; bytes that are not valid UTF-8 count as an empty text.
//
// Trim Text clips its range to the text, and negative positions and lengths count as 0. A range that
// cuts a two-unit character in half keeps the half as U+FFFD, so the result is always valid UTF-8 and has
// as many units as the range.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/utf8.h"

#include <string_view>

namespace kelvo::engine {

class TextLengthPatch final : public PatchPrototype {
  public:
    // Text (tag 11) in, its length in UTF-16 units (tag 12) out.
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class TextSubstringPatch final : public PatchPrototype {
  public:
    // Text (tag 10), Position (11) and Length (12) in, the units of that range (tag 100) out.
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
