#include "Recording/KECaptureScreenRecorder.h"

#include "KERecordingTestSupport.h"
#include "Viewer/KEViewerView.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

struct Completion {
    std::atomic<bool> done = false;
    std::optional<KEError> error;
    std::filesystem::path file;

    KECaptureScreenRecorder::Completion handler() {
        return [this](std::optional<KEError> e, std::filesystem::path f) {
            error = std::move(e);
            file = std::move(f);
            done = true;
        };
    }
    bool wait() {
        return QTest::qWaitFor([this] { return done.load(); }, 10000);
    }
};

std::unique_ptr<KEViewerView> viewOf(const KEDeviceInfoRef& device) {
    auto view = std::make_unique<KEViewerView>();
    view->resize(420, 720);
    view->setDevice(device);
    view->finishAnimations();
    return view;
}

TEST(KECaptureScreenRecorder, NoRecorderWithoutAViewOrPixels) {
    std::vector<std::string> lines;
    const KELogSink previous = KESetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(KECaptureScreenRecorder::create(nullptr, {}, testDevice(), {0}), nullptr);
    auto view = viewOf(testDevice());
    EXPECT_EQ(KECaptureScreenRecorder::create(view.get(), {}, testDevice(), {9}), nullptr);
    KESetLogSink(previous);
    EXPECT_EQ(lines, std::vector<std::string>(2, "Failed to setup capture session for screen recording."));
}

TEST(KECaptureScreenRecorder, WritesTheFramesAfterTheStartAtTheComputedSize) {
    const KEDeviceInfoRef device = testDevice();
    auto view = viewOf(device);
    for (const std::int64_t source : {0, 1, 2}) {
        std::unique_ptr<KECaptureScreenRecorder> recorder =
            KECaptureScreenRecorder::create(view.get(), {}, device, {source});
        ASSERT_NE(recorder, nullptr);
        const KERect screen = view->screenRect();
        const KERect crop = KERecordCropRect({source}, screen, {{0, 0}, {420, 720}}, device->screenSize(),
                                             device->deviceInsets());
        EXPECT_EQ(recorder->outputSize(), KERecordOutputSize(crop.size, 2.0)) << source;
        recorder->captureFrame(); // before the start: dropped
        QTemporaryDir folder;
        const std::filesystem::path file = folder.filePath(QStringLiteral("r.mov")).toStdString();
        recorder->startCaptureToURL(file);
        ASSERT_TRUE(recorder->isWriting());
        for (int i = 0; i < 12; ++i) {
            recorder->captureFrame();
            QTest::qWait(1); // lets the encoder take the picture: a full queue drops
        }
        Completion completion;
        recorder->completeCaptureWithCompletion(completion.handler());
        recorder->captureFrame(); // after the end: dropped
        ASSERT_TRUE(completion.wait());
        EXPECT_EQ(completion.error, std::nullopt);
        EXPECT_EQ(completion.file, file);
        KEResult<KEMovieInfo> info = KEMovieInfoOfFile(file);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info.value().width, recorder->outputSize().width);
        EXPECT_EQ(info.value().height, recorder->outputSize().height);
        EXPECT_EQ(info.value().frameCount, recorder->framesWritten());
        EXPECT_GT(info.value().frameCount, 0);
    }
}

