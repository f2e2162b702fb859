// KEShippedLayerPatches: the layer kinds the library ships as patches made of the engine's own kinds,
// because the engine draws no rounded, bordered rectangle or oval layer of its own: "builtin.layer.roundRect"
// and "builtin.layer.ellipse". Each is a group layer (so the engine shows it as a component whose top layer
// stands for it) holding a shape layer fed by a rounded-rectangle or oval outline. Its published ports carry
// the tags of a plain rectangle (Enable 1, Position 2, Size 3, Rotation 4, Pivot 5, Color 6, Opacity 7,
// Scale 13, Anchor 14, the shadow 160 to 163) plus Stroke Color 18 and Stroke Width 20, and for the rounded
// rectangle Corner Radius 25, so that whatever fills a rectangle's ports by tag fills these too.
//
// The outline is drawn about the group's centre: the oval is centred on its position, the rounded
// rectangle starts at its corner, so its corner is the size times (-0.5, -0.5), worked out by a vector
// multiply inside the patch.

#pragma once

#include "Model/KEPatchAndValuesModel.h"

#include <vector>

// The shipped layer patches built from `builtins` (the engine's prototypes); a patch whose parts the
// engine does not offer is left out with a log line.
std::vector<KEPatchAndValuesModelRef> KEShippedLayerPatches(const std::vector<KEPatchAndValuesModelRef>& builtins);
