// The layer property table of the layer import: the kinds of layer property a Signara record can give,
// how each is read from the record and converted (lengths times the scale factor, colours and unit
// positions as they stand), and the input port tag that receives it. A layer adder lists configurations
// and keSignaraSetLayerPortValues applies them to one patch.
//
// Also the geometry the adders share: the record's frame, frame adjustments, the outer frame of a
// converted layer (grown by its shadow and border) and image references.

#pragma once

#include "LayerImport/KESignaraDictionary.h"
#include "LayerImport/KESignaraErrors.h"

#include "Model/KEGeometry.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchModel.h"
#include "Model/KEValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum KESignaraPortProperty : std::uint64_t {
    KESignaraPortPropertyEnable = 0,
    KESignaraPortPropertyAnchor = 1,
    KESignaraPortPropertyBackgroundColor = 2,
    KESignaraPortPropertyForegroundColor = 3,
    KESignaraPortPropertyFontName = 4,
    KESignaraPortPropertyFontSize = 5,
    KESignaraPortPropertyFontLineHeight = 6,
    KESignaraPortPropertyFontCharacterSpacing = 7,
    KESignaraPortPropertyFontParagraphSpacing = 8,
    KESignaraPortPropertyImage = 9,
    KESignaraPortPropertyContentMode = 10,
    KESignaraPortPropertyOpacity = 11,
    KESignaraPortPropertyPosition = 12,
    KESignaraPortPropertyRotation = 13,
    KESignaraPortPropertySize = 14,
    KESignaraPortPropertyText = 15,
    KESignaraPortPropertyGradientType = 16,
    KESignaraPortPropertyGradientStartColor = 17,
    KESignaraPortPropertyGradientEndColor = 18,
    KESignaraPortPropertyGradientStartPosition = 19,
    KESignaraPortPropertyGradientEndPosition = 20,
    KESignaraPortPropertyShape = 21,
    KESignaraPortPropertyStrokeColor = 22,
    KESignaraPortPropertyStrokeWidth = 23,
    KESignaraPortPropertyCornerRadius = 24,
    KESignaraPortPropertyShadowColor = 25,
    KESignaraPortPropertyShadowOpacity = 26,
    KESignaraPortPropertyShadowOffset = 27,
    KESignaraPortPropertyShadowRadius = 28,
    KESignaraPortPropertyBorder = 29,
    KESignaraPortPropertyShadows = 30,
};

inline constexpr std::uint64_t KESignaraPortConfigModeDefault = 0;
inline constexpr std::uint64_t KESignaraPortConfigModeText = 1;
inline constexpr std::uint64_t KESignaraPortConfigModeBorder = 2;

// Port tags the adders and the outer frame use.
namespace KESignaraTag {
inline constexpr std::uint64_t Enable = 1, Position = 2, Size = 3, Rotation = 4, Color = 6, Opacity = 7,
                               Image = 9, Shape = 10, ForegroundColor = 11, Text = 12, Anchor = 14,
                               FontName = 16, FontSize = 17, StrokeColor = 18, StrokeWidth = 20,
                               CornerRadius = 25, FillStyle = 26, GradientStartColor = 121,
                               GradientEndColor = 122, GradientStartPosition = 123, GradientEndPosition = 124,
                               GradientType = 125, ShadowColor = 160, ShadowOpacity = 161, ShadowOffset = 162,
                               ShadowRadius = 163, CharacterSpacing = 180, LineHeight = 181,
                               ParagraphSpacing = 182;
} // namespace KESignaraTag

// The object a configuration hands its value block: a key path (BackgroundColor), an image opaque (Image)
// or the parent frame in points (Position in text mode).
using KESignaraPortObject = std::variant<std::monostate, std::string, std::uint64_t, KERect>;

struct KESignaraSetPortConfig {
    std::uint64_t property = 0;
    bool required = false;
    std::uint64_t mode = KESignaraPortConfigModeDefault;
    KESignaraPortObject object;
};
using KESignaraPortConfigs = std::vector<KESignaraSetPortConfig>;

// Applies the configurations in order: true when every required one succeeded. Values go into `values`
// under the patch's port identifiers; a failing required configuration stores its error into `error` and
// stops; a failing optional one is dropped. Warnings are made only when `warnings` is given.
bool keSignaraSetLayerPortValues(KESignaraDictionary& record, const KEPatchModel& patch, KEValuesMap& values,
                                 double scaleFactor, KESignaraWarnings* warnings, KEError* error,
                                 const KESignaraPortConfigs& configs);

// The tag of the port a kind fills; none for the composites and unknown kinds.
std::optional<std::uint64_t> keSignaraPortTagForProperty(std::uint64_t property);

// ---- Record readings

// "name", else `defaultName`, else "Layer".
std::string keSignaraNameFromLayerData(KESignaraDictionary& record, const char* defaultName);
// The frame in density pixels; the zero rectangle and the missing-key error when it or a member is missing.
KERect keSignaraFrameFromLayerData(KESignaraDictionary& record, KEError* error);
// The natural line height of the record's font at its unscaled "fontSize" (density pixels).
double keSignaraNaturalLineHeightFromLayerData(KESignaraDictionary& record);
// The anchor of a text layer from "textAlignment".
KEFloatVec2 keSignaraTextAnchorFromLayerData(KESignaraDictionary& record, bool required,
                                             KESignaraWarnings* warnings, KEError* error, bool* failed);

// ---- Frames

// The record with its frame moved by the rectangle (x, y) and grown by (width, height); the record is
// changed in place (the frame is not marked read).
void keSignaraDataAdjustFrameByRect(KESignaraDictionary& record, const KERect& change);
void keSignaraDataAdjustPositionByPoint(KESignaraDictionary& record, KEPoint point);
void keSignaraDataAdjustFrameByInsets(KESignaraDictionary& record, double top, double left, double bottom,
                                      double right);

// The outer frame of a converted layer from its Position, Size and Anchor values and the parent's size,
// grown by the effects patch's shadow (and, for round rectangles and ellipses, its border). Leaves
// `outerFrame` alone when the layer has no Position or Size port.
void keSignaraComputeContainingFrame(const KEPatchModel& layer, const KEValuesMap& values,
                                     const KERect& parentFrame, KERect& outerFrame,
                                     const KEPatchModel* effectsPatch);

// A string gives itself, a number its decimal text; anything else none and error 9.
std::optional<std::string> keSignaraReadImageIdentifier(const KESignaraValue* value, KEError* error);

// The value stored for the patch's input port of that tag, or null.
KEValueRef keSignaraValueForTag(const KEPatchModel& patch, const KEValuesMap& values, std::uint64_t tag);
