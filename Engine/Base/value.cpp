#include "Base/value.h"

#include "Base/path.h"
#include "Base/unstructured.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string_view>
#include <system_error>

namespace kelvo::engine {

namespace {

// ---- Numbers

// Truncation toward zero that saturates at the int64 limits; NaN gives 0. A plain cast is undefined
// for these, and documents or typed text can reach them.
long long truncateToInteger(double number) {
    if (std::isnan(number)) {
        return 0;
    }
    // 2^63 is exact as a double; -2^63 is the smallest int64 and converts exactly.
    constexpr double twoToThe63 = 9223372036854775808.0;
    if (number >= twoToThe63) {
        return std::numeric_limits<long long>::max();
    }
    if (number < -twoToThe63) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(number);
}

// White space as the C locale's isspace sees it.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// For a number pattern that from_chars found out of range: whether it overflowed (rather than
// underflowed to zero). Out-of-range values lie beyond 1e308 or below 1e-323, so the sign of the
// order of magnitude of the leading non-zero digit, exponent included, tells them apart.
bool patternOverflows(const char* first, const char* last, bool hex) {
    constexpr long long cap = 1'000'000'000'000LL;
    const long long digitWeight = hex ? 4 : 1; // a hexadecimal digit is four binary orders
    long long magnitude = 0;
    bool seenNonZero = false;
    bool inFraction = false;
    const char* p = first;
    for (; p != last; ++p) {
        const char c = *p;
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (!(hex ? isHexDigit(c) : isDecimalDigit(c))) {
            break;
        }
        if (!inFraction && (seenNonZero || c != '0')) {
            magnitude = std::min(magnitude + digitWeight, cap);
        } else if (inFraction && !seenNonZero && c == '0') {
            magnitude = std::max(magnitude - digitWeight, -cap);
        }
        seenNonZero = seenNonZero || c != '0';
    }
    long long exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        for (; p != last && isDecimalDigit(*p); ++p) {
            exponent = std::min(exponent * 10 + (*p - '0'), cap);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return magnitude + exponent > 0;
}

// Reads a number text with "." as the decimal point, whatever the process locale: leading white
// space, an optional sign, then a decimal number with optional fraction and exponent, a "0x"
// hexadecimal number with optional fraction and binary exponent, or inf, infinity or nan in any case.
// Only a reading that ends exactly at the end of the text counts; the empty text is 0.
std::optional<double> parseNumberText(std::string_view text) {
    if (text.empty()) {
        return 0.0;
    }
    const char* p = text.data();
    const char* const last = text.data() + text.size();
    while (p != last && isBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes neither blanks, a '+' nor the "0x" prefix, and would take a second '-'.
    if (p == last || *p == '+' || *p == '-' || isBlank(*p)) {
        return std::nullopt;
    }
    const bool hex = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (hex) {
        p += 2;
        // Without a hexadecimal digit the reading stops at the "0" before the x.
        const bool digits = p != last && (isHexDigit(*p) || (*p == '.' && last - p >= 2 && isHexDigit(p[1])));
        if (!digits) {
            return std::nullopt;
        }
    }
    double number = 0.0;
    const auto [end, error] =
        std::from_chars(p, last, number, hex ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::invalid_argument || end != last) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        number = patternOverflows(p, last, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -number : number;
}

// The fixed-point text of a double with `precision` decimals, as "%.*f" in the C locale gives it.
std::string fixedText(double number, int precision) {
    // Enough for every finite double: 309 integer digits, sign, point and the decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

const std::string& negativeZero() {
    static const std::string text = fixedText(-0.0, 0);
    return text;
}

// The number display text: "%.1f" from 1000 on, else "%.2f"; trailing zeros of the fraction and a
// bare point removed; "-0" becomes "0".
std::string numberText(double number) {
    std::string text = fixedText(number, std::fabs(number) >= 1000.0 ? 1 : 2);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    if (text == negativeZero()) {
        return "0";
    }
    return text;
}

template <class Integer> std::string integerText(Integer number) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// ---- Payloads. Constructors never store null; a moved-from Value may hold one, and reads treat it as
// the empty payload rather than crash.

const std::string& textOf(const std::shared_ptr<const std::string>& text) {
    static const std::string empty;
    return text ? *text : empty;
}

const Path& pathOf(const std::shared_ptr<const Path>& path) {
    return path ? *path : *Path::EmptyPath();
}

const Unstructured& treeOf(const std::shared_ptr<const Unstructured>& tree) {
    static const Unstructured undefined;
    return tree ? *tree : undefined;
}

bool matricesBitwiseEqual(const std::shared_ptr<const FloatMat4>& a,
                          const std::shared_ptr<const FloatMat4>& b) {
    if (a == b) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    return std::memcmp(a->m, b->m, sizeof a->m) == 0;
}

} // namespace

// ---- Construction

Value::Value(const FloatMat4& matrix) : storage_(std::make_shared<const FloatMat4>(matrix)) {}

Value::Value(std::string text) : storage_(std::make_shared<const std::string>(std::move(text))) {}

Value::Value(const char* text) : storage_(std::make_shared<const std::string>(text != nullptr ? text : "")) {}

Value::Value(const Path& path) : storage_(std::make_shared<const Path>(path)) {}

Value::Value(std::shared_ptr<const Path> path) : storage_(path ? std::move(path) : Path::EmptyPath()) {}

Value::Value(const Unstructured& tree) : storage_(std::make_shared<const Unstructured>(tree)) {}

Value::Value(Unstructured&& tree) : storage_(std::make_shared<const Unstructured>(std::move(tree))) {}

Value::Value(std::uint64_t id, Type type) : storage_(ImageID{id}) {
    switch (type) {
    case TypeVideo:
        storage_ = VideoID{id};
        break;
    case TypeSound:
        storage_ = SoundID{id};
        break;
    case TypeModel:
        storage_ = ModelID{id};
        break;
    default:
        break;
    }
}

Value Value::defaultValue(Type type, std::uint8_t subtype) {
    switch (type) {
    case TypeFloat:
        return Value(0.0);
    case TypeVec2:
        return Value(FloatVec2{});
    case TypeVec3:
        return Value(FloatVec3{});
    case TypeVec4:
        return Value(subtype == SubtypeColor ? FloatVec4{0.0, 0.0, 0.0, 1.0} : FloatVec4{});
    case TypeMat4:
        return Value(FloatMat4Identity);
    case TypeBoolean:
        return Value(false);
    case TypeInt:
        return Value(0LL);
    case TypeImage:
        return Image(0);
    case TypeVideo:
        return Video(0);
    case TypeSound:
        return Sound(0);
    case TypeModel:
        return Model(0);
    case TypePath:
        return Value(Path());
    case TypeString:
        return Value(std::string());
    case TypeUnstructured:
        return Value(Unstructured::Undefined());
    default:
        return Value();
    }
}

// ---- Queries

const FloatMat4* Value::asFloatMat4() const noexcept {
    if (alternative() != AltMat4) {
        return nullptr;
    }
    return unchecked<std::shared_ptr<const FloatMat4>>().get();
}

const std::string* Value::asText() const noexcept {
    if (alternative() != AltString) {
        return nullptr;
    }
    return &textOf(unchecked<std::shared_ptr<const std::string>>());
}

const Unstructured* Value::asTree() const noexcept {
    if (alternative() != AltUnstructured) {
        return nullptr;
    }
    return &treeOf(unchecked<std::shared_ptr<const Unstructured>>());
}

long long Value::toIntegerSlow() const {
    switch (alternative()) {
    case AltInt:
        return unchecked<long long>();
    case AltFloat:
        return truncateToInteger(unchecked<double>());
    case AltVec2:
        return truncateToInteger(unchecked<FloatVec2>().x);
    case AltVec3:
        return truncateToInteger(unchecked<FloatVec3>().x);
    case AltVec4:
        return truncateToInteger(unchecked<FloatVec4>().x);
    case AltMat4:
        return 0;
    case AltBool:
        return unchecked<bool>() ? 1 : 0;
    case AltImage:
        return unchecked<ImageID>().id != 0 ? 1 : 0;
    case AltVideo:
        return unchecked<VideoID>().id != 0 ? 1 : 0;
    case AltSound:
        return unchecked<SoundID>().id != 0 ? 1 : 0;
    case AltModel:
        return unchecked<ModelID>().id != 0 ? 1 : 0;
    case AltPath:
        return pathOf(unchecked<std::shared_ptr<const Path>>()).elements.empty() ? 0 : 1;
    case AltUnstructured: {
        const Unstructured& tree = treeOf(unchecked<std::shared_ptr<const Unstructured>>());
        switch (tree.type()) {
        case Unstructured::Type::FLOAT:
            return truncateToInteger(tree.asFloat());
        case Unstructured::Type::INTEGER:
            return tree.asInteger();
        default:
            return 0;
        }
    }
    case AltString: {
        const std::string& text = textOf(unchecked<std::shared_ptr<const std::string>>());
        if (const std::optional<double> number = parseNumberText(text)) {
            return truncateToInteger(*number);
        }
        return text.empty() ? 0 : 1;
    }
    }
    return 0;
}

double Value::toDoubleSlow() const {
    switch (alternative()) {
    case AltInt:
        return static_cast<double>(unchecked<long long>());
    case AltFloat:
        return unchecked<double>();
    case AltVec2:
        return unchecked<FloatVec2>().x;
    case AltVec3:
        return unchecked<FloatVec3>().x;
    case AltVec4:
        return unchecked<FloatVec4>().x;
    case AltMat4:
        return 0.0;
    case AltString: {
        const std::string& text = textOf(unchecked<std::shared_ptr<const std::string>>());
        if (const std::optional<double> number = parseNumberText(text)) {
            return *number;
        }
        return text.empty() ? 0.0 : 1.0;
    }
    case AltUnstructured: {
        const Unstructured& tree = treeOf(unchecked<std::shared_ptr<const Unstructured>>());
        switch (tree.type()) {
        case Unstructured::Type::FLOAT:
        case Unstructured::Type::INTEGER:
            return tree.asFloat();
        default:
            return 0.0;
        }
    }
    default:
        // Booleans, media ids and paths read as 1 or 0 alike.
        return static_cast<double>(toIntegerSlow());
    }
}

bool Value::toBoolSlow() const {
    switch (alternative()) {
    case AltInt:
        return unchecked<long long>() != 0;
    case AltFloat:
        return unchecked<double>() != 0.0;
    case AltVec2: {
        const FloatVec2& v = unchecked<FloatVec2>();
        return v.x != 0.0 || v.y != 0.0;
    }
    case AltVec3: {
        const FloatVec3& v = unchecked<FloatVec3>();
        return v.x != 0.0 || v.y != 0.0 || v.z != 0.0;
    }
    case AltVec4: {
        const FloatVec4& v = unchecked<FloatVec4>();
        return v.x != 0.0 || v.y != 0.0 || v.z != 0.0 || v.w != 0.0;
    }
    case AltMat4:
        return false;
    case AltBool:
        return unchecked<bool>();
    case AltImage:
        return unchecked<ImageID>().id != 0;
    case AltVideo:
        return unchecked<VideoID>().id != 0;
    case AltSound:
        return unchecked<SoundID>().id != 0;
    case AltModel:
        return unchecked<ModelID>().id != 0;
    case AltPath:
        return !pathOf(unchecked<std::shared_ptr<const Path>>()).elements.empty();
    case AltUnstructured:
        return treeOf(unchecked<std::shared_ptr<const Unstructured>>()).asBool();
    case AltString:
        return !textOf(unchecked<std::shared_ptr<const std::string>>()).empty();
    }
    return false;
}

FloatVec2 Value::toVec2Slow() const {
    switch (alternative()) {
    case AltInt:
    case AltFloat: {
        const double n = static_cast<double>(*this);
        return {n, n};
    }
    case AltVec2:
        return unchecked<FloatVec2>();
    case AltVec3: {
        const FloatVec3& v = unchecked<FloatVec3>();
        return {v.x, v.y};
    }
    case AltVec4: {
        const FloatVec4& v = unchecked<FloatVec4>();
        return {v.x, v.y};
    }
    case AltBool: {
        const double n = unchecked<bool>() ? 1.0 : 0.0;
        return {n, n};
    }
    case AltUnstructured:
        return static_cast<FloatVec2>(treeOf(unchecked<std::shared_ptr<const Unstructured>>()));
    default:
        return {};
    }
}

FloatVec3 Value::toVec3Slow() const {
    switch (alternative()) {
    case AltInt:
    case AltFloat: {
        const double n = static_cast<double>(*this);
        return {n, n, n};
    }
    case AltVec2: {
        const FloatVec2& v = unchecked<FloatVec2>();
        return {v.x, v.y, 0.0};
    }
    case AltVec3:
        return unchecked<FloatVec3>();
    case AltVec4: {
        const FloatVec4& v = unchecked<FloatVec4>();
        return {v.x, v.y, v.z};
    }
    case AltBool: {
        const double n = unchecked<bool>() ? 1.0 : 0.0;
        return {n, n, n};
    }
    case AltUnstructured:
        return static_cast<FloatVec3>(treeOf(unchecked<std::shared_ptr<const Unstructured>>()));
    default:
        return {};
    }
}

FloatVec4 Value::toVec4Slow() const {
    switch (alternative()) {
    case AltInt:
    case AltFloat: {
        const double n = static_cast<double>(*this);
        return {n, n, n, n};
    }
    case AltVec2: {
        const FloatVec2& v = unchecked<FloatVec2>();
        return {v.x, v.y, 0.0, 0.0};
    }
    case AltVec3: {
        const FloatVec3& v = unchecked<FloatVec3>();
        return {v.x, v.y, v.z, 0.0};
    }
    case AltVec4:
        return unchecked<FloatVec4>();
    case AltBool: {
        const double n = unchecked<bool>() ? 1.0 : 0.0;
        return {n, n, n, n};
    }
    case AltUnstructured:
        return static_cast<FloatVec4>(treeOf(unchecked<std::shared_ptr<const Unstructured>>()));
    default:
        return {};
    }
}

Value::operator FloatMat4() const {
    const FloatMat4* matrix = asFloatMat4();
    return matrix ? *matrix : FloatMat4Identity;
}

Value::operator unsigned long long() const {
    switch (alternative()) {
    case AltImage:
        return unchecked<ImageID>().id;
    case AltVideo:
        return unchecked<VideoID>().id;
    case AltSound:
        return unchecked<SoundID>().id;
    case AltModel:
        return unchecked<ModelID>().id;
    case AltUnstructured:
        return treeOf(unchecked<std::shared_ptr<const Unstructured>>()).asId();
    default:
        return 0;
    }
}

Value::operator Path() const {
    if (alternative() != AltPath) {
        return Path();
    }
    return pathOf(unchecked<std::shared_ptr<const Path>>());
}

Value::operator std::string() const {
    return displayText("??");
}

bool Value::operator==(const Value& other) const {
    if (alternative() != other.alternative()) {
        return false;
    }
    switch (alternative()) {
    case AltInt:
        return unchecked<long long>() == other.unchecked<long long>();
    case AltFloat:
        return unchecked<double>() == other.unchecked<double>();
    case AltVec2:
        return unchecked<FloatVec2>() == other.unchecked<FloatVec2>();
    case AltVec3:
        return unchecked<FloatVec3>() == other.unchecked<FloatVec3>();
    case AltVec4:
        return unchecked<FloatVec4>() == other.unchecked<FloatVec4>();
    case AltMat4:
        return matricesBitwiseEqual(unchecked<std::shared_ptr<const FloatMat4>>(),
                                    other.unchecked<std::shared_ptr<const FloatMat4>>());
    case AltBool:
        return unchecked<bool>() == other.unchecked<bool>();
    case AltImage:
        return unchecked<ImageID>() == other.unchecked<ImageID>();
    case AltVideo:
        return unchecked<VideoID>() == other.unchecked<VideoID>();
    case AltSound:
        return unchecked<SoundID>() == other.unchecked<SoundID>();
    case AltModel:
        return unchecked<ModelID>() == other.unchecked<ModelID>();
    case AltPath: {
        const auto& a = unchecked<std::shared_ptr<const Path>>();
        const auto& b = other.unchecked<std::shared_ptr<const Path>>();
        return a == b || pathOf(a) == pathOf(b);
    }
    case AltUnstructured: {
        const auto& a = unchecked<std::shared_ptr<const Unstructured>>();
        const auto& b = other.unchecked<std::shared_ptr<const Unstructured>>();
        return a == b || treeOf(a) == treeOf(b);
    }
    case AltString: {
        const auto& a = unchecked<std::shared_ptr<const std::string>>();
        const auto& b = other.unchecked<std::shared_ptr<const std::string>>();
        return a == b || textOf(a) == textOf(b);
    }
    }
    return false;
}

bool Value::isIdenticalTo(const Value& other) const {
    if (alternative() != other.alternative()) {
        return false;
    }
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    switch (alternative()) {
    case AltFloat:
        return same(unchecked<double>(), other.unchecked<double>());
    case AltVec2:
        return same(unchecked<FloatVec2>(), other.unchecked<FloatVec2>());
    case AltVec3:
        return same(unchecked<FloatVec3>(), other.unchecked<FloatVec3>());
    case AltVec4:
        return same(unchecked<FloatVec4>(), other.unchecked<FloatVec4>());
    default:
        return *this == other;
    }
}

Unstructured Value::asUnstructured() const {
    switch (alternative()) {
    case AltInt:
        return Unstructured(unchecked<long long>());
    case AltFloat:
        return Unstructured(unchecked<double>());
    case AltBool:
        return Unstructured(unchecked<bool>() ? 1LL : 0LL);
    case AltVec2: {
        const FloatVec2& v = unchecked<FloatVec2>();
        return Unstructured(Unstructured::Map{{"X", Unstructured(v.x)}, {"Y", Unstructured(v.y)}});
    }
    case AltVec3: {
        const FloatVec3& v = unchecked<FloatVec3>();
        return Unstructured(
            Unstructured::Map{{"X", Unstructured(v.x)}, {"Y", Unstructured(v.y)}, {"Z", Unstructured(v.z)}});
    }
    case AltVec4: {
        const FloatVec4& v = unchecked<FloatVec4>();
        return Unstructured(Unstructured::Map{{"X", Unstructured(v.x)},
                                              {"Y", Unstructured(v.y)},
                                              {"Z", Unstructured(v.z)},
                                              {"W", Unstructured(v.w)}});
    }
    case AltString:
        return Unstructured(textOf(unchecked<std::shared_ptr<const std::string>>()));
    case AltUnstructured:
        return treeOf(unchecked<std::shared_ptr<const Unstructured>>());
    default:
        // Matrices, media ids and paths have no tree form.
        return Unstructured::Undefined();
    }
}

Value Value::asType(Type type) const {
    switch (type) {
    case TypeFloat:
        return Value(static_cast<double>(*this));
    case TypeVec2:
        return Value(static_cast<FloatVec2>(*this));
    case TypeVec3:
        return Value(static_cast<FloatVec3>(*this));
    case TypeVec4:
        return Value(static_cast<FloatVec4>(*this));
    case TypeMat4:
        return Value(static_cast<FloatMat4>(*this));
    case TypeBoolean:
        return Value(static_cast<bool>(*this));
    case TypeInt:
        return Value(static_cast<long long>(*this));
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeModel:
        return Value(static_cast<std::uint64_t>(static_cast<unsigned long long>(*this)), type);
    case TypePath:
        return Value(static_cast<Path>(*this));
    case TypeString:
        return Value(static_cast<std::string>(*this));
    case TypeUnstructured:
        return Value(asUnstructured());
    default:
        return Value();
    }
}

// ---- Free functions

std::string Value::displayText(const char* otherTreeText) const {
    switch (alternative()) {
    case AltInt:
        return integerText(unchecked<long long>());
    case AltFloat:
        return numberText(unchecked<double>());
    case AltVec2: {
        const FloatVec2& v = unchecked<FloatVec2>();
        return numberText(v.x) + ", " + numberText(v.y);
    }
    case AltVec3: {
        const FloatVec3& v = unchecked<FloatVec3>();
        return numberText(v.x) + ", " + numberText(v.y) + ", " + numberText(v.z);
    }
    case AltVec4: {
        const FloatVec4& v = unchecked<FloatVec4>();
        return numberText(v.x) + ", " + numberText(v.y) + ", " + numberText(v.z) + ", " + numberText(v.w);
    }
    case AltMat4: {
        std::string text;
        if (const FloatMat4* matrix = asFloatMat4()) {
            for (const auto& group : matrix->m) {
                for (const double number : group) {
                    text += numberText(number);
                    text += ' ';
                }
                text += '\n';
            }
        }
        return text;
    }
    case AltBool:
        return unchecked<bool>() ? "1" : "0";
    case AltImage:
    case AltVideo:
    case AltSound:
    case AltModel:
        return integerText(static_cast<unsigned long long>(*this));
    case AltPath:
        return pathOf(unchecked<std::shared_ptr<const Path>>()).elements.empty() ? "Empty Path" : "Path";
    case AltUnstructured: {
        const Unstructured& tree = treeOf(unchecked<std::shared_ptr<const Unstructured>>());
        if (const std::string* text = tree.stringPtr()) {
            return *text;
        }
        return otherTreeText;
    }
    case AltString:
        return textOf(unchecked<std::shared_ptr<const std::string>>());
    }
    return std::string();
}

std::string to_string(const Value& value) {
    return value.displayText("unstructured");
}

std::ostream& operator<<(std::ostream& stream, const Value& value) {
    return stream << to_string(value);
}

std::ostream& operator<<(std::ostream& stream, const OptionalValue& value) {
    return value ? stream << *value : stream << "none";
}

const std::vector<Value>& nullLoop() {
    static const std::vector<Value> loop;
    return loop;
}

const Value& nullValue() {
    static const Value value;
    return value;
}

bool typeIsResource(Type type) {
    return type == TypeImage || type == TypeVideo || type == TypeSound || type == TypeModel;
}

bool typeShouldCopyAcrossDeletedConnections(Type type) {
    switch (type) {
    case TypeFloat:
    case TypeVec2:
    case TypeVec3:
    case TypeVec4:
    case TypeMat4:
    case TypeBoolean:
    case TypeInt:
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeString:
        return true;
    default:
        return false;
    }
}

} // namespace kelvo::engine
