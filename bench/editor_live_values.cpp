// editor-live-values: what live values cost the editor's main thread in a document window, as the program
// runs it: with the surfaces the program installs (the real graph with its value editors, the layers
// panel), the document controller opens the document into an editor window whose graph shows it and whose
// docked viewer runs its engine, and the observation loop brings the values of the nodes in view.
//
//   editor-live-values DOCUMENT [SECONDS]      (default 10; build in Release for figures)
//
// After two seconds of settling, for SECONDS: the execution updates the editor took per second, the main
// thread's CPU time in percent of a core and per update, and the pictures the viewer's view showed per
// second with the frames its renderer drew. Run it under a real X server (bench/editor_live_values.sh
// does); without one it uses the offscreen platform.

#include "bench_faults.h"

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorWindow.h"
#include "Graph/KEPatchEditorViewController.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "ModelController/KEModelController.h"
#include "Values/KEPortValueEditors.h"
#include "Viewer/KEDeviceLibrary.h"
#include "Viewer/KEDockedViewerSurface.h"
#include "Viewer/KEViewerController.h"
#include "Viewer/KEViewerView.h"

#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"
#include "Viewforge/renderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

namespace fs = std::filesystem;

namespace {

class Counter final : public QObject, public KEGraphObserver {
  public:
    int updates = 0;
    int paints = 0;
    void graphUpdated(const KEPatchModelRef&) override {}
    void graphObserverExecutionUpdated(KEModelController&) override { ++updates; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

double mainThreadSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runFor(int milliseconds) {
    QTimer::singleShot(milliseconds, qApp, [] { QApplication::exit(0); });
    QApplication::exec();
}

bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

int measure(const fs::path& document, int seconds) {
    KEDocument::Options options;
    options.initialDevice = KEDeviceLibrary::sharedLibrary().defaultDevice();
    options.devices = KEDeviceLibrary::sharedLibrary().deviceList();
    KEDocumentController controller(options);
    bool loaded = false;
    KEResult<KEEditorWindow*> opened =
        controller.openDocument(document, [&](KEEditorWindow*, KEResult<void> result) { loaded = result.ok(); });
    if (!opened || !waitFor([&] { return loaded; }, 60000)) {
        std::fprintf(stderr, "editor-live-values: %s did not open\n", document.c_str());
        return 1;
    }
    KEEditorWindow& window = *opened.value();
    KEDockedViewerSurface* surface = nullptr;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        surface = surface != nullptr ? surface : dynamic_cast<KEDockedViewerSurface*>(child);
    }
    if (surface == nullptr || surface->viewerController() == nullptr) {
        std::fprintf(stderr, "editor-live-values: no viewer\n");
        return 1;
    }
    KEViewerView& view = *surface->viewerController()->view();
    const kelvo::viewforge::KRRenderer& renderer = *surface->viewerController()->renderer();
    KEModelController& model = *window.document()->modelController();
    runFor(2000);

    Counter counter;
    model.addGraphObserver(&counter);
    view.installEventFilter(&counter);
    const std::int64_t firstFrame = renderer.nextFrameNumber();
    const double cpu = mainThreadSeconds();
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double busy = mainThreadSeconds() - cpu;
    const std::int64_t frames = renderer.nextFrameNumber() - firstFrame;
    view.removeEventFilter(&counter);
    model.removeGraphObserver(&counter);

    std::printf("%s: %.1f updates/s, main thread %.1f %% busy, %.2f ms per update; viewer %.1f pictures/s shown, "
                "renderer %.1f frames/s\n",
                document.filename().c_str(), counter.updates / elapsed, busy / elapsed * 100.0,
                counter.updates > 0 ? busy / counter.updates * 1000.0 : 0.0, counter.paints / elapsed,
                static_cast<double>(frames) / elapsed);
    window.closeWithoutAsking();
    window.document()->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    // The surfaces the program installs at its start: the graph with its value editors and layer previews,
    // and the layers panel, in place of their stand-ins.
    KEInstallPortValueEditors();
    KEEditorSurfaceFactory surfaces = KEEditorSurfaceFactory::installed();
    surfaces.graph = &KEPatchEditorViewController::createSurface;
    KEEditorSurfaceFactory::install(std::move(surfaces));
    KEInstallGraphLayerPreviews();
    KEInstallLayerHierarchySurface();
    QTemporaryDir preferences;
    kelvo::preferences::KEPreferences::useStoreFile(
        preferences.filePath(QStringLiteral("preferences.ini")).toStdString());
    int seconds = 10;
    if (argc < 2 || argc > 3 ||
        (argc == 3 && (std::from_chars(argv[2], argv[2] + std::string_view(argv[2]).size(), seconds).ec !=
                           std::errc() ||
                       seconds < 1))) {
        std::fprintf(stderr, "usage: editor-live-values DOCUMENT [SECONDS]\n");
        return 2;
    }
    kelvo::bench::watchFaults();
    const int status = measure(fs::absolute(argv[1]), seconds);
    const int faults = kelvo::bench::faultStatus();
    return status != 0 ? status : faults;
}
