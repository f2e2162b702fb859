#include "Engine/builtins/text_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kLengthTextTag = 11;
constexpr std::uint64_t kLengthOutputTag = 12;

constexpr std::uint64_t kSubstringTextTag = 10;
constexpr std::uint64_t kSubstringPositionTag = 11;
constexpr std::uint64_t kSubstringLengthTag = 12;
constexpr std::uint64_t kSubstringOutputTag = 100;

constexpr char kDefaultText[] = "Lorem ipsum sit dolor";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Calls `onCodePoint` for each code point of strictly valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF); false, after calling it for a prefix, when the bytes are not valid.
template <class F> bool decodeUtf8(std::string_view text, F&& onCodePoint) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            onCodePoint(static_cast<char32_t>(lead));
            ++at;
            continue;
        }
        std::size_t length = 0;
        char32_t codePoint = 0;
        unsigned char low = 0x80; // bounds of the second byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (size - at < length || bytes[at + 1] < low || bytes[at + 1] > high) {
            return false;
        }
        for (std::size_t index = 1; index < length; ++index) {
            if (!isContinuation(bytes[at + index])) {
                return false;
            }
            codePoint = (codePoint << 6) | (bytes[at + index] & 0x3F);
        }
        onCodePoint(codePoint);
        at += length;
    }
    return true;
}

// The text's UTF-16 units; empty for bytes that are not valid UTF-8.
std::u16string utf16Units(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    const bool valid = decodeUtf8(text, [&units](char32_t codePoint) {
        if (codePoint < 0x10000) {
            units.push_back(static_cast<char16_t>(codePoint));
        } else {
            codePoint -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
    });
    if (!valid) {
        units.clear();
    }
    return units;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    const bool valid =
        decodeUtf8(text, [&length](char32_t codePoint) { length += codePoint < 0x10000 ? 1 : 2; });
    return valid ? length : 0;
}

void appendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// UTF-8 of the units; a surrogate without its partner becomes U+FFFD.
std::string utf8FromUnits(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char16_t unit = units[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
            units[at + 1] <= 0xDFFF) {
            appendUtf8(text,
                       0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (units[at + 1] - 0xDC00)));
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(text, 0xFFFD);
        } else {
            appendUtf8(text, unit);
        }
    }
    return text;
}

std::size_t nonNegative(long long number) {
    return number < 0 ? 0 : static_cast<std::size_t>(number);
}

} // namespace

void TextLengthPatch::evaluate(State& state) {
    const std::string text = static_cast<std::string>(state.read(kLengthTextTag));
    state.write(kLengthOutputTag, Value(static_cast<long long>(utf16Length(text))));
}

Patch TextLengthPatch::prototypePatch() {
    return prototypeRecord(
        "Text Length", {prototypePort(kLengthTextTag, "Text", TypeString, 0, Value(kDefaultText))},
        {prototypePort(kLengthOutputTag, "", TypeInt, 0,
                       Value(static_cast<long long>(utf16Length(kDefaultText))))},
        libraryEditorData({"strlen", "length", "string"}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

void TextSubstringPatch::evaluate(State& state) {
    const std::u16string units = utf16Units(static_cast<std::string>(state.read(kSubstringTextTag)));
    const std::size_t position = nonNegative(static_cast<long long>(state.read(kSubstringPositionTag)));
    const std::size_t length = nonNegative(static_cast<long long>(state.read(kSubstringLengthTag)));
    std::string result;
    if (position < units.size()) {
        const std::size_t count = std::min(length, units.size() - position);
        result = utf8FromUnits(std::u16string_view(units).substr(position, count));
    }
    state.write(kSubstringOutputTag, Value(std::move(result)));
}

Patch TextSubstringPatch::prototypePatch() {
    return prototypeRecord("Trim Text",
                           {prototypePort(kSubstringTextTag, "Text", TypeString, 0, Value("")),
                            prototypePort(kSubstringPositionTag, "Position", TypeInt, 0, Value(0LL)),
                            prototypePort(kSubstringLengthTag, "Length", TypeInt, 0, Value(0LL))},
                           {prototypePort(kSubstringOutputTag, "", TypeString, 0, Value(""))},
                           libraryEditorData({"substring"}, {}, {}));
}

} // namespace kelvo::engine
