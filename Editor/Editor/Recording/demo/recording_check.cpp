// recording-check: records a composition running in the editor's docked viewer, as a user would, and
// checks the movie.
//
//   recording-check EXAMPLE_FOLDER OUTPUT_FOLDER [SECONDS]
//
// Opens the composition in an editor window, opens record mode on the viewer and writes screenshots of the
// record window ("record-settings.png"), the countdown ("record-countdown.png"), the processing overlay
// ("record-processing.png") and the review ("record-review.png"). It records SECONDS (2 by default) of
// the viewer's screen, tapping the middle of the screen once so that something moves, ends the recording
// with the stop command, saves the movie as "recording.mov" and reads it back. Exits 0 when the movie is
// H.264 High 4.1 at 60 frames a second holding every frame the recorder took.

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorWindow.h"
#include "Recording/KEDockedViewerRecordingHost.h"
#include "Viewer/KEDeviceLibrary.h"
#include "Viewer/KEDockedViewerSurface.h"

#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

bool waitFor(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

void pressStop(QWidget* target) {
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(target, &press);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: recording-check EXAMPLE_FOLDER OUTPUT_FOLDER [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    kelvo::dispatch::bindMainQueueToQt();
    QTemporaryDir preferences;
    kelvo::preferences::KEPreferences::useStoreFile(
        preferences.filePath(QStringLiteral("preferences.ini")).toStdString());
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const fs::path saved = output.filePath(QStringLiteral("recording.mov")).toStdString();

    KEDocument::Options options;
    options.initialDevice = KEDeviceLibrary::sharedLibrary().defaultDevice();
    KEDocumentController controller(options);
    bool loaded = false;
    KEResult<KEEditorWindow*> opened = controller.openDocument(
        fs::path(argv[1]), [&](KEEditorWindow*, KEResult<void> result) { loaded = result.ok(); });
    if (!opened) {
        std::fprintf(stderr, "recording-check: %s\n", opened.error().message.c_str());
        return 3;
    }
    KEEditorWindow& window = *opened.value();
    window.resize(1400, 900);
    KEDockedViewerSurface* surface = nullptr;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        surface = surface != nullptr ? surface : dynamic_cast<KEDockedViewerSurface*>(child);
    }
    if (surface == nullptr || surface->viewerController() == nullptr || !waitFor([&] {
            return loaded && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
        })) {
        std::fprintf(stderr, "recording-check: the window or its viewer did not come up\n");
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
    KEDockedViewerRecordingHost host(*surface, services);
    KEViewerRecordingHooks& hooks = host.hooks();
    hooks.setRecordingMode(true);
    KERecordController* record = hooks.recordController();
    QTest::qWait(200);
    window.grab().save(output.filePath(QStringLiteral("record-settings.png")));

    auto* settings = dynamic_cast<KERecordSettingsView*>(record->childWindowIfPresent()->contentView());
    settings->recordButtonClicked();
    QTest::qWait(300);
    window.grab().save(output.filePath(QStringLiteral("record-countdown.png")));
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
    window.grab().save(output.filePath(QStringLiteral("record-processing.png")));
    if (!waitFor([&] { return record->state() == KERecordControllerState::Review; }, 20000)) {
        std::fprintf(stderr, "recording-check: no review\n");
        return 6;
    }
    QTest::qWait(700);
    window.grab().save(output.filePath(QStringLiteral("record-review.png")));
    const std::int64_t written = taken;
    record->recordReviewView()->saveButtonClicked();
    waitFor([&] { return record->state() == KERecordControllerState::Settings; }, 5000);
    hooks.setRecordingMode(false);

    KEResult<KEMovieInfo> info = KEMovieInfoOfFile(saved);
    window.closeWithoutAsking();
    window.document()->close();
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
    return ok ? 0 : 1;
}
