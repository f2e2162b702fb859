// The layers panel's own images, drawn for this project: "eyecon" (the eye of the visibility button),
// "LayerMaskToIcon" (the arrow from a masked layer into its mask) and "LayerIsMaskOnly" (the mark of a
// layer that masks others). Drawn in black on transparent at their size in points, twice as many pixels,
// for the callers to tint and scale. Main thread only.

#pragma once

#include <QImage>

#include <string_view>

// The image of that name; a null image for a name the panel does not have.
QImage KELayerHierarchyImageNamed(std::string_view name);
