#include "Recording/KEMovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

KEError movieError(std::int64_t code, const std::string& message, int averror = 0) {
    std::string text = message;
    if (averror != 0) {
        char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(averror, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    return {KEMovieErrorDomain, code, text, {}};
}

struct FormatDeleter {
    void operator()(AVFormatContext* context) const {
        if (context != nullptr && context->oformat != nullptr) {
            if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) {
                avio_closep(&context->pb);
            }
            avformat_free_context(context);
        }
    }
};
struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using OutputPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

KEResult<InputPtr> openInput(const std::filesystem::path& file) {
    AVFormatContext* raw = nullptr;
    if (const int status = avformat_open_input(&raw, file.c_str(), nullptr, nullptr); status < 0) {
        return movieError(1, "Could not open the movie \"" + file.string() + "\"", status);
    }
    InputPtr input(raw);
    if (const int status = avformat_find_stream_info(input.get(), nullptr); status < 0) {
        return movieError(2, "Could not read the movie \"" + file.string() + "\"", status);
    }
    return input;
}

struct VideoInput {
    InputPtr input;
    int videoIndex = -1;
};

// The movie at `file` and its video stream.
KEResult<VideoInput> openVideoInput(const std::filesystem::path& file) {
    KEResult<InputPtr> opened = openInput(file);
    if (!opened) {
        return opened.error();
    }
    VideoInput video{std::move(opened).value()};
    video.videoIndex = av_find_best_stream(video.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video.videoIndex < 0) {
        return movieError(12, "The movie holds no video");
    }
    return video;
}

KEResult<OutputPtr> openOutput(const std::filesystem::path& file) {
    AVFormatContext* raw = nullptr;
    if (const int status = avformat_alloc_output_context2(&raw, nullptr, "mov", file.c_str()); status < 0) {
        return movieError(3, "Could not make a movie", status);
    }
    OutputPtr output(raw);
    if (const int status = avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE); status < 0) {
        return movieError(4, "Could not write the movie \"" + file.string() + "\"", status);
    }
    return output;
}

} // namespace

// ======== Writer

struct KEMovieWriter::Encoder {
    OutputPtr output;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    AVStream* stream = nullptr;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::unique_ptr<SwsContext, ScaleDeleter> scaler;
    std::optional<std::int64_t> firstFrameNumber;
    std::optional<std::int64_t> lastPts;
    std::atomic<std::int64_t> framesEncoded = 0;
    std::optional<KEError> error;

    // Writes the packets the encoder has ready; false after an error.
    bool drain() {
        while (true) {
            const int status = avcodec_receive_packet(codec.get(), packet.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return true;
            }
            if (status < 0) {
                error = movieError(5, "Could not encode the movie", status);
                return false;
            }
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (const int written = av_interleaved_write_frame(output.get(), packet.get()); written < 0) {
                error = movieError(6, "Could not write the movie", written);
                return false;
            }
        }
    }

    void encode(const KEMoviePicture& picture) {
        const int x = std::clamp(picture.cropX, 0, picture.width);
        const int y = std::clamp(picture.cropY, 0, picture.height);
        int w = picture.cropWidth > 0 ? picture.cropWidth : picture.width;
        int h = picture.cropHeight > 0 ? picture.cropHeight : picture.height;
        w = std::min(w, picture.width - x);
        h = std::min(h, picture.height - y);
        if (w <= 0 || h <= 0) {
            return;
        }
        scaler.reset(sws_getCachedContext(scaler.release(), w, h, AV_PIX_FMT_BGRA, codec->width,
                                          codec->height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr,
                                          nullptr, nullptr));
        if (!scaler) {
            error = movieError(7, "Could not convert a picture of the movie");
            return;
        }
        if (!firstFrameNumber) {
            firstFrameNumber = picture.frameNumber;
        }
        const std::int64_t pts = picture.frameNumber - *firstFrameNumber;
        // The picture before stays on screen until this one: the movie keeps a constant rate and the time
        // that passed, however still the picture was.
        holdThrough(pts - 1);
        if (error || av_frame_make_writable(frame.get()) < 0) {
            error = error ? error : movieError(7, "Could not convert a picture of the movie");
            return;
        }
        const std::uint8_t* source[1] = {picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.stride +
                                         x * 4};
        const int strides[1] = {picture.stride};
        sws_scale(scaler.get(), source, strides, 0, h, frame->data, frame->linesize);
        send(pts);
    }

    // Repeats the last picture sent through `pts`.
    void holdThrough(std::int64_t pts) {
        if (!lastPts) {
            return;
        }
        for (std::int64_t repeated = *lastPts + 1; repeated <= pts && !error; ++repeated) {
            send(repeated);
        }
    }

    void send(std::int64_t pts) {
        frame->pts = pts;
        if (const int status = avcodec_send_frame(codec.get(), frame.get()); status < 0) {
            error = movieError(5, "Could not encode the movie", status);
            return;
        }
        lastPts = pts;
        ++framesEncoded;
        drain();
    }

    void end() {
        if (!error) {
            if (const int status = avcodec_send_frame(codec.get(), nullptr);
                status < 0 && status != AVERROR_EOF) {
                error = movieError(5, "Could not encode the movie", status);
            } else {
                drain();
            }
        }
        if (const int status = av_write_trailer(output.get()); status < 0 && !error) {
            error = movieError(6, "Could not finish the movie", status);
        }
        if (const int status = avio_closep(&output->pb); status < 0 && !error) {
            error = movieError(6, "Could not finish the movie", status);
        }
    }
};

KEResult<std::unique_ptr<KEMovieWriter>> KEMovieWriter::create(const std::filesystem::path& file,
                                                               const KEMovieSettings& settings) {
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 || settings.height % 2 != 0 ||
        settings.framesPerSecond <= 0) {
        return movieError(8, "A movie needs even, positive sides");
    }
    // The encoder's statistics on standard error are of no use to a user; errors come back as results.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() == AV_LOG_INFO) {
            av_log_set_level(AV_LOG_ERROR);
        }
    });
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return movieError(9, "No H.264 encoder (libx264) is available");
    }
    auto encoder = std::make_unique<Encoder>();
    KEResult<OutputPtr> output = openOutput(file);
    if (!output) {
        return output.error();
    }
    // From here on a failure leaves no half-made file behind.
    struct RemoveUnlessKept {
        const std::filesystem::path& file;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (!keep) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            }
        }
    } cleanup{file};
    encoder->output = std::move(output).value();
    encoder->codec.reset(avcodec_alloc_context3(codec));
    encoder->frame.reset(av_frame_alloc());
    encoder->packet.reset(av_packet_alloc());
    if (!encoder->codec || !encoder->frame || !encoder->packet) {
        return movieError(10, "Out of memory");
    }
    AVCodecContext& context = *encoder->codec;
    context.width = settings.width;
    context.height = settings.height;
    context.pix_fmt = AV_PIX_FMT_YUV420P;
    context.time_base = AVRational{1, settings.framesPerSecond};
    context.framerate = AVRational{settings.framesPerSecond, 1};
    context.gop_size = std::max(1, settings.keyFrameInterval);
    // No B-frames: pictures are stored in the order they are shown, so a trim by stream copy cuts exactly.
    context.max_b_frames = 0;
    context.thread_count = settings.threads;
    context.profile = FF_PROFILE_H264_HIGH;
    context.level = 41;
    if (encoder->output->oformat->flags & AVFMT_GLOBALHEADER) {
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Fast enough to keep up with a running prototype; the quality of a screen recording.
    av_opt_set(context.priv_data, "preset", "veryfast", 0);
    av_opt_set(context.priv_data, "profile", "high", 0);
    av_opt_set(context.priv_data, "crf", "20", 0);
    // Key frames at the fixed interval only, so that a trim starts where the user expects it.
    av_opt_set(context.priv_data, "x264-params", "scenecut=0", 0);
    if (const int status = avcodec_open2(&context, codec, nullptr); status < 0) {
        return movieError(11, "Could not start the H.264 encoder", status);
    }
    encoder->stream = avformat_new_stream(encoder->output.get(), nullptr);
    if (encoder->stream == nullptr) {
        return movieError(10, "Out of memory");
    }
    encoder->stream->time_base = context.time_base;
    encoder->stream->avg_frame_rate = context.framerate;
    avcodec_parameters_from_context(encoder->stream->codecpar, &context);
    if (const int status = avformat_write_header(encoder->output.get(), nullptr); status < 0) {
        return movieError(4, "Could not write the movie \"" + file.string() + "\"", status);
    }
    encoder->frame->format = context.pix_fmt;
    encoder->frame->width = context.width;
    encoder->frame->height = context.height;
    if (av_frame_get_buffer(encoder->frame.get(), 0) < 0) {
        return movieError(10, "Out of memory");
    }
    cleanup.keep = true;
    std::unique_ptr<KEMovieWriter> writer(new KEMovieWriter(file, settings, std::move(encoder)));
    writer->thread_ = std::thread([raw = writer.get()] { raw->run(); });
    return writer;
}

