#include "json_lines.h"

#include "Base/path.h"
#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "Base/utf8.h"
#include "Base/value.h"
#include "Wire/renderer_records.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <system_error>

namespace kelvo::run {

using namespace kelvo::engine;

namespace {

template <class Integer> void appendInteger(std::string& out, Integer number) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, error == std::errc() ? end : buffer);
}

void appendBool(std::string& out, bool truth) {
    out += truth ? "true" : "false";
}

void appendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendVec(std::string& out, std::initializer_list<double> components) {
    out += '[';
    bool first = true;
    for (const double component : components) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendNumber(out, component);
    }
    out += ']';
}

void appendVec2(std::string& out, const FloatVec2& v) {
    appendVec(out, {v.x, v.y});
}
void appendVec3(std::string& out, const FloatVec3& v) {
    appendVec(out, {v.x, v.y, v.z});
}
void appendVec4(std::string& out, const FloatVec4& v) {
    appendVec(out, {v.x, v.y, v.z, v.w});
}

// Four rows of four.
void appendMat4(std::string& out, const FloatMat4& matrix) {
    out += '[';
    for (int row = 0; row < 4; ++row) {
        if (row > 0) {
            out += ',';
        }
        appendVec(out, {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2], matrix.m[row][3]});
    }
    out += ']';
}

// An array of `{"instruction":NAME,"points":[[x,y],...]}`.
void appendPath(std::string& out, const Path& path) {
    out += '[';
    bool first = true;
    for (const PathElement& element : path.elements) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += '{';
        appendKey(out, "instruction");
        appendString(out, pathInstructionToString(element.instruction));
        out += ',';
        appendKey(out, "points");
        out += '[';
        for (std::size_t i = 0; i < element.points.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendVec2(out, element.points[i]);
        }
        out += "]}";
    }
    out += ']';
}

void appendValuePayload(std::string& out, const Value& value) {
    switch (value.type()) {
    case TypeFloat:
        appendNumber(out, static_cast<double>(value));
        break;
    case TypeInt:
        appendInteger(out, static_cast<long long>(value));
        break;
    case TypeBoolean:
        appendBool(out, static_cast<bool>(value));
        break;
    case TypeVec2:
        appendVec2(out, static_cast<FloatVec2>(value));
        break;
    case TypeVec3:
        appendVec3(out, static_cast<FloatVec3>(value));
        break;
    case TypeVec4:
        appendVec4(out, static_cast<FloatVec4>(value));
        break;
    case TypeMat4:
        appendMat4(out, static_cast<FloatMat4>(value));
        break;
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeModel:
        appendInteger(out, static_cast<unsigned long long>(value));
        break;
    case TypePath:
        appendPath(out, static_cast<Path>(value));
        break;
    case TypeString:
        appendString(out, static_cast<std::string>(value));
        break;
    case TypeUnstructured:
        appendUnstructured(out, Unstructured(value));
        break;
    default:
        out += "null";
        break;
    }
}

// ---- Render records, fields named as the records name them. Settings a layer kind does not have are
// left out.

void appendText(std::string& out, const TextSettings& text) {
    out += '{';
    appendKey(out, "text");
    appendString(out, text.text);
    out += ',';
    appendKey(out, "fontName");
    appendString(out, text.fontName);
    out += ',';
    appendKey(out, "fontSize");
    appendNumber(out, text.fontSize);
    out += ',';
    appendKey(out, "characterSpacing");
    appendNumber(out, text.characterSpacing);
    out += ',';
    appendKey(out, "lineHeight");
    appendNumber(out, text.lineHeight);
    out += ',';
    appendKey(out, "paragraphSpacing");
    appendNumber(out, text.paragraphSpacing);
    out += '}';
}

void appendShadow(std::string& out, const ShadowSettings& shadow) {
    out += '{';
    appendKey(out, "opacity");
    appendNumber(out, shadow.opacity);
    out += ',';
    appendKey(out, "radius");
    appendNumber(out, shadow.radius);
    out += ',';
    appendKey(out, "offset");
    appendVec2(out, shadow.offset);
    out += ',';
    appendKey(out, "color");
    appendVec4(out, shadow.color);
    out += '}';
}

