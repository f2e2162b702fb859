#include "bench_faults.h"

#include "fault_watch.h"

#include <atomic>
#include <cstdio>
#include <string_view>

namespace kelvo::bench {

namespace {

std::atomic<int> faults{0};

} // namespace

void watchFaults() {
    kelvo::testing::reportFaultsAndBrokenPaths([](std::string_view line) {
        ++faults;
        std::fprintf(stderr, "A broken invariant was logged: %.*s\n", static_cast<int>(line.size()),
                     line.data());
        std::fflush(stderr);
    });
}

int faultStatus() {
    const int counted = faults.load();
    if (counted == 0) {
        return 0;
    }
    std::fprintf(stderr, "%d broken invariant%s logged: the figures do not stand for the paths they name\n",
                 counted, counted == 1 ? " was" : "s were");
    return 1;
}

} // namespace kelvo::bench
