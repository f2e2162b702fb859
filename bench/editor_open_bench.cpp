// Opening a large composition in the editor: from the open command to the first frame of its window with
// the composition loaded in the model controller, the engine running (the editor observing it) and the
// editor ready, on the surfaces the program shows (the graph with its value editors, the layers panel).
// The compositions are the 10,000-addition chain of bench/compositions/generate.py, placed in rows and
// without positions (piled at the origin), written into a temporary folder at start (or the folder named
// by $KELVO_BENCH_COMPOSITION, for both). Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. The program itself is timed by bench/compositions/open_time.sh (CTest: editor_open_time).

#include "offscreen_application.h"

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorWindow.h"
#include "Graph/KEPatchEditorViewController.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "Values/KEPortValueEditors.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"

#include "tree_paths.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

QApplication& application() {
    static QApplication& app = []() -> QApplication& {
        QApplication& made = kelvo::bench::offscreenApplication("editor_open_bench");
        kelvo::dispatch::bindMainQueueToQt();
        // The surfaces the program installs in place of the stand-ins.
        KEInstallPortValueEditors();
        KEEditorSurfaceFactory surfaces = KEEditorSurfaceFactory::installed();
        surfaces.graph = &KEPatchEditorViewController::createSurface;
        KEEditorSurfaceFactory::install(std::move(surfaces));
        KEInstallGraphLayerPreviews();
        KEInstallLayerHierarchySurface();
        return made;
    }();
    return app;
}

// The composition of a kind of generate.py ("placed", "chain"), made once.
fs::path composition(const std::string& kind) {
    if (const char* given = std::getenv("KELVO_BENCH_COMPOSITION")) {
        return fs::path(given);
    }
    static const fs::path folder = [] {
        std::string made = (fs::temp_directory_path() / "editor-open-bench-XXXXXX").string();
        return ::mkdtemp(made.data()) == nullptr ? fs::path() : fs::path(made);
    }();
    if (folder.empty()) {
        return {};
    }
    const fs::path target = folder / kind;
    if (fs::exists(target / "graph")) {
        return target;
    }
    const std::string command = "python3 " +
                                kelvo::testing::sourcePath("bench/compositions/generate.py").string() + " " +
                                kind + " 10000 '" + target.string() + "'";
    return std::system(command.c_str()) == 0 ? target : fs::path();
}

void pump(const std::function<bool()>& done) {
    while (!done()) {
        kelvo::dispatch::mainQueue().drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void openToFirstFrame(benchmark::State& state, const fs::path& composition) {
    application();
    if (composition.empty()) {
        state.SkipWithError("the composition could not be generated");
        return;
    }
    KEDocumentController controller;
    KEDocumentController::Dialogs dialogs;
    dialogs.showError = [](QWidget*, const QString& title, const KEError& error) {
        std::fprintf(stderr, "%s %s\n", qPrintable(title), error.message.c_str());
    };
    controller.setDialogs(dialogs);
    for (auto _ : state) {
        bool loaded = false;
        bool failed = false;
        KEResult<KEEditorWindow*> window =
            controller.openDocument(composition, [&](KEEditorWindow*, KEResult<void> result) {
                loaded = true;
                failed = !result;
            });
        if (!window) {
            state.SkipWithError("the composition could not be opened");
            return;
        }
        pump([&] { return loaded; });
        if (failed) {
            state.SkipWithError("the composition did not load");
            return;
        }
        // The editor shows the composition once the builtin patches are in as well.
        KEEditorWindow* shown = window.value();
        pump([&] { return shown->editor()->isReady(); });
        QCoreApplication::sendPostedEvents();
        shown->repaint();
        state.PauseTiming();
        controller.closeAll();
        pump([&] { return controller.windows().empty(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
void BM_OpenLargeCompositionToFirstFrame(benchmark::State& state) {
    openToFirstFrame(state, composition("placed"));
}
BENCHMARK(BM_OpenLargeCompositionToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenLargeCompositionWithoutPositionsToFirstFrame(benchmark::State& state) {
    openToFirstFrame(state, composition("chain"));
}
BENCHMARK(BM_OpenLargeCompositionWithoutPositionsToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
