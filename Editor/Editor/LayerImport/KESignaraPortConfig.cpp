#include "LayerImport/KESignaraPortConfig.h"

#include "LayerImport/KESignaraFontMetrics.h"

#include "Model/KEPathModel.h"
#include "Model/KEPortModel.h"

#include "Base/path.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// What a value block gives: a value (null: none), or a failure.
struct BlockResult {
    KEValueRef value;
    std::optional<KEError> error;
};

BlockResult failure(KEError error) {
    return BlockResult{nullptr, std::move(error)};
}

BlockResult value(KEValueRef value) {
    return BlockResult{std::move(value), std::nullopt};
}

KEValueRef vec2(double x, double y) {
    return KEValue::valueWithFloatVec2({x, y});
}

KEValueRef vec4(double x, double y, double z, double w) {
    return KEValue::valueWithFloatVec4({x, y, z, w});
}

// The missing-key error when required, else the default.
BlockResult missing(bool required, const std::string& keyPath, KEValueRef fallback) {
    return required ? failure(KESignaraError::missingLayerKeyPath(keyPath)) : value(std::move(fallback));
}

std::string describe(const KESignaraValue* value) {
    if (!value) {
        return "(null)";
    }
    const std::optional<std::string> text = KESignaraString(value);
    return text ? *text : value->json().dump();
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A number at the key path times `factor`; the missing-key error when required, else `fallback`.
BlockResult numberAt(KESignaraDictionary& record, const std::string& keyPath, double factor, bool required,
                     double fallback) {
    const std::optional<double> number = KESignaraNumber(record.valueForKeyPath(keyPath));
    if (!number) {
        return missing(required, keyPath, KEValue::valueWithFloat(fallback));
    }
    return value(KEValue::valueWithFloat(*number * factor));
}

BlockResult colorAt(KESignaraDictionary& record, const std::string& keyPath, bool required) {
    const KESignaraValue* found = record.valueForKeyPath(keyPath);
    if (!found || !found->dictionary) {
        return missing(required, keyPath, vec4(0, 0, 0, 0));
    }
    KESignaraDictionary& color = *found->dictionary;
    KESignaraIgnoreProperty(&color, "metadata");
    double components[4] = {};
    const char* names[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> component = KESignaraNumber(color.objectForKey(names[i]));
        if (!component) {
            return missing(required, keyPath + "." + names[i], vec4(0, 0, 0, 0));
        }
        components[i] = *component;
    }
    return value(vec4(components[0], components[1], components[2], components[3]));
}

BlockResult pointAt(KESignaraDictionary& record, const std::string& keyPath, double factor, bool required) {
    const KESignaraValue* found = record.valueForKeyPath(keyPath);
    if (!found || !found->dictionary) {
        return missing(required, keyPath, vec2(0, 0));
    }
    const std::optional<double> x = KESignaraNumber(found->dictionary->objectForKey("x"));
    const std::optional<double> y = KESignaraNumber(found->dictionary->objectForKey("y"));
    if (!x || !y) {
        return missing(required, keyPath + (!x ? ".x" : ".y"), vec2(0, 0));
    }
    return value(vec2(*x * factor, *y * factor));
}

// The line spacing of a text record, 0 or missing meaning the natural line height.
double lineSpacingOf(KESignaraDictionary& record, double natural) {
    const double spacing = KESignaraNumber(record.objectForKey("lineSpacing")).value_or(0.0);
    return spacing == 0.0 ? natural : spacing;
}

KESignaraFontMetrics fontMetricsOf(KESignaraDictionary& record) {
    const std::optional<std::string> name = KESignaraString(record.objectForKey("fontPostscriptName"));
    const double size = KESignaraNumber(record.objectForKey("fontSize")).value_or(50.0);
    return KESignaraFontMetricsFor(name, size);
}

// The first element of "shadows" as a record of its own (its keys are not tracked in the layer's record).
KESignaraDictionaryRef firstShadow(KESignaraDictionary& record) {
    const KESignaraValue* shadows = record.objectForKey("shadows");
    if (!shadows || !shadows->isArray() || shadows->plain.empty() || !shadows->plain.front().is_object()) {
        return nullptr;
    }
    return KESignaraDictionary::convertDictionaryRecursive(shadows->plain.front());
}

struct BlockArguments {
    KESignaraDictionary& record;
    std::uint64_t mode;
    const KESignaraPortObject& object;
    bool required;
    KESignaraWarnings* warnings;
    double s;
};

using ValueBlock = BlockResult (*)(const BlockArguments&);

void warn(KESignaraWarnings* warnings, KEError warning) {
    if (warnings) {
        warnings->push_back(std::move(warning));
    }
}

BlockResult enableBlock(const BlockArguments& a) {
    const KESignaraValue* visible = a.record.objectForKey("visible");
    if (!visible) {
        return missing(a.required, "visible", KEValue::valueWithBool(true));
    }
    return value(KEValue::valueWithBool(KESignaraBool(visible)));
}

BlockResult anchorBlock(const BlockArguments& a) {
    if (a.mode != KESignaraPortConfigModeText) {
        return value(vec2(0, 0));
    }
    KEError error;
    bool failed = false;
    const KEFloatVec2 anchor = keSignaraTextAnchorFromLayerData(a.record, a.required, a.warnings, &error, &failed);
    return failed ? failure(error) : value(KEValue::valueWithFloatVec2(anchor));
}

BlockResult backgroundColorBlock(const BlockArguments& a) {
    const std::string* keyPath = std::get_if<std::string>(&a.object);
    return colorAt(a.record, keyPath ? *keyPath : "fill.color", a.required);
}

BlockResult foregroundColorBlock(const BlockArguments& a) {
    return colorAt(a.record, a.mode == KESignaraPortConfigModeText ? "textColor" : "fill.color", a.required);
}

BlockResult fontNameBlock(const BlockArguments& a) {
    const std::optional<std::string> name = KESignaraString(a.record.objectForKey("fontPostscriptName"));
    if (!name) {
        return missing(a.required, "fontPostscriptName", KEValue::valueWithString("System-Bold"));
    }
    return value(KEValue::valueWithString(*name));
}

BlockResult fontSizeBlock(const BlockArguments& a) {
    return numberAt(a.record, "fontSize", a.s, a.required, 50.0 * a.s);
}

BlockResult fontLineHeightBlock(const BlockArguments& a) {
    const std::optional<double> spacing = KESignaraNumber(a.record.objectForKey("lineSpacing"));
    if (!spacing) {
        return missing(a.required, "lineSpacing", KEValue::valueWithFloat(0.0));
    }
    const double height = *spacing == 0.0 ? keSignaraNaturalLineHeightFromLayerData(a.record) : *spacing;
    return value(KEValue::valueWithFloat(height * a.s));
}

BlockResult fontCharacterSpacingBlock(const BlockArguments& a) {
    const std::optional<double> spacing = KESignaraNumber(a.record.objectForKey("characterSpacing"));
    if (!spacing) {
        return missing(a.required, "characterSpacing", KEValue::valueWithFloat(-10000.0));
    }
    const double scaled = *spacing * a.s;
    return value(KEValue::valueWithFloat(scaled == 0.0 ? -10000.0 : scaled));
}

BlockResult fontParagraphSpacingBlock(const BlockArguments& a) {
    return numberAt(a.record, "paragraphSpacing", a.s, a.required, 0.0);
}

BlockResult imageBlock(const BlockArguments& a) {
    const std::uint64_t* opaque = std::get_if<std::uint64_t>(&a.object);
    const std::uint64_t identifier = opaque ? *opaque : KEOpaqueInvalid;
    if (a.required && identifier == KEOpaqueInvalid) {
        return failure(KESignaraError::imageUploadToEngineFailed());
    }
    return value(KEValue::valueWithImage(nullptr, identifier));
}

BlockResult contentModeBlock(const BlockArguments&) {
    return value(KEValue::valueWithInteger(0));
}

BlockResult opacityBlock(const BlockArguments& a) {
    return numberAt(a.record, "opacity", 1.0, a.required, 1.0);
}

BlockResult positionBlock(const BlockArguments& a) {
    KEError frameError;
    KERect frame = keSignaraFrameFromLayerData(a.record, &frameError);
    const bool frameFailed = !frameError.domain.empty();
    double x = frame.origin.x;
    double y = frame.origin.y;
    if (a.mode == KESignaraPortConfigModeText) {
        if (const KERect* parent = std::get_if<KERect>(&a.object)) {
            const KEFloatVec2 anchor = keSignaraTextAnchorFromLayerData(a.record, false, nullptr, nullptr, nullptr);
            x = (x * a.s - (parent->size.width - frame.size.width * a.s) * anchor.x) / a.s;
        }
        if (const std::optional<double> baseline = KESignaraNumber(a.record.objectForKey("baseline"))) {
            const KESignaraFontMetrics metrics = fontMetricsOf(a.record);
            const double spacing = lineSpacingOf(a.record, metrics.lineHeight);
            if (spacing != metrics.lineHeight) {
                y = y + spacing - metrics.baselineOffset - *baseline;
            }
        } else {
            warn(a.warnings, KESignaraWarning::lineHeightWithoutOtherFontInfo());
        }
    }
    if (frameFailed) {
        return a.required ? failure(frameError) : value(vec2(0, 0));
    }
    return value(vec2(x * a.s, y * a.s));
}

BlockResult rotationBlock(const BlockArguments& a) {
    const double flipV = KESignaraBool(a.record.objectForKey("isFlippedVertical")) ? 180.0 : 0.0;
    const double flipH = KESignaraBool(a.record.objectForKey("isFlippedHorizontal")) ? 180.0 : 0.0;
    const std::optional<double> rotation = KESignaraNumber(a.record.objectForKey("rotation"));
    if (!rotation) {
        return missing(a.required, "rotation", KEValue::valueWithFloatVec3({flipV, flipH, 0.0}));
    }
    return value(KEValue::valueWithFloatVec3({flipV, flipH, *rotation}));
}

BlockResult sizeBlock(const BlockArguments& a) {
    KEError frameError;
    const KERect frame = keSignaraFrameFromLayerData(a.record, &frameError);
    if (!frameError.domain.empty()) {
        return a.required ? failure(frameError) : value(vec2(0, 0));
    }
    double width = frame.size.width;
    double height = frame.size.height;
    if (a.mode == KESignaraPortConfigModeText) {
        const double spacing = lineSpacingOf(a.record, keSignaraNaturalLineHeightFromLayerData(a.record));
        if (spacing == height) {
            width = 0.0;
            height = 0.0;
        } else if (std::fmod(static_cast<float>(height), static_cast<float>(spacing)) == 0.0f) {
            height = 0.0;
        }
    }
    return value(vec2(width * a.s, height * a.s));
}

BlockResult textBlock(const BlockArguments& a) {
    const KESignaraValue* runs = a.record.valueWithoutMarkingAsAccessed("attributeRuns");
    if (runs && runs->isArray() && runs->plain.size() >= 2) {
        warn(a.warnings, KESignaraWarning::textHasMultipleAttributeRuns());
    }
    KESignaraIgnoreProperty(&a.record, "attributeRuns");
    const std::optional<std::string> text = KESignaraString(a.record.objectForKey("value"));
    if (!text) {
        return missing(a.required, "value", KEValue::valueWithString(""));
    }
    return value(KEValue::valueWithString(*text));
}

BlockResult gradientTypeBlock(const BlockArguments& a) {
    const KESignaraValue* type = a.record.valueForKeyPath("fill.gradient.type");
    if (!type) {
        return missing(a.required, "fill.gradient.type", KEValue::valueWithInteger(0));
    }
    const std::optional<std::string> text = KESignaraString(type);
    if (text && (*text == "linear" || *text == "radial")) {
        return value(KEValue::valueWithInteger(*text == "linear" ? 0 : 1));
    }
    return a.required ? failure(KESignaraError::invalidValue(describe(type), "fill.gradient.type"))
                      : value(KEValue::valueWithInteger(0));
}

BlockResult gradientStartColorBlock(const BlockArguments& a) {
    return colorAt(a.record, "fill.gradient.startColor", a.required);
}
BlockResult gradientEndColorBlock(const BlockArguments& a) {
    return colorAt(a.record, "fill.gradient.endColor", a.required);
}
BlockResult gradientStartPositionBlock(const BlockArguments& a) {
    return pointAt(a.record, "fill.gradient.startPosition", 1.0, a.required);
}
BlockResult gradientEndPositionBlock(const BlockArguments& a) {
    return pointAt(a.record, "fill.gradient.endPosition", 1.0, a.required);
}

// One path point: unit frame coordinates to points around the frame's centre.
std::optional<kelvo::engine::FloatVec2> pathPoint(KESignaraDictionary& instruction, const std::string& key,
                                                  double width, double height, double s, KEError& error) {
    const KESignaraValue* point = instruction.objectForKey(key);
    KESignaraDictionary* object = point ? point->dictionary.get() : nullptr;
    const std::optional<double> x = object ? KESignaraNumber(object->objectForKey("x")) : std::nullopt;
    if (!x) {
        error = KESignaraError::missingLayerKeyPath("path.instruction." + key + ".x");
        return std::nullopt;
    }
    const std::optional<double> y = KESignaraNumber(object->objectForKey("y"));
    if (!y) {
        error = KESignaraError::missingLayerKeyPath("path.instruction." + key + ".y");
        return std::nullopt;
    }
    return kelvo::engine::FloatVec2{s * width * (*x - 0.5), s * height * (*y - 0.5)};
}

BlockResult shapeBlock(const BlockArguments& a) {
    const KESignaraValue* path = a.record.objectForKey("path");
    if (!path || !path->isArray()) {
        return missing(a.required, "path", nullptr);
    }
    KEError frameError;
    const KERect frame = keSignaraFrameFromLayerData(a.record, &frameError);
    if (!frameError.domain.empty()) {
        return a.required ? failure(frameError) : value(nullptr);
    }
    const double w = frame.size.width;
    const double h = frame.size.height;
    kelvo::engine::PathBuilder builder;
    std::optional<KEError> recorded;
    for (const nlohmann::json& element : path->plain) {
        const KESignaraDictionaryRef instruction = KESignaraDictionary::convertDictionaryRecursive(element);
        const std::optional<std::string> type = KESignaraString(instruction->objectForKey("type"));
        KEError error;
        const auto point = [&](const char* key) { return pathPoint(*instruction, key, w, h, a.s, error); };
        if (type == "moveTo" || type == "lineTo") {
            const auto end = point("point");
            if (!end) {
                recorded = error;
                break;
            }
            *type == "moveTo" ? builder.moveTo(*end) : builder.lineTo(*end);
        } else if (type == "curveTo") {
            const auto from = point("curveFrom");
            const auto to = from ? point("curveTo") : std::nullopt;
            const auto end = to ? point("point") : std::nullopt;
            if (!end) {
                recorded = error;
                break;
            }
            builder.curveTo(*from, *to, *end);
        } else if (type == "closePath") {
            builder.close();
        } else {
            recorded = KESignaraError::invalidValue(type ? *type : "(null)", "path.instruction.type");
            break;
        }
    }
    if (recorded) {
        return a.required ? failure(*recorded) : value(nullptr);
    }
    return value(KEValue::valueWithPath(KEPathModel::modelWithEnginePath(builder.build())));
}

BlockResult strokeColorBlock(const BlockArguments& a) {
    const KEValueRef fallback = vec4(0, 0, 0, 0);
    if (a.mode != KESignaraPortConfigModeBorder) {
        return value(fallback);
    }
    const KESignaraValue* typeValue = a.record.valueForKeyPath("border.type");
    const std::optional<std::string> type = KESignaraString(typeValue);
    if (type == "color") {
        if (!a.record.valueForKeyPath("border.color")) {
            return missing(a.required, "border.color", fallback);
        }
        return colorAt(a.record, "border.color", a.required);
    }
    if (type == "gradient") {
        KESignaraIgnoreProperty(&a.record, "border.gradient");
        if (!a.record.valueForKeyPath("border.gradient.startColor")) {
            return missing(a.required, "border.gradient.startColor", fallback);
        }
        warn(a.warnings, KESignaraWarning::unsupportedBorderGradient());
        return colorAt(a.record, "border.gradient.startColor", a.required);
    }
    KESignaraIgnoreProperty(&a.record, "border");
    if (typeValue) {
        if (a.required) {
            return failure(KESignaraError::invalidValue(describe(typeValue), "border.type"));
        }
        warn(a.warnings, KESignaraWarning::unsupportedBorderType(describe(typeValue)));
        return value(fallback);
    }
    if (a.required) {
        return failure(KESignaraError::missingLayerKeyPath("border.type"));
    }
    warn(a.warnings, KESignaraWarning::unspecifiedBorderType());
    return value(fallback);
}

BlockResult strokeWidthBlock(const BlockArguments& a) {
    const KESignaraValue* thickness = a.record.valueForKeyPath("border.thickness");
    const double t = KESignaraNumber(thickness).value_or(0.0) * a.s;
    if (t > 0.0) {
        return value(KEValue::valueWithFloat(t));
    }
    if (!a.required) {
        return value(KEValue::valueWithFloat(0.0));
    }
    return failure(thickness ? KESignaraError::invalidValue(describe(thickness), "border.thickness")
                             : KESignaraError::missingLayerKeyPath("border.thickness"));
}

BlockResult cornerRadiusBlock(const BlockArguments& a) {
    return numberAt(a.record, "cornerRadius", a.s, a.required, 0.0);
}

BlockResult shadowColorBlock(const BlockArguments& a) {
    const KESignaraDictionaryRef shadow = firstShadow(a.record);
    if (!shadow) {
        return missing(a.required, "shadow", vec4(0, 0, 0, 0));
    }
    return colorAt(*shadow, "color", a.required);
}

BlockResult shadowOpacityBlock(const BlockArguments& a) {
    if (!firstShadow(a.record)) {
        return missing(a.required, "shadow", KEValue::valueWithFloat(0.0));
    }
    return value(KEValue::valueWithFloat(1.0));
}

BlockResult shadowOffsetBlock(const BlockArguments& a) {
    const KESignaraDictionaryRef shadow = firstShadow(a.record);
    if (!shadow) {
        return missing(a.required, "shadow", vec2(0, 0));
    }
    return pointAt(*shadow, "offset", a.s, a.required);
}

BlockResult shadowRadiusBlock(const BlockArguments& a) {
    const KESignaraDictionaryRef shadow = firstShadow(a.record);
    const std::optional<double> blur = shadow ? KESignaraNumber(shadow->objectForKey("blur")) : std::nullopt;
    if (!blur) {
        return missing(a.required, "shadow.blur", KEValue::valueWithFloat(0.0));
    }
    return value(KEValue::valueWithFloat(*blur * a.s));
}

struct PropertyEntry {
    ValueBlock block;
    std::uint64_t tag;
};

// Indexed by KESignaraPortProperty; the two composites have no block.
constexpr PropertyEntry kProperties[] = {
    {enableBlock, KESignaraTag::Enable},
    {anchorBlock, KESignaraTag::Anchor},
    {backgroundColorBlock, KESignaraTag::Color},
    {foregroundColorBlock, KESignaraTag::ForegroundColor},
    {fontNameBlock, KESignaraTag::FontName},
    {fontSizeBlock, KESignaraTag::FontSize},
    {fontLineHeightBlock, KESignaraTag::LineHeight},
    {fontCharacterSpacingBlock, KESignaraTag::CharacterSpacing},
    {fontParagraphSpacingBlock, KESignaraTag::ParagraphSpacing},
    {imageBlock, KESignaraTag::Image},
    {contentModeBlock, KESignaraTag::FillStyle},
    {opacityBlock, KESignaraTag::Opacity},
    {positionBlock, KESignaraTag::Position},
    {rotationBlock, KESignaraTag::Rotation},
    {sizeBlock, KESignaraTag::Size},
    {textBlock, KESignaraTag::Text},
    {gradientTypeBlock, KESignaraTag::GradientType},
    {gradientStartColorBlock, KESignaraTag::GradientStartColor},
    {gradientEndColorBlock, KESignaraTag::GradientEndColor},
    {gradientStartPositionBlock, KESignaraTag::GradientStartPosition},
    {gradientEndPositionBlock, KESignaraTag::GradientEndPosition},
    {shapeBlock, KESignaraTag::Shape},
    {strokeColorBlock, KESignaraTag::StrokeColor},
    {strokeWidthBlock, KESignaraTag::StrokeWidth},
    {cornerRadiusBlock, KESignaraTag::CornerRadius},
    {shadowColorBlock, KESignaraTag::ShadowColor},
    {shadowOpacityBlock, KESignaraTag::ShadowOpacity},
    {shadowOffsetBlock, KESignaraTag::ShadowOffset},
    {shadowRadiusBlock, KESignaraTag::ShadowRadius},
};
static_assert(std::size(kProperties) == KESignaraPortPropertyBorder);

double vecComponent(const KEValueRef& value, int index) {
    if (!value) {
        return 0.0;
    }
    const KEFloatVec4 v = value->floatVec4Value();
    return index == 0 ? v.x : index == 1 ? v.y : index == 2 ? v.z : v.w;
}

bool notZero(double number) {
    return number != 0.0 || std::isnan(number);
}

} // namespace

