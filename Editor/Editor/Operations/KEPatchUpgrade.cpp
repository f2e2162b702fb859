// KEPatchUpgrade: running an upgrade over a patch tree, choosing each placed patch's library version, and
// converting old-style group inputs and outputs.

#include "Operations/KEPatchUpgrade.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

constexpr std::string_view kSplitter = "builtin.splitter";
constexpr std::string_view kGroupInput = "builtin.group.input";
constexpr std::string_view kGroupOutput = "builtin.group.output";

// What one run collects: the replaced patches, and the values and resources the library versions bring.
struct UpgradeRun {
    const KEPatchLibraryVariants& prototypes;
    const KEPatchUpgrade::ForceFilter& forceFilter;
    KEPatchList upgraded;
    KEValuesMap newValues;
    std::vector<KEResourceInfoRef> newResources;
    std::unordered_set<const KEResourceInfo*> seenResources;

    const KEPatchLibraryEntries& candidates(std::string_view prototype) const {
        static const KEPatchLibraryEntries none;
        const auto found = prototypes.find(prototype);
        return found == prototypes.end() ? none : found->second;
    }

    void collect(const KEPatchAndValuesModel& copy) {
        // Only the values of the insides: the placed patch keeps its own ports' values.
        KEIdentifierSet insideInputs;
        for (const KEPatchModelRef& inside :
             copy.patch()->recursiveSubpatchesPassingTest([](const KEPatchModel&) { return true; })) {
            for (const KEPortModelRef& input : inside->inputs()) {
                insideInputs.insert(input->identifier());
            }
        }
        for (const auto& [port, value] : copy.values()) {
            if (insideInputs.contains(port)) {
                newValues.insert_or_assign(port, value);
            }
        }
        if (copy.resources()) {
            for (const KEResourceInfoRef& resource : *copy.resources()) {
                if (resource && seenResources.insert(resource.get()).second) {
                    newResources.push_back(resource);
                }
            }
        }
    }
};

KEPortModelRef withEditorData(const KEPortModelRef& port, bool hidden, bool hiddenValue, bool setHidden) {
    const KEPortEditorDataRef base =
        port->editorData() ? port->editorData() : KEPortEditorData::defaultEditorData();
    return port->modelByApplyingEditorData(setHidden ? base->withHidden(hidden)
                                                     : base->withHiddenValue(hiddenValue));
}

// The container with its old splitter `splitter` turned into a group input or output patch; a splitter
// that is both becomes a group input feeding a new group output beside it.
KEPatchModelRef upgradeOldGroupInputsAndOutputs(const KEPatchModelRef& container,
                                                const KEPatchModelRef& splitter, KEPatchList& upgraded,
                                                const KEPatchAndValuesModelRef& librarySplitter, bool isInput,
                                                bool isOutput) {
    if (isInput != isOutput) {
        const KEPatchModelRef converted =
            splitter->modelByChangingPrototype(std::string(isInput ? kGroupInput : kGroupOutput));
        upgraded.push_back(splitter);
        return KEPatchUpgrade::updateSubpatch(*container, *splitter, *converted);
    }
    if (!librarySplitter || !librarySplitter->patch() || splitter->inputs().empty() ||
        splitter->outputs().empty()) {
        return container;
    }
    const std::optional<KEConnectionModel> leaving =
        container->outboundConnectionFromSubpatchPort(splitter->firstOutputPortID());
    if (!leaving) {
        KELog("Old group port " + splitter->name() + " no longer leaves its group; left as it is.");
        return container;
    }
    KEConnectionList kept;
    for (const KEConnectionModel& connection : container->connections()) {
        if (connection != *leaving) {
            kept.push_back(connection);
        }
    }
    KEPatchModelRef result = container->modelWithConnections(std::move(kept));

    KEPatchModelRef groupInput = splitter->modelByChangingPrototype(std::string(kGroupInput));
    groupInput =
        groupInput->modelByUpdatingPort(withEditorData(groupInput->inputs().front(), true, false, true));
    groupInput =
        groupInput->modelByUpdatingPort(withEditorData(groupInput->outputs().front(), false, false, false));
    upgraded.push_back(splitter);
    result = KEPatchUpgrade::updateSubpatch(*result, *splitter, *groupInput);
    const KEPatchModelRef placedInput = result->findPatchWithIdentifier(splitter->identifier());

    KEPatchModelRef groupOutput =
        librarySplitter->patch()->copyByChangingAllIdentifiersRecursively()->modelByChangingPrototype(
            std::string(kGroupOutput));
    if (groupOutput->inputs().empty() || groupOutput->outputs().empty() || !placedInput ||
        placedInput->outputs().empty()) {
        KELog("The library splitter has no ports to make a group output of; " + splitter->name() +
              " becomes a group input only.");
        return result;
    }
    groupOutput =
        groupOutput->modelByUpdatingPort(withEditorData(groupOutput->outputs().front(), true, false, true));
    const KEPoint inputPosition = placedInput->position();
    groupOutput = groupOutput->modelByChangingName(placedInput->name())
                      ->modelWithPosition(KEPoint{inputPosition.x + 60.0, inputPosition.y});

    result = result->modelByAddingPatch(groupOutput);
    result = result->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
        placedInput->firstOutputPortID(), placedInput->identifier(), groupOutput->firstInputPortID(),
        groupOutput->identifier()));
    return result->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
        groupOutput->firstOutputPortID(), groupOutput->identifier(), leaving->toPort(),
        result->identifier()));
}

