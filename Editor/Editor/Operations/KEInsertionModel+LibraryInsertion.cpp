// KEInsertionModel library insertion: bringing library patches into the current patch, changing a placed
// patch's value type, and unlinking and relinking placed patches from the library.

#include "Operations/KEInsertionModel.h"

#include "Operations/KEPatchLibraryQueries.h"
#include "Operations/KEPatchUpgrade.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"
#include "Model/KEWirelessBroadcastState.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view kWirelessReceiver = "builtin.wirelessReceiver";
constexpr std::string_view kWirelessBroadcaster = "builtin.wirelessBroadcaster";

bool hasZeroIdentifier(const KEConnectionModel& connection) {
    return connection.fromPatch() == 0 || connection.fromPort() == 0 || connection.toPatch() == 0 ||
           connection.toPort() == 0;
}

// The patch's editor data, or fresh editor data at (0, 0) for a patch without any.
KEPatchEditorDataRef editorDataForPatch(const KEPatchModel& patch) {
    return patch.editorData() ? patch.editorData()
                              : KEPatchEditorData::editorDataWithPosition(KEPoint{0.0, 0.0});
}

KEResourceList concatenated(const KEResourceList& first, const KEResourceList& second) {
    auto list = std::make_shared<std::vector<KEResourceInfoRef>>();
    for (const KEResourceList* part : {&first, &second}) {
        if (*part) {
            list->insert(list->end(), (*part)->begin(), (*part)->end());
        }
    }
    return list;
}

// How a new patch goes in line with a port of a direct subpatch: the connections it replaces and adds, and
// the port of the new patch that passes the value through.
struct Splice {
    KEConnectionList remove;
    KEConnectionList add;
    KEPortModelRef passthrough;
    bool attachedToInput = false;
};

Splice spliceIntoPort(const KEPatchModel& container, const KEPatchModel& inserted,
                      std::uint64_t portIdentifier) {
    Splice splice;
    container.findPortIdentifier(portIdentifier, [&](const KEPortModelRef& port, const KEPatchModelRef& owner,
                                                     bool isInput, std::size_t) {
        splice.attachedToInput = isInput;
        if (!port->typeInfo()) {
            return;
        }
        if (!isInput) {
            // Downstream: the port feeds the new patch, which passes the value on to every input the port
            // fed.
            const KEPortModelRef input = inserted.bestInputPortForConnectionWithTypeInfo(*port->typeInfo());
            if (!input) {
                return;
            }
            splice.add.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                port->identifier(), owner->identifier(), input->identifier(), inserted.identifier()));
            splice.passthrough = inserted.bestOutputPortToPassthroughToInputPort(*input);
            if (splice.passthrough) {
                for (const KEConnectionModel& old :
                     container.findConnectionsFromOutputPort(port->identifier())) {
                    splice.remove.push_back(old);
                    splice.add.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                        splice.passthrough->identifier(), inserted.identifier(), old.toPort(),
                        old.toPatch()));
                }
            }
            return;
        }
        // Upstream: the new patch feeds the port, and takes over what fed it.
        const KEPortModelRef output = inserted.bestOutputPortForConnectionWithTypeInfo(*port->typeInfo());
        if (!output) {
            return;
        }
        splice.add.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            output->identifier(), inserted.identifier(), port->identifier(), owner->identifier()));
        splice.passthrough = inserted.bestInputPortToPassthroughToOutputPort(*output);
        if (splice.passthrough) {
            if (const auto old = container.findConnectionToInputPort(port->identifier())) {
                splice.remove.push_back(*old);
                splice.add.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                    old->fromPort(), old->fromPatch(), splice.passthrough->identifier(),
                    inserted.identifier()));
            }
        }
    });
    return splice;
}

} // namespace

KEInsertionModelRef KEInsertionModel::insertPatchFromLibrary(const KEPatchAndValuesModelRef& entry) const {
    return insertPatchFromLibrary(entry, nullptr, nullptr, values_, nullptr);
}

KEInsertionModelRef KEInsertionModel::insertPatchFromLibrary(
    const KEPatchAndValuesModelRef& entry, const KEPatchLibraryQueries* library, const KEPortModelRef& port,
    const KEValuesMap& portValues, const KEWirelessBroadcastState* broadcastState) const {
    if (!hasPatchOrLog("insertPatchFromLibrary")) {
        return shared_from_this();
    }
    if (!entry || !entry->patch()) {
        KELog("Inserting a library entry without a patch; nothing changes.");
        return shared_from_this();
    }
    KEPatchModelRef inserted = entry->patch();
    KEPatchModelRef working = patch_;
    KEValuesMap values = entry->values();
    KEEditorFocusRef focus;

    if (inserted->isLayer()) {
        focus = KEEditorFocus::layerPatch(inserted->identifier());
    } else {
        // A new receiver listens to the last broadcaster the user named, in that broadcaster's type.
        if (broadcastState && library && inserted->prototype() == kWirelessReceiver) {
            if (const KEPatchModelRef broadcaster = broadcastState->broadcasterForNewReceiver()) {
                const KEPatchModelRef variant =
                    inserted->modelByChangingType(broadcaster->typeVariant(), broadcaster->subtypeVariant(),
                                                  library->prototypesWithKey(inserted->prototype()));
                if (variant) {
                    inserted = variant;
                }
                const KEPortModelRef sending = KEWirelessBroadcastState::broadcasterPort(*broadcaster);
                const KEPortModelRef listening = KEWirelessBroadcastState::receiverPort(*inserted);
                if (sending && listening) {
                    working = working->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                        sending->identifier(), broadcaster->identifier(), listening->identifier(),
                        inserted->identifier()));
                }
            }
        }

        bool attachedToInput = false;
        if (port) {
            const Splice splice = spliceIntoPort(*working, *inserted, port->identifier());
            attachedToInput = splice.attachedToInput;
            if (splice.passthrough) {
                if (const auto live = portValues.find(port->identifier()); live != portValues.end()) {
                    values.insert_or_assign(splice.passthrough->identifier(), live->second);
                }
            }
            if (!splice.remove.empty()) {
                KEConnectionList kept;
                for (const KEConnectionModel& connection : working->connections()) {
                    if (std::find(splice.remove.begin(), splice.remove.end(), connection) ==
                        splice.remove.end()) {
                        kept.push_back(connection);
                    }
                }
                working = working->modelWithConnections(std::move(kept));
            }
            for (const KEConnectionModel& connection : splice.add) {
                if (!hasZeroIdentifier(connection)) {
                    working = working->modelByAddingConnection(connection);
                }
            }
        }

        const KEPortModelRef focusedPort =
            attachedToInput ? inserted->firstVisibleInputPort() : inserted->firstVisibleOutputPort();
        focus = focusedPort ? KEEditorFocus::graphPort(focusedPort->identifier(), inserted->identifier(),
                                                       attachedToInput)
                            : KEEditorFocus::graphPatch(inserted->identifier());
    }

    const KEPatchModelRef result = working->modelByAddingPatch(inserted, focus_.get());
    return modelWithPatch(result, values_, std::move(focus), patchesToLayout_,
                          concatenated(resources_, entry->resources()))
        ->addValues(values);
}

