// Editor data records: what a builtin kind tells the editor about its patches and ports (library search
// words, variable port counts, how each port is shown). No evaluation reads them; they become the
// `editorData` maps of prototype records, which the editor reads and documents store, so the keys and
// value kinds written here are a shared format. Booleans are written as the integer 1 and left out when
// false, since a tree has no boolean kind.

#pragma once

#include "Base/unstructured.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::engine {

inline constexpr char kEditorDataLibraryInfoTagHidden[] = "hidden";
inline constexpr char kEditorDataLibraryInfoTagShapeLayer[] = "shapeLayer";
inline constexpr char kEditorDataLibraryInfoTagMediaLayer[] = "mediaLayer";
inline constexpr char kEditorDataLibraryInfoTagImportant[] = "important";
inline constexpr char kEditorDataLibraryInfoTagUnimportant[] = "unimportant";
inline constexpr char kEditorDataLibraryInfoAliasMath[] = "Math";
inline constexpr char kEditorDataLibraryInfoAliasLogic[] = "Logic";
inline constexpr char kEditorDataLibraryInfoAliasConditional[] = "Conditional";

struct PatchEditorDataLibraryInfo {
    std::vector<std::string> aliases;
    std::vector<std::string> hotkeys;
    std::vector<std::string> tags;

    // {"aliases", "hotkeys", "tags"} without the empty lists.
    explicit operator Unstructured() const;
};

// The range within which the editor lets the user change a port count; {0, 0} means fixed.
struct PatchEditorDataVariablePortCount {
    std::int64_t min = 0;
    std::int64_t max = 0;

    // {"min", "max"}, or an empty map when both are 0.
    explicit operator Unstructured() const;
};

struct PatchEditorData {
    bool hidePrototypeName = false;
    PatchEditorDataLibraryInfo libraryInfo;
    PatchEditorDataVariablePortCount inputCount;
    PatchEditorDataVariablePortCount outputCount;

    explicit operator Unstructured::Map() const;
};

struct PortEditorData {
    bool hidden = false;
    bool hiddenValue = false;
    bool isVariant = false;
    std::string category;
    std::uint64_t passthroughForPortTag = 0; // 0: passes nothing through
    std::vector<std::string> enumOptions;

    explicit operator Unstructured::Map() const;
};

} // namespace kelvo::engine
