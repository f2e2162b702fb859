#include "json_lines.h"

#include "Base/path.h"
#include "Base/unstructured.h"
#include "Base/value.h"
#include "Wire/renderer_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::run {
namespace {

using namespace kelvo::engine;

std::string valueText(const std::optional<Value>& value) {
    std::string out;
    appendValue(out, value);
    return out;
}

struct ValueCase {
    const char* name;
    std::optional<Value> value;
    const char* json;
};

class ValueJson : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueJson, WritesTypeAndValue) {
    const std::string text = valueText(GetParam().value);
    EXPECT_EQ(text, GetParam().json);
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
}

Path twoElementPath() {
    return PathBuilder().moveTo({1, 2}).lineTo({3.5, -4}).close().build();
}

FloatMat4 countingMatrix() {
    FloatMat4 matrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            matrix.m[row][column] = row * 4 + column;
        }
    }
    return matrix;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueJson,
    ::testing::Values(
        ValueCase{"NoValue", std::nullopt, "null"},
        ValueCase{"Float", Value(6.5), R"({"type":"float","value":6.5})"},
        ValueCase{"FloatWhole", Value(5.0), R"({"type":"float","value":5})"},
        ValueCase{"FloatShortestRoundTrip", Value(0.1 + 0.2),
                  R"({"type":"float","value":0.30000000000000004})"},
        ValueCase{"FloatSeventeenDigits", Value(0.49999999999999994),
                  R"({"type":"float","value":0.49999999999999994})"},
        ValueCase{"FloatLarge", Value(1e300), R"({"type":"float","value":1e+300})"},
        ValueCase{"FloatNegativeZero", Value(-0.0), R"({"type":"float","value":-0})"},
        ValueCase{"FloatNan", Value(std::numeric_limits<double>::quiet_NaN()),
                  R"({"type":"float","value":"nan"})"},
        ValueCase{"FloatInfinity", Value(std::numeric_limits<double>::infinity()),
                  R"({"type":"float","value":"inf"})"},
        ValueCase{"FloatNegativeInfinity", Value(-std::numeric_limits<double>::infinity()),
                  R"({"type":"float","value":"-inf"})"},
        ValueCase{"IntLimits", Value(std::numeric_limits<long long>::min()),
                  R"({"type":"int","value":-9223372036854775808})"},
        ValueCase{"BooleanTrue", Value(true), R"({"type":"boolean","value":true})"},
        ValueCase{"BooleanFalse", Value(false), R"({"type":"boolean","value":false})"},
        ValueCase{"Vec2", Value(FloatVec2{3, -2.5}), R"({"type":"vec2","value":[3,-2.5]})"},
        ValueCase{"Vec3WithNan", Value(FloatVec3{1, std::nan(""), 0}),
                  R"({"type":"vec3","value":[1,"nan",0]})"},
        ValueCase{"Vec4", Value(FloatVec4{1.25, 0.5, 0.5, 2}), R"({"type":"vec4","value":[1.25,0.5,0.5,2]})"},
        ValueCase{"Mat4ByRows", Value(countingMatrix()),
                  R"({"type":"mat4","value":[[0,1,2,3],[4,5,6,7],[8,9,10,11],[12,13,14,15]]})"},
        ValueCase{"Image", Value::Image(18446744073709551615ull),
                  R"({"type":"image","value":18446744073709551615})"},
        ValueCase{"Video", Value::Video(7), R"({"type":"video","value":7})"},
        ValueCase{"Sound", Value::Sound(8), R"({"type":"sound","value":8})"},
        ValueCase{"Model", Value::Model(9), R"({"type":"model","value":9})"},
        ValueCase{"Path", Value(twoElementPath()),
                  R"({"type":"path","value":[{"instruction":"moveTo","points":[[1,2]]},)"
                  R"({"instruction":"lineTo","points":[[3.5,-4]]},{"instruction":"close","points":[]}]})"},
        ValueCase{"StringEscaped", Value("a\"b\\c\n\x01"), R"({"type":"string","value":"a\"b\\c\n\u0001"})"},
        ValueCase{"StringUtf8", Value("\xF0\x9F\x98\x80"),
                  "{\"type\":\"string\",\"value\":\"\xF0\x9F\x98\x80\"}"},
        ValueCase{"StringInvalidUtf8",
                  Value("a\xFF"
                        "b"),
                  "{\"type\":\"string\",\"value\":\"a\xEF\xBF\xBD"
                  "b\"}"},
        ValueCase{
            "Unstructured",
            Value(Unstructured(Unstructured::Map{
                {"a",
                 Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured(2.5), Unstructured()})},
                {"b", Unstructured("x")},
                {"c", Unstructured(18446744073709551615ull)},
                {"d", Unstructured(std::numeric_limits<double>::infinity())}})),
            R"({"type":"unstructured","value":{"a":[1,2.5,null],"b":"x","c":18446744073709551615,"d":"inf"}})"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Text is escaped as the JSON library escapes it, also where it is escaped without the library's help.
