// A drag step of one layer among N sibling rectangles (`generate.py rectangles N`, written into a temporary
// folder at start), as an attached device gets the engine's answer to its GetLayers request: the answers
// are a real engine's, one per position of the first rectangle (moved 3 points right at each step, each
// position's document run with a second renderer that asks for the layers, one frame longer at each step,
// so that the frame number moves on as in a drag), and a step is
// the answer before the move followed by the one after it. Counters, per step: `message_bytes` the answer
// whole, what a device got before renderer deltas (a RendererMessage frame of that payload); `delta_bytes`
// the RendererDelta payload against the answer before.
// - BM_EditorDelta: the editor's end writing the delta (on the engine queue, inside the engine's delivery).
// - BM_EditorDeltaUnalike: the same for an answer that shares nothing with the one before (the drag's
//   answer after its own bytes reversed), the search's worst case.
// - BM_DeviceWhole / BM_DeviceDelta: the device's work for one step: the frame read off the stream
//   (KNFrameReader), for a delta the message rebuilt, and then the device's renderer bridge reading the
//   answer (RendererAnswerReader) and taking its tree, as it does for a tree that changed.

#include "Hopline/frame.h"
#include "Hopline/remote_device_protocol.h"
#include "Hopline/renderer_delta.h"

#include "Engine/tester/comp_tester.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include "tree_paths.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using kelvo::engine::WireRendererRequestType;

constexpr int kSteps = 4;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The GetLayers answer of the document in `folder` after `frames` frames, as a second renderer gets it.
Bytes layersAnswer(const fs::path& folder, std::uint64_t frames) {
    kelvo::engine::CompTester::Options options;
    options.path = folder.string();
    options.frameCount = frames;
    options.keepRenderHistory = false;
    auto rendererEnd = std::make_shared<kelvo::BasicMessageChannel>();
    Bytes answer;
    rendererEnd->setRecieveHandler([&](const Bytes& bytes) {
        if (kelvo::hopline::KNIsLayersAnswer(bytes)) {
            answer = bytes;
        }
    });
    options.rendererChannels = {rendererEnd};
    options.onFrame = [&](std::uint64_t) {
        kelvo::engine::WireRendererRequest request;
        request.type = WireRendererRequestType::GetLayers;
        Bytes bytes;
        kelvo::serialize(request, bytes);
        rendererEnd->send(bytes);
    };
    kelvo::engine::CompTester tester(options);
    tester.run();
    if (tester.loadError() || answer.empty()) {
        throw std::runtime_error("the rectangles did not run");
    }
    return answer;
}

// The answers of the drag's positions, made once per N.
const std::vector<Bytes>& dragAnswers(int count) {
    static std::map<int, std::vector<Bytes>> made;
    std::vector<Bytes>& answers = made[count];
    if (!answers.empty()) {
        return answers;
    }
    const fs::path folder = fs::temp_directory_path() / ("device-delta-bench-" + std::to_string(::getpid()));
    const std::string command =
        "python3 '" + (kelvo::testing::sourcePath("bench") / "compositions" / "generate.py").string() +
        "' rectangles " + std::to_string(count) + " '" + folder.string() + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("generate.py failed");
    }
    const std::string graph = contents(folder / "graph");
    // The first rectangle's position is the graph's first of its value.
    const std::string first = "value: [16.0, 16.0, 0.0]";
    const std::size_t at = graph.find(first);
    if (at == std::string::npos) {
        throw std::runtime_error("no first rectangle");
    }
    for (int step = 0; step <= kSteps; ++step) {
        std::string moved = graph;
        moved.replace(at, first.size(), "value: [" + std::to_string(16 + 3 * step) + ".0, 16.0, 0.0]");
        std::ofstream(folder / "graph", std::ios::binary | std::ios::trunc) << moved;
        // A frame later at each step, as in a drag.
        answers.push_back(layersAnswer(folder, static_cast<std::uint64_t>(step) + 1));
    }
    std::error_code error;
    fs::remove_all(folder, error);
    return answers;
}

