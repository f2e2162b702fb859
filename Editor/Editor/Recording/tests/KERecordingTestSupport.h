// Helpers of the recording tests: a short movie written with the real writer, and a device.

#pragma once

#include "Recording/KEMovieFile.h"
#include "Viewer/KEDeviceInfo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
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

// The blue-difference chroma (Cb, 128 for a grey) at the middle of the first and of the last picture of a
// movie, decoded; none when it does not decode.
inline std::optional<std::pair<int, int>>
middleChromaOfFirstAndLastPicture(const std::filesystem::path& file) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        format, [](AVFormatContext* context) { avformat_close_input(&context); });
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (avformat_find_stream_info(format, nullptr) < 0 || stream < 0 || codec == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* context) { avcodec_free_context(&context); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                       [](AVFrame* picture) { av_frame_free(&picture); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* data) { av_packet_free(&data); });
    if (avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return std::nullopt;
    }
    std::optional<int> first;
    int last = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int value = frame->data[1][(frame->height / 4) * frame->linesize[1] + frame->width / 4];
            first = first.value_or(value);
            last = value;
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) == 0) {
            receive();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return first ? std::optional<std::pair<int, int>>({*first, last}) : std::nullopt;
}
