// The video module: KRVideoDecoder's decoding with ffmpeg (see video_module.h).

#include "Viewforge/video_module.h"

#include "Viewforge/image.h"
#include "Viewforge/media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace kelvo::viewforge {

namespace {

constexpr int kIOBufferSize = 64 * 1024;
// Decoding forwards is cheaper than a seek for jumps up to this many seconds.
constexpr double kDecodeAheadSeconds = 2.0;

// The file's bytes as ffmpeg reads them: a position into the caller's buffer.
struct MemoryFile {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const std::size_t left = file->size - file->position;
    if (left == 0) {
        return AVERROR_EOF;
    }
    const std::size_t count = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buffer, file->bytes + file->position, count);
    file->position += count;
    return static_cast<int>(count);
}

std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<std::int64_t>(file->size);
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<std::int64_t>(file->position) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > size) {
        return -1;
    }
    file->position = static_cast<std::size_t>(target);
    return target;
}

} // namespace

struct KRVideo {
    ~KRVideo() {
        sws_freeContext(scaler);
        av_freep(&scratch);
        av_frame_free(&lookahead);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            avformat_close_input(&format);
        }
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Decodes the next picture into `lookahead`; false at the end of the stream or on an error.
    bool decodeNext();
    // The time of the picture in `lookahead`, in seconds from the start.
    double lookaheadTime() const;
    // Makes the picture in `lookahead` the current one, drawn on the canvas at `width` by `height`; the
    // decoded picture is let go, so that the decoder may use its memory for the next one.
    void keepLookahead(const KRVideoCanvas& canvas, int width, int height);
    void seek(double seconds);
    // Draws the picture in `lookahead` on the canvas.
    void convert(const KRVideoCanvas& canvas, int width, int height);

    MemoryFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* lookahead = nullptr;
    bool hasLookahead = false;
    bool draining = false;
    bool ended = false;
    SwsContext* scaler = nullptr;
    // The converted picture with rows padded to whole blocks of 16 pixels (see keepLookahead).
    std::uint8_t* scratch = nullptr;
    unsigned int scratchSizeBytes = 0;
    int stream = -1;
    double timeBase = 0.0;
    double startTime = 0.0;

    double currentTime = 0.0;
    // The size of the picture on the canvas, and the last size decoded again for (once for each size: a
    // stream that cannot seek keeps the size it has).
    int canvasWidth = 0;
    int canvasHeight = 0;
    int redoneWidth = 0;
    int redoneHeight = 0;
    bool hasCurrent = false;   // the canvas holds a picture
    bool currentValid = false; // ... decoded since the last seek, at `currentTime`
};

bool KRVideo::decodeNext() {
    while (!ended) {
        const int received = avcodec_receive_frame(codec, lookahead);
        if (received == 0) {
            hasLookahead = true;
            return true;
        }
        if (received != AVERROR(EAGAIN)) {
            ended = true;
            break;
        }
        if (draining) {
            ended = true;
            break;
        }
        const int read = av_read_frame(format, packet);
        if (read < 0) {
            draining = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == stream) {
            avcodec_send_packet(codec, packet);
        }
        av_packet_unref(packet);
    }
    return false;
}

double KRVideo::lookaheadTime() const {
    std::int64_t stamp = lookahead->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) {
        stamp = lookahead->pts;
    }
    if (stamp == AV_NOPTS_VALUE) {
        return currentTime;
    }
    return static_cast<double>(stamp) * timeBase - startTime;
}

void KRVideo::keepLookahead(const KRVideoCanvas& canvas, int width, int height) {
    currentTime = lookaheadTime();
    currentValid = true;
    hasLookahead = false;
    convert(canvas, width, height);
    av_frame_unref(lookahead);
}

void KRVideo::convert(const KRVideoCanvas& canvas, int width, int height) {
    std::uint8_t* pixels = canvas.pixels(canvas.owner, width, height);
    if (pixels == nullptr) {
        return;
    }
    // Premultiplied ARGB words in a little-endian machine's byte order are BGRA bytes.
    scaler = sws_getCachedContext(scaler, lookahead->width, lookahead->height,
                                  static_cast<AVPixelFormat>(lookahead->format), width, height,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        return;
    }
    // The vector converters write whole blocks of 8 pixels and, when the row's stride has no room for the
    // last partial block, leave it out: a width that is not a multiple of 8 would lose its last columns.
    // They write into rows padded to 16 pixels, which are then copied into the canvas's tight rows.
    const int rowBytes = width * 4;
    const int paddedRowBytes = FFALIGN(width, 16) * 4;
    const std::size_t needed = static_cast<std::size_t>(paddedRowBytes) * static_cast<std::size_t>(height);
    av_fast_malloc(&scratch, &scratchSizeBytes, needed);
    if (scratch == nullptr) {
        return;
    }
    std::uint8_t* planes[4] = {scratch, nullptr, nullptr, nullptr};
    const int strides[4] = {paddedRowBytes, 0, 0, 0};
    sws_scale(scaler, lookahead->data, lookahead->linesize, 0, lookahead->height, planes, strides);
    for (int row = 0; row < height; ++row) {
        std::memcpy(pixels + static_cast<std::size_t>(row) * rowBytes,
                    scratch + static_cast<std::size_t>(row) * paddedRowBytes, static_cast<std::size_t>(rowBytes));
    }
    canvasWidth = width;
    canvasHeight = height;
    hasCurrent = true;
}

