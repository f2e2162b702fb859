#include "Base/value.h"

#include "Base/path.h"
#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

constexpr long long kMax = std::numeric_limits<long long>::max();
constexpr long long kMin = std::numeric_limits<long long>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal as the same double, NaN included (EXPECT_DOUBLE_EQ tolerates ulps, which would hide a wrong
// rounding).
bool sameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

FloatMat4 matrixFilledWith(double number) {
    FloatMat4 matrix;
    for (auto& group : matrix.m) {
        for (double& element : group) {
            element = number;
        }
    }
    return matrix;
}

Path twoPointPath() {
    return PathBuilder().moveTo({0.0, 0.0}).lineTo({1.0, 2.0}).build();
}

// ---- Shape

static_assert(sizeof(Value) <= 40, "a Value is a tag plus room for a FloatVec4");
static_assert(KelvoType<double>() == TypeFloat);
static_assert(KelvoType<FloatVec2>() == TypeVec2);
static_assert(KelvoType<FloatVec3>() == TypeVec3);
static_assert(KelvoType<FloatVec4>() == TypeVec4);
static_assert(KelvoType<FloatMat4>() == TypeMat4);
static_assert(KelvoType<bool>() == TypeBoolean);
static_assert(KelvoType<long long>() == TypeInt);
static_assert(KelvoType<unsigned long long>() == TypeImage);
static_assert(KelvoType<Path>() == TypePath);
static_assert(KelvoType<std::string>() == TypeString);
static_assert(KelvoType<Unstructured>() == TypeUnstructured);
// A pointer that is not a C text must not become a boolean.
static_assert(!std::is_constructible_v<Value, const int*>);
static_assert(std::is_constructible_v<Value, char*>);

TEST(Value, ConstructorsMakeTheNamedType) {
    char mutableText[] = "abc";
    const struct {
        const char* name;
        Value value;
        Type type;
    } cases[] = {
        {"default", Value(), TypeFloat},
        {"double", Value(1.5), TypeFloat},
        {"long long", Value(3LL), TypeInt},
        {"bool", Value(true), TypeBoolean},
        {"vec2", Value(FloatVec2{1, 2}), TypeVec2},
        {"vec3", Value(FloatVec3{1, 2, 3}), TypeVec3},
        {"vec4", Value(FloatVec4{1, 2, 3, 4}), TypeVec4},
        {"mat4", Value(FloatMat4Identity), TypeMat4},
        {"std::string", Value(std::string("x")), TypeString},
        {"C text", Value("x"), TypeString},
        {"mutable C text", Value(mutableText), TypeString},
        {"path", Value(twoPointPath()), TypePath},
        {"shared path", Value(Path::EmptyPath()), TypePath},
        {"null shared path", Value(std::shared_ptr<const Path>()), TypePath},
        {"tree", Value(Unstructured(1LL)), TypeUnstructured},
        {"Image", Value::Image(1), TypeImage},
        {"Video", Value::Video(1), TypeVideo},
        {"Sound", Value::Sound(1), TypeSound},
        {"Model", Value::Model(1), TypeModel},
        {"id and image", Value(1, TypeImage), TypeImage},
        {"id and video", Value(1, TypeVideo), TypeVideo},
        {"id and sound", Value(1, TypeSound), TypeSound},
        {"id and model", Value(1, TypeModel), TypeModel},
        {"id and a non-media type", Value(1, TypeInt), TypeImage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.type(), c.type) << c.name;
    }
    EXPECT_EQ(Value(mutableText), Value("abc"));
    EXPECT_EQ(static_cast<double>(Value()), 0.0);
    EXPECT_EQ(Value(std::shared_ptr<const Path>()), Value(Path()));
}

TEST(Value, CopiesShareTheirPayload) {
    const Value matrix(FloatMat4Identity);
    const Value matrixCopy = matrix; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(matrix.asFloatMat4(), matrixCopy.asFloatMat4());
    EXPECT_NE(Value(FloatMat4Identity).asFloatMat4(), matrix.asFloatMat4());
    EXPECT_EQ(Value(1.0).asFloatMat4(), nullptr);

    const Value tree(Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured("x")}));
    const Value treeCopy = tree; // NOLINT(performance-unnecessary-copy-initialization)
    ASSERT_NE(tree.asTree(), nullptr);
    EXPECT_EQ(tree.asTree(), treeCopy.asTree());
    EXPECT_EQ(*tree.asTree(), tree.asUnstructured());
    EXPECT_EQ(Value(FloatVec2{1, 2}).asTree(), nullptr);

    auto path = std::make_shared<const Path>(twoPointPath());
    const Value shared(path);
    EXPECT_EQ(path.use_count(), 2);
    const Value sharedCopy = shared; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(path.use_count(), 3);
}

TEST(Value, MovedFromValuesReadAsEmptyPayloads) {
    Value text("abc");
    Value matrix(FloatMat4Identity);
    Value path(twoPointPath());
    Value tree(Unstructured("s"));
    const Value kept[] = {std::move(text), std::move(matrix), std::move(path), std::move(tree)};
    EXPECT_EQ(kept[0], Value("abc"));
    // A moved-from Value is only read here to show that reading it is harmless.
    EXPECT_EQ(to_string(text), "");            // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(static_cast<bool>(text), false); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(to_string(matrix), "");          // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(static_cast<FloatMat4>(matrix).m[0][0], 1.0);
    EXPECT_EQ(to_string(path), "Empty Path");   // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(static_cast<long long>(path), 0); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(to_string(tree), "unstructured"); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(tree.asUnstructured(), Unstructured::Undefined());
}