void counters(benchmark::State& state, const std::vector<Bytes>& answers) {
    kelvo::hopline::KNRendererDeltaEncoder encoder;
    double delta = 0;
    double whole = 0;
    encoder.encode(answers[0]);
    for (int step = 1; step <= kSteps; ++step) {
        delta += static_cast<double>(encoder.encode(answers[static_cast<std::size_t>(step)]).size());
        whole += static_cast<double>(answers[static_cast<std::size_t>(step)].size());
    }
    state.counters["message_bytes"] = whole / kSteps;
    state.counters["delta_bytes"] = delta / kSteps;
}

void BM_EditorDelta(benchmark::State& state) {
    const std::vector<Bytes>& answers = dragAnswers(static_cast<int>(state.range(0)));
    kelvo::hopline::KNRendererDeltaEncoder encoder;
    std::size_t step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.encode(answers[step]));
        step = (step + 1) % answers.size();
    }
    counters(state, answers);
}

void BM_EditorDeltaUnalike(benchmark::State& state) {
    const std::vector<Bytes>& answers = dragAnswers(static_cast<int>(state.range(0)));
    const Bytes reversed(answers[0].rbegin(), answers[0].rend());
    kelvo::hopline::KNRendererDeltaEncoder encoder;
    std::size_t payload = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encoder.encode(reversed);
        state.ResumeTiming();
        payload = encoder.encode(answers[0]).size();
    }
    state.counters["delta_bytes"] = static_cast<double>(payload);
    state.counters["message_bytes"] = static_cast<double>(answers[0].size());
}

// What the device's bridge does with an answer whose tree changed.
void readAnswer(kelvo::RendererAnswerReader& reader, const Bytes& message) {
    const kelvo::engine::WireRendererResponse& answer = reader.read(message.size(), message.data());
    benchmark::DoNotOptimize(answer.getLayers.frame);
    benchmark::DoNotOptimize(
        std::make_shared<const kelvo::engine::RenderLayerHierarchy>(reader.takeHierarchy()));
}

void BM_DeviceWhole(benchmark::State& state) {
    const std::vector<Bytes>& answers = dragAnswers(static_cast<int>(state.range(0)));
    std::vector<Bytes> frames;
    for (const Bytes& answer : answers) {
        frames.push_back(
            kelvo::hopline::KNEncodeFrame(kelvo::hopline::KNFrameTypeRendererMessage, 0, answer));
    }
    kelvo::hopline::KNFrameReader stream(kelvo::hopline::kKNMaxCompositionBytes);
    kelvo::RendererAnswerReader reader;
    std::size_t step = 0;
    for (auto _ : state) {
        auto read = stream.read(frames[step]);
        readAnswer(reader, read.value().front().payload);
        step = (step + 1) % frames.size();
    }
    counters(state, answers);
}

void BM_DeviceDelta(benchmark::State& state) {
    const std::vector<Bytes>& answers = dragAnswers(static_cast<int>(state.range(0)));
    kelvo::hopline::KNRendererDeltaEncoder encoder;
    kelvo::hopline::KNFrameReader stream(kelvo::hopline::kKNMaxCompositionBytes);
    kelvo::hopline::KNRendererDeltaDecoder decoder;
    kelvo::RendererAnswerReader reader;
    const auto frameOf = [&](std::size_t step) {
        return kelvo::hopline::KNEncodeFrame(kelvo::hopline::KNFrameTypeRendererDelta, 0,
                                             encoder.encode(answers[step]));
    };
    // The first goes whole; the timed steps follow it, each against the one before.
    if (!decoder.decode(stream.read(frameOf(0)).value().front().payload,
                        kelvo::hopline::kKNMaxCompositionBytes)) {
        state.SkipWithError("the first delta was refused");
        return;
    }
    std::size_t step = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const Bytes frame = frameOf(step);
        state.ResumeTiming();
        auto read = stream.read(frame);
        if (!decoder.decode(read.value().front().payload, kelvo::hopline::kKNMaxCompositionBytes)) {
            state.SkipWithError("a delta was refused");
            break;
        }
        readAnswer(reader, decoder.message());
        step = (step + 1) % answers.size();
    }
    counters(state, answers);
}

BENCHMARK(BM_EditorDelta)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorDeltaUnalike)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceWhole)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceDelta)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace
