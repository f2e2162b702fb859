// The wire form of the editor protocol's records and of the resource records both protocols share.
// Each record is an array of its fields in wire order; the orders that differ from the declared one are
// those of ResourceFile, ImageResourceData, WireDeserializeResponse and WireObserveExecutionResponse.

#include "Wire/editor_records.h"

#include "Wire/codec.h"
#include "Wire/editor_codec.h"
#include "Wire/wire_wire.h"

#include "Base/large_buffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kelvo::engine {

using wire::decodeFields;
using wire::encodeFields;
using wire::Object;
using wire::Writer;

std::string editorRequestName(WireEditorRequestType type) {
    switch (type) {
    case WireEditorRequestType::Invalid:
        return "a request of no kind";
    case WireEditorRequestType::SetConfig:
        return "the settings request";
    case WireEditorRequestType::UpdatePatch:
        return "the composition update";
    case WireEditorRequestType::UpdateLibraryPatch:
        return "the library patch update";
    case WireEditorRequestType::SetValue:
        return "the request to set a value";
    case WireEditorRequestType::SetValues:
        return "the request to set values";
    case WireEditorRequestType::SetOverrideValues:
        return "the request to override values";
    case WireEditorRequestType::ClearValue:
        return "the request to clear a value";
    case WireEditorRequestType::GetBuiltins:
        return "the request for the builtin patches";
    case WireEditorRequestType::UpdateResource:
        return "the resource update";
    case WireEditorRequestType::GetResource:
        return "the request for a resource";
    case WireEditorRequestType::Serialize:
        return "the save request";
    case WireEditorRequestType::Deserialize:
        return "the load request";
    case WireEditorRequestType::GetSubGraph:
        return "the request for a part of the graph";
    case WireEditorRequestType::ObserveExecution:
        return "the request for live values";
    case WireEditorRequestType::Reset:
        return "the reset request";
    }
    return "a request of kind " + std::to_string(static_cast<int>(type));
}

ResourceFile ResourceFile::withDataInRange(std::uint64_t from, std::uint64_t count) const {
    ResourceFile copy;
    copy.type = type;
    copy.cacheFileName = cacheFileName;
    copy.path = path;
    const std::uint64_t size = data.size();
    const std::uint64_t start = std::min(from, size);
    const std::uint64_t taken = std::min(count, size - start);
    copy.data.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                     data.begin() + static_cast<std::ptrdiff_t>(start + taken));
    copy.offset = from;
    copy.length = taken;
    return copy;
}

// ---- Resource records

void encodeWire(Writer& w, const ResourceFile& r) {
    encodeFields(w, r.type, r.cacheFileName, r.path, r.data, r.offset, r.length);
}
void decodeWire(const Object& o, ResourceFile& r) {
    decodeFields(o, r.type, r.cacheFileName, r.path, r.data, r.offset, r.length);
}

void encodeWire(Writer& w, const ImageResourceData& r) {
    encodeFields(w, r.width, r.height, r.scale, r.file, r.format, r.bookmark);
}
void decodeWire(const Object& o, ImageResourceData& r) {
    decodeFields(o, r.width, r.height, r.scale, r.file, r.format, r.bookmark);
}

void encodeWire(Writer& w, const VideoResourceData& r) {
    encodeFields(w, r.width, r.height, r.container, r.duration, r.file, r.bookmark, r.preview);
}
void decodeWire(const Object& o, VideoResourceData& r) {
    decodeFields(o, r.width, r.height, r.container, r.duration, r.file, r.bookmark, r.preview);
}

void encodeWire(Writer& w, const SoundResourceData& r) {
    encodeFields(w, r.container, r.duration, r.file, r.bookmark);
}
void decodeWire(const Object& o, SoundResourceData& r) {
    decodeFields(o, r.container, r.duration, r.file, r.bookmark);
}

void encodeWire(Writer& w, const ModelResourceData& r) {
    encodeFields(w, r.file);
}
void decodeWire(const Object& o, ModelResourceData& r) {
    decodeFields(o, r.file);
}

void encodeWire(Writer& w, const DataFileResourceData& r) {
    encodeFields(w, r.file, r.bookmark, r.format);
}
void decodeWire(const Object& o, DataFileResourceData& r) {
    decodeFields(o, r.file, r.bookmark, r.format);
}

// ---- Requests

void encodeWire(Writer& w, const WireSetConfigRequest& r) {
    encodeFields(w, r.key, r.value);
}
void decodeWire(const Object& o, WireSetConfigRequest& r) {
    decodeFields(o, r.key, r.value);
}

void encodeWire(Writer& w, const WireUpdatePatchRequest& r) {
    encodeFields(w, r.patch, r.copyDeletedConnectionValues);
}
void decodeWire(const Object& o, WireUpdatePatchRequest& r) {
    decodeFields(o, r.patch, r.copyDeletedConnectionValues);
}

void encodeWire(Writer& w, const WireUpdateLibraryPatchRequest& r) {
    encodeFields(w, r.key, r.reserved, r.files);
}
void decodeWire(const Object& o, WireUpdateLibraryPatchRequest& r) {
    decodeFields(o, r.key, r.reserved, r.files);
}

void encodeWire(Writer& w, const WireSetValueRequest& r) {
    encodeFields(w, r.reserved, r.portId, r.value);
}
void decodeWire(const Object& o, WireSetValueRequest& r) {
    decodeFields(o, r.reserved, r.portId, r.value);
}

void encodeWire(Writer& w, const WireSetValuesRequest& r) {
    encodeFields(w, r.reserved, r.values);
}
void decodeWire(const Object& o, WireSetValuesRequest& r) {
    decodeFields(o, r.reserved, r.values);
}

void encodeWire(Writer& w, const WireSetOverrideValuesRequest& r) {
    encodeFields(w, r.universeId, r.values);
}
void decodeWire(const Object& o, WireSetOverrideValuesRequest& r) {
    decodeFields(o, r.universeId, r.values);
}

void encodeWire(Writer& w, const WireClearValueRequest& r) {
    encodeFields(w, r.reserved, r.portId);
}
void decodeWire(const Object& o, WireClearValueRequest& r) {
    decodeFields(o, r.reserved, r.portId);
}

void encodeWire(Writer& w, const WireGetBuiltinsRequest& r) {
    encodeFields(w, r.reserved);
}
void decodeWire(const Object& o, WireGetBuiltinsRequest& r) {
    decodeFields(o, r.reserved);
}

void encodeWire(Writer& w, const WireUpdateResourceRequest& r) {
    encodeFields(w, r.type, r.name, r.id, r.replacingId, r.image, r.video, r.sound, r.model, r.dataFile);
}
void decodeWire(const Object& o, WireUpdateResourceRequest& r) {
    decodeFields(o, r.type, r.name, r.id, r.replacingId, r.image, r.video, r.sound, r.model, r.dataFile);
}

void encodeWire(Writer& w, const WireEditorGetResourceRequest& r) {
    encodeFields(w, r.id, r.includeData);
}
void decodeWire(const Object& o, WireEditorGetResourceRequest& r) {
    decodeFields(o, r.id, r.includeData);
}

void encodeWire(Writer& w, const WireSerializeRequest& r) {
    encodeFields(w, r.patchId, r.skipOutsideValues);
}
void decodeWire(const Object& o, WireSerializeRequest& r) {
    decodeFields(o, r.patchId, r.skipOutsideValues);
}

void encodeWire(Writer& w, const WireDeserializeRequest& r) {
    encodeFields(w, r.files);
}
void decodeWire(const Object& o, WireDeserializeRequest& r) {
    decodeFields(o, r.files);
}

void encodeWire(Writer& w, const WireGetSubGraphRequest& r) {
    encodeFields(w, r.patchIds);
}
void decodeWire(const Object& o, WireGetSubGraphRequest& r) {
    decodeFields(o, r.patchIds);
}

void encodeWire(Writer& w, const WireObserveExecutionRequest& r) {
    encodeFields(w, r.visiblePorts, r.fullLoopPorts, r.loopIndex);
}
void decodeWire(const Object& o, WireObserveExecutionRequest& r) {
    decodeFields(o, r.visiblePorts, r.fullLoopPorts, r.loopIndex);
}

// The fields of a request in wire order, handed to `use` (R: the record, const or not).
template <class R, class Use> void requestFields(R& r, const Use& use) {
    use(r.id, r.type, r.setConfig, r.updatePatch, r.updateLibraryPatch, r.setValue, r.setValues,
        r.setOverrideValues, r.clearValue, r.getBuiltins, r.updateResource, r.getResource, r.serialize,
        r.deserialize, r.getSubGraph, r.observeExecution);
}

void encodeWire(Writer& w, const WireEditorRequest& r) {
    requestFields(r, [&](const auto&... fields) { encodeFields(w, fields...); });
}
void decodeWire(const Object& o, WireEditorRequest& r) {
    requestFields(r, [&](auto&... fields) { decodeFields(o, fields...); });
}

void encodeWire(Writer& w, const WireTransactionRequest& r) {
    encodeFields(w, r.id, r.requests);
}
void decodeWire(const Object& o, WireTransactionRequest& r) {
    decodeFields(o, r.id, r.requests);
}

// ---- Responses

void encodeWire(Writer& w, const WirePerformanceInfo& r) {
    encodeFields(w, r.executionTime, r.serializationTime, r.deserializationTime, r.renderTime);
}
void decodeWire(const Object& o, WirePerformanceInfo& r) {
    decodeFields(o, r.executionTime, r.serializationTime, r.deserializationTime, r.renderTime);
}

void encodeWire(Writer& w, const ResourceReference& r) {
    encodeFields(w, r.id, r.type, r.imageFormat, r.mediaContainer, r.width, r.height, r.scale, r.duration,
                 r.name, r.filePath, r.bookmarkPath, r.previewPath);
}
void decodeWire(const Object& o, ResourceReference& r) {
    decodeFields(o, r.id, r.type, r.imageFormat, r.mediaContainer, r.width, r.height, r.scale, r.duration,
                 r.name, r.filePath, r.bookmarkPath, r.previewPath);
}

// The four payloads that carry nothing but a status.
void encodeWire(Writer& w, const WireSetConfigResponse& r) {
    encodeFields(w, r.status);
}
void decodeWire(const Object& o, WireSetConfigResponse& r) {
    decodeFields(o, r.status);
}
void encodeWire(Writer& w, const WireSetValueResponse& r) {
    encodeFields(w, r.status);
}
void decodeWire(const Object& o, WireSetValueResponse& r) {
    decodeFields(o, r.status);
}
void encodeWire(Writer& w, const WireSetValuesResponse& r) {
    encodeFields(w, r.status);
}
void decodeWire(const Object& o, WireSetValuesResponse& r) {
    decodeFields(o, r.status);
}
void encodeWire(Writer& w, const WireSetOverrideValuesResponse& r) {
    encodeFields(w, r.status);
}
void decodeWire(const Object& o, WireSetOverrideValuesResponse& r) {
    decodeFields(o, r.status);
}
void encodeWire(Writer& w, const WireClearValueResponse& r) {
    encodeFields(w, r.status);
}
void decodeWire(const Object& o, WireClearValueResponse& r) {
    decodeFields(o, r.status);
}

void encodeWire(Writer& w, const WireUpdatePatchResponse& r) {
    encodeFields(w, r.patch);
}
void decodeWire(const Object& o, WireUpdatePatchResponse& r) {
    decodeFields(o, r.patch);
}

void encodeWire(Writer& w, const WireUpdateLibraryPatchResponse& r) {
    encodeFields(w, r.patch, r.values, r.errorCode, r.message);
}
void decodeWire(const Object& o, WireUpdateLibraryPatchResponse& r) {
    decodeFields(o, r.patch, r.values, r.errorCode, r.message);
}

void encodeWire(Writer& w, const WireGetBuiltinsResponse& r) {
    encodeFields(w, r.patches);
}
void decodeWire(const Object& o, WireGetBuiltinsResponse& r) {
    decodeFields(o, r.patches);
}

void encodeWire(Writer& w, const WireUpdateResourceResponse& r) {
    encodeFields(w, r.name);
}
void decodeWire(const Object& o, WireUpdateResourceResponse& r) {
    decodeFields(o, r.name);
}

void encodeWire(Writer& w, const WireEditorGetResourceResponse& r) {
    encodeFields(w, r.type, r.id, r.image, r.video, r.sound, r.model);
}
void decodeWire(const Object& o, WireEditorGetResourceResponse& r) {
    decodeFields(o, r.type, r.id, r.image, r.video, r.sound, r.model);
}

void encodeWire(Writer& w, const WireSerializeResponse& r) {
    encodeFields(w, r.files);
}
void decodeWire(const Object& o, WireSerializeResponse& r) {
    decodeFields(o, r.files);
}

