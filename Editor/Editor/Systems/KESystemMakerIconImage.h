// The icon a system maker takes from a file dropped on one of its image wells or from image data pasted
// into it. The input is outside data: its size and pixel dimensions are bounded before anything is
// decoded, and whatever does not decode within the bounds gives no image. A decoded icon is kept as PNG
// (the form a system's icons are written in), sized in points for the scale its key names ("@2x": two
// pixels a point).

#pragma once

#include "Model/KEImage.h"

#include <QByteArray>

#include <cstddef>
#include <filesystem>
#include <string_view>

inline constexpr std::size_t kKESystemMakerIconMaxBytes = 16 << 20;
inline constexpr int kKESystemMakerIconMaxSide = 4096;

// The scale a key names ("@1x" 1, "-large@2x" 2); 1 when it names none.
double KESystemMakerIconScaleForKey(std::string_view scaleKey);

// Null for a missing, unreadable, oversized or undecodable file or data.
KEImageRef KESystemMakerIconFromFile(const std::filesystem::path& file, std::string_view scaleKey);
KEImageRef KESystemMakerIconFromData(const QByteArray& data, std::string_view scaleKey);
