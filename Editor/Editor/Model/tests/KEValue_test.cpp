#include "Model/KEValue.h"

#include "Model/KEPathModel.h"
#include "Model/KETypeInfo.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using kelvo::engine::Unstructured;

KEValueRef tree(Unstructured node) {
    return KEValue::valueWithUnstructured(node);
}

Unstructured mapXW(double x, double w) {
    return Unstructured(Unstructured::Map{{"X", Unstructured(x)}, {"W", Unstructured(w)}});
}

Unstructured array(std::initializer_list<Unstructured> elements) {
    return Unstructured(Unstructured::Array(elements));
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(KEValue, CastStringToFloatNeedsTheWholeText) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2.5", 2.5},      {"abc", 1.0},   {"2.5 ", 1.0},  {"", 0.0},    {"7", 7.0}, {" 7", 7.0},
        {"-1e3", -1000.0}, {"12abc", 1.0}, {"0x10", 16.0}, {"1,5", 1.0}, {" ", 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEValue::castStringToFloat(c.text), c.expected) << '"' << c.text << '"';
    }
    // A NUL inside the text leaves characters over.
    EXPECT_EQ(KEValue::castStringToFloat(std::string_view("2\0x", 3)), 1.0);
}

TEST(KEValue, ScalarReadersOfEveryType) {
    const auto image = KEImage::imageWithEncodedData(nullptr, 1, 1, 1);
    const struct {
        const char* name;
        KEValueRef value;
        std::int64_t integer;
        double number;
        bool truth;
    } cases[] = {
        {"float", KEValue::valueWithFloat(-2.7), -2, -2.7, true},
        {"float zero", KEValue::valueWithFloat(0.0), 0, 0.0, false},
        {"float huge saturates", KEValue::valueWithFloat(1e300), std::numeric_limits<std::int64_t>::max(),
         1e300, true},
        {"float -huge saturates", KEValue::valueWithFloat(-1e300), std::numeric_limits<std::int64_t>::min(),
         -1e300, true},
        {"vec2", KEValue::valueWithFloatVec2({1.9, 0}), 1, 1.9, true},
        {"vec3 second component", KEValue::valueWithFloatVec3({0, 0, 2}), 0, 0.0, true},
        {"vec4 zero", KEValue::valueWithFloatVec4({}), 0, 0.0, false},
        {"mat4", KEValue::valueWithFloatMat4(KEFloatMat4Identity), 0, 0.0, false},
        {"integer", KEValue::valueWithInteger(3), 3, 3.0, true},
        {"bool true", KEValue::valueWithBool(true), 1, 1.0, true},
        {"bool false", KEValue::valueWithBool(false), 0, 0.0, false},
        {"image set", KEValue::valueWithImage(image, 5), 1, 1.0, true},
        {"image unset", KEValue::valueWithImage(image, KEOpaqueInvalid), 0, 0.0, false},
        {"sound set", KEValue::valueWithSoundData(nullptr, 9), 1, 1.0, true},
        {"path", KEValue::valueWithPath(KEPathModel::modelWithEnginePath({})), 0, 0.0, false},
        {"string with letters", KEValue::valueWithString("12abc"), 1, 1.0, true},
        {"empty string", KEValue::valueWithString(""), 0, 0.0, true},
        {"string number", KEValue::valueWithString("7"), 7, 7.0, true},
        {"tree integer", tree(Unstructured(42LL)), 42, 42.0, true},
        {"tree float", tree(Unstructured(-2.5)), -2, -2.5, true},
        {"tree text of a number", tree(Unstructured("42")), 0, 0.0, true},
        {"tree empty text", tree(Unstructured("")), 0, 0.0, false},
        {"tree map", tree(mapXW(1, 0)), 0, 0.0, true},
        {"tree null", tree(Unstructured()), 0, 0.0, false},
        {"no tree", KEValue::emptyUnstructured(), 0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value->integerValue(), c.integer);
        EXPECT_EQ(c.value->floatValue(), c.number);
        EXPECT_EQ(c.value->boolValue(), c.truth);
    }
}