void encodeWire(Writer& w, const WireDeserializeResponse& r) {
    encodeFields(w, r.patch, r.values, r.resources, r.errorCode, r.message);
}
void decodeWire(const Object& o, WireDeserializeResponse& r) {
    decodeFields(o, r.patch, r.values, r.resources, r.errorCode, r.message);
}

void encodeWire(Writer& w, const WireGetSubGraphResponse& r) {
    encodeFields(w, r.patch, r.values, r.resources);
}
void decodeWire(const Object& o, WireGetSubGraphResponse& r) {
    decodeFields(o, r.patch, r.values, r.resources);
}

void encodeWire(Writer& w, const WireObserveExecutionResponse& r) {
    encodeFields(w, r.values, r.loopCounts, r.fullLoopValues, r.backwardsEdges, r.executionOrder,
                 r.performance);
}
void decodeWire(const Object& o, WireObserveExecutionResponse& r) {
    decodeFields(o, r.values, r.loopCounts, r.fullLoopValues, r.backwardsEdges, r.executionOrder,
                 r.performance);
}

// The fields of a response in wire order, handed to `use`.
template <class R, class Use> void responseFields(R& r, const Use& use) {
    use(r.id, r.type, r.requestPerformance, r.responsePerformance, r.setConfig, r.updatePatch,
        r.updateLibraryPatch, r.setValue, r.setValues, r.setOverrideValues, r.clearValue, r.getBuiltins,
        r.updateResource, r.getResource, r.serialize, r.deserialize, r.getSubGraph, r.observeExecution);
}

void encodeWire(Writer& w, const WireEditorResponse& r) {
    responseFields(r, [&](const auto&... fields) { encodeFields(w, fields...); });
}
void decodeWire(const Object& o, WireEditorResponse& r) {
    responseFields(r, [&](auto&... fields) { decodeFields(o, fields...); });
}

void encodeWire(Writer& w, const WireTransactionResponse& r) {
    encodeFields(w, r.id, r.responses);
}
void decodeWire(const Object& o, WireTransactionResponse& r) {
    decodeFields(o, r.id, r.responses);
}

} // namespace kelvo::engine

namespace kelvo {

bool serialize(const engine::WireTransactionRequest& record, std::size_t& length, std::uint8_t*& bytes) {
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, record); }, length, bytes);
    return true;
}

namespace {

// A transaction, [id, [element...]], decoded as deserialize decodes it. Into a record at its defaults (the
// usual case) it is read straight from the bytes, each element's payloads at their defaults passed over;
// `fields` hands an element's fields to a callable, as requestFields does.
template <class Transaction, class Element, class Fields>
void decodeTransaction(std::size_t length, const std::uint8_t* bytes, Transaction& record,
                       std::vector<Element> Transaction::*elements, const Fields& fields) {
    const auto read = [&](const wire::Object& root) { engine::decodeWire(root, record); };
    if (record.id != 0 || !(record.*elements).empty()) {
        wire::decodeMessage(length, bytes, read);
        return;
    }
    static const wire::DefaultFieldBytes defaults = [&] {
        const Element element{};
        wire::DefaultFieldBytes table;
        fields(element, [&](const auto&... field) { table = wire::defaultFieldBytes(field...); });
        return table;
    }();
    const auto direct = [&](wire::SpanDecoder& decoder) {
        const std::size_t count = decoder.enter("a record");
        if (count > 0) {
            decoder.decode(record.id);
        }
        if (count > 1) {
            wire::decodeListDirect(
                decoder, record.*elements, [&](wire::SpanDecoder& inner, Element& element) {
                    fields(element,
                           [&](auto&... field) { wire::decodeFieldsDirect(inner, defaults, field...); });
                });
        }
        decoder.drop(count - std::min<std::size_t>(count, 2));
        decoder.leave(count);
    };
    // Handed over by reference: closures of this many references would be copied to the heap.
    const auto reset = [&] { record = Transaction{}; };
    wire::decodeMessageDirect(length, bytes, std::ref(direct), std::ref(reset), std::ref(read));
}

} // namespace

bool deserialize(engine::WireTransactionRequest& record, std::size_t length, const std::uint8_t* bytes) {
    decodeTransaction(length, bytes, record, &engine::WireTransactionRequest::requests,
                      [](auto& request, const auto& use) { engine::requestFields(request, use); });
    return true;
}