void KRVideo::seek(double seconds) {
    const auto target = static_cast<std::int64_t>((std::max(seconds, 0.0) + startTime) / timeBase);
    av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    hasLookahead = false;
    draining = false;
    ended = false;
    currentValid = false;
}

namespace {

KRVideo* openVideo(const std::uint8_t* bytes, std::size_t size) {
    // Files come from documents; what ffmpeg thinks of a damaged one is no news for the user.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    auto video = std::make_unique<KRVideo>();
    video->file.bytes = bytes;
    video->file.size = size;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferSize));
    if (buffer == nullptr) {
        return nullptr;
    }
    video->io = avio_alloc_context(buffer, kIOBufferSize, 0, &video->file, readMemory, nullptr, seekMemory);
    if (video->io == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    video->format = avformat_alloc_context();
    if (video->format == nullptr) {
        return nullptr;
    }
    video->format->pb = video->io;
    if (KROpenMediaInput(video->format, kKRMovieFormats) < 0) {
        video->format = nullptr; // freed by the failed open
        return nullptr;
    }
    if (avformat_find_stream_info(video->format, nullptr) < 0) {
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    video->stream = av_find_best_stream(video->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video->stream < 0 || decoder == nullptr) {
        return nullptr;
    }
    const AVStream* stream = video->format->streams[video->stream];
    if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0 ||
        static_cast<std::int64_t>(stream->codecpar->width) * stream->codecpar->height > kKRMaxImagePixels ||
        stream->codecpar->width > kKRMaxImageSide || stream->codecpar->height > kKRMaxImageSide) {
        return nullptr;
    }
    video->timeBase = av_q2d(stream->time_base);
    if (!(video->timeBase > 0.0)) {
        return nullptr;
    }
    video->startTime = stream->start_time != AV_NOPTS_VALUE
                           ? static_cast<double>(stream->start_time) * video->timeBase
                           : 0.0;
    video->codec = avcodec_alloc_context3(decoder);
    if (video->codec == nullptr || avcodec_parameters_to_context(video->codec, stream->codecpar) < 0) {
        return nullptr;
    }
    video->codec->thread_count = 1;
    if (avcodec_open2(video->codec, decoder, nullptr) < 0) {
        return nullptr;
    }
    video->packet = av_packet_alloc();
    video->lookahead = av_frame_alloc();
    if (video->packet == nullptr || video->lookahead == nullptr) {
        return nullptr;
    }
    return video.release();
}

void closeVideo(KRVideo* video) {
    delete video;
}

int videoWidth(const KRVideo* video) {
    return video->format->streams[video->stream]->codecpar->width;
}

int videoHeight(const KRVideo* video) {
    return video->format->streams[video->stream]->codecpar->height;
}

double videoDuration(const KRVideo* video) {
    const AVStream* stream = video->format->streams[video->stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        return static_cast<double>(stream->duration) * video->timeBase;
    }
    if (video->format->duration != AV_NOPTS_VALUE && video->format->duration > 0) {
        return static_cast<double>(video->format->duration) / AV_TIME_BASE;
    }
    return 0.0;
}

std::size_t videoPictureBytes(const KRVideo* video) {
    const AVCodecParameters* parameters = video->format->streams[video->stream]->codecpar;
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(parameters->format),
                                               parameters->width, parameters->height, 1);
    // A format the stream does not say is taken as the widest of the common ones.
    return bytes > 0 ? static_cast<std::size_t>(bytes)
                     : static_cast<std::size_t>(parameters->width) *
                           static_cast<std::size_t>(parameters->height) * 4;
}

bool videoFrameAt(KRVideo* video, double seconds, int width, int height, const KRVideoCanvas* canvas) {
    if (!std::isfinite(seconds)) {
        seconds = 0.0;
    }
    // Never larger than the video's own pictures.
    width = std::clamp(width, 1, videoWidth(video));
    height = std::clamp(height, 1, videoHeight(video));
    // The picture kept is only the converted one: another size decodes the current picture again.
    const bool resized = video->hasCurrent &&
                         (width != video->canvasWidth || height != video->canvasHeight) &&
                         (width != video->redoneWidth || height != video->redoneHeight);
    const bool behind = video->currentValid && seconds < video->currentTime;
    const bool farAhead = video->currentValid && seconds > video->currentTime + kDecodeAheadSeconds;
    if (resized) {
        video->redoneWidth = width;
        video->redoneHeight = height;
    }
    if (resized || behind || farAhead) {
        video->seek(seconds);
    }
    for (;;) {
        if (!video->hasLookahead && !video->decodeNext()) {
            break;
        }
        if (video->lookaheadTime() > seconds && video->currentValid) {
            break;
        }
        // Before the first picture starts, the first picture shows.
        video->keepLookahead(*canvas, width, height);
        if (video->currentTime > seconds) {
            break;
        }
    }
    return video->hasCurrent;
}

constexpr KRVideoModule kModule = {
    kKRVideoModuleVersion, openVideo,     closeVideo,        videoWidth,
    videoHeight,           videoDuration, videoPictureBytes, videoFrameAt,
};

} // namespace

extern "C" const KRVideoModule* KRVideoModuleEntry() {
    return &kModule;
}

} // namespace kelvo::viewforge
