// Video and sound files as the resource import reads them with ffmpeg's libraries: a video's duration, its
// frame size as shown (its display rotation applied) and a preview frame from its middle; a sound's
// duration. Any thread; each call opens the file anew.

#pragma once

#include "Model/KEImage.h"

#include <optional>
#include <string>

struct KEVideoAsset {
    std::string extension; // the file name's, as written
    KEImageRef previewImage;
    KEData previewPNGData;
    double width = 0.0;
    double height = 0.0;
    double duration = 0.0; // seconds, finite and above 0
};

struct KESoundAsset {
    std::string extension;
    double duration = 0.0; // seconds, finite and above 0
};

// None when the file holds no video stream, its duration is unknown, not finite or not above 0 (logged
// "Failed to parse video file. Duration status was %lu and duration is %f"), or no frame can be made.
std::optional<KEVideoAsset> KELoadVideoAsset(const std::string& path);

// None (logged) when the file holds no sound stream or its duration is unknown, not finite or not above 0.
std::optional<KESoundAsset> KELoadSoundAsset(const std::string& path);

enum class KEMediaKind { Video, Sound };

// Whether the file holds a stream of the kind with a finite duration above 0 (nothing is decoded).
bool KEProbeMedia(const std::string& path, KEMediaKind kind);
