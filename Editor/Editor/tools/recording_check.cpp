// recording-check: records a composition running in the editor's viewer, as a user would, and checks the
// movie.
//
//   recording-check EXAMPLE_FOLDER OUTPUT_FOLDER [SECONDS]
//
// Opens the composition in an editor window and presses the Record button of the viewer's window, which
// goes full screen with the record window over it. Writes screenshots of the screen with the record window
// ("record-settings.png"), the countdown ("record-countdown.png"), the processing overlay
// ("record-processing.png") and the review ("record-review.png"). It records SECONDS (2 by default) of
// the viewer's screen, tapping the middle of the screen once so that something moves, ends the recording
// with the stop command, saves the movie as "recording.mov" and reads it back, and leaves record mode with
// Escape. Exits 0 when the movie is H.264 High 4.1 at 60 frames a second holding every frame the recorder
// took and the viewer is back out of full screen.

#include "Recording/KEFloatingViewerRecordingHost.h"
#include "Recording/KERecordPanels.h"
#include "Viewer/KEFloatingViewerController.h"
#include "tools/viewer_check_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QDir>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

void pressStop(QWidget* target) {
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(target, &press);
}

// The whole screen: the viewer's window and the record window above it.
void saveScreen(const QDir& output, const char* name) {
    QGuiApplication::primaryScreen()->grabWindow(0).save(output.filePath(QString::fromLatin1(name)));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: recording-check EXAMPLE_FOLDER OUTPUT_FOLDER [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const fs::path saved = output.filePath(QStringLiteral("recording.mov")).toStdString();

    ExampleWindow example;
    if (!example.open("recording-check", argv[1])) {
        return 3;
    }
    KEEditorWindow& window = *example.window;
    window.resize(1400, 900);
    window.show();
    auto* surface = dynamic_cast<KEFloatingViewerController*>(window.viewerSurface());
    if (surface == nullptr || surface->viewerController() == nullptr ||
        surface->windowController() == nullptr || !waitFor([&] {
            return example.loaded && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
        })) {
        std::fprintf(stderr, "recording-check: the window or its floating viewer did not come up\n");
        return 4;
    }
    KEViewerView& view = *surface->viewerController()->view();
    waitFor([&] { return !view.isAnimating(); }, 3000);
    QTest::qWait(500);

    // Saving answers at once with the output file; alerts are printed.
    KERecordController::Services services = KERecordController::defaultServices();
    services.chooseSaveFile = [&](const std::string&, QWidget*) { return std::optional<fs::path>(saved); };
    services.showAlert = [](const KEError& error, QWidget*) {
        std::fprintf(stderr, "recording-check: alert: %s\n", error.message.c_str());
    };
    services.deliverNotification = [](const KERecordSavedNotification& notification) {
        std::printf("recording-check: notification \"%s\": %s %s\n", notification.title.c_str(),
                    notification.subtitle.c_str(), notification.informative.c_str());
    };
    KEFloatingViewerRecordingHost::install(services);
    KEViewerWindowController& viewerWindow = *surface->windowController();
    viewerWindow.viewerToolbar()->recordButton()->click();
    const auto session = [&]() -> KERecordController* {
        auto* host = dynamic_cast<KEFloatingViewerRecordingHost*>(surface->recordingAttachment());
        return host != nullptr ? host->hooks().recordController() : nullptr;
    };
    if (!waitFor([&] { return session() != nullptr && viewerWindow.fullscreenViewer(); }, 10000)) {
        std::fprintf(stderr, "recording-check: Record did not open record mode in full screen\n");
        return 8;
    }
    // Without a window manager nothing grants full screen: the recording window takes the screen itself.
    if (!waitFor(
            [&] { return viewerWindow.window()->geometry() == viewerWindow.window()->screen()->geometry(); },
            5000)) {
        std::fprintf(stderr, "recording-check: the recording viewer does not cover its screen\n");
        return 9;
    }
    KEViewerRecordingHooks& hooks =
        dynamic_cast<KEFloatingViewerRecordingHost*>(surface->recordingAttachment())->hooks();
    KERecordController* record = session();
    QTest::qWait(500);
    saveScreen(output, "record-settings.png");

    auto* settings = dynamic_cast<KERecordSettingsView*>(record->childWindowIfPresent()->contentView());
    settings->recordButtonClicked();
    QTest::qWait(300);
    saveScreen(output, "record-countdown.png");
    if (!waitFor([&] { return record->state() == KERecordControllerState::Recording; }, 6000) ||
        !waitFor([&] { return hooks.recorder() != nullptr && hooks.recorder()->isWriting(); }, 2000)) {
        std::fprintf(stderr, "recording-check: the recording did not start\n");
        return 5;
    }
    const std::int64_t firstFrame = surface->viewerController()->renderer()->nextFrameNumber();
    QTest::qWait(300);
    const KEViewerLayout layout = view.currentLayout();
    const QPoint middle(static_cast<int>(layout.screenRect.origin.x + layout.screenRect.size.width / 2),
                        static_cast<int>(layout.screenRect.origin.y + layout.screenRect.size.height / 2));
    QTest::mousePress(&view, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, middle);
    QTest::qWait(static_cast<int>(seconds * 1000) - 300);
    const std::int64_t taken = hooks.recorder()->framesWritten();
    const std::int64_t lastFrame = surface->viewerController()->renderer()->nextFrameNumber();
    const KERecordPixelSize size = hooks.recorder()->outputSize();
    pressStop(&view);
    saveScreen(output, "record-processing.png");
    if (!waitFor([&] { return record->state() == KERecordControllerState::Review; }, 20000)) {
        std::fprintf(stderr, "recording-check: no review\n");
        return 6;
    }
    QTest::qWait(700);
    saveScreen(output, "record-review.png");
    const std::int64_t written = taken;
    record->recordReviewView()->saveButtonClicked();
    if (!waitFor([&] { return record->state() == KERecordControllerState::Settings; }, 5000)) {
        std::fprintf(stderr, "recording-check: saving did not return to the settings (state %d)\n",
                     static_cast<int>(record->state()));
    }
    // Escape in the record window leaves record mode and full screen.
    if (KERecordWindow* panel = record->childWindowIfPresent()) {
        panel->activateWindow();
        QTest::keyClick(panel->contentView(), Qt::Key_Escape);
    }
    const bool left =
        waitFor([&] { return session() == nullptr && !viewerWindow.fullscreenViewer(); }, 10000);
    std::printf("recording-check: record mode %s%s%s\n", left ? "left with Escape" : "still on after Escape",
                session() != nullptr ? "; the session is still open" : "",
                viewerWindow.fullscreenViewer() ? "; the viewer is still full screen" : "");

    KEResult<KEMovieInfo> info = KEMovieInfoOfFile(saved);
    example.close();
    if (!info) {
        std::fprintf(stderr, "recording-check: %s\n", info.error().message.c_str());
        return 7;
    }
    const KEMovieInfo& movie = info.value();
    std::printf(
        "recording-check: %s, codec %s, profile %d, level %d, %dx%d (expected %dx%d), %.3f fps, "
        "%lld frames in %.3f s; the renderer drew %lld frames while recording, the recorder took at least "
        "%lld\n",
        saved.c_str(), movie.codecName.c_str(), movie.profile, movie.level, movie.width, movie.height,
        size.width, size.height, movie.framesPerSecond, static_cast<long long>(movie.frameCount),
        movie.durationSeconds, static_cast<long long>(lastFrame - firstFrame),
        static_cast<long long>(written));
    // Every frame taken is in the movie, at a constant 60 frames a second.
    const bool ok = movie.codecName == "h264" && movie.profile == FF_PROFILE_H264_HIGH && movie.level == 41 &&
                    movie.framesPerSecond == 60.0 && movie.width == size.width &&
                    movie.height == size.height && movie.frameCount >= written && movie.frameCount > 0 &&
                    std::llround(movie.durationSeconds * 60.0) == movie.frameCount;
    return ok && left ? 0 : 1;
}
