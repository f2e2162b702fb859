// KEPatchLibrary: one editor window's registry of the patches a user can place: the engine's builtin
// prototypes, the library patch documents of the patch sources and the components of installed systems.
// Beside each stored patch it keeps its KEPatchLibraryInfo; it answers lookups by identifier, prototype and
// vector type, chooses among the type variants of a prototype, runs the picker's ranked search, the hotkey
// lookup and the layer picker's groups, and builds the display-name and system lookups on demand.
//
// Order: patches of builtin sources stand before all others, the most recently registered first; the
// others follow in the order of registration. The registry only grows.
//
// Notification: KEPatchLibraryUpdatedNotification, with the registry as object, after each registration
// made outside any registration group and once when the outermost group ends.
//
// Main thread only (asserted where a wrong thread could change state); no lock.
//
// Index: registration, lookups and caches (KEPatchLibrary.cpp); search, hotkeys and layer groups
// (KEPatchLibrary+Search.cpp).

#pragma once

#include "PatchLibrary/KEPatchLibraryInfo.h"
#include "PatchLibrary/KEPatchLibrarySource.h"
#include "PatchLibrary/KEPatchYAMLDescriptionLoader.h"

#include "Operations/KEPatchLibraryQueries.h"
#include "SystemModels/KESystemLookup.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KEPortModel;

inline constexpr const char* KEPatchLibraryUpdatedNotification = "com.orvanta.Kelvo.PatchLibraryUpdated";

// One group of the layer picker: a name (a system, a source, "Media", "Shapes" or empty) and its layers.
class KEPatchLibraryLayerSearchResultGroup final {
  public:
    KEPatchLibraryLayerSearchResultGroup(std::string name, std::vector<KEPatchLibraryInfoRef> layers)
        : name_(std::move(name)), layers_(std::move(layers)) {}

    const std::string& name() const { return name_; }
    const std::vector<KEPatchLibraryInfoRef>& layers() const { return layers_; }

    bool isEqualToSearchResultGroup(const KEPatchLibraryLayerSearchResultGroup& other) const {
        return name_ == other.name_ && layers_ == other.layers_;
    }

  private:
    std::string name_;
    std::vector<KEPatchLibraryInfoRef> layers_;
};

class KEPatchLibrary final : public KEPatchLibraryQueries {
  public:
    KEPatchLibrary() = default;
    KEPatchLibrary(const KEPatchLibrary&) = delete;
    KEPatchLibrary& operator=(const KEPatchLibrary&) = delete;

    // ======== Registration

    // Validates the patch (a patch that cannot be repaired is logged and skipped), stores it without its
    // library information, records its info and, with a system, the system under its prototype. The image
    // layer brings the "Live Image" and "Image Layer" copies, the video layer the "Video Layer" copy.
    void registerLibraryPatch(const KEPatchAndValuesModelRef& patch, const KESystemInfoModelRef& system,
                              const KEPatchDescriptions* metadataByPrototype,
                              const KEPatchLibrarySourceRef& source);
    // Groups nest; the notification is posted once, when the outermost group ends.
    void startRegisterLibraryPatchGroup();
    void endRegisterLibraryPatchGroup();
    // Plug-in prototypes have no library entry; kept for the callers that announce them.
    void registerLibraryPluginPrototype(std::string_view prototype, std::string_view name);
    void noteUpdated() const;
    void invalidateLookups();

    // ======== Lookups (the stored patches, without library information)

    const std::vector<KEPatchAndValuesModelRef>& libraryPatches() const { return libraryPatches_; }
    const std::vector<KEPatchLibraryInfoRef>& libraryPatchInfos() const { return libraryPatchInfos_; }
    const KESystemInfoByPrototype& systemInfoByPatchPrototype() const { return systemInfoByPatchPrototype_; }

    KEPatchAndValuesModelRef patchForIdentifier(std::uint64_t identifier) const;
    std::vector<KEPatchAndValuesModelRef> allPrototypesOfType(KEPatchType type) const;
    KEPatchLibraryInfoRef patchInfoForPrototype(std::string_view prototype) const;
    bool canEnterOrEditPatch(const KEPatchModel& patch) const;

    // KEPatchLibraryQueries.
    KEPatchLibraryEntries prototypesWithKey(std::string_view key) const override;
    KEPatchAndValuesModelRef defaultPrototypeWithKey(std::string_view key) const override;
    KEPatchAndValuesModelRef variantPatchForPrototype(std::string_view prototype, KEValueType type,
                                                      KEValueSubtype preferredSubtype = 0) const override;
    KEPatchAndValuesModelRef vectorPatchForValueType(KEValueType type, KEValueSubtype subtype) const override;
    KEPatchLibraryVariants variantsByPrototype() const override;
    // Built on first use after a registration.
    KEPatchPrototypeNameLookupRef prototypeNameLookup() const override;
    KESystemLookupRef systemLookup() const;

    // The stored patch without its library information, every other editor-data field kept.
    static KEPatchAndValuesModelRef modelWithoutLibraryInfo(const KEPatchAndValuesModelRef& model);
    static KEPatchLibraryInfoRef infoForModel(const KEPatchAndValuesModel& model,
                                              const kelvo::engine::Unstructured* metadata,
                                              const KEPatchLibrarySourceRef& source);

    // ======== Search (KEPatchLibrary+Search.cpp)

    // Ranked infos, one per prototype, port names matched, hidden patches left out. `platform` empty: any.
    std::vector<KEPatchLibraryInfoRef> patchInfosForSearch(std::string_view search, KEPatchType type,
                                                           std::string_view platform) const;
    // The same, preferring the variant of the given type and subtype.
    std::vector<KEPatchLibraryInfoRef> patchInfosForSearch(std::string_view search, KEPatchType type,
                                                           KEValueType portType, KEValueSubtype portSubtype,
                                                           std::string_view platform) const;
    // The stored patch bound to a one-character hotkey, preferring the port's variant; none otherwise.
    KEPatchAndValuesModelRef patchForHotkey(std::string_view hotkey, const KEPortModel* port) const;
    std::vector<KEPatchLibraryLayerSearchResultGroup> layerPatchGroupsForSearch(std::string_view search,
                                                                                std::string_view platform,
                                                                                bool includeAllLayers) const;

    struct SearchOptions {
        KEPatchType type = KEPatchType::Patch;
        bool useVariant = false;
        KEValueType portType = KEValueType::Float;
        KEValueSubtype portSubtype = 0;
        bool matchPortNames = true;
        std::string_view platform;
        bool showHidden = false;
    };
    std::vector<KEPatchLibraryInfoRef> patchInfosForSearch(std::string_view search,
                                                           const SearchOptions& options) const;

  private:
    void onPatchRegistered(const KEPatchAndValuesModelRef& validated, const KESystemInfoModelRef& system,
                           const KEPatchDescriptions* metadataByPrototype,
                           const KEPatchLibrarySourceRef& source);
    void registerRenamedCopy(const KEPatchAndValuesModelRef& validated, std::string name,
                             std::string prototype, const KESystemInfoModelRef& system,
                             const KEPatchDescriptions* metadataByPrototype,
                             const KEPatchLibrarySourceRef& source);

    std::vector<KEPatchAndValuesModelRef> libraryPatches_;
    std::vector<KEPatchLibraryInfoRef> libraryPatchInfos_;
    KESystemInfoByPrototype systemInfoByPatchPrototype_;
    mutable KEPatchPrototypeNameLookupRef lookup_;
    mutable KESystemLookupRef systemLookup_;
    std::uint64_t registerLibraryPatchGroupCount_ = 0;
};
