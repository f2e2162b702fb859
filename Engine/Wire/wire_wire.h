// The codec entry points of the wire: one encode and one decode for each of the four top-level messages
// (an editor transaction and its answer, a renderer request and its answer).
//
// `serialize` writes one MessagePack document into a buffer allocated with malloc, of exactly the written
// length, which the caller releases with free. `deserialize` decodes the first document of the bytes
// into a freshly constructed record; bytes after it are ignored. Messages come from outside, so decoding
// is bounded in size, element count and nesting, and every failure leaves as kelvo::DecodeError (a
// decode that throws may have written part of the record). Both return true; they have no other result.
// Into a record at its defaults a message is read straight from its bytes, its payloads at their defaults
// passed over with a comparison each; the record and the failures are those of the whole decode.
//
// The records themselves: Wire/editor_records.h and Wire/renderer_records.h.

#pragma once

#include "Wire/decode_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::engine {
class Value;
struct Connection;
struct WirePerformanceInfo;
struct WireObserveExecutionResponse;
struct WireTransactionRequest;
struct WireTransactionResponse;
struct WireRendererRequest;
struct WireRendererResponse;
struct RenderLayerHierarchy;
} // namespace kelvo::engine

namespace kelvo {

bool serialize(const engine::WireTransactionRequest& record, std::size_t& length, std::uint8_t*& bytes);
bool deserialize(engine::WireTransactionRequest& record, std::size_t length, const std::uint8_t* bytes);

bool serialize(const engine::WireTransactionResponse& record, std::size_t& length, std::uint8_t*& bytes);
bool deserialize(engine::WireTransactionResponse& record, std::size_t length, const std::uint8_t* bytes);

bool serialize(const engine::WireRendererRequest& record, std::size_t& length, std::uint8_t*& bytes);
bool deserialize(engine::WireRendererRequest& record, std::size_t length, const std::uint8_t* bytes);

bool serialize(const engine::WireRendererResponse& record, std::size_t& length, std::uint8_t*& bytes);
bool deserialize(engine::WireRendererResponse& record, std::size_t length, const std::uint8_t* bytes);

// The same bytes, written into `bytes` (its contents replaced, its capacity reused), for a sender that
// answers every frame: once the vector is large enough, encoding allocates nothing. A large message
// written into a vector reserved for it is written in place, without the copy that the forms above make;
// a transaction request reserves room for the document files it carries itself.
bool serialize(const engine::WireTransactionRequest& record, std::vector<std::uint8_t>& bytes);
bool serialize(const engine::WireRendererRequest& record, std::vector<std::uint8_t>& bytes);
bool serialize(const engine::WireTransactionResponse& record, std::vector<std::uint8_t>& bytes);
bool serialize(const engine::WireRendererResponse& record, std::vector<std::uint8_t>& bytes);
// As above, with `hierarchy` encoded in place of record.getLayers.hierarchy (which is not read), so that
// a frame's layer tree goes out where it lies instead of being copied into the record first.
bool serialize(const engine::WireRendererResponse& record, const engine::RenderLayerHierarchy& hierarchy,
               std::vector<std::uint8_t>& bytes);
// Where a buffer reused from answer to answer holds the hierarchy of the GetLayers answer last written into
// it: its offset (kNoKeptHierarchy: nowhere) and length.
inline constexpr std::size_t kNoKeptHierarchy = static_cast<std::size_t>(-1);
struct KeptHierarchy {
    std::size_t at = kNoKeptHierarchy;
    std::size_t length = 0;
};
// As above, for a sender that knows `hierarchy` to be the one it wrote into `bytes` with the answer before
// (`same`): its bytes are left where they lie when this answer puts them there. `kept` says where the
// buffer holds them, on entry and on return (nowhere when writing failed).
bool serialize(const engine::WireRendererResponse& record, const engine::RenderLayerHierarchy& hierarchy,
               bool same, std::vector<std::uint8_t>& bytes, KeptHierarchy& kept);

// The parts of the engine's observation answers that stay the same as long as the evaluation plan does,
// encoded once per plan.
struct ObservationPlanBytes {
    std::vector<std::uint8_t> backwardsEdges; // the list of connections
    std::vector<std::uint8_t> executionOrder; // the list of patch ids
};
ObservationPlanBytes encodeObservationPlan(const std::vector<engine::Connection>& backwardsEdges,
                                           const std::vector<std::uint64_t>& executionOrder);
// The bytes of serialize(WireTransactionResponse) for the answer to observe-execution request
// `requestId`: transaction id 0 and one response of kind 0 whose only payload is `observation`, with the
// edges and the order taken from `plan` (the observation's own are not read). Written into `bytes`, its
// capacity reused.
void serializeObservationAnswer(std::uint64_t requestId,
                                const engine::WireObserveExecutionResponse& observation,
                                const ObservationPlanBytes& plan, std::vector<std::uint8_t>& bytes);
// The same bytes from the observed values as lists in ascending port order (each port once), which the
// engine builds without a map.
using ObservedValueList = std::vector<std::pair<std::uint64_t, engine::Value>>;
using ObservedLoopCountList = std::vector<std::pair<std::uint64_t, std::int64_t>>;
void serializeObservationAnswer(std::uint64_t requestId, const ObservedValueList& values,
                                const ObservedLoopCountList& loopCounts,
                                const std::map<std::uint64_t, std::vector<engine::Value>>& fullLoopValues,
                                const engine::WirePerformanceInfo& performance, const ObservationPlanBytes& plan,
                                std::vector<std::uint8_t>& bytes);
// As above, with `orderAt` letting a buffer reused from answer to answer keep the plan's execution order,
// the bulk of the answer, where it lies: on entry, the offset at which `bytes` holds plan.executionOrder,
// left there by the last answer written into it with this same plan, or kNoKeptOrder; on return, the
// offset of this answer's (kNoKeptOrder when writing failed).
inline constexpr std::size_t kNoKeptOrder = static_cast<std::size_t>(-1);
void serializeObservationAnswer(std::uint64_t requestId, const ObservedValueList& values,
                                const ObservedLoopCountList& loopCounts,
                                const std::map<std::uint64_t, std::vector<engine::Value>>& fullLoopValues,
                                const engine::WirePerformanceInfo& performance, const ObservationPlanBytes& plan,
                                std::vector<std::uint8_t>& bytes, std::size_t& orderAt);

// Where the port sets of an editor transaction lie: for a transaction of exactly one request, of kind
// ObserveExecution, the offset and length of its encoded visible and full-loop port sets (one after the
// other); nothing for any other transaction or bytes that do not hold one. A reader that gets the same
// request every frame compares these bytes with the last ones and decodes the sets only when they differ.
struct ObservePortSetSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::optional<ObservePortSetSpan> observePortSetSpan(std::size_t length, const std::uint8_t* bytes);

// Decodes transaction answers as deserialize does, for a reader that gets an observation answer every
// frame: the edges and the order that the engine splices unchanged into its answers while its plan stays
// are decoded once and kept while their bytes stay the same, so a steady frame decodes only what changes.
// Any other answer, or one whose plan bytes changed, is decoded whole, unless its bytes are those of the
// last other answer read; the result and the failures are always those of deserialize.
class ObservationAnswerReader {
  public:
    ObservationAnswerReader();
    ~ObservationAnswerReader();
    ObservationAnswerReader(const ObservationAnswerReader&) = delete;
    ObservationAnswerReader& operator=(const ObservationAnswerReader&) = delete;