KEMovieWriter::KEMovieWriter(std::filesystem::path file, KEMovieSettings settings,
                             std::unique_ptr<Encoder> encoder)
    : file_(std::move(file)), settings_(settings), encoder_(std::move(encoder)) {}

KEMovieWriter::~KEMovieWriter() {
    (void)finishAndWait();
}

bool KEMovieWriter::append(KEMoviePicture picture) {
    std::lock_guard lock(mutex_);
    if (finishing_ || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 ||
        picture.stride < picture.width * 4 || queue_.size() >= settings_.queueLength ||
        (lastFrameNumber_ && picture.frameNumber <= *lastFrameNumber_)) {
        ++dropped_;
        return false;
    }
    lastFrameNumber_ = picture.frameNumber;
    queue_.push_back(std::move(picture));
    wake_.notify_one();
    return true;
}

bool KEMovieWriter::hold(std::int64_t frameNumber) {
    std::lock_guard lock(mutex_);
    if (finishing_ || !lastFrameNumber_ || frameNumber <= *lastFrameNumber_ ||
        queue_.size() >= settings_.queueLength) {
        return false;
    }
    lastFrameNumber_ = frameNumber;
    KEMoviePicture held;
    held.frameNumber = frameNumber;
    queue_.push_back(std::move(held));
    wake_.notify_one();
    return true;
}

void KEMovieWriter::finish(Completion completion, std::optional<std::int64_t> endFrameNumber) {
    std::lock_guard lock(mutex_);
    if (finishing_) {
        return;
    }
    finishing_ = true;
    completion_ = std::move(completion);
    endFrameNumber_ = endFrameNumber;
    wake_.notify_one();
}

std::optional<KEError> KEMovieWriter::finishAndWait() {
    finish(nullptr);
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach(); // a completion let the writer go: its thread touches nothing of it any more
        } else {
            thread_.join();
        }
    }
    return encoder_->error;
}

std::int64_t KEMovieWriter::framesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::int64_t KEMovieWriter::framesEncoded() const {
    return encoder_->framesEncoded;
}

std::int64_t KEMovieWriter::framesDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void KEMovieWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
        if (queue_.empty()) {
            break;
        }
        KEMoviePicture picture = std::move(queue_.front());
        queue_.pop_front();
        const bool held = picture.pixels == nullptr;
        lock.unlock();
        if (!encoder_->error && held && encoder_->firstFrameNumber) {
            encoder_->holdThrough(picture.frameNumber - *encoder_->firstFrameNumber);
        } else if (!encoder_->error && !held) {
            encoder_->encode(picture);
        }
        picture = {}; // the picture's pixels go back to their owner before the next wait
        lock.lock();
        if (!encoder_->error && !held) {
            ++written_;
        }
    }
    Completion completion = std::move(completion_);
    const std::optional<std::int64_t> endFrameNumber = endFrameNumber_;
    lock.unlock();
    if (endFrameNumber && encoder_->firstFrameNumber && !encoder_->error) {
        encoder_->holdThrough(*endFrameNumber - *encoder_->firstFrameNumber);
    }
    encoder_->end();
    if (!encoder_->error && encoder_->framesEncoded == 0) {
        encoder_->error = movieError(14, "The recording holds no picture.");
    }
    if (encoder_->error) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
    if (completion) {
        if (encoder_->error) {
            completion(encoder_->error, {});
        } else {
            completion(std::nullopt, file_);
        }
    }
}

// ======== Trim

