#include "Viewer/KEViewerLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFrameMargin = 100.0;
constexpr double kHandMargin = 40.0;
constexpr double kShadowCapWidth = 220.0 * 0.6;
constexpr double kShadowCapHeight = 84.0 * 0.6;
constexpr double kShadowThreshold = 0.0001;

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

} // namespace

KEPoint KEViewerLayout::screenPointForViewPoint(KEPoint point) const {
    if (!(scale > 0.0)) {
        return {};
    }
    return {(point.x - screenOrigin.x) / scale, (point.y - screenOrigin.y) / scale};
}

KEViewerLayout KEComputeViewerLayout(const KEViewerLayoutInput& in) {
    KEViewerLayout out;
    const double e = in.expandProgress;
    const double w = in.hasDevice ? in.screenSize.width : 0.0;
    const double h = in.hasDevice ? in.screenSize.height : 0.0;
    const KEEdgeInsets insets = in.hasDevice ? in.insets : KEEdgeInsets{};
    const double D = in.nativeWindow ? 0.0 : in.showDeviceProgress * e;
    const double Hf = (in.nativeWindow || !in.hasHandImages) ? 0.0 : in.showHandProgress * e;
    const double sigma = in.leftHanded ? 1.0 : -1.0;
    out.frameAmount = D;
    out.handAmount = Hf;

    const double W = w + (insets.left + insets.right) * D;
    const double H = h + (insets.top + insets.bottom) * D;
    out.deviceOpacity = D;
    out.backgroundGrey = D;

    const double M = 2.0 * D * (kFrameMargin + kHandMargin * Hf);
    const KERect& V = in.visible;
    // fmin takes the other quotient when one is not a number; a screen of no size has no finite fit.
    const double fit = std::fmin(V.size.width / (W + M), V.size.height / (H + M));
    out.fitScale = std::isfinite(fit) && fit > 0.0 ? fit : 0.0;
    const double b = in.backingScale > 0.0 ? in.backingScale : 1.0;
    out.pixelRatio = finiteOr(in.screenScale / b, 0.0);
    const double S = in.scale1xProgress * e;
    const double s = (1.0 - S) * out.fitScale + S * out.pixelRatio;
    out.scale = s;
    out.indicatorScale = in.scaleTouchHintWithForce ? s * std::max(in.touchForce, 1.0) : s;

    const KEPoint C{V.origin.x + V.size.width / 2.0 + (insets.left - insets.right) * D * s,
                    V.origin.y + V.size.height / 2.0 + (insets.top - insets.bottom) * D * s};
    out.center = C;

    const KEPoint half{w / 2.0, h / 2.0};
    const KEPoint O1{C.x - out.pixelRatio * half.x, C.y - out.pixelRatio * half.y};
    const KEPoint O1s{std::floor(b * O1.x) / b, std::floor(b * O1.y) / b};
    const KEPoint O{C.x - s * half.x, C.y - s * half.y};
    out.screenOrigin = {O.x + in.scale1xProgress * (O1s.x - O1.x), O.y + in.scale1xProgress * (O1s.y - O1.y)};

    out.deviceImageCenter = {C.x + sigma * in.deviceImageOffset.width * s,
                             C.y + in.deviceImageOffset.height * s};
    out.handsOpacity = Hf * D;
    out.mirrorHands = !in.leftHanded;
    out.handsCenter = {C.x + sigma * in.handsImageOffset.width * s, C.y + in.handsImageOffset.height * s};
    out.pausedOverlay = in.paused;

    const bool shadow = in.hasDevice && (in.shadowOffset.width != 0.0 || in.shadowOffset.height != 0.0);
    out.shadowOpacity = shadow ? (1.0 - Hf) * D : 0.0;
    if (shadow && out.shadowOpacity > kShadowThreshold) {
        const double Wt = insets.left + w + insets.right;
        const double Ht = insets.top + h + insets.bottom;
        const double cw = std::ceil(kShadowCapWidth * s);
        const double ch = std::ceil(kShadowCapHeight * s);
        const double y = std::ceil(C.y + (in.shadowOffset.height + Ht / 2.0) * s - ch / 2.0);
        const double x = std::ceil(C.x - (Wt / 2.0 - in.shadowOffset.width) * s);
        const double mw = std::max(0.0, std::ceil((Wt - 2.0 * in.shadowOffset.width) * s - 2.0 * cw));
        out.shadowFramesValid = true;
        out.shadowLeft = {{x, y}, {cw, ch}};
        out.shadowMiddle = {{x + cw, y}, {mw, ch}};
        out.shadowRight = {{x + cw + mw, y}, {cw, ch}};
    }
    out.screenRect = {{std::ceil(out.screenOrigin.x), std::ceil(out.screenOrigin.y)},
                      {std::floor(w * s), std::floor(h * s)}};
    return out;
}
