#include "Viewer/KEViewerInput.h"

#include "Viewforge/engine_bridge.h"
#include "Viewforge/renderer.h"

#include <algorithm>

using kelvo::viewforge::KRAbstractTouch;
using kelvo::viewforge::KRHitResult;
using kelvo::viewforge::KRPoint;

namespace {

// The exact constants of the force curve (not 11/3 and 20/3).
constexpr double kForceSlopeAboveTwo = 3.667;
constexpr double kPenForceScale = 6.667;
constexpr std::uint64_t kMouseIdentifier = 1;

} // namespace

KEViewerInput::Force KEViewerInput::forceForPressure(double pressure, bool forceTouch, std::uint64_t stage) {
    if (!forceTouch) {
        return {kPenForceScale * pressure, 2.0 * pressure};
    }
    const double x = static_cast<double>(stage) + pressure;
    double force = pressure;
    if (x >= 1.0 && x <= 2.0) {
        force = 2.0 * (x - 1.0) + 1.0;
    } else if (x > 2.0) {
        force = (x - 2.0) * kForceSlopeAboveTwo + 3.0;
    }
    return {force, 2.0 * x / 3.0};
}

KRPoint KEViewerInput::contentPoint(KRPoint point) const {
    return renderer_ != nullptr ? renderer_->convertPoint(point, 0, 0) : point;
}

KRAbstractTouch KEViewerInput::touchForHits(const std::vector<KRHitResult>& hits, KRPoint point,
                                            std::uint64_t identifier) const {
    KRHitResult hit;
    if (!hits.empty()) {
        hit = hits.front();
    }
    const KRPoint location =
        renderer_ != nullptr ? renderer_->convertPoint(point, hit.layerId, hit.loopIndex) : point;
    std::vector<KRHitResult> ancestors;
    if (hits.size() >= 2) {
        ancestors.assign(hits.begin() + 1, hits.end());
    }
    return KRAbstractTouch::touchWithPoint(mousePoint_, mouseForce_, identifier, hit.layerId, hit.loopIndex,
                                           hit.loopCount, location, std::move(ancestors));
}

std::optional<std::vector<KRAbstractTouch>> KEViewerInput::currentTouches(KRPoint point) const {
    if (!mouseDown_) {
        return std::nullopt;
    }
    return std::vector<KRAbstractTouch>{touchForHits(mouseHits_, point, kMouseIdentifier)};
}

std::optional<KRAbstractTouch> KEViewerInput::currentMousePosition() const {
    if (!mouseInput_) {
        return std::nullopt;
    }
    return KRAbstractTouch::touchWithPoint(mousePoint_, 0.0, kMouseIdentifier, 0, 0, 0, {}, {});
}

std::optional<std::vector<KRAbstractTouch>> KEViewerInput::currentMouseHovers(KRPoint point) const {
    if (!mouseInput_ || renderer_ == nullptr) {
        return std::nullopt;
    }
    const std::vector<KRHitResult> hovered = renderer_->hoveredLayerAndAncestorsForPoint(point);
    return std::vector<KRAbstractTouch>{touchForHits(hovered, point, kMouseIdentifier)};
}

void KEViewerInput::sendTouchesPositionAndHovers(KRPoint point) {
    if (bridge_ == nullptr) {
        return;
    }
    bridge_->setTouches(currentTouches(point));
    bridge_->setMousePosition(currentMousePosition());
    bridge_->setMouseHovers(currentMouseHovers(point));
}

void KEViewerInput::mouseDown(KRPoint point, double pressure) {
    if (pendingRelease_) {
        release(*pendingRelease_);
    }
    mouseDown_ = true;
    pressFrame_ = renderer_ != nullptr ? renderer_->nextFrameNumber() : 0;
    mousePoint_ = contentPoint(point);
    mouseForce_ = pressure;
    mouseHits_ = renderer_ != nullptr ? renderer_->hitLayerAndInteractiveAncestorsForPoint(point)
                                      : std::vector<KRHitResult>{};
    sendTouchesPositionAndHovers(point);
}

void KEViewerInput::mouseDragged(KRPoint point) {
    if (pendingRelease_) {
        return; // the button is up already
    }
    mousePoint_ = contentPoint(point);
    sendTouchesPositionAndHovers(point);
}

void KEViewerInput::mouseUp(KRPoint point) {
    // Frame pressFrame_ may have begun before the press; the one after it began later and carries it.
    if (mouseDown_ && renderer_ != nullptr && renderer_->isRunning() &&
        renderer_->nextFrameNumber() <= pressFrame_ + 1) {
        pendingRelease_ = point;
        releaseWaits_.store(true);
        return;
    }
    release(point);
}

void KEViewerInput::frameRendered(std::int64_t frameNumber) {
    if (pendingRelease_ && frameNumber >= pressFrame_ + 1) {
        release(*pendingRelease_);
    }
}

void KEViewerInput::release(KRPoint point) {
    pendingRelease_.reset();
    releaseWaits_.store(false);
    mouseDown_ = false;
    mousePoint_ = contentPoint(point);
    mouseHits_.clear();
    mouseForce_ = 0.0;
    sendTouchesPositionAndHovers(point);
}

void KEViewerInput::mouseMoved(KRPoint point) {
    mousePoint_ = contentPoint(point);
    if (bridge_ != nullptr) {
        bridge_->setMousePosition(currentMousePosition());
        bridge_->setMouseHovers(currentMouseHovers(point));
    }
}

double KEViewerInput::pressureUpdate(double pressure, KRPoint point, bool forceTouch, std::uint64_t stage) {
    const Force force = forceForPressure(pressure, forceTouch, stage);
    mouseForce_ = force.force;
    sendTouchesPositionAndHovers(point);
    return force.indicatorForce;
}

void KEViewerInput::trackpadTouchesUpdated(const std::vector<KETrackpadTouch>& touches) {
    std::vector<KRAbstractTouch> converted;
    converted.reserve(touches.size());
    for (const KETrackpadTouch& touch : touches) {
        converted.push_back(KRAbstractTouch::normalizedTouchWithPoint(touch.normalizedPosition, mouseForce_,
                                                                      touch.identifier));
    }
    std::stable_sort(
        converted.begin(), converted.end(),
        [](const KRAbstractTouch& a, const KRAbstractTouch& b) { return a.identifier > b.identifier; });
    trackpadTouches_ = converted;
    if (bridge_ != nullptr) {
        bridge_->setTrackpadTouches(std::move(converted));
    }
}

void KEViewerInput::keyDown(const std::string& characters) {
    keysDown_.push_back(characters);
    if (bridge_ != nullptr) {
        bridge_->setKeysDown(keysDown_);
    }
}

void KEViewerInput::keyUp(const std::string& characters) {
    std::erase(keysDown_, characters);
    if (bridge_ != nullptr) {
        bridge_->setKeysDown(keysDown_);
    }
}
