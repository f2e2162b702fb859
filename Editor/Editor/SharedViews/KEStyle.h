// The theme's metrics: corner radii, line widths, dimming, materials, layer row metrics, preview sizes,
// the shared triangle paths, the graph grid and the colours of patch nodes.
//
// Scaled metrics are the base value times the interface size multiplier, read at every request, so a
// change of the multiplier reaches the next measurement; the two triangle paths are the exception (built
// once, at the multiplier of their first request). Main thread only, like every screen that asks.

#pragma once

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <string_view>

class QPainterPath;
struct KEThemeColor;

// Where a layer or patch preview is shown.
enum KEPreviewContext : std::int32_t {
    KEPreviewContextLayer = 0,
    KEPreviewContextPatch = 1,
    KEPreviewContextInsertLayer = 2,
    KEPreviewContextSelectedLayer = 3,
    KEPreviewContextMenuItem = 4,
};

// The colour class of a patch node.
enum KEPatchColor : std::int32_t {
    KEPatchColorInput = 0,
    KEPatchColorDefault = 1,
    KEPatchColorOutput = 2,
    KEPatchColorLoop = 3,
    KEPatchColorSearchResult = 4,
    KEPatchColorExperimental = 5,
};

// The colours of one patch node; `preview` is null for the classes that show no preview background.
struct KEPatchColors {
    const KEThemeColor* background = nullptr;
    const KEThemeColor* title = nullptr;
    const KEThemeColor* preview = nullptr;
};

// Visual-effect materials, by the numbers views are handed.
enum class KEMaterial : std::int32_t { Light = 1, Dark = 2, Titlebar = 3 };

class KEStyle final {
  public:
    static double patchCornerRadius();
    static double layerConnectionReticleCornerRadius();
    static double layerConnectionReticleBorderWidth();
    static double oveSecondaryAlpha();
    static double connectionLineWidth();
    static double macroLineWidth();
    static double patchPortDimming();
    static double layerPortDimming();
    static KEMaterial patchGraphMaterial();
    static KEMaterial sidebarMaterial();
    // From the large-layer-previews preference, unscaled.
    static double layerRowHeight();
    static double layerRowPreviewInset();
    // A square; an unknown context gives an empty size.
    static QSizeF previewSizeForContext(KEPreviewContext context);
    // Triangles with their base on y = -s/2 and apex at (0, s/4), built on first request and kept.
    static const QPainterPath& trianglePath();
    static const QPainterPath& disclosureTrianglePath();
    static KEMaterial canvasOverlayMaterial();
    static double canvasOverlayCornerRadius();
    static double valueHoverBackgroundCornerRadius();
    static double spacingBetweenPortLabelAndValue();
    static double spacingBetweenSubportPortLabelAndValue();
    static bool useSolidWindowTitlebar();

    // An image of the editor library's own artwork by name; a null image for a name it does not have.
    static QImage bundleImageNamed(std::string_view name);
};

// One grid cell of the patch graph in points: 7 × m wide, twice as high.
QSizeF KEGraphGrid();

// An unknown class is drawn as the default class.
KEPatchColors patchColors(KEPatchColor patchColor, bool enabled);
const KEThemeColor& selectionOutlineColor(KEPatchColor patchColor, bool enabled);
