#include "Preferences/size_multiplier.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvo::preferences {

namespace {

std::atomic<double> gSizeMultiplier{1.0};

} // namespace

double KESizeMultiplier() {
    return gSizeMultiplier.load(std::memory_order_relaxed);
}

void KESetSizeMultiplier(double multiplier) {
    if (!(std::isfinite(multiplier) && multiplier > 0.0)) {
        std::fprintf(stderr, "KESetSizeMultiplier: the multiplier must be a positive finite number\n");
        std::abort();
    }
    gSizeMultiplier.store(multiplier, std::memory_order_relaxed);
}

} // namespace kelvo::preferences
