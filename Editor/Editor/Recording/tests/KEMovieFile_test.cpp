#include "Recording/KEMovieFile.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct Picture {
    std::vector<std::uint8_t> pixels;
    int width;
    int height;
};

// A picture whose colour moves with its number, so that every frame differs.
std::shared_ptr<Picture> syntheticPicture(int width, int height, int number) {
    auto picture = std::make_shared<Picture>(
        Picture{std::vector<std::uint8_t>(std::size_t(width) * height * 4), width, height});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &picture->pixels[(std::size_t(y) * width + x) * 4];
            pixel[0] = static_cast<std::uint8_t>(x + number * 3);
            pixel[1] = static_cast<std::uint8_t>(y + number);
            pixel[2] = static_cast<std::uint8_t>(number * 2);
            pixel[3] = 0xff;
        }
    }
    return picture;
}

KEMoviePicture asMoviePicture(const std::shared_ptr<Picture>& picture, std::int64_t frameNumber) {
    KEMoviePicture moviePicture;
    moviePicture.pixels = picture->pixels.data();
    moviePicture.width = picture->width;
    moviePicture.height = picture->height;
    moviePicture.stride = picture->width * 4;
    moviePicture.frameNumber = frameNumber;
    moviePicture.owner = picture;
    return moviePicture;
}

