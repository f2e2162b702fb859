// KEViewerSpring: a value that springs towards its target (friction 25, tension 194), retargeted in flight
// so that a switch flipped back mid-way springs back from where it is; and KEViewerFade, a value that eases
// out towards its target over a fixed time, also retargeted in flight. Both advance by the time given.

#pragma once

struct KEViewerSpring {
    static constexpr double kFriction = 25.0;
    static constexpr double kTension = 194.0;
    static constexpr double kThreshold = 0.0001;

    double value = 0.0;
    double velocity = 0.0;
    double target = 0.0;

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
