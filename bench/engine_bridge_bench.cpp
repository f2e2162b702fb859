// The editor's observation of a running document of N patches (a chain of N add patches, every output
// watched).
//
// BM_ObservationRoundTrip: one round trip of the engine bridge alone: the observe request from the calling
// thread, the frame a renderer steps, the engine's answer, its decoding and conversion into editor values on
// the engine queue, and the hand-over to the caller's completion on the callback queue. "execute" is the
// engine's own evaluation of the frame within it, "decode" the bridge's decoding of the answer message.
//
// BM_EditorObservationFrame: the whole path the editor runs each frame: a model controller over a real
// bridge observing, the renderer stepping a frame, and the time from the step to the main thread's executed
// notification, with the answer merged into the controller's port values on the way. Its arguments are N
// and whether the chain's values change every frame (fed by a time patch) or stay as they are. Wall time
// is the iteration time; "cpu_us" is the process's CPU time of the frame (every thread), "step_us" the
// renderer's step on the engine queue (the engine's evaluation, the encoding of its answer, and the
// bridge's decoding and conversion of it, which the engine delivers within the step, and the renderer's own
// answer after it, so the notification may come before the step ends). After the conversion come the
// hand-overs from the engine queue to the callback, sync and main queues and the merge.
// BM_ObservationConvert and BM_ObservationMerge time the conversion and the merge of such an answer alone.

#include "ModelController/KEBasicUndoManager.h"
#include "EngineBridge/KEEngineBridge.h"
#include "EngineBridge/KEEngineRecordConversions.h"
#include "EngineBridge/tests/KETestRenderer.h"
#include "Model/KEPatchModel.h"
#include "ModelController/KEExecutionMerge.h"
#include "ModelController/KEModelController.h"

#include "Dispatch/main_queue.h"
#include "Wire/editor_records.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace {

template <class T> T await(const std::function<void(KEEngineCompletion<T>)>& ask) {
    std::promise<KEResult<T>> answer;
    ask([&answer](KEResult<T> result) { answer.set_value(std::move(result)); });
    KEResult<T> result = answer.get_future().get();
    if (!result.ok()) {
        std::abort();
    }
    return std::move(result).value();
}

KEPatchModelRef builtinNamed(const std::vector<KEPatchAndValuesModelRef>& builtins,
                             std::string_view prototype) {
    for (const KEPatchAndValuesModelRef& model : builtins) {
        if (model->patch()->prototype() == prototype) {
            return model->patch();
        }
    }
    std::abort();
}

// A chain of `count` add patches, each fed by the previous one's sum; the watched outputs go in `outputs`.
// With `changing`, a time patch feeds the first add, so every sum changes every frame.
KEPatchModelRef chainOfAdds(KEEngineBridge& bridge, std::int64_t count, KEIdentifierSet& outputs,
                            bool changing = false, std::uint64_t rootIdentifier = 1) {
    const auto builtins = await<std::vector<KEPatchAndValuesModelRef>>(
        [&](auto completion) { bridge.requestBuiltinsWithCompletion(std::move(completion)); });
    const KEPatchModelRef add = builtinNamed(builtins, "builtin.math.add");
    KEPatchList patches;
    KEConnectionList connections;
    if (changing) {
        patches.push_back(builtinNamed(builtins, "builtin.time")->copyByChangingAllIdentifiersRecursively());
    }
    for (std::int64_t i = 0; i < count; ++i) {
        KEPatchModelRef patch = add->copyByChangingAllIdentifiersRecursively();
        if (!patches.empty()) {
            const KEPatchModel& previous = *patches.back();
            connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                previous.outputs()[0]->identifier(), previous.identifier(), patch->inputs()[0]->identifier(),
                patch->identifier()));
        }
        outputs.insert(patch->outputs()[0]->identifier());
        patches.push_back(std::move(patch));
    }
    return KEPatchModel::modelWithIdentifier(rootIdentifier, 0, "", KEPatchType::Patch, "root", {}, {},
                                             std::move(patches), nullptr, std::move(connections), nullptr);
}

