#include "Values/KEValueFormatter.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

KETypeInfoRef typeOf(KEValueType type, KEValueSubtype subtype = 0, KEValueRef autoSentinel = nullptr) {
    return KETypeInfo::typeInfoWithType(type, subtype, nullptr, nullptr, std::move(autoSentinel));
}

const KETypeInfoRef kFloat = typeOf(KEValueType::Float);
const KETypeInfoRef kInteger = typeOf(KEValueType::Integer);

// The value's description for failure messages, "none" for no value.
std::string describe(const KEValueRef& value) {
    return value ? value->description() : "none";
}

TEST(KEValueFormatter, NumbersUseTheEngineTextWithTwoDecimalsBelowAThousandAndOneAbove) {
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},        {1000, "1000"},   {999.999, "1000"}, {0.004, "0"},      {-0.001, "0"},
        {1234.56, "1234.6"}, {-3.25, "-3.25"}, {0, "0"},          {12.345, "12.35"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEValueFormatter::stringFromNumber(c.number), c.text) << c.number;
        EXPECT_EQ(KEValueFormatter::stringFromNumber(c.number, *kFloat), c.text) << c.number;
    }
}

TEST(KEValueFormatter, AutoStandsForZeroInSizesAndForTheSentinelNumber) {
    const struct {
        KETypeInfoRef type;
        double number;
        const char* text;
    } cases[] = {
        {typeOf(KEValueType::Float, KEFloatSubtype::Size), 0, "Auto"},
        {typeOf(KEValueType::Vec2, KEFloatSubtype::Size), 0, "Auto"},
        {typeOf(KEValueType::Mat4, KEFloatSubtype::Size), 0, "Auto"},
        {typeOf(KEValueType::Integer, KEFloatSubtype::Size), 0, "0"}, // not a number type
        {typeOf(KEValueType::Float, KEFloatSubtype::Size), 3, "3"},
        {typeOf(KEValueType::Float, 0, KEValue::valueWithFloat(-1)), -1, "Auto"},
        {typeOf(KEValueType::Float, 0, KEValue::valueWithInteger(-1)), -1, "Auto"},
        {typeOf(KEValueType::Float, 0, KEValue::valueWithFloat(-1)), 0, "0"},
        {kFloat, 0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEValueFormatter::stringFromNumber(c.number, *c.type), c.text)
            << c.type->debugDescription();
    }
    // The plain form never says "Auto".
    EXPECT_EQ(KEValueFormatter::stringFromNumber(0), "0");
}

