// The bridge's machinery: creation and teardown, the queues, transactions, and the routing of answers.

#include "EngineBridge/KEEngineBridge.h"

#include "EngineBridge/KEEngineRecordConversions.h"
#include "EngineBridge/KERequestDeadlines.h"
#include "Model/KEIdentifier.h"
#include "Model/KELocalization.h"
#include "Model/KEStringUtilities.h"

#include "Outcome/KELog.h"

#include "Base/log_sink.h"
#include "Dispatch/concurrent_queue.h"
#include "Dispatch/serial_queue.h"
#include "Engine/engine.h"
#include "Wire/editor_records.h"
#include "Wire/message_channel.h"
#include "Wire/wire_wire.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

namespace engine = kelvo::engine;
namespace dispatch = kelvo::dispatch;

namespace {

double hostSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Named by kind: a request's identifier tells a reader of the log nothing.
std::string requestName(std::uint8_t kind) {
    return engine::editorRequestName(static_cast<engine::WireEditorRequestType>(kind));
}

KEError noReplyError(std::uint8_t kind, std::string why) {
    return KEError{engineErrorDomain, KEEngineBridgeErrorNoReply,
                   KELocalizedString("The engine did not answer."),
                   "The engine's answer to " + requestName(kind) + " " + std::move(why) + "."};
}

// What a failed allocation is reported as.
constexpr const char* outOfMemory = "there was not enough memory";

KEError requestFailedError(std::uint8_t kind, const std::string& why) {
    const bool memory = why == outOfMemory;
    return KEError{engineErrorDomain, KEEngineBridgeErrorRequestFailed,
                   memory ? KELocalizedString("The engine ran out of memory.")
                          : KELocalizedString("The engine failed."),
                   "The engine could not carry out " + requestName(kind) + ": " + why + "."};
}

// The engine's lines join the editor's log, unless the program routes them elsewhere already.
void routeEngineLinesToLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (engine::LogSink earlier = engine::setLogSink([](std::string_view line) { KELog(line); })) {
            engine::setLogSink(std::move(earlier));
        }
    });
}

// The queues of a bridge, ended in the order that lets each drain into the next: the engine queue's last
// work may hand results to the callback queue.
struct BridgeQueues {
    std::unique_ptr<dispatch::SerialQueue> engine;
    std::unique_ptr<dispatch::SerialQueue> callback;
    std::unique_ptr<dispatch::ConcurrentQueue> work;

    void end() {
        engine.reset();
        callback.reset();
        work.reset();
    }
};

// The engine's end of the link, as the engine sees it: the bridge's end, with every delivery to the engine
// watched. The engine carries out a transaction in the delivery, on the engine queue, and answers all but
// its observe requests before the delivery ends; what escapes the engine there (memory running out, among
// others) is told to `failed` instead of ending in the queue's report of an uncaught exception.
class WatchedEngineEnd final : public kelvo::IMessageChannel {
  public:
    using Started = std::function<void()>;
    using Failed = std::function<void(std::string why)>;
    WatchedEngineEnd(std::shared_ptr<kelvo::BasicMessageChannel> end, Started started, Failed failed)
        : end_(std::move(end)), started_(std::move(started)), failed_(std::move(failed)) {}

    void setCallbackQueue(dispatch::Queue* queue) override { end_->setCallbackQueue(queue); }
    void setRecieveHandler(ReceiveHandler handler) override {
        if (!handler) {
            end_->setRecieveHandler(nullptr);
            return;
        }
        end_->setRecieveHandler(
            [handler = std::move(handler), started = started_, failed = failed_](const Bytes& bytes) {
                started();
                try {
                    handler(bytes);
                } catch (const std::bad_alloc&) {
                    failed(outOfMemory);
                } catch (const std::exception& error) {
                    failed(error.what());
                }
            });
    }
    void setConnectionHandler(Handler handler) override { end_->setConnectionHandler(std::move(handler)); }
    void setDisconnectionHandler(Handler handler) override {
        end_->setDisconnectionHandler(std::move(handler));
    }
    void send(const Bytes& bytes) override { end_->send(bytes); }

  private:
    std::shared_ptr<kelvo::BasicMessageChannel> end_;
    Started started_;
    Failed failed_;
};

} // namespace

// ======== Creation and lifetime

