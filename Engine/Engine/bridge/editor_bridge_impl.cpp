#include "Engine/bridge/editor_bridge_impl.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/graph/diff.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"
#include "Engine/resource/resource_manager_impl.h"
#include "Engine/serializer/serializer.h"
#include "Engine/universe.h"

#include "Base/graph_lookups.h"
#include "Base/log_sink.h"

#include "Wire/codec.h"
#include "Wire/message_channel.h"
#include "Wire/wire_wire.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

namespace kelvo::engine {

namespace {

// The int32 status a failed request of a kind with a status answers; a success answers 0.
constexpr std::int32_t kFailedStatus = -1;

// The input `portId` of the patch `patchId` anywhere in the tree of `root`, or null.
const Port* inputOfPatch(const Patch& root, std::uint64_t patchId, std::uint64_t portId) {
    const Patch* patch = findPatchRecursive(root, patchId);
    if (patch == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(patch->inputs.begin(), patch->inputs.end(),
                                    [portId](const Port& input) { return input.identifier == portId; });
    return found != patch->inputs.end() ? &*found : nullptr;
}

// A request the bridge refuses. processRequest logs the message and answers the request as failed.
class RequestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Default payloads, except the error fields that the request's kind has.
void markFailed(WireEditorResponse& response, const std::string& message) {
    WireEditorResponse failed;
    failed.id = response.id;
    failed.type = response.type;
    switch (failed.type) {
    case WireEditorRequestType::SetConfig:
        failed.setConfig.status = kFailedStatus;
        break;
    case WireEditorRequestType::SetValue:
        failed.setValue.status = kFailedStatus;
        break;
    case WireEditorRequestType::SetValues:
        failed.setValues.status = kFailedStatus;
        break;
    case WireEditorRequestType::SetOverrideValues:
        failed.setOverrideValues.status = kFailedStatus;
        break;
    case WireEditorRequestType::ClearValue:
        failed.clearValue.status = kFailedStatus;
        break;
    case WireEditorRequestType::UpdateLibraryPatch:
        failed.updateLibraryPatch.errorCode = ErrorCode::UnreadableGraph;
        failed.updateLibraryPatch.message = message;
        break;
    case WireEditorRequestType::Deserialize:
        failed.deserialize.errorCode = ErrorCode::UnreadableGraph;
        failed.deserialize.message = message;
        break;
    case WireEditorRequestType::UpdatePatch:
    case WireEditorRequestType::GetBuiltins:
    case WireEditorRequestType::GetSubGraph:
    case WireEditorRequestType::Reset:
        // Their records have no status: the answer names kind 0, the kind that is never carried out, so
        // that the editor (which knows what it asked) sees the failure.
        failed.type = WireEditorRequestType::Invalid;
        break;
    default:
        break;
    }
    response = std::move(failed);
}

// A copy of the file, without its bytes unless `includeData`.
ResourceFile answeredFile(const ResourceFile& file, bool includeData) {
    if (includeData) {
        return file;
    }
    ResourceFile named;
    named.type = file.type;
    named.cacheFileName = file.cacheFileName;
    named.path = file.path;
    return named;
}

} // namespace

// ---- Construction and channel

EditorBridgeImpl::EditorBridgeImpl(EngineConfig* config, Composition* composition, BuiltinRegistry* registry,
                                   UniverseCoordinator* coordinator, IIdGenerator* idGenerator,
                                   ISerializerFactory* serializerFactory)
    : config_(config), composition_(composition), idGenerator_(idGenerator), registry_(registry),
      coordinator_(coordinator), serializerFactory_(serializerFactory) {
    if (composition_ == nullptr || composition_->resourceManager() == nullptr) {
        std::cerr << "EditorBridgeImpl: composition_->resourceManager() != NULL" << std::endl;
        std::abort();
    }
    didExecuteObserver_ = composition_->addObserver(CompositionEvent::DidExecute,
                                                    [this](Composition* executed) { didStep(executed); });
}

EditorBridgeImpl::~EditorBridgeImpl() {
    composition_->removeObserver(didExecuteObserver_);
    if (channel_ != nullptr) {
        channel_->setRecieveHandler(nullptr);
    }
}

void EditorBridgeImpl::setChannel(IMessageChannel* channel) {
    if (channel_ != nullptr && channel_ != channel) {
        channel_->setRecieveHandler(nullptr);
    }
    channel_ = channel;
    if (channel_ != nullptr) {
        channel_->setRecieveHandler([this](const std::vector<std::uint8_t>& bytes) { receive(bytes); });
    }
}

// ---- Transactions

namespace {

// A request record whose list has room for up to this many requests is kept for the next transaction.
constexpr std::size_t kKeptRequestCapacity = 16;

} // namespace

void EditorBridgeImpl::receive(const std::vector<std::uint8_t>& bytes) {
    const double start = monotonicSeconds();
    // The editor names the same ports every frame: an observe request whose port sets have the bytes of the
    // last one decodes without them. Below kMaxMessageObjects bytes the sets take far less than their share
    // of the decoding budget, so the shortened request decodes exactly when the whole one would.
    const std::optional<ObservePortSetSpan> ports =
        bytes.size() < wire::kMaxMessageObjects ? observePortSetSpan(bytes.size(), bytes.data()) : std::nullopt;
    const auto setsFrom = bytes.begin() + static_cast<std::ptrdiff_t>(ports ? ports->offset : 0);
    const auto setsTo = setsFrom + static_cast<std::ptrdiff_t>(ports ? ports->length : 0);
    const bool same = ports && !observedPortBytes_.empty() &&
                      std::equal(setsFrom, setsTo, observedPortBytes_.begin(), observedPortBytes_.end());
    // The record kept from the last request lends its list's room; a request decoded while another is carried
    // out gets a fresh one.
    WireTransactionRequest request = std::move(requestRecord_);
    request.id = 0;
    request.requests.clear();
    try {
        if (same) {
            constexpr std::uint8_t kEmptyList = 0x90;
            shortenedRequest_.assign(bytes.begin(), setsFrom);
            shortenedRequest_.push_back(kEmptyList);
            shortenedRequest_.push_back(kEmptyList);
            shortenedRequest_.insert(shortenedRequest_.end(), setsTo, bytes.end());
            kelvo::deserialize(request, shortenedRequest_.size(), shortenedRequest_.data());
        } else {
            kelvo::deserialize(request, bytes.size(), bytes.data());
        }
    } catch (const std::bad_alloc&) {
        // Not the message's fault: the editor's end fails the requests it sent instead of waiting for them.
        logLine("Dropped an editor message: there was not enough memory to decode it");
        throw;
    } catch (const std::exception& error) {
        logLine(std::string("Dropped an editor message that does not decode: ") + error.what());
        return;
    }
    if (ports && !same) {
        const WireObserveExecutionRequest& observe = request.requests.front().observeExecution;
        observedVisible_.assign(observe.visiblePorts.begin(), observe.visiblePorts.end());
        observedFullLoop_.assign(observe.fullLoopPorts.begin(), observe.fullLoopPorts.end());
        observedPortBytes_.assign(setsFrom, setsTo);
    }
    const double decodeTime = monotonicSeconds() - start;
    portSetsKept_ = ports.has_value();
    processRequest(std::move(request), decodeTime);
    portSetsKept_ = false;
}

void EditorBridgeImpl::processRequest(WireTransactionRequest request, double decodeTime) {
    WireTransactionResponse answer;
    answer.id = request.id;
    // Observe requests are answered apart: a frame's transaction of one needs no room here.
    answer.responses.reserve(static_cast<std::size_t>(
        std::count_if(request.requests.begin(), request.requests.end(), [](const WireEditorRequest& r) {
            return r.type != WireEditorRequestType::ObserveExecution;
        })));
    std::size_t carriedOut = 0;
    for (WireEditorRequest& editorRequest : request.requests) {
        WireEditorResponse response;
        response.id = editorRequest.id;
        response.type = editorRequest.type;
        try {
            if (++carriedOut > kMaxTransactionRequests) {
                throw RequestError("Did not carry out " + editorRequestName(editorRequest.type) +
                                   ": a transaction holds at most " +
                                   std::to_string(kMaxTransactionRequests) + " requests");
            }
            dispatch(editorRequest, response);
        } catch (const RequestError& error) {
            logLine(error.what());
            markFailed(response, error.what());
        } catch (const std::bad_alloc&) {
            const std::string message = "Could not carry out " + editorRequestName(editorRequest.type) +
                                        ": there was not enough memory";
            logLine(message);
            markFailed(response, message);
        } catch (const std::exception& error) {
            const std::string message =
                "Could not carry out " + editorRequestName(editorRequest.type) + ": " + error.what();
            logLine(message);
            markFailed(response, message);
        }
        response.responsePerformance.deserializationTime = decodeTime;
        if (editorRequest.type != WireEditorRequestType::ObserveExecution) {
            answer.responses.push_back(std::move(response));
        }
    }
    deliverResponse(std::move(answer));
    if (request.requests.capacity() <= kKeptRequestCapacity) {
        request.requests.clear();
        requestRecord_ = std::move(request);
    }
}

void EditorBridgeImpl::dispatch(WireEditorRequest& request, WireEditorResponse& response) {
    switch (request.type) {
    case WireEditorRequestType::Invalid:
        throw RequestError("Unrecognized request type");
    case WireEditorRequestType::SetConfig:
        processSetConfig(request.setConfig, response.setConfig);
        break;
    case WireEditorRequestType::UpdatePatch:
        processUpdatePatch(request.updatePatch, response.updatePatch);
        break;
    case WireEditorRequestType::UpdateLibraryPatch:
        processUpdateLibraryPatch(request.updateLibraryPatch, response.updateLibraryPatch);
        break;
    case WireEditorRequestType::SetValue:
        processSetValue(request.setValue, response.setValue);
        break;
    case WireEditorRequestType::SetValues:
        processSetValues(request.setValues, response.setValues);
        break;
    case WireEditorRequestType::SetOverrideValues:
        processSetOverrideValues(request.setOverrideValues, response.setOverrideValues);
        break;
    case WireEditorRequestType::ClearValue:
        processClearValue(request.clearValue, response.clearValue);
        break;
    case WireEditorRequestType::GetBuiltins:
        processGetBuiltins(request.getBuiltins, response.getBuiltins);
        break;
    case WireEditorRequestType::UpdateResource:
        processUpdateResource(request.updateResource, response.updateResource);
        break;
    case WireEditorRequestType::GetResource:
        processGetResource(request.getResource, response.getResource);
        break;
    case WireEditorRequestType::Serialize:
        processSerialize(request.serialize, response.serialize);
        break;
    case WireEditorRequestType::Deserialize:
        processDeserialize(request.deserialize, response.deserialize);
        break;
    case WireEditorRequestType::GetSubGraph:
        processGetSubGraph(request.getSubGraph, response.getSubGraph);
        break;
    case WireEditorRequestType::ObserveExecution:
        processObserveExecution(request.observeExecution, request.id);
        break;
    case WireEditorRequestType::Reset:
        processReset();
        break;
    default:
        // Kinds this engine does not know are answered with default payloads.
        break;
    }
}

namespace {

// An answer buffer up to this size is kept for the next answer; a larger one (a saved document, say) is freed.
constexpr std::size_t kKeptAnswerCapacity = 64 * 1024;

// Encodes the answer into `bytes`; false when it cannot be encoded or would not decode with the editor's
// reader. Answers under kMaxMessageObjects bytes cannot hold too many objects, and the records the engine
// writes decode well within the memory budget of their size, so only larger ones are decoded to be sure.
bool encodeDecodableAnswer(const WireTransactionResponse& response, std::vector<std::uint8_t>& bytes) {
    try {
        kelvo::serialize(response, bytes);
    } catch (const std::exception& error) {
        logLine("Could not encode the answer to editor transaction " + std::to_string(response.id) + ": " +
                  error.what());
        return false;
    }
    if (bytes.size() >= wire::kMaxMessageObjects) {
        try {
            WireTransactionResponse decoded;
            kelvo::deserialize(decoded, bytes.size(), bytes.data());
        } catch (const DecodeError&) {
            return false;
        }
    }
    return true;
}

// The largest count in [0, most] for which `fits` holds, given that it holds for all counts below one
// for which it holds; nothing when it holds for none.
template <class Fits> std::optional<std::size_t> largestFitting(std::size_t most, Fits&& fits) {
    if (!fits(0)) {
        return std::nullopt;
    }
    std::size_t low = 0; // fits
    std::size_t high = most + 1;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace

void EditorBridgeImpl::deliverResponse(WireTransactionResponse response) {
    if (channel_ == nullptr) {
        return;
    }
    {
        // The answer to every frame's observe request is an empty transaction: it is encoded into the buffer
        // kept from the last answer, not a fresh one. The buffer is taken out while in use, so that an
        // answer asked for from inside the editor's handler encodes into a buffer of its own.
        std::vector<std::uint8_t> bytes = std::move(answerBytes_);
        const bool encoded = encodeDecodableAnswer(response, bytes);
        if (encoded) {
            deliverBytes(bytes);
        }
        if (bytes.capacity() <= kKeptAnswerCapacity) {
            answerBytes_ = std::move(bytes);
        }
        if (encoded) {
            return;
        }
    }
    const std::string reason = "the answer would be too large for the editor to read";
    const std::vector<WireEditorResponse> answered = std::move(response.responses);
    std::vector<std::uint8_t> scratch;
    // First keep as many responses as fit, answering the rest as failed; when even the failed ones do not
    // all fit, send as many of those as do.
    auto withKept = [&](std::size_t kept) {
        response.responses.assign(answered.begin(), answered.begin() + static_cast<std::ptrdiff_t>(kept));
        for (std::size_t i = kept; i < answered.size(); ++i) {
            WireEditorResponse failed = answered[i];
            markFailed(failed, "Could not carry out " + editorRequestName(failed.type) + ": " + reason);
            response.responses.push_back(std::move(failed));
        }
    };
    if (const auto kept = largestFitting(answered.size(), [&](std::size_t count) {
            withKept(count);
            return encodeDecodableAnswer(response, scratch);
        })) {
        withKept(*kept);
        logLine("Answered " + std::to_string(answered.size() - *kept) + " requests as failed: " + reason);
    } else {
        withKept(0);
        const std::vector<WireEditorResponse> failed = std::move(response.responses);
        const auto sent = largestFitting(failed.size(), [&](std::size_t count) {
            response.responses.assign(failed.begin(), failed.begin() + static_cast<std::ptrdiff_t>(count));
            return encodeDecodableAnswer(response, scratch);
        });
        response.responses.assign(failed.begin(),
                                  failed.begin() + static_cast<std::ptrdiff_t>(sent.value_or(0)));
        logLine("Left " + std::to_string(failed.size() - sent.value_or(0)) +
                  " requests unanswered and answered the rest as failed: " + reason);
    }
    if (encodeDecodableAnswer(response, scratch)) {
        deliverBytes(scratch);
    }
}

void EditorBridgeImpl::deliverBytes(const std::vector<std::uint8_t>& bytes) {
    if (channel_ == nullptr) {
        return;
    }
    try {
        channel_->send(bytes);
    } catch (const std::exception& error) {
        // The editor's handler runs inside send on an in-process channel; its failure is not the engine's.
        logLine(std::string("The editor failed to receive an answer: ") + error.what());
    }
}

// ---- Graph, value and configuration requests

void EditorBridgeImpl::processSetConfig(const WireSetConfigRequest& request, WireSetConfigResponse&) {
    config_->set(request.key, request.value);
}

void EditorBridgeImpl::processUpdatePatch(const WireUpdatePatchRequest& request, WireUpdatePatchResponse&) {
    const Patch& current = composition_->rootPatch();
    if (current.identifier == 0) {
        composition_->setRootPatch(request.patch);
        return;
    }
    if (request.patch.identifier != current.identifier) {
        // Two roots of different ids have no difference to carry values across: the editor replaced the
        // document without reading one, which is its error.
        throw RequestError("Could not update patch: the new root " +
                           std::to_string(request.patch.identifier) + " is not the current root " +
                           std::to_string(current.identifier));
    }
    const GraphDiff difference = diff(current, request.patch);
    const std::unordered_set<std::uint64_t> removedPatches(difference.removedPatches.begin(),
                                                           difference.removedPatches.end());
    std::unordered_set<std::uint64_t> inputs;
    for (const Connection& connection : difference.removedConnections) {
        if (!removedPatches.contains(connection.toPatch)) {
            inputs.insert(connection.toPort);
        }
    }
    if (!request.copyDeletedConnectionValues) {
        // An input without a stored value reads its default once its connection is gone, but the
        // observation finds no value of it and the editor would go on showing the last one the connection
        // brought (an undone binding's, say): each universe holds the default for it.
        for (const Connection& connection : difference.removedConnections) {
            if (removedPatches.contains(connection.toPatch) || composition_->getValue(connection.toPort)) {
                continue;
            }
            if (const Port* input = inputOfPatch(request.patch, connection.toPatch, connection.toPort)) {
                for (const auto& [id, universe] : coordinator_->universes()) {
                    universe->setValue(input->identifier, input->defaultValue);
                }
            }
        }
    } else if (!inputs.empty()) {
        const Evaluator& evaluator = *coordinator_->defaultUniverse()->evaluator();
        ObservedValues observed = evaluator.executionState().getObservedValues(inputs, {}, 0);
        for (auto& [portId, value] : observed.values) {
            if (typeShouldCopyAcrossDeletedConnections(value.type())) {
                coordinator_->setValue(portId, std::move(value));
            }
        }
    }
    composition_->setRootPatch(request.patch);
}

void EditorBridgeImpl::processUpdateLibraryPatch(const WireUpdateLibraryPatchRequest& request,
                                                 WireUpdateLibraryPatchResponse& response) {
    if (serializerFactory_ == nullptr) {
        throw RequestError("Could not add library patch: this engine reads no documents");
    }
    const std::string key = request.key;
    std::unique_ptr<IDeserializer> deserializer = serializerFactory_->makeDeserializer();
    std::shared_ptr<Composition> loaded;
    ErrorCode code = ErrorCode::None;
    std::string message;
    const bool read =
        deserializer->deserialize(request.files, composition_->resourceManager(), loaded, code, message);
    if (read && loaded != nullptr) {
        Patch root = loaded->rootPatch();
        composition_->setLibraryPatch(root, key);
        response.patch = std::move(root);
        response.values =
            std::map<std::uint64_t, Value>(composition_->values().begin(), composition_->values().end());
        return;
    }
    logLine("Could not add library patch: " + message);
    // A failure must not read as success to the editor.
    response.errorCode = code == ErrorCode::None ? ErrorCode::UnreadableGraph : code;
    response.message = std::move(message);
}

void EditorBridgeImpl::processSetValue(const WireSetValueRequest& request, WireSetValueResponse&) {
    coordinator_->setValue(request.portId, request.value);
}

void EditorBridgeImpl::processSetValues(const WireSetValuesRequest& request, WireSetValuesResponse&) {
    coordinator_->setValues(request.values);
}

void EditorBridgeImpl::processSetOverrideValues(const WireSetOverrideValuesRequest& request,
                                                WireSetOverrideValuesResponse&) {
    coordinator_->setOverrideValues(request.values, request.universeId);
}

void EditorBridgeImpl::processClearValue(const WireClearValueRequest& request, WireClearValueResponse&) {
    coordinator_->clearValue(request.portId);
}

void EditorBridgeImpl::processGetBuiltins(const WireGetBuiltinsRequest&, WireGetBuiltinsResponse& response) {
    const std::vector<Patch>& prototypes = registry_->prototypePatches();
    response.patches.reserve(prototypes.size());
    for (const Patch& prototype : prototypes) {
        Patch copy = prototype;
        copy.identifier = idGenerator_->generateId();
        if (copy.prototype.empty()) {
            copy.prototype = temporaryUpgradeBuiltinToPrototype(copy.builtin);
        }
        response.patches.push_back(std::move(copy));
    }
}

void EditorBridgeImpl::processReset() {
    coordinator_->defaultUniverse()->evaluator()->reset();
}

// ---- Observation

void EditorBridgeImpl::processObserveExecution(const WireObserveExecutionRequest& request,
                                               std::uint64_t requestId) {
    observeRequestId_ = requestId;
    observedLoopIndex_ = request.loopIndex;
    if (!std::exchange(portSetsKept_, false)) {
        observedVisible_.assign(request.visiblePorts.begin(), request.visiblePorts.end());
        observedFullLoop_.assign(request.fullLoopPorts.begin(), request.fullLoopPorts.end());
        observedPortBytes_.clear();
    }
    observing_ = true;
}

void EditorBridgeImpl::didStep(Composition*) {
    // Forget the ports before sending: the editor may ask again from inside its handler of this answer.
    const bool observing = std::exchange(observing_, false);
    const Evaluator& evaluator = *coordinator_->defaultUniverse()->evaluator();
    const std::vector<std::uint64_t> none;
    evaluator.executionState().observeValues(observing ? observedVisible_ : none,
                                             observing ? observedFullLoop_ : none,
                                             observing ? static_cast<std::size_t>(observedLoopIndex_) : 0,
                                             observedValues_);
    WirePerformanceInfo performance;
    performance.executionTime = evaluator.getExecutionTime();
    performance.renderTime = evaluator.getFrameRenderTime();

    if (observationPlanEvaluator_ != &evaluator || observationPlanGeneration_ != evaluator.planGeneration()) {
        const ConnectionSet& edges = evaluator.backwardsEdges();
        observationPlan_ = encodeObservationPlan(std::vector<Connection>(edges.begin(), edges.end()),
                                                 evaluator.executionOrder());
        observationPlanEvaluator_ = &evaluator;
        observationPlanGeneration_ = evaluator.planGeneration();
        observationOrderAt_ = kNoKeptOrder;
    }
    std::vector<std::uint8_t> own;
    std::size_t ownOrderAt = kNoKeptOrder;
    std::vector<std::uint8_t>& bytes = deliveringObservation_ ? own : observationBytes_;
    try {
        serializeObservationAnswer(observeRequestId_, observedValues_.values, observedValues_.loopCounts,
                                   observedValues_.fullLoops, performance, observationPlan_, bytes,
                                   deliveringObservation_ ? ownOrderAt : observationOrderAt_);
    } catch (const std::exception& error) {
        logLine(std::string("Could not encode the answer to editor transaction 0: ") + error.what());
        return;
    }
    if (&bytes == &own) {
        deliverBytes(own);
        return;
    }
    deliveringObservation_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{deliveringObservation_};
    deliverBytes(observationBytes_);
}

// ---- Resource requests

void EditorBridgeImpl::processUpdateResource(const WireUpdateResourceRequest& request,
                                             WireUpdateResourceResponse& response) {
    IResourceManager* store = composition_->resourceManager();
    if (request.id == 0) {
        throw RequestError("Could not update resource " + request.name + ": resource id 0 names no resource");
    }
    const std::string name =
        request.replacingId == 0 ? store->uniqueResourceName(request.name) : request.name;

    std::shared_ptr<const Resource> resource;
    switch (request.type) {
    case WireResourceType::Image: {
        const ImageResourceData& image = request.image;
        resource = std::make_shared<const Resource>(
            std::make_shared<const ImageResource>(image.file, image.format, image.width, image.height,
                                                  image.scale, image.bookmark),
            name);
        break;
    }
    case WireResourceType::Video: {
        const VideoResourceData& video = request.video;
        resource = std::make_shared<const Resource>(
            std::make_shared<const VideoResource>(video.file, video.preview, video.container, video.duration,
                                                  video.width, video.height, video.bookmark),
            name);
        break;
    }
    case WireResourceType::Sound: {
        const SoundResourceData& sound = request.sound;
        resource =
            std::make_shared<const Resource>(std::make_shared<const SoundResource>(
                                                 sound.file, sound.container, sound.duration, sound.bookmark),
                                             name);
        break;
    }
    case WireResourceType::Model:
        resource =
            std::make_shared<const Resource>(std::make_shared<const ModelResource>(request.model.file), name);
        break;
    case WireResourceType::DataFile: {
        const DataFileResourceData& dataFile = request.dataFile;
        resource = std::make_shared<const Resource>(
            std::make_shared<const DataFileResource>(dataFile.file, dataFile.bookmark, dataFile.format,
                                                     dataFile.file.length),
            name);
        break;
    }
    }
    if (resource == nullptr) {
        // A kind this engine does not know: nothing is stored, the name is still answered.
        response.name = name;
        return;
    }

    if (resource->isDataFile()) {
        std::shared_ptr<const Resource> ensured =
            store->ensureDataForResourceFile(request.id, resource, ResourceFileType::File);
        const bool hasData = ensured->asDataFile() != nullptr &&
                             ensured->asDataFile()->parsed().type() != Unstructured::Type::UNDEFINED;
        logLine(std::string("ensuredResource has data: ") + (hasData ? "1" : "0"));
        store->addResource(request.id, std::move(ensured));
    } else {
        store->addResource(request.id, resource);
    }

    if (request.replacingId != 0) {
        Universe& defaultUniverse = *coordinator_->defaultUniverse();
        const auto replace = [&](const Value& from, const Value& to) {
            composition_->replaceValue(from, to);
            defaultUniverse.replaceValue(from, to);
        };
        if (request.type == WireResourceType::Image) {
            replace(Value::Image(request.replacingId), Value::Image(request.id));
        } else if (request.type == WireResourceType::DataFile) {
            const Value replacement(Unstructured(static_cast<unsigned long long>(request.id)));
            replace(Value(Unstructured(static_cast<unsigned long long>(request.replacingId))), replacement);
            replace(Value(Unstructured(static_cast<long long>(request.replacingId))), replacement);
        }
    }
    response.name = name;
}

void EditorBridgeImpl::processGetResource(const WireEditorGetResourceRequest& request,
                                          WireEditorGetResourceResponse& response) {
    const IResourceManager* store = composition_->resourceManager();
    const std::shared_ptr<const Resource> resource =
        request.id == 0 ? nullptr : store->findResource(request.id);
    if (resource == nullptr) {
        response.id = 0;
        return;
    }
    response.id = request.id;
    const bool data = request.includeData;
    if (const auto image = resource->asImage()) {
        response.type = WireResourceType::Image;
        response.image.format = image->format();
        response.image.width = image->width();
        response.image.height = image->height();
        response.image.scale = 1.0;
        response.image.file = answeredFile(image->file(), data);
        response.image.bookmark = answeredFile(image->bookmark(), data);
    } else if (const auto video = resource->asVideo()) {
        response.type = WireResourceType::Video;
        response.video.container = video->container();
        response.video.width = video->width();
        response.video.height = video->height();
        response.video.file = answeredFile(video->file(), data);
        response.video.preview = answeredFile(video->preview(), data);
        response.video.bookmark = answeredFile(video->bookmark(), data);
    } else if (const auto sound = resource->asSound()) {
        response.type = WireResourceType::Sound;
        response.sound.container = sound->container();
        response.sound.file = answeredFile(sound->file(), data);
        response.sound.bookmark = answeredFile(sound->bookmark(), data);
    } else if (const auto model = resource->asModel()) {
        response.type = WireResourceType::Model;
        response.model.file = answeredFile(model->file(), data);
    } else if (resource->isDataFile()) {
        // The response has no payload for a data file; its kind at least must not read as an image.
        response.type = WireResourceType::DataFile;
    }
}

// ---- Document requests

namespace {

// Width and height of an image are doubles; the reference carries whole pixels. Truncates, saturating
// (NaN and negatives give 0), since a plain cast of an out-of-range double is undefined.
std::uint64_t truncatedPixels(double size) {
    if (!(size > 0.0)) {
        return 0;
    }
    if (size >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(size);
}

bool readsHidden(const Unstructured::Map& editorData) {
    const auto hidden = editorData.find("hidden");
    return hidden != editorData.end() && hidden->second.asBool();
}

// Whether a connection of `parent` enters the copy of the patches in `selected`: connections among the
// selection, and those fed from a visible output of a visible patch beside it or from a wireless
// broadcaster.
bool keepsConnection(const Patch& parent, const Connection& connection,
                     const std::set<std::uint64_t>& selected) {
    if (!selected.contains(connection.toPatch)) {
        return false;
    }
    if (selected.contains(connection.fromPatch)) {
        return true;
    }
    const auto source =
        std::find_if(parent.subpatches.begin(), parent.subpatches.end(),
                     [&](const Patch& patch) { return patch.identifier == connection.fromPatch; });
    if (source == parent.subpatches.end() || readsHidden(source->editorData)) {
        return false;
    }
    if (source->prototype == "builtin.wirelessBroadcaster") {
        return true;
    }
    const auto port = std::find_if(source->outputs.begin(), source->outputs.end(), [&](const Port& output) {
        return output.identifier == connection.fromPort;
    });
    return port != source->outputs.end() && !readsHidden(port->editorData);
}

// The copy of the first patch, in pre-order, that has a requested direct subpatch: only those subpatches
// and the connections that reach them. The root itself is never selected. Walks with its own stack, so a
// deep tree from the editor cannot exhaust the call stack.
std::optional<Patch> findFilteredSubgraph(const Patch& root, const std::set<std::uint64_t>& identifiers) {
    if (identifiers.empty()) {
        return std::nullopt;
    }
    std::vector<const Patch*> pending{&root};
    while (!pending.empty()) {
        const Patch& patch = *pending.back();
        pending.pop_back();
        std::vector<Patch> chosen;
        for (const Patch& subpatch : patch.subpatches) {
            if (identifiers.contains(subpatch.identifier)) {
                chosen.push_back(subpatch);
            }
        }
        if (chosen.empty()) {
            for (auto child = patch.subpatches.elements().rbegin();
                 child != patch.subpatches.elements().rend(); ++child) {
                pending.push_back(&*child);
            }
            continue;
        }
        std::vector<Connection> connections;
        for (const Connection& connection : patch.connections) {
            if (keepsConnection(patch, connection, identifiers)) {
                connections.push_back(connection);
            }
        }
        Patch filtered = patch;
        filtered.subpatches = Array<Patch>(std::move(chosen));
        filtered.connections = Array<Connection>(std::move(connections));
        return filtered;
    }
    return std::nullopt;
}

// Every input port of the patch and its subpatches, in pre-order and port order.
template <typename Visit> void forEachInputPort(const Patch& root, Visit visit) {
    std::vector<const Patch*> pending{&root};
    while (!pending.empty()) {
        const Patch& patch = *pending.back();
        pending.pop_back();
        for (const Port& port : patch.inputs) {
            visit(port);
        }
        for (auto child = patch.subpatches.elements().rbegin(); child != patch.subpatches.elements().rend();
             ++child) {
            pending.push_back(&*child);
        }
    }
}

} // namespace

ResourceReference
EditorBridgeImpl::resourceReferenceForResource(std::uint64_t identifier,
                                               const std::shared_ptr<const Resource>& resource,
                                               const IResourceManager& store) {
    const auto pathOf = [&](ResourceFileType type) {
        ResourceFile file = resource->resourceFileOfType(type);
        return file.path.empty() ? store.cachedFilePathForFile(std::move(file)) : file.path;
    };
    ResourceReference reference;
    reference.id = identifier;
    reference.name = resource->name();
    reference.filePath = pathOf(ResourceFileType::File);
    if (const auto image = resource->asImage()) {
        reference.type = TypeImage;
        reference.imageFormat = image->format();
        reference.width = truncatedPixels(image->width());
        reference.height = truncatedPixels(image->height());
        reference.scale = image->scale();
        reference.bookmarkPath = pathOf(ResourceFileType::Bookmark);
    } else if (const auto video = resource->asVideo()) {
        reference.type = TypeVideo;
        reference.mediaContainer = video->container();
        reference.duration = video->duration();
        reference.width = video->width();
        reference.height = video->height();
        reference.bookmarkPath = pathOf(ResourceFileType::Bookmark);
        reference.previewPath = pathOf(ResourceFileType::Preview);
    } else if (const auto sound = resource->asSound()) {
        reference.type = TypeSound;
        reference.mediaContainer = sound->container();
        reference.duration = sound->duration();
        reference.bookmarkPath = pathOf(ResourceFileType::Bookmark);
    } else if (resource->isDataFile()) {
        reference.type = TypeUnstructured;
        reference.bookmarkPath = pathOf(ResourceFileType::Bookmark);
    } else if (resource->asModel() != nullptr) {
        reference.type = TypeModel;
    }
    return reference;
}

void EditorBridgeImpl::processSerialize(const WireSerializeRequest& request,
                                        WireSerializeResponse& response) {
    if (serializerFactory_ == nullptr) {
        throw RequestError("Could not serialize patch " + std::to_string(request.patchId) +
                           ": this engine writes no documents");
    }
    const std::unique_ptr<ISerializer> serializer = serializerFactory_->makeSerializer();
    const SerializerOptions options{request.skipOutsideValues};
    // A failed save answers no files: a partial document must never read as a saved one.
    const auto answer = [&](SerializeResult result) {
        if (!result.ok()) {
            logLine("Could not serialize patch " + std::to_string(request.patchId) + " : " +
                      result.message);
            return;
        }
        response.files = std::move(result.files);
    };
    if (serializer == nullptr) {
        throw RequestError("Could not serialize patch " + std::to_string(request.patchId) +
                           ": no serializer");
    }
    if (request.patchId == 0) {
        answer(serializer->serialize(composition_, options));
        return;
    }
    const Patch* found = findPatchRecursive(composition_->rootPatch(), request.patchId);
    if (found == nullptr) {
        logLine("Could not serialize patch " + std::to_string(request.patchId) +
                  " : could not find it in root patch.");
        return;
    }
    // The patch alone as a composition of its own, sharing the engine's resources (not their bytes) and
    // holding every stored value.
    auto store = std::make_unique<ResourceManager>(config_);
    for (const auto& [identifier, resource] : *composition_->resourceManager()) {
        store->addResource(identifier, resource);
    }
    Composition single(std::move(store));
    single.setRootPatch(*found);
    for (const auto& [portId, value] : composition_->values()) {
        single.setValue(portId, value);
    }
    answer(serializer->serialize(&single, options));
}

void EditorBridgeImpl::processDeserialize(WireDeserializeRequest& request,
                                          WireDeserializeResponse& response) {
    if (serializerFactory_ == nullptr) {
        throw RequestError("Could not deserialize: this engine reads no documents");
    }
    const std::unique_ptr<IDeserializer> deserializer = serializerFactory_->makeDeserializer();
    if (deserializer == nullptr) {
        throw RequestError("Could not deserialize: no deserializer");
    }
    IResourceManager* store = composition_->resourceManager();
    std::shared_ptr<Composition> loaded;
    ErrorCode code = ErrorCode::None;
    std::string message;
    // A large document's text is megabytes: it moves into the reader rather than being copied.
    const bool read = deserializer->deserialize(std::move(request.files), store, loaded, code, message);
    if (!read || loaded == nullptr) {
        logLine("Could not deserialize: " + message);
        // A failure must not read as success to the editor.
        response.errorCode = code == ErrorCode::None ? ErrorCode::UnreadableGraph : code;
        response.message = std::move(message);
        return;
    }

    composition_->setRootPatch(loaded->rootPatch());
    for (const auto& [portId, value] : loaded->values()) {
        composition_->setValue(portId, value);
    }
    std::vector<ResourceReference> references;
    if (const IResourceManager* loadedStore = loaded->resourceManager()) {
        for (const auto& [identifier, resource] : *loadedStore) {
            store->addResource(identifier, resource);
            references.push_back(resourceReferenceForResource(identifier, resource, *loadedStore));
        }
    }
    // The read composition goes before the answer copies the patch tree: a large tree is held twice at
    // most, not three times.
    loaded.reset();
    response.resources = std::move(references);
    std::map<std::uint64_t, Value> values(composition_->values().begin(), composition_->values().end());
    coordinator_->setValues(values);
    response.errorCode = ErrorCode::None;
    response.patch = composition_->rootPatch();
    response.values = std::move(values);
}

void EditorBridgeImpl::processGetSubGraph(const WireGetSubGraphRequest& request,
                                          WireGetSubGraphResponse& response) {
    std::optional<Patch> subgraph = findFilteredSubgraph(composition_->rootPatch(), request.patchIds);
    if (!subgraph) {
        throw RequestError(
            "Could not serialize patches with ids: could not find it in root patch or no patch ids.");
    }
    std::unordered_set<std::uint64_t> observed;
    std::vector<std::uint64_t> resourcePorts;
    forEachInputPort(*subgraph, [&](const Port& port) {
        observed.insert(port.identifier);
        if (typeIsResource(port.typeInfo.type)) {
            resourcePorts.push_back(port.identifier);
        }
    });
    response.patch = std::move(*subgraph);

    const Evaluator& evaluator = *coordinator_->defaultUniverse()->evaluator();
    response.values = std::move(evaluator.executionState().getObservedValues(observed, {}, 0).values);

    const IResourceManager& store = *composition_->resourceManager();
    for (const std::uint64_t portId : resourcePorts) {
        const auto value = response.values.find(portId);
        if (value == response.values.end()) {
            continue;
        }
        const auto identifier = static_cast<std::uint64_t>(static_cast<unsigned long long>(value->second));
        if (identifier == 0) {
            continue;
        }
        if (const std::shared_ptr<const Resource> resource = store.findResource(identifier)) {
            response.resources.push_back(resourceReferenceForResource(identifier, resource, store));
        }
    }
}

} // namespace kelvo::engine