// The movie lasts the time between the start and the end, however the view paints meanwhile: never longer
// than the time that went by around the two calls (the recorder's clock runs inside them), and the pictures
// fill it at sixty a second.
TEST(KECaptureScreenRecorder, TheMovieLastsAsLongAsTheTimeRecorded) {
    const KEDeviceInfoRef device = testDevice();
    auto view = viewOf(device);
    view->show();
    for (const std::int64_t source : {0, 2}) {
        SCOPED_TRACE(source);
        std::unique_ptr<KECaptureScreenRecorder> recorder =
            KECaptureScreenRecorder::create(view.get(), {}, device, {source});
        ASSERT_NE(recorder, nullptr);
        QTemporaryDir folder;
        const std::filesystem::path file = folder.filePath(QStringLiteral("r.mov")).toStdString();
        const auto started = std::chrono::steady_clock::now();
        recorder->startCaptureToURL(file);
        ASSERT_TRUE(recorder->isWriting());
        // The recorder's own clock takes the frames; the view repaints now and then.
        for (int i = 0; i < 15; ++i) {
            QTest::qWait(100);
            view->update();
        }
        Completion completion;
        recorder->completeCaptureWithCompletion(completion.handler());
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(completion.wait());
        ASSERT_EQ(completion.error, std::nullopt);
        KEResult<KEMovieInfo> info = KEMovieInfoOfFile(file);
        ASSERT_TRUE(info.ok());
        const double frame = 1.0 / 60.0;
        EXPECT_DOUBLE_EQ(info.value().framesPerSecond, 60.0);
        EXPECT_LE(info.value().durationSeconds, elapsed + 2 * frame) << "recorded for " << elapsed << " s";
        EXPECT_GE(info.value().durationSeconds, elapsed / 2) << "recorded for " << elapsed << " s";
        EXPECT_NEAR(static_cast<double>(info.value().frameCount) * frame, info.value().durationSeconds,
                    2 * frame);
    }
}

TEST(KECaptureScreenRecorder, OnlyAMouseDeviceRecordsThePointer) {
    KEResult<KEDeviceInfoRef> mouse =
        KEDeviceInfo::fromSerializedRepresentation(nlohmann::json{{"key", "desk"},
                                                                  {"displayName", "Desk"},
                                                                  {"screenSize", {800, 600}},
                                                                  {"screenScale", 1},
                                                                  {"mouseInput", true}},
                                                   {}, {});
    ASSERT_TRUE(mouse.ok());
    auto view = viewOf(mouse.value());
    EXPECT_TRUE(KECaptureScreenRecorder::create(view.get(), {}, mouse.value(), {0})->recordsCursor());
    EXPECT_FALSE(KECaptureScreenRecorder::create(view.get(), {}, testDevice(), {0})->recordsCursor());
}

TEST(KECaptureScreenRecorder, ThePointerIsAnArrowFromItsTip) {
    for (const double scale : {1.0, 2.0}) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        KERecordDrawCursor(image, {20, 30}, scale);
        EXPECT_EQ(image.pixelColor(QPoint(int(20 + 3 * scale), int(30 + 10 * scale))), QColor(Qt::black))
            << scale;
        EXPECT_EQ(image.pixelColor(QPoint(int(20 + 10 * scale), int(30 + 3 * scale))), QColor(Qt::red))
            << scale;
        EXPECT_EQ(image.pixelColor(QPoint(10, 10)), QColor(Qt::red));
    }
}

TEST(KECaptureScreenRecorder, EndingWithoutAStartReportsAnError) {
    auto view = viewOf(testDevice());
    std::unique_ptr<KECaptureScreenRecorder> recorder =
        KECaptureScreenRecorder::create(view.get(), {}, testDevice(), {0});
    ASSERT_NE(recorder, nullptr);
    Completion completion;
    recorder->completeCaptureWithCompletion(completion.handler());
    ASSERT_TRUE(completion.done);
    EXPECT_TRUE(completion.error.has_value());
    EXPECT_TRUE(completion.file.empty());
}

TEST(KECaptureScreenRecorder, AFileThatCannotBeWrittenEndsWithItsError) {
    auto view = viewOf(testDevice());
    std::unique_ptr<KECaptureScreenRecorder> recorder =
        KECaptureScreenRecorder::create(view.get(), {}, testDevice(), {0});
    std::vector<std::string> lines;
    const KELogSink previous = KESetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    recorder->startCaptureToURL("/nonexistent-folder/r.mov");
    KESetLogSink(previous);
    EXPECT_EQ(lines, std::vector<std::string>{"Failed to start capture session for screen recording."});
    Completion completion;
    recorder->completeCaptureWithCompletion(completion.handler());
    ASSERT_TRUE(completion.done);
    ASSERT_TRUE(completion.error.has_value());
    EXPECT_NE(completion.error->message.find("nonexistent-folder"), std::string::npos);
}

} // namespace
