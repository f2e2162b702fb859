// The bridge's machinery over a real engine: queues, transactions, routing of answers, timeouts,
// invalidation and teardown.

#include "EngineBridge/KEEngineBridge.h"

#include "EngineBridge/tests/KEEngineBridgeTestSupport.h"

#include "Outcome/KELog.h"

#include "Dispatch/serial_queue.h"
#include "Wire/editor_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace kebridgetest;
using namespace std::chrono_literals;
namespace engine = kelvo::engine;
using Response = engine::WireEditorResponse;

engine::WireEditorRequest settingRequest(const std::string& key) {
    engine::WireEditorRequest request;
    request.type = engine::WireEditorRequestType::SetConfig;
    request.setConfig.key = key;
    request.setConfig.value = engine::Unstructured(1LL);
    return request;
}

// Completes an Answer of raw responses from a raw request completion.
KEEngineBridge::ResponseHandler handlerFor(Answer<Response>& answer) {
    return [completion = answer.completion()](KEResult<Response> result) { completion(std::move(result)); };
}

// Polls until `done` holds, for at most ten seconds.
template <class Condition> bool eventually(Condition done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

KEEngineBridgeRef bridgeWithTimeout(std::chrono::milliseconds timeout) {
    KEEngineBridgeOptions options;
    options.requestTimeout = timeout;
    return KEEngineBridge::create(options);
}

TEST(KEEngineBridge, EachBridgeHasItsOwnEngineAndQueues) {
    const KEEngineBridgeRef first = KEEngineBridge::create();
    const KEEngineBridgeRef second = KEEngineBridge::create();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->engine(), nullptr);
    EXPECT_NE(first->engine(), second->engine());
    EXPECT_NE(&first->engineQueue(), &second->engineQueue());
    EXPECT_EQ(first->engineQueue().label(), engineQueueName);
    EXPECT_EQ(first->callbackQueue().label(), callbackQueueName);
    EXPECT_EQ(first->workQueue().label(), workQueueName);

    // The queue check knows its own bridge's queue only.
    EXPECT_FALSE(first->isOnEngineQueue());
    bool ownOnOwn = false;
    bool otherOnOwn = true;
    first->engineQueue().sync([&] {
        ownOnOwn = first->isOnEngineQueue();
        otherOnOwn = second->isOnEngineQueue();
    });
    EXPECT_TRUE(ownOnOwn);
    EXPECT_FALSE(otherOnOwn);
    bool onCallbackQueue = true;
    first->callbackQueue().sync([&] { onCallbackQueue = first->isOnEngineQueue(); });
    EXPECT_FALSE(onCallbackQueue);
}

TEST(KEEngineBridge, RequestsTravelAloneOrTogether) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);

    Answer<Response> alone;
    engine::WireEditorRequest single = settingRequest("a");
    bridge->processRequest(single, handlerFor(alone));
    EXPECT_NE(single.id, 0u) << "the request id is written back";
    ASSERT_TRUE(alone.get().ok());
    EXPECT_EQ(alone.get().value().id, single.id);
    EXPECT_EQ(alone.get().value().type, engine::WireEditorRequestType::SetConfig);

    // Two requests of one transaction share the encoding time of their one message.
    Answer<Response> first;
    Answer<Response> second;
    engine::WireEditorRequest a = settingRequest("b");
    engine::WireEditorRequest b = settingRequest("c");
    bridge->beginTransaction();
    bridge->processRequest(a, handlerFor(first));
    bridge->processRequest(b, handlerFor(second));
    drain(*bridge);
    EXPECT_EQ(first.calls(), 0) << "nothing is sent before the commit";
    bridge->commitTransaction();
    ASSERT_TRUE(first.get().ok() && second.get().ok());
    EXPECT_EQ(first.get().value().id, a.id);
    EXPECT_EQ(second.get().value().id, b.id);
    EXPECT_GT(first.get().value().requestPerformance.serializationTime, 0.0);
    EXPECT_EQ(first.get().value().requestPerformance.serializationTime,
              second.get().value().requestPerformance.serializationTime);
    EXPECT_GT(first.get().value().responsePerformance.deserializationTime, 0.0);
}

TEST(KEEngineBridge, UnbalancedTransactionsStillDeliverEverything) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    // A commit with nothing open sends an empty transaction, which routes nothing.
    bridge->commitTransaction();
    // A second begin keeps what is pending; the first commit sends it all, the second an empty one.
    Answer<Response> first;
    Answer<Response> second;
    engine::WireEditorRequest a = settingRequest("a");
    engine::WireEditorRequest b = settingRequest("b");
    bridge->beginTransaction();
    bridge->processRequest(a, handlerFor(first));
    bridge->beginTransaction();
    bridge->processRequest(b, handlerFor(second));
    bridge->commitTransaction();
    bridge->commitTransaction();
    EXPECT_TRUE(first.get().ok());
    EXPECT_TRUE(second.get().ok());
    drain(*bridge);
    EXPECT_EQ(first.calls(), 1);
    EXPECT_EQ(second.calls(), 1);
}

