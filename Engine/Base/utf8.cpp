#include "Base/utf8.h"

#include <cstdint>
#include <cstring>

namespace kelvo::engine {

namespace {

// The length of the well-formed sequence at `at`, or 0 with `ill` set to the bytes of the maximal
// ill-formed part there (at least 1).
std::size_t sequenceAt(const unsigned char* bytes, std::size_t size, std::size_t at, std::size_t& ill) {
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        ill = 1;
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        const std::size_t position = at + index;
        const unsigned char first = index == 1 ? low : 0x80;
        const unsigned char last = index == 1 ? high : 0xBF;
        if (position >= size || bytes[position] < first || bytes[position] > last) {
            ill = index;
            return 0;
        }
    }
    return length;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        // Documents are nearly all ASCII: eight bytes at a time while no byte has its high bit set.
        if (text.size() - at >= sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                at += sizeof word;
                continue;
            }
        }
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        std::size_t ill = 0;
        const std::size_t length = sequenceAt(bytes, text.size(), at, ill);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    std::string valid(text);
    makeValidUtf8(valid);
    return valid;
}

bool makeValidUtf8(std::string& text) {
    if (isValidUtf8(text)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string valid;
    valid.reserve(text.size() + 8);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t ill = 0;
        const std::size_t length = sequenceAt(bytes, text.size(), at, ill);
        if (length == 0) {
            valid += kReplacement;
            at += ill;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    text = std::move(valid);
    return true;
}

} // namespace kelvo::engine
