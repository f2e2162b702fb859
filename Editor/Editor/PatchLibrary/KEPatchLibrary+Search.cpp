// The picker's ranked search, the hotkey lookup and the layer picker's groups. Every search scans all
// infos (there is no index); the folded forms of names, aliases and port names are made once per info so
// that a keystroke folds only the search text.

#include "PatchLibrary/KEPatchLibrary.h"

#include "Model/KELocalization.h"
#include "Model/KEPortModel.h"
#include "Model/KEStringUtilities.h"
#include "Model/KETypeInfo.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <unordered_map>

namespace {

float tagWeight(const std::string& tag) {
    if (tag == "important") {
        return 10.0f;
    }
    if (tag == "unimportant") {
        return 0.1f;
    }
    return 1.0f;
}

float multiplierFor(const KEPatchLibraryInfo& info) {
    float multiplier = 1.0f;
    for (const std::string& tag : info.tags()) {
        multiplier *= tagWeight(tag);
    }
    return multiplier;
}

bool hasTag(const KEPatchLibraryInfo& info, std::string_view tag) {
    return std::find(info.tags().begin(), info.tags().end(), tag) != info.tags().end();
}

bool isEligible(const KEPatchLibraryInfo& info, const KEPatchLibrary::SearchOptions& options) {
    if (info.type() != options.type) {
        return false;
    }
    if (options.showHidden) {
        return true;
    }
    if (hasTag(info, "hidden")) {
        return false;
    }
    return info.platform().empty() || options.platform.empty() || info.platform() == options.platform;
}

// The search text in both folds.
struct Query {
    std::string raw;
    std::string caseFolded;
    std::string searchFolded;
};

// The score of an eligible info, or none when it does not match.
std::optional<float> scoreFor(const KEPatchLibraryInfo& info, const Query& query, bool matchPortNames) {
    for (const std::string& hotkey : info.hotkeys()) {
        if (hotkey == query.raw) {
            return std::numeric_limits<float>::infinity();
        }
    }
    const float multiplier = multiplierFor(info);
    if (info.foldedName().caseFolded.starts_with(query.caseFolded)) {
        return 100.0f * multiplier;
    }
    for (const KEPatchLibraryInfo::Folded& alias : info.foldedAliases()) {
        if (alias.caseFolded.starts_with(query.caseFolded)) {
            return 90.0f * multiplier;
        }
    }
    if (info.foldedName().searchFolded.find(query.searchFolded) != std::string::npos) {
        return 80.0f * multiplier;
    }
    for (const KEPatchLibraryInfo::Folded& alias : info.foldedAliases()) {
        if (alias.searchFolded.find(query.searchFolded) != std::string::npos) {
            return 70.0f * multiplier;
        }
    }
    if (matchPortNames) {
        for (const std::string& portName : info.searchFoldedPortNames()) {
            if (portName.find(query.searchFolded) != std::string::npos) {
                return multiplier;
            }
        }
    }
    return std::nullopt;
}

// Among the variants of one prototype: the port's type and subtype, then its type, then Float, then the
// first.
KEPatchLibraryInfoRef preferredInfo(const std::vector<KEPatchLibraryInfoRef>& infos, bool useVariant,
                                    KEValueType portType, KEValueSubtype portSubtype) {
    if (infos.empty()) {
        return nullptr;
    }
    if (useVariant) {
        const auto exact = std::find_if(infos.begin(), infos.end(), [&](const KEPatchLibraryInfoRef& info) {
            return info->variantType() == portType && info->variantSubType() == portSubtype;
        });
        if (exact != infos.end()) {
            return *exact;
        }
        const auto typed = std::find_if(infos.begin(), infos.end(), [&](const KEPatchLibraryInfoRef& info) {
            return info->variantType() == portType;
        });
        if (typed != infos.end()) {
            return *typed;
        }
    }
    const auto plain = std::find_if(infos.begin(), infos.end(), [](const KEPatchLibraryInfoRef& info) {
        return info->variantType() == KEValueType::Float;
    });
    return plain != infos.end() ? *plain : infos.front();
}

} // namespace

std::vector<KEPatchLibraryInfoRef> KEPatchLibrary::patchInfosForSearch(std::string_view search,
                                                                       KEPatchType type,
                                                                       std::string_view platform) const {
    return patchInfosForSearch(search, SearchOptions{.type = type, .platform = platform});
}

std::vector<KEPatchLibraryInfoRef> KEPatchLibrary::patchInfosForSearch(std::string_view search,
                                                                       KEPatchType type, KEValueType portType,
                                                                       KEValueSubtype portSubtype,
                                                                       std::string_view platform) const {
    return patchInfosForSearch(search, SearchOptions{.type = type,
                                                     .useVariant = true,
                                                     .portType = portType,
                                                     .portSubtype = portSubtype,
                                                     .platform = platform});
}

