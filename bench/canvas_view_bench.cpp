// The canvas as seen, with 3 canvas states of 200 layers each (rectangles of 30 × 30 points in a grid over
// the screen), in an editor on the offscreen platform; the goals are a drag step in at most 8 ms and a zoom
// step in at most 16 ms:
// - BM_CanvasDragStep: one step of a drag of a selected layer on the start state's screen: the hit test of
//   the pointer on the screen, the move with snapping to the guides of the 199 siblings and the screen,
//   the position written through the editor, and the overlay (handles, guides, readout, titles, lines)
//   brought up to date, with the events that follow handled;
//   With argument 0 the canvas is hidden: the same step without painting.
// - BM_CanvasZoomStep: one zoom command (alternately in and out): the content pane rebuilt and laid out at
//   the new magnification (3 live screens), the overlay rebuilt, the events handled.
// The screens draw no frames here (the renderers do not run on their own); the layers' frames come from the
// frames drawn while setting up.

#include "offscreen_application.h"

#include "Canvas/KECanvasController.h"
#include "Canvas/KECanvasTool.h"
#include "Canvas/KECanvasView.h"
#include "Document/KEDocument.h"
#include "Editor/KEEditorViewController.h"
#include "Operations/KEInsertionModel.h"
#include "tools/ke_shot_support.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Viewforge/renderer.h"

#include "tree_paths.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCanvasBenchLayers = 200;

void canvasBenchPump() {
    kelvo::dispatch::mainQueue().drain();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct CanvasScene {
    QTemporaryDir temporary;
    std::shared_ptr<KEDocument> document;
    std::unique_ptr<KEEditorViewController> editor;
    std::unique_ptr<KECanvasController> canvas;
    KECanvasView* view = nullptr;
    std::uint64_t dragged = 0;
    KEPoint draggedCentre;
    bool ready = false;

    void sync() {
        waitFor([] { return false; }, 5);
        canvas->setDevice(editor->device());
        canvas->setRoot(editor->root());
        canvas->setCurrentPatch(editor->currentPatch());
        canvas->setFocus(editor->focus());
        canvas->setProps(editor->props());
    }

    void draw() {
        for (int i = 0; i < 2; ++i) {
            canvas->renderFrames();
            waitFor([] { return false; }, 5);
        }
        sync();
    }

    CanvasScene() {
        kelvo::bench::offscreenApplication("canvas_view_bench");
        kelvo::dispatch::bindMainQueueToQt();
        auto opened = openDocumentAndWait(kelvo::testing::sourcePath("examples/layer_geometry"),
                                          temporary.path().toStdString());
        if (!opened) {
            std::fprintf(stderr, "canvas_view_bench: %s\n", opened.error().message.c_str());
            return;
        }
        document = opened.value();
        editor = std::make_unique<KEEditorViewController>(document);
        editor->setAwaitingDocumentLoading(false);
        if (!waitFor([&] { return editor->isReady() && editor->upgradeCheckDone(); }, 60'000)) {
            return;
        }
        if (const QPointer<QMessageBox> offer = editor->patchUpgradeController().sheet()) {
            offer->reject();
            delete offer.data();
        }
        KEEditorSurfaceContext context;
        context.editor = editor.get();
        context.document = document;
        context.patchLibrary = &editor->patchLibrary();
        canvas = std::make_unique<KECanvasController>(context);
        canvas->setRenderersRunOnTheirOwn(false);
        canvas->resize(1400, 900);
        view = canvas->canvasView();
        sync();
        waitFor([&] { return canvas->activeRenderer() != nullptr; }, 60'000);
        draw();

        // The layers: the example's own, then rectangles until there are 200, in a grid of 30 × 30 squares.
        const KECanvasToolRef rectangle = KECanvasTool::allTools().front();
        while (editor->root()->subpatches().size() < static_cast<std::size_t>(kCanvasBenchLayers)) {
            const int index = static_cast<int>(editor->root()->subpatches().size());
            const KEPatchAndValuesModelRef library = canvas->libraryPatchWithPrototype(rectangle->layerPrototype());
            const KEInsertionModelRef current = editor->currentPatchInsertionModel();
            if (!library || !current) {
                std::fprintf(stderr, "canvas_view_bench: no layer to insert\n");
                return;
            }
            const KECanvasLayerModelRef model = KECanvasLayerModel::modelWithLayerPatch(library->patch(), nullptr);
            const KEPoint point{20.0 + 34.0 * (index % 10), 20.0 + 32.0 * (index / 10 % 20)};
            const kelvo::viewforge::KRPoint content = canvas->activeRenderer()->convertPoint({point.x, point.y}, 0, 0);
            const KEInsertionModelRef inserted = current->insertPatchFromLibrary(library);
            KEValuesMap values = inserted->values();
            if (model->positionProperty() && model->sizeProperty()) {
                values[model->positionProperty()->layerPort()->identifier()] =
                    KEValue::valueWithFloatVec2({content.x, content.y});
                values[model->sizeProperty()->layerPort()->identifier()] = KEValue::valueWithFloatVec2({30.0, 30.0});
            }
            const std::size_t before = editor->root()->subpatches().size();
            editor->insertInsertionModel(KEInsertionModel::modelWithPatch(inserted->patch(), std::move(values),
                                                                          editor->focus(), inserted->patchesToLayout(),
                                                                          inserted->resources()));
            waitFor([&] { return editor->root()->subpatches().size() > before; }, 10'000);
            if (dragged == 0) {
                dragged = library->patch()->identifier();
                draggedCentre = {point.x, point.y};
            }
        }
        sync();
        // Two more states, the start state selected.
        while (canvas->stateIdentifiers().size() < 3) {
            canvas->canvasAddState();
            sync();
        }
        canvas->selectCanvasState(0);
        sync();
        waitFor(
            [&] {
                for (const std::uint64_t state : canvas->stateIdentifiers()) {
                    if (!canvas->rendererForState(state)) {
                        return false;
                    }
                }
                return true;
            },
            60'000);
        canvas->show();
        draw();
        draw();
        ready = canvas->stateIdentifiers().size() == 3 && editor->root()->subpatches().size() >= 200;
        std::fprintf(stderr, "canvas_view_bench: %zu states, %zu layers\n", canvas->stateIdentifiers().size(),
                     editor->root()->subpatches().size());
    }
};

CanvasScene& canvasScene() {
    static CanvasScene* scene = new CanvasScene;
    return *scene;
}

void BM_CanvasDragStep(benchmark::State& state) {
    CanvasScene& scene = canvasScene();
    if (!scene.ready) {
        state.SkipWithError("the scene could not be made");
        return;
    }
    KECanvasController& canvas = *scene.canvas;
    // Argument 0: the canvas hidden, so that nothing is painted (what the step costs besides painting).
    const bool shown = state.range(0) != 0;
    canvas.setVisible(shown);
    canvasBenchPump();
    canvas.focusLayersInState({scene.dragged}, 0);
    scene.sync();
    const KEPoint start = scene.draggedCentre;
    canvas.mouseDownInState(0, start);
    canvas.mouseDraggedInState(0, start, KECanvasGestureState::Began);
    canvasBenchPump();
    std::size_t hits = 0;
    int step = 0;
    // Where a step's time goes, as counters: the controller's move (hit test, snapping, value write), the
    // overlay's update, the events that follow (layout passes, painting, the engine's answers).
    using Clock = std::chrono::steady_clock;
    Clock::duration moveTime{}, overlayTime{}, eventsTime{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        // Back and forth over 40 points, so that the layer passes its neighbours' guides.
        const double offset = (step % 40 < 20 ? step % 20 : 20 - step % 20) * 2.0;
        ++step;
        const KEPoint point{start.x + offset, start.y + offset / 2.0};
        const auto hit = canvas.activeRenderer()->hitTestLayerPatchAndAncestorsForEditing(
            {point.x, point.y}, 0, 0, [](std::uint64_t) { return true; });
        hits += hit.size();
        canvas.mouseDraggedInState(0, point, KECanvasGestureState::Changed);
        const Clock::time_point t1 = Clock::now();
        scene.view->invalidateOverlay();
        const Clock::time_point t2 = Clock::now();
        canvasBenchPump();
        moveTime += t1 - t0;
        overlayTime += t2 - t1;
        eventsTime += Clock::now() - t2;
    }
    const auto perStepMs = [&state](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
    };
    state.counters["move_ms"] = perStepMs(moveTime);
    state.counters["overlay_ms"] = perStepMs(overlayTime);
    state.counters["events_ms"] = perStepMs(eventsTime);
    canvas.mouseDraggedInState(0, start, KECanvasGestureState::Ended);
    canvas.mouseUpInState(0, start);
    canvas.show();
    canvasBenchPump();
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_CanvasDragStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CanvasZoomStep(benchmark::State& state) {
    CanvasScene& scene = canvasScene();
    if (!scene.ready) {
        state.SkipWithError("the scene could not be made");
        return;
    }
    bool in = true;
    for (auto _ : state) {
        if (in) {
            scene.view->zoomIn();
        } else {
            scene.view->zoomOut();
        }
        in = !in;
        canvasBenchPump();
    }
    scene.view->zoom100();
    canvasBenchPump();
}
BENCHMARK(BM_CanvasZoomStep)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
