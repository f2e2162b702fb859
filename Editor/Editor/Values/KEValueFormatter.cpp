#include "Values/KEValueFormatter.h"

#include "Model/KELocalization.h"

#include "Base/value.h"
#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"

#include <muParser.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// ---- The shared number formats. ICU's root locale: "." for decimals, whatever the process runs in.

std::unique_ptr<icu::DecimalFormat> decimalFormatWithPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale::getRoot(), status);
    auto format =
        std::make_unique<icu::DecimalFormat>(icu::UnicodeString::fromUTF8(pattern), symbols, status);
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

std::unique_ptr<icu::DecimalFormat> rootInstance(icu::NumberFormat* (*create)(const icu::Locale&,
                                                                              UErrorCode&)) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(create(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || dynamic_cast<icu::DecimalFormat*>(format.get()) == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<icu::DecimalFormat>(static_cast<icu::DecimalFormat*>(format.release()));
}

const icu::DecimalFormat* percentFormatter() {
    static const std::unique_ptr<icu::DecimalFormat> format = [] {
        auto made = rootInstance(&icu::NumberFormat::createPercentInstance);
        if (made) {
            made->setRoundingMode(icu::DecimalFormat::kRoundHalfDown);
            made->setRoundingIncrement(0.1);
            made->setLenient(true);
        }
        return made;
    }();
    return format.get();
}

const icu::DecimalFormat* durationFormatter() {
    static const std::unique_ptr<icu::DecimalFormat> format = [] {
        auto made = decimalFormatWithPattern("##0.##s");
        if (made) {
            made->setSignificantDigitsUsed(true);
            made->setRoundingIncrement(0.001);
        }
        return made;
    }();
    return format.get();
}

const icu::DecimalFormat* angleFormatter() {
    static const std::unique_ptr<icu::DecimalFormat> format = [] {
        auto made = decimalFormatWithPattern("##0.0##\u00B0");
        if (made) {
            made->setSignificantDigitsUsed(true);
            made->setRoundingIncrement(0.1);
        }
        return made;
    }();
    return format.get();
}

const icu::DecimalFormat* integerFormatter() {
    static const std::unique_ptr<icu::DecimalFormat> format = [] {
        auto made = decimalFormatWithPattern("0");
        if (made) {
            made->setRoundingIncrement(1);
            made->setGroupingUsed(false);
        }
        return made;
    }();
    return format.get();
}

// The text of an evaluated expression.
const icu::DecimalFormat* parserNumberFormatter() {
    static const std::unique_ptr<icu::DecimalFormat> format = [] {
        auto made = rootInstance(&icu::NumberFormat::createInstance);
        if (made) {
            made->setSignificantDigitsUsed(true);
            made->setMaximumSignificantDigits(10);
            made->setGroupingUsed(false);
        }
        return made;
    }();
    return format.get();
}

template <class Number> std::string formatWith(const icu::DecimalFormat* format, Number number) {
    if (format == nullptr) {
        return {};
    }
    icu::UnicodeString text;
    format->format(number, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// The whole text read by the format; none when any of it is left over.
std::optional<icu::Formattable> parseWhole(const icu::DecimalFormat* format, const std::string& text) {
    if (format == nullptr || text.empty()) {
        return std::nullopt;
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(unicode, result, position);
    if (position.getIndex() == 0 || position.getIndex() != unicode.length()) {
        return std::nullopt;
    }
    return result;
}

std::optional<double> parseDouble(const icu::DecimalFormat* format, const std::string& text) {
    const std::optional<icu::Formattable> result = parseWhole(format, text);
    if (!result) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const double number = result->getDouble(status);
    return U_SUCCESS(status) ? std::optional<double>(number) : std::nullopt;
}

// The plain number reader: the whole text as one finite number ("1.5", "-2", "+3", "1e3").
std::optional<double> readPlainNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.')) {
        return std::nullopt; // "inf", "nan" and the like
    }
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// A formatter's reading, or the plain number left when its suffix and the spaces before it are dropped; a
// finite number either way, as every number field takes (the formatter reads "∞" and "NaN" too).
std::optional<double> readFormattedOrPlain(const icu::DecimalFormat* format, const std::string& text,
                                           std::string_view suffix) {
    if (const std::optional<double> number = parseDouble(format, text)) {
        return std::isfinite(*number) ? number : std::nullopt;
    }
    std::string_view plain(text);
    if (plain.ends_with(suffix)) {
        plain.remove_suffix(suffix.size());
        while (!plain.empty() && plain.back() == ' ') {
            plain.remove_suffix(1);
        }
    }
    return readPlainNumber(plain);
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// An integer written out in full ("12345678901", "-7"), read without floating point.
std::optional<std::int64_t> readIntegerLiteral(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t integer = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return integer;
}

// The leading decimal integer of a text (white space skipped, the rest ignored, saturating); none when the
// text does not begin with one.
std::optional<std::int64_t> readLeadingInteger(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, magnitude);
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (error == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0)) {
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// True after leading white space, a sign and leading zeros, when the text goes on with Y, y, T, t or a
// digit 1 to 9.
bool readBool(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<double> autoSentinelNumber(const KETypeInfo& typeInfo) {
    const KEValueRef& sentinel = typeInfo.autoSentinelValue();
    return sentinel ? std::optional<double>(sentinel->floatValue()) : std::nullopt;
}

bool isNumberType(KEValueType type) {
    return type == KEValueType::Float || type == KEValueType::Vec2 || type == KEValueType::Vec3 ||
           type == KEValueType::Vec4 || type == KEValueType::Mat4;
}

// "L:n L:n ...": the first `count` components of a vector with the labels of the type info's subtype.
std::string labelledComponents(const double* components, std::size_t count, const KETypeInfo& typeInfo,
                               bool autoRules) {
    const auto& labels = KEValueFormatter::labelTextsForFloatType(typeInfo.subtype());
    const KETypeInfoRef numberType = autoRules ? typeInfo.byChangingType(KEValueType::Float) : nullptr;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += labels[i];
        text += ':';
        text += numberType ? KEValueFormatter::stringFromNumber(components[i], *numberType)
                           : KEValueFormatter::stringFromNumber(components[i]);
    }
    return text;
}

// Whether a Vec3 or Vec4 shows all its components whatever their values.
bool showsAllComponents(const KETypeInfo& typeInfo) {
    const std::optional<double> sentinel = autoSentinelNumber(typeInfo);
    return typeInfo.subtype() == KEFloatSubtype::Size || (sentinel && *sentinel == 0);
}

mu::value_type truncatedRemainder(mu::value_type dividend, mu::value_type divisor) {
    return std::fmod(dividend, divisor);
}

// The argument separator: a character nobody types, so that "," is free to be a decimal separator.
constexpr mu::char_type kArgumentSeparator = 127;

} // namespace

KEValueFormatter::KEValueFormatter() {
    static std::once_flag installed;
    std::call_once(installed, [] { KESetValueFormatter(&KEValueFormatter::stringFromValue); });
}

KEValueFormatter::~KEValueFormatter() = default;

// ---- Formatting

std::string KEValueFormatter::stringFromNumber(double number, const KETypeInfo& typeInfo) {
    if (isNumberType(typeInfo.type()) && typeInfo.subtype() == KEFloatSubtype::Size && number == 0) {
        return KELocalizedString("Auto");
    }
    if (const std::optional<double> sentinel = autoSentinelNumber(typeInfo);
        sentinel && *sentinel == number) {
        return KELocalizedString("Auto");
    }
    return stringFromNumber(number);
}

std::string KEValueFormatter::stringFromNumber(double number) {
    return kelvo::engine::to_string(kelvo::engine::Value(number));
}

std::string KEValueFormatter::stringFromInteger(std::int64_t integer) {
    return formatWith(integerFormatter(), static_cast<std::int64_t>(integer));
}

std::string KEValueFormatter::stringFromDuration(double seconds) {
    return formatWith(durationFormatter(), seconds);
}

std::string KEValueFormatter::stringFromAngle(double degrees) {
    return formatWith(angleFormatter(), degrees);
}

std::string KEValueFormatter::stringFromPercent(double fraction) {
    return formatWith(percentFormatter(), fraction);
}

const std::array<std::string_view, 4>& KEValueFormatter::labelTextsForFloatType(KEValueSubtype subtype) {
    static const std::array<std::string_view, 4> position{"X", "Y", "Z", "W"};
    static const std::array<std::string_view, 4> size{"W", "H", "D", "T"};
    static const std::array<std::string_view, 4> color{"R", "G", "B", "A"};
    return subtype == KEFloatSubtype::Color ? color : (subtype == KEFloatSubtype::Size ? size : position);
}

std::string KEValueFormatter::stringFromValue(const KEValue& value, const KETypeInfo& typeInfo) {
    switch (typeInfo.type()) {
    case KEValueType::Float:
        if (typeInfo.subtype() == KEFloatSubtype::Rotation || typeInfo.subtype() == KEFloatSubtype::Angle) {
            return stringFromAngle(value.floatValue());
        }
        if (typeInfo.subtype() == KEFloatSubtype::Duration) {
            return stringFromDuration(value.floatValue());
        }
        return stringFromNumber(value.floatValue(), typeInfo);
    case KEValueType::Vec2: {
        const KEFloatVec2 v = value.floatVec2Value();
        const double components[] = {v.x, v.y};
        return labelledComponents(components, 2, typeInfo, false);
    }
    case KEValueType::Vec3: {
        const KEFloatVec3 v = value.floatVec3Value();
        const double components[] = {v.x, v.y, v.z};
        return labelledComponents(components, showsAllComponents(typeInfo) || v.z != 0 ? 3 : 2, typeInfo,
                                  true);
    }
    case KEValueType::Vec4: {
        const KEFloatVec4 v = value.floatVec4Value();
        const double components[] = {v.x, v.y, v.z, v.w};
        const std::size_t count = showsAllComponents(typeInfo) || v.w != 0 ? 4 : (v.z != 0 ? 3 : 2);
        return labelledComponents(components, count, typeInfo, true);
    }
    case KEValueType::Mat4:
        return "mat4";
    case KEValueType::Integer:
        return stringFromInteger(value.integerValue());
    case KEValueType::Bool:
        return value.boolValue() ? "1" : "0";
    case KEValueType::Image:
        return "image(" + std::to_string(value.opaqueValue()) + ")";
    case KEValueType::Video:
        return "video(" + std::to_string(value.opaqueValue()) + ")";
    case KEValueType::Sound:
        return "sound(" + std::to_string(value.opaqueValue()) + ")";
    case KEValueType::Model:
        return "model";
    case KEValueType::Path:
        return "path...";
    case KEValueType::String:
        return value.stringValue();
    case KEValueType::Unstructured:
        return "unstructured...";
    }
    return "??";
}

// ---- Reading

mu::Parser& KEValueFormatter::muParser() {
    if (!parser_) {
        auto parser = std::make_unique<mu::Parser>();
        parser->SetArgSep(kArgumentSeparator);
        parser->ClearConst();
        parser->DefineConst("pi", 3.141592653589793);
        parser->DefineConst("e", 2.718281828459045);
        parser->DefineOprt("%", &truncatedRemainder, mu::prMUL_DIV, mu::oaLEFT, true);
        parser->DefineFun("mod", &truncatedRemainder, true);
        parser_ = std::move(parser);
    }
    return *parser_;
}

void KEValueFormatter::updateDeviceConstants(double screenWidth, double screenHeight, double screenScale) {
    mu::Parser& parser = muParser();
    for (const char* name : {"h", "H", "height"}) {
        parser.DefineConst(name, screenHeight);
    }
    for (const char* name : {"w", "W", "width"}) {
        parser.DefineConst(name, screenWidth);
    }
    for (const char* name : {"s", "S", "scale"}) {
        parser.DefineConst(name, screenScale);
    }
}

std::optional<double> KEValueFormatter::evaluateExpression(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // One parser serves every reading of a formatter, without a lock: it belongs to the main thread.
    if (!KEAssert(kelvo::dispatch::isMainThread(), "Must be on main")) {
        return std::nullopt;
    }
    std::string expression = text;
    while (!expression.empty() &&
           std::string_view("+-/*^%").find(expression.back()) != std::string_view::npos) {
        expression.pop_back();
    }
    if (!expression.empty()) {
        long open = 0;
        for (char c : expression) {
            open += c == '(' ? 1 : (c == ')' ? -1 : 0);
        }
        if (open > 0) {
            expression.append(static_cast<std::size_t>(open), ')');
        }
    }
    mu::Parser& parser = muParser();
    for (const mu::char_type separator : {'.', ','}) {
        try {
            parser.SetDecSep(separator);
            parser.SetExpr(expression);
            return parser.Eval();
        } catch (const mu::Parser::exception_type&) {
            // Try the other separator; neither: not an expression.
        }
    }
    return std::nullopt;
}

std::string KEValueFormatter::preProcessNumericString(const std::string& text) {
    const std::optional<double> result = evaluateExpression(text);
    return result ? formatWith(parserNumberFormatter(), *result) : text;
}

std::optional<double> KEValueFormatter::numberFromString(const std::string& text,
                                                         const KETypeInfo& typeInfo) const {
    if (const std::optional<double> sentinel = autoSentinelNumber(typeInfo)) {
        if (text.empty() ||
            (text.size() == 4 && std::equal(text.begin(), text.end(), "auto", [](char a, char b) {
                 return std::tolower(static_cast<unsigned char>(a)) == b;
             }))) {
            return sentinel;
        }
    }
    return readPlainNumber(text);
}

std::optional<std::int64_t> KEValueFormatter::integerFromString(const std::string& text) const {
    const std::optional<icu::Formattable> result = parseWhole(integerFormatter(), text);
    if (!result) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::int64_t integer = result->getInt64(status);
    return U_SUCCESS(status) ? std::optional<std::int64_t>(integer) : std::nullopt;
}

std::optional<double> KEValueFormatter::durationFromString(const std::string& text) const {
    return readFormattedOrPlain(durationFormatter(), text, "s");
}

std::optional<double> KEValueFormatter::angleFromString(const std::string& text) const {
    return readFormattedOrPlain(angleFormatter(), text, "\u00B0");
}

std::optional<double> KEValueFormatter::percentFromString(const std::string& text) const {
    return parseDouble(percentFormatter(), text);
}

KEValueRef KEValueFormatter::valueFromString(const std::string& text, const KETypeInfo& typeInfo) {
    switch (typeInfo.type()) {
    case KEValueType::Float: {
        std::optional<double> number = evaluateExpression(text);
        if (!number || !std::isfinite(*number)) {
            // Not an expression: the text as typed, in the form of the field.
            if (typeInfo.subtype() == KEFloatSubtype::Angle) {
                number = angleFromString(text);
            } else if (typeInfo.subtype() == KEFloatSubtype::Duration) {
                number = durationFromString(text);
            } else {
                number = numberFromString(text, typeInfo);
            }
        }
        return number ? KEValue::valueWithFloat(*number) : nullptr;
    }
    case KEValueType::Vec2:
    case KEValueType::Vec3:
    case KEValueType::Vec4: {
        // Every run of digits, "-" and "." is one number; anything else only separates them.
        const auto inNumber = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; };
        std::vector<double> numbers;
        for (std::size_t i = 0; i < text.size() && numbers.size() < 4;) {
            if (!inNumber(text[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && inNumber(text[end])) {
                ++end;
            }
            const std::optional<double> number = numberFromString(text.substr(i, end - i), typeInfo);
            if (!number) {
                return nullptr;
            }
            numbers.push_back(*number);
            i = end;
        }
        switch (numbers.size()) {
        case 1:
            return KEValue::valueWithFloat(numbers[0]);
        case 2:
            return KEValue::valueWithFloatVec2({numbers[0], numbers[1]});
        case 3:
            return KEValue::valueWithFloatVec3({numbers[0], numbers[1], numbers[2]});
        case 4:
            return KEValue::valueWithFloatVec4({numbers[0], numbers[1], numbers[2], numbers[3]});
        default:
            return nullptr;
        }
    }
    case KEValueType::Integer: {
        if (const std::optional<std::int64_t> literal = readIntegerLiteral(text)) {
            return KEValue::valueWithInteger(*literal);
        }
        if (const std::optional<double> number = evaluateExpression(text)) {
            if (std::isnan(*number)) {
                return nullptr;
            }
            // Truncated toward zero, saturating at the 64-bit limits.
            return KEValue::valueWithInteger(KEValue::valueWithFloat(*number)->integerValue());
        }
        const std::optional<std::int64_t> leading = readLeadingInteger(text);
        return leading ? KEValue::valueWithInteger(*leading) : nullptr;
    }
    case KEValueType::Bool:
        return KEValue::valueWithBool(readBool(text));
    case KEValueType::String:
        return KEValue::valueWithString(text);
    default:
        return nullptr;
    }
}
