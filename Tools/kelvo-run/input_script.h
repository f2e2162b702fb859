// The scripted renderer input of `kelvo-run --input FILE`: what a renderer would send as its UpdateInput
// requests, written down frame by frame.
//
// One JSON object a line, {"frame": F, "input": {...}}: F counts the stepped frames from 0, and "input"
// holds fields of the renderer's update-input record by their names, each nested record by its own field
// names, vectors as arrays of numbers and an absent optional as null. A field left out keeps the value of a
// freshly made record, so {} is a renderer with no touches, keys or buttons. Blank lines are skipped; a
// later line for the same frame replaces an earlier one. Anything else (bad JSON, an unknown field, a
// value of the wrong kind or out of range) refuses the whole script with the line and the field named.

#pragma once

#include "Outcome/KEError.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kelvo::engine {
struct WireRendererUpdateInputRequest;
}

namespace kelvo::run {

// By frame; each is sent right before the Step of its frame.
using ScriptedInputs = std::map<std::uint64_t, engine::WireRendererUpdateInputRequest>;

// The largest script read, and the most list entries (touches, trackpad touches, hovers, their layer ids,
// keys and faces) it may hold in all: parsed, each entry takes some hundred bytes however short its text.
inline constexpr std::uint64_t kMaxInputScriptBytes = 4'000'000;
inline constexpr std::size_t kMaxInputScriptEntries = 100'000;

// The script's lines; on failure the message is "line N: ..." (lines count from 1).
[[nodiscard]] KEResult<ScriptedInputs> parseInputScript(std::string_view text);
// The same for a file: a regular file (a link to one is followed) of at most kMaxInputScriptBytes. A file
// that cannot be read fails with the system's reason; a pipe, a device or a larger file is refused unread.
[[nodiscard]] KEResult<ScriptedInputs> readInputScript(const std::string& path);

} // namespace kelvo::run