// The subpatches of one container rebuilt from their library versions, put in place together: replacing
// each at once copies the container's subpatch and connection lists per patch, which made upgrading a
// document quadratic in its patches. Applied together, the result is what the updates one by one give.
struct PendingUpdates {
    std::unordered_map<std::uint64_t, KEPatchModelRef> rebuilt; // by identifier; a later update wins
    // Per rebuilt patch, the ports its connections may still reach, one set per update.
    std::unordered_map<std::uint64_t, std::vector<KEIdentifierSet>> ports;

    void add(const KEPatchModelRef& patch) {
        KEIdentifierSet kept;
        for (const KEPortList* list : {&patch->inputs(), &patch->outputs()}) {
            for (const KEPortModelRef& port : *list) {
                kept.insert(port->identifier());
            }
        }
        ports[patch->identifier()].push_back(std::move(kept));
        rebuilt.insert_or_assign(patch->identifier(), patch);
    }

    bool reaches(std::uint64_t patch, std::uint64_t port) const {
        const auto found = ports.find(patch);
        if (found == ports.end()) {
            return true;
        }
        return std::ranges::all_of(found->second,
                                   [port](const KEIdentifierSet& set) { return set.contains(port); });
    }

    // The container with the rebuilt subpatches in place and the connections to ports they no longer have
    // removed.
    KEPatchModelRef applyTo(const KEPatchModelRef& container) {
        if (rebuilt.empty()) {
            return container;
        }
        KEPatchList subpatches = container->subpatches();
        std::unordered_set<std::uint64_t> placed;
        for (KEPatchModelRef& subpatch : subpatches) {
            const auto found = rebuilt.find(subpatch->identifier());
            // The first subpatch of an identifier takes its update, as a search by identifier finds it.
            if (found != rebuilt.end() && placed.insert(found->first).second) {
                subpatch = found->second;
            }
        }
        KEConnectionList kept;
        kept.reserve(container->connections().size());
        for (const KEConnectionModel& connection : container->connections()) {
            if (reaches(connection.fromPatch(), connection.fromPort()) &&
                reaches(connection.toPatch(), connection.toPort())) {
                kept.push_back(connection);
            }
        }
        KEPatchModelRef result = container->modelWithSubpatches(std::move(subpatches));
        if (kept.size() != container->connections().size()) {
            result = result->modelWithConnections(std::move(kept));
        }
        for (const auto& [identifier, patch] : rebuilt) {
            if (!placed.contains(identifier)) {
                result = result->modelWithUpdate(patch);
            }
        }
        rebuilt.clear();
        ports.clear();
        return result;
    }
};

