// The stateless conversion patches: colours, vector unpack, date and time text, clip and the
// equals-with-tolerance comparison.

#include "Engine/builtins/clip_equals.h"
#include "Engine/builtins/color_patches.h"
#include "Engine/builtins/date_time_formatter.h"
#include "Engine/builtins/vector_unpack.h"

#include "Engine/editor_data.h"
#include "patch_harness.h"
#include "record_expectations.h"

#include "Base/path.h"
#include "Base/unstructured.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::F;
using testing::I;
using testing::S;
using testing::V2;
using testing::V3;
using testing::V4;
using testing::enumOptions;
using testing::ExpectedPort;
using testing::expectPorts;
using testing::identical;
using testing::libraryInfo;

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// One frame of a patch of `Kind` made from its (first) prototype with the inputs set by position; every
// output defaults to a text that no evaluation writes, so outputs left unwritten show.
template <class Kind> std::vector<Value> run(const std::vector<Value>& inputs, std::size_t prototype = 0) {
    Kind kind;
    const Patch record = kind.prototypePatches()[prototype];
    return testing::evaluateOnce(std::make_unique<Kind>(), testing::withUntouchedOutputs(record), inputs);
}

// ---- Colours

TEST(ColorPatches, RGBPassesComponentsThroughBothWays) {
    struct Row {
        const char* name;
        std::vector<Value> inputs;
        Value color;
    };
    const Row makes[] = {
        {"defaults", {}, V4(0, 0, 0, 1)},
        {"nothing is clamped", {F(2), F(-1), F(0.5), F(3)}, V4(2, -1, 0.5, 3)},
        {"ints, booleans and number texts", {I(1), Value(true), S("0.25"), S("")}, V4(1, 1, 0.25, 0)},
    };
    for (const Row& row : makes) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(run<ColorFromRGB>(row.inputs)[0], row.color));
    }
    struct Split {
        const char* name;
        Value color;
        double components[4];
    };
    const Split splits[] = {
        {"a colour", V4(0.1, 0.2, 0.3, 0.4), {0.1, 0.2, 0.3, 0.4}},
        {"a number fills every component", F(0.5), {0.5, 0.5, 0.5, 0.5}},
        {"a vec3 has no alpha", V3(0.2, 0.4, 0.6), {0.2, 0.4, 0.6, 0}},
        {"true is white", Value(true), {1, 1, 1, 1}},
        {"a text is all zeros", S("1"), {0, 0, 0, 0}},
    };
    for (const Split& row : splits) {
        SCOPED_TRACE(row.name);
        const std::vector<Value> outputs = run<ColorToRGB>({row.color});
        ASSERT_EQ(outputs.size(), 4u);
        for (std::size_t at = 0; at < 4; ++at) {
            EXPECT_TRUE(identical(outputs[at], F(row.components[at]))) << at;
        }
    }
}