bool serialize(const engine::WireTransactionResponse& record, std::size_t& length, std::uint8_t*& bytes) {
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, record); }, length, bytes);
    return true;
}

bool serialize(const engine::WireTransactionRequest& record, std::vector<std::uint8_t>& bytes) {
    // A document's files are nearly all of a load request: with room for them up front the request is
    // written in place, not grown and copied.
    std::size_t expected = 4096;
    for (const engine::WireEditorRequest& request : record.requests) {
        for (const auto& [name, file] : request.deserialize.files) {
            expected += name.size() + file.size() + 16;
        }
    }
    if (expected > bytes.capacity()) {
        bytes.clear();
        engine::reserveLarge(bytes, expected);
    }
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, record); }, bytes);
    return true;
}

bool serialize(const engine::WireTransactionResponse& record, std::vector<std::uint8_t>& bytes) {
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, record); }, bytes);
    return true;
}

bool deserialize(engine::WireTransactionResponse& record, std::size_t length, const std::uint8_t* bytes) {
    decodeTransaction(length, bytes, record, &engine::WireTransactionResponse::responses,
                      [](auto& response, const auto& use) { engine::responseFields(response, use); });
    return true;
}

ObservationPlanBytes encodeObservationPlan(const std::vector<engine::Connection>& backwardsEdges,
                                           const std::vector<std::uint64_t>& executionOrder) {
    ObservationPlanBytes plan;
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, backwardsEdges); },
                        plan.backwardsEdges);
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, executionOrder); },
                        plan.executionOrder);
    return plan;
}

namespace {

// A map's encoding from any ascending sequence of key and value pairs.
template <class Pairs> void encodeEntries(wire::Writer& w, const Pairs& entries) {
    w.map(entries.size());
    for (const auto& [key, value] : entries) {
        engine::encodeWire(w, key);
        engine::encodeWire(w, value);
    }
}

template <class Values, class LoopCounts>
void writeObservationAnswer(std::uint64_t requestId, const Values& values, const LoopCounts& loopCounts,
                            const std::map<std::uint64_t, std::vector<engine::Value>>& fullLoopValues,
                            const engine::WirePerformanceInfo& performance, const ObservationPlanBytes& plan,
                            std::vector<std::uint8_t>& bytes, std::size_t& orderAt) {
    using namespace engine;
    // Until this answer is whole, the buffer holds no order that a later one could keep.
    const std::size_t keptAt = std::exchange(orderAt, kNoKeptOrder);
    std::size_t writtenAt = kNoKeptOrder;
    // The response's fields from its kind to its last payload before the observation, all at their
    // defaults: the same bytes in every answer.
    static const std::vector<std::uint8_t> defaults = [] {
        const WireEditorResponse r;
        std::vector<std::uint8_t> encoded;
        wire::encodeMessage(
            [&](wire::Writer& w) {
                encodeWire(w, r.type);
                encodeWire(w, r.requestPerformance);
                encodeWire(w, r.responsePerformance);
                encodeWire(w, r.setConfig);
                encodeWire(w, r.updatePatch);
                encodeWire(w, r.updateLibraryPatch);
                encodeWire(w, r.setValue);
                encodeWire(w, r.setValues);
                encodeWire(w, r.setOverrideValues);
                encodeWire(w, r.clearValue);
                encodeWire(w, r.getBuiltins);
                encodeWire(w, r.updateResource);
                encodeWire(w, r.getResource);
                encodeWire(w, r.serialize);
                encodeWire(w, r.deserialize);
                encodeWire(w, r.getSubGraph);
            },
            encoded);
        return encoded;
    }();
    // Handed over by reference: a closure of this many references would be copied to the heap.
    const auto write = [&](wire::Writer& w) {
        w.array(2); // the transaction: id, responses
        w.unsignedInteger(0);
        w.array(1);
        w.array(18); // the response's fields, as encodeWire(WireEditorResponse) writes them
        encodeWire(w, requestId);
        w.raw(defaults.data(), defaults.size());
        w.array(6); // the observation, as encodeWire(WireObserveExecutionResponse) writes it
        encodeEntries(w, values);
        encodeEntries(w, loopCounts);
        encodeWire(w, fullLoopValues);
        w.raw(plan.backwardsEdges.data(), plan.backwardsEdges.size());
        writtenAt = w.size();
        if (writtenAt == keptAt && keptAt + plan.executionOrder.size() <= bytes.size()) {
            w.keep(plan.executionOrder.size());
        } else {
            w.raw(plan.executionOrder.data(), plan.executionOrder.size());
        }
        encodeWire(w, performance);
    };
    wire::encodeMessage(std::ref(write), bytes);
    orderAt = writtenAt;
}

} // namespace

