#include "Viewforge/video_decoder.h"

extern "C" {
#include <libavutil/log.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kelvo::viewforge {

namespace {

constexpr int kIOBufferSize = 64 * 1024;
// Decoding forwards is cheaper than a seek for jumps up to this many seconds.
constexpr double kDecodeAheadSeconds = 2.0;

// The file's bytes as ffmpeg reads them: a position into the buffer.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const std::size_t left = file->bytes.size() - file->position;
    if (left == 0) {
        return AVERROR_EOF;
    }
    const std::size_t count = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<int>(count);
}

std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<std::int64_t>(file->bytes.size());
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

struct KRVideoDecoder::Impl {
    ~Impl() {
        sws_freeContext(scaler);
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
    void keepLookahead();
    void seek(double seconds);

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
    int stream = -1;
    double timeBase = 0.0;
    double startTime = 0.0;

    KRImage current;
    double currentTime = 0.0;
    bool hasCurrent = false;   // `current` holds a picture
    bool currentValid = false; // ... decoded since the last seek, at `currentTime`
};

bool KRVideoDecoder::Impl::decodeNext() {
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

double KRVideoDecoder::Impl::lookaheadTime() const {
    std::int64_t stamp = lookahead->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) {
        stamp = lookahead->pts;
    }
    if (stamp == AV_NOPTS_VALUE) {
        return currentTime;
    }
    return static_cast<double>(stamp) * timeBase - startTime;
}

void KRVideoDecoder::Impl::keepLookahead() {
    currentTime = lookaheadTime();
    currentValid = true;
    hasLookahead = false;
    if (lookahead->width != current.width() || lookahead->height != current.height()) {
        current = KRImage(lookahead->width, lookahead->height);
    }
    if (current.empty()) {
        return;
    }
    scaler = sws_getCachedContext(scaler, lookahead->width, lookahead->height,
                                  static_cast<AVPixelFormat>(lookahead->format), current.width(), current.height(),
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        return;
    }
    std::uint8_t* planes[4] = {current.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {current.stride(), 0, 0, 0};
    sws_scale(scaler, lookahead->data, lookahead->linesize, 0, lookahead->height, planes, strides);
    hasCurrent = true;
}

void KRVideoDecoder::Impl::seek(double seconds) {
    const auto target = static_cast<std::int64_t>((std::max(seconds, 0.0) + startTime) / timeBase);
    av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    hasLookahead = false;
    draining = false;
    ended = false;
    currentValid = false;
}

KRVideoDecoder::KRVideoDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

KRVideoDecoder::~KRVideoDecoder() = default;

std::unique_ptr<KRVideoDecoder> KRVideoDecoder::open(std::vector<std::uint8_t> bytes) {
    // Files come from documents; what ffmpeg thinks of a damaged one is no news for the user.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    auto impl = std::make_unique<Impl>();
    impl->file.bytes = std::move(bytes);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferSize));
    if (buffer == nullptr) {
        return nullptr;
    }
    impl->io = avio_alloc_context(buffer, kIOBufferSize, 0, &impl->file, readMemory, nullptr, seekMemory);
    if (impl->io == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    impl->format = avformat_alloc_context();
    if (impl->format == nullptr) {
        return nullptr;
    }
    impl->format->pb = impl->io;
    impl->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&impl->format, nullptr, nullptr, nullptr) < 0) {
        impl->format = nullptr; // freed by the failed open
        return nullptr;
    }
    if (avformat_find_stream_info(impl->format, nullptr) < 0) {
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (impl->stream < 0 || decoder == nullptr) {
        return nullptr;
    }
    const AVStream* stream = impl->format->streams[impl->stream];
    if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0 ||
        static_cast<std::int64_t>(stream->codecpar->width) * stream->codecpar->height > kKRMaxImagePixels ||
        stream->codecpar->width > kKRMaxImageSide || stream->codecpar->height > kKRMaxImageSide) {
        return nullptr;
    }
    impl->timeBase = av_q2d(stream->time_base);
    if (!(impl->timeBase > 0.0)) {
        return nullptr;
    }
    impl->startTime = stream->start_time != AV_NOPTS_VALUE ? static_cast<double>(stream->start_time) * impl->timeBase : 0.0;
    impl->codec = avcodec_alloc_context3(decoder);
    if (impl->codec == nullptr || avcodec_parameters_to_context(impl->codec, stream->codecpar) < 0) {
        return nullptr;
    }
    impl->codec->thread_count = 1;
    if (avcodec_open2(impl->codec, decoder, nullptr) < 0) {
        return nullptr;
    }
    impl->packet = av_packet_alloc();
    impl->lookahead = av_frame_alloc();
    if (impl->packet == nullptr || impl->lookahead == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<KRVideoDecoder>(new KRVideoDecoder(std::move(impl)));
}

int KRVideoDecoder::width() const {
    return impl_->format->streams[impl_->stream]->codecpar->width;
}

int KRVideoDecoder::height() const {
    return impl_->format->streams[impl_->stream]->codecpar->height;
}

double KRVideoDecoder::duration() const {
    const AVStream* stream = impl_->format->streams[impl_->stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        return static_cast<double>(stream->duration) * impl_->timeBase;
    }
    if (impl_->format->duration != AV_NOPTS_VALUE && impl_->format->duration > 0) {
        return static_cast<double>(impl_->format->duration) / AV_TIME_BASE;
    }
    return 0.0;
}

const KRImage* KRVideoDecoder::frameAt(double seconds) {
    Impl& impl = *impl_;
    if (!std::isfinite(seconds)) {
        seconds = 0.0;
    }
    const bool behind = impl.currentValid && seconds < impl.currentTime;
    const bool farAhead = impl.currentValid && seconds > impl.currentTime + kDecodeAheadSeconds;
    if (behind || farAhead) {
        impl.seek(seconds);
    }
    for (;;) {
        if (!impl.hasLookahead && !impl.decodeNext()) {
            break;
        }
        if (impl.lookaheadTime() > seconds && impl.currentValid) {
            break;
        }
        // Before the first picture starts, the first picture shows.
        impl.keepLookahead();
        if (impl.currentTime > seconds) {
            break;
        }
    }
    return impl.hasCurrent ? &impl.current : nullptr;
}

} // namespace kelvo::viewforge