TEST(ColorPatches, HSLToColour) {
    const double third = 1.0 / 3.0;
    struct Row {
        const char* name;
        std::vector<Value> inputs; // hue, saturation, lightness, alpha
        Value color;
    };
    const Row rows[] = {
        {"defaults: green is not exactly 1", {}, V4(0, 0.9999999999999998, 1, 1)},
        {"hue 0 is red", {F(0), F(1), F(0.5), F(1)}, V4(1, 0, 0, 1)},
        {"hue 1 is red", {F(1), F(1), F(0.5), F(1)}, V4(1, 0, 0, 1)},
        {"a third is green", {F(third), F(1), F(0.5), F(1)}, V4(0, 1, 0, 1)},
        {"two thirds is blue", {F(2 * third), F(1), F(0.5), F(1)}, V4(0, 0, 1, 1)},
        {"no saturation is grey", {F(0.1), F(0), F(0.7), F(0.3)}, V4(0.7, 0.7, 0.7, 0.3)},
        {"full lightness is white", {F(0.4), F(1), F(1), F(1)}, V4(1, 1, 1, 1)},
        {"light red", {F(0), F(1), F(0.75), F(1)}, V4(1, 0.5, 0.5, 1)},
        {"a hue is corrected by one turn at most", {F(2.5), F(1), F(0.5), F(1)}, V4(0, 0, 0, 1)},
        {"a NaN hue gives p on every channel", {F(kNaN), F(1), F(0.5), F(1)}, V4(0, 0, 0, 1)},
        {"alpha passes unclamped", {F(0), F(0), F(0.2), F(7)}, V4(0.2, 0.2, 0.2, 7)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Value> outputs = run<ColorFromHSL>(row.inputs);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_TRUE(identical(outputs[0], row.color));
    }
}

TEST(ColorPatches, ColourToHSL) {
    struct Row {
        const char* name;
        Value color;
        double hsla[4];
    };
    const Row rows[] = {
        {"red", V4(1, 0, 0, 1), {0, 1, 0.5, 1}},
        {"cyan", V4(0, 1, 1, 1), {0.5, 1, 0.5, 1}},
        {"magenta", V4(1, 0, 1, 1), {0.8333333333333334, 1, 0.5, 1}},
        {"yellow takes the red case", V4(1, 1, 0, 1), {1.0 / 6.0, 1, 0.5, 1}},
        {"grey", V4(0.5, 0.5, 0.5, 1), {0, 0, 0.5, 1}},
        {"the default black", V4(0, 0, 0, 1), {0, 0, 0, 1}},
        {"dark blue, lightness below a half", V4(0, 0, 0.5, 0.25), {2.0 / 3.0, 1, 0.25, 0.25}},
        {"over-bright red divides by zero", V4(2, 0, 0, 1), {0, kInf, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Value> outputs = run<ColorToHSL>({row.color});
        ASSERT_EQ(outputs.size(), 4u);
        for (std::size_t at = 0; at < 4; ++at) {
            EXPECT_TRUE(identical(outputs[at], F(row.hsla[at]))) << at;
        }
    }
}

TEST(ColorPatches, HSLRoundTripsThroughTheColour) {
    for (const FloatVec4 color :
         {FloatVec4{0.2, 0.4, 0.6, 1}, FloatVec4{0.9, 0.1, 0.3, 0.5}, FloatVec4{0.25, 0.75, 0.5, 0}}) {
        const std::vector<Value> hsla = run<ColorToHSL>({Value(color)});
        const FloatVec4 back = static_cast<FloatVec4>(run<ColorFromHSL>(hsla)[0]);
        EXPECT_NEAR(back.x, color.x, 1e-12);
        EXPECT_NEAR(back.y, color.y, 1e-12);
        EXPECT_NEAR(back.z, color.z, 1e-12);
        EXPECT_EQ(back.w, color.w);
    }
}

TEST(ColorPatches, HexTextToColour) {
    struct Row {
        const char* name;
        Value text;
        Value color;
    };
    const Row rows[] = {
        {"the default", S("#FFFFFF"), V4(1, 1, 1, 1)},
        {"three digits double", S("#F0A"), V4(1, 0, 0.6666666666666666, 1)},
        {"the number sign is optional", S("F0A"), V4(1, 0, 0.6666666666666666, 1)},
        {"lower case", S("#ff8800"), V4(1, 136.0 / 255, 0, 1)},
        {"upper case", S("#FF8800"), V4(1, 136.0 / 255, 0, 1)},
        {"mixed case", S("fF8800"), V4(1, 136.0 / 255, 0, 1)},
        {"eight digits carry alpha", S("#FF804020"), V4(1, 128.0 / 255, 64.0 / 255, 32.0 / 255)},
        {"empty", S(""), V4(0, 0, 0, 1)},
        {"a number sign alone", S("#"), V4(0, 0, 0, 1)},
        {"four digits", S("#FFFF"), V4(0, 0, 0, 1)},
        {"not hexadecimal", S("#GGGGGG"), V4(0, 0, 0, 1)},
        {"a leading space", S(" FFF"), V4(0, 0, 0, 1)},
        {"a 0x prefix", S("0xFFF"), V4(0, 0, 0, 1)},
        {"two number signs", S("##FFF"), V4(0, 0, 0, 1)},
        {"nine digits", S("#FF8040201"), V4(0, 0, 0, 1)},
        {"an embedded zero byte", Value(std::string("FF\0FFF", 6)), V4(0, 0, 0, 1)},
        {"a number is read as its text", I(123), V4(0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(run<ColorFromHex>({row.text})[0], row.color));
    }
}

TEST(ColorPatches, ColourToHexText) {
    struct Row {
        const char* name;
        Value color;
        const char* text;
    };
    const Row rows[] = {
        {"halves round up, alpha is ignored", V4(0.5, 1, 0, 0.25), "#80FF00"},
        {"out of range components are held", V4(1.5, -0.2, 0.999, 1), "#FF00FF"},
        {"upper-case digits", V4(1, 0.8, 0.6, 1), "#FFCC99"},
        {"NaN gives 00", V4(kNaN, 1, kNaN, 1), "#00FF00"},
        {"infinities are held", V4(kInf, -kInf, 0, 1), "#FF0000"},
        {"the default", V4(0, 0, 0, 1), "#000000"},
        {"a number fills every channel", F(0.2), "#333333"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(run<ColorToHex>({row.color})[0], S(row.text)));
    }
}

TEST(ColorPatches, Prototypes) {
    const TypeInfo color{TypeVec4, SubtypeColor};
    const TypeInfo component{TypeFloat, 6};
    const TypeInfo text{TypeString, 0};
    const auto components = [&](std::uint64_t firstTag, std::vector<std::string> names, FloatVec4 defaults) {
        const double values[] = {defaults.x, defaults.y, defaults.z, defaults.w};
        std::vector<ExpectedPort> ports;
        for (std::size_t at = 0; at < 4; ++at) {
            ports.push_back({firstTag + at, names[at], component, F(values[at])});
        }
        return ports;
    };
    const std::vector<std::string> rgba = {"Red", "Green", "Blue", "Alpha"};
    const std::vector<std::string> hsla = {"Hue", "Saturation", "Lightness", "Alpha"};
    struct Expected {
        Patch record;
        const char* name;
        std::vector<ExpectedPort> inputs;
        std::vector<ExpectedPort> outputs;
    };
    const Expected rows[] = {
        {ColorFromRGB().prototypePatch(),
         "RGB Color",
         components(1, rgba, {0, 0, 0, 1}),
         {{11, "Color", color, V4(0, 0, 0, 1)}}},
        {ColorToRGB().prototypePatch(),
         "Color to RGB",
         {{1, "Color", color, V4(0, 0, 0, 1)}},
         components(11, rgba, {0, 0, 0, 1})},
        // The output is tagged 1 and has no name.
        {ColorFromHSL().prototypePatch(),
         "HSL Color",
         components(1, hsla, {0.5, 1, 0.5, 1}),
         {{1, "", color, V4(0, 1, 1, 1)}}},
        {ColorToHSL().prototypePatch(),
         "Color to HSL",
         {{1, "", color, V4(0, 0, 0, 1)}},
         components(11, hsla, {0, 0, 0, 1})},
        {ColorFromHex().prototypePatch(),
         "Hex Color",
         {{1, "Hex", text, S("#FFFFFF")}},
         {{11, "Color", color, V4(1, 1, 1, 1)}}},
        {ColorToHex().prototypePatch(),
         "Color to Hex",
         {{1, "Color", color, V4(0, 0, 0, 1)}},
         {{11, "Hex", text, S("#000000")}}},
    };
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.record.name, row.name);
        expectPorts(row.record.inputs, row.inputs);
        expectPorts(row.record.outputs, row.outputs);
        EXPECT_TRUE(row.record.editorData.empty());
    }
}

// ---- Vector unpack

TEST(VectorUnpack, SplitsAnyValueIntoComponents) {
    Unstructured::Map upperCase;
    upperCase["X"] = Unstructured(1.5);
    upperCase["Y"] = Unstructured(-2.0);
    Unstructured::Map lowerCase;
    lowerCase["x"] = Unstructured(1.5);
    struct Row {
        const char* name;
        Value input;
        double components[4];
    };
    const Row rows[] = {
        {"a vec2", V2(3, 4), {3, 4, 0, 0}},
        {"a vec3", V3(1, 2, 3), {1, 2, 3, 0}},
        {"a colour", V4(1, 0.5, 0.25, 1), {1, 0.5, 0.25, 1}},
        {"a float fills every component", F(5), {5, 5, 5, 5}},
        {"an int fills every component", I(2), {2, 2, 2, 2}},
        {"true", Value(true), {1, 1, 1, 1}},
        {"false", Value(false), {0, 0, 0, 0}},
        {"a number text is not parsed", S("12"), {0, 0, 0, 0}},
        {"an image", Value::Image(4), {0, 0, 0, 0}},
        {"a tree map with upper-case keys", Value(Unstructured(upperCase)), {1.5, -2, 0, 0}},
        {"a tree map with lower-case keys", Value(Unstructured(lowerCase)), {0, 0, 0, 0}},
        {"NaN passes", F(kNaN), {kNaN, kNaN, kNaN, kNaN}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::vector<Value>> outputs = {
            run<GetVec2Patch>({row.input}), run<GetVec2Patch>({row.input}, 1), run<GetVec3Patch>({row.input}),
            run<GetVec4Patch>({row.input})};
        const std::size_t sizes[] = {2, 2, 3, 4};
        for (std::size_t kind = 0; kind < 4; ++kind) {
            ASSERT_EQ(outputs[kind].size(), sizes[kind]);
            for (std::size_t at = 0; at < sizes[kind]; ++at) {
                EXPECT_TRUE(identical(outputs[kind][at], F(row.components[at])))
                    << "kind " << kind << ", " << at;
            }
        }
    }
    // Unconnected: zeros.
    EXPECT_TRUE(identical(run<GetVec4Patch>({})[3], F(0)));
}

TEST(VectorUnpack, LoopsGiveLoops) {
    testing::PatchHarness harness;
    harness.registerKind(BuiltinGetPoint, std::make_unique<GetVec2Patch>());
    harness.place(BuiltinGetPoint, GetVec2Patch().prototypePatches()[0]);
    harness.setLoop(0, {V2(1, 2), V2(3, 4), V2(5, 6)});
    harness.frame();
    ASSERT_EQ(harness.outputLoop(0).size(), 3u);
    ASSERT_EQ(harness.outputLoop(1).size(), 3u);
    EXPECT_TRUE(identical(harness.output(0, 0, 2), F(5)));
    EXPECT_TRUE(identical(harness.output(1, 0, 1), F(4)));
}

TEST(VectorUnpack, Prototypes) {
    std::vector<Patch> records = GetVec2Patch().prototypePatches();
    records.push_back(GetVec3Patch().prototypePatch());
    records.push_back(GetVec4Patch().prototypePatch());
    struct Expected {
        const char* name;
        TypeInfo input;
        Value inputDefault;
        std::vector<std::string> outputs;
        bool unimportant;
    };
    const Expected expected[] = {
        {"Point Unpack", {TypeVec2, 1}, V2(0, 0), {"X", "Y"}, false},
        {"Size Unpack", {TypeVec2, 2}, V2(0, 0), {"W", "H"}, false},
        {"Point 3D Unpack", {TypeVec3, 1}, V3(0, 0, 0), {"X", "Y", "Z"}, true},
        {"Vec4 Unpack", {TypeVec4, 1}, V4(0, 0, 0, 0), {"X", "Y", "Z", "W"}, true},
    };
    // Shown without a value editor, and the port that tells the variants apart.
    PortEditorData variant;
    variant.hiddenValue = true;
    variant.isVariant = true;
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t at = 0; at < 4; ++at) {
        SCOPED_TRACE(expected[at].name);
        const Patch& record = records[at];
        EXPECT_EQ(record.name, expected[at].name);
        expectPorts(record.inputs, {{100, "", expected[at].input, expected[at].inputDefault,
                                     static_cast<Unstructured::Map>(variant)}});
        std::vector<ExpectedPort> outputs;
        for (std::size_t output = 0; output < expected[at].outputs.size(); ++output) {
            outputs.push_back(
                {201 + output, expected[at].outputs[output], {TypeFloat, expected[at].input.subtype}, F(0)});
        }
        expectPorts(record.outputs, outputs);
        EXPECT_EQ(record.editorData, expected[at].unimportant
                                         ? libraryInfo({}, {}, {kEditorDataLibraryInfoTagUnimportant})
                                         : Unstructured::Map{});
    }
}

// ---- Date and time formatter

constexpr double kFirstOfApril2016 = 1459503660; // 2016-04-01 09:41:00 UTC

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int at = 0; at < times; ++at) {
        result += text;
    }
    return result;
}

