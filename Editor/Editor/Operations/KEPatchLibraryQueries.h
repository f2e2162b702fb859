// KEPatchLibraryQueries: what the editing operations ask of the window's patch library. The library is a
// list of entries (a library patch with its port values and resources) in library order; every answer is
// an entry as the library holds it, and callers copy it with fresh identifiers before putting it into a
// document. None of these questions changes the library or fails.

#pragma once

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"
#include "Model/KEValueType.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

using KEPatchLibraryEntries = std::vector<KEPatchAndValuesModelRef>;
// Prototype identifier to the entries with that prototype, each list in library order.
using KEPatchLibraryVariants = std::map<std::string, KEPatchLibraryEntries, std::less<>>;

class KEPatchLibraryQueries {
  public:
    virtual ~KEPatchLibraryQueries() = default;

    // The entries whose patch has exactly this prototype, in library order; empty for no match.
    virtual KEPatchLibraryEntries prototypesWithKey(std::string_view key) const = 0;
    // The first entry of prototypesWithKey, or none.
    virtual KEPatchAndValuesModelRef defaultPrototypeWithKey(std::string_view key) const = 0;
    // Among the entries of the prototype whose type variant is `type`: the first whose subtype variant is
    // `preferredSubtype`, else the first of them; none when no entry has that type variant.
    virtual KEPatchAndValuesModelRef variantPatchForPrototype(std::string_view prototype, KEValueType type,
                                                              KEValueSubtype preferredSubtype = 0) const = 0;
    // The pack patch of a vector type ("builtin.point", "builtin.point3D", "builtin.vec4"): the first whose
    // first output has `subtype`, else the first of the prototype; none for other types.
    virtual KEPatchAndValuesModelRef vectorPatchForValueType(KEValueType type,
                                                             KEValueSubtype subtype) const = 0;
    // Every entry grouped by prototype, built afresh.
    virtual KEPatchLibraryVariants variantsByPrototype() const = 0;
    // The display names of the library's prototypes.
    virtual KEPatchPrototypeNameLookupRef prototypeNameLookup() const = 0;
};
