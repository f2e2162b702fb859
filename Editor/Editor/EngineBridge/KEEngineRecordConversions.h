// The engine bridge's conversions beyond single model objects (those are in Model/KEWireConversions.h):
// serialized members, port value maps, resource references, observation answers, and the failures that
// an engine answer reports. Pure functions of their arguments; any thread.

#pragma once

#include "EngineBridge/KEEngineTypes.h"

#include "Base/value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
struct ResourceReference;
struct WireEditorResponse;
enum class WireEditorRequestType : std::uint8_t;
} // namespace kelvo::engine

namespace kelvo {

using WireMembers = std::map<std::string, std::vector<std::uint8_t>>;

// Each member's bytes: the graph's as they are, a text member's UTF-8 bytes without a terminator.
WireMembers serializedToWireMembers(const KESerializedMembers& members);
// The reverse, for a save's answer: "graph" as bytes, every other member as text; a member whose name
// or contents are not valid UTF-8 is left out.
KESerializedMembers serializedMembersFromWire(const WireMembers& members);

// Port values to the engine by port identifier. An entry without a value (the model's reset marker) is
// no value to send and is left out.
std::map<std::uint64_t, engine::Value> wireValuesFromValues(const KEValuesMap& values);
// Port values from the engine; a value of no known type is left out.
KEValuesMap valuesFromWire(const std::map<std::uint64_t, engine::Value>& values);

// The engine's descriptions of a document's resources, in order, as resource infos of `documentType`.
std::vector<KEResourceInfoRef>
resourceInfosFromReferences(const std::vector<engine::ResourceReference>& references,
                            const std::optional<std::string>& documentType);

// The observation payload of an answer with the timing the bridge wrote into it.
KEExecutionObservation observationFromWire(const engine::WireEditorResponse& response);

// Converts the port values of one observer's successive answers. A port whose engine value has the same
// bits as the one converted for it last time keeps the editor value made then: a running document's
// unchanged values cost a comparison each, and the merge downstream finds the very objects it holds.
// One thread at a time.
class ObservedValueConverter {
  public:
    // The same values as valuesFromWire(values); a copy of `values` is kept for the next answer.
    KEValuesMap convert(const std::map<std::uint64_t, engine::Value>& values);

  private:
    // The last answer's values in port order, and their editor values (null where a value has no editor
    // form). Flat and refilled in place: an answer's thousand values cost no allocation here, and the
    // answer's own map is freed by its owner, after the result has been handed on.
    std::vector<std::pair<std::uint64_t, engine::Value>> wire_;
    std::vector<KEValueRef> converted_;
    std::vector<KEValueRef> converting_; // the next converted_, kept for its capacity
};

// observationFromWire, with the port values converted by `values`.
KEExecutionObservation observationFromWire(const engine::WireEditorResponse& response,
                                           ObservedValueConverter& values);

// The error of an answer that reports a failure: a non-zero status of a setting or value request, the
// error code of a document or library patch that could not be read, or kind 0 answering a request of
// another kind (`asked`; the engine answers failed requests whose records have no status that way). None
// for every other answer.
std::optional<KEError> engineFailureOf(const engine::WireEditorResponse& response,
                                       engine::WireEditorRequestType asked);
// The same for an answer taken to answer a request of its own kind.
std::optional<KEError> engineFailureOf(const engine::WireEditorResponse& response);

} // namespace kelvo