std::optional<std::uint64_t> keSignaraPortTagForProperty(std::uint64_t property) {
    if (property >= std::size(kProperties)) {
        return std::nullopt;
    }
    return kProperties[property].tag;
}

bool keSignaraSetLayerPortValues(KESignaraDictionary& record, const KEPatchModel& patch, KEValuesMap& values,
                                 double scaleFactor, KESignaraWarnings* warnings, KEError* error,
                                 const KESignaraPortConfigs& configs) {
    for (const KESignaraSetPortConfig& config : configs) {
        if (config.property > KESignaraPortPropertyShadows) {
            continue;
        }
        if (config.property == KESignaraPortPropertyBorder) {
            if (!record.objectForKey("border")) {
                continue;
            }
            const KESignaraValue* positionValue = record.valueForKeyPath("border.position");
            const std::optional<std::string> position = KESignaraString(positionValue);
            if (position == "inside" || position == "outside") {
                warn(warnings, KESignaraWarning::unsupportedBorderPosition(*position));
            } else if (position != "center") {
                if (error) {
                    *error = KESignaraError::invalidValue(describe(positionValue), "border.position");
                }
                return false;
            }
            const KESignaraPortConfigs stroke = {
                {KESignaraPortPropertyStrokeColor, config.required, KESignaraPortConfigModeBorder, {}},
                {KESignaraPortPropertyStrokeWidth, config.required, KESignaraPortConfigModeBorder, {}},
            };
            if (!keSignaraSetLayerPortValues(record, patch, values, scaleFactor, warnings, error, stroke)) {
                return false;
            }
            continue;
        }
        if (config.property == KESignaraPortPropertyShadows) {
            const KESignaraValue* shadows = record.objectForKey("shadows");
            if (!shadows) {
                continue;
            }
            if (shadows->isArray() && shadows->plain.size() >= 2) {
                warn(warnings, KESignaraWarning::multipleShadowsOnLayerType(
                                   describe(record.objectForKey("type"))));
            }
            const KESignaraPortConfigs shadow = {
                {KESignaraPortPropertyShadowColor, false, KESignaraPortConfigModeDefault, {}},
                {KESignaraPortPropertyShadowOpacity, false, KESignaraPortConfigModeDefault, {}},
                {KESignaraPortPropertyShadowRadius, false, KESignaraPortConfigModeDefault, {}},
                {KESignaraPortPropertyShadowOffset, false, KESignaraPortConfigModeDefault, {}},
            };
            keSignaraSetLayerPortValues(record, patch, values, scaleFactor, warnings, error, shadow);
            continue;
        }
        const PropertyEntry& entry = kProperties[config.property];
        BlockResult result =
            entry.block({record, config.mode, config.object, config.required, warnings, scaleFactor});
        if (!result.error) {
            if (const KEPortModelRef port = patch.findInputPortWithTag(entry.tag)) {
                if (result.value) {
                    values[port->identifier()] = std::move(result.value);
                } else {
                    values.erase(port->identifier());
                }
            } else {
                result.error = KESignaraError::noPortWithTag(entry.tag, patch.prototype());
            }
        }
        if (result.error && config.required) {
            if (error) {
                *error = std::move(*result.error);
            }
            return false;
        }
    }
    return true;
}