// ---- Number texts

struct NumberTextCase {
    const char* text;
    long long integer;
    double number;
};

TEST(Value, StringToNumber) {
    const std::string longDigits(400, '9');
    const std::string tinyDecimal = "0." + std::string(400, '0') + "1";
    const NumberTextCase cases[] = {
        {"12", 12, 12.0},
        {" 12", 12, 12.0},
        {"\t\n\v\f\r 7", 7, 7.0},
        {"12 ", 1, 1.0}, // anything after the number, a blank included, spoils it
        {"12abc", 1, 1.0},
        {"abc", 1, 1.0},
        {"-2.7", -2, -2.7},
        {"2.7", 2, 2.7},
        {"+5", 5, 5.0},
        {"+-5", 1, 1.0},
        {"--5", 1, 1.0},
        {"- 5", 1, 1.0},
        {"1e3", 1000, 1000.0},
        {"1E+3", 1000, 1000.0},
        {"2.5e-1", 0, 0.25},
        {"5e", 1, 1.0},
        {"5e+", 1, 1.0},
        {"1.", 1, 1.0},
        {".5", 0, 0.5},
        {".", 1, 1.0},
        {"1,5", 1, 1.0}, // a comma is never a decimal point
        {"0x10", 16, 16.0},
        {"0X1f", 31, 31.0},
        {"-0x10", -16, -16.0},
        {"0x1.8p1", 3, 3.0},
        {"0x.8", 0, 0.5},
        {"0x1P-2", 0, 0.25},
        {"0x", 1, 1.0},
        {"0x.", 1, 1.0},
        {"0xg", 1, 1.0},
        {"0x-5", 1, 1.0},
        {"0xinf", 1, 1.0},
        {"0x1p", 1, 1.0},
        {"", 0, 0.0},
        {"  ", 1, 1.0},
        {"inf", kMax, kInf},
        {"-Infinity", kMin, -kInf},
        {"INFINITY", kMax, kInf},
        {"infinit", 1, 1.0},
        {"nan", 0, kNaN},
        {"NaN", 0, kNaN},
        {"-nAn", 0, kNaN},
        {"1e400", kMax, kInf},
        {"-1e400", kMin, -kInf},
        {"1e-400", 0, 0.0},
        {"1e-310", 0, 1e-310},
        {"0.0001e400", kMax, kInf},
        {"1e99999999999999999999999", kMax, kInf},
        {"1e-99999999999999999999999", 0, 0.0},
        {"0x1p99999", kMax, kInf},
        {"0x1p-99999", 0, 0.0},
        {longDigits.c_str(), kMax, kInf},
        {tinyDecimal.c_str(), 0, 0.0},
        {"9.3e18", kMax, 9.3e18},
        {"-9.3e18", kMin, -9.3e18},
        {"9223372036854775807", kMax, 9223372036854775807.0},
    };
    for (const auto& c : cases) {
        const Value value{std::string(c.text)};
        EXPECT_EQ(static_cast<long long>(value), c.integer) << '"' << c.text << '"';
        EXPECT_PRED2(sameDouble, static_cast<double>(value), c.number) << '"' << c.text << '"';
    }
}

TEST(Value, StringTruthIsNonEmptiness) {
    EXPECT_TRUE(static_cast<bool>(Value("0")));
    EXPECT_TRUE(static_cast<bool>(Value(" ")));
    EXPECT_FALSE(static_cast<bool>(Value("")));
}

// Any text the C library's strtod reads whole (in the C locale) must read the same; any other text
// gives 1 (0 when empty). Random texts over the characters that matter.
TEST(Value, StringToNumberAgreesWithTheCLibrary) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const char alphabet[] = " \t+-0123456789.eExXpPabcfinINtyAN";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    std::uniform_int_distribution<std::size_t> letter(0, sizeof alphabet - 2);
    int numbers = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) {
            text += alphabet[letter(random)];
        }
        char* end = nullptr;
        const double expected = std::strtod(text.c_str(), &end);
        const bool whole = end != text.c_str() && *end == '\0';
        const double got = static_cast<double>(Value(text));
        if (text.empty()) {
            EXPECT_EQ(got, 0.0);
        } else if (whole) {
            ++numbers;
            ASSERT_PRED2(sameDouble, got, expected) << '"' << text << '"';
            if (std::isnan(expected)) {
                ASSERT_EQ(std::signbit(got), std::signbit(expected)) << '"' << text << '"';
            }
        } else {
            ASSERT_EQ(got, 1.0) << '"' << text << '"';
        }
    }
    EXPECT_GT(numbers, 1000); // the alphabet does produce number texts
}