TEST(DateTimeFormatter, FormatsThePresetsAndCustomFormats) {
    struct Row {
        const char* name;
        std::vector<Value> inputs; // time, format, custom format
        std::string text;
    };
    const double april = kFirstOfApril2016;
    const Row rows[] = {
        {"defaults", {}, "12:00 AM"},
        {"the epoch's date", {F(0), I(4)}, "1970-01-01"},
        {"12 hour", {F(april), I(0)}, " 9:41 AM"},
        {"12 hour with seconds", {F(april), I(1)}, " 9:41:00 AM"},
        {"24 hour", {F(april), I(2)}, "09:41"},
        {"24 hour with seconds", {F(april), I(3)}, "09:41:00"},
        {"short date, year first", {F(april), I(4)}, "2016-04-01"},
        {"short date, day first", {F(april), I(5)}, "01-04-2016"},
        {"short date, month first", {F(april), I(6)}, "04-01-2016"},
        {"medium date, month first", {F(april), I(7)}, "Apr 1, 2016"},
        {"medium date, day first", {F(april), I(8)}, "1 Apr, 2016"},
        {"long date, month first", {F(april), I(9)}, "April 1, 2016"},
        {"long date, day first", {F(april), I(10)}, "1 April, 2016"},
        {"media time", {F(april), I(11)}, "41:00"},
        {"short media time", {F(april), I(12)}, "41:00"},
        {"media time of 200 s", {F(200), I(11)}, "03:20"},
        {"short media time of 200 s", {F(200), I(12)}, "3:20"},
        {"whole hours are not shown", {F(3800), I(11)}, "03:20"},
        {"seconds truncate", {F(59.9), I(11)}, "00:59"},
        {"toward zero", {F(-0.5), I(3)}, "00:00:00"},
        {"before the epoch", {F(-1), I(4)}, "1969-12-31"},
        {"custom", {F(april), I(13), S("%Y")}, "2016"},
        {"beyond the presets", {F(april), I(14), S("%Y")}, "2016"},
        {"far beyond the presets", {F(april), I(99), S("%Y")}, "2016"},
        {"a negative index", {F(april), I(-1), S("%Y")}, "2016"},
        {"a float index truncates", {F(april), F(2.9), S("%Y")}, "09:41"},
        {"an empty custom format", {F(april), I(13), S("")}, ""},
        {"no conversions", {F(april), I(13), S("plain text")}, "plain text"},
        {"a preset ignores the custom format", {F(april), I(4), S("%Y")}, "2016-04-01"},
        {"a custom format read as text", {F(april), I(13), I(42)}, "42"},
        {"exactly 127 bytes", {F(0), I(13), Value(std::string(127, 'x'))}, std::string(127, 'x')},
        {"128 bytes do not fit", {F(0), I(13), Value(std::string(128, 'x'))}, ""},
        {"expanded beyond 127 bytes", {F(0), I(13), Value(repeated("%Y", 40))}, ""},
        {"expanded to exactly 127 bytes",
         {F(0), I(13), Value("123" + repeated("%Y", 31))},
         "123" + repeated("1970", 31)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(run<DateTimeFormatterPatch>(row.inputs)[0], Value(row.text)));
    }
}