KEInsertionModelRef KEInsertionModel::changeTypeInfoForPatch(const KETypeInfo& typeInfo,
                                                             std::uint64_t patchIdentifier,
                                                             const KEPatchLibraryQueries& library) const {
    const KEPatchModelRef subpatch = patch_ ? patch_->findPatchWithIdentifier(patchIdentifier) : nullptr;
    if (!subpatch) {
        KELog("Can't change the type of patch " + std::to_string(patchIdentifier) +
              ": it is not in the patch.");
        return shared_from_this();
    }
    const KEValueType type = typeInfo.type();
    const KEValueSubtype subtype = typeInfo.subtype();
    const auto variantOf = [&](const KEPatchModel& patch) {
        return patch.modelByChangingType(type, subtype, library.prototypesWithKey(patch.prototype()));
    };
    const KEPatchModelRef variant = variantOf(*subpatch);
    if (!variant) {
        return shared_from_this();
    }
    KEPatchModelRef changed = patch_->modelByReplacingPatch(*subpatch, variant);

    // A broadcaster's receivers follow it into the new type, in the order of the connections that feed them.
    if (subpatch->prototype() == kWirelessBroadcaster) {
        if (const KEPortModelRef sending = KEWirelessBroadcastState::broadcasterPort(*subpatch)) {
            for (const KEConnectionModel& connection :
                 patch_->findConnectionsFromOutputPort(sending->identifier())) {
                const KEPatchModelRef receiver = changed->findPatchWithIdentifier(connection.toPatch());
                if (!receiver) {
                    continue;
                }
                // A receiver without a variant for the new type keeps its type.
                if (const KEPatchModelRef receiverVariant = variantOf(*receiver)) {
                    changed = changed->modelByReplacingPatch(*receiver, receiverVariant);
                }
            }
        }
    }

    if (const KEPortModelRef port = patch_->parentPortRepresentedByPublishedPortPatch(*subpatch)) {
        changed = changed->modelByUpdatingPort(port->modelWithTypeInfo(KETypeInfo::typeInfoWithType(
            type, subtype, typeInfo.minimumValue(), typeInfo.maximumValue(), typeInfo.autoSentinelValue())));
    }
    return insertionModelWithPatch(std::move(changed));
}

KEInsertionModelRef KEInsertionModel::unlinkPatches(const KEIdentifierList& patches) const {
    if (!hasPatchOrLog("unlinkPatches")) {
        return shared_from_this();
    }
    KEPatchModelRef changed = patch_;
    for (const KEPatchModelRef& subpatch : patch_->findPatchesWithIdentifiers(patches)) {
        // An unlinked patch has no prototype to forget; unlinking it again would lose the one it remembers.
        if (subpatch->prototype().empty()) {
            continue;
        }
        const KEPatchEditorDataRef editorData = editorDataForPatch(*subpatch);
        changed = changed->modelWithUpdate(subpatch->modelByChangingPrototype("")->modelByApplyingEditorData(
            editorData->withUnlinkedPrototype(subpatch->prototype())));
    }
    return modelWithPatch(std::move(changed), values_, KEEditorFocus::graphPatches(patches), patchesToLayout_,
                          resources_);
}

KEInsertionModelRef
KEInsertionModel::relinkPatchesWithPatchLibrary(const KEIdentifierList& patches,
                                                const KEPatchLibraryQueries& library) const {
    if (!hasPatchOrLog("relinkPatches")) {
        return shared_from_this();
    }
    KEPatchModelRef changed = patch_;
    for (const KEPatchModelRef& subpatch : patch_->findPatchesWithIdentifiers(patches)) {
        const KEPatchEditorDataRef& editorData = subpatch->editorData();
        if (!editorData || !editorData->unlinkedPrototype() || editorData->unlinkedPrototype()->empty()) {
            continue;
        }
        changed = changed->modelWithUpdate(
            subpatch->modelByChangingPrototype(*editorData->unlinkedPrototype())
                ->modelByApplyingEditorData(editorData->withUnlinkedPrototype(std::nullopt)));
    }
    const KEIdentifierSet force(patches.begin(), patches.end());
    return KEPatchUpgrade::forceUpgradePatchesWithLibraryPrototypes(changed, library.variantsByPrototype(),
                                                                    force, nullptr);
}
