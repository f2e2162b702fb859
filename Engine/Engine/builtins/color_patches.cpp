#include "Engine/builtins/color_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/evaluator/patch_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kColorSubtypeProgress = 6; // the 0 to 1 convention of every component port

constexpr FloatVec4 kColorBlack{0, 0, 0, 1};
constexpr FloatVec4 kColorCyan{0, 1, 1, 1};
constexpr FloatVec4 kColorWhite{1, 1, 1, 1};
constexpr std::string_view hexCharacters = "1234567890ABCDEFabcdef";

// The component tags: in-ports 1 to 4 of the makers, out-ports 11 to 14 of the splitters.
constexpr std::uint64_t kFirstComponentInTag = 1;
constexpr std::uint64_t kFirstComponentOutTag = 11;
constexpr std::uint64_t kColorInTag = 1;
constexpr std::uint64_t kColorOutTag = 11;
constexpr std::uint64_t kHSLColorOutTag = 1;
constexpr std::uint64_t kHexInTag = 1;
constexpr std::uint64_t kHexOutTag = 11;

Port colorPort(std::uint64_t tag, std::string name, const FloatVec4& defaultValue) {
    return prototypePort(tag, std::move(name), TypeVec4, SubtypeColor, Value(defaultValue));
}

// Four float ports of the progress subtype with consecutive tags; alpha (the last) defaults to 1.
std::vector<Port> componentPorts(std::uint64_t firstTag, std::vector<std::string> names,
                                 std::vector<double> defaults) {
    std::vector<Port> ports;
    for (std::size_t at = 0; at < names.size(); ++at) {
        ports.push_back(prototypePort(firstTag + at, std::move(names[at]), TypeFloat, kColorSubtypeProgress,
                                      Value(defaults[at])));
    }
    return ports;
}

FloatVec4 readComponents(const PatchPrototype::State& state) {
    FloatVec4 components;
    components.x = static_cast<double>(state.read(kFirstComponentInTag));
    components.y = static_cast<double>(state.read(kFirstComponentInTag + 1));
    components.z = static_cast<double>(state.read(kFirstComponentInTag + 2));
    components.w = static_cast<double>(state.read(kFirstComponentInTag + 3));
    return components;
}

void writeComponents(PatchPrototype::State& state, const FloatVec4& components) {
    state.write(kFirstComponentOutTag, Value(components.x));
    state.write(kFirstComponentOutTag + 1, Value(components.y));
    state.write(kFirstComponentOutTag + 2, Value(components.z));
    state.write(kFirstComponentOutTag + 3, Value(components.w));
}

// One channel of an HSL colour from its shifted hue t. Each bound test is a strict less-than, and a hue
// is corrected by one turn at most.
double hueChannel(double p, double q, double t) {
    if (t < 0.0) {
        t += 1.0;
    }
    if (t > 1.0) {
        t -= 1.0;
    }
    if (t < 1.0 / 6.0) {
        return ((q - p) * 6.0) * t + p;
    }
    if (t < 0.5) {
        return q;
    }
    if (t < 2.0 / 3.0) {
        return ((2.0 / 3.0 - t) * (q - p)) * 6.0 + p;
    }
    return p;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return c - 'a' + 10;
}

double hexChannel(const std::string& digits, std::size_t at) {
    return static_cast<double>(hexDigit(digits[at]) * 16 + hexDigit(digits[at + 1])) / 255.0;
}

FloatVec4 colorFromHexText(std::string text) {
    if (!text.empty() && text.front() == '#') {
        text.erase(0, 1);
    }
    if (text.find_first_not_of(hexCharacters) != std::string::npos) {
        return kColorBlack;
    }
    if (text.size() == 3) {
        text = {text[0], text[0], text[1], text[1], text[2], text[2]};
    }
    if (text.size() == 8) {
        return {hexChannel(text, 0), hexChannel(text, 2), hexChannel(text, 4), hexChannel(text, 6)};
    }
    if (text.size() == 6) {
        return {hexChannel(text, 0), hexChannel(text, 2), hexChannel(text, 4), 1.0};
    }
    return kColorBlack;
}

// 0 to 255, halves away from zero; NaN gives 0.
int hexChannelValue(double component) {
    double value = std::round(component * 255.0);
    value = value > 255.0 ? 255.0 : value;
    value = value > 0.0 ? value : 0.0;
    return static_cast<int>(value);
}

