// One observation round trip of the editor's engine bridge on a document of N patches (a chain of N add
// patches, every output watched): the observe request from the calling thread, the frame a renderer
// steps, the engine's answer, its decoding and conversion into editor values on the engine queue, and the
// hand-over to the caller's completion on the callback queue. "execute" is the engine's own evaluation of
// the frame within it, "decode" the bridge's decoding of the answer message.

#include "EngineBridge/KEEngineBridge.h"
#include "EngineBridge/tests/KETestRenderer.h"
#include "Model/KEPatchModel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <future>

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

// A chain of `count` add patches, each fed by the previous one's sum; the watched outputs go in `outputs`.
KEPatchModelRef chainOfAdds(KEEngineBridge& bridge, std::int64_t count, KEIdentifierSet& outputs) {
    const auto builtins = await<std::vector<KEPatchAndValuesModelRef>>(
        [&](auto completion) { bridge.requestBuiltinsWithCompletion(std::move(completion)); });
    KEPatchModelRef add;
    for (const KEPatchAndValuesModelRef& model : builtins) {
        if (model->patch()->prototype() == "builtin.math.add") {
            add = model->patch();
        }
    }
    KEPatchList patches;
    KEConnectionList connections;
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
    return KEPatchModel::modelWithIdentifier(1, 0, "", KEPatchType::Patch, "root", {}, {}, std::move(patches),
                                             nullptr, std::move(connections), nullptr);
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

} // namespace