TEST(KEEngineBridge, AnObservationIsAnsweredOnceUntilAskedAgain) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    TestRenderer renderer(*bridge);

    Answer<KEExecutionObservation> observation;
    observation.expectOn(bridge->callbackQueue());
    bridge->observeExecution({}, 0, {}, observation.completion());
    drain(*bridge);
    EXPECT_EQ(observation.calls(), 0) << "answered after a frame, not with its transaction";
    renderer.step();
    renderer.step();
    ASSERT_TRUE(observation.get().ok());
    drain(*bridge);
    EXPECT_EQ(observation.calls(), 1);
    EXPECT_TRUE(observation.ranOnExpectedQueue());
    const KEExecutionObservation& result = observation.get().value();
    EXPECT_TRUE(result.portValues.empty());
    EXPECT_TRUE(result.loopCounts.empty());
    EXPECT_TRUE(result.fullLoopValues.empty());
    EXPECT_EQ(result.timing.deserializeRequestTime, 0.0);
    EXPECT_EQ(result.timing.serializeResponseTime, 0.0);
    EXPECT_GT(result.timing.serializeRequestTime, 0.0);
    EXPECT_GT(result.timing.deserializeResponseTime, 0.0);

    Answer<KEExecutionObservation> next;
    bridge->observeExecution({}, 0, {}, next.completion());
    renderer.step();
    EXPECT_TRUE(next.get().ok());
}

TEST(KEEngineBridge, InvalidateDropsPendingCompletionsButNotLaterOnes) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    TestRenderer renderer(*bridge);

    Answer<KEExecutionObservation> dropped;
    bridge->observeExecution({}, 0, {}, dropped.completion());
    bridge->invalidate();
    Answer<KEExecutionObservation> later;
    bridge->observeExecution({}, 0, {}, later.completion());
    renderer.step();
    EXPECT_TRUE(later.get().ok());
    drain(*bridge);
    EXPECT_EQ(dropped.calls(), 0);
}

TEST(KEEngineBridge, AnUnansweredRequestEndsWithAnErrorAtItsTimeout) {
    const KEEngineBridgeRef bridge = bridgeWithTimeout(200ms);
    ASSERT_TRUE(bridge);
    KELogCapture log;

    // No frame is stepped, so the engine never answers the observation.
    Answer<KEExecutionObservation> observation;
    observation.expectOn(bridge->callbackQueue());
    bridge->observeExecution({}, 0, {}, observation.completion());
    const KEResult<KEExecutionObservation>& result = observation.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, engineErrorDomain);
    EXPECT_EQ(result.error().code, KEEngineBridgeErrorNoReply);
    EXPECT_TRUE(observation.ranOnExpectedQueue());
    EXPECT_EQ(log.count("did not come within 0.2 seconds"), 1u);

    // A frame afterwards answers an id nobody waits for any more.
    TestRenderer renderer(*bridge);
    renderer.step();
    drain(*bridge);
    EXPECT_EQ(observation.calls(), 1);

    // Answered requests never time out.
    Answer<std::vector<KEPatchAndValuesModelRef>> builtins;
    bridge->requestBuiltinsWithCompletion(builtins.completion());
    EXPECT_TRUE(builtins.get().ok());
    std::this_thread::sleep_for(400ms);
    drain(*bridge);
    EXPECT_EQ(builtins.calls(), 1);
}

TEST(KEEngineBridge, AnswersThatDoNotDecodeAreDroppedAndTheRequestTimesOut) {
    const KEEngineBridgeRef bridge = bridgeWithTimeout(300ms);
    ASSERT_TRUE(bridge);
    KELogCapture log;
    Answer<KEExecutionObservation> observation;
    bridge->observeExecution({}, 0, {}, observation.completion());
    bridge->engineQueue().sync([&] {
        bridge->processResponseBuffer({0xc1});
        bridge->processResponseBuffer({});
    });
    EXPECT_EQ(log.count("Dropped an engine answer that does not decode"), 2u);
    EXPECT_EQ(observation.calls(), 0);
    ASSERT_FALSE(observation.get().ok());
    EXPECT_EQ(observation.get().error().code, KEEngineBridgeErrorNoReply);
}

