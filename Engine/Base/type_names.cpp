#include "Base/type_names.h"

#include <array>
#include <string_view>

namespace kelvo::engine {

namespace {

// Indexed by Type. These are the names stored in documents.
constexpr std::array<std::string_view, TypeCount> kTypeNames = {
    "float", "vec2",  "vec3",  "vec4", "mat4",   "boolean", "int",
    "image", "video", "sound", "path", "string", "model",   "unstructured",
};

struct PortNames {
    const char* singular;
    const char* plural;
};

// Indexed by Type, for subtype 0; the pulse and layer subtypes are looked up before.
constexpr std::array<PortNames, TypeCount> kPortNames = {{
    {"Number", "Numbers"},
    {"Position", "Positions"},
    {"Point 3D", "3D Points"},
    {"Color", "Colors"},
    {"Matrix", "Matrices"},
    {"Boolean", "Booleans"},
    {"Number", "Numbers"},
    {"Image", "Images"},
    {"Video", "Videos"},
    {"Sound", "Sounds"},
    {"Path", "Paths"},
    {"String", "Strings"},
    {"Model", "Models"},
    {"Unstructured", "Unstructured"},
}};

constexpr std::array<std::string_view, 7> kMediaContainerExtensions = {
    "", "mov", "mp4", "aiff", "mp3", "wav", "m4a",
};

void lowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

} // namespace

std::string typeToString(Type type) {
    if (type >= TypeCount) {
        return std::string();
    }
    return std::string(kTypeNames[type]);
}

std::optional<Type> stringToType(const std::string& name) {
    for (Type type = 0; type < TypeCount; ++type) {
        if (kTypeNames[type] == name) {
            return type;
        }
    }
    return std::nullopt;
}

std::string portNameForTypeInfo(TypeInfo typeInfo, bool plural) {
    PortNames names;
    if (typeInfo.type == TypeBoolean && typeInfo.subtype == SubtypePulse) {
        names = {"Pulse", "Pulses"};
    } else if (typeInfo.type == TypeUnstructured && typeInfo.subtype == SubtypeLayer) {
        names = {"Layer", "Layers"};
    } else if (typeInfo.type < TypeCount) {
        names = kPortNames[typeInfo.type];
    } else {
        return std::string();
    }
    return plural ? names.plural : names.singular;
}

const std::vector<std::string>& keyboardTypes() {
    static const std::vector<std::string> names = {
        "Default",    "ASCII Only",    "Numbers and Punctuation", "URL",         "Number Pad",
        "Phone Pad",  "Name or Phone", "Email Address",           "Decimal Pad", "Twitter",
        "Web Search", "ASCII Numbers",
    };
    return names;
}

std::vector<std::string> cameraTypeNames() {
    return {"Front-Facing", "Rear-Facing"};
}

ImageFormat imageFormatForExtension(std::string extension) {
    lowerAscii(extension);
    if (extension == "jpg" || extension == "jpeg") {
        return ImageFormatJPEG;
    }
    if (extension == "png") {
        return ImageFormatPNG;
    }
    return ImageFormatNone;
}

std::string extensionForImageFormat(ImageFormat format) {
    switch (format) {
    case ImageFormatPNG:
        return "png";
    case ImageFormatJPEG:
        return "jpg";
    default:
        return std::string();
    }
}

MediaContainer mediaContainerForExtension(std::string extension) {
    lowerAscii(extension);
    for (std::size_t container = 1; container < kMediaContainerExtensions.size(); ++container) {
        if (kMediaContainerExtensions[container] == extension) {
            return static_cast<MediaContainer>(container);
        }
    }
    return MediaContainerNone;
}

std::string extensionForMediaContainer(MediaContainer container) {
    if (container >= kMediaContainerExtensions.size()) {
        return std::string();
    }
    return std::string(kMediaContainerExtensions[container]);
}

} // namespace kelvo::engine