TEST(AppendString, EscapesAsTheJsonLibraryDoes) {
    const std::string texts[] = {
        "",
        "plain",
        std::string("every control \x01\x02\x1f\x7f\b\f\n\r\t and a nul ") + '\0' + " here",
        "quotes \" and \\ backslashes",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "cut \xe2\x82",
        "surrogate \xed\xa0\x80",
        "overlong \xc0\xaf",
        "stray \x80\xbf and past the end \xf4\x90\x80\x80",
        std::string(100000, 'x') + "\n",
    };
    for (const std::string& text : texts) {
        std::string written = "prefix:";
        appendString(written, text);
        EXPECT_EQ(written, "prefix:" + nlohmann::json(text).dump(-1, ' ', false,
                                                                 nlohmann::json::error_handler_t::replace))
            << text.substr(0, 60);
    }
}

TEST(ValuesLine, OneObjectWithTheFrameAndEveryName) {
    const std::optional<Value> one = Value(1LL);
    const std::optional<Value> none;
    const std::string line = valuesLine(3, {{"count", one}, {"missing", none}});
    EXPECT_EQ(line, R"({"frame":3,"values":{"count":{"type":"int","value":1},"missing":null}})");
    EXPECT_EQ(valuesLine(0, {}), R"({"frame":0,"values":{}})");
}

TEST(LayersLine, NamesTheFieldsAsTheRecordsDo) {
    RenderLayerHierarchy root;
    root.layer.id = 1;
    RenderLayerHierarchy text;
    text.layer.type = RenderLayerType::Text;
    text.layer.id = 2;
    text.layer.parentId = 1;
    text.layer.position = {10, 20, 0};
    text.layer.opacity = std::numeric_limits<double>::quiet_NaN();
    text.layer.text = TextSettings{"Hello", "DejaVu Sans", 17.0, 0.0, 0.0, 0.0};
    RenderLayerHierarchy mask;
    mask.layer.id = 3;
    text.maskedLayers.push_back(mask);
    root.sublayers.push_back(text);

    const std::string line = layersLine(4, root);
    ASSERT_EQ(line.find('\n'), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_EQ(json["frame"], 4);
    const nlohmann::json& top = json["hierarchy"];
    EXPECT_EQ(top["layer"]["id"], 1);
    EXPECT_EQ(top["layer"]["size"], nlohmann::json::parse("[100,100]"));
    EXPECT_EQ(top["layer"]["transform"][3][3], 1);
    EXPECT_FALSE(top["layer"].contains("text"));
    EXPECT_TRUE(top["maskedLayers"].empty());
    ASSERT_EQ(top["sublayers"].size(), 1u);
    const nlohmann::json& child = top["sublayers"][0];
    EXPECT_EQ(child["layer"]["type"], 1);
    EXPECT_EQ(child["layer"]["parentId"], 1);
    EXPECT_EQ(child["layer"]["position"], nlohmann::json::parse("[10,20,0]"));
    EXPECT_EQ(child["layer"]["opacity"], "nan");
    EXPECT_EQ(child["layer"]["text"]["text"], "Hello");
    EXPECT_EQ(child["layer"]["text"]["fontSize"], 17);
    ASSERT_EQ(child["maskedLayers"].size(), 1u);
    EXPECT_EQ(child["maskedLayers"][0]["layer"]["id"], 3);
}

TEST(LayersLine, EveryOptionalSettingIsWrittenWhenPresent) {
    RenderLayerHierarchy root;
    RenderLayer& layer = root.layer;
    layer.shadow = ShadowSettings{};
    layer.particles = ParticleLayer{};
    layer.stroke = StrokeSettings{};
    layer.path = PathBuilder().moveTo({0, 0}).build();
    layer.gradient =
        GradientSettings{{FloatVec4{}, FloatVec4{1, 1, 1, 1}}, {0.0, 1.0}, {}, {}, GradientType::Radial};
    layer.video = VideoSettings{};
    layer.blur = BlurSettings{};
    layer.text = TextSettings{};
    const nlohmann::json json = nlohmann::json::parse(layersLine(0, root));
    const nlohmann::json& written = json["hierarchy"]["layer"];
    for (const char* key : {"shadow", "particles", "stroke", "path", "gradient", "video", "blur", "text"}) {
        EXPECT_TRUE(written.contains(key)) << key;
    }
    EXPECT_EQ(written["gradient"]["type"], 1);
    EXPECT_EQ(written["path"][0]["instruction"], "moveTo");
}

} // namespace
} // namespace kelvo::run
