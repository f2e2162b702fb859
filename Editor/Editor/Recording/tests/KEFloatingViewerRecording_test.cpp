// Recording from the floating viewer of a real editor window: the viewer toolbar's Record button puts the
// viewer in recording mode, full screen, with the record window open; Escape in the record window, the
// stop command, or leaving full screen ends it and gives the viewer back as it was.

#include "KERecordingTestSupport.h"
#include "QuerylinkTestSupport.h"
#include "local_http_server.h"

#include "Imagoralink/OVImagoraClient.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "ModelController/KEModelController.h"
#include "Recording/KEFloatingViewerRecordingHost.h"
#include "Recording/KEMovieFile.h"
#include "Recording/KERecordPanels.h"
#include "Viewer/KEFloatingViewerController.h"
#include "Viewer/KEViewerView.h"

#include "tools/viewer_check_support.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include <string>
#include <vector>

namespace {

class FloatingViewerRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        KERecordController::Services services = KERecordController::defaultServices();
        services.track = [this](const std::string& event, const nlohmann::json&) { events.push_back(event); };
        KEFloatingViewerRecordingHost::install(services);
        ASSERT_TRUE(example.open("recording test",
                                 (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "tap_button").c_str()));
        example.window->resize(1300, 850);
        example.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(example.window));
        ASSERT_TRUE(waitFor([&] { return example.loaded; }));
        ASSERT_TRUE(example.answerUpgradeOfferLater());
        surface = dynamic_cast<KEFloatingViewerController*>(example.window->viewerSurface());
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(surface->windowController(), nullptr);
        record = surface->windowController()->viewerToolbar()->recordButton();
    }
    void TearDown() override {
        if (example.window != nullptr) {
            example.close();
        }
        KEFloatingViewerController::installRecordHandler({});
    }

    KEViewerWindowController& windowController() { return *surface->windowController(); }
    KEViewerController& viewer() { return *surface->viewerController(); }
    KERecordController* session() {
        auto* host = dynamic_cast<KEFloatingViewerRecordingHost*>(surface->recordingAttachment());
        return host != nullptr ? host->hooks().recordController() : nullptr;
    }
    bool inRecordMode() {
        return session() != nullptr && windowController().fullscreenViewer() && viewer().recordingMode() &&
               KERecordController::isInRecordMode();
    }
    bool backToNormal() {
        return session() == nullptr && !windowController().fullscreenViewer() && !viewer().recordingMode() &&
               !KERecordController::isInRecordMode();
    }
    // Record, and the record window shows over the full-screen viewer.
    void enterRecordMode() {
        ASSERT_TRUE(record->isEnabled());
        record->click();
        ASSERT_TRUE(waitFor([&] { return inRecordMode(); }, 10000))
            << (session() != nullptr) << windowController().fullscreenViewer() << viewer().recordingMode()
            << KERecordController::isInRecordMode() << " state "
            << int(windowController().window()->windowState()) << " visible "
            << windowController().window()->isVisible();
        EXPECT_FALSE(record->isEnabled());
        ASSERT_NE(session()->childWindowIfPresent(), nullptr);
        EXPECT_TRUE(session()->childWindowIfPresent()->isVisible());
        EXPECT_NE(dynamic_cast<KERecordSettingsView*>(session()->childWindowIfPresent()->contentView()),
                  nullptr);
        // The device is recorded in its frame.
        EXPECT_TRUE(viewer().view()->showDevice());
    }
    void expectBackToNormal() {
        ASSERT_TRUE(waitFor([&] { return backToNormal(); }, 10000));
        EXPECT_TRUE(record->isEnabled());
        EXPECT_FALSE(viewer().view()->showDevice());
    }

    ExampleWindow example;
    KEFloatingViewerController* surface = nullptr;
    QToolButton* record = nullptr;
    std::vector<std::string> events;
};

TEST_F(FloatingViewerRecording, EscapeInTheRecordWindowLeavesRecordMode) {
    ASSERT_FALSE(viewer().view()->showDevice());
    enterRecordMode();
    EXPECT_EQ(events, std::vector<std::string>{"RecordingWindowOpened"});
    // A second Record while recording only brings the viewer to the front.
    surface->viewerRecordScreen();
    EXPECT_EQ(events.size(), 1u);

    QWidget* settings = session()->childWindowIfPresent()->contentView();
    settings->activateWindow();
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Escape);
    expectBackToNormal();
}