// The container with every placed library patch below it brought up to date. A patch with a prototype is
// a library patch and is never walked into.
KEPatchModelRef recursiveUpgrade(const KEPatchModelRef& container, UpgradeRun& run) {
    if (!container->prototype().empty()) {
        return container;
    }
    KEPatchModelRef result = container;
    PendingUpdates pending;
    for (const KEPatchModelRef& subpatch : container->subpatches()) {
        if (subpatch->prototype().empty()) {
            const KEPatchModelRef walked = recursiveUpgrade(subpatch, run);
            if (walked != subpatch) {
                // Moves the group's connections port by port: after the updates before it.
                result = pending.applyTo(result)->modelByReplacingPatch(*subpatch, walked);
            }
        }

        const bool isInput = container->childIsGroupInput(*subpatch);
        const bool isOutput = container->childIsGroupOutput(*subpatch);
        if ((isInput || isOutput) && subpatch->prototype() == kSplitter) {
            const KEPatchAndValuesModelRef librarySplitter =
                KEPatchUpgrade::bestLibraryCandidateForUpgrade(*subpatch, run.candidates(kSplitter));
            result = upgradeOldGroupInputsAndOutputs(pending.applyTo(result), subpatch, run.upgraded,
                                                     librarySplitter, isInput, isOutput);
        }

        const KEPatchAndValuesModelRef entry = KEPatchUpgrade::bestLibraryCandidateForUpgrade(
            *subpatch, run.candidates(KEPatchUpgrade::prototypeForPatchUpgrade(subpatch->prototype(),
                                                                               subpatch->isLayer())));
        bool upgrade = false;
        if (entry && entry->patch()) {
            upgrade = run.forceFilter
                          ? run.forceFilter(subpatch->identifier())
                          : !(isInput || isOutput) && KEPatchUpgrade::needsUpgrade(*subpatch, entry->patch());
        }
        if (!upgrade) {
            continue;
        }
        const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
        run.upgraded.push_back(subpatch);
        KEPatchUpgrade::IdentifierMap identifierMap;
        pending.add(KEPatchUpgrade::updateToMatchPrototype(*subpatch, *copy->patch(), identifierMap));
        run.collect(*copy);
    }
    return pending.applyTo(result);
}

} // namespace

KEInsertionModelRef KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(
    const KEPatchModelRef& patch, const KEPatchLibraryVariants& prototypes, KEPatchList* upgradedPatches) {
    return upgradePatchesWithLibraryPrototypes(patch, prototypes, ForceFilter{}, upgradedPatches);
}

KEInsertionModelRef KEPatchUpgrade::forceUpgradePatchesWithLibraryPrototypes(
    const KEPatchModelRef& patch, const KEPatchLibraryVariants& prototypes, const KEIdentifierSet& force,
    KEPatchList* upgradedPatches) {
    return upgradePatchesWithLibraryPrototypes(
        patch, prototypes, [&force](std::uint64_t identifier) { return force.contains(identifier); },
        upgradedPatches);
}

KEInsertionModelRef KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(
    const KEPatchModelRef& patch, const KEPatchLibraryVariants& prototypes, const ForceFilter& forceFilter,
    KEPatchList* upgradedPatches) {
    if (!patch) {
        KELog("Asked to upgrade no patch.");
        return nullptr;
    }
    UpgradeRun run{prototypes, forceFilter, {}, {}, {}, {}};
    // The patch itself is walked as a container, whatever its own prototype.
    KEPatchModelRef result = recursiveUpgrade(patch->modelByChangingPrototype(""), run)
                                 ->modelByChangingPrototype(patch->prototype());
    if (upgradedPatches) {
        *upgradedPatches = run.upgraded;
    }
    // One line for the whole run: a line per patch made the log of a large document's open most of it.
    if (!run.upgraded.empty()) {
        KELog("Replacing " + std::to_string(run.upgraded.size()) + " patches with their library versions");
    }
    if (KEPatchModel::isEqual(result, patch)) {
        result = patch;
    }
    KEIdentifierList focused;
    for (const KEPatchModelRef& upgraded : run.upgraded) {
        focused.push_back(upgraded->identifier());
    }
    return KEInsertionModel::modelWithPatch(
        std::move(result), std::move(run.newValues), KEEditorFocus::graphPatches(std::move(focused)),
        KEIdentifierList{},
        std::make_shared<const std::vector<KEResourceInfoRef>>(std::move(run.newResources)));
}

