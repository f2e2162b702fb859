// KEPatchUpgrade: bringing the library patches placed in a document up to the library's versions. A
// placed patch (a builtin or shared library patch, known by its prototype) is out of date when its library
// version defines different tagged ports, subpatches or input count range; it is then rebuilt from the
// library version while it keeps its identifier, name, place, the identifiers of the ports that still exist
// (so stored values and connections stay valid) and its placement data. Groups are walked into; the insides
// of library patches are replaced only together with their patch. Old documents' plain splitters standing
// for a group's input or output become group input and output patches.
//
// Sections: running an upgrade and choosing library versions (KEPatchUpgrade.cpp); matching a patch to
// its newer prototype (KEPatchUpgrade+Matching.cpp).

#pragma once

#include "Operations/KEInsertionModel.h"
#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KEIdentifier.h"
#include "Model/KEPatchModel.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class KEPatchUpgrade {
  public:
    // A test on a placed patch's identifier: the patches to replace even when up to date.
    using ForceFilter = std::function<bool(std::uint64_t identifier)>;
    // Library-side identifier to the placed identifier that replaces it.
    using IdentifierMap = std::unordered_map<std::uint64_t, std::uint64_t>;

    // ---- Running an upgrade, normally of the document root. The model's patch is `patch` itself when
    // nothing changed; its focus selects the replaced patches, its values and resources are those the used
    // library versions bring for their insides. `upgradedPatches` receives the replaced patches as they were.

    static KEInsertionModelRef upgradePatchesWithLibraryPrototypes(const KEPatchModelRef& patch,
                                                                   const KEPatchLibraryVariants& prototypes,
                                                                   KEPatchList* upgradedPatches);
    // The same, replacing exactly the patches of `force` that have a library version.
    static KEInsertionModelRef
    forceUpgradePatchesWithLibraryPrototypes(const KEPatchModelRef& patch,
                                             const KEPatchLibraryVariants& prototypes,
                                             const KEIdentifierSet& force, KEPatchList* upgradedPatches);
    static KEInsertionModelRef upgradePatchesWithLibraryPrototypes(const KEPatchModelRef& patch,
                                                                   const KEPatchLibraryVariants& prototypes,
                                                                   const ForceFilter& forceFilter,
                                                                   KEPatchList* upgradedPatches);

    // ---- Choosing the library version

    // The one candidate, or among several the first of the placed patch's type and subtype variants; none
    // when there is no candidate or none of several matches.
    static KEPatchAndValuesModelRef bestLibraryCandidateForUpgrade(const KEPatchModel& placed,
                                                                   const KEPatchLibraryEntries& candidates);
    // An image layer's "builtin.image" is looked up as "builtin.layer.image"; other names as they are.
    static std::string prototypeForPatchUpgrade(std::string_view prototype, bool isLayer);
    // Whether the placed patch differs from its library patch in what the library defines.
    static bool needsUpgrade(const KEPatchModel& placed, const KEPatchModelRef& libraryPatch);
    // Tagged inputs and outputs, subpatches and the input count range agree (identifiers, names, untagged
    // ports, connections and the layer tree do not count).
    static bool isPrototypicallyEqual(const KEPatchModel& patch, const KEPatchModelRef& other);
    // Tag, name, type info, default value and editor data agree (identifiers do not count).
    static bool isPrototypicallyEqual(const KEPortModel& port, const KEPortModelRef& other);
    static bool isPrototypicallyEqual(const KEPatchEditorData& editorData, const KEPatchEditorDataRef& other);

    // ---- Matching a patch to its newer prototype

    // `container` with its subpatch `placed` rebuilt from `libraryPatch`, and the connections to the
    // placed patch's ports that the rebuilt patch no longer has removed.
    static KEPatchModelRef updateSubpatch(const KEPatchModel& container, const KEPatchModel& placed,
                                          const KEPatchModel& libraryPatch);
    // `placed` rebuilt from `libraryPatch`; `identifierMap` receives the library patch's and matched
    // ports' identifiers mapped to the placed ones.
    static KEPatchModelRef updateToMatchPrototype(const KEPatchModel& placed,
                                                  const KEPatchModel& libraryPatch,
                                                  IdentifierMap& identifierMap);
    // The library's ports, each matched to an old port by tag, then by category and name, keeping the old
    // identifier; unmatched tagged library ports come new, unmatched untagged ones are dropped, and with
    // `allowUntagged` the old ports left over (the untagged ones, or all with `treatAllPortsAsUntagged`)
    // follow. `oldPorts` itself when the result equals it.
    static KEPortList upgradePortArray(const KEPortList& oldPorts, const KEPortList& libraryPorts,
                                       IdentifierMap& identifierMap, bool allowUntagged,
                                       bool treatAllPortsAsUntagged);
    // Placement from the placed patch, port counts, unlinked prototype, expanded groups and categories and
    // canvas states from the library's, no library information and no device.
    static KEPatchEditorDataRef upgradeEditorData(const KEPatchModel& placed,
                                                  const KEPatchEditorDataRef& libraryEditorData);
};