TEST(KEValue, NaNReadings) {
    const KEValueRef nan = KEValue::valueWithFloat(kNaN);
    EXPECT_EQ(nan->integerValue(), 0);
    EXPECT_TRUE(nan->boolValue());
    EXPECT_TRUE(KEValue::valueWithFloatVec2({0, kNaN})->boolValue());
}

TEST(KEValue, VectorReadersOfEveryType) {
    const struct {
        const char* name;
        KEValueRef value;
        KEFloatVec4 expected;
    } cases[] = {
        {"float fills", KEValue::valueWithFloat(2), {2, 2, 2, 2}},
        {"integer fills", KEValue::valueWithInteger(-3), {-3, -3, -3, -3}},
        {"bool fills", KEValue::valueWithBool(true), {1, 1, 1, 1}},
        {"string fills", KEValue::valueWithString("0.5"), {0.5, 0.5, 0.5, 0.5}},
        {"vec2 padded", KEValue::valueWithFloatVec2({1, 2}), {1, 2, 0, 0}},
        {"vec3 padded", KEValue::valueWithFloatVec3({1, 2, 3}), {1, 2, 3, 0}},
        {"vec4", KEValue::valueWithFloatVec4({1, 2, 3, 4}), {1, 2, 3, 4}},
        {"mat4", KEValue::valueWithFloatMat4(KEFloatMat4Identity), {0, 0, 0, 0}},
        {"image", KEValue::valueWithImage(nullptr, 4), {0, 0, 0, 0}},
        {"tree map", tree(mapXW(1, 0.5)), {1, 0, 0, 0.5}},
        {"tree map of an id", tree(Unstructured(Unstructured::Map{{"Y", Unstructured(7ULL)}})), {0, 7, 0, 0}},
        {"tree array", tree(array({Unstructured(1.0), Unstructured(2LL)})), {1, 2, 0, 0}},
        {"tree long array",
         tree(array({Unstructured(1.0), Unstructured("x"), Unstructured(3.0), Unstructured(4.0),
                     Unstructured(5.0)})),
         {1, 0, 3, 4}},
        {"tree number", tree(Unstructured(3.0)), {3, 3, 3, 3}},
        {"tree text", tree(Unstructured("3")), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KEFloatVec4 v4 = c.value->floatVec4Value();
        EXPECT_EQ(v4.x, c.expected.x);
        EXPECT_EQ(v4.y, c.expected.y);
        EXPECT_EQ(v4.z, c.expected.z);
        EXPECT_EQ(v4.w, c.expected.w);
        const KEFloatVec3 v3 = c.value->floatVec3Value();
        EXPECT_EQ(v3.x, c.expected.x);
        EXPECT_EQ(v3.y, c.expected.y);
        EXPECT_EQ(v3.z, c.expected.z);
        const KEFloatVec2 v2 = c.value->floatVec2Value();
        EXPECT_EQ(v2.x, c.expected.x);
        EXPECT_EQ(v2.y, c.expected.y);
    }
}

TEST(KEValue, ColorReader) {
    const Unstructured map = mapXW(1, 0.5);
    const struct {
        const char* name;
        KEValueRef value;
        KEColor expected;
    } cases[] = {
        {"bool true is white", KEValue::valueWithBool(true), {1, 1, 1, 1}},
        {"bool false is black", KEValue::valueWithBool(false), {0, 0, 0, 1}},
        {"integer grey", KEValue::valueWithInteger(3), {3, 3, 3, 1}},
        {"float grey", KEValue::valueWithFloat(0.25), {0.25, 0.25, 0.25, 1}},
        {"vec2", KEValue::valueWithFloatVec2({0.1, 0.2}), {0.1, 0.2, 0, 1}},
        {"vec3", KEValue::valueWithFloatVec3({0.1, 0.2, 0.3}), {0.1, 0.2, 0.3, 1}},
        {"vec4 keeps alpha", KEValue::valueWithFloatVec4({0.1, 0.2, 0.3, 0.4}), {0.1, 0.2, 0.3, 0.4}},
        {"colour", KEValue::valueWithColor({0.5, 0.6, 0.7, 0.8}), {0.5, 0.6, 0.7, 0.8}},
        {"tree map", tree(map), {1, 0, 0, 0.5}},
        {"tree array of one map", tree(array({map})), {1, 0, 0, 0.5}},
        {"tree array of two maps", tree(array({map, map})), {0, 0, 0, 0}},
        {"tree array of numbers", tree(array({Unstructured(1.0), Unstructured(2.0)})), {0, 0, 0, 0}},
        {"tree number", tree(Unstructured(1.0)), {0, 0, 0, 0}},
        {"string", KEValue::valueWithString("1"), {0, 0, 0, 0}},
        {"mat4", KEValue::valueWithFloatMat4(KEFloatMat4Identity), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value->colorValue(), c.expected);
    }
}

TEST(KEValue, MatrixOpaqueAndIdentifierReaders) {
    KEFloatMat4 matrix;
    matrix.m[3] = 7;
    EXPECT_EQ(KEValue::valueWithFloatMat4(matrix)->floatMat4Value().m[3], 7);
    // Every other type reads as the identity, with 1 in all four diagonal places.
    const KEFloatMat4 identity = KEValue::valueWithFloat(3)->floatMat4Value();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(identity.m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    }

    EXPECT_EQ(KEValue::valueWithVideoPreviewImage(nullptr, 11)->opaqueValue(), 11u);
    EXPECT_EQ(KEValue::valueWithModelData(nullptr, 12)->opaqueValue(), 12u);
    EXPECT_EQ(KEValue::valueWithInteger(13)->opaqueValue(), KEOpaqueInvalid);

    EXPECT_EQ(tree(Unstructured(42LL))->identifierValue(), 42u);
    EXPECT_EQ(tree(Unstructured(42ULL))->identifierValue(), 42u);
    EXPECT_EQ(tree(Unstructured(-1LL))->identifierValue(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(tree(Unstructured("42"))->identifierValue(), 0u);
    EXPECT_EQ(KEValue::valueWithInteger(42)->identifierValue(), 0u);
    EXPECT_EQ(tree(Unstructured("42"))->integerValue(), 0);
}

TEST(KEValue, ObjectSlotReaders) {
    const auto data = std::make_shared<const KEData>(KEData{1, 2});
    const auto image = KEImage::imageWithEncodedData(data, 2, 3, 2);
    EXPECT_EQ(KEValue::valueWithImage(image, 1)->imageValue(), image);
    EXPECT_EQ(KEValue::valueWithVideoPreviewImage(image, 1)->imageValue(), image);
    EXPECT_EQ(KEValue::valueWithSoundData(data, 1)->modelValue(), data);
    EXPECT_EQ(KEValue::valueWithModelData(data, 1)->modelValue(), data);
    EXPECT_EQ(KEValue::valueWithModelData(data, 1)->imageValue(), nullptr);
    EXPECT_EQ(KEValue::valueWithString("x")->pathValue(), nullptr);
    EXPECT_EQ(KEValue::emptyUnstructured()->unstructured(), nullptr);
    EXPECT_EQ(KEValue::valueWithColor({})->hint(), KEFloatSubtype::Color);
    EXPECT_EQ(KEValue::valueWithFloatVec4({})->hint(), 0);
}

TEST(KEValue, DefaultValues) {
    const struct {
        KEValueType type;
        KEValueRef expected;
    } cases[] = {
        {KEValueType::Float, KEValue::valueWithFloat(0)},
        {KEValueType::Vec2, KEValue::valueWithFloatVec2({})},
        {KEValueType::Vec3, KEValue::valueWithFloatVec3({})},
        {KEValueType::Vec4, KEValue::valueWithFloatVec4({})},
        {KEValueType::Mat4, KEValue::valueWithFloatMat4(KEFloatMat4Identity)},
        {KEValueType::Integer, KEValue::valueWithInteger(0)},
        {KEValueType::Bool, KEValue::valueWithBool(false)},
        {KEValueType::Image, nullptr},
        {KEValueType::Path, nullptr},
        {KEValueType::String, nullptr},
        {KEValueType::Unstructured, nullptr},
        {static_cast<KEValueType>(40), nullptr},
    };
    for (const auto& c : cases) {
        const KEValueRef value = KEValue::defaultValueWithType(c.type, KEFloatSubtype::Color);
        EXPECT_TRUE(KEValue::isEqual(value, c.expected)) << static_cast<int>(c.type);
        if (value) {
            EXPECT_EQ(value->hint(), 0);
        }
    }
}

TEST(KEValue, Equality) {
    const auto imageA = KEImage::imageWithEncodedData(nullptr, 1, 1, 1);
    const auto imageB = KEImage::imageWithEncodedData(nullptr, 1, 1, 1);
    const kelvo::engine::Path line = kelvo::engine::PathBuilder().moveTo({0, 0}).lineTo({1, 1}).build();
    const struct {
        const char* name;
        KEValueRef a;
        KEValueRef b;
        bool equal;
    } cases[] = {
        {"images by object", KEValue::valueWithImage(imageA, 5), KEValue::valueWithImage(imageB, 5), false},
        {"same image object", KEValue::valueWithImage(imageA, 5), KEValue::valueWithImage(imageA, 5), true},
        {"images by opaque", KEValue::valueWithImage(imageA, 5), KEValue::valueWithImage(imageA, 6), false},
        {"colour and vec4", KEValue::valueWithColor({1, 2, 3, 4}), KEValue::valueWithFloatVec4({1, 2, 3, 4}),
         true},
        {"NaN", KEValue::valueWithFloat(kNaN), KEValue::valueWithFloat(kNaN), false},
        {"zeros of two signs", KEValue::valueWithFloat(0.0), KEValue::valueWithFloat(-0.0), true},
        {"float and integer", KEValue::valueWithFloat(1), KEValue::valueWithInteger(1), false},
        {"vec3", KEValue::valueWithFloatVec3({1, 2, 3}), KEValue::valueWithFloatVec3({1, 2, 4}), false},
        {"paths by content", KEValue::valueWithPath(KEPathModel::modelWithEnginePath(line)),
         KEValue::valueWithPath(KEPathModel::modelWithEnginePath(line)), true},
        {"path and no path", KEValue::valueWithPath(KEPathModel::modelWithEnginePath(line)),
         KEValue::valueWithPath(nullptr), false},
        {"trees deep", tree(mapXW(1, 2)), tree(mapXW(1, 2)), true},
        {"trees differ", tree(mapXW(1, 2)), tree(mapXW(1, 3)), false},
        {"no trees", KEValue::emptyUnstructured(), KEValue::emptyUnstructured(), true},
        {"tree and no tree", tree(Unstructured()), KEValue::emptyUnstructured(), false},
        {"strings", KEValue::valueWithString("a"), KEValue::valueWithString("a"), true},
        {"bools", KEValue::valueWithBool(true), KEValue::valueWithBool(false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->isEqualToKEValue(*c.b), c.equal);
        EXPECT_EQ(c.b->isEqualToKEValue(*c.a), c.equal);
    }
    const KEValueRef nan = KEValue::valueWithFloat(kNaN);
    EXPECT_TRUE(nan->isEqualToKEValue(*nan)) << "the same object is always equal";
    EXPECT_TRUE(KEValue::isEqual(nullptr, nullptr));
    EXPECT_FALSE(KEValue::isEqual(nan, nullptr));
}

TEST(KEValue, SettingAndReadingComponents) {
    const KEValueRef colour = KEValue::valueWithColor({0.1, 0.2, 0.3, 0.4});
    const KEValueRef changed = colour->valueBySettingComponent(1, 0.5);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->type(), KEValueType::Vec4);
    EXPECT_EQ(changed->hint(), 0);
    EXPECT_EQ(changed->colorValue(), (KEColor{0.1, 0.5, 0.3, 0.4}));

    const struct {
        const char* name;
        KEValueRef value;
        std::size_t index;
        KEValueRef expected; // null: no value
    } cases[] = {
        {"vec2 x", KEValue::valueWithFloatVec2({1, 2}), 0, KEValue::valueWithFloatVec2({9, 2})},
        {"vec2 past its components", KEValue::valueWithFloatVec2({1, 2}), 3,
         KEValue::valueWithFloatVec2({1, 2})},
        {"vec3 z", KEValue::valueWithFloatVec3({1, 2, 3}), 2, KEValue::valueWithFloatVec3({1, 2, 9})},
        {"vec3 past its components", KEValue::valueWithFloatVec3({1, 2, 3}), 3,
         KEValue::valueWithFloatVec3({1, 2, 3})},
        {"vec4 w", KEValue::valueWithFloatVec4({1, 2, 3, 4}), 3, KEValue::valueWithFloatVec4({1, 2, 3, 9})},
        {"index past the vector refused", KEValue::valueWithFloatVec4({1, 2, 3, 4}), 4, nullptr},
        {"float refused", KEValue::valueWithFloat(1), 0, nullptr},
        {"string refused", KEValue::valueWithString("1"), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(KEValue::isEqual(c.value->valueBySettingComponent(c.index, 9), c.expected));
    }

    const KEValueRef vector = KEValue::valueWithFloatVec4({1, 2, 3, 4});
    EXPECT_EQ(vector->valueForComponentIndex(0), 1);
    EXPECT_EQ(vector->valueForComponentIndex(3), 4);
    EXPECT_EQ(vector->valueForComponentIndex(7), 0);
}

std::string recordingFormatter(const KEValue& value, const KETypeInfo& typeInfo) {
    return "formatted " + std::to_string(static_cast<int>(typeInfo.type())) + "/" +
           std::to_string(typeInfo.subtype()) + " " + std::to_string(value.floatValue());
}

TEST(KEValue, StringValueUsesTextsImagesOrTheFormatter) {
    const auto image = KEImage::imageWithEncodedData(nullptr, 4, 5, 2);
    EXPECT_EQ(KEValue::valueWithString("hello")->stringValue(), "hello");
    EXPECT_EQ(tree(Unstructured("inside"))->stringValue(), "inside");
    EXPECT_EQ(KEValue::valueWithVideoPreviewImage(image, 7)->stringValue(),
              "image (7) " + image->description());

    const KEValueFormatterFunction previous = KESetValueFormatter(&recordingFormatter);
    EXPECT_EQ(KEValue::valueWithColor({0.5, 0, 0, 1})->stringValue(), "formatted 3/4 0.500000");
    EXPECT_EQ(KEValue::valueWithInteger(2)->stringValue(), "formatted 5/0 2.000000");
    KESetValueFormatter(previous);

    // The plain form until a formatter is installed.
    EXPECT_EQ(KEValue::valueWithFloat(2.5)->stringValue(), "2.5");
    EXPECT_EQ(KEValue::valueWithFloatVec2({1, 2})->stringValue(), "X:1 Y:2");
    EXPECT_EQ(KEValue::valueWithBool(true)->stringValue(), "1");

    const std::string description = KEValue::valueWithColor({})->description();
    EXPECT_EQ(description.rfind("<KEValue 0x", 0), 0u) << description;
    EXPECT_NE(description.find(" Color "), std::string::npos) << description;
}

} // namespace
