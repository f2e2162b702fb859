// Costs of handing work to queues: what every engine request pays on its way to the engine queue, and what
// the editor's queue checks and notifications cost.

#include "Dispatch/concurrent_queue.h"
#include "Dispatch/serial_queue.h"
#include "Toolbin/notification_center.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

using kelvo::dispatch::ConcurrentQueue;
using kelvo::dispatch::SerialQueue;

// Many asyncs, then one sync to wait for them: throughput of a serial queue.
void BM_SerialQueueAsync(benchmark::State& state) {
    SerialQueue queue("bench.serial");
    int count = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            queue.async([&count] { ++count; });
        }
        queue.sync([] {});
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SerialQueueAsync);

// One sync from another thread: the round trip a getter on a queue-guarded state pays.
void BM_SerialQueueSyncRoundTrip(benchmark::State& state) {
    SerialQueue queue("bench.sync");
    int value = 0;
    for (auto _ : state) {
        queue.sync([&value] { ++value; });
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_SerialQueueSyncRoundTrip);

void BM_ConcurrentQueueAsync(benchmark::State& state) {
    std::atomic<int> count{0};
    for (auto _ : state) {
        ConcurrentQueue queue("bench.concurrent");
        for (int i = 0; i < 1000; ++i) {
            queue.async([&count] { count.fetch_add(1, std::memory_order_relaxed); });
        }
    } // destruction waits for the items
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConcurrentQueueAsync);

// The "Called on incorrect queue" check inside queue work.
const char kMarker = 0;

void BM_QueueSpecificCheck(benchmark::State& state) {
    SerialQueue queue("bench.specific");
    queue.setSpecific(&kMarker, 1);
    queue.sync([&state] {
        for (auto _ : state) {
            benchmark::DoNotOptimize(kelvo::dispatch::getSpecific(&kMarker));
        }
    });
}
BENCHMARK(BM_QueueSpecificCheck);

// A notification with ten observers of other names and one of its own, delivered on the posting thread.
void BM_NotificationPost(benchmark::State& state) {
    kelvo::toolbin::NotificationCenter center;
    std::vector<kelvo::toolbin::NotificationToken> tokens;
    int delivered = 0;
    for (int i = 0; i < 10; ++i) {
        tokens.push_back(
            center.addObserver("other" + std::to_string(i), nullptr, nullptr, [](const auto&) {}));
    }
    tokens.push_back(center.addObserver("updated", nullptr, nullptr, [&](const auto&) { ++delivered; }));
    for (auto _ : state) {
        center.post("updated", &kMarker);
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_NotificationPost);

} // namespace
