// KEShippedMediaPatches: the constant patches that media put into the graph become: "builtin.image",
// "builtin.video" and "builtin.sound". The engine has no constant media kind of its own, so each is the
// engine's pass-through of that value type under the library's own prototype and name: its input holds the
// resource and its output gives it on unchanged. Hidden in the patch picker (as the data file is): they
// come from dropped, pasted or picked files, not from the library.

#pragma once

#include "Model/KEPatchAndValuesModel.h"

#include <vector>

// The shipped media patches built from `builtins` (the engine's prototypes); a kind whose pass-through the
// engine does not offer is left out with a log line.
std::vector<KEPatchAndValuesModelRef> KEShippedMediaPatches(const std::vector<KEPatchAndValuesModelRef>& builtins);
