#include "Viewer/KEViewerSpring.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStep = 1.0 / 480.0;

} // namespace

bool KEViewerSpring::isMoving() const {
    return value != target || velocity != 0.0;
}

void KEViewerSpring::advance(double seconds) {
    double left = std::clamp(seconds, 0.0, 0.25); // a stalled frame does not fling the spring
    while (left > 0.0 && isMoving()) {
        const double dt = std::min(kStep, left);
        const double acceleration = -kTension * (value - target) - kFriction * velocity;
        velocity += acceleration * dt;
        value += velocity * dt;
        left -= dt;
        if (std::abs(value - target) < kThreshold && std::abs(velocity) < kThreshold) {
            value = target;
            velocity = 0.0;
        }
    }
}

void KEViewerFade::fadeTo(double newTarget) {
    // A reversal mid-fade goes on from the current value.
    from = value;
    elapsed = 0.0;
    target = newTarget;
}

void KEViewerFade::advance(double seconds) {
    if (!isMoving()) {
        return;
    }
    elapsed += std::max(0.0, seconds);
    const double t = std::min(1.0, elapsed / duration);
    const double eased = 1.0 - (1.0 - t) * (1.0 - t); // ease out
    value = t >= 1.0 ? target : from + (target - from) * eased;
}