KEEngineBridge::KEEngineBridge(Passkey, KEEngineBridgeOptions options)
    : options_(std::move(options)), engineQueue_(std::make_unique<dispatch::SerialQueue>(engineQueueName)),
      callbackQueue_(std::make_unique<dispatch::SerialQueue>(callbackQueueName)),
      workQueue_(std::make_unique<dispatch::ConcurrentQueue>(workQueueName)),
      engineSideChannel_(std::make_shared<kelvo::BasicMessageChannel>()),
      ourSideChannel_(std::make_shared<kelvo::BasicMessageChannel>()),
      observedValues_(std::make_unique<kelvo::ObservedValueConverter>()) {
    engineSideChannel_->connect(ourSideChannel_);
    ourSideChannel_->connect(engineSideChannel_);
    engineQueue_->setSpecific(&engineQueueMarkerKey_, 1);
    // Requests reach the engine on the engine queue; the engine's end has no queue, so its answers arrive
    // inside its own processing, on the engine queue too.
    ourSideChannel_->setCallbackQueue(engineQueue_.get());
}

KEEngineBridgeRef KEEngineBridge::create(KEEngineBridgeOptions options) {
    routeEngineLinesToLog();
    auto bridge = std::make_shared<KEEngineBridge>(Passkey{}, std::move(options));
    const std::weak_ptr<KEEngineBridge> weak = bridge;
    bridge->ourSideChannel_->setRecieveHandler([weak](const std::vector<std::uint8_t>& bytes) {
        if (const KEEngineBridgeRef self = weak.lock()) {
            self->processResponseBuffer(bytes);
        }
    });
    bridge->watchedEngineEnd_ = std::make_shared<WatchedEngineEnd>(
        bridge->engineSideChannel_,
        [weak] {
            if (const KEEngineBridgeRef self = weak.lock()) {
                self->deliveryFailure_.reset();
                self->undecodedAnswer_.reset();
            }
        },
        [weak](std::string why) {
            if (const KEEngineBridgeRef self = weak.lock()) {
                KELog("The engine failed to carry out a transaction: " + why);
                self->deliveryFailure_ = std::move(why);
            }
        });
    bridge->engine_ = engine::createLocalEngine(bridge->watchedEngineEnd_.get());
    if (bridge->engine_ == nullptr) {
        return nullptr;
    }
    dispatch::Queue* engineQueue = bridge->engineQueue_.get();
    bridge->deadlines_ = std::make_unique<KERequestDeadlines>([weak, engineQueue] {
        engineQueue->async([weak] {
            if (const KEEngineBridgeRef self = weak.lock()) {
                self->expireRequests();
            }
        });
    });
    return bridge;
}

KEEngineBridge::~KEEngineBridge() {
    // After this nothing posts expiries to the engine queue.
    deadlines_.reset();

    // The engine queue's last work: no later work can reach the engine, and what was submitted before
    // still finds it. Its end outlives it.
    engineQueue_->async([ours = ourSideChannel_, theirs = engineSideChannel_, watched = watchedEngineEnd_,
                         handle = engine_, pending = std::move(pending_)]() mutable {
        ours->setRecieveHandler(nullptr);
        ours->disconnect();
        theirs->disconnect();
        if (handle != nullptr) {
            engine::deleteLocalEngine(handle);
        }
        pending.clear();
    });

    const bool onOwnQueue =
        engineQueue_->isCurrent() || callbackQueue_->isCurrent() || workQueue_->isCurrent();
    auto queues = std::make_shared<BridgeQueues>(
        BridgeQueues{std::move(engineQueue_), std::move(callbackQueue_), std::move(workQueue_)});
    if (onOwnQueue) {
        // A queue cannot wait for itself: another thread ends them once the current work is done.
        dispatch::globalQueue().async([queues] { queues->end(); });
    } else {
        queues->end();
    }
}

void KEEngineBridge::invalidate() {
    engineQueue_->async([weak = weak_from_this()] {
        if (const KEEngineBridgeRef self = weak.lock()) {
            self->dropCompletions();
        }
    });
}

dispatch::Queue& KEEngineBridge::engineQueue() const {
    return *engineQueue_;
}

dispatch::Queue& KEEngineBridge::callbackQueue() const {
    return *callbackQueue_;
}

dispatch::Queue& KEEngineBridge::workQueue() const {
    return *workQueue_;
}

bool KEEngineBridge::isOnEngineQueue() const {
    return dispatch::getSpecific(&engineQueueMarkerKey_) == 1;
}

void KEEngineBridge::assertEngineQueue() const {
    if (!isOnEngineQueue()) {
        KELog("Called on incorrect queue");
        std::abort();
    }
}