void serializeObservationAnswer(std::uint64_t requestId,
                                const engine::WireObserveExecutionResponse& observation,
                                const ObservationPlanBytes& plan, std::vector<std::uint8_t>& bytes) {
    std::size_t orderAt = kNoKeptOrder;
    writeObservationAnswer(requestId, observation.values, observation.loopCounts, observation.fullLoopValues,
                           observation.performance, plan, bytes, orderAt);
}

void serializeObservationAnswer(std::uint64_t requestId, const ObservedValueList& values,
                                const ObservedLoopCountList& loopCounts,
                                const std::map<std::uint64_t, std::vector<engine::Value>>& fullLoopValues,
                                const engine::WirePerformanceInfo& performance, const ObservationPlanBytes& plan,
                                std::vector<std::uint8_t>& bytes) {
    std::size_t orderAt = kNoKeptOrder;
    serializeObservationAnswer(requestId, values, loopCounts, fullLoopValues, performance, plan, bytes, orderAt);
}

void serializeObservationAnswer(std::uint64_t requestId, const ObservedValueList& values,
                                const ObservedLoopCountList& loopCounts,
                                const std::map<std::uint64_t, std::vector<engine::Value>>& fullLoopValues,
                                const engine::WirePerformanceInfo& performance, const ObservationPlanBytes& plan,
                                std::vector<std::uint8_t>& bytes, std::size_t& orderAt) {
    writeObservationAnswer(requestId, values, loopCounts, fullLoopValues, performance, plan, bytes, orderAt);
}

namespace {

// Enters the one element of a transaction [id, [element]] whose element is a record of `fields` fields;
// false, somewhere inside, for any other shape.
bool enterLoneRecord(wire::Cursor& cursor, std::size_t fields) {
    if (cursor.array("a record") != 2) {
        return false;
    }
    cursor.skip();
    return cursor.array("a list") == 1 && cursor.array("a record") == fields;
}

} // namespace

std::optional<ObservePortSetSpan> observePortSetSpan(std::size_t length, const std::uint8_t* bytes) {
    constexpr std::size_t kRequestFields = 16; // the observation is the last
    constexpr std::size_t kObservationFields = 3; // visiblePorts, fullLoopPorts, loopIndex
    if (bytes == nullptr) {
        return std::nullopt;
    }
    try {
        wire::Cursor cursor(bytes, length);
        if (!enterLoneRecord(cursor, kRequestFields)) {
            return std::nullopt;
        }
        cursor.skip();
        std::uint64_t type = 0;
        cursor.read(type);
        if (type != static_cast<std::uint64_t>(engine::WireEditorRequestType::ObserveExecution)) {
            return std::nullopt;
        }
        // The payloads before the observation are those of the other kinds: nearly always at their
        // defaults, the same bytes in every request.
        static const std::vector<std::uint8_t> defaultPayloads = [] {
            std::vector<std::uint8_t> whole;
            wire::encodeMessage(
                [](wire::Writer& writer) { engine::encodeWire(writer, engine::WireEditorRequest{}); }, whole);
            wire::Cursor fields(whole.data(), whole.size());
            fields.array("a record");
            fields.skip(2);
            const std::size_t first = fields.position();
            fields.skip(kRequestFields - 3);
            return std::vector<std::uint8_t>(whole.begin() + static_cast<std::ptrdiff_t>(first),
                                             whole.begin() + static_cast<std::ptrdiff_t>(fields.position()));
        }();
        if (!cursor.pass(defaultPayloads)) {
            cursor.skip(kRequestFields - 3);
        }
        if (cursor.array("a record") != kObservationFields) {
            return std::nullopt;
        }
        const std::size_t offset = cursor.position();
        cursor.skip(2);
        return ObservePortSetSpan{offset, cursor.position() - offset};
    } catch (const DecodeError&) {
        // Left to the whole decode, which reports it.
        return std::nullopt;
    }
}