void appendParticles(std::string& out, const ParticleLayer& particles) {
    out += '{';
    appendKey(out, "lifetime");
    appendNumber(out, particles.lifetime);
    out += ',';
    appendKey(out, "birthrate");
    appendNumber(out, particles.birthrate);
    out += ',';
    appendKey(out, "velocity");
    appendNumber(out, particles.velocity);
    out += ',';
    appendKey(out, "velocityVariance");
    appendNumber(out, particles.velocityVariance);
    out += ',';
    appendKey(out, "angle");
    appendNumber(out, particles.angle);
    out += ',';
    appendKey(out, "angleRange");
    appendNumber(out, particles.angleRange);
    out += ',';
    appendKey(out, "acceleration");
    appendVec3(out, particles.acceleration);
    out += ',';
    appendKey(out, "colorChange");
    appendVec4(out, particles.colorChange);
    out += ',';
    appendKey(out, "sizeDelta");
    appendNumber(out, particles.sizeDelta);
    out += '}';
}

void appendStroke(std::string& out, const StrokeSettings& stroke) {
    out += '{';
    appendKey(out, "color");
    appendVec4(out, stroke.color);
    out += ',';
    appendKey(out, "width");
    appendNumber(out, stroke.width);
    out += ',';
    appendKey(out, "start");
    appendNumber(out, stroke.start);
    out += ',';
    appendKey(out, "end");
    appendNumber(out, stroke.end);
    out += ',';
    appendKey(out, "lineCap");
    appendInteger(out, static_cast<int>(stroke.lineCap));
    out += '}';
}

void appendGradient(std::string& out, const GradientSettings& gradient) {
    out += '{';
    appendKey(out, "colors");
    out += '[';
    for (std::size_t i = 0; i < gradient.colors.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendVec4(out, gradient.colors[i]);
    }
    out += "],";
    appendKey(out, "locations");
    out += '[';
    for (std::size_t i = 0; i < gradient.locations.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendNumber(out, gradient.locations[i]);
    }
    out += "],";
    appendKey(out, "startPoint");
    appendVec2(out, gradient.startPoint);
    out += ',';
    appendKey(out, "endPoint");
    appendVec2(out, gradient.endPoint);
    out += ',';
    appendKey(out, "type");
    appendInteger(out, static_cast<long long>(gradient.type));
    out += '}';
}

void appendVideo(std::string& out, const VideoSettings& video) {
    out += '{';
    appendKey(out, "currentTime");
    appendNumber(out, video.currentTime);
    out += ',';
    appendKey(out, "duration");
    appendNumber(out, video.duration);
    out += ',';
    appendKey(out, "naturalSize");
    appendVec2(out, video.naturalSize);
    out += ',';
    appendKey(out, "play");
    appendBool(out, video.play);
    out += ',';
    appendKey(out, "scrub");
    appendBool(out, video.scrub);
    out += ',';
    appendKey(out, "rate");
    appendNumber(out, video.rate);
    out += ',';
    appendKey(out, "volume");
    appendNumber(out, video.volume);
    out += ',';
    appendKey(out, "loop");
    appendBool(out, video.loop);
    out += ',';
    appendKey(out, "playback");
    appendInteger(out, static_cast<long long>(video.playback));
    out += '}';
}

void appendBlur(std::string& out, const BlurSettings& blur) {
    out += '{';
    appendKey(out, "radius");
    appendNumber(out, blur.radius);
    out += ',';
    appendKey(out, "saturation");
    appendNumber(out, blur.saturation);
    out += ',';
    appendKey(out, "reserved");
    appendNumber(out, blur.reserved);
    out += ',';
    appendKey(out, "scale");
    appendNumber(out, blur.scale);
    out += '}';
}

template <class T, class Writer>
void appendOptional(std::string& out, const char* key, const std::optional<T>& settings, Writer writer) {
    if (settings) {
        out += ',';
        appendKey(out, key);
        writer(out, *settings);
    }
}

