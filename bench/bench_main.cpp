// The main of the Google Benchmark programs: the benchmarks' own, and a failed exit when a broken invariant
// was logged during them (bench_faults.h).

#include "bench_faults.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    kelvo::bench::watchFaults();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return kelvo::bench::faultStatus();
}
