#include "KEResourceTestMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <fstream>

namespace kelvo::testing {

std::vector<std::uint8_t> makeImageData(int width, int height, const char* format, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgba((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), (x ^ y) & 0xFF,
                           alpha ? (x % 2 ? 128 : 255) : 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> makeNoisePNGData(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 0x12345678u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (state >> 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return {bytes.begin(), bytes.end()};
}

bool writeVideo(const std::string& path, int width, int height, double seconds, int fps, int rotation) {
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0 || !format) {
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = codec ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = stream && encoder;
    if (ok) {
        encoder->width = width;
        encoder->height = height;
        encoder->time_base = AVRational{1, fps};
        encoder->framerate = AVRational{fps, 1};
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->gop_size = fps;
        encoder->bit_rate = 400000;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    }
    if (ok) {
        stream->time_base = encoder->time_base;
        if (rotation != 0) {
            auto* matrix = reinterpret_cast<std::int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9));
            av_display_rotation_set(matrix, rotation);
        }
        ok = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    const int frames = static_cast<int>(std::lround(seconds * fps));
    for (int index = 0; ok && index < frames; ++index) {
        ok = av_frame_make_writable(frame) >= 0;
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x + y + index * 3);
            }
        }
        for (int y = 0; ok && y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<std::uint8_t>(128 + y + index * 2);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<std::uint8_t>(64 + x + index * 5);
            }
        }
        frame->pts = index;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    if (ok) {
        avcodec_send_frame(encoder, nullptr);
        drain();
        ok = av_write_trailer(format) >= 0;
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (format->pb) {
        avio_closep(&format->pb);
    }
    avformat_free_context(format);
    return ok;
}

bool writeSound(const std::string& path, double seconds, int sampleRate) {
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "wav", path.c_str()) < 0 || !format) {
        return false;
    }
    AVStream* stream = avformat_new_stream(format, nullptr);
    bool ok = stream != nullptr;
    if (ok) {
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        stream->codecpar->sample_rate = sampleRate;
        av_channel_layout_default(&stream->codecpar->ch_layout, 1);
        stream->codecpar->bits_per_coded_sample = 16;
        stream->codecpar->block_align = 2;
        stream->time_base = AVRational{1, sampleRate};
        ok = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    }
    const int total = static_cast<int>(std::lround(seconds * sampleRate));
    AVPacket* packet = av_packet_alloc();
    for (int start = 0; ok && start < total; start += 4096) {
        const int count = std::min(4096, total - start);
        ok = av_new_packet(packet, count * 2) >= 0;
        for (int index = 0; ok && index < count; ++index) {
            const auto sample = static_cast<std::int16_t>(
                std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * (start + index) / sampleRate)));
            packet->data[2 * index] = static_cast<std::uint8_t>(sample & 0xFF);
            packet->data[2 * index + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
        }
        packet->pts = packet->dts = start;
        packet->duration = count;
        packet->stream_index = stream->index;
        ok = ok && av_interleaved_write_frame(format, packet) >= 0;
    }
    if (ok) {
        ok = av_write_trailer(format) >= 0;
    }
    av_packet_free(&packet);
    if (format->pb) {
        avio_closep(&format->pb);
    }
    avformat_free_context(format);
    return ok;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace kelvo::testing
