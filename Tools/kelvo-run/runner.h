// One run of kelvo-run as its command line asks: the composition stepped frame by frame in an engine of its
// own, each frame's values, layers and drawing written as soon as the frame is stepped, so that a long
// run needs no memory per frame beyond its frame time.

#pragma once

#include "command_line.h"

namespace kelvo::run {

// The exit statuses.
inline constexpr int kExitDone = 0;
// An output could not be written, or the run failed after the composition was loaded.
inline constexpr int kExitRunFailed = 1;
inline constexpr int kExitUsage = 2;
// The composition could not be opened or loaded.
inline constexpr int kExitNotLoaded = 3;

// Runs `options` and returns the exit status; why it failed goes to standard error. Data go to the files
// the options name; while one of them is standard output, the engine's lines and the timing go to
// standard error. Throws nothing.
int runComposition(const RunOptions& options) noexcept;

} // namespace kelvo::run
