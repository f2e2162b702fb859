// Requests that change what the engine holds: port values and overrides, settings, the root patch,
// library patches, the evaluation restart and universes. Each builds one request on the caller's thread.

#include "EngineBridge/KEEngineBridge+Answers.h"

#include "EngineBridge/KEDeviceDescription.h"
#include "EngineBridge/KEEngineRecordConversions.h"
#include "EngineBridge/KEUnstructuredConversions.h"
#include "Model/KEPatchModel.h"
#include "Model/KEWireConversions.h"

#include "Outcome/KELog.h"

#include "Engine/engine.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace engine = kelvo::engine;
using Kind = engine::WireEditorRequestType;

namespace {

engine::WireEditorRequest requestOfKind(Kind kind) {
    engine::WireEditorRequest request;
    request.type = kind;
    return request;
}

engine::WireEditorRequest settingRequest(std::string key, engine::Unstructured value) {
    engine::WireEditorRequest request = requestOfKind(Kind::SetConfig);
    request.setConfig.key = std::move(key);
    request.setConfig.value = std::move(value);
    return request;
}

} // namespace

void KEEngineBridge::setValuesForPorts(const KEValuesMap& values) {
    engine::WireEditorRequest request = requestOfKind(Kind::SetValues);
    request.setValues.values = kelvo::wireValuesFromValues(values);
    processRequest(request);
}

void KEEngineBridge::setValue(const KEValueRef& value, std::uint64_t port) {
    engine::WireEditorRequest request;
    if (value) {
        request.type = Kind::SetValue;
        request.setValue.portId = port;
        request.setValue.value = value->wireValue();
    } else {
        request.type = Kind::ClearValue;
        request.clearValue.portId = port;
    }
    submitStepRequest(std::move(request));
}

void KEEngineBridge::setValueOverridesForPorts(const KEValuesMap& values, std::uint64_t universe) {
    engine::WireEditorRequest request = requestOfKind(Kind::SetOverrideValues);
    request.setOverrideValues.universeId = universe;
    request.setOverrideValues.values = kelvo::wireValuesFromValues(values);
    processRequest(request);
}

void KEEngineBridge::setDeviceInfo(const KEDeviceDescription& device) {
    engine::WireEditorRequest request =
        settingRequest("deviceInfo", kelvo::unstructuredFromObject(device.serialized()));
    processRequest(request);
}

void KEEngineBridge::setResourceCachePath(const std::string& path) {
    engine::WireEditorRequest request = settingRequest("resourceCachePath", engine::Unstructured(path));
    processRequest(request);
}

void KEEngineBridge::setPaused(bool paused) {
    // An integer, not a boolean: the engine pauses while the setting is a non-zero integer.
    engine::WireEditorRequest request = settingRequest("paused", engine::Unstructured(paused ? 1LL : 0LL));
    processRequest(request);
}

void KEEngineBridge::restartEngine(KEEngineCompletion<void> completion) {
    engine::WireEditorRequest request = requestOfKind(Kind::Reset);
    processRequest(request, doneOnCallbackQueue(std::move(completion)));
}

void KEEngineBridge::updatePatch(const KEPatchModel& root, bool copyDeletedConnectionValues,
                                 KEEngineCompletion<void> completion) {
    engine::WireEditorRequest request = requestOfKind(Kind::UpdatePatch);
    request.updatePatch.patch = kelvo::wirePatchFromPatchModel(root);
    request.updatePatch.copyDeletedConnectionValues = copyDeletedConnectionValues;
    processRequest(request, doneOnCallbackQueue(std::move(completion)));
}

KEEngineBridge::ResponseHandler KEEngineBridge::doneOnCallbackQueue(KEEngineCompletion<void> completion) {
    if (!completion) {
        return {};
    }
    return answerOnCallbackQueue(
        std::move(completion), [](const engine::WireEditorResponse&) { return KEResult<void>(); }, false);
}

void KEEngineBridge::registerLibaryPatch(const KESerializedMembers& members, const std::string& key,
                                         KEEngineCompletion<KEPatchAndValuesModelRef> completion) {
    if (!KEAssert(static_cast<bool>(completion), "A library patch registration needs a completion")) {
        return;
    }
    engine::WireEditorRequest request = requestOfKind(Kind::UpdateLibraryPatch);
    request.updateLibraryPatch.key = key;
    request.updateLibraryPatch.files = kelvo::serializedToWireMembers(members);
    // The engine's document errors reach the completion as errors (see engineFailureOf).
    const auto convert =
        [](const engine::WireEditorResponse& response) -> KEResult<KEPatchAndValuesModelRef> {
        const engine::WireUpdateLibraryPatchResponse& answer = response.updateLibraryPatch;
        return KEPatchAndValuesModel::modelWithPatch(kelvo::patchModelFromWirePatch(answer.patch),
                                                     kelvo::valuesFromWire(answer.values));
    };
    processRequest(request, answerOnCallbackQueue(std::move(completion), convert, false));
}

void KEEngineBridge::createUniverse(std::uint64_t universe, std::function<void()> completion) {
    engineQueue_->async([self = shared_from_this(), universe, completion = std::move(completion)] {
        if (self->engine_ == nullptr) {
            return;
        }
        engine::createUniverse(self->engine_, universe);
        if (completion) {
            self->callbackQueue_->async(completion);
        }
    });
}

void KEEngineBridge::deleteUniverse(std::uint64_t universe) {
    engineQueue_->async([weak = weak_from_this(), universe] {
        if (const KEEngineBridgeRef self = weak.lock()) {
            engine::deleteUniverse(self->engine_, universe);
        }
    });
}

std::uint8_t KEEngineBridge::imageFormatForType(std::string_view typeIdentifier) {
    if (typeIdentifier == KEJPEGTypeIdentifier) {
        return engine::ImageFormatJPEG;
    }
    if (typeIdentifier == KEPNGTypeIdentifier) {
        return engine::ImageFormatPNG;
    }
    return engine::ImageFormatNone;
}