TEST(KEValueFormatter, ValueTextsByType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        KEValueRef value;
        KETypeInfoRef type;
        std::string text;
    } cases[] = {
        {KEValue::valueWithFloat(2.5), kFloat, "2.5"},
        {KEValue::valueWithFloat(0), typeOf(KEValueType::Float, KEFloatSubtype::Size), "Auto"},
        {KEValue::valueWithFloat(1.5), typeOf(KEValueType::Float, KEFloatSubtype::Duration), "1.5s"},
        {KEValue::valueWithFloat(45), typeOf(KEValueType::Float, KEFloatSubtype::Rotation), "45.0\u00B0"},
        {KEValue::valueWithFloat(12.3456), typeOf(KEValueType::Float, KEFloatSubtype::Angle), "12.3\u00B0"},
        {KEValue::valueWithFloatVec2({10, -2.5}), typeOf(KEValueType::Vec2), "X:10 Y:-2.5"},
        {KEValue::valueWithFloatVec2({0, 100}), typeOf(KEValueType::Vec2, KEFloatSubtype::Size), "W:0 H:100"},
        {KEValue::valueWithFloatVec3({1, 2, 0}), typeOf(KEValueType::Vec3), "X:1 Y:2"},
        {KEValue::valueWithFloatVec3({1, 2, 3}), typeOf(KEValueType::Vec3), "X:1 Y:2 Z:3"},
        {KEValue::valueWithFloatVec3({1, 2, 0}), typeOf(KEValueType::Vec3, KEFloatSubtype::Size),
         "W:1 H:2 D:Auto"},
        {KEValue::valueWithFloatVec3({1, 2, 0}), typeOf(KEValueType::Vec3, 0, KEValue::valueWithFloat(0)),
         "X:1 Y:2 Z:Auto"},
        {KEValue::valueWithFloatVec4({1, 0, 0, 0}), typeOf(KEValueType::Vec4, KEFloatSubtype::Color),
         "R:1 G:0"},
        {KEValue::valueWithFloatVec4({1, 0, 0.5, 0}), typeOf(KEValueType::Vec4, KEFloatSubtype::Color),
         "R:1 G:0 B:0.5"},
        {KEValue::valueWithFloatVec4({1, 0, 0, 1}), typeOf(KEValueType::Vec4, KEFloatSubtype::Color),
         "R:1 G:0 B:0 A:1"},
        {KEValue::valueWithFloatVec4({1, 2, 3, 4}), typeOf(KEValueType::Vec4, KEFloatSubtype::Size),
         "W:1 H:2 D:3 T:4"},
        {KEValue::valueWithFloatMat4({}), typeOf(KEValueType::Mat4), "mat4"},
        {KEValue::valueWithInteger(12345678901), kInteger, "12345678901"},
        {KEValue::valueWithInteger(-42), kInteger, "-42"},
        {KEValue::valueWithBool(true), typeOf(KEValueType::Bool), "1"},
        {KEValue::valueWithBool(false), typeOf(KEValueType::Bool), "0"},
        {KEValue::valueWithImage(nullptr, 7), typeOf(KEValueType::Image), "image(7)"},
        {KEValue::valueWithVideoPreviewImage(nullptr, 8), typeOf(KEValueType::Video), "video(8)"},
        {KEValue::valueWithSoundData(nullptr, 9), typeOf(KEValueType::Sound), "sound(9)"},
        {KEValue::valueWithModelData(nullptr, 1), typeOf(KEValueType::Model), "model"},
        {KEValue::valueWithString("hello"), typeOf(KEValueType::String), "hello"},
        {KEValue::emptyUnstructured(), typeOf(KEValueType::Unstructured), "unstructured..."},
        {KEValue::valueWithFloat(1), typeOf(static_cast<KEValueType>(42)), "??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEValueFormatter::stringFromValue(*c.value, *c.type), c.text) << c.type->debugDescription();
    }
    // A NaN counts as not 0: z is shown.
    const std::string withNaN = KEValueFormatter::stringFromValue(*KEValue::valueWithFloatVec3({1, 2, nan}),
                                                                  *typeOf(KEValueType::Vec3));
    EXPECT_EQ(withNaN.rfind("X:1 Y:2 Z:", 0), 0u) << withNaN;
}

TEST(KEValueFormatter, ComponentLabelsBySubtype) {
    const struct {
        KEValueSubtype subtype;
        std::array<std::string_view, 4> labels;
    } cases[] = {
        {KEFloatSubtype::Color, {"R", "G", "B", "A"}},  {KEFloatSubtype::Size, {"W", "H", "D", "T"}},
        {KEFloatSubtype::Plain, {"X", "Y", "Z", "W"}},  {KEFloatSubtype::Position, {"X", "Y", "Z", "W"}},
        {KEFloatSubtype::Anchor, {"X", "Y", "Z", "W"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEValueFormatter::labelTextsForFloatType(c.subtype), c.labels) << int(c.subtype);
    }
}

TEST(KEValueFormatter, FloatFieldsTakeArithmeticWithEitherDecimalSeparator) {
    KEValueFormatter formatter;
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"2*(3+4", 14},
        {"3+", 3},
        {"12*-", 12},
        {"(1+2)*(3", 9},
        {"7%3", 1},
        {"-7%3", -1},
        {"2*3%4", 2},
        {"10%3", 1},
        {"1,5", 1.5},
        {"1.5", 1.5},
        {"2^3", 8},
        {"pi", 3.141592653589793},
        {"e", 2.718281828459045},
        {"  4 ", 4},
        {"(1+2))", std::nullopt}, // more closing than opening: nothing is added, and it does not parse
        // Text that does not read as a number gives nothing (it is not sent as 0).
        {"+", std::nullopt},
        {"", std::nullopt},
        {"auto", std::nullopt},
        {"mod(7,3)", std::nullopt},
        {"abc", std::nullopt},
        {"1/0", std::nullopt},
        {"h", std::nullopt}, // no device constants yet
    };
    for (const auto& c : cases) {
        const KEValueRef value = formatter.valueFromString(c.text, *kFloat);
        if (!c.number) {
            EXPECT_EQ(value, nullptr) << '"' << c.text << "\" gave " << describe(value);
            continue;
        }
        ASSERT_NE(value, nullptr) << '"' << c.text << '"';
        EXPECT_EQ(value->type(), KEValueType::Float) << c.text;
        EXPECT_DOUBLE_EQ(value->floatValue(), *c.number) << '"' << c.text << '"';
    }
}