TEST_F(FloatingViewerRecording, APostedRecordingHasTheDocumentAddedToItsPost) {
    using kelvo::testing::LocalHttpServer;
    LocalHttpServer server([](const LocalHttpServer::Request&) {
        LocalHttpServer::Answer answer;
        answer.body = R"({"imagora_attachment_add_file":{"file":{"id":"42"}}})";
        return answer;
    });
    const std::shared_ptr<OVImagoraClient> client = OVImagoraClient::create(
        querylink_test::connectionTo("http://127.0.0.1:" + std::to_string(server.port()),
                                     std::make_shared<querylink_test::ScriptedLogin>()),
        "com.orvanta.lattix-loft");
    KERecordController::Services services = KERecordController::defaultServices();
    services.track = [this](const std::string& event, const nlohmann::json&) { events.push_back(event); };
    services.imagoraClient = [client](QWidget*) { return client; };
    KEFloatingViewerRecordingHost::install(services);
    enterRecordMode();
    // As the record controller tells it once the movie's post exists.
    session()->delegate()->recordControllerDidPostVideoToImagora(*session(), 77);
    ASSERT_TRUE(waitFor([&] { return server.requests() >= 1; }, 20000));
    const std::vector<LocalHttpServer::Request> requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("filename=\"tap_button.lattix\""), std::string::npos);
    EXPECT_NE(requests[0].body.find("\\\"post_id\\\":77"), std::string::npos);
}