// Appends every picture, waiting while the queue is full (a test wants all of them written).
void appendAll(KEMovieWriter& writer, int count, int width, int height, std::int64_t firstNumber = 0) {
    for (int i = 0; i < count; ++i) {
        const auto picture = syntheticPicture(width, height, i);
        while (!writer.append(asMoviePicture(picture, firstNumber + i))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

std::filesystem::path writeMovie(const QTemporaryDir& folder, const char* name, int frames, int width,
                                 int height) {
    const std::filesystem::path file = folder.filePath(QString::fromLatin1(name)).toStdString();
    KEMovieSettings settings;
    settings.width = width;
    settings.height = height;
    KEResult<std::unique_ptr<KEMovieWriter>> writer = KEMovieWriter::create(file, settings);
    EXPECT_TRUE(writer.ok()) << (writer.ok() ? "" : writer.error().message);
    if (!writer) {
        return {};
    }
    appendAll(*writer.value(), frames, width, height, 1000);
    EXPECT_EQ(writer.value()->finishAndWait(), std::nullopt);
    EXPECT_EQ(writer.value()->framesWritten(), frames);
    return file;
}

TEST(KEMovieWriter, OneHundredTwentyFramesReadBackAsH264HighLevel41) {
    QTemporaryDir folder;
    const std::filesystem::path file = writeMovie(folder, "recording.mov", 120, 728, 1294);
    KEResult<KEMovieInfo> info = KEMovieInfoOfFile(file);
    ASSERT_TRUE(info.ok()) << info.error().message;
    EXPECT_NE(info.value().formatName.find("mov"), std::string::npos);
    EXPECT_EQ(info.value().codecName, "h264");
    EXPECT_EQ(info.value().profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(info.value().level, 41);
    EXPECT_EQ(info.value().width, 728);
    EXPECT_EQ(info.value().height, 1294);
    EXPECT_EQ(info.value().frameCount, 120);
    EXPECT_DOUBLE_EQ(info.value().framesPerSecond, 60.0);
    EXPECT_NEAR(info.value().durationSeconds, 2.0, 0.02);
}

TEST(KEMovieWriter, GapsHoldsAndTheEndHoldThePictureBefore) {
    struct Step {
        std::int64_t number;
        bool hold = false; // hold the picture before through `number` instead of a new picture
    };
    struct Row {
        std::vector<Step> steps;
        std::optional<std::int64_t> end; // the frame the movie lasts through
        std::int64_t pictures;
        std::int64_t frames;
    };
    const Row rows[] = {
        {{{10}, {11}, {13}, {14}}, std::nullopt, 4, 5},
        {{{0}, {5}}, std::nullopt, 2, 6},
        // A long still stretch keeps its length.
        {{{0}, {1}, {100}}, std::nullopt, 3, 101},
        // One still picture recorded for three seconds.
        {{{0}}, 179, 1, 180},
        {{{20}, {21}}, 80, 2, 61},
        // An end before the last picture changes nothing.
        {{{0}, {1}, {2}}, 1, 3, 3},
        // Held as time goes: a hold not after the last number, or before any picture, is refused.
        {{{0}, {30, true}, {60, true}}, std::nullopt, 1, 61},
        {{{0}, {10, true}, {5, true}, {20}}, std::nullopt, 2, 21},
        {{{5, true}, {10}, {12, true}}, 14, 1, 5},
    };
    for (const Row& row : rows) {
        QTemporaryDir folder;
        const std::filesystem::path file = folder.filePath(QStringLiteral("gaps.mov")).toStdString();
        KEMovieSettings settings;
        settings.width = 32;
        settings.height = 32;
        KEResult<std::unique_ptr<KEMovieWriter>> writer = KEMovieWriter::create(file, settings);
        ASSERT_TRUE(writer.ok());
        for (const Step& step : row.steps) {
            if (step.hold) {
                writer.value()->hold(step.number);
                continue;
            }
            while (!writer.value()->append(
                asMoviePicture(syntheticPicture(32, 32, int(step.number)), step.number))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        writer.value()->finish(nullptr, row.end);
        EXPECT_EQ(writer.value()->finishAndWait(), std::nullopt);
        EXPECT_EQ(writer.value()->framesWritten(), row.pictures);
        EXPECT_EQ(writer.value()->framesEncoded(), row.frames);
        KEResult<KEMovieInfo> info = KEMovieInfoOfFile(file);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info.value().frameCount, row.frames);
        EXPECT_NEAR(info.value().durationSeconds, row.frames / 60.0, 0.01);
    }
}

TEST(KEMovieWriter, CropsAndScalesToTheMovieSize) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath(QStringLiteral("crop.mov")).toStdString();
    KEMovieSettings settings;
    settings.width = 64;
    settings.height = 32;
    KEResult<std::unique_ptr<KEMovieWriter>> writer = KEMovieWriter::create(file, settings);
    ASSERT_TRUE(writer.ok());
    const auto picture = syntheticPicture(300, 200, 1);
    KEMoviePicture cropped = asMoviePicture(picture, 0);
    cropped.cropX = 250; // reaches past the right edge: clipped
    cropped.cropY = 10;
    cropped.cropWidth = 100;
    cropped.cropHeight = 50;
    EXPECT_TRUE(writer.value()->append(cropped));
    EXPECT_EQ(writer.value()->finishAndWait(), std::nullopt);
    KEResult<KEMovieInfo> info = KEMovieInfoOfFile(file);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value().width, 64);
    EXPECT_EQ(info.value().height, 32);
    EXPECT_EQ(info.value().frameCount, 1);
}

TEST(KEMovieWriter, RefusesWhatItCannotEncode) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath(QStringLiteral("x.mov")).toStdString();
    for (const auto& [w, h] : {std::pair{0, 10}, {10, 0}, {11, 10}, {10, 7}, {-2, 10}}) {
        KEMovieSettings settings;
        settings.width = w;
        settings.height = h;
        EXPECT_FALSE(KEMovieWriter::create(file, settings).ok()) << w << " x " << h;
    }
    KEMovieSettings settings;
    settings.width = 16;
    settings.height = 16;
    EXPECT_FALSE(KEMovieWriter::create("/nonexistent-folder/x.mov", settings).ok());
}

TEST(KEMovieWriter, DropsPicturesOutOfOrderEmptyOrAfterFinishing) {
    QTemporaryDir folder;
    KEMovieSettings settings;
    settings.width = 16;
    settings.height = 16;
    KEResult<std::unique_ptr<KEMovieWriter>> made =
        KEMovieWriter::create(folder.filePath(QStringLiteral("d.mov")).toStdString(), settings);
    ASSERT_TRUE(made.ok());
    KEMovieWriter& writer = *made.value();
    const auto picture = syntheticPicture(16, 16, 0);
    EXPECT_TRUE(writer.append(asMoviePicture(picture, 5)));
    EXPECT_FALSE(writer.append(asMoviePicture(picture, 5)));
    EXPECT_FALSE(writer.append(asMoviePicture(picture, 4)));
    EXPECT_FALSE(writer.append(KEMoviePicture{}));
    KEMoviePicture narrow = asMoviePicture(picture, 6);
    narrow.stride = 8;
    EXPECT_FALSE(writer.append(narrow));

    std::atomic<bool> completed = false;
    std::optional<KEError> reported;
    std::filesystem::path reportedFile;
    writer.finish([&](std::optional<KEError> error, std::filesystem::path file) {
        reported = error;
        reportedFile = file;
        completed = true;
    });
    EXPECT_FALSE(writer.append(asMoviePicture(picture, 7)));
    EXPECT_EQ(writer.finishAndWait(), std::nullopt);
    EXPECT_TRUE(completed);
    EXPECT_EQ(reported, std::nullopt);
    EXPECT_EQ(reportedFile.filename(), "d.mov");
    EXPECT_EQ(writer.framesWritten(), 1);
    EXPECT_EQ(writer.framesDropped(), 5);
}

TEST(KEMovieWriter, AMovieWithoutPicturesIsAnErrorAndLeavesNoFile) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath(QStringLiteral("empty.mov")).toStdString();
    KEMovieSettings settings;
    settings.width = 16;
    settings.height = 16;
    KEResult<std::unique_ptr<KEMovieWriter>> made = KEMovieWriter::create(file, settings);
    ASSERT_TRUE(made.ok());
    EXPECT_TRUE(std::filesystem::exists(file));
    const std::optional<KEError> error = made.value()->finishAndWait();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "The recording holds no picture.");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(KEMovieWriter, AFullQueueDropsInsteadOfWaiting) {
    QTemporaryDir folder;
    KEMovieSettings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.queueLength = 1;
    KEResult<std::unique_ptr<KEMovieWriter>> made =
        KEMovieWriter::create(folder.filePath(QStringLiteral("q.mov")).toStdString(), settings);
    ASSERT_TRUE(made.ok());
    const auto picture = syntheticPicture(1280, 720, 0);
    int accepted = 0;
    for (int i = 0; i < 50; ++i) {
        accepted += made.value()->append(asMoviePicture(picture, i)) ? 1 : 0;
    }
    EXPECT_EQ(made.value()->finishAndWait(), std::nullopt);
    EXPECT_EQ(made.value()->framesWritten(), accepted);
    EXPECT_EQ(made.value()->framesDropped(), 50 - accepted);
    EXPECT_GT(made.value()->framesDropped(), 0);
}

TEST(KEMovieTrim, CopiesTheRangeFromTheKeyFrameBeforeItsStart) {
    QTemporaryDir folder;
    const std::filesystem::path file = writeMovie(folder, "whole.mov", 120, 64, 64);
    struct Row {
        double start;
        double end;
        std::int64_t frames;
    };
    // Key frames every 30 pictures (half a second).
    const Row rows[] = {
        {0.5, 1.5, 60}, {0.6, 1.5, 60}, {0.0, 2.0, 120}, {1.5, 10.0, 30}, {0.0, 0.25, 15},
    };
    int index = 0;
    for (const Row& row : rows) {
        const std::filesystem::path trimmed =
            folder.filePath(QStringLiteral("trim%1.mov").arg(index++)).toStdString();
        ASSERT_TRUE(KEMovieTrim(file, trimmed, row.start, row.end).ok()) << row.start;
        KEResult<KEMovieInfo> info = KEMovieInfoOfFile(trimmed);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info.value().frameCount, row.frames) << row.start << " to " << row.end;
        EXPECT_EQ(info.value().codecName, "h264");
        EXPECT_EQ(info.value().profile, FF_PROFILE_H264_HIGH);
        EXPECT_EQ(info.value().width, 64);
        EXPECT_NEAR(info.value().durationSeconds, row.frames / 60.0, 0.02);
    }
}

TEST(KEMovieTrim, FailsWithoutLeavingAFile) {
    QTemporaryDir folder;
    const std::filesystem::path file = writeMovie(folder, "whole.mov", 30, 32, 32);
    const std::filesystem::path out = folder.filePath(QStringLiteral("out.mov")).toStdString();
    EXPECT_FALSE(KEMovieTrim(file, out, 1.0, 0.5).ok());
    EXPECT_FALSE(KEMovieTrim(file, out, 5.0, 6.0).ok());
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(KEMovieTrim(folder.filePath(QStringLiteral("none.mov")).toStdString(), out, 0, 1).ok());
    const std::filesystem::path text = folder.filePath(QStringLiteral("text.mov")).toStdString();
    std::FILE* handle = std::fopen(text.c_str(), "w");
    std::fputs("not a movie", handle);
    std::fclose(handle);
    EXPECT_FALSE(KEMovieTrim(text, out, 0, 1).ok());
    EXPECT_FALSE(KEMovieInfoOfFile(text).ok());
}

} // namespace
