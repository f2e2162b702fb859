// KRVideoDecoder: the pictures of one video file held in memory, decoded with ffmpeg on demand.
//
// A video layer shows the picture of its file at the time the engine computed for it, so decoding follows
// that time: forwards frame by frame while it advances a little, with a seek to the nearest earlier key
// frame when it jumps back or far ahead. Only the picture shown is kept, at the size it is drawn: a
// picture asked for at another size is decoded again. The file comes from a document, so it is outside input:
// a file ffmpeg cannot open, without a video stream, or whose pictures exceed the renderer's image limits
// gives no decoder, and so does a file of another container than a movie's (QuickTime or MPEG-4): nothing
// but the file's own bytes is read, whatever files or URLs it names. A PNG or JPEG picture is a video of
// one picture.
//
// ffmpeg is loaded with the first video opened, from the video module beside this library
// (video_module.h). Without it no video opens; the first attempt says why on standard error.

#pragma once

#include "Viewforge/image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvo::viewforge {

class KRVideoDecoder {
  public:
    // None when the bytes hold no video stream that can be decoded.
    static std::unique_ptr<KRVideoDecoder> open(std::vector<std::uint8_t> bytes);

    ~KRVideoDecoder();
    KRVideoDecoder(const KRVideoDecoder&) = delete;
    KRVideoDecoder& operator=(const KRVideoDecoder&) = delete;

    int width() const;
    int height() const;
    // Seconds, 0 when the file does not say.
    double duration() const;
    // Bytes of one picture at the video's own size, as its decoder holds it while the video is open.
    std::size_t pictureBytes() const;

    // The picture shown at `seconds` from the start: the last one that starts at or before it, the first
    // one before the first starts, the last one after the end. Null when no picture decodes at all. The
    // image stays valid until the next call.
    const KRImage* frameAt(double seconds);
    // The same picture scaled to `width` by `height` pixels, each within 1 and the video's own.
    const KRImage* frameAt(double seconds, int width, int height);

  private:
    struct Impl;
    explicit KRVideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvo::viewforge
