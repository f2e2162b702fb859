// Limits of a document that the editor and the engine must agree on.

#pragma once

#include <cstddef>

namespace kelvo::wire {

// The largest graph text a document may have. The editor sends the graph whole to the engine in one message,
// which also carries the paths of the resource files and may be at most kMaxMessageBytes (codec.h): a
// larger graph would be dropped by the channel without a word, so both the editor's document reader and
// the engine's refuse it with one message instead.
inline constexpr std::size_t kMaxGraphBytes = std::size_t{240} << 20;

} // namespace kelvo::wire
