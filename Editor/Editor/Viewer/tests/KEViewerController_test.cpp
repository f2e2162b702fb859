// The live viewer on a real document: the tap_button example runs in the viewer's renderer, a click on its
// button in the view reaches the interaction patch (the button turns blue after one tap), and a new
// renderer type keeps the engine's state.

#include "Viewer/KEViewerController.h"

#include "Viewer/KEDockedViewerSurface.h"

#include "Document/KEDocument.h"
#include "Editor/KEEditorUsageEvents.h"

#include "Dispatch/serial_queue.h"
#include "Hopline/channel.h"
#include "Hopline/renderer_relay.h"

#include "../../RemoteDevices/tests/KEFakeDeviceManager.h"

#include "Outcome/KELog.h"
#include "Viewforge/engine_bridge.h"

#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"
#include "Viewforge/image.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using kelvo::viewforge::KRImage;

namespace {

// The whole test binary keeps its preferences in a file of its own, never in the user's.
class PreferencesEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "viewer-test-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        kelvo::preferences::KEPreferences::useStoreFile((folder_ / "preferences.ini").string());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

  private:
    fs::path folder_;
};

const auto* const gPreferences = ::testing::AddGlobalTestEnvironment(new PreferencesEnvironment);

// Runs the event loop until `done` or 20 seconds.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

// The colour at the middle of the screen, as 0xRRGGBB.
std::uint32_t middle(const KEViewerController& viewer) {
    const std::shared_ptr<const KRImage> image = viewer.renderer()->outputImage();
    if (!image || image->empty()) {
        return 0;
    }
    return image->pixel(image->width() / 2, image->height() / 2) & 0xffffffu;
}

bool isGrey(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) > 0x70 && ((rgb >> 16) & 0xff) < 0x90 && (rgb & 0xff) < 0x90;
}

bool isBlue(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) < 0x50 && (rgb & 0xff) > 0xe0;
}

class ViewerOnDocument : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::dispatch::bindMainQueueToQt();
        KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create();
        ASSERT_TRUE(made);
        document = made.value();
        bool loaded = false;
        ASSERT_TRUE(document->read(fs::path(KELVO_EXAMPLES_DIR) / "tap_button", [&](KEResult<void> result) {
            EXPECT_TRUE(result);
            loaded = true;
        }));
        ASSERT_TRUE(waitFor([&] { return loaded; }));
        device = KEDeviceInfo::genericDeviceWithName("test", 2, {375, 667});
        viewer = KEViewerController::create(document->engineBridge(), nullptr, nullptr, device);
        ASSERT_NE(viewer, nullptr);
        view = viewer->view();
        view->resize(400, 720);
        view->show();
        view->finishAnimations();
        ASSERT_TRUE(waitFor([&] { return isGrey(middle(*viewer)); }));
    }
    void TearDown() override {
        viewer.reset();
        if (document) {
            document->close();
        }
    }

    // A click at the middle of the device's screen, pressed and released at once.
    void clickMiddle() {
        const KEViewerLayout layout = view->currentLayout();
        const QPoint point(static_cast<int>(layout.screenOrigin.x + 187.5 * layout.scale),
                           static_cast<int>(layout.screenOrigin.y + 333.5 * layout.scale));
        QTest::mousePress(view, Qt::LeftButton, {}, point);
        QTest::mouseRelease(view, Qt::LeftButton, {}, point);
    }

    std::shared_ptr<KEDocument> document;
    KEDeviceInfoRef device;
    std::unique_ptr<KEViewerController> viewer;
    KEViewerView* view = nullptr;
};

TEST_F(ViewerOnDocument, AClickOnTheButtonIsATap) {
    clickMiddle();
    EXPECT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
    clickMiddle();
    EXPECT_TRUE(waitFor([&] { return isGrey(middle(*viewer)); }));
}

TEST_F(ViewerOnDocument, ANewRendererTypeKeepsTheRunningPrototype) {
    clickMiddle();
    ASSERT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
    const kelvo::viewforge::KRRenderer* before = viewer->renderer();
    viewer->setRendererType("Other");
    EXPECT_NE(viewer->renderer(), before);
    EXPECT_EQ(viewer->rendererType(), "Other");
    // The count lives in the engine: the new renderer shows the button blue.
    EXPECT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
    viewer->setRendererType("");
}