// ======== Transactions and raw requests

void KEEngineBridge::beginTransaction() {
    engineQueue_->async([self = shared_from_this()] { self->beginTransactionOnQueue(); });
}

void KEEngineBridge::commitTransaction() {
    engineQueue_->async([self = shared_from_this()] { self->commitTransactionOnQueue(); });
}

void KEEngineBridge::processRequest(engine::WireEditorRequest& request, ResponseHandler completion) {
    request.id = KEIdentifierCreate();
    submitRequest(request, std::move(completion));
}

void KEEngineBridge::submitRequest(engine::WireEditorRequest request, ResponseHandler completion) {
    engineQueue_->async([weak = weak_from_this(), request = std::move(request),
                         completion = std::move(completion)]() mutable {
        if (const KEEngineBridgeRef self = weak.lock()) {
            self->acceptRequest(std::move(request), std::move(completion));
        }
    });
}

void KEEngineBridge::submitStepRequest(engine::WireEditorRequest request) {
    request.id = KEIdentifierCreate();
    engineQueue_->asyncInlineWhenIdle([weak = weak_from_this(), request = std::move(request)]() mutable {
        if (const KEEngineBridgeRef self = weak.lock()) {
            self->acceptRequest(std::move(request), {});
        }
    });
}

void KEEngineBridge::acceptRequest(engine::WireEditorRequest request, ResponseHandler completion) {
    assertEngineQueue();
    if (completion) {
        PendingRequest& pending = pending_[request.id];
        pending.completion = std::move(completion);
        pending.kind = static_cast<std::uint8_t>(request.type);
    }
    if (pendingTransactionID_ != 0) {
        pendingTransactionRequests_.push_back(std::move(request));
        return;
    }
    beginTransactionOnQueue();
    pendingTransactionRequests_.push_back(std::move(request));
    commitTransactionOnQueue();
}

void KEEngineBridge::beginTransactionOnQueue() {
    assertEngineQueue();
    pendingTransactionID_ = KEIdentifierCreate();
}

void KEEngineBridge::commitTransactionOnQueue() {
    assertEngineQueue();
    engine::WireTransactionRequest transaction;
    transaction.id = KEIdentifierCreate();
    transaction.requests = std::exchange(pendingTransactionRequests_, {});
    pendingTransactionID_ = 0;

    std::vector<std::uint8_t> bytes;
    const double start = hostSeconds();
    try {
        kelvo::serialize(transaction, bytes);
    } catch (const std::exception& error) {
        // Nothing of it can be answered: its requests fail now instead of waiting for their timeout.
        KELog(std::string("Could not encode an engine transaction: ") + error.what());
        const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        failUnanswered(transaction.requests, [&error, memory](const engine::WireEditorRequest& request) {
            const auto kind = static_cast<std::uint8_t>(request.type);
            return memory ? requestFailedError(kind, outOfMemory)
                          : noReplyError(kind, std::string("was never asked for: ") + error.what());
        });
        return;
    }
    const double encodeTime = hostSeconds() - start;
    // The message holds the requests now; a document's files (up to hundreds of megabytes) are not kept a
    // second time while the engine reads them. What follows needs only the requests' ids and kinds.
    for (engine::WireEditorRequest& request : transaction.requests) {
        request.deserialize.files.clear();
    }

    const auto deadline = std::chrono::steady_clock::now() + options_.requestTimeout;
    for (const engine::WireEditorRequest& request : transaction.requests) {
        PendingRequest& pending = pending_[request.id];
        pending.serializationTime = encodeTime;
        pending.deadline = deadline;
        pending.kind = static_cast<std::uint8_t>(request.type);
    }
    if (!transaction.requests.empty()) {
        deadlines_->schedule(deadline);
    }
    try {
        ourSideChannel_->send(bytes);
    } catch (const std::exception& error) {
        const std::string why = dynamic_cast<const std::bad_alloc*>(&error) ? outOfMemory : error.what();
        KELog("Could not send a transaction to the engine: " + why);
        failUnanswered(transaction.requests, [&why](const engine::WireEditorRequest& request) {
            return requestFailedError(static_cast<std::uint8_t>(request.type), why);
        });
        return;
    }
    // The delivery is the engine queue's next work, and answers every request but the observe ones: those
    // it left unanswered (it failed, or its answer could not be read) fail after it, rather than at their
    // timeout.
    std::vector<engine::WireEditorRequest> answered;
    for (engine::WireEditorRequest& request : transaction.requests) {
        if (request.type != engine::WireEditorRequestType::ObserveExecution) {
            engine::WireEditorRequest kept;
            kept.id = request.id;
            kept.type = request.type;
            answered.push_back(std::move(kept));
        }
    }
    if (!answered.empty()) {
        engineQueue_->async([weak = weak_from_this(), answered = std::move(answered)] {
            if (const KEEngineBridgeRef self = weak.lock()) {
                const std::string why = self->deliveryFailure_.value_or(
                    self->undecodedAnswer_.value_or("the engine left it unanswered"));
                self->failUnanswered(answered, [&why](const engine::WireEditorRequest& request) {
                    return requestFailedError(static_cast<std::uint8_t>(request.type), why);
                });
            }
        });
    }
}