    // The answer, valid until the next read; the kept lists are lent to it rather than copied.
    const engine::WireTransactionResponse& read(std::size_t length, const std::uint8_t* bytes);

  private:
    std::unique_ptr<engine::WireTransactionResponse> record_;
    bool lent_ = false;                   // record_ holds the kept lists
    std::vector<std::uint8_t> planBytes_; // the encoded edges followed by the encoded order; empty: none
    std::vector<engine::Connection> backwardsEdges_;
    std::vector<std::uint64_t> executionOrder_;
    std::vector<std::uint8_t> shortened_; // the answer with empty lists in place of the kept ones
    std::vector<std::uint8_t> start_;     // the last answer's bytes up to its observation's fields
    std::unique_ptr<engine::WireTransactionResponse> other_; // the last answer of another shape
    std::vector<std::uint8_t> otherBytes_;                   // its bytes; empty: none kept
};

// Decodes renderer answers as deserialize does, for a renderer that sends the same request every frame:
// an answer whose bytes are those of the last one read is not decoded again, and a GetLayers answer whose
// hierarchy's bytes are those of the last one's keeps the hierarchy decoded from them, so only the rest
// (the frame number, say) is decoded. The result and the failures are always those of deserialize.
class RendererAnswerReader {
  public:
    RendererAnswerReader();
    ~RendererAnswerReader();
    RendererAnswerReader(const RendererAnswerReader&) = delete;
    RendererAnswerReader& operator=(const RendererAnswerReader&) = delete;

