// KEInsertionModel wireless mutations: a broadcaster inserted on a port is named after the patch that owns
// the port, when the user gave that patch a name of its own.

#include "Operations/KEInsertionModel.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"

KEInsertionModelRef
KEInsertionModel::customNamedBroadcasterForPatch(const KEPatchModel& broadcaster,
                                                 const KEPatchPrototypeNameLookup& nameLookup,
                                                 const KEPortModelRef& port) const {
    if (!hasPatchOrLog("customNamedBroadcasterForPatch")) {
        return shared_from_this();
    }
    std::string name;
    if (port) {
        patch_->findPortIdentifier(
            port->identifier(), [&](const KEPortModelRef&, const KEPatchModelRef& owner, bool, std::size_t) {
                if (nameLookup.patchHasCustomName(*owner)) {
                    name = owner->name();
                }
            });
    }
    return insertionModelWithPatch(patch_->modelWithUpdate(broadcaster.modelByChangingName(std::move(name))));
}
