#include "Engine/serializer/resource_names.h"

namespace kelvo::engine {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string asciiLower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

bool extensionIsAcceptable(std::string_view extension) {
    if (extension.size() > kMaxResourceExtensionLength || asciiLower(extension) == "bookmark") {
        return false;
    }
    for (char c : extension) {
        if (!isAsciiAlnum(c)) {
            return false;
        }
    }
    return true;
}

// Cuts `text` to at most `length` bytes without splitting a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t length) {
    if (text.size() <= length) {
        return text;
    }
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return text.substr(0, length);
}

constexpr const char* kCompanionSuffixes[] = {"", ".bookmark", ".preview.png"};

// Room kept at the end of a shortened stem for the number that makes a name unique.
constexpr std::size_t kRoomForNumber = 12;

} // namespace

std::string resourceNameProblem(std::string_view name) {
    if (name.empty()) {
        return "is empty";
    }
    if (name.size() > kMaxResourceNameLength) {
        return "is too long";
    }
    for (char c : name) {
        if (isControl(static_cast<unsigned char>(c))) {
            return "holds a control character";
        }
        if (c == '/' || c == '\\') {
            return "holds a path separator";
        }
    }
    if (name.find("..") != std::string_view::npos || name == ".") {
        return "holds \"..\" or is \".\"";
    }
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && !extensionIsAcceptable(name.substr(dot + 1))) {
        return "has an extension that is not a short run of letters and digits";
    }
    return {};
}

std::string textForMessage(std::string_view text) {
    constexpr std::size_t kLongest = 200;
    std::string out;
    for (char c : cutUtf8(text, kLongest)) {
        out += isControl(static_cast<unsigned char>(c)) ? '?' : c;
    }
    if (text.size() > kLongest) {
        out += "...";
    }
    return out;
}

std::string ResourceNamer::nameFor(std::string_view wanted, std::uint64_t id, std::string_view extension) {
    std::string name;
    if (wanted.empty()) {
        name = "Resource " + std::to_string(id);
        if (!extension.empty()) {
            name += '.';
            name += extension;
        }
    } else {
        // Separators and control characters become "_", and so does a "." right after another.
        for (char c : wanted) {
            const bool bad = isControl(static_cast<unsigned char>(c)) || c == '/' || c == '\\' ||
                             (c == '.' && !name.empty() && name.back() == '.');
            name += bad ? '_' : c;
        }
    }
    // An extension the reader refuses stops being one.
    for (std::size_t dot = name.rfind('.'); dot != std::string::npos; dot = name.rfind('.')) {
        if (extensionIsAcceptable(std::string_view(name).substr(dot + 1)) && name != ".") {
            break;
        }
        name[dot] = '_';
    }
    const std::size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot);
    if (name.size() > kMaxResourceNameLength) {
        stem = std::string(cutUtf8(stem, kMaxResourceNameLength - kRoomForNumber - suffix.size()));
        name = stem + suffix;
    }
    for (std::uint64_t number = 2; !isFree(name); ++number) {
        name = stem + " " + std::to_string(number) + suffix;
    }
    take(name);
    return name;
}

bool ResourceNamer::isFree(const std::string& name) const {
    const std::string lowered = asciiLower(name);
    for (const char* suffix : kCompanionSuffixes) {
        if (takenFiles_.count(lowered + suffix) != 0) {
            return false;
        }
    }
    return true;
}

void ResourceNamer::take(const std::string& name) {
    const std::string lowered = asciiLower(name);
    for (const char* suffix : kCompanionSuffixes) {
        takenFiles_.insert(lowered + suffix);
    }
}

} // namespace kelvo::engine