void appendLayer(std::string& out, const RenderLayer& layer) {
    out += '{';
    appendKey(out, "type");
    appendInteger(out, static_cast<int>(layer.type));
    out += ',';
    appendKey(out, "id");
    appendInteger(out, layer.id);
    out += ',';
    appendKey(out, "loopIndex");
    appendInteger(out, layer.loopIndex);
    out += ',';
    appendKey(out, "loopCount");
    appendInteger(out, layer.loopCount);
    out += ',';
    appendKey(out, "parentId");
    appendInteger(out, layer.parentId);
    out += ',';
    appendKey(out, "interactive");
    appendBool(out, layer.interactive);
    out += ',';
    appendKey(out, "hover");
    appendBool(out, layer.hover);
    out += ',';
    appendKey(out, "position");
    appendVec3(out, layer.position);
    out += ',';
    appendKey(out, "anchor");
    appendVec2(out, layer.anchor);
    out += ',';
    appendKey(out, "size");
    appendVec2(out, layer.size);
    out += ',';
    appendKey(out, "pivot");
    appendVec3(out, layer.pivot);
    out += ',';
    appendKey(out, "rotation");
    appendVec3(out, layer.rotation);
    out += ',';
    appendKey(out, "backgroundColor");
    appendVec4(out, layer.backgroundColor);
    out += ',';
    appendKey(out, "opacity");
    appendNumber(out, layer.opacity);
    out += ',';
    appendKey(out, "scale");
    appendNumber(out, layer.scale);
    out += ',';
    appendKey(out, "transform");
    appendMat4(out, layer.transform);
    appendOptional(out, "shadow", layer.shadow, appendShadow);
    out += ',';
    appendKey(out, "resourceId");
    appendInteger(out, layer.resourceId);
    out += ',';
    appendKey(out, "contentMode");
    appendInteger(out, static_cast<long long>(layer.contentMode));
    out += ',';
    appendKey(out, "foregroundColor");
    appendVec4(out, layer.foregroundColor);
    appendOptional(out, "particles", layer.particles, appendParticles);
    appendOptional(out, "stroke", layer.stroke, appendStroke);
    appendOptional(out, "path", layer.path, appendPath);
    appendOptional(out, "gradient", layer.gradient, appendGradient);
    appendOptional(out, "video", layer.video, appendVideo);
    appendOptional(out, "blur", layer.blur, appendBlur);
    appendOptional(out, "text", layer.text, appendText);
    out += '}';
}

// The hierarchy came through the wire decoder, which bounds its depth.
void appendHierarchy(std::string& out, const RenderLayerHierarchy& hierarchy) {
    out += '{';
    appendKey(out, "layer");
    appendLayer(out, hierarchy.layer);
    for (const auto& [key, children] :
         {std::pair{"maskedLayers", &hierarchy.maskedLayers}, std::pair{"sublayers", &hierarchy.sublayers}}) {
        out += ',';
        appendKey(out, key);
        out += '[';
        for (std::size_t i = 0; i < children->size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendHierarchy(out, (*children)[i]);
        }
        out += ']';
    }
    out += '}';
}

} // namespace

void appendNumber(std::string& out, double number) {
    if (std::isnan(number)) {
        out += "\"nan\"";
        return;
    }
    if (std::isinf(number)) {
        out += number > 0 ? "\"inf\"" : "\"-inf\"";
        return;
    }
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, error == std::errc() ? end : buffer);
}

void appendString(std::string& out, const std::string& text) {
    if (!isValidUtf8(text)) {
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    // Valid text is escaped in place, as the JSON library escapes it: a large text is not copied twice more.
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[static_cast<unsigned char>(c) >> 4];
                out += kHex[static_cast<unsigned char>(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendUnstructured(std::string& out, const Unstructured& tree) {
    switch (tree.type()) {
    case Unstructured::Type::MAP: {
        out += '{';
        bool first = true;
        for (const auto& [key, child] : *tree.mapPtr()) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendString(out, key);
            out += ':';
            appendUnstructured(out, child);
        }
        out += '}';
        break;
    }
    case Unstructured::Type::ARRAY: {
        out += '[';
        bool first = true;
        for (const Unstructured& child : *tree.arrayPtr()) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendUnstructured(out, child);
        }
        out += ']';
        break;
    }
    case Unstructured::Type::FLOAT:
        appendNumber(out, tree.asFloat());
        break;
    case Unstructured::Type::INTEGER:
        appendInteger(out, tree.asInteger());
        break;
    case Unstructured::Type::ID:
        appendInteger(out, tree.asId());
        break;
    case Unstructured::Type::STRING:
        appendString(out, *tree.stringPtr());
        break;
    case Unstructured::Type::UNDEFINED:
    default:
        out += "null";
        break;
    }
}

void appendValue(std::string& out, const std::optional<Value>& value) {
    if (!value) {
        out += "null";
        return;
    }
    out += '{';
    appendKey(out, "type");
    appendString(out, typeToString(value->type()));
    out += ',';
    appendKey(out, "value");
    appendValuePayload(out, *value);
    out += '}';
}

std::string valuesLine(std::uint64_t frame,
                       const std::vector<std::pair<std::string, std::optional<Value>>>& values) {
    std::string out = "{\"frame\":";
    appendInteger(out, frame);
    out += ",\"values\":{";
    bool first = true;
    for (const auto& [name, value] : values) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendString(out, name);
        out += ':';
        appendValue(out, value);
    }
    out += "}}";
    return out;
}

std::string layersLine(std::uint64_t frame, const RenderLayerHierarchy& hierarchy) {
    std::string out = "{\"frame\":";
    appendInteger(out, frame);
    out += ",\"hierarchy\":";
    appendHierarchy(out, hierarchy);
    out += '}';
    return out;
}

} // namespace kelvo::run
