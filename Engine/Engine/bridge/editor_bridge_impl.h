// EditorBridgeImpl: the engine's endpoint for the editor. It borrows the engine's parts (configuration,
// composition, builtin registry, universes, id generator, serializer factory), receives encoded editor
// transactions on one channel, runs their requests in order and answers each transaction with exactly one
// transaction response on the same channel, one response per request except ObserveExecution.
//
// Observation is not answered inside its transaction: the bridge keeps the latest ObserveExecution request
// and after every frame of the default universe sends one answer under its id (transaction id 0), then
// forgets the ports it named, so later frames answer under the same id without port values until the
// editor asks again.
//
// Every transaction that decodes is answered: a request that fails (kind 0, a refused request, a handler
// error) gets a response of its own kind with default payloads, or the error fields its kind has, and a
// line on standard output; the requests after it still run. A message that does not decode is dropped
// with a line on standard output.
//
// Sections: construction and channel; transactions; graph, value and configuration requests; observation;
// resource requests; document requests.

#pragma once

#include "Engine/bridge/editor_bridge.h"
#include "Engine/evaluator/execution_state.h"
#include "Engine/observable.h"

#include "Wire/editor_records.h"
#include "Wire/wire_wire.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvo::engine {

class BuiltinRegistry;
class Composition;
class EngineConfig;
class IIdGenerator;
class IResourceManager;
class ISerializerFactory;
class Resource;
class UniverseCoordinator;

class EditorBridgeImpl final : public IEditorBridge {
  public:
    // Borrows the six (all must outlive the bridge; the factory may be null, which refuses the requests
    // that read or write documents) and observes the composition's did-execute event.
    EditorBridgeImpl(EngineConfig* config, Composition* composition, BuiltinRegistry* registry,
                     UniverseCoordinator* coordinator, IIdGenerator* idGenerator,
                     ISerializerFactory* serializerFactory);
    // Removes the did-execute observer and the receive handler from the channel, so nothing reaches the
    // destroyed bridge.
    ~EditorBridgeImpl() override;
    EditorBridgeImpl(const EditorBridgeImpl&) = delete;
    EditorBridgeImpl& operator=(const EditorBridgeImpl&) = delete;

    // Installs the receive handler on the channel (not owned). A later call moves the bridge to the new
    // channel and removes its handler from the old one.
    void setChannel(IMessageChannel* channel) override;

    // Requests of one transaction that are carried out; the rest are answered as failed.
    static constexpr std::size_t kMaxTransactionRequests = 16384;

    // Runs every request of a decoded transaction and sends its one response. `decodeTime` (seconds) goes
    // into every response. The requests are consumed: a document's files move into its reader.
    void processRequest(WireTransactionRequest request, double decodeTime);
    // Encodes and sends; dropped while there is no channel. An answer too large for the editor's reader
    // to decode (one that would exceed the wire's limits) goes out with its last responses answered as
    // failed instead, as many as it takes, and without the responses that still do not fit.
    void deliverResponse(WireTransactionResponse response);
    // Sends encoded bytes; dropped while there is no channel.
    void deliverBytes(const std::vector<std::uint8_t>& bytes);
    // After a frame of the default universe: sends the observation answer.
    void didStep(Composition* composition);

    // Bytes as the channel delivers them; undecodable messages are dropped with a printed line.
    void receive(const std::vector<std::uint8_t>& bytes);

    // How the editor sees one resource of `store`: its kind's fields, and for each of its files the file's
    // own path or else its path in the store's cache folder.
    static ResourceReference resourceReferenceForResource(std::uint64_t identifier,
                                                          const std::shared_ptr<const Resource>& resource,
                                                          const IResourceManager& store);

  private:
    void dispatch(WireEditorRequest& request, WireEditorResponse& response);

    void processSetConfig(const WireSetConfigRequest& request, WireSetConfigResponse& response);
    void processUpdatePatch(const WireUpdatePatchRequest& request, WireUpdatePatchResponse& response);
    void processUpdateLibraryPatch(const WireUpdateLibraryPatchRequest& request,
                                   WireUpdateLibraryPatchResponse& response);
    void processSetValue(const WireSetValueRequest& request, WireSetValueResponse& response);
    void processSetValues(const WireSetValuesRequest& request, WireSetValuesResponse& response);
    void processSetOverrideValues(const WireSetOverrideValuesRequest& request,
                                  WireSetOverrideValuesResponse& response);
    void processClearValue(const WireClearValueRequest& request, WireClearValueResponse& response);
    void processGetBuiltins(const WireGetBuiltinsRequest& request, WireGetBuiltinsResponse& response);
    void processReset();

    void processObserveExecution(const WireObserveExecutionRequest& request, std::uint64_t requestId);

    void processUpdateResource(const WireUpdateResourceRequest& request,
                               WireUpdateResourceResponse& response);
    void processGetResource(const WireEditorGetResourceRequest& request,
                            WireEditorGetResourceResponse& response);

    // Document requests. Without a serializer factory they are answered as failed. A save that fails
    // answers no files; a read that fails answers its code and message and changes nothing.
    void processSerialize(const WireSerializeRequest& request, WireSerializeResponse& response);
    // Moves the files out of the request.
    void processDeserialize(WireDeserializeRequest& request, WireDeserializeResponse& response);
    void processGetSubGraph(const WireGetSubGraphRequest& request, WireGetSubGraphResponse& response);

    std::uint64_t observeRequestId_ = 0;
    // The latest observe request: its port sets in ascending order and its loop index. The sets stay after
    // the answer (only observing_ drops) so that the next request with the same set bytes reuses them.
    bool observing_ = false;
    std::vector<std::uint64_t> observedVisible_;
    std::vector<std::uint64_t> observedFullLoop_;
    std::uint64_t observedLoopIndex_ = 0;
    // The encoded port sets the two lists were decoded from; empty when they came from a request decoded
    // elsewhere (processRequest called directly, or a transaction of several requests).
    std::vector<std::uint8_t> observedPortBytes_;
    // Set by receive while it hands over a transaction whose observe request's port sets are already in the
    // two lists (decoded there, or left out of the decoding because their bytes are those above).
    bool portSetsKept_ = false;
    std::vector<std::uint8_t> shortenedRequest_; // a request's bytes with its port sets left out
    // The last transaction carried out, emptied, kept for the room of its list.
    WireTransactionRequest requestRecord_;
    ObservedValueLists observedValues_;
    // The execution order and backwards edges of the observed evaluator's plan, encoded once per plan.
    ObservationPlanBytes observationPlan_;
    const void* observationPlanEvaluator_ = nullptr;
    std::uint64_t observationPlanGeneration_ = 0;
    // The bytes of the last observation answer, reused from frame to frame; an answer asked for while
    // they are being delivered is encoded apart.
    std::vector<std::uint8_t> observationBytes_;
    // Where observationBytes_ holds observationPlan_'s execution order (kNoKeptOrder: nowhere).
    std::size_t observationOrderAt_ = kNoKeptOrder;
    bool deliveringObservation_ = false;
    // The buffer the last transaction answer was encoded into, kept for the next one unless it grew large.
    std::vector<std::uint8_t> answerBytes_;
    IMessageChannel* channel_ = nullptr;
    EngineConfig* config_;
    Composition* composition_;
    IIdGenerator* idGenerator_;
    BuiltinRegistry* registry_;
    UniverseCoordinator* coordinator_;
    ISerializerFactory* serializerFactory_;
    ObserverHandle didExecuteObserver_ = -1;
};

} // namespace kelvo::engine