TEST(DateTimeFormatter, TimesThatAreNoDateGiveTheEmptyText) {
    for (const double time :
         {kNaN, kInf, -kInf, 9223372036854775808.0, -9223372036854775808.0 * 2, 1e300, 1e17, -1e17}) {
        SCOPED_TRACE(time);
        EXPECT_TRUE(identical(run<DateTimeFormatterPatch>({F(time), I(4)})[0], S("")));
    }
    // The largest whole seconds in range still break down when their year fits.
    EXPECT_TRUE(identical(run<DateTimeFormatterPatch>({F(253402300799.0), I(3)})[0], S("23:59:59")));
}

TEST(DateTimeFormatter, LoopsAndPrototype) {
    testing::PatchHarness harness;
    harness.registerKind(BuiltinTimeFormatter, std::make_unique<DateTimeFormatterPatch>());
    harness.place(BuiltinTimeFormatter, DateTimeFormatterPatch().prototypePatch());
    harness.set(1, I(2));
    harness.setLoop(0, {F(0), F(3600), F(7260)});
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, 0, 0), S("00:00")));
    EXPECT_TRUE(identical(harness.output(0, 0, 1), S("01:00")));
    EXPECT_TRUE(identical(harness.output(0, 0, 2), S("02:01")));

    const Patch record = DateTimeFormatterPatch().prototypePatch();
    EXPECT_EQ(record.name, "Date & Time Formatter");
    EXPECT_TRUE(record.editorData.empty());
    const std::vector<std::string> options = {"12 Hour Time (9:41 AM)",      "12 Hour Time (9:41:00 AM)",
                                              "24 Hour Time (09:41)",        "24 Hour Time (09:41:00)",
                                              "Short Date (2016-04-01)",     "Short Date (01-04-2016)",
                                              "Short Date (04-01-2016)",     "Medium Date (Jan 1, 2016)",
                                              "Medium Date (1 Jan, 2016)",   "Long Date (January 1, 2016)",
                                              "Long Date (1 January, 2016)", "Media Time (03:20)",
                                              "Short Media Time (3:20)",     "Custom"};
    expectPorts(record.inputs, {{1, "Time", {TypeFloat, 0}, F(0)},
                                {2, "Format", {TypeInt, 2}, I(0), enumOptions(options)},
                                {3, "Custom Format", {TypeString, 0}, S("")}});
    // The output's default is the float 0, not a text.
    expectPorts(record.outputs, {{1001, "", {TypeString, 0}, F(0)}});
}