TEST(Value, FloatToIntegerSaturates) {
    const struct {
        double number;
        long long integer;
    } cases[] = {
        {2.7, 2},
        {-2.7, -2},
        {-0.0, 0},
        {kNaN, 0},
        {-kNaN, 0},
        {kInf, kMax},
        {-kInf, kMin},
        {1e19, kMax},
        {-1e19, kMin},
        {9223372036854775808.0, kMax}, // 2^63, one past the largest int64
        {-9223372036854775808.0, kMin},
        {9223372036854774784.0, 9223372036854774784LL}, // the largest double below 2^63
    };
    for (const auto& c : cases) {
        const Value sources[] = {
            Value(c.number),
            Value(FloatVec2{c.number, 0.0}),
            Value(FloatVec3{c.number, 0.0, 0.0}),
            Value(FloatVec4{c.number, 0.0, 0.0, 0.0}),
            Value(Unstructured(c.number)),
        };
        for (const Value& source : sources) {
            EXPECT_EQ(static_cast<long long>(source), c.integer)
                << c.number << " held as " << int(source.type());
            EXPECT_EQ(source.asType(TypeInt), Value(c.integer)) << c.number;
        }
    }
}

// ---- Display text

TEST(Value, NumberDisplayText) {
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {-0.004, "0"},
        {-0.001, "0"},
        {-0.005, "-0.01"},
        {-0.5, "-0.5"},
        {3.0, "3"},
        {0.5, "0.5"},
        {2.5, "2.5"},
        {12.25, "12.25"},
        {0.123, "0.12"},
        {0.125, "0.12"}, // an exact tie rounds to even, as the C library's fixed format does
        {0.375, "0.38"},
        {100.10, "100.1"},
        {999.99, "999.99"},
        {999.999, "1000"},
        {1000.0, "1000"},
        {1000.04, "1000"},
        {1234.56, "1234.6"},
        {-1234.5, "-1234.5"},
        {10.0, "10"},
        {1e15, "1000000000000000"},
        {kNaN, "nan"},
        {-kNaN, "-nan"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_string(Value(c.number)), c.text) << c.number;
    }
    // The largest doubles are written out in full, never cut.
    EXPECT_EQ(to_string(Value(1e300)).size(), 301u);
    EXPECT_EQ(to_string(Value(-std::numeric_limits<double>::max())).size(), 310u);
}

// The number display text against the C library's own "%.1f" / "%.2f" in the C locale.
TEST(Value, NumberDisplayTextMatchesTheFixedFormat) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> exponent(-12, 20);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        const double number = mantissa(random) * std::pow(10.0, exponent(random));
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, std::fabs(number) >= 1000.0 ? "%.1f" : "%.2f", number);
        std::string expected = buffer;
        if (expected.find('.') != std::string::npos) {
            expected.erase(expected.find_last_not_of('0') + 1);
            if (expected.back() == '.') {
                expected.pop_back();
            }
        }
        if (expected == "-0") {
            expected = "0";
        }
        ASSERT_EQ(to_string(Value(number)), expected) << number;
    }
}

TEST(Value, DisplayTextByKind) {
    Unstructured::Map map;
    map["a"] = Unstructured(1LL);
    const struct {
        const char* name;
        Value value;
        const char* toString;
        const char* conversion; // the conversion to std::string
    } cases[] = {
        {"int", Value(-42LL), "-42", "-42"},
        {"int min", Value(kMin), "-9223372036854775808", "-9223372036854775808"},
        {"float", Value(1.5), "1.5", "1.5"},
        {"vec2", Value(FloatVec2{1.0, 2.5}), "1, 2.5", "1, 2.5"},
        {"vec3", Value(FloatVec3{-0.0, 0.125, 1000.25}), "0, 0.12, 1000.2", "0, 0.12, 1000.2"},
        {"vec4", Value(FloatVec4{0.0, 0.0, 0.0, 1.0}), "0, 0, 0, 1", "0, 0, 0, 1"},
        {"identity", Value(FloatMat4Identity), "1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n",
         "1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n"},
        {"true", Value(true), "1", "1"},
        {"false", Value(false), "0", "0"},
        {"image", Value::Image(42), "42", "42"},
        {"model id max", Value::Model(18446744073709551615ULL), "18446744073709551615",
         "18446744073709551615"},
        {"empty path", Value(Path()), "Empty Path", "Empty Path"},
        {"path", Value(twoPointPath()), "Path", "Path"},
        {"map tree", Value(Unstructured(map)), "unstructured", "??"},
        {"undefined tree", Value(Unstructured()), "unstructured", "??"},
        {"string tree", Value(Unstructured("abc")), "abc", "abc"},
        {"string", Value("h\xc3\xa9llo"), "h\xc3\xa9llo", "h\xc3\xa9llo"},
        {"empty string", Value(""), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_string(c.value), c.toString) << c.name;
        EXPECT_EQ(static_cast<std::string>(c.value), c.conversion) << c.name;
        std::ostringstream stream;
        stream << c.value;
        EXPECT_EQ(stream.str(), c.toString) << c.name;
    }
}

