// A drag step on the canvas as a user makes it, on documents of N sibling rectangles (N = 1,000, 2,000 and
// 4,000; `generate.py rectangles N`, written into a temporary folder at start): a real engine and document,
// the editor with the program's own graph and layers surfaces, and the canvas on the document's start
// state, on the offscreen platform unless QT_QPA_PLATFORM says otherwise. One layer is selected and
// dragged back and forth over 40 points. A step is the whole path of the user's move:
// - the canvas controller's move (mouseDraggedInState: the hit test, snapping to the guides of the N-1
//   siblings and the screen, the position written through the editor to the model controller, which
//   stores it and sends it to the engine);
// - the engine's bridge taking the value and the engine reading it, as the engine queue's work: on the
//   main thread itself while that queue is idle, as it is here; otherwise on the queue's thread, which the
//   step waits for, asleep, before the next frame is drawn;
// - the model controller's notice of the change and the editor's new props handed to its surfaces and to
//   the canvas (whose value fields hear of the changed values; the overlay waits for the frame);
// - everything the main thread then has to do: the notice of the frame the renderer drew with the moved
//   layer (the guides and the selected layer's frame, the overlay rebuilt once with both), the engine's
//   observed values merged and handed on, layout and painting.
// The renderer's drawing of that frame (and the engine's evaluation in it) is the renderer's work, not the
// step's: it is done with the timer paused. Time is the process's CPU time, the model controller's sync
// queue and the engine's queue included; `main_ms` is the main thread's share. With CANVAS_DRAG_PARTS=1 in
// the environment, counters ending in `_ms` split it by part (`frame_ms` the drawn frame's notice, `paint_ms`
// the layout and painting after it); reading the thread's clock at each part costs a few microseconds a read,
// so they are left out of the plain run. The goal is at most 1 ms at 4,000 and a cost that grows in
// proportion to N.

#include "offscreen_application.h"

#include "Canvas/KECanvasController.h"
#include "Canvas/KECanvasView.h"
#include "Document/KEDocument.h"
#include "Editor/KEEditorViewController.h"
#include "EngineBridge/KEEngineBridge.h"
#include "EngineBridge/tests/KETestRenderer.h"
#include "Graph/KEPatchEditorViewController.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "Model/KEPatchModel.h"
#include "ModelController/KEModelController.h"
#include "Values/KEPortValueEditors.h"
#include "tools/ke_shot_support.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Viewforge/renderer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