std::vector<KEPatchLibraryInfoRef> KEPatchLibrary::patchInfosForSearch(std::string_view search,
                                                                       const SearchOptions& options) const {
    std::vector<KEPatchLibraryInfoRef> sorted;
    if (!search.empty()) {
        const Query query{std::string(search), KELowercaseString(search), KEPatchLibrarySearchFold(search)};
        struct Scored {
            float score;
            const KEPatchLibraryInfoRef* info;
        };
        std::vector<Scored> scored;
        for (const KEPatchLibraryInfoRef& info : libraryPatchInfos_) {
            if (!isEligible(*info, options)) {
                continue;
            }
            if (const std::optional<float> score = scoreFor(*info, query, options.matchPortNames)) {
                scored.push_back({*score, &info});
            }
        }
        std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
            if (a.score != b.score) {
                return a.score > b.score;
            }
            return (*a.info)->foldedName().caseFolded < (*b.info)->foldedName().caseFolded;
        });
        sorted.reserve(scored.size());
        for (const Scored& entry : scored) {
            sorted.push_back(*entry.info);
        }
    } else {
        for (const KEPatchLibraryInfoRef& info : libraryPatchInfos_) {
            if (info->type() == options.type) {
                sorted.push_back(info);
            }
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const KEPatchLibraryInfoRef& a, const KEPatchLibraryInfoRef& b) {
                             return a->foldedName().caseFolded < b->foldedName().caseFolded;
                         });
        std::erase_if(sorted, [&](const KEPatchLibraryInfoRef& info) { return !isEligible(*info, options); });
    }

    // One entry per prototype, at the place of its first info; infos without a prototype after them all.
    std::vector<std::vector<KEPatchLibraryInfoRef>> groups;
    std::unordered_map<std::string_view, std::size_t> groupOfPrototype;
    std::vector<KEPatchLibraryInfoRef> withoutPrototype;
    for (const KEPatchLibraryInfoRef& info : sorted) {
        if (info->prototype().empty()) {
            withoutPrototype.push_back(info);
            continue;
        }
        const auto [found, added] = groupOfPrototype.try_emplace(info->prototype(), groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[found->second].push_back(info);
    }
    std::vector<KEPatchLibraryInfoRef> result;
    result.reserve(groups.size() + withoutPrototype.size());
    for (const std::vector<KEPatchLibraryInfoRef>& variants : groups) {
        result.push_back(preferredInfo(variants, options.useVariant, options.portType, options.portSubtype));
    }
    result.insert(result.end(), withoutPrototype.begin(), withoutPrototype.end());
    return result;
}

KEPatchAndValuesModelRef KEPatchLibrary::patchForHotkey(std::string_view hotkey,
                                                        const KEPortModel* port) const {
    if (KEPatchLibraryCharacterCount(hotkey) != 1) {
        return nullptr;
    }
    std::vector<KEPatchLibraryInfoRef> bound;
    for (const KEPatchLibraryInfoRef& info : libraryPatchInfos_) {
        if (std::find(info->hotkeys().begin(), info->hotkeys().end(), hotkey) != info->hotkeys().end()) {
            bound.push_back(info);
        }
    }
    const bool useVariant = port != nullptr && port->typeInfo() != nullptr;
    const KEPatchLibraryInfoRef picked =
        preferredInfo(bound, useVariant, useVariant ? port->typeInfo()->type() : KEValueType::Float,
                      useVariant ? port->typeInfo()->subtype() : 0);
    if (!picked || picked->identifier() == 0) {
        return nullptr;
    }
    return patchForIdentifier(picked->identifier());
}

std::vector<KEPatchLibraryLayerSearchResultGroup>
KEPatchLibrary::layerPatchGroupsForSearch(std::string_view search, std::string_view platform,
                                          bool includeAllLayers) const {
    const std::vector<KEPatchLibraryInfoRef> layers =
        patchInfosForSearch(search, SearchOptions{.type = KEPatchType::Layer,
                                                  .matchPortNames = false,
                                                  .platform = platform,
                                                  .showHidden = includeAllLayers});
    // The builtin source is named "Lattix"; the two system sources group under their own names.
    const std::array<std::string, 3> sourceGroups = {KELocalizedString("Lattix"), KELocalizedString("iOS"),
                                                     KELocalizedString("Material")};
    // The category comes from the system lookup, built here when a registration dropped it.
    const KESystemLookupRef systems = systemLookup();
    std::map<std::string, std::vector<KEPatchLibraryInfoRef>> groups; // "" sorts first, then byte order
    for (const KEPatchLibraryInfoRef& info : layers) {
        std::string key;
        if (std::optional<std::string> category = systems->componentCategoryForPrototype(info->prototype());
            category && !category->empty()) {
            key = std::move(*category);
        } else if (info->source() && std::find(sourceGroups.begin(), sourceGroups.end(),
                                               info->source()->localizedName()) != sourceGroups.end()) {
            key = info->source()->localizedName();
        } else {
            for (const std::string& tag : info->tags()) {
                if (tag == "mediaLayer" || tag == "shapeLayer") {
                    key = tag == "mediaLayer" ? "Media" : "Shapes";
                    break;
                }
            }
        }
        groups[key].push_back(info);
    }
    std::vector<KEPatchLibraryLayerSearchResultGroup> result;
    result.reserve(groups.size());
    for (auto& [name, infos] : groups) {
        result.emplace_back(name, std::move(infos));
    }
    return result;
}
