// The layers panel on a composition of 500 layers (ten inputs each: switch, numbers, vectors, colour, text),
// built, laid out and mounted by its host view at the panel's usual size:
// - BM_PanelFirstBuild: a new panel shows the list (every row's widgets made);
// - BM_PanelRebuild: the same panel builds its tree again (rows reuse their layouts and widgets);
// - BM_HoverRowToRow: the pointer moves to the next row (new props with another hovered layer);
// - BM_LiveValuesFor200Ports: 25 rows have their ports open (200 number, vector and colour editors
//   observing), and a frame of new values for those ports goes through the panel's props to the editors,
//   whose host views then run their layout passes (without painting);
// - BM_LiveValuesFor200PortsPainted: the same frame on the panel as the program shows it, at its usual
//   size with the list scrolled into the open rows: the window paints what changed in sight;
// - BM_LiveValuesFor200PortsPaintedAllInView: the worst case, a panel tall enough (7,000 points) that all
//   200 editors are in sight and paint.

#include "offscreen_application.h"

#include "LayerHierarchy/KELayerHierarchyComponentHostView.h"

#include "GraphCore/KEGraphProps.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchModel.h"
#include "Values/KEPortValueEditors.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <vector>

namespace {

constexpr int kLayers = 500;
constexpr int kOpenRows = 25; // eight live ports each: 200

QApplication& application() {
    static QApplication& app = []() -> QApplication& {
        QApplication& made = kelvo::bench::offscreenApplication("layer_panel_bench");
        KEInstallPortValueEditors();
        return made;
    }();
    return app;
}

struct Composition {
    KELayerRowList rows;
    std::vector<std::uint64_t> floatPorts; // of the open rows, in order
};

KEPortModelRef input(std::uint64_t identifier, std::uint64_t tag, const char* name, KEValueType type) {
    KEValueRef initial = type == KEValueType::String ? KEValue::valueWithString("Layer")
                                                     : KEValue::defaultValueWithType(type, 0);
    return KEPortModel::modelWithName(name, identifier, tag, KETypeInfo::typeInfoWithType(type), std::move(initial),
                                      nullptr);
}

const Composition& composition() {
    static const Composition made = [] {
        Composition c;
        KEPatchList layers;
        KELayerHierarchyList nodes;
        for (int n = 0; n < kLayers; ++n) {
            const std::uint64_t layer = 10000 + static_cast<std::uint64_t>(n) * 100;
            KEPortList inputs{input(layer + 1, 1, "Enable", KEValueType::Bool),
                              input(layer + 2, 2, "Position", KEValueType::Vec3),
                              input(layer + 3, 3, "Size", KEValueType::Vec2),
                              input(layer + 4, 4, "Opacity", KEValueType::Float),
                              input(layer + 5, 5, "Corner Radius", KEValueType::Float),
                              input(layer + 6, 6, "Color", KEValueType::Vec4),
                              input(layer + 7, 7, "Scale", KEValueType::Float),
                              input(layer + 8, 8, "Rotation", KEValueType::Float),
                              input(layer + 9, 9, "Blur", KEValueType::Float),
                              input(layer + 10, 10, "Name", KEValueType::String)};
            layers.push_back(KEPatchModel::modelWithIdentifier(layer, 0, "builtin.layer.rectangle", KEPatchType::Layer,
                                                               "Layer " + std::to_string(n), inputs, {}, {}, nullptr,
                                                               {}, nullptr));
            nodes.push_back(KELayerHierarchyModel::modelWithIdentifier(layer, std::nullopt, std::nullopt));
        }
        const KELayerHierarchyModelRef tree = KELayerHierarchyModel::modelWithIdentifier(0, nodes, std::nullopt);
        c.rows = KELayerRowModel::rowModelsFromLayerHierarchy(tree, KEPatchModel::patchModelArrayToDictionary(layers));
        for (int row = 1; row <= kOpenRows; ++row) {
            for (const KEPortModelRef& port : c.rows[static_cast<std::size_t>(row)]->patch()->inputs()) {
                // The numbers, vectors and colour: eight a row.
                if (port->tag() >= 2 && port->tag() <= 9) {
                    c.floatPorts.push_back(port->identifier());
                }
            }
        }
        return c;
    }();
    return made;
}

KEGraphPropsRef props(std::uint64_t hovered, KEPortValuesRef values = nullptr) {
    KEGraphProps::Fields fields;
    fields.focus = KEEditorFocus::graph();
    fields.hoveredLayer = hovered;
    fields.portValues = values ? std::move(values) : std::make_shared<const KEPortValues>();
    fields.layerRowModels = std::make_shared<const KELayerRowList>(composition().rows);
    return KEGraphProps::make(fields);
}

std::unique_ptr<KELayerHierarchyComponentHostView> makePanel() {
    auto panel = std::make_unique<KELayerHierarchyComponentHostView>(std::make_shared<KEPortValuesManager>());
    panel->resize(380, 760);
    panel->setValueFormatter(std::make_shared<KEValueFormatter>());
    panel->setProps(props(0));
    panel->setRowModels(composition().rows);
    return panel;
}

void BM_PanelFirstBuild(benchmark::State& state) {
    application();
    for (auto _ : state) {
        auto panel = makePanel();
        panel->forceComponentUpdateIfNeeded();
        benchmark::DoNotOptimize(panel->currentLayout().size());
        state.PauseTiming();
        panel.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelFirstBuild)->Unit(benchmark::kMillisecond);

void BM_PanelRebuild(benchmark::State& state) {
    application();
    auto panel = makePanel();
    panel->forceComponentUpdateIfNeeded();
    for (auto _ : state) {
        panel->setNeedsComponentUpdate();
        panel->forceComponentUpdateIfNeeded();
    }
}
BENCHMARK(BM_PanelRebuild)->Unit(benchmark::kMillisecond);

void BM_HoverRowToRow(benchmark::State& state) {
    application();
    auto panel = makePanel();
    panel->forceComponentUpdateIfNeeded();
    std::vector<KEGraphPropsRef> hovers;
    for (int n = 1; n <= 40; ++n) {
        hovers.push_back(props(composition().rows[static_cast<std::size_t>(n)]->identifier()));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        panel->setProps(hovers[next++ % hovers.size()]);
        panel->forceComponentUpdateIfNeeded();
    }
}
BENCHMARK(BM_HoverRowToRow)->Unit(benchmark::kMillisecond);

enum class Painting { None, InPanel, AllInView };

void liveValues(benchmark::State& state, Painting painting) {
    application();
    auto panel = makePanel();
    KELayerHierarchyComponentHostView::LayerSet open;
    for (int row = 1; row <= kOpenRows; ++row) {
        open.insert(composition().rows[static_cast<std::size_t>(row)]->identifier());
    }
    panel->setExpandedPorts(open);
    if (painting != Painting::InPanel) {
        // Tall enough that the 25 open rows, and so their 200 editors, are all in sight.
        panel->resize(380, 7000);
    }
    if (painting != Painting::None) {
        panel->show();
    }
    panel->forceComponentUpdateIfNeeded();
    QApplication::processEvents();
    if (painting == Painting::InPanel) {
        // Into the middle of the open rows; the rows that come into sight are built, and observe.
        QScrollArea* list = panel->layerListEnclosingView();
        if (list == nullptr) {
            state.SkipWithError("the panel shows no list");
            return;
        }
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 4);
        for (int pass = 0; pass < 3; ++pass) {
            panel->forceComponentUpdateIfNeeded();
            QApplication::processEvents();
        }
    }
    // Two frames of values that differ in every port, taken in turn.
    std::vector<KEGraphPropsRef> frames;
    for (int frame = 0; frame < 2; ++frame) {
        KEValuesMap values;
        for (std::size_t i = 0; i < composition().floatPorts.size(); ++i) {
            const std::uint64_t port = composition().floatPorts[i];
            const double x = static_cast<double>(i) + frame * 0.5;
            const std::uint64_t kind = port % 100;
            values[port] = kind == 2   ? KEValue::valueWithFloatVec3({x, x + 1, x + 2})
                           : kind == 3 ? KEValue::valueWithFloatVec2({x, x + 1})
                           : kind == 6 ? KEValue::valueWithColor({0.5, frame * 0.5, 0.25, 1})
                                       : KEValue::valueWithFloat(x);
        }
        frames.push_back(props(0, std::make_shared<const KEPortValues>(std::move(values))));
    }
    state.counters["observed"] = static_cast<double>(panel->portValuesManager()->observedPorts().size());
    std::size_t next = 0;
    for (auto _ : state) {
        panel->setProps(frames[next++ % 2]);
        panel->forceComponentUpdateIfNeeded();
        QApplication::processEvents();
        // The paint of this frame's changes, which the layout passes above asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
}
void BM_LiveValuesFor200Ports(benchmark::State& state) {
    liveValues(state, Painting::None);
}
BENCHMARK(BM_LiveValuesFor200Ports)->Unit(benchmark::kMillisecond);

// The same with the panel on screen (offscreen platform) at its usual size, the window's paint of what
// changed in the list's visible part included.
void BM_LiveValuesFor200PortsPainted(benchmark::State& state) {
    liveValues(state, Painting::InPanel);
}
BENCHMARK(BM_LiveValuesFor200PortsPainted)->Unit(benchmark::kMillisecond);

// With the 7,000-point tall panel: every one of the 200 editors in sight paints.
void BM_LiveValuesFor200PortsPaintedAllInView(benchmark::State& state) {
    liveValues(state, Painting::AllInView);
}
BENCHMARK(BM_LiveValuesFor200PortsPaintedAllInView)->Unit(benchmark::kMillisecond);

} // namespace
