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
        const double acceleration = -tension * (value - target) - friction * velocity;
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

void KEViewerFrameSpring::reset(const KERect& frame) {
    const std::array<double, 4> values{frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
    for (std::size_t i = 0; i < springs_.size(); ++i) {
        springs_[i] = KEViewerSpring{};
        springs_[i].friction = kFriction;
        springs_[i].tension = kTension;
        springs_[i].value = values[i];
        springs_[i].target = values[i];
    }
}

void KEViewerFrameSpring::retarget(const KERect& target) {
    const std::array<double, 4> values{target.origin.x, target.origin.y, target.size.width, target.size.height};
    for (std::size_t i = 0; i < springs_.size(); ++i) {
        springs_[i].target = values[i];
    }
}

KERect KEViewerFrameSpring::value() const {
    return {{springs_[0].value, springs_[1].value}, {springs_[2].value, springs_[3].value}};
}

KERect KEViewerFrameSpring::target() const {
    return {{springs_[0].target, springs_[1].target}, {springs_[2].target, springs_[3].target}};
}

bool KEViewerFrameSpring::isMoving() const {
    return std::any_of(springs_.begin(), springs_.end(), [](const KEViewerSpring& s) { return s.isMoving(); });
}

void KEViewerFrameSpring::advance(double seconds) {
    for (KEViewerSpring& spring : springs_) {
        spring.advance(seconds);
    }
}