std::string keSignaraNameFromLayerData(KESignaraDictionary& record, const char* defaultName) {
    if (const std::optional<std::string> name = KESignaraString(record.objectForKey("name"))) {
        return *name;
    }
    return defaultName ? defaultName : "Layer";
}

KERect keSignaraFrameFromLayerData(KESignaraDictionary& record, KEError* error) {
    const KESignaraValue* frame = record.objectForKey("frame");
    if (!frame || !frame->dictionary) {
        if (error) {
            *error = KESignaraError::missingLayerKeyPath("frame");
        }
        return KERect{};
    }
    double numbers[4] = {};
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> number = KESignaraNumber(frame->dictionary->objectForKey(names[i]));
        if (!number) {
            if (error) {
                *error = KESignaraError::missingLayerKeyPath(std::string("frame.") + names[i]);
            }
            return KERect{};
        }
        numbers[i] = *number;
    }
    return KERect{{numbers[0], numbers[1]}, {numbers[2], numbers[3]}};
}

double keSignaraNaturalLineHeightFromLayerData(KESignaraDictionary& record) {
    return fontMetricsOf(record).lineHeight;
}

KEFloatVec2 keSignaraTextAnchorFromLayerData(KESignaraDictionary& record, bool required,
                                             KESignaraWarnings* warnings, KEError* error, bool* failed) {
    const KESignaraValue* value = record.objectForKey("textAlignment");
    const std::optional<std::string> alignment =
        value && value->isString() ? std::optional(lowercased(value->plain.get<std::string>())) : std::nullopt;
    if (alignment == "left") {
        return {0.0, 0.0};
    }
    if (alignment == "right") {
        return {1.0, 0.0};
    }
    if (alignment == "center") {
        return {0.5, 0.0};
    }
    if (alignment == "justified") {
        warn(warnings, KESignaraWarning::unsupportedTextAlignment(*alignment));
        return {0.0, 0.0};
    }
    if (required) {
        if (error) {
            *error = value ? KESignaraError::invalidValue(alignment ? *alignment : describe(value), "textAlignment")
                           : KESignaraError::missingLayerKeyPath("textAlignment");
        }
        if (failed) {
            *failed = true;
        }
    }
    return {0.0, 0.0};
}

