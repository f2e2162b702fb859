// Helpers of the recording tests: a short movie written with the real writer, and a device.

#pragma once

#include "Recording/KEMovieFile.h"
#include "Viewer/KEDeviceInfo.h"

#include <filesystem>
#include <memory>
#include <vector>

// A movie of `frames` grey pictures that brighten, `width` by `height`.
inline bool writeTestMovie(const std::filesystem::path& file, int frames, int width = 64, int height = 96) {
    KEMovieSettings settings;
    settings.width = width;
    settings.height = height;
    KEResult<std::unique_ptr<KEMovieWriter>> writer = KEMovieWriter::create(file, settings);
    if (!writer) {
        return false;
    }
    for (int i = 0; i < frames; ++i) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4,
                                                                  static_cast<std::uint8_t>(i * 4));
        KEMoviePicture picture;
        picture.pixels = pixels->data();
        picture.width = width;
        picture.height = height;
        picture.stride = width * 4;
        picture.frameNumber = i;
        picture.owner = pixels;
        while (!writer.value()->append(picture)) {
        }
    }
    return !writer.value()->finishAndWait().has_value();
}

inline KEDeviceInfoRef testDevice() {
    return KEDeviceInfo::genericDeviceWithName("Phone", 2.0, {375, 667});
}
