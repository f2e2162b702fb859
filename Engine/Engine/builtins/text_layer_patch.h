// TextLayerPatch: a passive layer showing one block of text, with its font, size, colour, geometry,
// typography and shadow. The render hierarchy takes the shown text from its "Text" input (tag 12).
//
// The text and typography port builders are shared with the text input layer, whose record repeats these
// ports. The typography ports use a sentinel that means "automatic": -10000 for character spacing (an
// integer Value on a float port, as documents store it), 0 for line height and paragraph spacing.

#pragma once

#include "Engine/builtins/layer_patch.h"

namespace kelvo::engine {

// Builtin 7002, "builtin.layer.text"; one record, "Text Layer", with 19 inputs.
class TextLayerPatch : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

// ---- For the text layer kinds' records only.

// Tag 12 "Text", the string "Text".
Port makeTextPort();
// Tag 16 "Font Name" (string subtype 1, a font), "System-Bold".
Port makeFontNamePort();
// Tags 180 "Character Spacing", 181 "Line Height", 182 "Paragraph Spacing", category "Typography".
Port makeCharacterSpacingPort();
Port makeLineHeightPort();
Port makeParagraphSpacingPort();

} // namespace kelvo::engine