KEPatchAndValuesModelRef
KEPatchUpgrade::bestLibraryCandidateForUpgrade(const KEPatchModel& placed,
                                               const KEPatchLibraryEntries& candidates) {
    if (candidates.size() < 2) {
        return candidates.empty() ? nullptr : candidates.front();
    }
    for (const KEPatchAndValuesModelRef& candidate : candidates) {
        if (candidate && candidate->patch() && candidate->patch()->typeVariant() == placed.typeVariant() &&
            KEValueSubtypesAreEqual(candidate->patch()->subtypeVariant(), placed.subtypeVariant())) {
            return candidate;
        }
    }
    return nullptr;
}

std::string KEPatchUpgrade::prototypeForPatchUpgrade(std::string_view prototype, bool isLayer) {
    if (isLayer && prototype == "builtin.image") {
        return "builtin.layer.image";
    }
    return std::string(prototype);
}

bool KEPatchUpgrade::needsUpgrade(const KEPatchModel& placed, const KEPatchModelRef& libraryPatch) {
    return libraryPatch && !isPrototypicallyEqual(placed, libraryPatch);
}

bool KEPatchUpgrade::isPrototypicallyEqual(const KEPatchModel& patch, const KEPatchModelRef& other) {
    if (!other) {
        return false;
    }
    const auto tagged = [](const KEPortList& ports) {
        KEPortList result;
        for (const KEPortModelRef& port : ports) {
            if (port->tag() != 0) {
                result.push_back(port);
            }
        }
        return result;
    };
    const auto portsAgree = [](const KEPortList& a, const KEPortList& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t index = 0; index < a.size(); ++index) {
            if (a[index] != b[index] && !isPrototypicallyEqual(*a[index], b[index])) {
                return false;
            }
        }
        return true;
    };
    if (!portsAgree(tagged(patch.inputs()), tagged(other->inputs())) ||
        !portsAgree(tagged(patch.outputs()), tagged(other->outputs()))) {
        return false;
    }
    const KEPatchList& subpatches = patch.subpatches();
    const KEPatchList& otherSubpatches = other->subpatches();
    if (subpatches.size() != otherSubpatches.size()) {
        return false;
    }
    for (std::size_t index = 0; index < subpatches.size(); ++index) {
        if (subpatches[index] != otherSubpatches[index] &&
            !isPrototypicallyEqual(*subpatches[index], otherSubpatches[index])) {
            return false;
        }
    }
    if (patch.editorData() == other->editorData()) {
        return true;
    }
    // Editor data that is absent on one side only: the absent side is treated as all defaults.
    const KEPatchEditorDataRef mine =
        patch.editorData() ? patch.editorData() : KEPatchEditorData::emptyRootEditorData();
    return isPrototypicallyEqual(*mine, other->editorData() ? other->editorData()
                                                            : KEPatchEditorData::emptyRootEditorData());
}

bool KEPatchUpgrade::isPrototypicallyEqual(const KEPortModel& port, const KEPortModelRef& other) {
    if (!other) {
        return false;
    }
    // Editor data absent on one side stands for the defaults, as for patches: a document keeps default
    // port editor data as none, so a placed copy read back has none where its library patch has defaults.
    const KEPortEditorDataRef& mine = port.editorData();
    const KEPortEditorDataRef& theirs = other->editorData();
    const bool editorDataAgree =
        mine == theirs || KEPortEditorData::isEqual(mine ? mine : KEPortEditorData::defaultEditorData(),
                                                    theirs ? theirs : KEPortEditorData::defaultEditorData());
    return port.tag() == other->tag() && port.name() == other->name() &&
           KETypeInfo::isEqual(port.typeInfo(), other->typeInfo()) &&
           KEValue::isEqual(port.defaultValue(), other->defaultValue()) && editorDataAgree;
}

bool KEPatchUpgrade::isPrototypicallyEqual(const KEPatchEditorData& editorData,
                                           const KEPatchEditorDataRef& other) {
    return other && editorData.inputCountMax() == other->inputCountMax() &&
           editorData.inputCountMin() == other->inputCountMin();
}