    // The answer, valid until the next read. A failure leaves as DecodeError and keeps nothing.
    const engine::WireRendererResponse& read(std::size_t length, const std::uint8_t* bytes);
    // The last read's hierarchy is the one the read before it gave, taken from the same bytes.
    bool keptHierarchy() const { return keptHierarchy_; }
    // The last read's hierarchy for the caller to keep: moved out when the reader will not give it again
    // (it keeps nothing of that answer), copied otherwise. The answer read stays valid but for that tree.
    engine::RenderLayerHierarchy takeHierarchy();

  private:
    // Forgets what was kept: the next answer is decoded whole.
    void forget();
    // The answer with the default hierarchy's bytes in place of the `hierarchyLength` bytes at `at`, read
    // into scratch_; false when that does not decode. `charge` gets what it was charged.
    bool readShortened(std::size_t length, const std::uint8_t* bytes, std::size_t at,
                       std::size_t hierarchyLength, std::size_t& charge);

    std::unique_ptr<engine::WireRendererResponse> record_;  // the last answer read
    std::unique_ptr<engine::WireRendererResponse> scratch_; // the answer being read
    std::vector<std::uint8_t> bytes_;                       // the last answer's bytes; empty: none kept
    std::size_t hierarchyAt_ = 0;                           // where bytes_ holds its hierarchy, of
    std::size_t hierarchyLength_ = 0;                       // this many bytes (0: no hierarchy kept)
    std::size_t hierarchyCharge_ = 0;     // what decoding the kept hierarchy adds to a message's charge
    std::vector<std::uint8_t> shortened_; // an answer with the default hierarchy in place of its own
    std::size_t wholeReads_ = 0;          // answers decoded whole since one was read from what was kept
    bool keptHierarchy_ = false;
};

// What a reader of names and ports needs of the answer to a transaction whose first request opened a
// document, read from the bytes without building the answer's records: an answer may hold a whole large
// composition. `visitPatch` gets every patch of the first response's tree, depth first, a patch before its
// subpatches, with its name and its outputs' identifiers in order. Texts and numbers are read as
// deserialize reads them; returns false when the answer holds no response. Failures leave as DecodeError,
// possibly after some patches were visited.
struct DeserializeAnswerOutline {
    std::int32_t errorCode = 0; // as engine::ErrorCode
    std::string message;
};
bool readDeserializeAnswerOutline(
    std::size_t length, const std::uint8_t* bytes, DeserializeAnswerOutline& outline,
    const std::function<void(std::string_view name, const std::vector<std::uint64_t>& outputs)>& visitPatch);

} // namespace kelvo
