#include "Engine/serializer/yaml_scalars.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace kelvo::engine {

namespace {

bool isStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool onlySpacesFrom(std::string_view text, std::size_t position) {
    for (std::size_t i = position; i < text.size(); ++i) {
        if (!isStreamSpace(text[i])) {
            return false;
        }
    }
    return true;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

struct Magnitude {
    std::uint64_t value = 0;
    bool negative = false;
};

// Sign, base prefix and digits, then nothing but blanks: the shape a stream reads an integer in when its base
// is left to the text.
std::optional<Magnitude> parseMagnitude(std::string_view text, bool allowMinus) {
    std::size_t i = 0;
    Magnitude result;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            if (!allowMinus) {
                return std::nullopt;
            }
            result.negative = true;
        }
        ++i;
    }
    int base = 10;
    bool sawDigit = false;
    if (i < text.size() && text[i] == '0') {
        if (i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        } else {
            base = 8;
            sawDigit = true;
            ++i;
        }
    }
    for (; i < text.size(); ++i) {
        int digit = digitValue(text[i]);
        if (digit >= base) {
            break;
        }
        if (result.value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) /
                               static_cast<unsigned>(base)) {
            return std::nullopt;
        }
        result.value = result.value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        sawDigit = true;
    }
    if (!sawDigit || !onlySpacesFrom(text, i)) {
        return std::nullopt;
    }
    return result;
}

// The longest beginning of `text` that a stream takes as a decimal floating-point number, or 0 when it has
// none: sign, digits with at most one full stop, an exponent with at least one digit.
std::size_t floatTokenLength(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        std::size_t exponentDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            ++j;
            ++exponentDigits;
        }
        // A stream takes the letter and sign in and then fails on a missing exponent.
        if (exponentDigits == 0) {
            return 0;
        }
        i = j;
    }
    return i;
}

locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::optional<std::uint64_t> parseYamlUnsigned(std::string_view text) {
    auto magnitude = parseMagnitude(text, false);
    if (!magnitude) {
        return std::nullopt;
    }
    return magnitude->value;
}

std::optional<std::int64_t> parseYamlSigned(std::string_view text) {
    auto magnitude = parseMagnitude(text, true);
    if (!magnitude) {
        return std::nullopt;
    }
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude->negative) {
        if (magnitude->value > limit + 1) {
            return std::nullopt;
        }
        // Two's complement negation through unsigned arithmetic: no signed overflow at the minimum.
        return static_cast<std::int64_t>(~magnitude->value + 1);
    }
    if (magnitude->value > limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude->value);
}

std::optional<double> parseYamlDouble(std::string_view text) {
    std::size_t length = floatTokenLength(text);
    if (length > 0 && onlySpacesFrom(text, length)) {
        std::string_view token = text.substr(0, length);
        std::string_view digits = token;
        bool negative = false;
        if (digits.front() == '+' || digits.front() == '-') {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        double value = 0.0;
        auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            return negative ? -value : value;
        }
        if (error == std::errc::result_out_of_range) {
            // Overflow fails as it does in a stream; underflow gives the nearest representable number.
            std::string copy(token);
            double rounded = strtod_l(copy.c_str(), nullptr, cLocale());
            if (std::isinf(rounded)) {
                return std::nullopt;
            }
            return rounded;
        }
        return std::nullopt;
    }
    if (text == ".inf" || text == ".Inf" || text == ".INF" || text == "+.inf" || text == "+.Inf" ||
        text == "+.INF") {
        return std::numeric_limits<double>::infinity();
    }
    if (text == "-.inf" || text == "-.Inf" || text == "-.INF") {
        return -std::numeric_limits<double>::infinity();
    }
    if (text == ".nan" || text == ".NaN" || text == ".NAN") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

std::optional<bool> parseYamlBool(std::string_view text) {
    auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto all = [](std::string_view part, auto predicate) {
        for (char c : part) {
            if (!predicate(c)) {
                return false;
            }
        }
        return true;
    };
    // One letter case throughout, or a capital followed by one case: "true", "TRUE", "True".
    bool flexibleCase = text.empty() || all(text, isLower) ||
                        (isUpper(text[0]) && (all(text.substr(1), isLower) || all(text.substr(1), isUpper)));
    if (!flexibleCase) {
        return std::nullopt;
    }
    char lowered[8];
    if (text.size() > sizeof lowered) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        lowered[i] = isUpper(text[i]) ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    }
    std::string_view word(lowered, text.size());
    if (word == "y" || word == "yes" || word == "true" || word == "on") {
        return true;
    }
    if (word == "n" || word == "no" || word == "false" || word == "off") {
        return false;
    }
    return std::nullopt;
}

std::string_view formatYamlDouble(double number, char* buffer) {
    if (std::isnan(number)) {
        std::memcpy(buffer, ".nan", 4);
        return std::string_view(buffer, 4);
    }
    if (std::isinf(number)) {
        if (number < 0) {
            std::memcpy(buffer, "-.inf", 5);
            return std::string_view(buffer, 5);
        }
        std::memcpy(buffer, ".inf", 4);
        return std::string_view(buffer, 4);
    }
    auto result = std::to_chars(buffer, buffer + kYamlNumberBufferSize - 2, number);
    std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
    // YAML 1.1 readers take an exponent form as a float only with a fraction: "1e+20" becomes "1.0e+20".
    const std::string_view shortest(buffer, length);
    const std::size_t exponent = shortest.find('e');
    if (exponent != std::string_view::npos && shortest.find('.') == std::string_view::npos) {
        std::memmove(buffer + exponent + 2, buffer + exponent, length - exponent);
        buffer[exponent] = '.';
        buffer[exponent + 1] = '0';
        length += 2;
    }
    return std::string_view(buffer, length);
}

std::string_view formatYamlUnsigned(std::uint64_t number, char* buffer) {
    auto result = std::to_chars(buffer, buffer + kYamlNumberBufferSize, number);
    return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

std::string_view formatYamlSigned(std::int64_t number, char* buffer) {
    auto result = std::to_chars(buffer, buffer + kYamlNumberBufferSize, number);
    return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

} // namespace kelvo::engine
