// The video module: the ffmpeg decoding behind KRVideoDecoder, built as a loadable module of its own
// (ViewforgeVideo, beside libViewforge.so) and loaded with the first video opened.
//
// Linking ffmpeg into Viewforge would load it and all its codec libraries into every program that draws,
// whether it shows a video or not, slowing their start and bringing code that some tools (valgrind) cannot
// run. So Viewforge only knows this table of plain functions, reached through one C-linkage entry point;
// the version guards against a module left from another build. Nothing of the C++ library crosses.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo::viewforge {

// Raise it whenever the table or the meaning of its functions changes.
inline constexpr std::uint32_t kKRVideoModuleVersion = 2;

// One open video, owned by the module.
struct KRVideo;

// Where the module puts the pictures it decodes: `pixels` gives a buffer of `width` by `height` pixels
// laid out as a KRImage's (premultiplied ARGB words, rows `width` * 4 bytes apart), kept from one call
// to the next while the size stays; null when it cannot have one.
struct KRVideoCanvas {
    void* owner;
    std::uint8_t* (*pixels)(void* owner, int width, int height);
};

struct KRVideoModule {
    std::uint32_t version;
    // The video in `size` bytes at `bytes`, which must stay unchanged until it is closed; null when they
    // hold no video stream that can be decoded (see KRVideoDecoder::open).
    KRVideo* (*open)(const std::uint8_t* bytes, std::size_t size);
    void (*close)(KRVideo* video);
    int (*width)(const KRVideo* video);
    int (*height)(const KRVideo* video);
    double (*duration)(const KRVideo* video);
    // Bytes of one decoded picture at the video's own size, as the decoder holds it.
    std::size_t (*pictureBytes)(const KRVideo* video);
    // Puts the picture shown at `seconds`, scaled to `width` by `height` pixels, on the canvas unless it is
    // there already (see KRVideoDecoder::frameAt); false while no picture has decoded at all.
    bool (*frameAt)(KRVideo* video, double seconds, int width, int height, const KRVideoCanvas* canvas);
};

extern "C" {
// The module's one exported entry point.
const KRVideoModule* KRVideoModuleEntry();
}

inline constexpr const char* kKRVideoModuleEntryName = "KRVideoModuleEntry";

// The module in the file at `path`, loaded and kept loaded, or why it cannot be used.
struct KRVideoModuleLoad {
    const KRVideoModule* module = nullptr;
    std::string error;
};
KRVideoModuleLoad KRLoadVideoModule(const std::string& path);

} // namespace kelvo::viewforge
