// Benchmarks broken on purpose, for the test that a benchmark's run fails when its path logs a broken
// invariant (bench_faults.h): an undo group ended that was never begun, one left open until the undo
// manager closed it itself, and a request the engine never answered (nothing steps its frames). The sound
// one beside them must pass. Run one at a time (--benchmark_filter); bench/fault_check.sh checks each.

#include "offscreen_application.h"

#include "Document/KEUndoManager.h"
#include "EngineBridge/KEEngineBridge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <memory>

namespace {

using namespace std::chrono_literals;

void BM_SoundUndoGroup(benchmark::State& state) {
    KEUndoManager manager;
    for (auto _ : state) {
        manager.beginUndoGrouping();
        manager.endUndoGrouping();
    }
}
BENCHMARK(BM_SoundUndoGroup)->Iterations(10);

void BM_UnbalancedUndoGroup(benchmark::State& state) {
    KEUndoManager manager;
    for (auto _ : state) {
        manager.beginUndoGrouping();
        manager.endUndoGrouping();
        manager.endUndoGrouping();
    }
}
BENCHMARK(BM_UnbalancedUndoGroup)->Iterations(1);

void BM_UndoGroupLeftOpen(benchmark::State& state) {
    kelvo::bench::offscreenApplication("fault_check_bench");
    KEUndoManager manager(20ms);
    for (auto _ : state) {
        manager.beginUndoGrouping();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
}
BENCHMARK(BM_UndoGroupLeftOpen)->Iterations(1);

void BM_UnansweredRequest(benchmark::State& state) {
    KEEngineBridgeOptions options;
    options.requestTimeout = 100ms;
    const KEEngineBridgeRef bridge = KEEngineBridge::create(options);
    if (!bridge) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> answer = answered->get_future();
        bridge->observeExecution({}, 0, {},
                                 [answered](KEResult<KEExecutionObservation>) { answered->set_value(); });
        answer.wait();
    }
}
BENCHMARK(BM_UnansweredRequest)->Iterations(1);

} // namespace
