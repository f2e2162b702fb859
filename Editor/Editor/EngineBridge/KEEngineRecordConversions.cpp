#include "EngineBridge/KEEngineRecordConversions.h"

#include "Model/KELocalization.h"
#include "Model/KEResourceInfo.h"
#include "Model/KEWireConversions.h"

#include "Engine/builtins/text_patches.h"
#include "Wire/editor_records.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

namespace engine = kelvo::engine;

namespace {

constexpr std::string_view kGraphMember = "graph";

bool isText(const std::vector<std::uint8_t>& bytes) {
    return engine::isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The resource kind and the container number of the engine's description of a resource.
std::pair<KEResourceType, std::uint64_t> kindOf(const engine::ResourceReference& reference) {
    switch (reference.type) {
    case engine::TypeImage:
        return {KEResourceType::Image, reference.imageFormat};
    case engine::TypeVideo:
        return {KEResourceType::Video, reference.mediaContainer};
    case engine::TypeSound:
        return {KEResourceType::Sound, reference.mediaContainer};
    case engine::TypeModel:
        return {KEResourceType::Model, 0};
    case engine::TypeUnstructured:
        return {KEResourceType::DataFile, 0};
    default:
        // The engine describes only the five kinds above; anything else keeps its number and names none.
        return {static_cast<KEResourceType>(0), 0};
    }
}

KEError documentError(engine::ErrorCode code, const std::string& message) {
    return KEError{engineErrorDomain, static_cast<std::int64_t>(code),
                   KELocalizedString("Could not open document"), message};
}

KEError statusError(const engine::WireEditorResponse& response, std::int32_t status) {
    return KEError{engineErrorDomain, KEEngineBridgeErrorRequestFailed,
                   KELocalizedString("The engine could not carry out a change."),
                   "The engine answered " + engine::editorRequestName(response.type) + " with status " +
                       std::to_string(status) + "."};
}

template <class Vector> bool sameBits(const Vector& a, const Vector& b) {
    return std::memcmp(&a, &b, sizeof(Vector)) == 0;
}

// Whether two engine values would convert to the same editor value: numbers by their bits (0.0 and -0.0
// differ, a NaN equals itself), everything else by the engine's equality.
bool sameWireValue(const engine::Value& a, const engine::Value& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case engine::TypeFloat:
        return std::bit_cast<std::uint64_t>(static_cast<double>(a)) ==
               std::bit_cast<std::uint64_t>(static_cast<double>(b));
    case engine::TypeVec2:
        return sameBits(static_cast<engine::FloatVec2>(a), static_cast<engine::FloatVec2>(b));
    case engine::TypeVec3:
        return sameBits(static_cast<engine::FloatVec3>(a), static_cast<engine::FloatVec3>(b));
    case engine::TypeVec4:
        return sameBits(static_cast<engine::FloatVec4>(a), static_cast<engine::FloatVec4>(b));
    default:
        return a == b;
    }
}

} // namespace

kelvo::WireMembers kelvo::serializedToWireMembers(const KESerializedMembers& members) {
    WireMembers wire;
    for (const auto& [name, contents] : members) {
        std::vector<std::uint8_t>& bytes = wire[name];
        if (const auto* data = std::get_if<std::vector<std::uint8_t>>(&contents)) {
            bytes = *data;
        } else {
            const std::string& text = std::get<std::string>(contents);
            bytes.assign(text.begin(), text.end());
        }
    }
    return wire;
}

KESerializedMembers kelvo::serializedMembersFromWire(const WireMembers& members) {
    KESerializedMembers result;
    for (const auto& [name, bytes] : members) {
        if (name == kGraphMember) {
            result.emplace(name, bytes);
        } else if (engine::isValidUtf8(name) && isText(bytes)) {
            result.emplace(name, std::string(bytes.begin(), bytes.end()));
        }
    }
    return result;
}

std::map<std::uint64_t, engine::Value> kelvo::wireValuesFromValues(const KEValuesMap& values) {
    std::map<std::uint64_t, engine::Value> wire;
    for (const auto& [port, value] : values) {
        if (value) {
            wire.emplace_hint(wire.end(), port, value->wireValue());
        }
    }
    return wire;
}

KEValuesMap kelvo::valuesFromWire(const std::map<std::uint64_t, engine::Value>& values) {
    KEValuesMap result;
    for (const auto& [port, wire] : values) {
        if (KEValueRef value = KEValue::valueWithWireValue(wire)) {
            result.emplace_hint(result.end(), port, std::move(value));
        }
    }
    return result;
}