namespace {

// Where an answer shaped as serializeObservationAnswer writes it holds its observation (just after the
// observation's header) and its edges, or nothing for any other shape. An answer that begins with
// `knownStart`, the bytes up to the observation of an earlier answer of that shape, has that shape up to
// there. Throws DecodeError for bytes that end or break before the edges.
struct ObservationLayout {
    std::size_t observation = 0;
    std::size_t plan = 0;
};
std::optional<ObservationLayout> observationLayout(std::size_t length, const std::uint8_t* bytes,
                                                   const std::vector<std::uint8_t>& knownStart) {
    constexpr std::size_t kResponseFields = 18;   // the observation is the last
    constexpr std::size_t kObservationFields = 6; // values, loopCounts, fullLoopValues, then the edges
    std::size_t observation = knownStart.size();
    if (knownStart.empty() || length < observation ||
        std::memcmp(bytes, knownStart.data(), observation) != 0) {
        wire::Cursor cursor(bytes, length);
        if (!enterLoneRecord(cursor, kResponseFields)) {
            return std::nullopt;
        }
        cursor.skip(kResponseFields - 1);
        if (cursor.array("a record") != kObservationFields) {
            return std::nullopt;
        }
        observation = cursor.position();
    }
    wire::Cursor cursor(bytes + observation, length - observation);
    cursor.skip(3);
    return ObservationLayout{observation, observation + cursor.position()};
}

} // namespace

ObservationAnswerReader::ObservationAnswerReader()
    : record_(std::make_unique<engine::WireTransactionResponse>()),
      other_(std::make_unique<engine::WireTransactionResponse>()) {}
ObservationAnswerReader::~ObservationAnswerReader() = default;

const engine::WireTransactionResponse& ObservationAnswerReader::read(std::size_t length,
                                                                     const std::uint8_t* bytes) {
    // The lists lent to the last answer come back first.
    if (lent_) {
        engine::WireObserveExecutionResponse& observation = record_->responses.front().observeExecution;
        backwardsEdges_.swap(observation.backwardsEdges);
        executionOrder_.swap(observation.executionOrder);
        lent_ = false;
    }
    // Below kMaxMessageObjects bytes a message cannot hold too many objects, and the kept lists decode to
    // far less than their share of the memory budget: the shortened answer then decodes exactly when the
    // whole one would.
    std::optional<std::size_t> plan;
    if (bytes != nullptr && length < wire::kMaxMessageObjects) {
        try {
            if (const std::optional<ObservationLayout> layout = observationLayout(length, bytes, start_)) {
                plan = layout->plan;
                start_.assign(bytes, bytes + layout->observation);
            }
        } catch (const DecodeError&) {
            // Decoded whole below, which reports it.
        }
    }
    // Back at its defaults, keeping the list's room for the next answer.
    record_->id = 0;
    record_->responses.clear();
    const std::size_t kept = planBytes_.size();
    if (plan && kept != 0 && length - *plan >= kept &&
        std::memcmp(bytes + *plan, planBytes_.data(), kept) == 0) {
        constexpr std::uint8_t kEmptyList = 0x90;
        shortened_.assign(bytes, bytes + *plan);
        shortened_.push_back(kEmptyList);
        shortened_.push_back(kEmptyList);
        shortened_.insert(shortened_.end(), bytes + *plan + kept, bytes + length);
        try {
            deserialize(*record_, shortened_.size(), shortened_.data());
        } catch (const DecodeError&) {
            // The whole answer reports its own failure.
            *record_ = engine::WireTransactionResponse{};
            deserialize(*record_, length, bytes);
            return *record_;
        }
    } else if (plan) {
        planBytes_.clear();
        deserialize(*record_, length, bytes);
        wire::Cursor cursor(bytes + *plan, length - *plan);
        cursor.skip(2);
        planBytes_.assign(bytes + *plan, bytes + *plan + cursor.position());
        // The new lists are kept as they were decoded.
        engine::WireObserveExecutionResponse& observation = record_->responses.front().observeExecution;
        backwardsEdges_.clear();
        executionOrder_.clear();
        backwardsEdges_.swap(observation.backwardsEdges);
        executionOrder_.swap(observation.executionOrder);
    } else {
        // Other answers (the empty one a request gets at once, say) leave the kept lists alone; one whose
        // bytes are those of the last such answer is that answer.
        if (bytes != nullptr && !otherBytes_.empty() && length == otherBytes_.size() &&
            std::memcmp(bytes, otherBytes_.data(), length) == 0) {
            return *other_;
        }
        otherBytes_.clear();
        *other_ = engine::WireTransactionResponse{};
        deserialize(*other_, length, bytes);
        otherBytes_.assign(bytes, bytes + length);
        return *other_;
    }
    engine::WireObserveExecutionResponse& observation = record_->responses.front().observeExecution;
    observation.backwardsEdges.swap(backwardsEdges_);
    observation.executionOrder.swap(executionOrder_);
    lent_ = true;
    return *record_;
}