void BM_ObservationRoundTrip(benchmark::State& state) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    KEIdentifierSet outputs;
    bridge->updatePatch(*chainOfAdds(*bridge, state.range(0), outputs), false);

    kebridgetest::TestRenderer renderer(*bridge);
    // The first frames build the evaluation plan; the round trips measured are those of a running document.
    for (int frame = 0; frame < 3; ++frame) {
        renderer.step();
    }

    double execute = 0.0;
    double decode = 0.0;
    std::size_t values = 0;
    for (auto _ : state) {
        std::promise<KEResult<KEExecutionObservation>> answer;
        bridge->observeExecution(outputs, 0, {}, [&answer](KEResult<KEExecutionObservation> result) {
            answer.set_value(std::move(result));
        });
        renderer.step();
        const KEResult<KEExecutionObservation> result = answer.get_future().get();
        if (!result.ok()) {
            state.SkipWithError("no observation");
            break;
        }
        values = result.value().portValues.size();
        execute += result.value().timing.executeTime;
        decode += result.value().timing.deserializeResponseTime;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["values"] = static_cast<double>(values);
    state.counters["execute_us"] = execute / iterations * 1e6;
    state.counters["decode_us"] = decode / iterations * 1e6;
}
BENCHMARK(BM_ObservationRoundTrip)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class BenchDevice final : public KEDeviceDescription {
  public:
    std::string key() const override { return "phone"; }
    nlohmann::json serialized() const override { return nlohmann::json{{"key", "phone"}}; }
};

// Stands in for the editor's event loop: the main queue's drain request wakes the benchmark's thread, which
// drains the queue; the observer notes when the executed notification came.
class MainThreadLoop final : public KEGraphObserver {
  public:
    MainThreadLoop() {
        kelvo::dispatch::mainQueue().setDrainRequest([this] {
            {
                std::lock_guard lock(mutex_);
                posted_ = true;
            }
            wake_.notify_one();
        });
    }
    ~MainThreadLoop() { kelvo::dispatch::mainQueue().setDrainRequest(nullptr); }
    MainThreadLoop(const MainThreadLoop&) = delete;
    MainThreadLoop& operator=(const MainThreadLoop&) = delete;

    void graphUpdated(const KEPatchModelRef&) override {}
    void graphObserverExecutionUpdated(KEModelController&) override {
        ++executions_;
        notifiedAt_ = wallSeconds();
    }

    // Runs the main queue until the next executed notification; returns its time.
    double runUntilExecuted() {
        const int seen = executions_;
        kelvo::dispatch::mainQueue().drain();
        while (executions_ == seen) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return posted_; });
                posted_ = false;
            }
            kelvo::dispatch::mainQueue().drain();
        }
        return notifiedAt_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool posted_ = false;
    int executions_ = 0;
    double notifiedAt_ = 0.0;
};