KEResult<void> KEMovieTrim(const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
                           double startSeconds, double endSeconds) {
    KEResult<VideoInput> opened = openVideoInput(inputFile);
    if (!opened) {
        return opened.error();
    }
    InputPtr input = std::move(opened.value().input);
    const int videoIndex = opened.value().videoIndex;
    const AVStream* inStream = input->streams[videoIndex];
    const double timeBase = av_q2d(inStream->time_base);
    if (!(timeBase > 0.0) || !(endSeconds > startSeconds)) {
        return movieError(13, "The part to keep holds no picture");
    }
    const std::int64_t first = inStream->start_time != AV_NOPTS_VALUE ? inStream->start_time : 0;
    const auto startTicks =
        first + static_cast<std::int64_t>(std::floor(std::clamp(startSeconds, 0.0, 1.0e9) / timeBase + 0.5));
    const auto endTicks =
        first + static_cast<std::int64_t>(std::floor(std::clamp(endSeconds, 0.0, 1.0e9) / timeBase + 0.5));

    KEResult<OutputPtr> created = openOutput(outputFile);
    if (!created) {
        return created.error();
    }
    OutputPtr output = std::move(created).value();
    AVStream* outStream = avformat_new_stream(output.get(), nullptr);
    if (outStream == nullptr || avcodec_parameters_copy(outStream->codecpar, inStream->codecpar) < 0) {
        return movieError(10, "Out of memory");
    }
    outStream->codecpar->codec_tag = 0;
    outStream->time_base = inStream->time_base;
    outStream->avg_frame_rate = inStream->avg_frame_rate;
    if (const int status = avformat_write_header(output.get(), nullptr); status < 0) {
        return movieError(4, "Could not write the movie \"" + outputFile.string() + "\"", status);
    }

    // The last key frame at or before the start begins the copy.
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::optional<std::int64_t> origin;
    std::int64_t reached = 0; // pictures copied from the start of the range on
    std::int64_t keyBefore = first;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoIndex && (packet->flags & AV_PKT_FLAG_KEY) &&
            packet->pts != AV_NOPTS_VALUE && packet->pts <= startTicks) {
            keyBefore = std::max(keyBefore, packet->pts);
        }
        av_packet_unref(packet.get());
    }
    if (av_seek_frame(input.get(), videoIndex, 0, AVSEEK_FLAG_BACKWARD) < 0) {
        return movieError(2, "Could not read the movie \"" + inputFile.string() + "\"");
    }
    std::optional<KEError> error;
    while (!error && av_read_frame(input.get(), packet.get()) >= 0) {
        const bool keep = packet->stream_index == videoIndex && packet->pts != AV_NOPTS_VALUE &&
                          packet->pts >= keyBefore && packet->pts < endTicks;
        if (keep) {
            reached += packet->pts >= startTicks ? 1 : 0;
            if (!origin) {
                origin = packet->pts;
            }
            packet->pts -= *origin;
            if (packet->dts != AV_NOPTS_VALUE) {
                packet->dts -= *origin;
            }
            packet->pos = -1;
            packet->stream_index = outStream->index;
            av_packet_rescale_ts(packet.get(), inStream->time_base, outStream->time_base);
            if (const int status = av_interleaved_write_frame(output.get(), packet.get()); status < 0) {
                error = movieError(6, "Could not write the movie", status);
            }
        }
        av_packet_unref(packet.get());
    }
    if (const int status = av_write_trailer(output.get()); status < 0 && !error) {
        error = movieError(6, "Could not finish the movie", status);
    }
    if (!error && reached == 0) {
        error = movieError(13, "The part to keep holds no picture");
    }
    if (error) {
        output.reset();
        std::error_code ignored;
        std::filesystem::remove(outputFile, ignored);
        return *error;
    }
    return KEResult<void>::success();
}

// ======== Info

KEResult<KEMovieInfo> KEMovieInfoOfFile(const std::filesystem::path& file) {
    KEResult<VideoInput> opened = openVideoInput(file);
    if (!opened) {
        return opened.error();
    }
    InputPtr input = std::move(opened.value().input);
    const int videoIndex = opened.value().videoIndex;
    const AVStream* stream = input->streams[videoIndex];
    KEMovieInfo info;
    info.formatName = input->iformat->name;
    info.codecName = avcodec_get_name(stream->codecpar->codec_id);
    info.profile = stream->codecpar->profile;
    info.level = stream->codecpar->level;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    info.framesPerSecond = av_q2d(stream->avg_frame_rate);
    if (input->duration != AV_NOPTS_VALUE) {
        info.durationSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    double rotation = 0.0;
    if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        rotation = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    }
    const bool quarterTurn = std::isfinite(rotation) && std::lround(std::fabs(rotation) / 90.0) % 2 == 1;
    info.displayWidth = quarterTurn ? info.height : info.width;
    info.displayHeight = quarterTurn ? info.width : info.height;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        info.frameCount += packet->stream_index == videoIndex ? 1 : 0;
        av_packet_unref(packet.get());
    }
    return info;
}
