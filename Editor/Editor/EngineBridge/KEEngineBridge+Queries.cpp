// Requests that ask the engine for something: builtins, one observation, the serialized composition or
// one patch, a copy of patches, and the loading of a serialized composition. The answers are converted
// into editor objects on the engine queue and handed over on the callback queue.

#include "EngineBridge/KEEngineBridge+Answers.h"

#include "EngineBridge/KEEngineRecordConversions.h"
#include "Model/KEIdentifier.h"
#include "Model/KELocalization.h"
#include "Model/KEPatchModel.h"
#include "Model/KEWireConversions.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <set>
#include <vector>

namespace engine = kelvo::engine;
using Kind = engine::WireEditorRequestType;

namespace {

constexpr std::string_view kMissingCompletion = "This doesn't make sense without a completion block";

std::set<std::uint64_t> orderedIdentifiers(const KEIdentifierSet& identifiers) {
    // Sorted first, the set is built in one pass at its end instead of a search per identifier: an
    // observation asks for a thousand ports every frame.
    std::vector<std::uint64_t> sorted(identifiers.begin(), identifiers.end());
    std::ranges::sort(sorted);
    return std::set<std::uint64_t>(sorted.begin(), sorted.end());
}

// The device the root names, among the known devices.
KEDeviceDescriptionRef selectedDevice(const KEPatchModel& root, const KEDeviceList& devices) {
    if (!root.editorData() || !devices) {
        return nullptr;
    }
    const std::optional<std::string>& key = root.editorData()->selectedDevice();
    if (!key || key->empty()) {
        return nullptr;
    }
    for (KEDeviceDescriptionRef& device : devices()) {
        if (device && device->key() == *key) {
            return std::move(device);
        }
    }
    return nullptr;
}

} // namespace

void KEEngineBridge::requestBuiltinsWithCompletion(
    KEEngineCompletion<std::vector<KEPatchAndValuesModelRef>> completion) {
    if (!KEAssert(static_cast<bool>(completion), kMissingCompletion)) {
        return;
    }
    engine::WireEditorRequest request;
    request.type = Kind::GetBuiltins;
    const auto convert =
        [](const engine::WireEditorResponse& response) -> KEResult<std::vector<KEPatchAndValuesModelRef>> {
        std::vector<KEPatchAndValuesModelRef> builtins;
        builtins.reserve(response.getBuiltins.patches.size());
        for (const engine::Patch& prototype : response.getBuiltins.patches) {
            builtins.push_back(KEPatchAndValuesModel::modelWithPatch(
                kelvo::patchModelFromWirePatch(prototype)->copyByChangingAllIdentifiersRecursively(), {}));
        }
        return builtins;
    };
    processRequest(request, answerOnCallbackQueue(std::move(completion), convert, true));
}

void KEEngineBridge::observeExecution(const KEIdentifierSet& visiblePorts, std::uint64_t loopIndex,
                                      const KEIdentifierSet& fullLoopPorts,
                                      KEEngineCompletion<KEExecutionObservation> completion) {
    if (!KEAssert(static_cast<bool>(completion), kMissingCompletion)) {
        return;
    }
    engine::WireEditorRequest request;
    request.type = Kind::ObserveExecution;
    request.observeExecution.visiblePorts = orderedIdentifiers(visiblePorts);
    request.observeExecution.fullLoopPorts = orderedIdentifiers(fullLoopPorts);
    request.observeExecution.loopIndex = loopIndex;
    // Converted on the engine queue, which alone uses the converter; the handler runs only while the bridge
    // (and with it the converter) exists.
    const auto convert = [values = observedValues_.get()](
                             const engine::WireEditorResponse& response) -> KEResult<KEExecutionObservation> {
        return kelvo::observationFromWire(response, *values);
    };
    // The request travels on without a copy: a thousand watched ports make a large one.
    request.id = KEIdentifierCreate();
    submitRequest(std::move(request), answerOnCallbackQueue(std::move(completion), convert, true));
}

void KEEngineBridge::requestSerializedRepresentationWithCompletion(
    KEEngineCompletion<KESerializedMembers> completion) {
    requestSerializedPatchForLibrary(0, false, std::move(completion));
}

void KEEngineBridge::requestSerializedPatchForLibrary(std::uint64_t patch, bool skipOutsideValues,
                                                      KEEngineCompletion<KESerializedMembers> completion) {
    if (!KEAssert(static_cast<bool>(completion), kMissingCompletion)) {
        return;
    }
    engine::WireEditorRequest request;
    request.type = Kind::Serialize;
    request.serialize.patchId = patch;
    request.serialize.skipOutsideValues = skipOutsideValues;
    const auto convert =
        [patch](const engine::WireEditorResponse& response) -> KEResult<KESerializedMembers> {
        KESerializedMembers members = kelvo::serializedMembersFromWire(response.serialize.files);
        // The engine answers a failed save with no members; a save must never take that for a document.
        if (patch == 0 && !members.contains("graph")) {
            return KEError{engineErrorDomain, KEEngineBridgeErrorNothingSerialized,
                           KELocalizedString("Could not save document"),
                           "The engine gave no graph for the composition."};
        }
        return members;
    };
    processRequest(request, answerOnCallbackQueue(std::move(completion), convert, true));
}

void KEEngineBridge::requestSerializedPatchesForCopy(const KEIdentifierSet& patches,
                                                     KEEngineCompletion<KECopiedPatches> completion) {
    if (!KEAssert(static_cast<bool>(completion), kMissingCompletion)) {
        return;
    }
    engine::WireEditorRequest request;
    request.type = Kind::GetSubGraph;
    request.getSubGraph.patchIds = orderedIdentifiers(patches);
    const auto convert = [](const engine::WireEditorResponse& response) -> KEResult<KECopiedPatches> {
        const engine::WireGetSubGraphResponse& answer = response.getSubGraph;
        return KECopiedPatches{
            KEPatchAndValuesModel::modelWithPatch(kelvo::patchModelFromWirePatch(answer.patch),
                                                  kelvo::valuesFromWire(answer.values)),
            kelvo::resourceInfosFromReferences(answer.resources, std::nullopt)};
    };
    processRequest(request, answerOnCallbackQueue(std::move(completion), convert, true));
}

void KEEngineBridge::loadFromSerializedRepresentation(const KESerializedMembers& members,
                                                      std::string documentType,
                                                      KEEngineCompletion<KELoadedComposition> completion) {
    if (!KEAssert(static_cast<bool>(completion), kMissingCompletion)) {
        return;
    }
    engine::WireEditorRequest request;
    request.type = Kind::Deserialize;
    request.deserialize.files = kelvo::serializedToWireMembers(members);
    // The engine's document errors reach the completion as errors (see engineFailureOf).
    const auto convert = [devices = options_.devices, documentType = std::move(documentType)](
                             const engine::WireEditorResponse& response) -> KEResult<KELoadedComposition> {
        const engine::WireDeserializeResponse& answer = response.deserialize;
        KELoadedComposition loaded;
        loaded.patch = kelvo::patchModelFromWirePatch(answer.patch);
        loaded.resources = kelvo::resourceInfosFromReferences(answer.resources, documentType);
        loaded.values = kelvo::valuesFromWire(answer.values);
        loaded.device = selectedDevice(*loaded.patch, devices);
        return loaded;
    };
    // The request carries the whole graph: it is handed over, not copied.
    request.id = KEIdentifierCreate();
    submitRequest(std::move(request), answerOnCallbackQueue(std::move(completion), convert, true));
}
