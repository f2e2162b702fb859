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