// ---- Clip and equals with tolerance

TEST(ClipPatch, ClipsByMaxThenMin) {
    struct Row {
        const char* name;
        std::vector<Value> inputs; // value, min, max
        Value result;
    };
    const Row rows[] = {
        {"defaults", {}, F(0)},
        {"above", {F(1.5), F(0), F(1)}, F(1)},
        {"below", {F(-2), F(0), F(1)}, F(0)},
        {"inside", {F(0.25), F(0), F(1)}, F(0.25)},
        {"reversed bounds give Min", {F(0.5), F(1), F(0)}, F(1)},
        {"reversed bounds, below both", {F(-5), F(1), F(0)}, F(1)},
        {"on Min", {F(0), F(0), F(1)}, F(0)},
        {"on Max", {F(1), F(0), F(1)}, F(1)},
        {"a NaN value gives Min", {F(kNaN), F(-3), F(1)}, F(-3)},
        {"a NaN Max bounds nothing", {F(7), F(0), F(kNaN)}, F(7)},
        {"a NaN Max raises to Min", {F(-7), F(0), F(kNaN)}, F(0)},
        {"a NaN Min gives NaN", {F(0.5), F(kNaN), F(1)}, F(kNaN)},
        {"an int is clipped as a float", {I(5), I(0), I(3)}, F(3)},
        {"a vector clips its first component", {V2(0.5, 9), F(0), F(1)}, F(0.5)},
        {"infinite bounds", {F(1e300), F(-kInf), F(kInf)}, F(1e300)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(run<ClipPatch>(row.inputs)[0], row.result));
    }
}

