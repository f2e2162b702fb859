// Content types: the platform's type identifiers of the files that resources are made from, found from a
// file name's extension or sniffed from the first byte of image data, and the file extension that a type
// is written with. A small fixed table stands in for the platform's type declarations.

#pragma once

#include "Model/KEImage.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view KEContentTypePNG = "public.png";
inline constexpr std::string_view KEContentTypeJPEG = "public.jpeg";
inline constexpr std::string_view KEContentTypeTIFF = "public.tiff";
inline constexpr std::string_view KEContentTypeGIF = "com.compuserve.gif";
inline constexpr std::string_view KEContentTypePDF = "com.adobe.pdf";
inline constexpr std::string_view KEContentTypePhotoshop = "com.adobe.photoshop-image";
inline constexpr std::string_view KEContentTypeJSON = "public.json";

// The type of a file-name extension (without the dot, any case); none for an extension outside the table.
std::optional<std::string> KEContentTypeForExtension(std::string_view extension);

// The first extension the type is declared with ("png" for PNG, "jpeg" for JPEG); none for an unknown type.
std::optional<std::string> KEExtensionForContentType(std::string_view type);

// By the first byte: 0x25 PDF, 0x38 Photoshop, 0x47 GIF, 0x49 or 0x4D TIFF, 0x89 PNG, 0xFF JPEG; none for
// any other byte and for empty data.
std::optional<std::string> KEContentTypeForImageData(const KEData& data);

// The extension of a file name or path (after its last full stop, none without one) and the name without it.
std::string KEPathExtension(std::string_view fileName);
std::string KEDeletingPathExtension(std::string_view fileName);