void keSignaraDataAdjustFrameByRect(KESignaraDictionary& record, const KERect& change) {
    double numbers[4] = {};
    const KESignaraValue* frame = record.valueWithoutMarkingAsAccessed("frame");
    if (frame && frame->dictionary) {
        const char* names[4] = {"x", "y", "width", "height"};
        bool complete = true;
        for (int i = 0; i < 4 && complete; ++i) {
            const std::optional<double> number =
                KESignaraNumber(frame->dictionary->valueWithoutMarkingAsAccessed(names[i]));
            complete = number.has_value();
            numbers[i] = number.value_or(0.0);
        }
        if (!complete) {
            std::fill(std::begin(numbers), std::end(numbers), 0.0);
        }
    }
    record.setObject("frame", nlohmann::json{{"x", numbers[0] + change.origin.x},
                                             {"y", numbers[1] + change.origin.y},
                                             {"width", numbers[2] + change.size.width},
                                             {"height", numbers[3] + change.size.height}});
}

void keSignaraDataAdjustPositionByPoint(KESignaraDictionary& record, KEPoint point) {
    keSignaraDataAdjustFrameByRect(record, KERect{point, {0.0, 0.0}});
}

void keSignaraDataAdjustFrameByInsets(KESignaraDictionary& record, double top, double left, double bottom,
                                      double right) {
    keSignaraDataAdjustFrameByRect(record, KERect{{left, top}, {-(left + right), -(top + bottom)}});
}