TEST(CompareEqualsApproxPatch, ComparesWithinTheToleranceAndEpsilon) {
    const double nextAfterOne = 1.0 + kEpsilon;
    struct Row {
        const char* name;
        std::vector<Value> inputs; // first, second, tolerance
        bool result;
    };
    const Row rows[] = {
        {"defaults", {}, true},
        {"0.1 + 0.2 and 0.3", {F(0.1 + 0.2), F(0.3)}, true},
        {"1 and the next double", {F(1), F(nextAfterOne)}, true},
        {"1 and two steps above", {F(1), F(1.0 + 2 * kEpsilon)}, false},
        {"the bound is inclusive", {F(1), F(1.5), F(0.5)}, true},
        {"just outside", {F(1), F(1.5), F(0.49)}, false},
        {"order does not matter", {F(1.5), F(1), F(0.5)}, true},
        {"a tolerance below minus epsilon", {F(2), F(2), F(-1)}, false},
        {"a tolerance of minus epsilon", {F(2), F(2), F(-kEpsilon)}, true},
        {"the slack is absolute", {F(1e20), F(1e20 + 16384), F(0)}, false},
        {"equal infinities", {F(kInf), F(kInf), F(1)}, false},
        {"an infinite tolerance, finite values", {F(-1e300), F(1e300), F(kInf)}, true},
        {"an infinite tolerance, an infinite value", {F(kInf), F(0), F(kInf)}, true},
        {"NaN", {F(kNaN), F(kNaN), F(kInf)}, false},
        {"a NaN tolerance", {F(1), F(1), F(kNaN)}, false},
        {"integers", {I(3), I(4), I(1)}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(run<CompareEqualsApproxPatch>(row.inputs)[0], Value(row.result)));
    }
}

