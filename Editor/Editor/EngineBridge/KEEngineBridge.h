// KEEngineBridge: a document's only way to its own engine. The bridge creates an in-process engine, joins
// it to the editor through a pair of connected message channels and from then on speaks to it only in
// encoded transactions; each answer is routed to the completion of the request it answers by the
// request's identifier.
//
// Queues. Everything that touches the engine, the channels or the bridge's bookkeeping runs on the
// bridge's serial engine queue; callers' completions run on its serial callback queue; resource uploads
// prepare their payloads on its concurrent work queue. Every operation may be called from any thread and
// returns at once. Requests, transaction begins and commits that one thread issues take effect in the
// order of issue; a request issued while no transaction is open travels alone in a transaction of its
// own, and requests bracketed by beginTransaction and commitTransaction travel together.
//
// Answers. A completion is called exactly once, unless the bridge is invalidated or released first: with
// the converted answer, or with an error when the engine answered the request as failed (also logged) or
// when no readable answer came within the request timeout (counted from the request's sending). An
// observation is answered after the engine's next frame, so while nothing steps the engine it ends in the
// timeout's error; the caller asks again.
//
// Lifetime. Held through std::shared_ptr. A pending query holds the bridge until it is answered, times out
// or is dropped by invalidate. After the last release, on whatever thread, the engine queue runs what was
// submitted to it before; then, on the engine queue, the channels are disconnected, the engine is deleted
// (which detaches every renderer channel from it) and the pending completions are dropped uncalled; then
// the queues end. Released from one of its own queues, the bridge finishes this asynchronously. Whoever
// attaches a renderer channel with the engine queue as its callback queue holds the bridge until it has
// removed it.
//
// Index: creation and lifetime; transactions and raw requests (KEEngineBridge.cpp); requests that change
// the engine (KEEngineBridge+Requests.cpp); requests that ask it (KEEngineBridge+Queries.cpp).

#pragma once

#include "EngineBridge/KEEngineTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {
class BasicMessageChannel;
class IMessageChannel;
class ObservedValueConverter;
} // namespace kelvo
namespace kelvo::dispatch {
class ConcurrentQueue;
class Queue;
class SerialQueue;
} // namespace kelvo::dispatch
namespace kelvo::engine {
struct WireEditorRequest;
struct WireEditorResponse;
} // namespace kelvo::engine

class KEDeviceDescription;
class KEPatchModel;
class KERequestDeadlines;
class KEEngineBridge;
using KEEngineBridgeRef = std::shared_ptr<KEEngineBridge>;

// The platform's type identifiers of the two image formats the engine reads.
inline constexpr std::string_view KEJPEGTypeIdentifier = "public.jpeg";
inline constexpr std::string_view KEPNGTypeIdentifier = "public.png";

struct KEEngineBridgeOptions {
    // How long a sent request waits for its answer before its completion gets KEEngineBridgeErrorNoReply.
    std::chrono::milliseconds requestTimeout{60000};
    // The device library, where a loaded document's selected device is looked up; none knows no devices.
    KEDeviceList devices;
};

class KEEngineBridge final : public std::enable_shared_from_this<KEEngineBridge> {
    struct Passkey {};

  public:
    // Called on the engine queue with the engine's answer to one request, or the error that stands for it.
    using ResponseHandler = std::function<void(KEResult<kelvo::engine::WireEditorResponse>)>;

    // ======== Creation and lifetime

    // A bridge with an engine of its own, or none when no engine could be created.
    static KEEngineBridgeRef create(KEEngineBridgeOptions options = {});
    KEEngineBridge(Passkey, KEEngineBridgeOptions options);
    ~KEEngineBridge();
    KEEngineBridge(const KEEngineBridge&) = delete;
    KEEngineBridge& operator=(const KEEngineBridge&) = delete;

    // Drops every pending completion uncalled (on the engine queue, after the work submitted before).
    // Later requests are sent and answered as before.
    void invalidate();

    // The engine handle, for the engine's renderer-bridge and universe entry points (on the engine queue).
    void* engine() const { return engine_; }
    kelvo::dispatch::Queue& engineQueue() const;
    kelvo::dispatch::Queue& callbackQueue() const;
    kelvo::dispatch::Queue& workQueue() const;

    // True while the calling code runs on this bridge's engine queue (another bridge's does not count).
    bool isOnEngineQueue() const;
    // Stops the process with "Called on incorrect queue" unless isOnEngineQueue().
    void assertEngineQueue() const;

    // ======== Transactions and raw requests

    void beginTransaction();
    void commitTransaction();

    // Gives `request` a fresh identifier (written back into it) and submits a copy; `completion`, when
    // given, receives the answer on the engine queue. The building block of every request operation.
    void processRequest(kelvo::engine::WireEditorRequest& request, ResponseHandler completion = {});

    // Engine queue: the bytes of one answer message, and one answer to route.
    void processResponseBuffer(const std::vector<std::uint8_t>& bytes);
    void processResponse(kelvo::engine::WireEditorResponse response);

    // ======== Requests that change the engine (failures are logged; those with a completion report them)