TEST_F(ViewerOnDocument, TheDockedSurfaceGivesTheRunningStateToItsViewer) {
    KEDockedViewerSurface surface({nullptr, document, {}, nullptr, nullptr});
    ASSERT_TRUE(surface.viewerController());
    KEViewerView* docked = surface.viewerController()->view();
    EXPECT_FALSE(docked->paused());
    KEEditorSurfaceViewController& asSurface = surface;
    asSurface.setPaused(true);
    EXPECT_TRUE(docked->paused());
    asSurface.setPaused(false);
    EXPECT_FALSE(docked->paused());
    surface.documentWillClose();
}

TEST_F(ViewerOnDocument, DevicesReachTheRendererAndTheView) {
    EXPECT_EQ(view->device(), device);
    const KEDeviceInfoRef bigger = KEDeviceInfo::genericDeviceWithName("test", 3, {400, 700});
    viewer->setDevice(bigger);
    EXPECT_EQ(viewer->renderer()->screenScale(), 3.0);
    EXPECT_EQ(viewer->renderer()->screenSize().width, 400.0);
    EXPECT_EQ(view->device(), bigger);
    EXPECT_TRUE(waitFor([&] {
        const auto image = viewer->renderer()->outputImage();
        return image && image->width() == 1200;
    }));
    viewer->invalidate();
    EXPECT_TRUE(viewer->isInvalidated());
    EXPECT_FALSE(viewer->renderer());
}

TEST_F(ViewerOnDocument, TheEditingOperationsMeasureRenderedLayers) {
    // The button, layer 10: 200 × 100 points in the middle of the 375 × 667 point screen.
    const KERect button = viewer->boundingRectOfLayerPatch(10);
    EXPECT_DOUBLE_EQ(button.origin.x, 87.5);
    EXPECT_DOUBLE_EQ(button.origin.y, 283.5);
    EXPECT_DOUBLE_EQ(button.size.width, 200.0);
    EXPECT_DOUBLE_EQ(button.size.height, 100.0);
    EXPECT_EQ(viewer->boundingRectOfLayerPatch(999), KERect{});
    const KERect inButton = viewer->convertRectToLayerPatch({{87.5, 283.5}, {20, 10}}, 10, 0);
    EXPECT_DOUBLE_EQ(inButton.size.width, 20.0);
    viewer->invalidate();
    EXPECT_EQ(viewer->boundingRectOfLayerPatch(10), KERect{});
}

TEST_F(ViewerOnDocument, TextLayersAreEditedThroughAHiddenField) {
    kelvo::viewforge::KRRenderer& renderer = *viewer->renderer();
    viewer->rendererBeganTextEditing(renderer, "abc", true, 0, 42, 0);
    QPlainTextEdit* field = viewer->textView();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(viewer->editingTextLayer(), 42u);
    EXPECT_EQ(field->toPlainText().toStdString(), "abc");
    QTest::keyClicks(field, "d");
    EXPECT_EQ(viewer->rendererEngineBridge()->lastSentText(42), std::optional<std::string>("abcd"));
    // Return presses the layer's enter and adds no line, in a multi-line field too.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->toPlainText().toStdString(), "abcd");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(viewer->rendererEngineBridge()->lastSentText(42), std::optional<std::string>("abc"));
    {
        KELogCapture log;
        viewer->rendererUpdateEditingText(renderer, "other", 7, 0);
        EXPECT_EQ(log.count("Update for wrong layer."), 1u);
        EXPECT_EQ(field->toPlainText().toStdString(), "abc");
    }
    viewer->rendererEndedTextEditing(renderer, 42, 0);
    EXPECT_EQ(viewer->textView(), nullptr);
    EXPECT_EQ(viewer->editingTextLayer(), 0u);
}

