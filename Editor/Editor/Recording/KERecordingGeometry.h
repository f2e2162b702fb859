// KERecordingGeometry: the arithmetic of a recording, kept apart from Qt so that it is tested on its own.
//
// The recorder crops what the viewer shows to the chosen source (the device's screen, the screen with the
// device's frame and a 10-point margin, or the whole visible area), and sizes the movie from that crop and
// the device's pixel scale, within a pixel budget that keeps 60 frames a second of H.264 at level 4.1
// (at most 943,718.4 pixels a frame), with even sides as the encoder needs. The review places the movie
// and its three buttons in its bounds; the record window and the countdown panel are placed on the screen.
//
// Rectangles are in points with a top-left origin (Qt's coordinates).

#pragma once

#include "Model/KEGeometry.h"

#include <cstdint>
#include <string>

// The recording source the settings panel offers.
struct KERecordSourceConfig {
    std::int64_t source = 0;
    bool operator==(const KERecordSourceConfig&) const = default;
};

inline constexpr std::int64_t KERecordSourceDeviceScreenOnly = 0;
inline constexpr std::int64_t KERecordSourceDeviceAndScreen = 1;
inline constexpr std::int64_t KERecordSourceFullScreen = 2;

// "deviceScreenOnly", "deviceAndScreen", "fullScreen"; the empty text for any other source.
std::string KERecordSourceToAnalyticsString(KERecordSourceConfig config);

// The margin around the device frame of source 1, in points.
inline constexpr double kKERecordDeviceMargin = 10.0;
// The most pixels a frame may have at 60 frames a second (56,623,104 pixels a second).
inline constexpr double kKERecordMaxPixelsPerFrame = 943718.4;
inline constexpr int kKERecordFramesPerSecond = 60;

struct KERecordPixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const KERecordPixelSize&) const = default;
};

// The rectangle recorded. `screenRect` is the device screen in the view, `visibleArea` the visible area
// (source 2), `deviceScreenSize` the device's screen in its own points and `insets` its frame's insets.
// Any other source gives the zero rectangle.
KERect KERecordCropRect(KERecordSourceConfig config, const KERect& screenRect, const KERect& visibleArea,
                        KESize deviceScreenSize, const KEEdgeInsets& insets);

// The movie's size for a crop and the device's pixel scale: floor(scale × side), shrunk by one factor when
// the frame exceeds the budget, then made even. Non-finite or negative inputs give the zero size.
KERecordPixelSize KERecordOutputSize(KESize cropSize, double screenScale);

// The review: the movie's displayed size fitted into the bounds less 100 points on every side, centred,
// its origin rounded down.
inline constexpr double kRecordReviewVideoSpacing = 100.0;
KERect KERecordReviewVideoFrame(KESize bounds, KESize movieSize);

struct KERecordReviewButtonFrames {
    KERect discard;
    KERect trim;
    KERect save;
};
// The row of "Discard", "Trim" and "Save..." 17 points below the video, at least 400 points wide.
KERecordReviewButtonFrames KERecordReviewButtonLayout(const KERect& videoFrame);

// The top-left corner of the record window: centred horizontally in `area`, its bottom 40 points above the
// area's bottom.
KEPoint KERecordWindowOrigin(const KERect& area, KESize contentSize);

// The countdown panel's frame: it keeps the settings window's bottom-left corner and grows upwards to
// `size`, moved down when its top would come within 8 points of the parent window's top.
KERect KERecordCountdownFrame(const KERect& settingsFrame, KESize size, const KERect& parentFrame);