// Its parser is the main thread's: read elsewhere, an expression is refused and logged, and the text is
// read as typed.
TEST(KEValueFormatter, ExpressionsAreReadOnlyOnTheMainThread) {
    KEValueFormatter formatter;
    KELogCapture log;
    KEValueRef sum;
    KEValueRef plain;
    std::thread([&] {
        sum = formatter.valueFromString("1+2", *kFloat);
        plain = formatter.valueFromString("4.5", *kFloat);
    }).join();
    EXPECT_EQ(sum, nullptr) << describe(sum);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->floatValue(), 4.5);
    EXPECT_GE(log.count("Must be on main"), 1u);

    const KEValueRef onMain = formatter.valueFromString("1+2", *kFloat);
    ASSERT_NE(onMain, nullptr);
    EXPECT_EQ(onMain->floatValue(), 3);
}

TEST(KEValueFormatter, TheAutoSentinelReadsFromEmptyTextAndAutoInAnyCase) {
    KEValueFormatter formatter;
    const KETypeInfoRef withSentinel = typeOf(KEValueType::Float, 0, KEValue::valueWithFloat(-1));
    for (const char* text : {"", "auto", "AUTO", "Auto"}) {
        const KEValueRef value = formatter.valueFromString(text, *withSentinel);
        ASSERT_NE(value, nullptr) << text;
        EXPECT_EQ(value->floatValue(), -1) << text;
    }
    EXPECT_EQ(formatter.valueFromString("5", *withSentinel)->floatValue(), 5);
    EXPECT_EQ(formatter.numberFromString("autos", *withSentinel), std::nullopt);
    EXPECT_EQ(formatter.numberFromString("auto", *kFloat), std::nullopt);
}

TEST(KEValueFormatter, DeviceConstantsFollowTheLastDevice) {
    KEValueFormatter formatter;
    EXPECT_EQ(formatter.valueFromString("w", *kFloat), nullptr);
    formatter.updateDeviceConstants(375, 812, 3);
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"h", 812}, {"H", 812}, {"height", 812}, {"w", 375},     {"W", 375},   {"width", 375},
        {"s", 3},   {"S", 3},   {"scale", 3},    {"w/2", 187.5}, {"h-w", 437}, {"2*s", 6},
    };
    for (const auto& c : cases) {
        const KEValueRef value = formatter.valueFromString(c.text, *kFloat);
        ASSERT_NE(value, nullptr) << c.text;
        EXPECT_DOUBLE_EQ(value->floatValue(), c.number) << c.text;
    }
    formatter.updateDeviceConstants(1024, 768, 2);
    EXPECT_EQ(formatter.valueFromString("w", *kFloat)->floatValue(), 1024);
    // Names are case-sensitive, and no others are defined.
    EXPECT_EQ(formatter.valueFromString("Width", *kFloat), nullptr);
    // Each formatter has its own constants.
    KEValueFormatter other;
    EXPECT_EQ(other.valueFromString("w", *kFloat), nullptr);
}

