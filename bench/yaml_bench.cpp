// Saving and opening a large document: a 10,000-patch graph written to and read from the YAML document
// format, reported in megabytes and patches per second. The parts (building and emitting the YAML tree,
// loading the text) are measured alone too, to show where the time goes.

#include "Engine/serializer/yaml_parser.h"
#include "Engine/serializer/yaml_serializer.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/resource/resource_manager_impl.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

constexpr std::uint64_t kPatches = 10000;

Port floatPort(std::uint64_t id, std::uint64_t tag) {
    Port port;
    port.identifier = id;
    port.tag = tag;
    port.name = tag == 3 ? "Result" : "Value";
    port.typeInfo.type = TypeFloat;
    port.defaultValue = Value(0.0);
    return port;
}

// A root holding kPatches add patches in a chain, each with its position in the editor and a value stored
// for its second input, as a large hand-made document has them.
std::unique_ptr<Composition> makeComposition(EngineConfig& config) {
    auto composition = std::make_unique<Composition>(std::make_unique<ResourceManager>(&config));
    std::vector<Patch> children;
    std::vector<Connection> connections;
    children.reserve(kPatches);
    for (std::uint64_t i = 0; i < kPatches; ++i) {
        const std::uint64_t id = 1000 + i * 10;
        Patch child;
        child.identifier = id;
        child.builtin = 1001;
        child.prototype = "builtin.math.add";
        child.inputs = Array<Port>({floatPort(id + 1, 1), floatPort(id + 2, 2)});
        child.outputs = Array<Port>({floatPort(id + 3, 3)});
        child.editorData = {
            {"position", Unstructured(Unstructured::Array{Unstructured(static_cast<double>(i % 100)),
                                                          Unstructured(static_cast<double>(i / 100))})}};
        children.push_back(std::move(child));
        if (i > 0) {
            connections.push_back(Connection{id - 10, id - 7, id, id + 1});
        }
    }
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>(std::move(children));
    root.connections = Array<Connection>(std::move(connections));
    composition->setRootPatch(root);
    for (std::uint64_t i = 0; i < kPatches; ++i) {
        composition->setValue(1000 + i * 10 + 2, Value(static_cast<double>(i) * 0.37));
    }
    return composition;
}

struct Corpus {
    EngineConfig config;
    std::unique_ptr<Composition> composition = makeComposition(config);
    DocumentFiles files = YamlSerializer().serialize(composition.get(), {}).files;
    std::size_t graphBytes() const { return files.at("graph").size(); }
};

Corpus& corpus() {
    static Corpus shared;
    return shared;
}

void report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["patches/s"] =
        benchmark::Counter(static_cast<double>(kPatches), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WriteGraph(benchmark::State& state) {
    Corpus& data = corpus();
    for (auto _ : state) {
        SerializeResult saved = YamlSerializer().serialize(data.composition.get(), {});
        benchmark::DoNotOptimize(saved.files);
    }
    report(state, data.graphBytes());
}
BENCHMARK(BM_WriteGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadGraph(benchmark::State& state) {
    Corpus& data = corpus();
    ResourceManager parent(&data.config);
    for (auto _ : state) {
        state.PauseTiming();
        DocumentFiles files = data.files;
        state.ResumeTiming();
        std::shared_ptr<Composition> result;
        ErrorCode code = ErrorCode::None;
        std::string message;
        if (!YamlSerializer().deserialize(std::move(files), &parent, result, code, message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    report(state, data.graphBytes());
}
BENCHMARK(BM_ReadGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadYamlText(benchmark::State& state) {
    Corpus& data = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::uint8_t> text = data.files.at("graph");
        state.ResumeTiming();
        YamlLoadResult loaded = loadYaml(std::move(text));
        benchmark::DoNotOptimize(loaded.document);
    }
    report(state, data.graphBytes());
}
BENCHMARK(BM_LoadYamlText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same text through yaml-cpp alone: what every document would cost without the fast reader.
void BM_LoadYamlTextWithYamlCpp(benchmark::State& state) {
    Corpus& data = corpus();
    const std::string text(data.files.at("graph").begin(), data.files.at("graph").end());
    for (auto _ : state) {
        YamlLoadResult loaded = loadYamlWithYamlCpp(text);
        benchmark::DoNotOptimize(loaded.document);
    }
    report(state, text.size());
}
BENCHMARK(BM_LoadYamlTextWithYamlCpp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kelvo::engine