// Qt and others set the process locale from the environment; a comma-decimal locale must change
// nothing. Skipped where no such locale is installed.
TEST(Value, NumberTextsIgnoreTheProcessLocale) {
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8", "fr_FR.utf8",
                                "nl_NL.UTF-8", "ru_RU.UTF-8", "de_DE",       "fr_FR"};
    std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* installed = nullptr;
    for (const char* candidate : candidates) {
        if (std::setlocale(LC_ALL, candidate) != nullptr) {
            installed = candidate;
            break;
        }
    }
    if (installed == nullptr) {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    char check[16];
    std::snprintf(check, sizeof check, "%.2f", 2.5);
    const std::locale previousGlobal = std::locale::global(std::locale(installed));

    const std::string displayed = to_string(Value(2.5));
    const std::string vector = to_string(Value(FloatVec2{1.25, -1234.5}));
    const double parsed = static_cast<double>(Value("2.5"));
    const double commaParsed = static_cast<double>(Value("2,5"));
    const long long hex = static_cast<long long>(Value(" 0x1.8p1"));

    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_STREQ(check, "2,50") << installed << " is not a comma-decimal locale";
    EXPECT_EQ(displayed, "2.5");
    EXPECT_EQ(vector, "1.25, -1234.5");
    EXPECT_EQ(parsed, 2.5);
    EXPECT_EQ(commaParsed, 1.0);
    EXPECT_EQ(hex, 3);
}

// ---- Conversions

TEST(Value, ScalarConversions) {
    Unstructured::Map emptyMap;
    const struct {
        const char* name;
        Value value;
        long long integer;
        double number;
        bool truth;
        unsigned long long id;
    } cases[] = {
        {"int", Value(-3LL), -3, -3.0, true, 0},
        {"int 0", Value(0LL), 0, 0.0, false, 0},
        {"float NaN", Value(kNaN), 0, kNaN, true, 0},
        {"float -0", Value(-0.0), 0, -0.0, false, 0},
        {"vec2 (0, NaN)", Value(FloatVec2{0.0, kNaN}), 0, 0.0, true, 0},
        {"vec3 zeros", Value(FloatVec3{}), 0, 0.0, false, 0},
        {"vec4 (0, 0, 0, 1)", Value(FloatVec4{0, 0, 0, 1}), 0, 0.0, true, 0},
        {"vec4 x", Value(FloatVec4{-2.5, 0, 0, 0}), -2, -2.5, true, 0},
        {"mat4", Value(FloatMat4Identity), 0, 0.0, false, 0},
        {"true", Value(true), 1, 1.0, true, 0},
        {"false", Value(false), 0, 0.0, false, 0},
        {"image 5", Value::Image(5), 1, 1.0, true, 5},
        {"video 5", Value::Video(5), 1, 1.0, true, 5},
        {"sound 0", Value::Sound(0), 0, 0.0, false, 0},
        {"model 9", Value::Model(9), 1, 1.0, true, 9},
        {"empty path", Value(Path()), 0, 0.0, false, 0},
        {"path", Value(twoPointPath()), 1, 1.0, true, 0},
        {"tree float", Value(Unstructured(2.5)), 2, 2.5, true, 2},
        {"tree integer", Value(Unstructured(-1LL)), -1, -1.0, true, 18446744073709551615ULL},
        {"tree id", Value(Unstructured(7ULL)), 0, 0.0, true, 7},
        {"tree string", Value(Unstructured("3")), 0, 0.0, true, 0},
        {"tree empty map", Value(Unstructured(emptyMap)), 0, 0.0, true, 0},
        {"tree undefined", Value(Unstructured()), 0, 0.0, false, 0},
        {"string", Value("3.9"), 3, 3.9, true, 0},
        {"int 5 is no id", Value(5LL), 5, 5.0, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<long long>(c.value), c.integer) << c.name;
        EXPECT_PRED2(sameDouble, static_cast<double>(c.value), c.number) << c.name;
        EXPECT_EQ(static_cast<bool>(c.value), c.truth) << c.name;
        EXPECT_EQ(static_cast<unsigned long long>(c.value), c.id) << c.name;
    }
}

