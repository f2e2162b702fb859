// KEPatchPrototypeNameLookup: the display names that the patch library gives the prototypes of its
// patches, so that the editor can show a placed patch by its library name and tell whether the user named
// it. Built from the library's patches; immutable afterwards.

#pragma once

#include "Model/KEValueType.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class KEPatchAndValuesModel;
class KEPatchModel;
class KEPatchPrototypeNameLookup;
using KEPatchAndValuesModelRef = std::shared_ptr<const KEPatchAndValuesModel>;
using KEPatchPrototypeNameLookupRef = std::shared_ptr<const KEPatchPrototypeNameLookup>;

class KEPatchPrototypeNameLookup final {
    struct Passkey {};

  public:
    struct Entry {
        KEValueType type;
        KEValueSubtype subtype;
        std::string name;
    };

    // One entry per library patch: its type variant, subtype variant and name, under its prototype.
    static KEPatchPrototypeNameLookupRef
    lookupWithPrototypes(const std::vector<KEPatchAndValuesModelRef>& prototypes);

    KEPatchPrototypeNameLookup(Passkey, std::unordered_map<std::string, std::vector<Entry>> lookup);

    // The name of the entry of the patch's prototype (or, when that is empty, of the prototype it was
    // unlinked from) whose type and subtype are the patch's variants, else of the first entry; none for a
    // prototype the lookup does not hold.
    std::optional<std::string> nameForPatch(const KEPatchModel& patch) const;
    // A non-empty name that differs from nameForPatch.
    bool patchHasCustomName(const KEPatchModel& patch) const;

  private:
    std::unordered_map<std::string, std::vector<Entry>> lookup_;
};
