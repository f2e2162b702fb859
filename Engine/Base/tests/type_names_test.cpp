#include "Base/type_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

TEST(TypeNames, NamesRoundTripEveryType) {
    const char* names[] = {"float", "vec2",  "vec3",  "vec4", "mat4",   "boolean", "int",
                           "image", "video", "sound", "path", "string", "model",   "unstructured"};
    static_assert(std::size(names) == TypeCount);
    for (Type type = 0; type < TypeCount; ++type) {
        EXPECT_EQ(typeToString(type), names[type]);
        EXPECT_EQ(stringToType(names[type]), type) << names[type];
    }
    EXPECT_EQ(typeToString(TypeCount), "");
    EXPECT_EQ(typeToString(255), "");
}

TEST(TypeNames, StringToTypeMatchesTheWholeTextExactly) {
    const char* notNames[] = {"Float", " float", "float ",         "FLOAT", "",
                              "vec",   "vec22",  "unstructured\n", "bool"};
    for (const char* text : notNames) {
        EXPECT_EQ(stringToType(text), std::nullopt) << '"' << text << '"';
    }
    EXPECT_EQ(stringToType(std::string("int\0", 4)), std::nullopt);
    EXPECT_EQ(stringToType("unstructured"), TypeUnstructured);
}

TEST(TypeNames, PortNames) {
    const struct {
        Type type;
        std::uint8_t subtype;
        const char* singular;
        const char* plural;
    } cases[] = {
        {TypeFloat, 0, "Number", "Numbers"},
        {TypeInt, 0, "Number", "Numbers"},
        {TypeVec2, 0, "Position", "Positions"},
        {TypeVec3, 0, "Point 3D", "3D Points"},
        {TypeVec4, 0, "Color", "Colors"},
        {TypeVec4, SubtypeColor, "Color", "Colors"},
        {TypeMat4, 0, "Matrix", "Matrices"},
        {TypeBoolean, 0, "Boolean", "Booleans"},
        {TypeBoolean, SubtypePulse, "Pulse", "Pulses"},
        {TypeBoolean, 4, "Boolean", "Booleans"},
        {TypeImage, 0, "Image", "Images"},
        {TypeVideo, 0, "Video", "Videos"},
        {TypeSound, 0, "Sound", "Sounds"},
        {TypePath, 0, "Path", "Paths"},
        {TypeString, 0, "String", "Strings"},
        {TypeModel, 0, "Model", "Models"},
        {TypeUnstructured, 0, "Unstructured", "Unstructured"},
        {TypeUnstructured, SubtypeLayer, "Layer", "Layers"},
        {TypeFloat, 1, "Number", "Numbers"}, // only boolean and unstructured read subtype 1
        {TypeCount, 0, "", ""},
        {TypeCount, 1, "", ""},
    };
    for (const auto& c : cases) {
        TypeInfo typeInfo;
        typeInfo.type = c.type;
        typeInfo.subtype = c.subtype;
        EXPECT_EQ(portNameForTypeInfo(typeInfo, false), c.singular) << int(c.type) << "/" << int(c.subtype);
        EXPECT_EQ(portNameForTypeInfo(typeInfo, true), c.plural) << int(c.type) << "/" << int(c.subtype);
    }
}

TEST(TypeNames, KeyboardAndCameraNames) {
    const std::vector<std::string> keyboards = {
        "Default",    "ASCII Only",    "Numbers and Punctuation", "URL",         "Number Pad",
        "Phone Pad",  "Name or Phone", "Email Address",           "Decimal Pad", "Twitter",
        "Web Search", "ASCII Numbers",
    };
    EXPECT_EQ(keyboardTypes(), keyboards);
    EXPECT_EQ(&keyboardTypes(), &keyboardTypes());

    const std::vector<std::string> cameras = cameraTypeNames();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[CameraTypeFrontFacing], "Front-Facing");
    EXPECT_EQ(cameras[CameraTypeRearFacing], "Rear-Facing");
}

TEST(TypeNames, ImageExtensions) {
    const struct {
        const char* extension;
        ImageFormat format;
    } cases[] = {
        {"jpg", ImageFormatJPEG},  {"JPG", ImageFormatJPEG},  {"Jpeg", ImageFormatJPEG},
        {"jpeg", ImageFormatJPEG}, {"png", ImageFormatPNG},   {"PnG", ImageFormatPNG},
        {".png", ImageFormatNone}, {"png ", ImageFormatNone}, {"gif", ImageFormatNone},
        {"", ImageFormatNone},     {"jpe", ImageFormatNone},  {"\xc3\x89png", ImageFormatNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imageFormatForExtension(c.extension), c.format) << '"' << c.extension << '"';
    }

    const struct {
        ImageFormat format;
        const char* extension;
    } back[] = {{ImageFormatNone, ""},   {1, ""}, {ImageFormatJPEG, "jpg"},
                {ImageFormatPNG, "png"}, {4, ""}, {255, ""}};
    for (const auto& c : back) {
        EXPECT_EQ(extensionForImageFormat(c.format), c.extension) << int(c.format);
    }
}

TEST(TypeNames, MediaExtensions) {
    const char* extensions[] = {"", "mov", "mp4", "aiff", "mp3", "wav", "m4a"};
    for (MediaContainer container = 1; container <= MediaContainerM4A; ++container) {
        EXPECT_EQ(extensionForMediaContainer(container), extensions[container]);
        EXPECT_EQ(mediaContainerForExtension(extensions[container]), container);
    }
    EXPECT_EQ(extensionForMediaContainer(MediaContainerNone), "");
    EXPECT_EQ(extensionForMediaContainer(7), "");
    EXPECT_EQ(extensionForMediaContainer(255), "");

    const struct {
        const char* extension;
        MediaContainer container;
    } cases[] = {
        {"MOV", MediaContainerMOV},  {"Mp4", MediaContainerMP4},   {"AIFF", MediaContainerAIFF},
        {"aif", MediaContainerNone}, {".wav", MediaContainerNone}, {"", MediaContainerNone},
        {"m4v", MediaContainerNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mediaContainerForExtension(c.extension), c.container) << '"' << c.extension << '"';
    }
}

} // namespace
} // namespace kelvo::engine
