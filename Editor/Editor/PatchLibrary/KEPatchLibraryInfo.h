// KEPatchLibraryInfo: the searchable metadata of one registered library patch: its variant, identity,
// source, names, aliases, hotkeys, tags, port names, platform, system and "about" text. Taken once from the
// patch's library information, its entry of the description file and its source; immutable.
//
// Tags that mean something to the library: "hidden" (left out of searches unless asked for), "important"
// and "unimportant" (search weights), "mediaLayer" and "shapeLayer" (layer groups).

#pragma once

#include "PatchLibrary/KEPatchLibrarySource.h"
#include "PatchLibrary/KEPatchYAMLDescriptionLoader.h"

#include "Model/KEPatchModel.h"
#include "Model/KEValueType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEPatchLibraryInfo;
using KEPatchLibraryInfoRef = std::shared_ptr<const KEPatchLibraryInfo>;

class KEPatchLibraryInfo final {
    struct Passkey {};

  public:
    struct Fields {
        KEValueType variantType = KEValueType::Float;
        KEValueSubtype variantSubType = 0;
        std::uint64_t identifier = 0;
        KEPatchLibrarySourceRef source;
        KEPatchType type = KEPatchType::Patch;
        std::string prototype;
        std::string name;
        std::string about;
        std::vector<std::string> aliases;
        std::vector<std::string> hotkeys;
        std::vector<std::string> tags;
        std::vector<std::string> portNames;
        std::string platform;
        std::string system;
    };

    // From the patch (which still carries its library information), its description entry (a map node,
    // or none) and its source. A "desc" of at least two characters replaces the patch's own "about".
    static KEPatchLibraryInfoRef infoForPatch(const KEPatchModel& patch,
                                              const kelvo::engine::Unstructured* metadata,
                                              KEPatchLibrarySourceRef source);
    static KEPatchLibraryInfoRef infoWithFields(Fields fields);

    KEPatchLibraryInfo(Passkey, Fields fields);

    KEValueType variantType() const { return fields_.variantType; }
    KEValueSubtype variantSubType() const { return fields_.variantSubType; }
    std::uint64_t identifier() const { return fields_.identifier; }
    const KEPatchLibrarySourceRef& source() const { return fields_.source; }
    KEPatchType type() const { return fields_.type; }
    const std::string& prototype() const { return fields_.prototype; }
    const std::string& name() const { return fields_.name; }
    const std::string& about() const { return fields_.about; }
    const std::vector<std::string>& aliases() const { return fields_.aliases; }
    const std::vector<std::string>& hotkeys() const { return fields_.hotkeys; }
    const std::vector<std::string>& tags() const { return fields_.tags; }
    const std::vector<std::string>& portNames() const { return fields_.portNames; }
    const std::string& platform() const { return fields_.platform; }
    const std::string& system() const { return fields_.system; }

    // The text shown for the first hotkey: "⇧" before an upper-case letter A to Z, else the hotkey with its
    // first letter capitalised; none without hotkeys.
    std::optional<std::string> shortcutString() const;

    // Folded forms for the search, made once: lower-cased (`caseFolded`), and lower-cased with full-width
    // forms read as their ASCII twins (`searchFolded`).
    struct Folded {
        std::string caseFolded;
        std::string searchFolded;
    };
    const Folded& foldedName() const { return foldedName_; }
    const std::vector<Folded>& foldedAliases() const { return foldedAliases_; }
    const std::vector<std::string>& searchFoldedPortNames() const { return searchFoldedPortNames_; }

  private:
    Fields fields_;
    Folded foldedName_;
    std::vector<Folded> foldedAliases_;
    std::vector<std::string> searchFoldedPortNames_;
};

// `text` lower-cased, and with the full-width forms of ASCII characters (and the ideographic space) read as
// ASCII: the fold of case- and width-insensitive comparisons.
std::string KEPatchLibrarySearchFold(std::string_view text);

// The number of characters (code points) of UTF-8 `text`; stray continuation bytes do not count.
std::size_t KEPatchLibraryCharacterCount(std::string_view text);