TEST(KEEngineBridge, AnAnswerOfFailureIsLoggedAndPassedOn) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    KELogCapture log;
    // An observation stays pending without frames, so its id can carry a failed answer.
    engine::WireEditorRequest request;
    request.type = engine::WireEditorRequestType::ObserveExecution;
    Answer<Response> answer;
    bridge->processRequest(request, handlerFor(answer));
    drain(*bridge);

    Response failed;
    failed.id = request.id;
    failed.type = engine::WireEditorRequestType::SetValues;
    failed.setValues.status = -1;
    bridge->engineQueue().sync([&] { bridge->processResponse(failed); });
    ASSERT_FALSE(answer.get().ok());
    EXPECT_EQ(answer.get().error().code, KEEngineBridgeErrorRequestFailed);
    // Named by the kind that was asked for, not by the request's identifier.
    EXPECT_EQ(log.count("The engine failed the request for live values: "), 1u);
    EXPECT_EQ(log.count(std::to_string(request.id)), 0u);

    // Without a completion the failure is still logged.
    failed.id = 12345;
    bridge->engineQueue().sync([&] { bridge->processResponse(failed); });
    EXPECT_EQ(log.count("The engine failed the request to set values: "), 1u);
    EXPECT_EQ(log.count("12345"), 0u);
}

TEST(KEEngineBridge, ReleaseDeletesTheEngineAndDetachesRenderers) {
    KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    auto engineEnd = std::make_shared<kelvo::BasicMessageChannel>();
    auto rendererEnd = std::make_shared<kelvo::BasicMessageChannel>();
    engineEnd->connect(rendererEnd);
    rendererEnd->connect(engineEnd);
    std::atomic<int> answers = 0;
    rendererEnd->setRecieveHandler([&](const std::vector<std::uint8_t>&) { ++answers; });
    bridge->engineQueue().sync(
        [&] { engine::getDefaultRendererBridge(bridge->engine())->addChannel(engineEnd); });

    const std::vector<std::uint8_t> bytes =
        encodedRendererRequest(engine::WireRendererRequestType::GetLayers);
    bridge->engineQueue().sync([&] { rendererEnd->send(bytes); });
    EXPECT_EQ(answers, 1);

    // Work still queued when the last reference goes runs first, with the engine; then the engine is gone.
    bridge->engineQueue().async([&] { rendererEnd->send(bytes); });
    bridge.reset();
    EXPECT_EQ(answers, 2);
    rendererEnd->send(bytes);
    EXPECT_EQ(answers, 2) << "the engine's renderer bridge let go of its channel";
    engineEnd->disconnect();
    rendererEnd->disconnect();
}

TEST(KEEngineBridge, PendingQueriesKeepTheBridgeUntilInvalidated) {
    KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    const std::weak_ptr<KEEngineBridge> weak = bridge;
    Answer<KEExecutionObservation> observation;
    bridge->observeExecution({}, 0, {}, observation.completion());
    drain(*bridge);
    bridge.reset();
    KEEngineBridgeRef held = weak.lock();
    ASSERT_TRUE(held) << "the unanswered observation holds the bridge";
    held->invalidate();
    held.reset();
    // The bridge goes on its engine queue, as the dropped completion releases it.
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
    EXPECT_EQ(observation.calls(), 0);
}

TEST(KEEngineBridge, ReleasedFromItsOwnQueues) {
    // The last reference goes with a completion on the callback queue, and with a raw handler on the
    // engine queue; neither may wait for its own queue.
    for (const bool onEngineQueue : {false, true}) {
        KEEngineBridgeRef bridge = KEEngineBridge::create();
        ASSERT_TRUE(bridge);
        const std::weak_ptr<KEEngineBridge> weak = bridge;
        std::atomic<bool> ran = false;
        if (onEngineQueue) {
            engine::WireEditorRequest request = settingRequest("x");
            KEEngineBridge& target = *bridge;
            target.processRequest(request,
                                  [keep = std::move(bridge), &ran](KEResult<Response>) { ran = true; });
        } else {
            KEEngineBridge& target = *bridge;
            target.requestBuiltinsWithCompletion(
                [keep = std::move(bridge), &ran](KEResult<std::vector<KEPatchAndValuesModelRef>>) {
                    ran = true;
                });
        }
        EXPECT_TRUE(eventually([&] { return ran && weak.expired(); })) << onEngineQueue;
    }
}

TEST(KEEngineBridge, UniversesAreMadeAndDeletedOnTheEngineQueue) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    std::atomic<bool> created = false;
    bool onCallbackQueue = false;
    bridge->createUniverse(7, [&] {
        onCallbackQueue = bridge->callbackQueue().isCurrent();
        created = true;
    });
    drain(*bridge);
    EXPECT_TRUE(created);
    EXPECT_TRUE(onCallbackQueue);
    // Creating it again leaves it and still completes.
    created = false;
    bridge->createUniverse(7, [&] { created = true; });
    drain(*bridge);
    EXPECT_TRUE(created);
    bool exists = false;
    bridge->engineQueue().sync(
        [&] { exists = engine::getRendererBridgeForUniverse(bridge->engine(), 7) != nullptr; });
    EXPECT_TRUE(exists);

    bridge->deleteUniverse(7);
    bridge->engineQueue().sync(
        [&] { exists = engine::getRendererBridgeForUniverse(bridge->engine(), 7) != nullptr; });
    EXPECT_FALSE(exists);
}

} // namespace
