// What travels between a document's engine bridge and its callers: the serialized members of a
// composition, the results of the engine's answers as editor objects, the timing of one observation, and
// the errors that the bridge's completions report.
//
// Every result reaches its caller as a KEResult: the converted answer, or the error of the engine (a
// document that cannot be read, a request that the engine answered as failed) or of the bridge (no answer
// within the request timeout).

#pragma once

#include "EngineBridge/KEDeviceDescription.h"
#include "Model/KEConnectionModel.h"
#include "Model/KEPatchAndValuesModel.h"

#include "Outcome/KEError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

// The queue labels of a bridge and the domain of every error its completions report.
inline constexpr const char* engineQueueName = "com.orvanta.Kelvo.engine";
inline constexpr const char* callbackQueueName = "com.orvanta.Kelvo.engineCallback";
inline constexpr const char* workQueueName = "com.orvanta.Kelvo.engineWork";
inline constexpr const char* engineErrorDomain = "com.orvanta.Kelvo.engine";

// Codes of the errors the bridge makes itself (in engineErrorDomain). The engine's own document errors
// keep the engine's codes: 101 file too old, 102 file too new, 201 graph unreadable or without a version.
enum KEEngineBridgeErrorCode : std::int64_t {
    // The engine answered the request as failed.
    KEEngineBridgeErrorRequestFailed = 1,
    // No answer came within the request timeout, or the answer could not be read.
    KEEngineBridgeErrorNoReply = 2,
    // The engine answered a save of the whole composition without its graph.
    KEEngineBridgeErrorNothingSerialized = 3,
};

// The members of a saved composition by name: "graph" holds the graph's bytes, every other member (a
// resource, "resources/...") the path of its file as text. The same type as the document's serialized
// form, so documents and the bridge hand it to each other as it is.
using KESerializedMember = std::variant<std::vector<std::uint8_t>, std::string>;
using KESerializedMembers = std::map<std::string, KESerializedMember>;

// The timing of one observation round trip, in seconds.
struct KERequestTiming {
    double serializeRequestTime = 0.0;    // encoding the transaction that carried the observe request
    double deserializeRequestTime = 0.0;  // always 0
    double executeTime = 0.0;             // the engine's evaluation of the observed frame
    double serializeResponseTime = 0.0;   // always 0
    double deserializeResponseTime = 0.0; // decoding the answer
    double frameRenderTime = 0.0;         // the engine's render hierarchy of the observed frame

    bool operator==(const KERequestTiming&) const = default;
};

// One frame's results for the ports the editor watches.
struct KEExecutionObservation {
    KEValuesMap portValues;                                          // the visible ports' values
    std::map<std::uint64_t, std::int64_t> loopCounts;                // by port
    std::map<std::uint64_t, std::vector<KEValueRef>> fullLoopValues; // by port, one value per slice
    std::vector<KEConnectionModel> backwardsEdges;                   // connections that close a cycle
    KEIdentifierList executionOrder;                                 // patch identifiers
    KERequestTiming timing;
};

// A composition read by the engine.
struct KELoadedComposition {
    KEPatchModelRef patch;         // the root
    KEDeviceDescriptionRef device; // the root's selected device, when the editor knows it
    KEValuesMap values;            // stored port values
    std::vector<KEResourceInfoRef> resources;
};

// Patches copied out of the engine's composition, with their values and the resources they use.
struct KECopiedPatches {
    KEPatchAndValuesModelRef model;
    std::vector<KEResourceInfoRef> resources;
};

template <class T> using KEEngineCompletion = std::function<void(KEResult<T>)>;
