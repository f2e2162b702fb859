// Media made for the resource tests and benchmarks: images encoded with Qt, and videos and sounds written with
// ffmpeg's libraries, so that no sample file needs to be kept in the repository.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::testing {

// An image of the size in the format ("png", "jpeg", "tiff"): a colour ramp, with alpha for PNG when asked.
std::vector<std::uint8_t> makeImageData(int width, int height, const char* format, bool alpha = false);

// A PNG of random pixels, which compresses to about 3 bytes a pixel (2600 by 2600 is about 20 MB).
std::vector<std::uint8_t> makeNoisePNGData(int width, int height);

// `seconds` of moving frames at `fps`, MPEG-4 video in the container of the path's extension (mp4 or mov);
// with `rotation` (degrees), the stream carries a display matrix that turns it. False when it fails.
bool writeVideo(const std::string& path, int width, int height, double seconds, int fps = 25, int rotation = 0);

// `seconds` of a 440 Hz tone as 16-bit PCM in a WAV file. False when it fails.
bool writeSound(const std::string& path, double seconds, int sampleRate = 44100);

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

} // namespace kelvo::testing
