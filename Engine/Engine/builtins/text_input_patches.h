// The text field kinds. TextInputLayerPatch ("Text Input", Builtin 7010) is a layer that also runs the
// editing cycle of a text field: it keeps the field's text, takes and gives up the keyboard focus on its
// Begin Editing and End Editing pulses, tells renderers through the evaluator's text input status which
// field is focused with what text and keyboard, takes what the user types from the renderers' text input,
// and reports the text, whether it is being edited and each press of Enter. TextInputInfoPatch ("Text
// Input Info", Builtin 7107) reports whether any field holds the focus, and its keyboard type.
//
// The focus is one per universe: one patch id and loop index (a looped field is one field per slice).
// Within one frame the first field to ask gets it; in a later frame any field may take it. A renderer's
// edit is taken only by the focused slice of the layer it names, and only when its sequence number is
// above the frame in which the field last set or took its text, so an edit is taken once and an edit
// older than a Set Text is stale. Enter keeps the text and does not end editing by itself.
//
// The text follows the Text input until the field first owns it (a Set Text pulse, a granted focus or a
// taken edit); from then on only Set Text brings the input's text in.

#pragma once

#include "Engine/builtins/layer_patch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {

inline constexpr std::uint64_t kTextInputTextTag = 12;
inline constexpr std::uint64_t kTextInputBeginEditingTag = 301;
inline constexpr std::uint64_t kTextInputEndEditingTag = 302;
inline constexpr std::uint64_t kTextInputSetTextTag = 303;
inline constexpr std::uint64_t kTextInputKeyboardTypeTag = 304;
inline constexpr std::uint64_t kTextInputEditingTag = 1000;
inline constexpr std::uint64_t kTextInputTextOutputTag = 1001;
inline constexpr std::uint64_t kTextInputEnterPressedTag = 1002;

inline constexpr std::uint64_t kTextInputInfoEditingTag = 1001;
inline constexpr std::uint64_t kTextInputInfoKeyboardTypeTag = 1002;

// One field (one loop slice of one text input).
class TextInputState final : public IPersistent {
  public:
    // A full copy.
    std::unique_ptr<IPersistent> next() const override;

    std::string text;           // the field's text, written to the Text output at every evaluation
    std::int64_t textFrame = 0; // the frame in which the field last set or took its text
    bool textOwned = false;     // the text no longer follows the Text input; never cleared
};

class TextInputLayerPatch final : public LayerPatch {
  public:
    // When an input changed, while the slice holds the focus, and in the frame after the focus moved.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
    std::unique_ptr<IPersistent> initialState() override;
};

class TextInputInfoPatch final : public PatchPrototype {
  public:
    // In the frame after the focus moved.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
