#include "Resources/KEContentTypes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

struct TypeEntry {
    std::string_view type;
    std::array<std::string_view, 3> extensions; // the first is the one the type is written with
};

constexpr std::array<TypeEntry, 16> kTypes = {{
    {KEContentTypePNG, {"png"}},
    {KEContentTypeJPEG, {"jpeg", "jpg", "jpe"}},
    {KEContentTypeTIFF, {"tiff", "tif"}},
    {KEContentTypeGIF, {"gif"}},
    {KEContentTypePDF, {"pdf"}},
    {KEContentTypePhotoshop, {"psd"}},
    {KEContentTypeJSON, {"json"}},
    {"com.microsoft.bmp", {"bmp"}},
    {"com.apple.quicktime-movie", {"mov", "qt"}},
    {"public.mpeg-4", {"mp4"}},
    {"public.aiff-audio", {"aiff", "aif"}},
    {"public.mp3", {"mp3"}},
    {"com.microsoft.waveform-audio", {"wav", "wave"}},
    {"com.apple.m4a-audio", {"m4a"}},
    {"org.khronos.collada.digital-asset-exchange", {"dae"}},
    {"public.plain-text", {"txt", "text"}},
}};

std::string lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return result;
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<std::string> KEContentTypeForExtension(std::string_view extension) {
    const std::string lower = lowercase(extension);
    for (const TypeEntry& entry : kTypes) {
        for (std::string_view candidate : entry.extensions) {
            if (!candidate.empty() && candidate == lower) {
                return std::string(entry.type);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> KEExtensionForContentType(std::string_view type) {
    for (const TypeEntry& entry : kTypes) {
        if (entry.type == type) {
            return std::string(entry.extensions[0]);
        }
    }
    return std::nullopt;
}

std::optional<std::string> KEContentTypeForImageData(const KEData& data) {
    if (data.empty()) {
        return std::nullopt;
    }
    switch (data[0]) {
    case 0x25:
        return std::string(KEContentTypePDF);
    case 0x38:
        return std::string(KEContentTypePhotoshop);
    case 0x47:
        return std::string(KEContentTypeGIF);
    case 0x49:
    case 0x4D:
        return std::string(KEContentTypeTIFF);
    case 0x89:
        return std::string(KEContentTypePNG);
    case 0xFF:
        return std::string(KEContentTypeJPEG);
    default:
        return std::nullopt;
    }
}

std::string KEPathExtension(std::string_view fileName) {
    const std::string_view name = lastComponent(fileName);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot + 1));
}

std::string KEDeletingPathExtension(std::string_view fileName) {
    const std::string_view name = lastComponent(fileName);
    const std::size_t dot = name.rfind('.');
    const std::size_t cut = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(fileName.substr(0, fileName.size() - name.size() + cut));
}