namespace {

// The positions of the fields read below, in the wire order of the records' codecs above.
constexpr std::size_t kTransactionResponses = 1;
constexpr std::size_t kResponseDeserialize = 15;
constexpr std::size_t kDeserializePatch = 0;
constexpr std::size_t kDeserializeErrorCode = 3;
constexpr std::size_t kDeserializeMessage = 4;
constexpr std::size_t kPatchName = 3;
constexpr std::size_t kPatchOutputs = 7;
constexpr std::size_t kPatchSubpatches = 8;

using PatchVisitor = std::function<void(std::string_view, const std::vector<std::uint64_t>&)>;

// Moves the cursor to field `index` of a record whose array header was just read, passing over the fields
// before it; false when the record is too short to hold it (the field keeps its default, as in decoding).
bool seekField(wire::Cursor& cursor, std::size_t fields, std::size_t& at, std::size_t index) {
    if (index >= fields) {
        return false;
    }
    cursor.skip(index - at);
    at = index + 1;
    return true;
}

void outlinePatch(wire::Cursor& cursor, const PatchVisitor& visit, std::size_t depth,
                  std::vector<std::uint64_t>& outputs) {
    if (depth > engine::kPatchMaxDepth) {
        wire::throwTypeError("patches nested no deeper than the limit");
    }
    const std::size_t fields = cursor.array("a patch");
    std::size_t at = 0;
    std::string name;
    outputs.clear();
    if (seekField(cursor, fields, at, kPatchName)) {
        cursor.read(name);
    }
    if (seekField(cursor, fields, at, kPatchOutputs)) {
        const std::size_t count = cursor.array("a list");
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t portFields = cursor.array("a record");
            std::uint64_t identifier = 0;
            if (portFields > 0) {
                cursor.read(identifier);
            }
            cursor.skip(portFields - (portFields > 0 ? 1 : 0));
            outputs.push_back(identifier);
        }
    }
    visit(name, outputs);
    if (seekField(cursor, fields, at, kPatchSubpatches)) {
        const std::size_t count = cursor.array("a list of patches");
        for (std::size_t i = 0; i < count; ++i) {
            outlinePatch(cursor, visit, depth + 1, outputs);
        }
    }
    cursor.skip(fields - std::min(at, fields));
}

} // namespace

bool readDeserializeAnswerOutline(std::size_t length, const std::uint8_t* bytes,
                                  DeserializeAnswerOutline& outline, const PatchVisitor& visitPatch) {
    wire::Cursor cursor(bytes, length);
    const std::size_t transactionFields = cursor.array("a record");
    std::size_t at = 0;
    if (!seekField(cursor, transactionFields, at, kTransactionResponses) || cursor.array("a list") == 0) {
        return false;
    }
    // A record too short to hold a field reads as that field's default: an empty root patch, no error.
    std::vector<std::uint64_t> outputs;
    const std::size_t responseFields = cursor.array("a record");
    at = 0;
    if (!seekField(cursor, responseFields, at, kResponseDeserialize)) {
        visitPatch({}, outputs);
        return true;
    }
    const std::size_t fields = cursor.array("a record");
    at = 0;
    if (seekField(cursor, fields, at, kDeserializePatch)) {
        outlinePatch(cursor, visitPatch, 1, outputs);
    } else {
        visitPatch({}, outputs);
    }
    engine::ErrorCode code = engine::ErrorCode::None;
    if (seekField(cursor, fields, at, kDeserializeErrorCode)) {
        cursor.read(code);
    }
    if (seekField(cursor, fields, at, kDeserializeMessage)) {
        cursor.read(outline.message);
    }
    outline.errorCode = static_cast<std::int32_t>(code);
    return true;
}

} // namespace kelvo
