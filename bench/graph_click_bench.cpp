// A click that changes the selection in a graph of 10,000 nodes, from the press delivered to the graph
// (its own event routing, hit test included) until the graph is laid out and the window has painted the
// new selection: nodes placed in rows, and the same nodes with no positions, piled on the graph's origin.
// Every output has a live value, as in a running document. A small editor stands in for the document's:
// it takes the surface's selection into the focus and hands the surface new props, as the editor does.

#include "add_chain.h"
#include "offscreen_application.h"

#include "EditorSurface/KEEditorControllerInterface.h"
#include "Model/KEEditorFocus.h"
#include "Graph/KEPatchEditorViewController.h"
#include "Values/KEPortValueEditors.h"

#include "Model/KEPatchEditorData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kClickNodes = 10000;
constexpr int kClickColumns = 40;

QApplication& clickApplication() {
    return kelvo::bench::offscreenApplication("graph_click_bench");
}

KEGraphPropsRef clickProps(const KEEditorFocusRef& focus, const KEPortValuesRef& values) {
    KEGraphProps::Fields fields;
    fields.focus = focus;
    fields.portValues = values;
    return KEGraphProps::make(std::move(fields));
}

// The document editor's part in a click: the selection becomes the focus, and the surface gets props
// holding it (with the live values it had).
class ClickEditor final : public KEEditorControllerInterface {
  public:
    void focusGraph() override { setFocus(KEEditorFocus::graph()); }
    void focusGraphPatches(const KEIdentifierList& patches) override {
        setFocus(KEEditorFocus::graphPatches(patches));
    }
    void setFocus(KEEditorFocusRef focus) override {
        selection = focus->selectedPatches();
        surface->setFocus(focus);
        surface->setProps(clickProps(focus, values));
    }
    KEPatchEditorViewController* surface = nullptr;
    KEPortValuesRef values;
    KEIdentifierList selection;
};

class ClickGraph {
  public:
    explicit ClickGraph(bool placed) {
        clickApplication();
        KEInstallPortValueEditors();
        KEValuesMap values;
        for (int i = 1; i <= kClickNodes; ++i) {
            values.emplace(kelvo::bench::addChainOutput(i), KEValue::valueWithFloat(i * 0.5));
        }
        editor_.values = std::make_shared<const KEPortValues>(values);
        KEEditorSurfaceContext context;
        context.editor = &editor_;
        surface_ = std::make_unique<KEPatchEditorViewController>(context);
        editor_.surface = surface_.get();
        surface_->resize(1400, 900);
        surface_->show();
        QCoreApplication::processEvents();
        exposed_ = surface_->windowHandle() && surface_->windowHandle()->isExposed();
        surface_->setProps(clickProps(KEEditorFocus::graph(), editor_.values));
        surface_->setCurrentPatch(kelvo::bench::addChain(kClickNodes, kClickColumns, placed));
        // The first show and the idle turns after it, which mount the rest of what is in view.
        for (int i = 0; i < 50; ++i) {
            frame();
            QCoreApplication::processEvents();
        }
    }
    bool exposed() const { return exposed_; }

    // The pending layout passes, then the window paints what they marked.
    void frame() {
        surface_->forceComponentUpdateIfNeeded();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

    // A press and release at a point of the canvas, through the graph's own event routing.
    void click(QPointF point) {
        QWidget* canvas = surface_->editorView()->canvas();
        const QPointF global = canvas->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(canvas, &release);
    }

    // The title bars of the first `count` nodes in view, topmost first, as points to click.
    std::vector<QPointF> titlesInView(std::size_t count) const {
        KEPatchEditorView* view = surface_->editorView();
        const KERect visible = view->visibleRect();
        std::vector<QPointF> points;
        const std::vector<KEPatchNodeFrame>& frames = view->hostView()->snapshot()->frames();
        for (auto it = frames.rbegin(); it != frames.rend() && points.size() < count; ++it) {
            const KERect& frame = it->frame;
            const QPointF title(frame.origin.x + 20, frame.origin.y + 8);
            const bool inView = title.x() > visible.origin.x + 10 && title.y() > visible.origin.y + 10 &&
                                title.x() < visible.origin.x + visible.size.width - 10 &&
                                title.y() < visible.origin.y + visible.size.height - 10;
            const bool taken = std::any_of(points.begin(), points.end(), [&](const QPointF& p) {
                return std::abs(p.x() - title.x()) < 30 && std::abs(p.y() - title.y()) < 30;
            });
            if (inView && !taken) {
                points.push_back(title);
            }
        }
        return points;
    }
    QPointF emptyPoint() const {
        const KERect visible = surface_->editorView()->visibleRect();
        return {visible.origin.x + visible.size.width - 5, visible.origin.y + visible.size.height - 5};
    }
    KEIdentifierList selection() const { return editor_.selection; }

  private:
    ClickEditor editor_;
    std::unique_ptr<KEPatchEditorViewController> surface_;
    bool exposed_ = false;
};

// Each iteration is one click and the frame that shows it: on the next node in view (placed), or by turns
// on the pile and on empty space (piled), so that every click changes the selection.
void clickSteps(benchmark::State& state, bool placed) {
    ClickGraph graph(placed);
    std::vector<QPointF> points = graph.titlesInView(placed ? 6 : 1);
    if (!placed) {
        points.push_back(graph.emptyPoint());
    }
    std::vector<double> times;
    std::size_t step = 0;
    std::size_t unchanged = 0;
    for (auto _ : state) {
        const KEIdentifierList before = graph.selection();
        const auto start = std::chrono::steady_clock::now();
        graph.click(points[step++ % points.size()]);
        graph.frame();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                            .count());
        state.PauseTiming();
        unchanged += graph.selection() == before ? 1 : 0;
        // The idle turns a real event loop runs between two clicks.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["slowest_ms"] = times.empty() ? 0 : times.back();
    // A click that selected nothing new measures nothing: this stays 0.
    state.counters["unchanged"] = static_cast<double>(unchanged);
    state.counters["exposed"] = graph.exposed() ? 1 : 0;
    state.counters["nodes"] = kClickNodes;
}

void BM_GraphClickPlaced(benchmark::State& state) {
    clickSteps(state, true);
}

void BM_GraphClickPiled(benchmark::State& state) {
    clickSteps(state, false);
}

BENCHMARK(BM_GraphClickPlaced)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GraphClickPiled)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
