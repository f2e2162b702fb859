#include "KEStyle.h"

#include "KEColors.h"

#include "Preferences/preferences.h"
#include "Preferences/size_multiplier.h"

#include <QPainter>
#include <QPainterPath>

using kelvo::preferences::KEPreferences;
using kelvo::preferences::KESizeMultiplier;

namespace {

double m() { return KESizeMultiplier(); }
bool largePreviews() { return KEPreferences::useLargeLayerPreviews(); }

QPainterPath makeTriangle(double side) {
    QPainterPath path;
    path.moveTo(-side / 2, -side / 2);
    path.lineTo(side / 2, -side / 2);
    path.lineTo(0, side / 4);
    path.closeSubpath();
    return path;
}

// Diagonal amber and graphite stripes, one period wide, so it tiles without seams.
QImage experimentalStripes() {
    constexpr int kSize = 16;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(88, 88, 88));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 118, 40));
    for (int offset = -kSize; offset <= kSize; offset += kSize) {
        QPolygonF stripe;
        stripe << QPointF(offset, kSize) << QPointF(offset + kSize / 2.0, kSize)
               << QPointF(offset + kSize * 1.5, 0) << QPointF(offset + kSize, 0);
        painter.drawPolygon(stripe);
    }
    return image;
}

// Two small triangles, up over down, in mid grey: the mark of a pop-up menu button. Drawn at twice the
// density so that it stays sharp on every screen; 7 by 10 points.
QImage popUpArrows() {
    QImage image(14, 20, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(128, 128, 128));
    painter.drawPolygon(QPolygonF{QPointF(0.5, 4), QPointF(6.5, 4), QPointF(3.5, 1)});
    painter.drawPolygon(QPolygonF{QPointF(0.5, 6), QPointF(6.5, 6), QPointF(3.5, 9)});
    return image;
}

// A light checkerboard of 4-point squares, two squares a side, so it tiles without seams: the background
// of media previews, which shows through transparent pixels.
QImage checkeredPreview() {
    constexpr int kSquare = 4;
    QImage image(2 * kSquare, 2 * kSquare, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 255, 255));
    QPainter painter(&image);
    painter.fillRect(0, 0, kSquare, kSquare, QColor(204, 204, 204));
    painter.fillRect(kSquare, kSquare, kSquare, kSquare, QColor(204, 204, 204));
    return image;
}

} // namespace

double KEStyle::patchCornerRadius() { return 5 * m(); }
double KEStyle::layerConnectionReticleCornerRadius() { return 4; }
double KEStyle::layerConnectionReticleBorderWidth() { return 2; }
double KEStyle::oveSecondaryAlpha() { return 0.3; }
double KEStyle::connectionLineWidth() { return 2 * m(); }
double KEStyle::macroLineWidth() { return 2; }
double KEStyle::patchPortDimming() { return 0.3; }
double KEStyle::layerPortDimming() { return 0.5; }
KEMaterial KEStyle::patchGraphMaterial() { return KEMaterial::Dark; }
KEMaterial KEStyle::sidebarMaterial() { return KEMaterial::Titlebar; }
double KEStyle::layerRowHeight() { return largePreviews() ? 53 : 24; }
double KEStyle::layerRowPreviewInset() { return largePreviews() ? 7 : 6; }
KEMaterial KEStyle::canvasOverlayMaterial() { return KEMaterial::Light; }
double KEStyle::canvasOverlayCornerRadius() { return 5; }
double KEStyle::valueHoverBackgroundCornerRadius() { return 4; }
double KEStyle::spacingBetweenPortLabelAndValue() { return 3; }
double KEStyle::spacingBetweenSubportPortLabelAndValue() { return 3; }
bool KEStyle::useSolidWindowTitlebar() { return true; }

QSizeF KEStyle::previewSizeForContext(KEPreviewContext context) {
    double side = 0;
    switch (context) {
    case KEPreviewContextLayer:
    case KEPreviewContextSelectedLayer: side = (largePreviews() ? 40 : 16) * m(); break;
    case KEPreviewContextPatch: side = 20 * m() + 2 * KEGraphGrid().width(); break;
    case KEPreviewContextInsertLayer: side = 40 * m(); break;
    case KEPreviewContextMenuItem: side = 16 * m(); break;
    }
    return QSizeF(side, side);
}

// Only the main thread asks, so a plain check of the slot is enough.
const QPainterPath& KEStyle::trianglePath() {
    static const QPainterPath* path = nullptr;
    if (path == nullptr) {
        path = new QPainterPath(makeTriangle(7 * m()));
    }
    return *path;
}

const QPainterPath& KEStyle::disclosureTrianglePath() {
    static const QPainterPath* path = nullptr;
    if (path == nullptr) {
        path = new QPainterPath(makeTriangle(8 * m()));
    }
    return *path;
}

QImage KEStyle::bundleImageNamed(std::string_view name) {
    if (name == "experimental") {
        return experimentalStripes();
    }
    if (name == "Arrows") {
        return popUpArrows();
    }
    if (name == "CheckeredPreview") {
        return checkeredPreview();
    }
    return {};
}

QSizeF KEGraphGrid() {
    const double width = 7 * m();
    return QSizeF(width, 2 * width);
}

KEPatchColors patchColors(KEPatchColor patchColor, bool enabled) {
    switch (patchColor) {
    case KEPatchColorInput:
        return {&KEColors::oveNodeBackgroundInput(), &KEColors::oveNodeBackgroundInputTitle(),
                &KEColors::oveNodeBackgroundInputPreview()};
    case KEPatchColorOutput:
        if (enabled) {
            return {&KEColors::oveNodeBackgroundOutput(), &KEColors::oveNodeBackgroundOutputTitle(),
                    &KEColors::oveNodeBackgroundOutputPreview()};
        }
        return {&KEColors::oveNodeBackgroundOutputDisabled(), &KEColors::oveNodeBackgroundOutputTitleDisabled(),
                &KEColors::oveNodeBackgroundOutputPreviewDisabled()};
    case KEPatchColorLoop:
        return {&KEColors::oveNodeBackgroundLoop(), &KEColors::oveNodeBackgroundLoopTitle(), nullptr};
    case KEPatchColorExperimental:
        return {&KEColors::oveNodeBackground(), &KEColors::oveNodeExperimentalBackgroundTitle(), nullptr};
    case KEPatchColorDefault:
    case KEPatchColorSearchResult:
        break;
    }
    return {&KEColors::oveNodeBackground(), &KEColors::oveNodeBackgroundTitle(), nullptr};
}

const KEThemeColor& selectionOutlineColor(KEPatchColor patchColor, bool /*enabled*/) {
    return patchColor == KEPatchColorSearchResult ? KEColors::oveSearchResultFocusColor() : KEColors::oveFocusColor();
}
