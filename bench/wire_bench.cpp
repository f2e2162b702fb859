// Throughput of the wire codec on the two large messages of a running prototype: the GetLayers answer
// that a renderer fetches after every step (a render tree of 1000 layers), and the editor transaction
// that replaces the root patch (1000 patches). Bytes per second are of the encoded message.
// BM_EncodeRenderHierarchy1000IntoKeptBuffer encodes the answer as the renderer bridge does, into a
// buffer kept from frame to frame; the others hand out a fresh malloc'd copy each time.
// Small messages of the kinds every frame sends (a Step answer, an observe request, a transaction answer
// of one response), whose payloads are nearly all at their defaults, are decoded as deserialize reads them (straight
// from the bytes, passing over the defaults) and, in the ...Whole forms, through the whole-message decode.

#include "Base/patch.h"
#include "Base/path.h"
#include "Base/unstructured.h"
#include "Base/value.h"
#include "Wire/codec.h"
#include "Wire/editor_records.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kelvo::engine;

constexpr int kGroups = 100;
constexpr int kChildrenPerGroup = 9; // 100 groups + 900 children = 1000 layers
constexpr int kPatches = 1000;

RenderLayer makeLayer(std::uint64_t id, std::uint64_t parentId, int kind) {
    RenderLayer layer;
    layer.id = id;
    layer.parentId = parentId;
    layer.loopCount = 1;
    layer.position = {static_cast<double>(id % 37) * 10.0, static_cast<double>(id % 53) * 7.0, 0.0};
    layer.size = {120.0, 44.0};
    layer.rotation = {0.0, 0.0, static_cast<double>(id % 360)};
    layer.opacity = 0.75;
    layer.interactive = id % 5 == 0;
    switch (kind % 4) {
    case 0:
        layer.type = RenderLayerType::Text;
        layer.text = TextSettings{"Label " + std::to_string(id), "Helvetica Neue", 17.0, 0.0, 22.0, 0.0};
        break;
    case 1: {
        layer.type = RenderLayerType::Shape;
        Path path;
        path.elements.push_back({PathInstruction::MoveTo, {{0.0, 0.0}}});
        path.elements.push_back({PathInstruction::CurveTo, {{10.0, 0.0}, {20.0, 10.0}, {20.0, 20.0}}});
        path.elements.push_back({PathInstruction::LineTo, {{0.0, 20.0}}});
        path.elements.push_back({PathInstruction::Close, {}});
        layer.path = path;
        layer.stroke = StrokeSettings{{0.0, 0.0, 0.0, 1.0}, 2.0, 0.0, 1.0, LineCap::Round};
        break;
    }
    case 2:
        layer.type = RenderLayerType::Layer;
        layer.resourceId = 0x1234567890abcdefull + id;
        layer.contentMode = ContentMode::Stretch;
        layer.shadow = ShadowSettings{0.3, 4.0, {0.0, 2.0}, {0.0, 0.0, 0.0, 1.0}};
        break;
    default:
        layer.type = RenderLayerType::Fill;
        layer.backgroundColor = {0.2, 0.4, 0.8, 1.0};
        break;
    }
    return layer;
}

WireRendererResponse makeLayersResponse() {
    WireRendererResponse response;
    response.id = 42;
    response.type = WireRendererRequestType::GetLayers;
    response.isPrimary = true;
    RenderLayerHierarchy& root = response.getLayers.hierarchy;
    std::uint64_t next = 1;
    for (int g = 0; g < kGroups; ++g) {
        RenderLayerHierarchy group;
        const std::uint64_t groupId = next++;
        group.layer = makeLayer(groupId, 0, 2);
        for (int c = 0; c < kChildrenPerGroup; ++c) {
            RenderLayerHierarchy child;
            child.layer = makeLayer(next++, groupId, c);
            // Every group masks its last child by the one before.
            if (c == kChildrenPerGroup - 1) {
                group.sublayers.back().maskedLayers.push_back(std::move(child));
            } else {
                group.sublayers.push_back(std::move(child));
            }
        }
        root.sublayers.push_back(std::move(group));
    }
    response.getLayers.frame = 600;
    return response;
}

Port makePort(std::uint64_t id, std::uint64_t tag, const char* name, double value) {
    Port port;
    port.identifier = id;
    port.tag = tag;
    port.name = name;
    port.defaultValue = Value(value);
    return port;
}

WireTransactionRequest makeTransaction() {
    std::vector<Patch> children;
    std::vector<Connection> connections;
    children.reserve(kPatches);
    for (int i = 0; i < kPatches; ++i) {
        const std::uint64_t id = 1000000 + static_cast<std::uint64_t>(i) * 10;
        Patch patch;
        patch.identifier = id;
        patch.builtin = 1001;
        patch.name = "Add " + std::to_string(i);
        patch.editorData = {
            {"position", Unstructured(Unstructured::Map{{"X", Unstructured(static_cast<double>(i))},
                                                        {"Y", Unstructured(40.0)}})}};
        patch.inputs = Array<Port>({makePort(id + 1, 1, "A", 1.0), makePort(id + 2, 2, "B", 2.0)});
        patch.outputs = Array<Port>({makePort(id + 3, 1001, "Result", 0.0)});
        if (i > 0) {
            connections.push_back({id - 10, id - 10 + 3, id, id + 1});
        }
        children.push_back(std::move(patch));
    }
    Patch root;
    root.identifier = 1;
    root.name = "Root";
    root.subpatches = Array<Patch>(std::move(children));
    root.connections = Array<Connection>(std::move(connections));

    WireEditorRequest request;
    request.id = 7;
    request.type = WireEditorRequestType::UpdatePatch;
    request.updatePatch.patch = std::move(root);
    WireTransactionRequest transaction;
    transaction.id = 99;
    transaction.requests.push_back(std::move(request));
    return transaction;
}