TEST(ClipAndEquals, LoopsAndPrototypes) {
    testing::PatchHarness harness;
    harness.registerKind(BuiltinRange, std::make_unique<ClipPatch>());
    harness.registerKind(BuiltinCompareEqualApprox, std::make_unique<CompareEqualsApproxPatch>());
    harness.place(BuiltinRange, ClipPatch().prototypePatch());
    harness.place(BuiltinCompareEqualApprox, CompareEqualsApproxPatch().prototypePatch());
    harness.setLoop(0, {F(-1), F(0.5), F(2)}, 0);
    harness.setLoop(2, {F(1), F(10)}, 0);
    harness.setLoop(1, {F(0), F(1), F(2)}, 1);
    harness.set(0, F(1), 1);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, 0, 0), F(0)));
    EXPECT_TRUE(identical(harness.output(0, 0, 1), F(0.5)));
    EXPECT_TRUE(identical(harness.output(0, 0, 2), F(1))); // Max of slice 2 is element 0 again
    EXPECT_TRUE(identical(harness.output(0, 1, 0), Value(false)));
    EXPECT_TRUE(identical(harness.output(0, 1, 1), Value(true)));
    EXPECT_TRUE(identical(harness.output(0, 1, 2), Value(false)));

    const Patch clip = ClipPatch().prototypePatch();
    EXPECT_EQ(clip.name, "Clip");
    expectPorts(clip.inputs, {{1, "Value", {TypeFloat, 0}, F(0)},
                              {2, "Min", {TypeFloat, 0}, F(0)},
                              {3, "Max", {TypeFloat, 0}, F(1)}});
    expectPorts(clip.outputs, {{100, "", {TypeFloat, 0}, F(0)}});
    EXPECT_EQ(clip.editorData, libraryInfo({"Clamp", "Range"}, {}, {}));

    const Patch equals = CompareEqualsApproxPatch().prototypePatch();
    EXPECT_EQ(equals.name, "Equals");
    expectPorts(equals.inputs, {{1, "First Value", {TypeFloat, 0}, F(0)},
                                {2, "Second Value", {TypeFloat, 0}, F(0)},
                                {3, "Tolerance", {TypeFloat, 0}, F(0)}});
    // The default output is the result for the default inputs.
    expectPorts(equals.outputs, {{100, "", {TypeBoolean, 0}, Value(true)}});
    EXPECT_EQ(equals.editorData, libraryInfo({"Math", "Conditional"}, {"e"}, {"important"}));
}

} // namespace
} // namespace kelvo::engine