void BM_EditorObservationFrame(benchmark::State& state) {
    const bool changing = state.range(1) != 0;
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    auto undoManager = std::make_shared<KEBasicUndoManager>();
    MainThreadLoop loop;
    std::shared_ptr<KEModelController> controller =
        KEModelController::create(bridge, undoManager, std::make_shared<BenchDevice>(), nullptr);
    KEIdentifierSet outputs;
    controller->updatePatch(
        chainOfAdds(*bridge, state.range(0), outputs, changing, controller->root()->identifier()));
    controller->setVisiblePorts(outputs);
    controller->addGraphObserver(&loop);
    controller->startObservingExecution();

    kebridgetest::TestRenderer renderer(*bridge);
    const std::vector<std::uint8_t> stepBytes =
        kebridgetest::encodedRendererRequest(kelvo::engine::WireRendererRequestType::Step);
    // The observe request of the next frame is with the engine before the frame steps, as it is when a
    // viewer steps at the display's rate. The frame counts from the start of the step on the engine queue,
    // where a viewer's step request arrives.
    const auto frame = [&] {
        bridge->callbackQueue().sync([] {});
        kebridgetest::settleEngineQueue(*bridge);
        const double cpuStart = processSeconds();
        double start = 0.0;
        double stepped = 0.0;
        bridge->engineQueue().async([&] {
            start = wallSeconds();
            renderer.rendererEnd()->send(stepBytes);
            stepped = wallSeconds();
        });
        const double notified = loop.runUntilExecuted();
        const double cpu = processSeconds() - cpuStart;
        // The step may still be finishing (the renderer's own answer) when the notification comes.
        bridge->engineQueue().sync([] {});
        return std::array<double, 3>{notified - start, cpu, stepped - start};
    };
    // The first frames build the evaluation plan and fill the port values.
    for (int warm = 0; warm < 3; ++warm) {
        frame();
    }

    std::array<double, 3> total{};
    double execute = 0.0;
    double decode = 0.0;
    KEPortValuesRef previous = controller->portValues();
    std::int64_t changedFrames = 0;
    for (auto _ : state) {
        const std::array<double, 3> figures = frame();
        state.SetIterationTime(figures[0]);
        for (std::size_t i = 0; i < total.size(); ++i) {
            total[i] += figures[i];
        }
        const KERequestTiming timing = controller->executionTiming();
        execute += timing.executeTime;
        decode += timing.deserializeResponseTime;
        const KEPortValuesRef current = controller->portValues();
        changedFrames += current != previous ? 1 : 0;
        previous = current;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["values"] = static_cast<double>(controller->portValues()->size());
    state.counters["changed_frames"] = static_cast<double>(changedFrames) / iterations;
    state.counters["cpu_us"] = total[1] / iterations * 1e6;
    state.counters["step_us"] = total[2] / iterations * 1e6;
    state.counters["execute_us"] = execute / iterations * 1e6;
    state.counters["decode_us"] = decode / iterations * 1e6;

    controller->removeGraphObserver(&loop);
    undoManager->removeAllActions();
    controller.reset();
    kelvo::dispatch::mainQueue().drain();
    bridge->invalidate();
    kebridgetest::settleEngineQueue(*bridge);
    bridge->callbackQueue().sync([] {});
}
BENCHMARK(BM_EditorObservationFrame)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// An observe answer of `count` float values, each frame's values `frame` apart from the previous frame's.
kelvo::engine::WireEditorResponse observeAnswer(std::int64_t count, double frame) {
    kelvo::engine::WireEditorResponse response;
    for (std::int64_t port = 1; port <= count; ++port) {
        response.observeExecution.values.emplace(static_cast<std::uint64_t>(port),
                                                 kelvo::engine::Value(frame + static_cast<double>(port)));
    }
    return response;
}

// Converting successive answers whose every value changed (second argument 1) or none did (0), as
// observationFromWire does on its own (third argument 0) or through the bridge's converter (1). Each
// answer is decoded anew and freed after its conversion, as in the bridge; making the copy that stands
// for the decoding is not timed.
void BM_ObservationConvert(benchmark::State& state) {
    const bool changing = state.range(1) != 0;
    const bool throughConverter = state.range(2) != 0;
    const kelvo::engine::WireEditorResponse frames[2] = {observeAnswer(state.range(0), 0.0),
                                                         observeAnswer(state.range(0), 0.5)};
    kelvo::ObservedValueConverter converter;
    std::size_t frame = 0;
    for (auto _ : state) {
        frame = changing ? 1 - frame : 0;
        state.PauseTiming();
        auto decoded = std::make_unique<kelvo::engine::WireEditorResponse>(frames[frame]);
        state.ResumeTiming();
        KEExecutionObservation observation = throughConverter
                                                 ? kelvo::observationFromWire(*decoded, converter)
                                                 : kelvo::observationFromWire(*decoded);
        decoded.reset();
        benchmark::DoNotOptimize(observation);
    }
}
BENCHMARK(BM_ObservationConvert)->ArgsProduct({{1000}, {1, 0}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Merging a frame whose every value changed (argument 1) or none did (0) into the held values.
void BM_ObservationMerge(benchmark::State& state) {
    const KEValuesMap frames[2] = {kelvo::observationFromWire(observeAnswer(state.range(0), 0.0)).portValues,
                                   kelvo::observationFromWire(observeAnswer(state.range(0), 0.5)).portValues};
    const bool changing = state.range(1) != 0;
    KEPortValuesRef held = std::make_shared<const KEPortValues>(frames[0]);
    const std::map<std::uint64_t, std::uint64_t> noEdits;
    std::size_t frame = 0;
    for (auto _ : state) {
        frame = changing ? 1 - frame : 0;
        held = KEMergeObservedPortValues(frames[frame], held, nullptr, noEdits, 0);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_ObservationMerge)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

} // namespace
