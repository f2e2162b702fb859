// The patch graph view with 1,000 nodes and 1,500 wires, through the editor's graph surface with the real
// value editors: the first show (build, layout, mount and the value hosts' first passes, then one paint of
// the visible area), a pan step (scroll, and the window painting what the scroll exposed; the idle work
// between steps timed apart), a frame of live
// values for the 1,000 outputs (the values manager telling the hosts, their layout passes and the paint of
// what changed), and, as the worst case of any frame, a paint of the whole visible area.

#include "add_chain.h"
#include "offscreen_application.h"

#include "Graph/KEPatchEditorViewController.h"
#include "Values/KEPortValueEditors.h"

#include "Model/KEPatchEditorData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWindow>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kNodes = 1000;
constexpr int kColumns = 40;
constexpr double kFrameMilliseconds = 1000.0 / 60;

QApplication& application() {
    return kelvo::bench::offscreenApplication("graph_view_bench");
}

// Nodes of two inputs and one output in rows of kColumns; each node reads the one before it, and the
// first 500 also read the one two before, so 1,500 wires.
KEPatchModelRef bigPatch() {
    return kelvo::bench::addChain(kNodes, kColumns, true, 501);
}

KEGraphPropsRef liveValues(int frame) {
    KEValuesMap values;
    for (int i = 1; i <= kNodes; ++i) {
        values.emplace(kelvo::bench::addChainOutput(i), KEValue::valueWithFloat(frame * 0.5 + i));
    }
    KEGraphProps::Fields fields;
    fields.portValues = std::make_shared<const KEPortValues>(values);
    return KEGraphProps::make(std::move(fields));
}

class Graph {
  public:
    Graph() {
        application();
        KEInstallPortValueEditors();
        surface_ = std::make_unique<KEPatchEditorViewController>(KEEditorSurfaceContext{});
        surface_->resize(1400, 900);
        surface_->show();
        // The window is exposed once its platform events are handled; only then does it paint.
        QCoreApplication::processEvents();
        exposed_ = surface_->windowHandle() && surface_->windowHandle()->isExposed();
    }
    bool exposed() const { return exposed_; }

    void show(const KEPatchModelRef& patch, const KEGraphPropsRef& props) {
        surface_->setProps(props);
        surface_->setCurrentPatch(patch);
        frame();
    }
    // One frame as the event loop runs it: the pending layout passes, then the window paints what they
    // marked (the update request), through its backing store.
    void frame() {
        surface_->forceComponentUpdateIfNeeded();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    // Marks the whole graph and lets the window paint what of it is visible.
    void paintAll() {
        surface_->editorView()->widget()->update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    KEPatchEditorViewController& surface() { return *surface_; }

  private:
    std::unique_ptr<KEPatchEditorViewController> surface_;
    bool exposed_ = false;
};

void BM_GraphFirstShow(benchmark::State& state) {
    const KEPatchModelRef patch = bigPatch();
    const KEGraphPropsRef props = liveValues(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto graph = std::make_unique<Graph>();
        state.ResumeTiming();
        graph->show(patch, props);
        graph->paintAll();
        state.PauseTiming();
        graph.reset(); // the tear-down is not part of the show
        state.ResumeTiming();
    }
    state.counters["nodes"] = kNodes;
}

// Pans 40 points a step, a step every frame at 60 Hz: the rest of the frame's 16.7 ms goes to turns of the
// event loop with nothing else to do, in which the view mounts nodes and paints wire tiles ahead of the
// pan. Steps and idle turns are timed apart; the slowest of each is reported. A pan event arriving while
// an idle turn runs waits for the turn to end before its own step: the slowest turn plus the slowest step
// bound what a pan can wait for its frame. `delta` gives the pan of each step; without `idleTurns` the steps
// follow each other with no turn between them.
void panSteps(benchmark::State& state, const std::function<QPointF(int step)>& delta, bool idleTurns = true) {
    Graph graph;
    graph.show(bigPatch(), liveValues(0));
    KEPatchEditorView* view = graph.surface().editorView();
    const auto milliseconds = [](auto from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    };
    // On a busy machine the wall clock counts the time other processes ran; the thread's own time does not.
    const auto threadMilliseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    int step = 0;
    std::vector<double> steps;
    std::vector<double> threadSteps;
    double slowestIdle = 0;
    double slowestThreadIdle = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double threadStart = threadMilliseconds();
        view->panBy(delta(step++));
        graph.frame();
        steps.push_back(milliseconds(start));
        threadSteps.push_back(threadMilliseconds() - threadStart);
        state.PauseTiming();
        while (idleTurns && milliseconds(start) < kFrameMilliseconds) {
            const auto idle = std::chrono::steady_clock::now();
            const double threadIdle = threadMilliseconds();
            QCoreApplication::processEvents();
            slowestIdle = std::max(slowestIdle, milliseconds(idle));
            slowestThreadIdle = std::max(slowestThreadIdle, threadMilliseconds() - threadIdle);
        }
        state.ResumeTiming();
    }
    // Steps that meet nodes or wire tiles the idle turns did not get to are the dearest; the median is the
    // usual step. Both in wall-clock time and in the time the thread itself ran.
    const auto report = [&state](std::vector<double>& times, const char* median, const char* slowest) {
        std::sort(times.begin(), times.end());
        state.counters[median] = times.empty() ? 0 : times[times.size() / 2];
        state.counters[slowest] = times.empty() ? 0 : times.back();
    };
    // How many steps missed the goal of 8 ms, out of `iterations`: one slow step may be another process.
    const auto late = [](const std::vector<double>& times) {
        return static_cast<double>(std::count_if(times.begin(), times.end(), [](double t) { return t > 8; }));
    };
    state.counters["late_steps"] = late(steps);
    state.counters["late_thread_steps"] = late(threadSteps);
    // The first step after the show, apart: work the show left over for the next frame shows there.
    state.counters["first_ms"] = steps.empty() ? 0 : steps.front();
    state.counters["first_thread_ms"] = threadSteps.empty() ? 0 : threadSteps.front();
    report(steps, "median_ms", "slowest_ms");
    report(threadSteps, "median_thread_ms", "slowest_thread_ms");
    state.counters["slowest_idle_ms"] = slowestIdle;
    state.counters["slowest_idle_thread_ms"] = slowestThreadIdle;
    // Sorted by report: the slowest step is the last.
    state.counters["worst_pan_latency_ms"] = slowestIdle + (steps.empty() ? 0 : steps.back());
    state.counters["worst_pan_latency_thread_ms"] =
        slowestThreadIdle + (threadSteps.empty() ? 0 : threadSteps.back());
    state.counters["exposed"] = graph.exposed() ? 1 : 0;
    state.counters["wires"] = static_cast<double>(view->connectionLayer()->wires().size());
}

// Back and forth over a small part of the graph (800 by 400 points): after the first pass every node on
// the way is mounted.
void BM_GraphPanStep(benchmark::State& state) {
    panSteps(state, [](int step) {
        const double dx = (step / 20) % 2 == 0 ? 40 : -40;
        return QPointF(dx, dx / 2);
    });
}

// Right across the graph's width and back, drifting down and up over its rows: new nodes keep coming near.
QPointF acrossTheGraph(int step) {
    return {(step / 180) % 2 == 0 ? 40.0 : -40.0, (step / 60) % 2 == 0 ? 12.0 : -12.0};
}

void BM_GraphPanAcross(benchmark::State& state) {
    panSteps(state, acrossTheGraph);
}

// As BM_GraphPanAcross with no idle turn between the steps, as on a machine too busy to give them time:
// each step meets the nodes and wire tiles it uncovers unprepared, and mounts and paints them itself.
void BM_GraphPanAcrossWithoutIdleTurns(benchmark::State& state) {
    panSteps(state, acrossTheGraph, false);
}

void BM_GraphLiveValuesFrame(benchmark::State& state) {
    Graph graph;
    graph.show(bigPatch(), liveValues(0));
    std::vector<KEGraphPropsRef> frames;
    for (int i = 1; i <= 32; ++i) {
        frames.push_back(liveValues(i));
    }
    std::size_t frame = 0;
    for (auto _ : state) {
        graph.surface().setProps(frames[frame++ % frames.size()]);
        graph.frame();
    }
    state.counters["values"] = kNodes;
}

// The worst case of a frame: the whole visible area painted again.
void BM_GraphRepaintVisibleArea(benchmark::State& state) {
    Graph graph;
    graph.show(bigPatch(), liveValues(0));
    for (auto _ : state) {
        graph.paintAll();
    }
}

BENCHMARK(BM_GraphFirstShow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GraphPanStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphPanAcross)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphPanAcrossWithoutIdleTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphLiveValuesFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphRepaintVisibleArea)->Unit(benchmark::kMillisecond);

} // namespace