TEST(Value, VectorConversions) {
    Unstructured::Map xy;
    xy["X"] = Unstructured(1LL);
    xy["Y"] = Unstructured(2.0);
    const struct {
        const char* name;
        Value value;
        FloatVec2 v2;
        FloatVec3 v3;
        FloatVec4 v4;
    } cases[] = {
        {"int", Value(3LL), {3, 3}, {3, 3, 3}, {3, 3, 3, 3}},
        {"float", Value(0.5), {0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}},
        {"vec2", Value(FloatVec2{1, 2}), {1, 2}, {1, 2, 0}, {1, 2, 0, 0}},
        {"vec3", Value(FloatVec3{1, 2, 3}), {1, 2}, {1, 2, 3}, {1, 2, 3, 0}},
        {"vec4", Value(FloatVec4{1, 2, 3, 4}), {1, 2}, {1, 2, 3}, {1, 2, 3, 4}},
        {"mat4", Value(FloatMat4Identity), {}, {}, {}},
        {"true", Value(true), {1, 1}, {1, 1, 1}, {1, 1, 1, 1}},
        {"false", Value(false), {}, {}, {}},
        {"image", Value::Image(3), {}, {}, {}},
        {"path", Value(twoPointPath()), {}, {}, {}},
        {"tree map", Value(Unstructured(xy)), {1, 2}, {1, 2, 0}, {1, 2, 0, 0}},
        {"tree float", Value(Unstructured(2.0)), {2, 2}, {2, 2, 2}, {2, 2, 2, 2}},
        {"string", Value("5"), {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<FloatVec2>(c.value), c.v2) << c.name;
        EXPECT_EQ(static_cast<FloatVec3>(c.value), c.v3) << c.name;
        EXPECT_EQ(static_cast<FloatVec4>(c.value), c.v4) << c.name;
    }
}

TEST(Value, MatrixAndPathConversions) {
    const FloatMat4 filled = matrixFilledWith(2.0);
    const FloatMat4 fromMatrix = static_cast<FloatMat4>(Value(filled));
    EXPECT_EQ(std::memcmp(&fromMatrix, &filled, sizeof filled), 0);
    for (const Value& other : {Value(1.0), Value(FloatVec4{1, 2, 3, 4}), Value("x"), Value(twoPointPath())}) {
        const FloatMat4 converted = static_cast<FloatMat4>(other);
        EXPECT_EQ(std::memcmp(&converted, &FloatMat4Identity, sizeof converted), 0) << to_string(other);
    }

    EXPECT_EQ(static_cast<Path>(Value(twoPointPath())), twoPointPath());
    for (const Value& other : {Value(1.0), Value("x"), Value(FloatMat4Identity), Value::Image(1)}) {
        EXPECT_TRUE(static_cast<Path>(other).elements.empty()) << to_string(other);
    }
}

// ---- Equality

TEST(Value, Equality) {
    const FloatMat4 withNaN = matrixFilledWith(kNaN);
    FloatMat4 withNegativeZero = FloatMat4Identity;
    withNegativeZero.m[0][1] = -0.0;
    const Value sharedMatrix(FloatMat4Identity);
    const Value sharedText("abc");
    Unstructured::Map a;
    a["k"] = Unstructured(1LL);
    Unstructured::Map b;
    b["k"] = Unstructured(1.0);

    const struct {
        const char* name;
        Value left;
        Value right;
        bool equal;
    } cases[] = {
        {"default and float 0", Value(), Value(0.0), true},
        {"float 0 and int 0", Value(0.0), Value(0LL), false},
        {"float 1 and int 1", Value(1.0), Value(1LL), false},
        {"true and int 1", Value(true), Value(1LL), false},
        {"0 and -0", Value(0.0), Value(-0.0), true},
        {"NaN", Value(kNaN), Value(kNaN), false},
        {"vec2 signed zero", Value(FloatVec2{0.0, -0.0}), Value(FloatVec2{-0.0, 0.0}), true},
        {"vec3 with NaN", Value(FloatVec3{1, kNaN, 0}), Value(FloatVec3{1, kNaN, 0}), false},
        {"vec4 differing in w", Value(FloatVec4{1, 2, 3, 4}), Value(FloatVec4{1, 2, 3, 5}), false},
        {"vec2 and vec3", Value(FloatVec2{}), Value(FloatVec3{}), false},
        {"image 5 and image 5", Value::Image(5), Value::Image(5), true},
        {"image 5 and video 5", Value::Image(5), Value::Video(5), false},
        {"image 5 and int 5", Value::Image(5), Value(5LL), false},
        {"sound 5 and model 5", Value::Sound(5), Value::Model(5), false},
        {"matrices made apart", Value(FloatMat4Identity), Value(FloatMat4Identity), true},
        {"matrices with NaN bits", Value(withNaN), Value(withNaN), true},
        {"matrices differing in a zero's sign", Value(FloatMat4Identity), Value(withNegativeZero), false},
        {"one shared matrix", sharedMatrix, sharedMatrix, true},
        {"texts made apart", Value("abc"), Value(std::string("abc")), true},
        {"one shared text", sharedText, sharedText, true},
        {"texts differing", Value("abc"), Value("abd"), false},
        {"text with a NUL", Value(std::string("a\0b", 3)), Value(std::string("a\0c", 3)), false},
        {"text 1 and int 1", Value("1"), Value(1LL), false},
        {"paths made apart", Value(twoPointPath()), Value(twoPointPath()), true},
        {"empty paths", Value(Path()), Value(Path::EmptyPath()), true},
        {"path and empty path", Value(twoPointPath()), Value(Path()), false},
        {"trees made apart", Value(Unstructured(a)), Value(Unstructured(a)), true},
        {"trees integer and float", Value(Unstructured(a)), Value(Unstructured(b)), false},
        {"tree string and string", Value(Unstructured("x")), Value("x"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;
        EXPECT_EQ(c.right == c.left, c.equal) << c.name;
        EXPECT_EQ(c.left != c.right, !c.equal) << c.name;
    }
}

// Bit for bit: what a writer compares a stored value with its default by, so that a value that computes
// differently is never taken for the default.
TEST(Value, IdenticalIsBitForBit) {
    const double otherNaN = std::copysign(kNaN, -1.0);
    const struct {
        const char* name;
        Value left;
        Value right;
        bool identical;
    } cases[] = {
        {"0 and 0", Value(0.0), Value(0.0), true},
        {"0 and -0", Value(0.0), Value(-0.0), false},
        {"NaN and the same NaN", Value(kNaN), Value(kNaN), true},
        {"NaNs of other signs", Value(kNaN), Value(otherNaN), false},
        {"float 0 and int 0", Value(0.0), Value(0LL), false},
        {"vec2 signed zero", Value(FloatVec2{0.0, -0.0}), Value(FloatVec2{0.0, 0.0}), false},
        {"vec3 with NaN", Value(FloatVec3{1, kNaN, 0}), Value(FloatVec3{1, kNaN, 0}), true},
        {"vec4 signed zero in w", Value(FloatVec4{0, 0, 0, -0.0}), Value(FloatVec4{}), false},
        {"vec4 alike", Value(FloatVec4{1, 2, 3, 4}), Value(FloatVec4{1, 2, 3, 4}), true},
        {"ints", Value(3LL), Value(3LL), true},
        {"texts", Value("abc"), Value(std::string("abc")), true},
        {"texts differing", Value("abc"), Value("abd"), false},
        {"images", Value::Image(5), Value::Image(5), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left.isIdenticalTo(c.right), c.identical) << c.name;
        EXPECT_EQ(c.right.isIdenticalTo(c.left), c.identical) << c.name;
    }
}

// ---- Defaults, predicates

TEST(Value, DefaultValues) {
    const struct {
        Type type;
        std::uint8_t subtype;
        Value expected;
    } cases[] = {
        {TypeFloat, 0, Value(0.0)},
        {TypeVec2, 0, Value(FloatVec2{0, 0})},
        {TypeVec3, 0, Value(FloatVec3{0, 0, 0})},
        {TypeVec4, 0, Value(FloatVec4{0, 0, 0, 0})},
        {TypeVec4, SubtypeColor, Value(FloatVec4{0, 0, 0, 1})},
        {TypeMat4, 0, Value(FloatMat4Identity)},
        {TypeBoolean, 0, Value(false)},
        {TypeBoolean, SubtypePulse, Value(false)},
        {TypeInt, 0, Value(0LL)},
        {TypeImage, 0, Value::Image(0)},
        {TypeVideo, 0, Value::Video(0)},
        {TypeSound, 0, Value::Sound(0)},
        {TypeModel, 0, Value::Model(0)},
        {TypePath, 0, Value(Path())},
        {TypeString, 0, Value("")},
        {TypeUnstructured, 0, Value(Unstructured::Undefined())},
        {TypeUnstructured, SubtypeLayer, Value(Unstructured::Undefined())},
        {TypeCount, 0, Value()},
        {255, 4, Value()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Value::defaultValue(c.type, c.subtype), c.expected) << int(c.type) << "/" << int(c.subtype);
        if (c.type < TypeCount) {
            EXPECT_EQ(Value::defaultValue(c.type, c.subtype).type(), c.type);
        }
        if (c.subtype == 0) {
            EXPECT_EQ(Value::defaultValue(c.type), c.expected) << int(c.type);
        }
    }
}

TEST(Value, TypePredicates) {
    // Rows by Type number; the last two are no Type.
    const struct {
        Type type;
        bool resource;
        bool copiesAcrossDeletedConnections;
    } cases[] = {
        {TypeFloat, false, true}, {TypeVec2, false, true},          {TypeVec3, false, true},
        {TypeVec4, false, true},  {TypeMat4, false, true},          {TypeBoolean, false, true},
        {TypeInt, false, true},   {TypeImage, true, true},          {TypeVideo, true, true},
        {TypeSound, true, true},  {TypePath, false, false},         {TypeString, false, true},
        {TypeModel, true, false}, {TypeUnstructured, false, false}, {14, false, false},
        {255, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typeIsResource(c.type), c.resource) << int(c.type);
        EXPECT_EQ(typeShouldCopyAcrossDeletedConnections(c.type), c.copiesAcrossDeletedConnections)
            << int(c.type);
    }
}

// ---- Clamping and loops

TEST(Value, CastValueToTypeClampsOnlyFloatPorts) {
    TypeInfo floatPort;
    floatPort.type = TypeFloat;
    floatPort.minimumValue = Value(0.0);
    floatPort.maximumValue = Value(10LL); // bounds are returned as stored, not converted
    TypeInfo intPort = floatPort;
    intPort.type = TypeInt;
    intPort.minimumValue = Value(0LL);
    TypeInfo colorPort = floatPort;
    colorPort.type = TypeVec4;
    colorPort.subtype = SubtypeColor;
    TypeInfo unbounded;

    enum Choice { Itself, Minimum, Maximum };
    const Value minusOne(-1.0);
    const struct {
        const char* name;
        Value value;
        const TypeInfo& typeInfo;
        Choice choice;
    } cases[] = {
        {"below the minimum", minusOne, floatPort, Minimum},
        {"equal to the minimum", Value(0.0), floatPort, Itself},
        {"inside", Value(5.0), floatPort, Itself},
        {"equal to the maximum", Value(10.0), floatPort, Itself},
        {"above the maximum", Value(10.5), floatPort, Maximum},
        {"NaN", Value(kNaN), floatPort, Itself},
        {"-inf", Value(-kInf), floatPort, Minimum},
        {"int value below on a float port", Value(-5LL), floatPort, Minimum},
        {"text above on a float port", Value("11"), floatPort, Maximum},
        {"int port", Value(-5LL), intPort, Itself},
        {"colour port", Value(FloatVec4{-1, -1, -1, -1}), colorPort, Itself},
        {"float port without bounds", Value(-1e300), unbounded, Itself},
    };
    for (const auto& c : cases) {
        const Value& chosen = castValueToType(c.value, c.typeInfo);
        const Value* expected = c.choice == Itself    ? &c.value
                                : c.choice == Minimum ? &*c.typeInfo.minimumValue
                                                      : &*c.typeInfo.maximumValue;
        EXPECT_EQ(&chosen, expected) << c.name;
        const Value moved = castValueToType(Value(c.value), c.typeInfo);
        EXPECT_EQ(moved.type(), expected->type()) << c.name;
        EXPECT_EQ(to_string(moved), to_string(*expected)) << c.name;
    }

    TypeInfo onlyMaximum;
    onlyMaximum.maximumValue = Value(1.0);
    EXPECT_EQ(&castValueToType(minusOne, onlyMaximum), &minusOne);
    TypeInfo onlyMinimum;
    onlyMinimum.minimumValue = Value(1.0);
    const Value big(1e9);
    EXPECT_EQ(&castValueToType(big, onlyMinimum), &big);
}

TEST(Value, IndexLoopCasting) {
    const std::vector<Value> loop = {Value(1.0), Value(2.0), Value(3.0)};
    const TypeInfo plain;
    const struct {
        std::size_t index;
        std::size_t element;
    } cases[] = {
        {0, 0}, {2, 2}, {3, 0}, {7, 1}, {std::numeric_limits<std::size_t>::max(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(&indexLoopCasting(loop, plain, c.index), &loop[c.element]) << c.index;
    }

    EXPECT_EQ(&indexLoopCasting(nullLoop(), plain, 5), &nullValue());
    EXPECT_EQ(nullValue(), Value(0.0));
    EXPECT_TRUE(nullLoop().empty());
    EXPECT_EQ(&nullLoop(), &nullLoop());

    TypeInfo atLeastOne;
    atLeastOne.minimumValue = Value(1.0);
    EXPECT_EQ(&indexLoopCasting({}, atLeastOne, 0), &*atLeastOne.minimumValue);
    const std::vector<Value> low = {Value(0.5), Value(4.0)};
    EXPECT_EQ(&indexLoopCasting(low, atLeastOne, 2), &*atLeastOne.minimumValue);
    EXPECT_EQ(&indexLoopCasting(low, atLeastOne, 3), &low[1]);
}

// ---- Tree form and conversion to a Type

TEST(Value, TreeForm) {
    Unstructured::Map xyz;
    xyz["X"] = Unstructured(1.0);
    xyz["Y"] = Unstructured(2.0);
    xyz["Z"] = Unstructured(3.0);
    Unstructured::Map xy;
    xy["X"] = Unstructured(-1.0);
    xy["Y"] = Unstructured(0.5);
    Unstructured::Map xyzw = xyz;
    xyzw["W"] = Unstructured(4.0);
    Unstructured::Array array = {Unstructured(1LL), Unstructured("s")};

    const struct {
        const char* name;
        Value value;
        Unstructured tree;
    } cases[] = {
        {"int", Value(-4LL), Unstructured(-4LL)},
        {"float", Value(2.5), Unstructured(2.5)},
        {"true", Value(true), Unstructured(1LL)},
        {"false", Value(false), Unstructured(0LL)},
        {"vec2", Value(FloatVec2{-1, 0.5}), Unstructured(xy)},
        {"vec3", Value(FloatVec3{1, 2, 3}), Unstructured(xyz)},
        {"vec4", Value(FloatVec4{1, 2, 3, 4}), Unstructured(xyzw)},
        {"string", Value("abc"), Unstructured("abc")},
        {"tree", Value(Unstructured(array)), Unstructured(array)},
        {"mat4", Value(FloatMat4Identity), Unstructured::Undefined()},
        {"image 7", Value::Image(7), Unstructured::Undefined()},
        {"video", Value::Video(7), Unstructured::Undefined()},
        {"sound", Value::Sound(7), Unstructured::Undefined()},
        {"model", Value::Model(7), Unstructured::Undefined()},
        {"path", Value(twoPointPath()), Unstructured::Undefined()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.asUnstructured(), c.tree) << c.name;
        EXPECT_EQ(Unstructured(c.value), c.tree) << c.name;
        // Vectors come back through the tree's own vector conversion.
        if (c.value.type() == TypeVec4) {
            EXPECT_EQ(static_cast<FloatVec4>(c.value.asUnstructured()), static_cast<FloatVec4>(c.value));
        }
    }
}

TEST(Value, AsType) {
    Unstructured::Map map;
    map["a"] = Unstructured(1LL);
    const struct {
        const char* name;
        Value value;
        Type type;
        Value expected;
    } cases[] = {
        {"float as string", Value(1.5), TypeString, Value("1.5")},
        {"text as int", Value("3.9"), TypeInt, Value(3LL)},
        {"text as float", Value("3.9"), TypeFloat, Value(3.9)},
        {"image as video keeps the number", Value::Image(42), TypeVideo, Value::Video(42)},
        {"tree id as model", Value(Unstructured(9ULL)), TypeModel, Value::Model(9)},
        {"int as image", Value(5LL), TypeImage, Value::Image(0)},
        {"float as vec4", Value(0.5), TypeVec4, Value(FloatVec4{0.5, 0.5, 0.5, 0.5})},
        {"vec4 as vec2", Value(FloatVec4{1, 2, 3, 4}), TypeVec2, Value(FloatVec2{1, 2})},
        {"true as vec3", Value(true), TypeVec3, Value(FloatVec3{1, 1, 1})},
        {"bool as mat4", Value(true), TypeMat4, Value(FloatMat4Identity)},
        {"vec2 as boolean", Value(FloatVec2{0, kNaN}), TypeBoolean, Value(true)},
        {"path as int", Value(twoPointPath()), TypeInt, Value(1LL)},
        {"path as path", Value(twoPointPath()), TypePath, Value(twoPointPath())},
        {"text as path", Value("x"), TypePath, Value(Path())},
        {"map tree as string", Value(Unstructured(map)), TypeString, Value("??")},
        {"string tree as string", Value(Unstructured("q")), TypeString, Value("q")},
        {"int as tree", Value(3LL), TypeUnstructured, Value(Unstructured(3LL))},
        {"image as tree", Value::Image(3), TypeUnstructured, Value(Unstructured::Undefined())},
        {"int as string", Value(-7LL), TypeString, Value("-7")},
        {"no Type", Value("x"), 14, Value()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.asType(c.type), c.expected) << c.name;
    }

    // Always a new Value, also for the Type it already has.
    const Value matrix(FloatMat4Identity);
    EXPECT_NE(matrix.asType(TypeMat4).asFloatMat4(), matrix.asFloatMat4());
    EXPECT_EQ(matrix.asType(TypeMat4), matrix);
}

// The three optional bounds of a port are one pointer each; the rest of a port is measured around that.
static_assert(sizeof(OptionalValue) == sizeof(void*));
static_assert(sizeof(TypeInfo) <= 32);

TEST(OptionalValue, CopiesAreIndependent) {
    OptionalValue original = Value(1.0);
    const OptionalValue copy = original;
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(&*copy, &*original);

    original = Value(2.0);
    EXPECT_EQ(*copy, Value(1.0));
    original.reset();
    EXPECT_EQ(*copy, Value(1.0));

    OptionalValue assigned = Value(3.0);
    assigned = copy;
    EXPECT_EQ(*assigned, Value(1.0));
    EXPECT_NE(&*assigned, &*copy);
    assigned = original; // empty over held
    EXPECT_FALSE(assigned.has_value());
    EXPECT_TRUE(copy.has_value());

    // Assigning the held Value to its own holder.
    OptionalValue self = Value("kept");
    self = *self;
    EXPECT_EQ(*self, Value("kept"));
}

TEST(OptionalValue, Equality) {
    const OptionalValue none;
    const struct {
        const char* name;
        OptionalValue a;
        OptionalValue b;
        bool equal;
    } cases[] = {
        {"both empty", {}, {}, true},
        {"one empty", Value(0.0), {}, false},
        {"equal", Value(1.5), Value(1.5), true},
        {"-0.0 and 0.0", Value(-0.0), Value(0.0), true},
        {"float and int", Value(1.0), Value(1LL), false},
        {"NaN", Value(kNaN), Value(kNaN), false},
        {"texts", Value("a"), Value("a"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // The same answers against std::optional, on either side.
        const std::optional<Value> b = c.b;
        EXPECT_EQ(c.a == b, c.equal);
        EXPECT_EQ(b == c.a, c.equal);
        if (c.b) {
            EXPECT_EQ(c.a == *c.b, c.equal);
            EXPECT_EQ(*c.b == c.a, c.equal);
        }
    }

    const OptionalValue nan = Value(kNaN);
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(none == Value(0.0));
}

TEST(OptionalValue, AssignmentAndAccess) {
    OptionalValue target;
    EXPECT_FALSE(target);
    EXPECT_THROW(target.value(), std::bad_optional_access);
    EXPECT_EQ(target.value_or(Value("fallback")), Value("fallback"));

    const Value held(FloatVec2{1, 2});
    target = held;
    EXPECT_EQ(target.value(), held);
    EXPECT_EQ(target.value_or(Value("fallback")), held);
    EXPECT_EQ(target->type(), TypeVec2);

    target = std::nullopt;
    EXPECT_FALSE(target.has_value());

    target = std::optional<Value>(Value(7LL));
    EXPECT_EQ(*target, Value(7LL));
    target = std::optional<Value>();
    EXPECT_FALSE(target.has_value());

    target = Value(true);
    const std::optional<Value> converted = target;
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, Value(true));
    EXPECT_FALSE(static_cast<std::optional<Value>>(OptionalValue()).has_value());

    std::ostringstream text;
    text << target << " " << OptionalValue();
    EXPECT_EQ(text.str(), "1 none");

    const TypeInfo bounded{.type = TypeFloat, .minimumValue = Value(0.0), .autoSentinelValue = std::nullopt};
    EXPECT_EQ(*bounded.minimumValue, Value(0.0));
    EXPECT_FALSE(bounded.maximumValue || bounded.autoSentinelValue);
}

} // namespace
} // namespace kelvo::engine
