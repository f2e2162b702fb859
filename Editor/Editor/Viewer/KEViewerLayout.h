// KEViewerLayout: where the viewer view puts the device picture, as pure arithmetic over the device, the
// visible rectangle, the display's backing scale and the four animated switches (frame shown, hand shown,
// one device pixel per display pixel, expanded). Everything is in view points (y down); the screen is
// drawn at scale `scale` with its top-left corner at `screenOrigin`.
//
// Margins are 100 device points on every side of a shown frame and 40 more for a shown hand; the fit
// scale fits screen, frame and margins into the visible rectangle, and the one-to-one switch moves the
// scale towards one device pixel per display pixel, snapping the screen's origin onto a whole display
// pixel as it goes.

#pragma once

#include "Model/KEGeometry.h"

struct KEViewerLayoutInput {
    KERect visible;            // the rectangle the picture is fitted into
    double backingScale = 1.0; // display pixels per point
    bool hasDevice = false;
    KESize screenSize;        // device points
    double screenScale = 0.0; // device pixels per point
    KEEdgeInsets insets;
    KESize deviceImageOffset;
    KESize handsImageOffset;
    KESize shadowOffset;
    bool hasHandImages = false;
    bool nativeWindow = false;
    bool leftHanded = true;
    bool paused = false;
    double showDeviceProgress = 0.0;
    double showHandProgress = 0.0;
    double scale1xProgress = 0.0;
    double expandProgress = 0.0;
    // The touch indicator grows with force when asked.
    bool scaleTouchHintWithForce = false;
    double touchForce = 0.0;
};

struct KEViewerLayout {
    double frameAmount = 0.0; // D: how much of the frame shows
    double handAmount = 0.0;  // Hf
    double fitScale = 0.0;
    double pixelRatio = 0.0;
    double scale = 0.0; // s, applied to the screen, the frame, the backing and the hands
    double backgroundGrey = 0.0;
    double deviceOpacity = 0.0;
    KEPoint center;       // C: the screen's centre
    KEPoint screenOrigin; // Q
    KEPoint deviceImageCenter;
    KEPoint handsCenter;
    double handsOpacity = 0.0;
    bool mirrorHands = false;
    double indicatorScale = 0.0;
    double shadowOpacity = 0.0;
    bool shadowFramesValid = false;
    KERect shadowLeft;
    KERect shadowMiddle;
    KERect shadowRight;
    bool pausedOverlay = false;
    KERect screenRect; // whole points, for the screen recorder

    // A view point in the screen's own points (top-left origin, unrounded).
    KEPoint screenPointForViewPoint(KEPoint point) const;
};

KEViewerLayout KEComputeViewerLayout(const KEViewerLayoutInput& input);