TEST(KEValueFormatter, IntegersReadExactlyAndExpressionsTruncateTowardZero) {
    KEValueFormatter formatter;
    const struct {
        const char* text;
        std::optional<std::int64_t> integer;
    } cases[] = {
        {"10/4", 2},
        {"-10/4", -2},
        {"-2.7", -2},
        {"2*3", 6},
        {"12345678901", 12345678901},
        {"9007199254740993", 9007199254740993}, // beyond a double's exact integers
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {" 42 ", 42},
        {"+7", 7},
        {"1e30", std::numeric_limits<std::int64_t>::max()}, // saturates
        {"12abc", 12},                                      // its leading integer
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0/0", std::nullopt},
    };
    for (const auto& c : cases) {
        const KEValueRef value = formatter.valueFromString(c.text, *kInteger);
        if (!c.integer) {
            EXPECT_EQ(value, nullptr) << '"' << c.text << "\" gave " << describe(value);
            continue;
        }
        ASSERT_NE(value, nullptr) << c.text;
        EXPECT_EQ(value->type(), KEValueType::Integer);
        EXPECT_EQ(value->integerValue(), *c.integer) << '"' << c.text << '"';
    }
    // Shown and read back, a large integer keeps every digit.
    const std::string shown =
        KEValueFormatter::stringFromValue(*KEValue::valueWithInteger(12345678901), *kInteger);
    EXPECT_EQ(formatter.valueFromString(shown, *kInteger)->integerValue(), 12345678901);
    EXPECT_EQ(formatter.integerFromString("12345678901"), 12345678901);
    EXPECT_EQ(formatter.integerFromString("x"), std::nullopt);
}

TEST(KEValueFormatter, VectorTextsGiveAsManyComponentsAsTheyHoldNumbers) {
    KEValueFormatter formatter;
    const KETypeInfoRef vec2 = typeOf(KEValueType::Vec2);
    const struct {
        const char* text;
        KEValueRef value;
    } cases[] = {
        {"X:10 Y:-2.5", KEValue::valueWithFloatVec2({10, -2.5})},
        {"W:Auto H:100", KEValue::valueWithFloat(100)},
        {"5", KEValue::valueWithFloat(5)},
        {"1 2 3", KEValue::valueWithFloatVec3({1, 2, 3})},
        {"1,2,3,4,5", KEValue::valueWithFloatVec4({1, 2, 3, 4})},
        {"no numbers", nullptr},
        {"X:- Y:3", nullptr},                         // "-" is no number: nothing, rather than a 0
        {"2*3", KEValue::valueWithFloatVec2({2, 3})}, // no arithmetic in vectors: "*" only separates
    };
    for (const auto& c : cases) {
        const KEValueRef value = formatter.valueFromString(c.text, *vec2);
        EXPECT_TRUE(KEValue::isEqual(value, c.value)) << '"' << c.text << "\" gave " << describe(value);
    }
    // Vec3 and Vec4 ports read the same way.
    EXPECT_TRUE(KEValue::isEqual(formatter.valueFromString("1 2", *typeOf(KEValueType::Vec4)),
                                 KEValue::valueWithFloatVec2({1, 2})));
}

TEST(KEValueFormatter, BoolsStringsAndUntypeableTypes) {
    KEValueFormatter formatter;
    const KETypeInfoRef boolType = typeOf(KEValueType::Bool);
    const struct {
        const char* text;
        bool truth;
    } bools[] = {
        {"yes", true},    {"Y", true},    {"true", true}, {"T", true},   {"1", true},
        {"  -007", true}, {"+9", true},   {"0", false},   {"no", false}, {"false", false},
        {"", false},      {"000", false}, {"x1", false},
    };
    for (const auto& c : bools) {
        const KEValueRef value = formatter.valueFromString(c.text, *boolType);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->boolValue(), c.truth) << '"' << c.text << '"';
    }
    EXPECT_EQ(formatter.valueFromString("2+2", *typeOf(KEValueType::String))->stringValue(), "2+2");
    for (KEValueType type : {KEValueType::Mat4, KEValueType::Image, KEValueType::Video, KEValueType::Sound,
                             KEValueType::Model, KEValueType::Path, KEValueType::Unstructured}) {
        EXPECT_EQ(formatter.valueFromString("1", *typeOf(type)), nullptr) << int(type);
    }
}

