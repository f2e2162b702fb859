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
//   layer (the guides and the selected layer's frame, the overlay rebuilt once with both), layout and
//   painting;
// - the live values: as in the program, a docked viewer's renderer is the engine's primary renderer, and
//   each of its frames answers the editor's outstanding observation; the answer is merged on the model
//   controller's sync queue, stored and told on the main thread, the editor's surfaces updated and painted,
//   and the next observation asked for.
// The renderers' drawing of their frames (and the engine's evaluation in them) is the renderers' work, not
// the step's: it is done with the timer paused, while the engine's answer to the observation waits at the
// bridge's callback queue for the timed step. Time is the process's CPU time, the model controller's sync
// queue and the engine's queue included; `main_ms` is the main thread's share and `observe_ms` the live
// values' (the process's time from the answer's release to the surfaces painted with it). What the user's
// move costs the whole process is `whole_ms`: the timed step and the renderers' frames together, of which
// `renderers_ms` is the frames' part (the engine's step, its hierarchy and answers, the decoding and
// drawing). With
// CANVAS_DRAG_PARTS=1 in the environment, counters ending in `_ms` split the main thread's time by part
// (`frame_ms` the drawn frame's notice, `paint_ms` the layout and painting after it); reading the thread's
// clock at each part costs a few microseconds a read, so they are left out of the plain run. A benchmark's
// run is one drag, from the press to the release, as a designer's is. The goal is a `whole_ms` of at most
// 3 ms at 4,000 on one core, growing less than in proportion to N: a step costs what the move changed.

#include "bench_faults.h"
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
#include "Viewer/KEDockedViewerSurface.h"
#include "Viewer/KEViewerController.h"
#include "tools/ke_shot_support.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Viewforge/renderer.h"

#include "tree_paths.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CANVAS_DRAG_COUNT_START() CALLGRIND_START_INSTRUMENTATION
#define CANVAS_DRAG_COUNT_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define CANVAS_DRAG_COUNT_START()
#define CANVAS_DRAG_COUNT_STOP()
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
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

double clockSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double threadSeconds() {
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processSeconds() {
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// Holds a queue's later work until opened: the engine's answer drawn with the timer paused is handed on
// once the timer runs again.
class QueueGate {
  public:
    explicit QueueGate(kelvo::dispatch::Queue& queue) : held_(std::make_shared<Held>()) {
        queue.async([held = held_] {
            std::unique_lock lock(held->mutex);
            held->opened.wait(lock, [&] { return held->open; });
        });
    }
    ~QueueGate() { open(); }
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;

    void open() {
        {
            std::lock_guard lock(held_->mutex);
            held_->open = true;
        }
        held_->opened.notify_all();
    }

  private:
    struct Held {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Held> held_;
};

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
    // The docked viewer, whose renderer the step draws (it does not run on its own clock here).
    std::unique_ptr<KEDockedViewerSurface> viewer;
    kelvo::viewforge::KRRenderer* viewerRenderer = nullptr;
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
        const std::string command = "python3 " +
                                    kelvo::testing::sourcePath("bench/compositions/generate.py").string() +
                                    " rectangles " + std::to_string(count) + " '" + folder.string() + "'";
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
        // The program's docked viewer: its renderer is the engine's primary one, whose frames answer the
        // editor's observation of live values.
        viewer = std::make_unique<KEDockedViewerSurface>(context);
        viewer->resize(400, 720);
        editor->setViewerSurface(viewer.get());
        viewer->show();
        viewerRenderer = viewer->viewerController() ? viewer->viewerController()->renderer() : nullptr;
        if (viewerRenderer == nullptr) {
            std::fprintf(stderr, "canvas_drag_bench: the viewer has no renderer\n");
            return;
        }
        viewerRenderer->stopRunning();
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
            renderFrames();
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
        document->modelController()->addGraphObserver(&counter);
        // A step must draw: without the start state's screen on the canvas there would be nothing to paint.
        if (!canvas->canvasView()->screenForState(0)) {
            std::fprintf(stderr, "canvas_drag_bench: the canvas shows no screen\n");
            return;
        }
        ready = canvas->selectedLayerModels().size() == 1;
        if (!ready) {
            std::fprintf(stderr, "canvas_drag_bench: the layer is not selected\n");
        }
    }

    // One frame of the viewer (which answers the observation) and of each of the canvas's screens.
    void renderFrames() {
        viewerRenderer->renderFrame();
        canvas->renderFrames();
    }

    // The press and the drag's start, as the user's; false when the drag did not start.
    bool beginDrag() {
        // Pressed where the frame drawn last shows the layer.
        renderFrames();
        settle();
        canvas->mouseDownInState(0, start);
        canvas->mouseDraggedInState(0, start, KECanvasGestureState::Began);
        settle();
        if (!canvas->dragMoving()) {
            std::fprintf(stderr, "canvas_drag_bench: the drag did not start\n");
            return false;
        }
        return true;
    }

    // The layer taken back to where the drag began, and released: the drag's undo group closes, and the
    // next drag presses the layer where this one did.
    void endDrag() {
        if (canvas && canvas->dragMoving()) {
            canvas->mouseDraggedInState(0, start, KECanvasGestureState::Changed);
            settle();
            canvas->mouseDraggedInState(0, start, KECanvasGestureState::Ended);
            canvas->mouseUpInState(0, start);
            settle();
        }
    }

    ~CanvasDragScene() {
        if (ready) {
            document->modelController()->removeGraphObserver(&counter);
        }
        endDrag();
        canvas.reset();
        if (editor) {
            editor->setViewerSurface(nullptr);
        }
        viewer.reset();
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
    if (!scene.beginDrag()) {
        state.SkipWithError("the drag did not start");
        return;
    }
    KECanvasController& canvas = *scene.canvas;
    int step = 0;
    double mainSeconds = 0;
    double observeSeconds = 0;
    double wholeSeconds = 0;
    double rendererSeconds = 0;
    // The main thread's time per part of the step: the drawn frame's notice (guides, the selection's frames,
    // the overlay rebuilt), the layout and painting that follow it, the controller's move, the editor's
    // notice and props, the canvas's props, the events that follow; and the live values' handling.
    double partSeconds[7] = {};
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
    // Waits, without spinning, for a notice of the model controller after `notices`; false when none came.
    const auto waitForNotice = [&](int notices, int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        while (scene.counter.notices == notices && waited.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return scene.counter.notices != notices;
    };
    int unwritten = 0;
    int unobserved = 0;
    KEEngineBridge& bridge = *scene.document->modelController()->engineBridge();
    // Wakes the wait for a notice that does not come (a step that snapped to where the last one was).
    QTimer watchdog;
    watchdog.start(100);
    for (auto _ : state) {
        // The renderers draw the layer where the last step put it; the viewer's frame answers the
        // observation, whose answer waits for the timer.
        state.PauseTiming();
        const double wholeBefore = processSeconds();
        CANVAS_DRAG_COUNT_STOP();
        QueueGate answer(bridge.callbackQueue());
        scene.renderFrames();
        CANVAS_DRAG_COUNT_START();
        const double timedBefore = processSeconds();
        rendererSeconds += timedBefore - wholeBefore;
        state.ResumeTiming();
        const double mainBefore = threadSeconds();
        double since = mainBefore;
        // What the drawn frames bring, then the layout and painting they ask for.
        kelvo::dispatch::mainQueue().drain();
        lap(0, since);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        lap(1, since);
        // The live values: merged, stored and told, and what the surfaces show of them painted.
        const double observeBefore = processSeconds();
        const int observedNotices = scene.counter.notices;
        answer.open();
        unobserved += waitForNotice(observedNotices, 1000) ? 0 : 1;
        // The answer's completion asks for the next observation once it has handed this one on.
        bridge.callbackQueue().sync([] {});
        canvasDragPump();
        observeSeconds += processSeconds() - observeBefore;
        lap(6, since);
        // Back and forth over 40 points, so that the layer passes its neighbours' guides.
        const double offset = (step % 40 < 20 ? step % 20 : 20 - step % 20) * 2.0 + 1.0;
        ++step;
        const int notices = scene.counter.notices;
        canvas.mouseDraggedInState(0, {scene.start.x + offset, scene.start.y + offset / 2.0},
                                   KECanvasGestureState::Changed);
        lap(2, since);
        // The model controller tells the editor once it has stored the value.
        unwritten += waitForNotice(notices, 100) ? 0 : 1;
        lap(3, since);
        scene.sync();
        lap(4, since);
        canvasDragPump();
        // What the step sent the engine (the bridge's requests, the next observation among them, then the
        // engine's reading of them) is the step's work: waited for, asleep, when the engine's thread took
        // it, lest it run on while the timer is paused for the next frame.
        kebridgetest::settleEngineQueue(bridge);
        lap(5, since);
        mainSeconds += threadSeconds() - mainBefore;
        // The renderers' frames and the timed step.
        wholeSeconds += processSeconds() - wholeBefore;
    }
    CANVAS_DRAG_COUNT_STOP();
    scene.endDrag();
    state.counters["siblings"] = static_cast<double>(state.range(0));
    const auto perStep = [&](double seconds) { return seconds * 1e3 / static_cast<double>(state.iterations()); };
    state.counters["main_ms"] = perStep(mainSeconds);
    state.counters["observe_ms"] = perStep(observeSeconds);
    state.counters["renderers_ms"] = perStep(rendererSeconds);
    state.counters["whole_ms"] = perStep(wholeSeconds);
    const char* const parts[] = {"frame_ms", "paint_ms",  "move_ms",        "notice_ms",
                                 "props_ms", "events_ms", "observe_main_ms"};
    for (int part = 0; timesParts && part < 7; ++part) {
        state.counters[parts[part]] = perStep(partSeconds[part]);
    }
    // Steps that wrote nothing the editor heard of within 100 ms, and steps whose frame brought no live
    // values within a second (none expected of either).
    state.counters["unwritten"] = unwritten;
    state.counters["unobserved"] = unobserved;
}
// CANVAS_DRAG_STEPS=N makes every run N steps. Under callgrind started with --instr-atstart=no only the
// timed part of the steps is counted (on every thread), so that the instructions of a step can be read
// whatever the machine's load.
void registerCanvasDragBenchmarks() {
    benchmark::internal::Benchmark* drag =
        benchmark::RegisterBenchmark("BM_CanvasDragStepOnSiblings", BM_CanvasDragStepOnSiblings)
            ->Arg(1000)
            ->Arg(2000)
            ->Arg(4000)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMicrosecond);
    if (const char* steps = std::getenv("CANVAS_DRAG_STEPS")) {
        drag->Iterations(std::atoi(steps));
    }
}

} // namespace

// The last scene is let go before main returns: among the exit handlers it would end its drag after the
// text libraries' own statics are gone, and crash measuring a label. What it logs as it goes counts too.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    kelvo::bench::watchFaults();
    registerCanvasDragBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    heldScene.reset();
    benchmark::Shutdown();
    return kelvo::bench::faultStatus();
}