template <class R> std::vector<std::uint8_t> encoded(const R& record) {
    std::size_t length = 0;
    std::uint8_t* bytes = nullptr;
    kelvo::serialize(record, length, bytes);
    std::vector<std::uint8_t> copy(bytes, bytes + length);
    std::free(bytes);
    return copy;
}

template <class R> void encodeLoop(benchmark::State& state, const R& record) {
    std::size_t total = 0;
    for (auto _ : state) {
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        kelvo::serialize(record, length, bytes);
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
        total += length;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}

template <class R> void decodeLoop(benchmark::State& state, const R& record) {
    const std::vector<std::uint8_t> bytes = encoded(record);
    for (auto _ : state) {
        R decoded;
        kelvo::deserialize(decoded, bytes.size(), bytes.data());
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_EncodeRenderHierarchy1000(benchmark::State& state) {
    encodeLoop(state, makeLayersResponse());
}
// As a renderer bridge answers every frame: into a vector it keeps, with the tree where it lies.
void BM_EncodeRenderHierarchy1000IntoKeptBuffer(benchmark::State& state) {
    const WireRendererResponse response = makeLayersResponse();
    WireRendererResponse rest = response;
    rest.getLayers.hierarchy = RenderLayerHierarchy{};
    std::vector<std::uint8_t> buffer;
    for (auto _ : state) {
        kelvo::serialize(rest, response.getLayers.hierarchy, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
void BM_DecodeRenderHierarchy1000(benchmark::State& state) {
    decodeLoop(state, makeLayersResponse());
}
// As a bridge answers frames whose tree stays the same: the tree's bytes left where they lie.
void BM_EncodeRenderHierarchy1000KeptTree(benchmark::State& state) {
    WireRendererResponse rest = makeLayersResponse();
    const RenderLayerHierarchy tree = std::move(rest.getLayers.hierarchy);
    rest.getLayers.hierarchy = RenderLayerHierarchy{};
    std::vector<std::uint8_t> buffer;
    kelvo::KeptHierarchy kept;
    bool same = false;
    for (auto _ : state) {
        ++rest.getLayers.frame;
        kelvo::serialize(rest, tree, same, buffer, kept);
        same = true;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
// As a renderer reads frames whose tree stays the same: the frame number changes, the tree is kept.
void BM_ReadRenderHierarchy1000KeptTree(benchmark::State& state) {
    WireRendererResponse response = makeLayersResponse();
    std::vector<std::vector<std::uint8_t>> frames;
    for (int frame = 0; frame < 2; ++frame) {
        response.getLayers.frame = frame;
        frames.push_back(encoded(response));
    }
    kelvo::RendererAnswerReader reader;
    std::size_t at = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t>& bytes = frames[at ^= 1];
        benchmark::DoNotOptimize(&reader.read(bytes.size(), bytes.data()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames[0].size()));
}
void BM_EncodeTransaction1000Patches(benchmark::State& state) {
    encodeLoop(state, makeTransaction());
}
void BM_DecodeTransaction1000Patches(benchmark::State& state) {
    decodeLoop(state, makeTransaction());
}

WireRendererResponse stepAnswer() {
    WireRendererResponse response;
    response.id = 7;
    response.type = WireRendererRequestType::Step;
    response.isPrimary = true;
    return response;
}
WireTransactionRequest observeRequest() {
    WireEditorRequest request;
    request.type = WireEditorRequestType::ObserveExecution;
    request.observeExecution.visiblePorts = {1234567};
    WireTransactionRequest transaction;
    transaction.requests.push_back(request);
    return transaction;
}
WireTransactionResponse oneResponseAnswer() {
    WireEditorResponse response;
    response.type = WireEditorRequestType::ObserveExecution;
    WireTransactionResponse transaction;
    transaction.responses.push_back(response);
    return transaction;
}
template <class R> void decodeWholeLoop(benchmark::State& state, const R& record) {
    const kelvo::wire::WholeDecodingScope whole;
    decodeLoop(state, record);
}

void BM_DecodeStepAnswer(benchmark::State& state) {
    decodeLoop(state, stepAnswer());
}
void BM_DecodeStepAnswerWhole(benchmark::State& state) {
    decodeWholeLoop(state, stepAnswer());
}
void BM_DecodeObserveRequest(benchmark::State& state) {
    decodeLoop(state, observeRequest());
}
void BM_DecodeObserveRequestWhole(benchmark::State& state) {
    decodeWholeLoop(state, observeRequest());
}
void BM_DecodeOneResponseAnswer(benchmark::State& state) {
    decodeLoop(state, oneResponseAnswer());
}
void BM_DecodeOneResponseAnswerWhole(benchmark::State& state) {
    decodeWholeLoop(state, oneResponseAnswer());
}

BENCHMARK(BM_EncodeRenderHierarchy1000);
BENCHMARK(BM_EncodeRenderHierarchy1000IntoKeptBuffer);
BENCHMARK(BM_DecodeRenderHierarchy1000);
BENCHMARK(BM_EncodeRenderHierarchy1000KeptTree);
BENCHMARK(BM_ReadRenderHierarchy1000KeptTree);
BENCHMARK(BM_EncodeTransaction1000Patches);
BENCHMARK(BM_DecodeTransaction1000Patches);
BENCHMARK(BM_DecodeStepAnswer);
BENCHMARK(BM_DecodeStepAnswerWhole);
BENCHMARK(BM_DecodeObserveRequest);
BENCHMARK(BM_DecodeObserveRequestWhole);
BENCHMARK(BM_DecodeOneResponseAnswer);
BENCHMARK(BM_DecodeOneResponseAnswerWhole);

} // namespace