    // Port values, by port identifier. Entries without a value are left out.
    void setValuesForPorts(const KEValuesMap& values);
    // With no value, the port's stored value is cleared.
    void setValue(const KEValueRef& value, std::uint64_t port);
    void setValueOverridesForPorts(const KEValuesMap& values, std::uint64_t universe);
    void setDeviceInfo(const KEDeviceDescription& device);
    void setResourceCachePath(const std::string& path);
    void setPaused(bool paused);
    // For both, `completion`, when given, hears on the callback queue whether the engine carried it out.
    void restartEngine(KEEngineCompletion<void> completion = {});
    void updatePatch(const KEPatchModel& root, bool copyDeletedConnectionValues,
                     KEEngineCompletion<void> completion = {});
    // Reads a library patch from its members and registers it under `key`.
    void registerLibaryPatch(const KESerializedMembers& members, const std::string& key,
                             KEEngineCompletion<KEPatchAndValuesModelRef> completion);
    // On the engine queue; `completion` (optional) then runs on the callback queue.
    void createUniverse(std::uint64_t universe, std::function<void()> completion = {});
    void deleteUniverse(std::uint64_t universe);

    // The engine's image format of a type identifier: 2 for JPEG, 3 for PNG, else 0.
    static std::uint8_t imageFormatForType(std::string_view typeIdentifier);

    // ======== Requests that ask the engine (completions on the callback queue)

    // One model per builtin patch kind, every identifier fresh on each call.
    void requestBuiltinsWithCompletion(KEEngineCompletion<std::vector<KEPatchAndValuesModelRef>> completion);
    // The results of the engine's next frame for the given ports.
    void observeExecution(const KEIdentifierSet& visiblePorts, std::uint64_t loopIndex,
                          const KEIdentifierSet& fullLoopPorts,
                          KEEngineCompletion<KEExecutionObservation> completion);
    // Every member of the whole composition; an answer without a graph is an error.
    void requestSerializedRepresentationWithCompletion(KEEngineCompletion<KESerializedMembers> completion);
    // Patch 0 is the whole composition; an unknown patch gives no members.
    void requestSerializedPatchForLibrary(std::uint64_t patch, bool skipOutsideValues,
                                          KEEngineCompletion<KESerializedMembers> completion);
    void requestSerializedPatchesForCopy(const KEIdentifierSet& patches,
                                         KEEngineCompletion<KECopiedPatches> completion);
    void loadFromSerializedRepresentation(const KESerializedMembers& members, std::string documentType,
                                          KEEngineCompletion<KELoadedComposition> completion);

  private:
    // A request from its acceptance (when it has a completion) or its sending to its answer.
    struct PendingRequest {
        ResponseHandler completion;
        std::optional<double> serializationTime; // seconds spent encoding the transaction that carried it
        std::optional<std::chrono::steady_clock::time_point> deadline; // set when sent
        std::uint8_t kind = 0;
    };

    // processRequest for a request that already has its identifier, taking it over.
    void submitRequest(kelvo::engine::WireEditorRequest request, ResponseHandler completion);
    // A value set at a step of a gesture: short for the engine to take, and handed to it by the calling
    // thread itself when the engine queue is idle (the engine's reading of it included).
    void submitStepRequest(kelvo::engine::WireEditorRequest request);

    // Engine queue.
    void acceptRequest(kelvo::engine::WireEditorRequest request, ResponseHandler completion);
    void beginTransactionOnQueue();
    void commitTransactionOnQueue();
    void expireRequests();
    void dropCompletions();
    // Ends each of `requests` still waiting for its answer with the error made for it.
    void failUnanswered(const std::vector<kelvo::engine::WireEditorRequest>& requests,
                        const std::function<KEError(const kelvo::engine::WireEditorRequest&)>& error);

    // A handler that converts the answer on the engine queue and hands the result to `completion` on the
    // callback queue; with `holdBridge`, the handler keeps the bridge alive until it has run or is dropped.
    template <class T, class Convert>
    ResponseHandler answerOnCallbackQueue(KEEngineCompletion<T> completion, Convert convert, bool holdBridge);
    // A handler that tells `completion` (when given) whether the request was carried out.
    ResponseHandler doneOnCallbackQueue(KEEngineCompletion<void> completion);

    KEEngineBridgeOptions options_;
    // The key of this bridge's engine-queue marker.
    const char engineQueueMarkerKey_ = 0;
    std::unique_ptr<kelvo::dispatch::SerialQueue> engineQueue_;
    std::unique_ptr<kelvo::dispatch::SerialQueue> callbackQueue_;
    std::unique_ptr<kelvo::dispatch::ConcurrentQueue> workQueue_;
    std::shared_ptr<kelvo::BasicMessageChannel> engineSideChannel_;
    std::shared_ptr<kelvo::BasicMessageChannel> ourSideChannel_;
    std::shared_ptr<kelvo::IMessageChannel> watchedEngineEnd_; // the engine's view of its end
    void* engine_ = nullptr;
    std::unique_ptr<KERequestDeadlines> deadlines_;

    // Engine queue only.
    std::map<std::uint64_t, PendingRequest> pending_;
    std::uint64_t pendingTransactionID_ = 0;
    std::vector<kelvo::engine::WireEditorRequest> pendingTransactionRequests_;
    // Why the engine failed the delivery under way or done last, and why an answer that came in it could
    // not be read.
    std::optional<std::string> deliveryFailure_;
    std::optional<std::string> undecodedAnswer_;
    // The values of the last observation answer, whose unchanged ones the next answer reuses.
    std::unique_ptr<kelvo::ObservedValueConverter> observedValues_;
};