TEST_F(FloatingViewerRecording, TheStopCommandLeavesRecordMode) {
    enterRecordMode();
    QWidget* view = viewer().view();
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(view, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(view, &press);
    expectBackToNormal();
}

TEST_F(FloatingViewerRecording, LeavingFullScreenEndsTheSession) {
    enterRecordMode();
    windowController().setFullscreenViewer(false);
    expectBackToNormal();
    // And it can record again.
    enterRecordMode();
    EXPECT_EQ(events, (std::vector<std::string>{"RecordingWindowOpened", "RecordingWindowOpened"}));
}

TEST_F(FloatingViewerRecording, AViewerAlreadyFullScreenStaysFullScreen) {
    windowController().setFullscreenViewer(true);
    ASSERT_TRUE(waitFor([&] { return windowController().fullscreenViewer(); }, 10000));
    record->click();
    ASSERT_TRUE(waitFor([&] { return inRecordMode(); }, 10000));
    session()->stopOrCancelRequested();
    ASSERT_TRUE(waitFor([&] { return session() == nullptr; }, 10000));
    QTest::qWait(50);
    EXPECT_TRUE(windowController().fullscreenViewer());
    EXPECT_FALSE(viewer().recordingMode());
    EXPECT_TRUE(record->isEnabled());
}

TEST_F(FloatingViewerRecording, TheEditorsStopCommandEndsTheRecordingAndLeavesTheCompositionRunning) {
    KEEditorViewController* editor = example.window->editor();
    enterRecordMode();
    editor->stopComposition(nullptr);
    expectBackToNormal();
    EXPECT_FALSE(editor->paused());
    // Without a recording the command stops the composition.
    editor->stopComposition(nullptr);
    EXPECT_TRUE(editor->paused());
}

TEST_F(FloatingViewerRecording, AMovieLastsAsLongAsItsRecordingStillOrNot) {
    // The renderer's own picture, and the view drawn with the device around it.
    for (const std::int64_t source : {KERecordSourceDeviceScreenOnly, KERecordSourceDeviceAndScreen}) {
        SCOPED_TRACE(source);
        enterRecordMode();
        auto* settings =
            dynamic_cast<KERecordSettingsView*>(session()->childWindowIfPresent()->contentView());
        ASSERT_NE(settings, nullptr);
        settings->selectSource(source);
        settings->activateWindow();
        settings->setFocus();
        QElapsedTimer sinceRecord;
        sinceRecord.start();
        QTest::keyClick(settings, Qt::Key_Return);
        ASSERT_EQ(session()->state(), KERecordControllerState::Countdown);
        // A press on the countdown ends it at once (the panel goes with it).
        QTest::mousePress(session()->childWindowIfPresent()->contentView(), Qt::LeftButton);
        auto* host = dynamic_cast<KEFloatingViewerRecordingHost*>(surface->recordingAttachment());
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(waitFor(
            [&] { return host->hooks().recorder() != nullptr && host->hooks().recorder()->isWriting(); }));
        QElapsedTimer sinceWriting;
        sinceWriting.start();

        // A still prototype, a tap on the button in the middle, and as long again.
        KEViewerView* view = viewer().view();
        QTest::qWait(1300);
        const KERect screen = view->screenRect();
        const QPoint middle(int(screen.origin.x + screen.size.width / 2),
                            int(screen.origin.y + screen.size.height / 2));
        QTest::mouseClick(view, Qt::LeftButton, {}, middle);
        QTest::qWait(1300);
        const double atLeast = sinceWriting.nsecsElapsed() / 1e9;
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Period, Qt::ControlModifier,
                           QStringLiteral("."));
        QCoreApplication::sendEvent(view, &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
        QCoreApplication::sendEvent(view, &press);
        ASSERT_TRUE(waitFor([&] { return session()->state() == KERecordControllerState::Review; }, 20000));
        const double atMost = sinceRecord.nsecsElapsed() / 1e9;

        ASSERT_TRUE(session()->videoURL().has_value());
        KEResult<KEMovieInfo> movie = KEMovieInfoOfFile(*session()->videoURL());
        ASSERT_TRUE(movie.ok()) << movie.error().message;
        // From the start to the stop, at a constant 60 frames a second.
        EXPECT_GE(movie.value().durationSeconds, atLeast - 1 / 60.0);
        EXPECT_LE(movie.value().durationSeconds, atMost + 1 / 60.0);
        EXPECT_EQ(std::llround(movie.value().durationSeconds * 60.0), movie.value().frameCount);
        // The tap turned the button from grey to blue, or back: the first and last pictures show both.
        const std::optional<std::pair<int, int>> chroma =
            middleChromaOfFirstAndLastPicture(*session()->videoURL());
        ASSERT_TRUE(chroma.has_value());
        EXPECT_GT(std::abs(chroma->first - chroma->second), 40) << chroma->first << " " << chroma->second;

        // Discard, then Done, and Record again at once.
        session()->stopOrCancelRequested();
        session()->stopOrCancelRequested();
        expectBackToNormal();
    }
}

// The layer panel of the window shows the inspected layer's inputs, whose values the editor observes.
class FloatingViewerRecordingWithLayers : public FloatingViewerRecording {
  protected:
    void SetUp() override {
        previous_ = KEEditorSurfaceFactory::installed();
        KEInstallLayerHierarchySurface();
        FloatingViewerRecording::SetUp();
    }
    void TearDown() override {
        FloatingViewerRecording::TearDown();
        KEEditorSurfaceFactory::install(previous_);
    }
    KEEditorSurfaceFactory previous_;
};

TEST_F(FloatingViewerRecordingWithLayers, NoPortIsObservedWhileRecording) {
    KEEditorViewController* editor = example.window->editor();
    const std::shared_ptr<KEModelController> controller = example.window->document()->modelController();
    const KEPatchModelRef root = editor->root();
    ASSERT_TRUE(root && !root->subpatches().empty());
    std::uint64_t layer = 0;
    for (const KEPatchModelRef& patch : root->subpatches()) {
        if (patch->name() == "Button") {
            layer = patch->identifier();
        }
    }
    ASSERT_NE(layer, 0u);
    editor->focusLayer(layer);
    // The surfaces ask for their ports over a few turns: the set they settle on is the one to come back.
    KEIdentifierSet shown;
    int unchangedTurns = 0;
    ASSERT_TRUE(waitFor([&] {
        const KEIdentifierSet now = controller->visiblePorts();
        unchangedTurns = !now.empty() && now == shown ? unchangedTurns + 1 : 0;
        shown = now;
        return unchangedTurns >= 20;
    }));

    enterRecordMode();
    EXPECT_TRUE(controller->visiblePorts().empty());
    // Whatever the surfaces ask for meanwhile.
    editor->invalidateVisiblePorts();
    EXPECT_TRUE(controller->visiblePorts().empty());

    session()->stopOrCancelRequested();
    expectBackToNormal();
    EXPECT_TRUE(waitFor([&] { return controller->visiblePorts() == shown; }))
        << controller->visiblePorts().size();
}

} // namespace
