// KEViewerSpring: a value that springs towards its target (friction 25, tension 194 unless set otherwise),
// retargeted in flight so that a switch flipped back mid-way springs back from where it is; KEViewerFade, a
// value that eases out towards its target over a fixed time, also retargeted in flight; and
// KEViewerFrameSpring, a rectangle (the floating viewer window's frame) springing as four such values.
// All advance by the time given.

#pragma once

#include "Model/KEGeometry.h"

#include <array>

struct KEViewerSpring {
    static constexpr double kFriction = 25.0;
    static constexpr double kTension = 194.0;
    static constexpr double kThreshold = 0.0001;

    double value = 0.0;
    double velocity = 0.0;
    double target = 0.0;
    double friction = kFriction;
    double tension = kTension;

    bool isMoving() const;
    // Advances by `seconds` in small fixed steps; lands on the target once within the threshold.
    void advance(double seconds);
};

struct KEViewerFade {
    double value = 0.0;
    double from = 0.0;
    double target = 0.0;
    double elapsed = 0.0;
    double duration = 0.15;

    bool isMoving() const { return value != target; }
    // Fades from the current value, also when a fade runs.
    void fadeTo(double newTarget);
    void advance(double seconds);
};

// A frame on its way to a target frame. Retargeting keeps the current frame and velocity, so a target that
// changes while the frame moves bends its path instead of restarting it.
struct KEViewerFrameSpring {
    static constexpr double kFriction = 25.0;
    static constexpr double kTension = 302.6;

    // Starts at rest at `frame`, aiming at it.
    void reset(const KERect& frame);
    void retarget(const KERect& target);
    KERect value() const;
    KERect target() const;
    bool isMoving() const;
    void advance(double seconds);

  private:
    std::array<KEViewerSpring, 4> springs_{}; // x, y, width, height
};
