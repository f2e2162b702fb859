// The small fixed tables that the engine, the document format and the editor share: the names of the
// value types (stored in documents), the default port names by type, the names of the keyboard kinds and
// cameras, and the file extensions of image and media resources.
//
// Everything here is a pure function of its arguments and never fails; the numbers are plain integers
// because they are read from and written to the wire as such.

#pragma once

#include "Base/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {

// File format of an image resource. 1 is never produced by these tables.
using ImageFormat = std::uint8_t;
inline constexpr ImageFormat ImageFormatNone = 0;
inline constexpr ImageFormat ImageFormatJPEG = 2;
inline constexpr ImageFormat ImageFormatPNG = 3;

// Container of a video or sound resource.
using MediaContainer = std::uint8_t;
inline constexpr MediaContainer MediaContainerNone = 0;
inline constexpr MediaContainer MediaContainerMOV = 1;
inline constexpr MediaContainer MediaContainerMP4 = 2;
inline constexpr MediaContainer MediaContainerAIFF = 3;
inline constexpr MediaContainer MediaContainerMP3 = 4;
inline constexpr MediaContainer MediaContainerWAV = 5;
inline constexpr MediaContainer MediaContainerM4A = 6;

// The on-screen keyboard a text input asks for: an index into keyboardTypes() (0 to 11). Signed 64-bit
// because that is how renderers carry it.
using KeyboardType = std::int64_t;

// The camera a capture uses. Signed 64-bit because renderers carry it so and -1 stands for none.
using CameraType = std::int64_t;
inline constexpr CameraType CameraTypeNone = -1;
inline constexpr CameraType CameraTypeFrontFacing = 0;
inline constexpr CameraType CameraTypeRearFacing = 1;

// The document names of the Types ("float" ... "unstructured"). A number that is no Type gives "".
std::string typeToString(Type type);
// Exact, case-sensitive match of the whole text; anything else gives nothing.
std::optional<Type> stringToType(const std::string& name);

// The default name of a port of that type, singular or plural ("Number"/"Numbers", "Color"/"Colors").
// A type that is no Type gives "".
std::string portNameForTypeInfo(TypeInfo typeInfo, bool plural);

// The twelve keyboard names in KeyboardType order; one shared list, built once.
const std::vector<std::string>& keyboardTypes();
// The two camera names in CameraType order ("Front-Facing", "Rear-Facing").
std::vector<std::string> cameraTypeNames();

// Extensions are given without the dot and matched after ASCII lower-casing; unknown ones give None.
ImageFormat imageFormatForExtension(std::string extension);
// PNG gives "png", JPEG "jpg", anything else "".
std::string extensionForImageFormat(ImageFormat format);
MediaContainer mediaContainerForExtension(std::string extension);
std::string extensionForMediaContainer(MediaContainer container);

} // namespace kelvo::engine
