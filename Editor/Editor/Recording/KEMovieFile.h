// KEMovieFile: .mov movies of H.264 video, written, trimmed and read back with ffmpeg's libraries.
//
// KEMovieWriter encodes pictures into a movie on a thread of its own (libx264 through libavcodec, High
// profile, level 4.1, 60 frames a second), so that the thread that hands it pictures never waits for the
// encoder. A picture is 32-bit premultiplied ARGB in the machine's byte order (the renderer's and
// QImage's ARGB32_Premultiplied); it is cropped and scaled to the movie's size on the encoder's thread.
// Each picture carries its frame number: the movie's time is frame number ÷ 60 from the first picture, and a
// gap in the numbers repeats the picture before, so that the movie keeps a constant 60 frames a second.
// The queue is short: a picture that arrives while it is full is dropped, so recording never falls behind
// the prototype.
//
// KEMovieTrim copies a time range of a movie into a new one without encoding again (stream copy); the
// copy starts at the key frame at or before the range's start. KEMovieInfoOfFile reads what a movie holds.

#pragma once

#include "Outcome/KEError.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One picture to encode: `pixels` stays valid while `owner` is held.
struct KEMoviePicture {
    std::shared_ptr<const void> owner;
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // The part recorded, in pixels of the picture; clipped to the picture. Empty: the whole picture.
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    std::int64_t frameNumber = 0;
};

struct KEMovieSettings {
    int width = 0;  // even, positive
    int height = 0; // even, positive
    int framesPerSecond = 60;
    // A key frame at least this often, so that a trim by stream copy can start near any time.
    int keyFrameInterval = 30;
    // Encoder threads; 0 lets the encoder choose.
    int threads = 0;
    // The pictures that may wait for the encoder.
    std::size_t queueLength = 8;
};

inline constexpr const char* KEMovieErrorDomain = "com.orvanta.kelvo.movie";

class KEMovieWriter {
  public:
    // Opens the file and starts the encoder's thread; an error when the encoder or the file cannot be made
    // (no file is left then).
    [[nodiscard]] static KEResult<std::unique_ptr<KEMovieWriter>> create(const std::filesystem::path& file,
                                                                         const KEMovieSettings& settings);
    // Finishes the movie (as finish() without a completion) when it was not finished.
    ~KEMovieWriter();
    KEMovieWriter(const KEMovieWriter&) = delete;
    KEMovieWriter& operator=(const KEMovieWriter&) = delete;

    // Queues a picture; false when it was dropped (queue full, no pixels, the frame number not after the
    // last one queued, or finishing). Any thread.
    bool append(KEMoviePicture picture);

    // Holds the last picture queued through `frameNumber`, encoded as time goes rather than all at the end;
    // false when there is nothing to hold, the number is not after the last one queued, the queue is full
    // or the movie is finishing. Any thread.
    bool hold(std::int64_t frameNumber);

    using Completion = std::function<void(std::optional<KEError> error, std::filesystem::path file)>;
    // Encodes what is queued, writes the movie's end and calls the completion once, on the encoder's
    // thread: (none, the file) or (the error, empty path); a movie that failed, or holds no picture, is
    // removed. With `endFrameNumber` the last picture is held through that frame, so that the movie lasts
    // until then. Later calls do nothing.
    void finish(Completion completion, std::optional<std::int64_t> endFrameNumber = std::nullopt);
    // Finishes and waits for the encoder's thread; the error, if any.
    std::optional<KEError> finishAndWait();

    // Pictures taken from the queue; frames in the movie (repeats included, once finished).
    std::int64_t framesWritten() const;
    std::int64_t framesEncoded() const;
    std::int64_t framesDropped() const;
    const KEMovieSettings& settings() const { return settings_; }

  private:
    struct Encoder;
    KEMovieWriter(std::filesystem::path file, KEMovieSettings settings, std::unique_ptr<Encoder> encoder);
    void run();

    const std::filesystem::path file_;
    const KEMovieSettings settings_;
    std::unique_ptr<Encoder> encoder_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<KEMoviePicture> queue_;
    std::optional<std::int64_t> lastFrameNumber_;
    std::int64_t written_ = 0;
    std::int64_t dropped_ = 0;
    bool finishing_ = false;
    std::optional<std::int64_t> endFrameNumber_;
    Completion completion_;
    std::thread thread_;
};

// Copies the part of `input` from `startSeconds` to `endSeconds` into `output` (a .mov movie) without
// encoding again. The part begins at the key frame at or before the start. An error when the input does
// not read, holds no video or the range holds no picture.
[[nodiscard]] KEResult<void> KEMovieTrim(const std::filesystem::path& input,
                                         const std::filesystem::path& output, double startSeconds,
                                         double endSeconds);

struct KEMovieInfo {
    std::string formatName;
    std::string codecName;
    int profile = 0; // libavcodec's profile number: 100 for H.264 High
    int level = 0;   // 41 for 4.1
    int width = 0;
    int height = 0;
    // The pictures of the video stream, counted packet by packet.
    std::int64_t frameCount = 0;
    double framesPerSecond = 0.0; // the stream's average rate
    double durationSeconds = 0.0;
    // The display size: the coded size with the stream's rotation applied.
    double displayWidth = 0.0;
    double displayHeight = 0.0;
};

// What the movie at `file` holds; an error when it does not open or has no video stream.
[[nodiscard]] KEResult<KEMovieInfo> KEMovieInfoOfFile(const std::filesystem::path& file);
