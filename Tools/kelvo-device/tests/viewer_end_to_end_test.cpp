// A document's live viewer mirrored to kelvo-device over loopback: the device, made a viewer, draws the
// editor's engine (the tap_button example's grey button) into its PNG frames, and stops being a renderer
// of the engine when the viewer lets it go.

#include "RemoteDevices/KERemoteViewersManager.h"
#include "Viewer/KEViewerController.h"

#include "Document/KEDocument.h"

#include "Dispatch/qt_main_queue.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

// The colour at the middle of a frame the device wrote, as 0xRRGGBB; 0 while it cannot be read.
std::uint32_t middleOf(const fs::path& file) {
    const QImage image(QString::fromStdString(file.string()));
    return image.isNull() ? 0u : image.pixel(image.width() / 2, image.height() / 2) & 0xffffffu;
}

bool isGrey(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) > 0x70 && ((rgb >> 16) & 0xff) < 0x90 && (rgb & 0xff) < 0x90;
}

TEST(KelvoDeviceViewer, TheDeviceDrawsTheDocumentsEngine) {
    kelvo::dispatch::bindMainQueueToQt();
    KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create();
    ASSERT_TRUE(made);
    std::shared_ptr<KEDocument> document = made.value();
    bool loaded = false;
    ASSERT_TRUE(document->read(fs::path(KELVO_EXAMPLES_DIR) / "tap_button", [&](KEResult<void> result) {
        EXPECT_TRUE(result);
        loaded = true;
    }));
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    auto viewer = KEViewerController::create(document->engineBridge(), nullptr, nullptr,
                                             KEDeviceInfo::genericDeviceWithName("test", 1, {375, 667}));
    ASSERT_NE(viewer, nullptr);

    const fs::path frames = fs::temp_directory_path() / ("kelvo-device-viewer-" + std::to_string(::getpid()));
    constexpr int kFrames = 90;
    Child device({KELVO_DEVICE, "--port", "0", "--name", "Viewer Phone", "-n", std::to_string(kFrames),
                  "--device", "375x667@1", "--png", frames.string()});
    const std::uint16_t port = listeningPort(device);
    ASSERT_NE(port, 0);
    {
        const std::unique_ptr<KERemoteViewersManager> made = loopbackViewersManager(port);
        KERemoteViewersManager& manager = *made;
        ASSERT_TRUE(waitFor([&] { return manager.firstAvailableDevice().has_value(); }));
        manager.setDesiredDevice(manager.firstAvailableDevice(), *viewer);
        ASSERT_TRUE(waitFor([&] { return viewer->remoteRendererChannel() != nullptr; }));

        // The device is the engine's only renderer here: its frames step the engine and show the button.
        const fs::path last = frames / ("viewer-000" + std::to_string(kFrames - 1) + ".png");
        ASSERT_TRUE(waitFor([&] { return fs::exists(last); }));
        EXPECT_TRUE(isGrey(middleOf(frames / ("viewer-000" + std::to_string(kFrames - 10) + ".png"))));

        manager.setDesiredDevice(std::nullopt, *viewer);
        EXPECT_EQ(viewer->remoteRendererChannel(), nullptr);
    }
    viewer.reset();
    document->close();
    fs::remove_all(frames);
}

} // namespace