// An attached device renders the same engine as the viewer: a tap in the viewer shows on the device too.
TEST_F(ViewerOnDocument, AnAttachedDeviceBecomesASecondRendererOfTheEngine) {
    std::vector<std::pair<std::string, nlohmann::json>> events;
    const KEEditorUsageEvents::Sink previous =
        KEEditorUsageEvents::setDefaultSink([&](std::string_view name, const nlohmann::json& properties) {
            events.emplace_back(name, properties);
        });
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    auto editorSide = std::make_shared<kelvo::hopline::KNSocketChannel>(
        ends[0], kelvo::hopline::KNSocketChannel::Options{});
    auto deviceSide = std::make_shared<kelvo::hopline::KNSocketChannel>(
        ends[1], kelvo::hopline::KNSocketChannel::Options{});
    kelvo::dispatch::SerialQueue deviceQueue("test.device");
    kelvo::hopline::KNRendererRelay relay(deviceSide, deviceQueue);
    auto phone = kelvo::viewforge::KRRenderer::rendererWithType(
        kelvo::viewforge::KRRendererTypeCoreAnimation,
        std::make_shared<kelvo::viewforge::KRRendererEngineBridge>(relay.rendererEnd(), &deviceQueue));
    phone->setScreenSize({375, 667});
    phone->setScreenScale(1);
    editorSide->start();
    deviceSide->start();

    KERemoteDevice attached{"Phone", 1, kKERemoteViewerAPIVersion, "usb:1"};
    attached.screenSize = std::array<double, 2>{375, 667};
    viewer->didConnectToRemoteDeviceViewer(attached, editorSide);
    ASSERT_NE(viewer->remoteRendererChannel(), nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "connectRemoteViewer");
    EXPECT_EQ(events[0].second, (nlohmann::json{{"deviceName", "Phone"},
                                                {"deviceModel", "Unknown Model"},
                                                {"deviceSize", {375.0, 667.0}},
                                                {"deviceDensity", 1}}));

    const auto phoneMiddle = [&] {
        phone->renderFrame();
        const auto image = phone->outputImage();
        return image && !image->empty() ? image->pixel(image->width() / 2, image->height() / 2) & 0xffffffu
                                        : 0u;
    };
    ASSERT_TRUE(waitFor([&] { return isGrey(phoneMiddle()); }));
    clickMiddle();
    EXPECT_TRUE(waitFor([&] { return isBlue(phoneMiddle()); }));

    viewer->didDisconnectFromRemoteDeviceViewer(attached);
    EXPECT_EQ(viewer->remoteRendererChannel(), nullptr);
    // A repeated notice changes nothing but is reported again.
    viewer->didDisconnectFromRemoteDeviceViewer(attached);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].first, "disconnectedRemoteViewer");
    EXPECT_EQ(events[2].first, "disconnectedRemoteViewer");
    KEEditorUsageEvents::setDefaultSink(previous);
    phone.reset();
}

// Attached devices reach the picker; one mirrors the viewer only once the user picked it, and the one
// picked comes back to the viewer by itself when it is available again.
TEST_F(ViewerOnDocument, TheDockedSurfaceClaimsOnlyTheAttachedDeviceTheUserPicked) {
    auto fake = std::make_unique<KEFakeDeviceManager>();
    KEFakeDeviceManager& devices = *fake;
    const KERemoteDevice phone{"Phone", 1, kKERemoteViewerAPIVersion, "usb:1"};
    const KERemoteDevice tablet{"Tablet", 1, kKERemoteViewerAPIVersion, "usb:2"};
    devices.devices = {phone, tablet};
    KERemoteViewersManager manager(std::move(fake));

    KEDockedViewerSurface surface({nullptr, document, {}, nullptr, nullptr});
    ASSERT_TRUE(surface.viewerController());
    KEViewerController& owner = *surface.viewerController();
    surface.setRemoteViewersManager(&manager);
    surface.documentIsReadyForInteraction();
    // Told of the first available device at once, but nobody picked it: no claim.
    EXPECT_TRUE(devices.requests.empty());
    EXPECT_EQ(manager.desiredDeviceForViewerOwner(owner), std::nullopt);
    QMenu* menu = surface.devicePicker().devicePickerMenu();
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Phone");
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), "Tablet");
    EXPECT_EQ(surface.devicePicker().realCompatibleDevices().size(), 2u);

    menu->actions()[1]->trigger();
    ASSERT_EQ(devices.requests.size(), 1u);
    EXPECT_EQ(devices.requests[0].device.deviceIdentifier, "usb:2");
    EXPECT_EQ(manager.ownerForDevice(tablet), &owner);
    EXPECT_TRUE(surface.devicePicker().devicePickerMenu()->actions()[1]->isChecked());

    // The tablet goes and comes back: it is claimed again; the phone becoming ready is not.
    devices.devices = {phone};
    devices.observer->discoveryLostDevice(tablet);
    EXPECT_EQ(manager.desiredDeviceForViewerOwner(owner), std::nullopt);
    KERemoteDevice waiting = phone;
    waiting.status = 2;
    devices.observer->discoveryUpdatedDevice(phone, waiting);
    EXPECT_EQ(devices.requests.size(), 1u);
    KERemoteDevice unready = tablet;
    unready.status = 2;
    devices.devices = {phone, tablet};
    devices.observer->discoveryDiscoveredDevice(unready);
    devices.observer->discoveryUpdatedDevice(tablet, unready);
    ASSERT_EQ(devices.requests.size(), 2u);
    EXPECT_EQ(manager.ownerForDevice(tablet), &owner);

    // Closing the document lets the device go.
    surface.documentWillClose();
    EXPECT_EQ(manager.ownerForDevice(tablet), nullptr);
}

} // namespace
