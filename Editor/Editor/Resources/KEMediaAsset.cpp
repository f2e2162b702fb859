#include "Resources/KEMediaAsset.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage+Qt.h"

#include "Outcome/KELog.h"
#include "Viewforge/media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The platform's statuses of a loaded key.
constexpr unsigned long kStatusLoaded = 2;
constexpr unsigned long kStatusFailed = 3;

// The file is read through a reader of our own (see media_input.h), which closing the input leaves open.
struct FormatCloser {
    void operator()(AVFormatContext* context) const {
        AVIOContext* file = context->pb;
        avformat_close_input(&context);
        avio_closep(&file);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

// The file at `path` alone: its name is read as a file's whatever it holds, and nothing it names is opened.
Format openMedia(const std::string& path) {
    AVIOContext* file = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avio_open2(&file, ("file:" + path).c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return nullptr;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        avio_closep(&file);
        return nullptr;
    }
    context->pb = file;
    if (kelvo::viewforge::KROpenMediaInput(context, kelvo::viewforge::kKRMovieAndSoundFormats) < 0) {
        avio_closep(&file);
        return nullptr;
    }
    Format format(context);
    if (avformat_find_stream_info(context, nullptr) < 0) {
        return nullptr;
    }
    return format;
}

// The first stream of the kind (cover pictures are not videos).
AVStream* firstStream(AVFormatContext* context, AVMediaType kind) {
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        AVStream* stream = context->streams[index];
        if (stream->codecpar->codec_type == kind && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return stream;
        }
    }
    return nullptr;
}

// Seconds, or none when the container and the stream both leave it unknown.
std::optional<double> durationOf(const AVFormatContext* context, const AVStream* stream) {
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        return static_cast<double>(context->duration) / AV_TIME_BASE;
    }
    if (stream && stream->duration != AV_NOPTS_VALUE) {
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    return std::nullopt;
}

std::string formatted(const char* format, unsigned long status, double seconds) {
    char line[160];
    std::snprintf(line, sizeof line, format, status, seconds);
    return line;
}

// The frame nearest after `seconds`, as 8-bit RGBA.
QImage frameAt(AVFormatContext* format, AVStream* stream, double seconds) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        return {};
    }
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return {};
    }
    const auto target = static_cast<std::int64_t>(seconds / av_q2d(stream->time_base));
    av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    // The first frame at or after the target; the last frame when the stream ends before it.
    std::unique_ptr<AVFrame, FrameFree> chosen;
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            chosen.reset(av_frame_clone(frame.get()));
            av_frame_unref(frame.get());
            if (pts == AV_NOPTS_VALUE || pts >= target) {
                return true;
            }
        }
        return false;
    };
    bool reached = false;
    while (!reached && av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == stream->index) {
            avcodec_send_packet(decoder.get(), packet.get());
        }
        av_packet_unref(packet.get());
        reached = receive();
    }
    if (!reached) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
    }
    if (!chosen || chosen->width <= 0 || chosen->height <= 0) {
        return {};
    }
    SwsContext* scaler = sws_getContext(chosen->width, chosen->height, static_cast<AVPixelFormat>(chosen->format),
                                        chosen->width, chosen->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr);
    if (!scaler) {
        return {};
    }
    QImage image(chosen->width, chosen->height, QImage::Format_RGBA8888);
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, chosen->data, chosen->linesize, 0, chosen->height, planes, strides);
    sws_freeContext(scaler);
    return image;
}

} // namespace

std::optional<KEVideoAsset> KELoadVideoAsset(const std::string& path) {
    Format format = openMedia(path);
    AVStream* stream = format ? firstStream(format.get(), AVMEDIA_TYPE_VIDEO) : nullptr;
    if (!stream) {
        KELog("Failed to parse video file. No video track in " + path);
        return std::nullopt;
    }
    const std::optional<double> duration = durationOf(format.get(), stream);
    if (!duration || !std::isfinite(*duration) || *duration <= 0.0) {
        KELog(formatted("Failed to parse video file. Duration status was %lu and duration is %f",
                        duration ? kStatusLoaded : kStatusFailed, duration.value_or(0.0)));
        return std::nullopt;
    }
    // The track's natural size through its display transform.
    const double naturalWidth = stream->codecpar->width;
    const double naturalHeight = stream->codecpar->height;
    double a = 1, b = 0, c = 0, d = 1;
    if (const auto* matrix = reinterpret_cast<const std::int32_t*>(
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        a = matrix[0] / 65536.0;
        b = matrix[1] / 65536.0;
        c = matrix[3] / 65536.0;
        d = matrix[4] / 65536.0;
    }
    const double width = std::fabs(a * naturalWidth + c * naturalHeight);
    const double height = std::fabs(b * naturalWidth + d * naturalHeight);

    QImage frame = frameAt(format.get(), stream, *duration / 2.0);
    if (frame.isNull()) {
        return std::nullopt;
    }
    if (a != 1 || b != 0 || c != 0 || d != 1) {
        frame = frame.transformed(QTransform(a, b, c, d, 0, 0));
    }
    frame = frame.scaled(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    const QImage decoded = KEDecodedBitmap(frame);
    KEVideoAsset asset;
    asset.extension = KEPathExtension(path);
    asset.previewPNGData = KEPNGDataOfImage(decoded);
    asset.previewImage = KEImageFromBitmap(decoded, std::make_shared<const KEData>(asset.previewPNGData));
    asset.width = width;
    asset.height = height;
    asset.duration = *duration;
    return asset;
}

std::optional<KESoundAsset> KELoadSoundAsset(const std::string& path) {
    Format format = openMedia(path);
    AVStream* stream = format ? firstStream(format.get(), AVMEDIA_TYPE_AUDIO) : nullptr;
    if (!stream) {
        KELog("Failed to parse sound file. No sound track in " + path);
        return std::nullopt;
    }
    const std::optional<double> duration = durationOf(format.get(), stream);
    if (!duration || !std::isfinite(*duration) || *duration <= 0.0) {
        KELog(formatted("Failed to parse sound file. Duration status was %lu and duration is %f",
                        duration ? kStatusLoaded : kStatusFailed, duration.value_or(0.0)));
        return std::nullopt;
    }
    return KESoundAsset{KEPathExtension(path), *duration};
}

bool KEProbeMedia(const std::string& path, KEMediaKind kind) {
    Format format = openMedia(path);
    AVStream* stream =
        format ? firstStream(format.get(), kind == KEMediaKind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO)
               : nullptr;
    const std::optional<double> duration = stream ? durationOf(format.get(), stream) : std::nullopt;
    return duration && std::isfinite(*duration) && *duration > 0.0;
}