void KEEngineBridge::failUnanswered(const std::vector<engine::WireEditorRequest>& requests,
                                    const std::function<KEError(const engine::WireEditorRequest&)>& error) {
    assertEngineQueue();
    for (const engine::WireEditorRequest& request : requests) {
        const auto found = pending_.find(request.id);
        if (found == pending_.end()) {
            continue;
        }
        ResponseHandler completion = std::move(found->second.completion);
        pending_.erase(found);
        if (completion) {
            completion(error(request));
        }
    }
}

void KEEngineBridge::processResponseBuffer(const std::vector<std::uint8_t>& bytes) {
    assertEngineQueue();
    const double start = hostSeconds();
    engine::WireTransactionResponse reply;
    try {
        kelvo::deserialize(reply, bytes.size(), bytes.data());
    } catch (const std::exception& error) {
        // Which requests it answered is unknown: those of the transaction being delivered fail after the
        // delivery, observe requests at their timeout.
        KELog(std::string("Dropped an engine answer that does not decode: ") + error.what());
        undecodedAnswer_ = dynamic_cast<const std::bad_alloc*>(&error) ? std::string(outOfMemory)
                                                                       : std::string(error.what());
        return;
    }
    const double decodeTime = hostSeconds() - start;
    for (engine::WireEditorResponse& response : reply.responses) {
        const auto found = pending_.find(response.id);
        const bool timed = found != pending_.end() && found->second.serializationTime.has_value();
        response.requestPerformance.serializationTime = timed ? *found->second.serializationTime : 0.0;
        response.responsePerformance.deserializationTime = decodeTime;
        processResponse(std::move(response));
    }
}

void KEEngineBridge::processResponse(engine::WireEditorResponse response) {
    assertEngineQueue();
    ResponseHandler completion;
    auto asked = response.type;
    if (const auto found = pending_.find(response.id); found != pending_.end()) {
        completion = std::move(found->second.completion);
        asked = static_cast<engine::WireEditorRequestType>(found->second.kind);
        pending_.erase(found);
    }
    std::optional<KEError> failure = kelvo::engineFailureOf(response, asked);
    if (failure) {
        KELog("The engine failed " + requestName(static_cast<std::uint8_t>(asked)) + ": " + failure->message +
              " " + failure->recoverySuggestion);
    }
    if (!completion) {
        return;
    }
    if (failure) {
        completion(std::move(*failure));
    } else {
        completion(std::move(response));
    }
}

void KEEngineBridge::expireRequests() {
    assertEngineQueue();
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<std::uint64_t, PendingRequest>> expired;
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        if (entry->second.deadline && *entry->second.deadline <= now) {
            expired.emplace_back(entry->first, std::move(entry->second));
            entry = pending_.erase(entry);
        } else {
            ++entry;
        }
    }
    const std::string timeout =
        KEDoubleText(std::chrono::duration<double>(options_.requestTimeout).count()) + " seconds";
    for (auto& [id, pending] : expired) {
        KEError error = noReplyError(pending.kind, "did not come within " + timeout);
        KELog(error.recoverySuggestion);
        if (pending.completion) {
            pending.completion(std::move(error));
        }
    }
}

void KEEngineBridge::dropCompletions() {
    assertEngineQueue();
    // Destroyed after the table is consistent again: a completion may hold the last outside reference of
    // something whose destruction calls back.
    std::vector<ResponseHandler> dropped;
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        if (entry->second.completion) {
            dropped.push_back(std::move(entry->second.completion));
            entry->second.completion = nullptr;
        }
        // What is not yet sent has no timing to keep.
        if (!entry->second.serializationTime) {
            entry = pending_.erase(entry);
        } else {
            ++entry;
        }
    }
}
