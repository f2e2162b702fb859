// KESystemFormats: the two folders that carry systems on disk, read and written for the documents.
//
// A system bundle ("<name>.lattix-system") holds "info.json" (compact), "icons" and "patches", one library
// patch document per component; only the builder writes one. A system maker ("<name>.lattix-system-maker")
// lies beside the composition documents that hold its components and holds "info.json" (pretty), "icons"
// (always present) and "components.json" (pretty, an array of component entries). A save replaces the
// maker's whole contents with these three members; its list of maker documents is never stored.
//
// Both folders come from anywhere: members are read below the folder only (never through a symbolic link
// below it) and within size and nesting limits; a bundle's icon names and a maker's icon keys never lead
// outside it. A maker is written beside its destination and swapped into place, so a failed save leaves
// the folder that was there as it was. Main thread or any other: nothing here keeps state.

#pragma once

#include "SystemModels/KESystemMakerModel.h"
#include "SystemModels/KESystemModel.h"

#include "Model/KEImage.h"
#include "Outcome/KEError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

inline constexpr std::string_view KESystemMakerDocumentFileExtension = "lattix-system-maker";
inline constexpr std::string_view KESystemMakerDocumentType = "com.orvanta.kelvo.system-maker";

struct KESystemFormats final {
    // "components.json" may hold this many bytes; a larger one is refused like a missing one.
    static constexpr std::size_t kMaxComponentsBytes = 8 << 20;
    // Component entries sit two levels down; anything nested deeper than this is refused.
    static constexpr int kMaxComponentsDepth = 16;

    // The bundle at `folder` with the information its "info.json" holds (none when that file is missing or
    // unreadable). Fails only when `folder` is no folder: "Lattix Systems should be bundles".
    static KEResult<KESystemModelRef> readSystemBundle(const std::filesystem::path& folder);

    // The maker at `folder`: its information (none when "info.json" is missing or unreadable), no maker
    // documents and the components of "components.json" in array order. Fails with "Lattix System Makers
    // should be bundles" when `folder` is no folder, with the system-maker-not-valid error naming the folder
    // when "components.json" is missing, too large, not an array of valid entries or nested too deep, and
    // with the JSON parser's error (domain "json") when it does not parse.
    static KEResult<KESystemMakerModelRef> readSystemMaker(const std::filesystem::path& folder);

    // Writes the maker at `folder` (made or replaced whole): "icons" with one PNG per icon that has pixels,
    // "info.json" and "components.json". A missing information record is written as the empty one. Icon
    // keys whose file name is not a plain file name are left out of "icons" (their key stays in
    // "info.json"). On failure what was at `folder` is left as it was.
    static KEResult<void> writeSystemMaker(const KESystemMakerModel& model,
                                           const std::filesystem::path& folder);

    // The pretty-printed JSON of `object` (indented, one member per line), as file contents.
    static KEData wrapperForObjectRepresentation(const nlohmann::json& object);

    // PNG bytes of an icon: PNG data as it stands, other raster data and decoded pixels encoded as PNG;
    // none for an image without pixels (vector data such as PDF, or data that does not decode).
    static std::optional<KEData> pngDataForIcon(const KEImage& image);

    // Whether the icon file name of `key` is a single plain file name, fit to be written into "icons".
    static bool isWritableIconKey(std::string_view key);
};