void appendHexByte(std::string& text, int value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    text.push_back(kDigits[value / 16]);
    text.push_back(kDigits[value % 16]);
}

} // namespace

void ColorFromRGB::evaluate(State& state) {
    state.write(kColorOutTag, Value(readComponents(state)));
}

Patch ColorFromRGB::prototypePatch() {
    return prototypeRecord(
        "RGB Color", componentPorts(kFirstComponentInTag, {"Red", "Green", "Blue", "Alpha"}, {0, 0, 0, 1}),
        {colorPort(kColorOutTag, "Color", kColorBlack)});
}

void ColorToRGB::evaluate(State& state) {
    writeComponents(state, static_cast<FloatVec4>(state.read(kColorInTag)));
}

Patch ColorToRGB::prototypePatch() {
    return prototypeRecord(
        "Color to RGB", {colorPort(kColorInTag, "Color", kColorBlack)},
        componentPorts(kFirstComponentOutTag, {"Red", "Green", "Blue", "Alpha"}, {0, 0, 0, 1}));
}

void ColorFromHSL::evaluate(State& state) {
    const FloatVec4 hsla = readComponents(state);
    const double h = hsla.x;
    const double s = hsla.y;
    const double l = hsla.z;
    FloatVec4 color{l, l, l, hsla.w};
    if (s != 0.0) {
        const double q = l < 0.5 ? (s + 1.0) * l : (s + l) - s * l;
        const double p = (l + l) - q;
        color.x = hueChannel(p, q, h + 1.0 / 3.0);
        color.y = hueChannel(p, q, h);
        color.z = hueChannel(p, q, h + -1.0 / 3.0);
    }
    state.write(kHSLColorOutTag, Value(color));
}

// The output has tag 1 and no name.
Patch ColorFromHSL::prototypePatch() {
    return prototypeRecord(
        "HSL Color",
        componentPorts(kFirstComponentInTag, {"Hue", "Saturation", "Lightness", "Alpha"}, {0.5, 1, 0.5, 1}),
        {colorPort(kHSLColorOutTag, "", kColorCyan)});
}

void ColorToHSL::evaluate(State& state) {
    const FloatVec4 color = static_cast<FloatVec4>(state.read(kColorInTag));
    const double r = color.x;
    const double g = color.y;
    const double b = color.z;
    const double max = std::max(std::max(r, g), b);
    const double min = std::min(std::min(r, g), b);
    const double l = 0.5 * (max + min);
    double h = 0.0;
    double s = 0.0;
    if (max != min) {
        const double d = max - min;
        s = l > 0.5 ? d / ((2.0 - max) - min) : d / (max + min);
        if (max == r) {
            h = (g - b) / d + (g < b ? 6.0 : 0.0);
        } else if (max == g) {
            h = (b - r) / d + 2.0;
        } else {
            h = (r - g) / d + 4.0;
        }
        h = h / 6.0;
    }
    writeComponents(state, {h, s, l, color.w});
}

// The input has no name.
Patch ColorToHSL::prototypePatch() {
    return prototypeRecord(
        "Color to HSL", {colorPort(kColorInTag, "", kColorBlack)},
        componentPorts(kFirstComponentOutTag, {"Hue", "Saturation", "Lightness", "Alpha"}, {0, 0, 0, 1}));
}

void ColorFromHex::evaluate(State& state) {
    state.write(kColorOutTag, Value(colorFromHexText(static_cast<std::string>(state.read(kHexInTag)))));
}

Patch ColorFromHex::prototypePatch() {
    return prototypeRecord("Hex Color", {prototypePort(kHexInTag, "Hex", TypeString, 0, Value("#FFFFFF"))},
                           {colorPort(kColorOutTag, "Color", kColorWhite)});
}

// Alpha is left out.
void ColorToHex::evaluate(State& state) {
    const FloatVec4 color = static_cast<FloatVec4>(state.read(kColorInTag));
    std::string text = "#";
    appendHexByte(text, hexChannelValue(color.x));
    appendHexByte(text, hexChannelValue(color.y));
    appendHexByte(text, hexChannelValue(color.z));
    state.write(kHexOutTag, Value(text));
}

Patch ColorToHex::prototypePatch() {
    return prototypeRecord("Color to Hex", {colorPort(kColorInTag, "Color", kColorBlack)},
                           {prototypePort(kHexOutTag, "Hex", TypeString, 0, Value("#000000"))});
}

} // namespace kelvo::engine
