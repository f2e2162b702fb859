// Opening a large composition in the editor: from the open command to the first frame of its window with
// the composition loaded in the model controller and the engine running (the editor observing it). The
// composition is the 10,000-addition chain of bench/compositions/generate.py, written into a temporary
// folder at start (or the folder named by $KELVO_BENCH_COMPOSITION). Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "offscreen_application.h"

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorWindow.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"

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
        return made;
    }();
    return app;
}

const fs::path& composition() {
    static const fs::path path = [] {
        if (const char* given = std::getenv("KELVO_BENCH_COMPOSITION")) {
            return fs::path(given);
        }
        std::string folder = (fs::temp_directory_path() / "editor-open-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            return fs::path();
        }
        const fs::path target = fs::path(folder) / "chain";
        const std::string command = "python3 " KELVO_SOURCE_DIR
                                    "/bench/compositions/generate.py chain 10000 '" +
                                    target.string() + "'";
        return std::system(command.c_str()) == 0 ? target : fs::path();
    }();
    return path;
}

void pump(const std::function<bool()>& done) {
    while (!done()) {
        kelvo::dispatch::mainQueue().drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_OpenLargeCompositionToFirstFrame(benchmark::State& state) {
    application();
    if (composition().empty()) {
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
            controller.openDocument(composition(), [&](KEEditorWindow*, KEResult<void> result) {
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
        window.value()->repaint();
        state.PauseTiming();
        controller.closeAll();
        pump([&] { return controller.windows().empty(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLargeCompositionToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
