// KEPatchAndValuesModel: a patch with the values of its ports and the resources it uses: the unit in which
// a whole document, a paste, a library patch and an export travel.

#pragma once

#include "Model/KEIdentifier.h"
#include "Model/KEValue.h"

#include "Outcome/KEError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KEPatchAndValuesModel;
class KEPatchModel;
class KEResourceInfo;
using KEPatchAndValuesModelRef = std::shared_ptr<const KEPatchAndValuesModel>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEResourceInfoRef = std::shared_ptr<const KEResourceInfo>;
// A shared, unchanging list of resource descriptions, or none.
using KEResourceList = std::shared_ptr<const std::vector<KEResourceInfoRef>>;

// Port values by port identifier. An entry holding a null value is the reset marker: it sets the port
// back to its default value, which differs from having no entry at all.
using KEValuesMap = std::map<std::uint64_t, KEValueRef>;
// Equal when both hold the same ports with equal values (a reset marker equals only another one).
bool KEValuesMapIsEqual(const KEValuesMap& a, const KEValuesMap& b);

class KEPatchAndValuesModel final : public std::enable_shared_from_this<KEPatchAndValuesModel> {
    struct Passkey {};

  public:
    static KEPatchAndValuesModelRef modelWithPatch(KEPatchModelRef patch, KEValuesMap values,
                                                   KEResourceList resources = nullptr);

    // A new composition: a root patch "root" holding one grey "Color Fill" layer whose colour value starts
    // black. Every identifier is new, so two empty documents share none.
    static KEPatchAndValuesModelRef emptyDocument();
    // The same patch with `values` merged over this model's (the given entry wins) and no resources.
    KEPatchAndValuesModelRef modelByAddingValues(const KEValuesMap& values) const;
    // `currentPatch` with the port of `portIdentifier` (on one of its subpatches) reset: a connected input
    // loses its connection, an unconnected input gets the reset marker, an output loses every connection.
    // The patch unchanged and no values when no subpatch has the port.
    static KEPatchAndValuesModelRef currentPatchByResettingPort(std::uint64_t portIdentifier,
                                                                const KEPatchModelRef& currentPatch);

    // The model with every patch and port identifier used once: a repeated identifier of an unconnected port
    // is replaced by a new one, stray or repeated layer nodes and connections whose end is gone are dropped;
    // a repeated patch identifier, or one of a connected port, cannot be repaired and gives none. This very
    // model when it was valid. `errors`, when given, receives one error per repeated identifier met.
    KEPatchAndValuesModelRef validatedModelWithErrors(std::vector<KEError>* errors = nullptr) const;
    // The same with the walk starting in `currentPatch`; errors are appended.
    KEPatchAndValuesModelRef validatedModelInCurrentPatch(const KEPatchModel* currentPatch,
                                                          std::vector<KEError>& errors) const;

    KEPatchAndValuesModel(Passkey, KEPatchModelRef patch, KEValuesMap values, KEResourceList resources);

    const KEPatchModelRef& patch() const { return patch_; }
    const KEValuesMap& values() const { return values_; }
    const KEResourceList& resources() const { return resources_; }

    // A copy with the patch re-identified through `map` (KEPatchModel::copyByApplyingIdentifierMap), every
    // value key mapped, and every identifier held in a value mapped: layer references (values of ports
    // typed as layer references) and numbers that name a patch of the copied tree. Other values, JSON data
    // among them, the reset markers and the resources are carried over as they are.
    KEPatchAndValuesModelRef copyByChangingAllIdentifiersRecursivelyWithMap(const KEIdentifierMap& map) const;
    // The same with a fresh map of the patch (KEPatchModel::changedIdentifierMap).
    KEPatchAndValuesModelRef copyByChangingAllIdentifiersRecursively() const;

  private:
    KEPatchModelRef patch_;
    KEValuesMap values_;
    KEResourceList resources_;
};