KEValueRef keSignaraValueForTag(const KEPatchModel& patch, const KEValuesMap& values, std::uint64_t tag) {
    const KEPortModelRef port = patch.findInputPortWithTag(tag);
    if (!port) {
        return nullptr;
    }
    const auto found = values.find(port->identifier());
    return found == values.end() ? nullptr : found->second;
}

void keSignaraComputeContainingFrame(const KEPatchModel& layer, const KEValuesMap& values,
                                     const KERect& parentFrame, KERect& outerFrame,
                                     const KEPatchModel* effectsPatch) {
    if (!layer.findInputPortWithTag(KESignaraTag::Position) || !layer.findInputPortWithTag(KESignaraTag::Size)) {
        return;
    }
    const KEValueRef position = keSignaraValueForTag(layer, values, KESignaraTag::Position);
    const KEValueRef size = keSignaraValueForTag(layer, values, KESignaraTag::Size);
    double ox = vecComponent(position, 0);
    double oy = vecComponent(position, 1);
    double sw = vecComponent(size, 0);
    double sh = vecComponent(size, 1);
    if (layer.findInputPortWithTag(KESignaraTag::Anchor)) {
        const KEValueRef anchor = keSignaraValueForTag(layer, values, KESignaraTag::Anchor);
        ox += vecComponent(anchor, 0) * (parentFrame.size.width - sw);
        oy += vecComponent(anchor, 1) * (parentFrame.size.height - sh);
    }
    const KEPatchModel& effects = effectsPatch ? *effectsPatch : layer;
    if (effects.findInputPortWithTag(KESignaraTag::ShadowOpacity) &&
        effects.findInputPortWithTag(KESignaraTag::ShadowColor) &&
        effects.findInputPortWithTag(KESignaraTag::ShadowOffset) &&
        effects.findInputPortWithTag(KESignaraTag::ShadowRadius)) {
        const KEValueRef opacity = keSignaraValueForTag(effects, values, KESignaraTag::ShadowOpacity);
        const double a = opacity ? opacity->floatValue() : 0.0;
        const double c = vecComponent(keSignaraValueForTag(effects, values, KESignaraTag::ShadowColor), 3);
        const KEValueRef offset = keSignaraValueForTag(effects, values, KESignaraTag::ShadowOffset);
        const double offsetX = vecComponent(offset, 0);
        const double offsetY = vecComponent(offset, 1);
        const KEValueRef radius = keSignaraValueForTag(effects, values, KESignaraTag::ShadowRadius);
        const double r = radius ? radius->floatValue() : 0.0;
        if (a != 0.0 && c != 0.0 && (notZero(offsetY) || notZero(r) || notZero(offsetX))) {
            const double left = std::min(0.0, offsetX - r);
            const double top = std::min(0.0, offsetY - r);
            const double right = -std::max(0.0, offsetX + r);
            const double bottom = -std::max(0.0, offsetY + r);
            ox += left;
            oy += top;
            sw -= left + right;
            sh -= top + bottom;
        }
    }
    if ((effects.prototype() == "builtin.layer.roundRect" || effects.prototype() == "builtin.layer.ellipse") &&
        effects.findInputPortWithTag(KESignaraTag::StrokeWidth) &&
        effects.findInputPortWithTag(KESignaraTag::StrokeColor)) {
        const KEValueRef widthValue = keSignaraValueForTag(effects, values, KESignaraTag::StrokeWidth);
        const double b = widthValue ? widthValue->floatValue() : 0.0;
        const double c = vecComponent(keSignaraValueForTag(effects, values, KESignaraTag::StrokeColor), 3);
        if ((b > 0.0 || std::isnan(b)) && c != 0.0) {
            sw += b;
            sh += b;
        }
    }
    outerFrame = KERect{{ox, oy}, {sw, sh}};
}

std::optional<std::string> keSignaraReadImageIdentifier(const KESignaraValue* value, KEError* error) {
    if (value && (value->isString() || value->isNumber())) {
        return KESignaraString(value);
    }
    if (error) {
        *error = KESignaraError::imageInvalidIdentifier(describe(value));
    }
    return std::nullopt;
}