TEST(KEValueFormatter, AnglesAndDurationsReadTheirOwnTextAndPlainNumbers) {
    KEValueFormatter formatter;
    const KETypeInfoRef angle = typeOf(KEValueType::Float, KEFloatSubtype::Angle);
    const KETypeInfoRef rotation = typeOf(KEValueType::Float, KEFloatSubtype::Rotation);
    const KETypeInfoRef duration = typeOf(KEValueType::Float, KEFloatSubtype::Duration);
    const struct {
        KETypeInfoRef type;
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {angle, "45", 45},
        {angle, "90\u00B0", 90},
        {angle, "45+45", 90},
        {rotation, "45", 45},
        {rotation, "45.0\u00B0", std::nullopt}, // a rotation reads as a plain number: the sign is in the way
        {duration, "1.5s", 1.5},
        {duration, "2", 2},
        {duration, "0,5", 0.5},
        {duration, "soon", std::nullopt},
        // Only finite numbers, as in every number field.
        {duration, "\u221Es", std::nullopt},
        {duration, "-\u221Es", std::nullopt},
        {duration, "NaNs", std::nullopt},
        {angle, "\u221E\u00B0", std::nullopt},
        {angle, "-\u221E\u00B0", std::nullopt},
        {angle, "NaN\u00B0", std::nullopt},
    };
    for (const auto& c : cases) {
        const KEValueRef value = formatter.valueFromString(c.text, *c.type);
        if (!c.number) {
            EXPECT_EQ(value, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(value, nullptr) << c.text;
        EXPECT_DOUBLE_EQ(value->floatValue(), *c.number) << c.text;
    }
    // What the formatters write, they read back.
    EXPECT_EQ(formatter.angleFromString(KEValueFormatter::stringFromAngle(12.5)), 12.5);
    EXPECT_EQ(formatter.durationFromString(KEValueFormatter::stringFromDuration(1.25)), 1.25);
    EXPECT_EQ(KEValueFormatter::stringFromPercent(0.5), "50%");
    EXPECT_EQ(formatter.percentFromString("50%"), 0.5);
    EXPECT_EQ(formatter.percentFromString("12.5%"), 0.125);
}

TEST(KEValueFormatter, PreProcessingGivesTheResultAsAPlainNumberOrTheTextAsTyped) {
    KEValueFormatter formatter;
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"2*(3+4", "14"}, {"1,5", "1.5"}, {"1/3", "0.3333333333"}, {"abc", "abc"},
        {"12+", "12"},    {"", ""},       {"1.5s", "1.5s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.preProcessNumericString(c.text), c.result) << c.text;
    }
}

TEST(KEValueFormatter, ItBecomesTheModelsValueText) {
    KEValueFormatter formatter;
    EXPECT_EQ(KEValue::valueWithInteger(12345678901)->stringValue(), "12345678901");
    EXPECT_EQ(KEValue::valueWithFloatVec4({1, 0, 0, 0})->stringValue().substr(0, 2), "X:");
}

// Texts and readings must not change with the process locale (Qt sets it from the environment). Skipped
// where no comma-decimal locale is installed.
TEST(KEValueFormatter, NumbersFormatAndReadTheSameUnderACommaDecimalLocale) {
    const auto sample = [] {
        KEValueFormatter formatter;
        std::vector<std::string> texts{
            KEValueFormatter::stringFromNumber(2.5),
            KEValueFormatter::stringFromValue(*KEValue::valueWithFloatVec2({1.25, -1234.5}),
                                              *typeOf(KEValueType::Vec2)),
            KEValueFormatter::stringFromDuration(1.5),
            KEValueFormatter::stringFromAngle(12.5),
            KEValueFormatter::stringFromPercent(0.125),
            KEValueFormatter::stringFromInteger(12345678901),
            formatter.preProcessNumericString("1/4"),
        };
        for (const char* typed : {"1.5", "1,5", "2.5*2", "X:1.5 Y:2.25"}) {
            const KEValueRef value = formatter.valueFromString(typed, *typeOf(KEValueType::Vec2));
            texts.push_back(value ? KEValueFormatter::stringFromValue(*value, *typeOf(value->type()))
                                  : "none");
        }
        return texts;
    };
    const std::vector<std::string> underC = sample();

    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* installed = nullptr;
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, candidate) != nullptr) {
            installed = candidate;
            break;
        }
    }
    if (installed == nullptr) {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    const std::locale previousGlobal = std::locale::global(std::locale(installed));
    char check[16];
    std::snprintf(check, sizeof check, "%.2f", 2.5);
    const std::vector<std::string> underComma = sample();
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_STREQ(check, "2,50") << installed << " is not a comma-decimal locale";
    EXPECT_EQ(underComma, underC);
    EXPECT_EQ(underC[0], "2.5");
    EXPECT_EQ(underC[6], "0.25");
}

} // namespace