std::vector<KEResourceInfoRef>
kelvo::resourceInfosFromReferences(const std::vector<engine::ResourceReference>& references,
                                   const std::optional<std::string>& documentType) {
    std::vector<KEResourceInfoRef> infos;
    infos.reserve(references.size());
    for (const engine::ResourceReference& reference : references) {
        KEResourceInfo::URLsForType urls;
        const std::pair<KEResourceURLType, const std::string*> files[] = {
            {KEResourceURLType::File, &reference.filePath},
            {KEResourceURLType::Bookmark, &reference.bookmarkPath},
            {KEResourceURLType::Preview, &reference.previewPath},
        };
        for (const auto& [kind, path] : files) {
            if (!path->empty()) {
                urls.emplace(kind, *path);
            }
        }
        const auto [type, container] = kindOf(reference);
        std::optional<std::string> name;
        if (engine::isValidUtf8(reference.name)) {
            name = reference.name;
        }
        infos.push_back(KEResourceInfo::newWithOpaque(
            reference.id, type, container,
            KESize{static_cast<double>(reference.width), static_cast<double>(reference.height)},
            reference.scale, reference.duration, std::move(name), documentType, std::move(urls)));
    }
    return infos;
}

namespace {

// Everything of an observation answer but its port values.
KEExecutionObservation observationWithoutValues(const engine::WireEditorResponse& response) {
    const engine::WireObserveExecutionResponse& payload = response.observeExecution;
    KEExecutionObservation observation;
    observation.loopCounts = payload.loopCounts;
    for (const auto& [port, slices] : payload.fullLoopValues) {
        std::vector<KEValueRef>& values = observation.fullLoopValues[port];
        values.reserve(slices.size());
        for (const engine::Value& slice : slices) {
            if (KEValueRef value = KEValue::valueWithWireValue(slice)) {
                values.push_back(std::move(value));
            }
        }
    }
    observation.backwardsEdges.reserve(payload.backwardsEdges.size());
    for (const engine::Connection& connection : payload.backwardsEdges) {
        observation.backwardsEdges.push_back(kelvo::connectionModelFromWireConnection(connection));
    }
    observation.executionOrder.assign(payload.executionOrder.begin(), payload.executionOrder.end());
    observation.timing.serializeRequestTime = response.requestPerformance.serializationTime;
    observation.timing.executeTime = payload.performance.executionTime;
    observation.timing.deserializeResponseTime = response.responsePerformance.deserializationTime;
    observation.timing.frameRenderTime = payload.performance.renderTime;
    return observation;
}

} // namespace

KEExecutionObservation kelvo::observationFromWire(const engine::WireEditorResponse& response) {
    KEExecutionObservation observation = observationWithoutValues(response);
    observation.portValues = valuesFromWire(response.observeExecution.values);
    return observation;
}

KEValuesMap kelvo::ObservedValueConverter::convert(const std::map<std::uint64_t, engine::Value>& values) {
    // Both are in port order: one walk pairs each port with its previous value.
    converting_.clear();
    converting_.reserve(values.size());
    KEValuesMap result;
    auto previous = wire_.begin();
    for (const auto& [port, wire] : values) {
        while (previous != wire_.end() && previous->first < port) {
            ++previous;
        }
        KEValueRef value =
            previous != wire_.end() && previous->first == port && sameWireValue(previous->second, wire)
                ? converted_[static_cast<std::size_t>(previous - wire_.begin())]
                : KEValue::valueWithWireValue(wire);
        if (value) {
            result.emplace_hint(result.end(), port, value);
        }
        converting_.push_back(std::move(value));
    }
    wire_.assign(values.begin(), values.end());
    converted_.swap(converting_);
    converting_.clear();
    return result;
}

KEExecutionObservation kelvo::observationFromWire(const engine::WireEditorResponse& response,
                                                  ObservedValueConverter& values) {
    KEExecutionObservation observation = observationWithoutValues(response);
    observation.portValues = values.convert(response.observeExecution.values);
    return observation;
}

std::optional<KEError> kelvo::engineFailureOf(const engine::WireEditorResponse& response) {
    return engineFailureOf(response, response.type);
}

std::optional<KEError> kelvo::engineFailureOf(const engine::WireEditorResponse& response,
                                              engine::WireEditorRequestType asked) {
    using Kind = engine::WireEditorRequestType;
    // An observation is answered with kind 0 by design.
    if (response.type == Kind::Invalid && asked != Kind::Invalid && asked != Kind::ObserveExecution) {
        return KEError{engineErrorDomain, KEEngineBridgeErrorRequestFailed,
                       KELocalizedString("The engine could not carry out a request."),
                       "The engine answered " + engine::editorRequestName(asked) + " as not carried out."};
    }
    std::int32_t status = 0;
    switch (response.type) {
    case Kind::SetConfig:
        status = response.setConfig.status;
        break;
    case Kind::SetValue:
        status = response.setValue.status;
        break;
    case Kind::SetValues:
        status = response.setValues.status;
        break;
    case Kind::SetOverrideValues:
        status = response.setOverrideValues.status;
        break;
    case Kind::ClearValue:
        status = response.clearValue.status;
        break;
    case Kind::UpdateLibraryPatch:
        if (response.updateLibraryPatch.errorCode != engine::ErrorCode::None) {
            return documentError(response.updateLibraryPatch.errorCode, response.updateLibraryPatch.message);
        }
        break;
    case Kind::Deserialize:
        if (response.deserialize.errorCode != engine::ErrorCode::None) {
            return documentError(response.deserialize.errorCode, response.deserialize.message);
        }
        break;
    default:
        break;
    }
    if (status != 0) {
        return statusError(response, status);
    }
    return std::nullopt;
}
