// KEViewerInput: the live viewer's input state, turning the viewer view's reports into renderer input on
// the renderer's engine bridge. The mouse acts as one finger (identifier 1) on the layer under it; a
// device with mouse input also reports the pointer's position and the layers it hovers. Pressure from a
// force-sensing trackpad or a tablet sets the touch's force; trackpad fingers go as normalized touches,
// largest identifier first; keys go as the list of keys held, in the order pressed (a repeat is listed
// again).
//
// A release that comes before a frame could carry its press (a tap-to-click sends both at once) waits for
// the first frame begun after the press, so that every click reaches the engine as a touch down and up.
//
// Points given here are renderer points (the screen's own points); they are converted into the screen's
// content space (layer 0) through the renderer's last frame. Main thread only (but waitsForFrame); the
// bridge carries the input to the engine on its own queue.

#pragma once

#include "Viewforge/abstract_touch.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::viewforge {
class KRRenderer;
class KRRendererEngineBridge;
} // namespace kelvo::viewforge

// One finger on the trackpad: where it lies on the pad (0 to 1 on each axis) and its lasting identity.
struct KETrackpadTouch {
    kelvo::viewforge::KRPoint normalizedPosition;
    std::uint64_t identifier = 0;
};

class KEViewerInput {
  public:
    using KRAbstractTouch = kelvo::viewforge::KRAbstractTouch;
    using KRPoint = kelvo::viewforge::KRPoint;

    // The touch force of a pressure report: with force touch, stage + pressure rises piecewise linearly
    // through 0, 1, 3 and 6.667 at 0, 1, 2 and 3; a pen's pressure is scaled by 6.667. `indicatorForce` is
    // what the touch indicator grows with.
    struct Force {
        double force = 0.0;
        double indicatorForce = 0.0;
    };
    static Force forceForPressure(double pressure, bool forceTouch, std::uint64_t stage);

    // Neither is owned; both must outlive the input or be replaced first.
    void setRenderer(kelvo::viewforge::KRRenderer* renderer) { renderer_ = renderer; }
    void setBridge(kelvo::viewforge::KRRendererEngineBridge* bridge) { bridge_ = bridge; }
    void setMouseInput(bool mouseInput) { mouseInput_ = mouseInput; }

    // `pressure`: the pressure of the press's own event.
    void mouseDown(KRPoint point, double pressure);
    void mouseDragged(KRPoint point);
    // Waits for the press's frame when none has gone out since the press (a running renderer only).
    void mouseUp(KRPoint point);
    // The renderer drew the frame of that number: a waiting release goes out.
    void frameRendered(std::int64_t frameNumber);
    bool hasPendingRelease() const { return pendingRelease_.has_value(); }
    // Any thread: whether frameRendered has anything to do.
    bool waitsForFrame() const { return releaseWaits_.load(); }
    // Also when the pointer leaves the view.
    void mouseMoved(KRPoint point);
    // Returns the force for the touch indicator.
    double pressureUpdate(double pressure, KRPoint point, bool forceTouch, std::uint64_t stage);
    void trackpadTouchesUpdated(const std::vector<KETrackpadTouch>& touches);
    void keyDown(const std::string& characters);
    void keyUp(const std::string& characters);

    // A point in the screen's content space (layer 0).
    KRPoint contentPoint(KRPoint point) const;

    bool isMouseDown() const { return mouseDown_; }
    KRPoint mousePoint() const { return mousePoint_; }
    double mouseForce() const { return mouseForce_; }
    const std::vector<std::string>& keysDown() const { return keysDown_; }
    const std::vector<KRAbstractTouch>& trackpadTouches() const { return trackpadTouches_; }

    // The building blocks: the touch of hit results at a point, the touches while the button is down (none
    // otherwise), the pointer of a mouse-input device, and the hovered layers under it.
    KRAbstractTouch touchForHits(const std::vector<kelvo::viewforge::KRHitResult>& hits, KRPoint point,
                                 std::uint64_t identifier) const;
    std::optional<std::vector<KRAbstractTouch>> currentTouches(KRPoint point) const;
    std::optional<KRAbstractTouch> currentMousePosition() const;
    std::optional<std::vector<KRAbstractTouch>> currentMouseHovers(KRPoint point) const;

  private:
    void sendTouchesPositionAndHovers(KRPoint point);
    void release(KRPoint point);

    kelvo::viewforge::KRRenderer* renderer_ = nullptr;
    kelvo::viewforge::KRRendererEngineBridge* bridge_ = nullptr;
    bool mouseInput_ = false;
    bool mouseDown_ = false;
    KRPoint mousePoint_;
    double mouseForce_ = 0.0;
    std::vector<kelvo::viewforge::KRHitResult> mouseHits_;
    std::int64_t pressFrame_ = 0;
    std::optional<KRPoint> pendingRelease_;
    std::atomic<bool> releaseWaits_{false}; // pendingRelease_ is set
    std::vector<std::string> keysDown_;
    std::vector<KRAbstractTouch> trackpadTouches_;
};