void canvasDragApplication() {
    static const bool made = [] {
        kelvo::bench::offscreenApplication("canvas_drag_bench");
        kelvo::dispatch::bindMainQueueToQt();
        // The surfaces the program installs in place of the editor's stand-ins.
        KEInstallPortValueEditors();
        KEEditorSurfaceFactory surfaces = KEEditorSurfaceFactory::installed();
        surfaces.graph = &KEPatchEditorViewController::createSurface;
        KEEditorSurfaceFactory::install(std::move(surfaces));
        KEInstallGraphLayerPreviews();
        KEInstallLayerHierarchySurface();
        return true;
    }();
    (void)made;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Handles what is waiting for the main thread, the main queue's work included.
void canvasDragPump() {
    kelvo::dispatch::mainQueue().drain();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Counts the model controller's notices of stored values and execution results; it hears them after the
// editor, which was there first.
class NoticeCounter final : public KEGraphObserver {
  public:
    void graphUpdated(const KEPatchModelRef&) override {}
    void graphObserverExecutionUpdated(KEModelController&) override { ++notices; }
    int notices = 0;
};

struct CanvasDragScene {
    QTemporaryDir temporary;
    NoticeCounter counter;
    std::shared_ptr<KEDocument> document;
    std::unique_ptr<KEEditorViewController> editor;
    std::unique_ptr<KECanvasController> canvas;
    std::uint64_t dragged = 0;
    // The dragged layer's middle on the screen (points): rectangles of 30 points from (16, 16).
    KEPoint start{31.0, 31.0};
    bool ready = false;

    // The editor's state handed to the canvas, as the editor hands it to its own surfaces.
    void sync() {
        canvas->setDevice(editor->device());
        canvas->setRoot(editor->root());
        canvas->setCurrentPatch(editor->currentPatch());
        canvas->setFocus(editor->focus());
        canvas->setProps(editor->props());
    }

    void settle() {
        waitFor([] { return false; }, 20);
        sync();
    }

    explicit CanvasDragScene(int count) {
        canvasDragApplication();
        const fs::path folder = fs::path(temporary.path().toStdString()) / "rectangles";
        const std::string command = "python3 " KELVO_SOURCE_DIR "/bench/compositions/generate.py rectangles " +
                                    std::to_string(count) + " '" + folder.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "canvas_drag_bench: the composition could not be generated\n");
            return;
        }
        auto opened = openDocumentAndWait(folder, temporary.path().toStdString());
        if (!opened) {
            std::fprintf(stderr, "canvas_drag_bench: %s\n", opened.error().message.c_str());
            return;
        }
        document = opened.value();
        editor = std::make_unique<KEEditorViewController>(document);
        editor->setAwaitingDocumentLoading(false);
        if (!waitFor([&] { return editor->isReady() && editor->upgradeCheckDone(); }, 120'000)) {
            return;
        }
        if (const QPointer<QMessageBox> offer = editor->patchUpgradeController().sheet()) {
            offer->reject();
            delete offer.data();
        }
        editor->resize(1400, 900);
        editor->show();

        KEEditorSurfaceContext context;
        context.editor = editor.get();
        context.document = document;
        context.patchLibrary = &editor->patchLibrary();
        canvas = std::make_unique<KECanvasController>(context);
        // The renderer draws when the step asks it to, outside the timing.
        canvas->setRenderersRunOnTheirOwn(false);
        canvas->resize(1400, 900);
        // The canvas's view is made when first asked for, as a window asks for it to show it.
        canvas->canvasView();
        sync();
        waitFor([&] { return canvas->activeRenderer() != nullptr; }, 60'000);
        canvas->show();
        for (int i = 0; i < 3; ++i) {
            canvas->renderFrames();
            settle();
        }
        const auto& layers = editor->root()->subpatches();
        if (layers.size() != static_cast<std::size_t>(count)) {
            std::fprintf(stderr, "canvas_drag_bench: %zu layers, not %d\n", layers.size(), count);
            return;
        }
        dragged = layers.front()->identifier();
        canvas->focusLayersInState({dragged}, 0);
        settle();
        canvas->mouseDownInState(0, start);
        canvas->mouseDraggedInState(0, start, KECanvasGestureState::Began);
        settle();
        document->modelController()->addGraphObserver(&counter);
        // A step must draw: without the start state's screen on the canvas there would be nothing to paint.
        if (!canvas->canvasView()->screenForState(0)) {
            std::fprintf(stderr, "canvas_drag_bench: the canvas shows no screen\n");
            return;
        }
        ready = canvas->dragMoving() && canvas->selectedLayerModels().size() == 1;
        if (!ready) {
            std::fprintf(stderr, "canvas_drag_bench: the drag did not start\n");
        }
    }

    ~CanvasDragScene() {
        if (ready) {
            document->modelController()->removeGraphObserver(&counter);
        }
        if (canvas && canvas->dragMoving()) {
            canvas->mouseDraggedInState(0, start, KECanvasGestureState::Ended);
            canvas->mouseUpInState(0, start);
        }
        canvas.reset();
        editor.reset();
        if (document) {
            document->close();
        }
        waitFor([] { return false; }, 20);
    }
};

// One scene at a time: the documents are large.
std::unique_ptr<CanvasDragScene> heldScene;

CanvasDragScene& canvasDragScene(int count) {
    static int made = 0;
    if (!heldScene || made != count) {
        heldScene.reset();
        heldScene = std::make_unique<CanvasDragScene>(count);
        made = count;
    }
    return *heldScene;
}

void BM_CanvasDragStepOnSiblings(benchmark::State& state) {
    CanvasDragScene& scene = canvasDragScene(static_cast<int>(state.range(0)));
    if (!scene.ready) {
        state.SkipWithError("the scene could not be made");
        return;
    }
    KECanvasController& canvas = *scene.canvas;
    int step = 0;
    double mainSeconds = 0;
    // The main thread's time per part of the step: the drawn frame's notice (guides, the selection's frames,
    // the overlay rebuilt) with the engine's answers, the layout and painting that follow it, the
    // controller's move, the editor's notice and props, the canvas's props, the events that follow.
    double partSeconds[6] = {};
    const char* const partsAsked = std::getenv("CANVAS_DRAG_PARTS");
    const bool timesParts = partsAsked != nullptr && std::string(partsAsked) == "1";
    const auto lap = [&](int part, double& since) {
        if (!timesParts) {
            return;
        }
        const double now = threadSeconds();
        partSeconds[part] += now - since;
        since = now;
    };
    int unwritten = 0;
    KEEngineBridge& bridge = *scene.document->modelController()->engineBridge();
    // Wakes the wait for a notice that does not come (a step that snapped to where the last one was).
    QTimer watchdog;
    watchdog.start(100);
    for (auto _ : state) {
        // The renderer draws the layer where the last step put it.
        state.PauseTiming();
        canvas.renderFrames();
        state.ResumeTiming();
        const double mainBefore = threadSeconds();
        double since = mainBefore;
        // What the drawn frame and the engine's answer bring, then the layout and painting they ask for.
        kelvo::dispatch::mainQueue().drain();
        lap(0, since);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        lap(1, since);
        // Back and forth over 40 points, so that the layer passes its neighbours' guides.
        const double offset = (step % 40 < 20 ? step % 20 : 20 - step % 20) * 2.0 + 1.0;
        ++step;
        const int notices = scene.counter.notices;
        canvas.mouseDraggedInState(0, {scene.start.x + offset, scene.start.y + offset / 2.0},
                                   KECanvasGestureState::Changed);
        lap(2, since);
        // The model controller tells the editor once it has stored the value: wait for it without spinning.
        QElapsedTimer waited;
        waited.start();
        while (scene.counter.notices == notices && waited.elapsed() < 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        unwritten += scene.counter.notices == notices ? 1 : 0;
        lap(3, since);
        scene.sync();
        lap(4, since);
        canvasDragPump();
        // What the step sent the engine (the bridge's request, then the engine's reading of it) is the
        // step's work: waited for, asleep, when the engine's thread took it, lest it run on while the timer
        // is paused for the next frame.
        kebridgetest::settleEngineQueue(bridge);
        lap(5, since);
        mainSeconds += threadSeconds() - mainBefore;
    }
    state.counters["siblings"] = static_cast<double>(state.range(0));
    const auto perStep = [&](double seconds) { return seconds * 1e3 / static_cast<double>(state.iterations()); };
    state.counters["main_ms"] = perStep(mainSeconds);
    const char* const parts[] = {"frame_ms", "paint_ms", "move_ms", "notice_ms", "props_ms", "events_ms"};
    for (int part = 0; timesParts && part < 6; ++part) {
        state.counters[parts[part]] = perStep(partSeconds[part]);
    }
    // Steps that wrote nothing the editor heard of within 100 ms (none expected).
    state.counters["unwritten"] = unwritten;
}
BENCHMARK(BM_CanvasDragStepOnSiblings)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

// The last scene is let go before main returns: among the exit handlers it would end its drag after the
// text libraries' own statics are gone, and crash measuring a label.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    heldScene.reset();
    benchmark::Shutdown();
    return 0;
}
