// A document's live viewer mirrored to kelvo-device over loopback: the device, made a viewer, draws the
// editor's engine (the tap_button example's grey button) into its PNG frames from the renderer deltas
// its hello offered, and stops being a renderer of the engine when the viewer lets it go. And an editor
// window's "Export to <device>" delivers its document to the device, which runs it.

#include "Editor/KEEditorViewController.h"
#include "RemoteDevices/KERemoteViewersManager.h"
#include "SharedViews/KEShareToolbarItem.h"
#include "Sharing/KEEditorSharing.h"
#include "Sharing/KEEditorSharingHooks.h"
#include "Viewer/KEViewerController.h"
#include "tools/viewer_check_support.h"

#include "Document/KEDocument.h"

#include "Dispatch/qt_main_queue.h"
#include "Hopline/peer_talk_channel.h"

#include "device_test_support.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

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
    ASSERT_TRUE(document->read(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "tap_button",
                               [&](KEResult<void> result) {
                                   EXPECT_TRUE(result);
                                   loaded = true;
                               }));
    ASSERT_TRUE(waitFor([&] { return loaded; }, kWaitMs));
    auto viewer = KEViewerController::create(document->engineBridge(), nullptr, nullptr,
                                             KEDeviceInfo::genericDeviceWithName("test", 1, {375, 667}));
    ASSERT_NE(viewer, nullptr);

    const fs::path frames = fs::temp_directory_path() / ("kelvo-device-viewer-" + std::to_string(::getpid()));
    constexpr int kFrames = 90;
    Child device({kelvo::testing::builtPath(KELVO_DEVICE).string(), "--port", "0", "--name", "Viewer Phone",
                  "-n", std::to_string(kFrames), "--device", "375x667@1", "--png", frames.string()});
    const std::uint16_t port = listeningPort(device);
    ASSERT_NE(port, 0);
    {
        const std::unique_ptr<KERemoteViewersManager> made = loopbackViewersManager(port);
        KERemoteViewersManager& manager = *made;
        ASSERT_TRUE(waitFor([&] { return manager.firstAvailableDevice().has_value(); }, kWaitMs));
        manager.setDesiredDevice(manager.firstAvailableDevice(), *viewer);
        ASSERT_TRUE(waitFor([&] { return viewer->remoteRendererChannel() != nullptr; }, kWaitMs));

        // The device is the engine's only renderer here: its frames step the engine and show the button.
        const fs::path last = frames / ("viewer-000" + std::to_string(kFrames - 1) + ".png");
        ASSERT_TRUE(waitFor([&] { return fs::exists(last); }, kWaitMs));
        EXPECT_TRUE(isGrey(middleOf(frames / ("viewer-000" + std::to_string(kFrames - 10) + ".png"))));
        // kelvo-device offers renderer deltas: its layer answers went as deltas, each a small part of the
        // still button's tree (the frame number changes).
        const auto link = std::dynamic_pointer_cast<kelvo::PeerTalkChannel>(viewer->remoteRendererChannel());
        ASSERT_NE(link, nullptr);
        const kelvo::PeerTalkChannel::Traffic traffic = link->traffic();
        EXPECT_GE(traffic.deltaMessages, static_cast<std::uint64_t>(kFrames));
        EXPECT_LT(traffic.deltaPayloadBytes * 5, traffic.deltaMessageBytes)
            << traffic.deltaPayloadBytes << " of " << traffic.deltaMessageBytes;
        EXPECT_LT(traffic.payloadBytes, traffic.messageBytes);

        manager.setDesiredDevice(std::nullopt, *viewer);
        EXPECT_EQ(viewer->remoteRendererChannel(), nullptr);
    }
    viewer.reset();
    document->close();
    fs::remove_all(frames);
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hasExportFolders(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("kelvo-export-", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(KelvoDeviceViewer, AnEditorsExportToTheDeviceDeliversItsDocument) {
    kelvo::dispatch::bindMainQueueToQt();
    const fs::path values = fs::temp_directory_path() / ("kelvo-device-export-" + std::to_string(::getpid()));
    Child device({kelvo::testing::builtPath(KELVO_DEVICE).string(), "--port", "0", "--name", "Export Phone",
                  "-n", "12", "--values", values.string()});
    const std::uint16_t port = listeningPort(device);
    ASSERT_NE(port, 0);
    const std::unique_ptr<KERemoteViewersManager> manager = loopbackViewersManager(port);
    KEInstallEditorSharing(manager.get());
    ASSERT_TRUE(waitFor([&] { return manager->firstAvailableDevice().has_value(); }, kWaitMs));

    ExampleWindow example;
    ASSERT_TRUE(example.open("export test",
                             (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle").c_str()));
    example.window->show();
    ASSERT_TRUE(waitFor([&] { return example.loaded; }, kWaitMs));
    // The export item is the share item, which shows the button (or the spinner while a share runs).
    auto* item = dynamic_cast<KEShareToolbarItem*>(
        example.window->toolbarController()->itemView(KEEditorToolbarController::kDeviceUSB));
    ASSERT_NE(item, nullptr);
    auto* exportButton = qobject_cast<QToolButton*>(item->view());
    ASSERT_NE(exportButton, nullptr);
    exportButton->click();
    auto* editor = example.window->findChild<KEEditorViewController*>();
    ASSERT_NE(editor, nullptr);
    QMenu* menu = KEEditorSharingOf(*editor, *manager).shareController().currentMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Export to Export Phone"));
    menu->actions()[0]->trigger();

    // The device runs the document it was sent, with the values the example expects; the temporary copy
    // is gone once it is sent.
    const std::string expected =
        contents(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle" / "expected-values.jsonl");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(waitFor([&] { return contents(values) == expected; }, kWaitMs)) << contents(values);
    EXPECT_TRUE(waitFor([&] { return !hasExportFolders(fs::temp_directory_path()); }, kWaitMs));

    example.close();
    KEInstallEditorSharing(nullptr);
    fs::remove(values);
}

} // namespace
