#include "Recording/KERecordingGeometry.h"

#include <algorithm>
#include <cmath>

std::string KERecordSourceToAnalyticsString(KERecordSourceConfig config) {
    switch (config.source) {
    case KERecordSourceDeviceScreenOnly:
        return "deviceScreenOnly";
    case KERecordSourceDeviceAndScreen:
        return "deviceAndScreen";
    case KERecordSourceFullScreen:
        return "fullScreen";
    default:
        return {};
    }
}

KERect KERecordCropRect(KERecordSourceConfig config, const KERect& screenRect, const KERect& visibleArea,
                        KESize deviceScreenSize, const KEEdgeInsets& insets) {
    switch (config.source) {
    case KERecordSourceDeviceScreenOnly:
        return screenRect;
    case KERecordSourceDeviceAndScreen: {
        // View points per device point; a device without a height adds the bare margin.
        const double s =
            deviceScreenSize.height > 0.0 ? screenRect.size.height / deviceScreenSize.height : 0.0;
        const double margin = kKERecordDeviceMargin;
        return {{screenRect.origin.x - (margin + insets.left * s),
                 screenRect.origin.y - (margin + insets.top * s)},
                {screenRect.size.width + 2.0 * margin + (insets.left + insets.right) * s,
                 screenRect.size.height + 2.0 * margin + (insets.top + insets.bottom) * s}};
    }
    case KERecordSourceFullScreen:
        return {{0.0, 0.0}, visibleArea.size};
    default:
        return {};
    }
}

namespace {

// floor() to an int, saturating; NaN gives 0.
int floorToInt(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 1e9 ? 1000000000 : static_cast<int>(std::floor(value));
}

} // namespace

KERecordPixelSize KERecordOutputSize(KESize cropSize, double screenScale) {
    int w = floorToInt(screenScale * cropSize.width);
    int h = floorToInt(screenScale * cropSize.height);
    const double pixels = static_cast<double>(w) * static_cast<double>(h);
    if (pixels > kKERecordMaxPixelsPerFrame) {
        const double f = std::sqrt(kKERecordMaxPixelsPerFrame / pixels);
        w = floorToInt(w * f);
        h = floorToInt(h * f);
    }
    w -= w % 2;
    h -= h % 2;
    return {w, h};
}

KERect KERecordReviewVideoFrame(KESize bounds, KESize movieSize) {
    const double spacing = 2.0 * kRecordReviewVideoSpacing;
    double w = movieSize.width;
    double h = movieSize.height;
    // Multiplied before dividing, so that the fitted side comes out exact (600, not 599.99...).
    if (h > bounds.height - spacing && h > 0.0) {
        const double target = bounds.height - spacing;
        w = std::floor(w * target / h);
        h = std::floor(h * target / h);
    }
    if (w > bounds.width - spacing && w > 0.0) {
        const double target = bounds.width - spacing;
        h = std::floor(h * target / w);
        w = std::floor(w * target / w);
    }
    w = std::max(w, 0.0);
    h = std::max(h, 0.0);
    return {{std::floor((bounds.width - w) * 0.5), std::floor((bounds.height - h) * 0.5)}, {w, h}};
}

KERecordReviewButtonFrames KERecordReviewButtonLayout(const KERect& video) {
    constexpr double minimumRow = 400.0;
    const double y = std::floor(video.origin.y + video.size.height + 17.0);
    const double rowWidth = std::max(video.size.width, minimumRow);
    double x = video.origin.x;
    if (video.size.width < minimumRow) {
        x -= std::floor((minimumRow - video.size.width) * 0.5);
    }
    const double right = std::floor(rowWidth + x) + 144.0;
    return {{{std::floor(x) - 6.0, y}, {79.0, 32.0}},
            {{right - 294.0, y}, {80.0, 32.0}},
            {{right - 219.0, y}, {80.0, 32.0}}};
}

KEPoint KERecordWindowOrigin(const KERect& area, KESize contentSize) {
    return {area.origin.x + (area.size.width - contentSize.width) * 0.5,
            area.origin.y + area.size.height - contentSize.height - 40.0};
}

KERect KERecordCountdownFrame(const KERect& settingsFrame, KESize size, const KERect& parentFrame) {
    const double bottom = settingsFrame.origin.y + settingsFrame.size.height;
    double top = bottom - size.height;
    const double highest = parentFrame.origin.y + 8.0;
    if (top < highest) {
        top = highest;
    }
    return {{settingsFrame.origin.x, top}, size};
}
