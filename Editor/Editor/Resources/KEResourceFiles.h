// File helpers of the resource code: bounded reads of regular files, atomic writes, the MD5 digest of live
// files, and the content checks that a file must pass before it becomes (or stays) a resource of its kind.

#pragma once

#include "Model/KEImage.h"
#include "Model/KEResourceInfo.h"

#include "Outcome/KEError.h"

#include <array>
#include <cstdint>
#include <string>

class KDocumentInputStream;

// The largest resource file read into memory or copied into a cache folder.
inline constexpr std::uint64_t kKEMaxResourceFileBytes = 4ull << 30;

inline constexpr const char* KEResourceErrorDomain = "com.orvanta.Kelvo.resources";

KEError KEResourceError(std::string message, std::string recoverySuggestion = {});

// True when the path names a regular file (symbolic links followed).
bool KEIsRegularFile(const std::string& path);

// The whole contents of a regular file, at most `limit` bytes.
KEResult<KEDataRef> KEReadRegularFile(const std::string& path, std::uint64_t limit = kKEMaxResourceFileBytes);

// Writes through a temporary sibling renamed into place; with `replace` false an existing file is kept and
// the write fails.
KEResult<void> KEWriteFileAtomically(const std::string& path, const std::uint8_t* bytes, std::size_t size,
                                     bool replace);
// Everything the stream yields (at most kKEMaxResourceFileBytes), written the same way, never replacing.
KEResult<void> KEWriteStreamToPath(KDocumentInputStream& stream, const std::string& path);

std::array<std::uint8_t, 16> KEMD5(const KEData& data);

// Whether data is one JSON text; the parser's message when it is not.
KEResult<void> KECheckJSON(const KEData& data);

// Whether the file at `path` holds content of the kind: an image Qt can read, a video or sound ffmpeg can
// probe with a duration, JSON for a data file; 3-D models are not looked into.
KEResult<void> KECheckResourceContent(KEResourceType type, const std::string& path);
