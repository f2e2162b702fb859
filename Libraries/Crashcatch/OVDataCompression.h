// gzip on zlib, for the stack file of a crash report before upload.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Deflate at the default level with the gzip wrapper (window bits 31, memory level 9), in one call into a
// buffer of zlib's bound; nothing when the stream does not end cleanly.
std::optional<std::vector<std::uint8_t>> newDataByCompressingWithGZIP(std::span<const std::uint8_t> data);

// Inflates gzip or zlib data (window bits 47), growing the output as it fills, up to `maxBytes`; empty input
// is answered as itself; nothing on any error or when the output would exceed `maxBytes`.
std::optional<std::vector<std::uint8_t>> newDataByDecompressingWithGZIP(std::span<const std::uint8_t> data,
                                                                        std::size_t maxBytes = 256u << 20);
