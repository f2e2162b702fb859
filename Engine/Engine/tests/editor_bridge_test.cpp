#include "Engine/bridge/editor_bridge_impl.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager_impl.h"
#include "Engine/serializer/serializer.h"
#include "Engine/universe.h"
#include "editor_link.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace kelvo::engine {
namespace {

using testing::CountingIds;

using testing::EditorLink;
using testing::observeRequest;
using testing::request;
using testing::setValueRequest;
using testing::updatePatchRequest;
using Type = WireEditorRequestType;

// Reads a library document as a composition whose root is `root`, or fails with `code` and `message`.
class FakeDeserializer final : public IDeserializer {
  public:
    FakeDeserializer(std::optional<Patch> root, ErrorCode code) : root_(std::move(root)), code_(code) {}
    bool deserialize(DocumentFiles, IResourceManager* parent, std::shared_ptr<Composition>& result,
                     ErrorCode& code, std::string& message) override {
        if (!root_) {
            code = code_;
            message = "not a document";
            return false;
        }
        result = std::make_shared<Composition>(parent->createChildResourceManager());
        result->setRootPatch(*root_);
        result->setValue(999, Value(9.0)); // the library document's own values are dropped
        return true;
    }

  private:
    std::optional<Patch> root_;
    ErrorCode code_;
};

class FakeSerializerFactory final : public ISerializerFactory {
  public:
    std::unique_ptr<ISerializer> makeSerializer() override { return nullptr; }
    std::unique_ptr<IDeserializer> makeDeserializer() override {
        return std::make_unique<FakeDeserializer>(libraryRoot, failureCode);
    }
    std::optional<Patch> libraryRoot;
    ErrorCode failureCode = ErrorCode::VersionTooNew;
};

// The engine's parts, built by hand, and the bridge listening on a link.
class EditorBridgeTest : public ::testing::Test {
  protected:
    EditorBridgeTest() {
        registry.registerBuiltin(testing::kDoublerBuiltin, std::make_unique<testing::DoublerKind>());
        registry.registerBuiltinPrototypes(testing::kDoublerBuiltin, ids, {testing::makeDoubler(0)});
        registry.registerBuiltinPrototypes(BuiltinMathAdd, ids, {testing::makeDoubler(0)});
        bridge.setChannel(link.engineEnd.get());
    }

    Universe& defaultUniverse() { return *coordinator.defaultUniverse(); }
    IResourceManager& store() { return *composition.resourceManager(); }
    void step() { testing::stepFrame(defaultUniverse(), composition); }
    const WireTransactionResponse& last() { return link.answers.back(); }

    EngineConfig config;
    CountingIds ids{1000};
    Composition composition{std::make_unique<ResourceManager>(&config)};
    BuiltinRegistry registry;
    UniverseCoordinator coordinator{&registry, &composition, &config, &ids};
    FakeSerializerFactory serializers;
    EditorLink link;
    EditorBridgeImpl bridge{&config, &composition, &registry, &coordinator, &ids, &serializers};
};

// ---- Transactions

TEST_F(EditorBridgeTest, AnswersEveryTransactionOnceWithOneResponsePerRequest) {
    link.send(7, {});
    ASSERT_EQ(link.answers.size(), 1u);
    EXPECT_EQ(last().id, 7u);
    EXPECT_TRUE(last().responses.empty());

    link.send(8, {observeRequest(80, {1})});
    ASSERT_EQ(link.answers.size(), 2u);
    EXPECT_EQ(last().id, 8u);
    EXPECT_TRUE(last().responses.empty());

    link.send(9,
              {setValueRequest(90, 1, Value(1.0)), observeRequest(91, {1}), request(92, Type::GetBuiltins)});
    ASSERT_EQ(link.answers.size(), 3u);
    const auto& responses = last().responses;
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].id, 90u);
    EXPECT_EQ(responses[0].type, Type::SetValue);
    EXPECT_EQ(responses[1].id, 92u);
    EXPECT_EQ(responses[1].type, Type::GetBuiltins);
    const double decodeTime = responses[0].responsePerformance.deserializationTime;
    EXPECT_GE(decodeTime, 0.0);
    EXPECT_EQ(responses[1].responsePerformance.deserializationTime, decodeTime);
    EXPECT_EQ(responses[0].requestPerformance, WirePerformanceInfo{});
    EXPECT_EQ(responses[0].responsePerformance.executionTime, 0.0);
}

// The bridge encodes each answer into the buffer of the one before: every answer must still be exactly its
// own encoding, after a larger answer and after a much larger one that the bridge does not keep.
TEST_F(EditorBridgeTest, EachAnswerIsExactlyItsOwnEncodingWhateverCameBefore) {
    // Each response holds at least its id and its 17 other fields: 4000 make an answer of far over 64 KiB.
    const std::vector<WireEditorRequest> many(4000, request(71, Type::SetValue));
    const std::vector<std::vector<WireEditorRequest>> transactions = {
        {request(70, Type::GetBuiltins)}, {}, many, {request(72, Type::SetValue)}, {}};
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        link.send(100 + i, transactions[i]);
        ASSERT_EQ(link.answers.size(), i + 1);
        EXPECT_EQ(last().id, 100 + i);
        std::vector<std::uint8_t> expected;
        kelvo::serialize(last(), expected);
        EXPECT_EQ(link.answerBytes.back(), expected) << "answer " << i;
        EXPECT_EQ(last().responses.size(), transactions[i].size());
    }
}

// The bridge decodes each transaction into the record of the one before, emptied: every answer must hold
// exactly its own requests' responses, after longer and shorter transactions and one beyond the kept room.
TEST_F(EditorBridgeTest, EachTransactionIsReadAloneWhateverCameBefore) {
    const std::vector<std::vector<WireEditorRequest>> transactions = {
        {request(1, Type::GetBuiltins), setValueRequest(2, 1, Value(1.0)), request(3, Type::SetValue)},
        {request(4, Type::SetValue)},
        {},
        {observeRequest(5, {1})},
        {request(6, Type::GetBuiltins), observeRequest(7, {1})},
        std::vector<WireEditorRequest>(40, request(8, Type::SetValue)),
        {setValueRequest(9, 1, Value(2.0))},
    };
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        link.send(200 + i, transactions[i]);
        ASSERT_EQ(link.answers.size(), i + 1);
        EXPECT_EQ(last().id, 200 + i);
        std::vector<std::pair<std::uint64_t, Type>> expected;
        for (const WireEditorRequest& sent : transactions[i]) {
            if (sent.type != Type::ObserveExecution) {
                expected.emplace_back(sent.id, sent.type);
            }
        }
        std::vector<std::pair<std::uint64_t, Type>> answered;
        for (const WireEditorResponse& response : last().responses) {
            answered.emplace_back(response.id, response.type);
        }
        EXPECT_EQ(answered, expected) << "transaction " << i;
    }
}

// An answer asked for from inside the editor's handler of another is encoded apart: the bytes being handled
// stay those of the outer answer.
TEST_F(EditorBridgeTest, AnAnswerAskedForInsideTheHandlerLeavesTheBytesBeingHandled) {
    link.send(1, {request(10, Type::GetBuiltins)}); // leaves a buffer with room for what follows
    std::vector<WireTransactionResponse> handled;
    bool nested = false;
    link.editorEnd->setRecieveHandler([&](const std::vector<std::uint8_t>& bytes) {
        if (!nested) {
            nested = true;
            link.send(3, {request(30, Type::SetValue)});
        }
        WireTransactionResponse answer;
        kelvo::deserialize(answer, bytes.size(), bytes.data());
        handled.push_back(answer);
    });
    link.send(2, {request(20, Type::SetValue), request(21, Type::SetValue)});
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].id, 3u);
    EXPECT_EQ(handled[1].id, 2u);
    ASSERT_EQ(handled[1].responses.size(), 2u);
    EXPECT_EQ(handled[1].responses[1].id, 21u);
}

TEST_F(EditorBridgeTest, UnknownKindsAreAnsweredWithDefaultPayloads) {
    WireEditorRequest unknown = request(5, static_cast<Type>(20));
    unknown.setValue.portId = 3; // payloads of other kinds are not read
    unknown.setValue.value = Value(1.0);
    link.send(1, {unknown, setValueRequest(6, 4, Value(2.0))});
    ASSERT_EQ(last().responses.size(), 2u);
    WireEditorResponse expected;
    expected.id = 5;
    expected.type = static_cast<Type>(20);
    expected.responsePerformance.deserializationTime =
        last().responses[0].responsePerformance.deserializationTime;
    EXPECT_EQ(last().responses[0], expected);
    EXPECT_EQ(composition.getValue(3), std::nullopt);
    EXPECT_EQ(composition.getValue(4), Value(2.0));
}

// Kind 0 and refused requests are answered as failed, and the rest of the transaction still runs, so every
// completion the editor waits for is called.
TEST_F(EditorBridgeTest, FailedRequestsAreAnsweredAndTheTransactionGoesOn) {
    composition.setRootPatch(testing::makeRoot(1, {}));
    WireEditorRequest badResource = request(14, Type::UpdateResource);
    badResource.updateResource.name = "a.png";
    badResource.updateResource.id = 0;
    ::testing::internal::CaptureStdout();
    link.send(1, {setValueRequest(11, 1, Value(1.0)), request(12, Type::Invalid),
                  updatePatchRequest(13, testing::makeRoot(2, {})), badResource,
                  setValueRequest(15, 2, Value(2.0))});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(link.answers.size(), 1u);
    const auto& responses = last().responses;
    ASSERT_EQ(responses.size(), 5u);
    EXPECT_EQ(responses[1].id, 12u);
    EXPECT_EQ(responses[1].type, Type::Invalid);
    EXPECT_EQ(responses[2].id, 13u);
    EXPECT_EQ(responses[2].type, Type::Invalid) << "its record has no status: answered as kind 0";
    EXPECT_EQ(responses[3].type, Type::UpdateResource);
    EXPECT_EQ(responses[3].updateResource.name, "");
    EXPECT_EQ(printed.find("Unrecognized request type\n") != std::string::npos, true) << printed;
    EXPECT_NE(printed.find("Could not update patch"), std::string::npos) << printed;
    EXPECT_NE(printed.find("resource id 0"), std::string::npos) << printed;
    EXPECT_EQ(composition.rootPatch().identifier, 1u);
    EXPECT_EQ(composition.getValue(1), Value(1.0));
    EXPECT_EQ(composition.getValue(2), Value(2.0));
    EXPECT_TRUE(store().resources().empty());
}

// A transaction carries out a bounded number of requests and answers the rest as failed, so that its
// answer stays small enough for the editor's reader.
TEST_F(EditorBridgeTest, RequestsBeyondTheBoundAreAnsweredAsFailed) {
    constexpr std::size_t kBound = EditorBridgeImpl::kMaxTransactionRequests;
    std::vector<WireEditorRequest> requests;
    for (std::size_t i = 0; i < kBound + 2; ++i) {
        requests.push_back(setValueRequest(i, 1 + i % 2, Value(static_cast<double>(i))));
    }
    ::testing::internal::CaptureStdout();
    link.send(1, std::move(requests));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(link.answers.size(), 1u);
    const auto& responses = last().responses;
    ASSERT_EQ(responses.size(), kBound + 2);
    EXPECT_EQ(responses[kBound - 1].setValue.status, 0);
    EXPECT_EQ(responses[kBound].setValue.status, -1);
    EXPECT_EQ(responses[kBound + 1].setValue.status, -1);
    EXPECT_EQ(composition.getValue(2), Value(static_cast<double>(kBound - 1))) << "the last carried out";
    EXPECT_NE(printed.find("at most 16384 requests"), std::string::npos) << printed.substr(0, 300);
}

// Update-patch, builtins, copy and reset records carry no status: a failed one is answered as kind 0 with
// default payloads, which the editor (knowing what it asked) reads as not carried out.
TEST_F(EditorBridgeTest, FailedRequestsWithoutAStatusAreAnsweredAsKindZero) {
    constexpr std::size_t kBound = EditorBridgeImpl::kMaxTransactionRequests;
    const Type kinds[] = {Type::UpdatePatch, Type::GetBuiltins, Type::GetSubGraph, Type::Reset};
    std::vector<WireEditorRequest> requests(kBound, setValueRequest(0, 1, Value(1.0)));
    for (const Type kind : kinds) {
        requests.push_back(request(100 + static_cast<std::uint64_t>(kind), kind));
    }
    ::testing::internal::CaptureStdout();
    link.send(1, std::move(requests));
    ::testing::internal::GetCapturedStdout();
    const auto& responses = last().responses;
    ASSERT_EQ(responses.size(), kBound + 4);
    for (std::size_t i = 0; i < 4; ++i) {
        WireEditorResponse expected;
        expected.id = 100 + static_cast<std::uint64_t>(kinds[i]);
        expected.responsePerformance.deserializationTime =
            responses[kBound + i].responsePerformance.deserializationTime;
        EXPECT_EQ(responses[kBound + i], expected) << static_cast<int>(kinds[i]);
    }
}

// Builtins that cannot be given fresh ids are answered as not carried out, not as an empty list.
TEST_F(EditorBridgeTest, GetBuiltinsThatFailsIsAnsweredAsKindZero) {
    class NoIds final : public IIdGenerator {
      public:
        std::uint64_t generateId() override { throw std::runtime_error("no ids left"); }
    } noIds;
    EditorLink otherLink;
    EditorBridgeImpl failing(&config, &composition, &registry, &coordinator, &noIds, &serializers);
    failing.setChannel(otherLink.engineEnd.get());
    ::testing::internal::CaptureStdout();
    otherLink.send(1, {request(2, Type::GetBuiltins), request(3, Type::Reset)});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(otherLink.answers.size(), 1u);
    const auto& responses = otherLink.answers[0].responses;
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].type, Type::Invalid);
    EXPECT_TRUE(responses[0].getBuiltins.patches.empty());
    EXPECT_EQ(responses[1].type, Type::Reset) << "a reset that succeeds keeps its kind";
    EXPECT_EQ(printed, "Could not carry out the request for the builtin patches: no ids left\n");
}

TEST_F(EditorBridgeTest, BytesThatDoNotDecodeAreDropped) {
    ::testing::internal::CaptureStdout();
    link.editorEnd->send({0xc1, 0x00});
    link.editorEnd->send({});
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(link.answers.empty());
    link.send(3, {});
    EXPECT_EQ(link.answers.size(), 1u);
}

TEST_F(EditorBridgeTest, ADestroyedBridgeReceivesNothing) {
    auto other =
        std::make_unique<EditorBridgeImpl>(&config, &composition, &registry, &coordinator, &ids, nullptr);
    EditorLink otherLink;
    other->setChannel(otherLink.engineEnd.get());
    other.reset();
    otherLink.send(1, {});
    step(); // the destroyed bridge no longer observes frames
    EXPECT_TRUE(otherLink.answers.empty());
    EXPECT_EQ(link.answers.size(), 1u);
}

// ---- Observation

TEST_F(EditorBridgeTest, ObservationIsAnsweredAfterEachFrameUnderTheKeptId) {
    composition.setRootPatch(testing::makeRoot(1, {testing::makeDoubler(2)}));
    link.send(1, {setValueRequest(10, 21, Value(1.0)), observeRequest(11, {21, 22}),
                  setValueRequest(12, 21, Value(2.0))});
    ASSERT_EQ(last().responses.size(), 2u);

    step();
    ASSERT_EQ(link.answers.size(), 2u);
    EXPECT_EQ(last().id, 0u);
    ASSERT_EQ(last().responses.size(), 1u);
    const WireEditorResponse& answer = last().responses[0];
    EXPECT_EQ(answer.id, 11u);
    EXPECT_EQ(answer.type, Type::Invalid);
    EXPECT_EQ(answer.observeExecution.values.at(21), Value(2.0));
    EXPECT_EQ(answer.observeExecution.values.at(22), Value(4.0));
    EXPECT_EQ(answer.observeExecution.executionOrder.front(), 2u);
    EXPECT_GE(answer.observeExecution.performance.executionTime, 0.0);
    EXPECT_EQ(answer.requestPerformance, WirePerformanceInfo{});
    EXPECT_EQ(answer.responsePerformance, WirePerformanceInfo{});

    step();
    ASSERT_EQ(link.answers.size(), 3u);
    const WireEditorResponse& again = last().responses.at(0);
    EXPECT_EQ(again.id, 11u);
    EXPECT_TRUE(again.observeExecution.values.empty());
    EXPECT_TRUE(again.observeExecution.loopCounts.empty());
    EXPECT_TRUE(again.observeExecution.fullLoopValues.empty());
    EXPECT_EQ(again.observeExecution.executionOrder, answer.observeExecution.executionOrder);
}

// The bridge leaves a plan's execution order in place in its answer buffer from frame to frame; a new plan
// whose order encodes to as many bytes, at the same place, must still go out as its own.
TEST_F(EditorBridgeTest, ObservationAnswersFollowANewPlanOfTheSameSize) {
    const auto orderAfterTwoFrames = [&](std::uint64_t first, std::uint64_t second) {
        composition.setRootPatch(testing::makeRoot(1, {testing::makeDoubler(first), testing::makeDoubler(second)}));
        step();
        step();
        std::vector<std::uint64_t> order = last().responses.at(0).observeExecution.executionOrder;
        std::vector<std::uint8_t> expected;
        kelvo::serialize(last(), expected);
        EXPECT_EQ(link.answerBytes.back(), expected);
        std::sort(order.begin(), order.end());
        return order;
    };
    const std::vector<std::uint64_t> before = orderAfterTwoFrames(2, 3);
    const std::vector<std::uint64_t> after = orderAfterTwoFrames(4, 5);
    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(std::binary_search(before.begin(), before.end(), 3u));
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), 4u));
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), 5u));
    EXPECT_FALSE(std::binary_search(after.begin(), after.end(), 2u));
}

TEST_F(EditorBridgeTest, FramesAreAnsweredBeforeAnyRequestAndOnlyTheLatestRequestCounts) {
    composition.setRootPatch(testing::makeRoot(1, {testing::makeDoubler(2)}));
    step();
    ASSERT_EQ(link.answers.size(), 1u);
    EXPECT_EQ(last().id, 0u);
    EXPECT_EQ(last().responses.at(0).id, 0u);
    EXPECT_EQ(last().responses.at(0).type, Type::Invalid);
    EXPECT_TRUE(last().responses.at(0).observeExecution.values.empty());

    link.send(1, {setValueRequest(9, 21, Value(1.0)), observeRequest(10, {21}), observeRequest(11, {22})});
    step();
    EXPECT_EQ(last().responses.at(0).id, 11u);
    EXPECT_EQ(last().responses.at(0).observeExecution.values.count(21), 0u);
    EXPECT_EQ(last().responses.at(0).observeExecution.values.at(22), Value(2.0));
}

TEST_F(EditorBridgeTest, ObservationReportsLoopsAtTheLoopIndex) {
    composition.setRootPatch(testing::makeRoot(1, {testing::makeDoubler(2)}));
    step();
    const Loop loop{Value(1.0), Value(2.0), Value(3.0)};
    defaultUniverse().evaluator()->executionState().setLoop(21, loop);
    defaultUniverse().evaluator()->executionState().setLoop(50, Loop{Value(7.0)});
    link.send(1, {observeRequest(2, {21, 50}, {21}, 5)});
    step();
    const WireObserveExecutionResponse& observed = last().responses.at(0).observeExecution;
    EXPECT_EQ(observed.values.at(21), Value(3.0));
    EXPECT_EQ(observed.loopCounts.at(21), 3);
    EXPECT_EQ(observed.fullLoopValues.at(21), loop);
    EXPECT_EQ(observed.values.at(50), Value(7.0));
    EXPECT_EQ(observed.loopCounts.count(50), 0u);
}

// The stored request is cleared before the answer goes out, so a request made from inside the editor's
// handler of that answer is kept for the next frame.
TEST_F(EditorBridgeTest, ARequestMadeWhileReceivingAnObservationIsKept) {
    composition.setRootPatch(testing::makeRoot(1, {testing::makeDoubler(2)}));
    link.send(1, {setValueRequest(9, 21, Value(1.0)), observeRequest(10, {21})});
    bool asked = false;
    link.onAnswer = [&](const WireTransactionResponse& answer) {
        if (answer.id == 0 && !asked) {
            asked = true;
            link.send(2, {observeRequest(20, {22})});
        }
    };
    step();
    ASSERT_TRUE(asked);
    link.onAnswer = nullptr;
    step();
    const WireEditorResponse& next = last().responses.at(0);
    EXPECT_EQ(next.id, 20u);
    EXPECT_EQ(next.observeExecution.values.at(22), Value(2.0));
}

// The bridge keeps the decoded port sets of the editor's per-frame request while their bytes stay the
// same. A second bridge on the same engine gets every transaction already decoded, so it never reuses
// them: both answer every frame with the same bytes, the ones the general encoder writes for the answer.
TEST_F(EditorBridgeTest, ObservationAnswersAreTheSameWhetherThePortSetsAreKeptOrDecodedAgain) {
    EditorLink decodedLink;
    EditorBridgeImpl decodedBridge{&config, &composition, &registry, &coordinator, &ids, &serializers};
    decodedBridge.setChannel(decodedLink.engineEnd.get());
    composition.setRootPatch(testing::makeRoot(1, {testing::makeDoubler(2), testing::makeDoubler(3)}));
    step();
    defaultUniverse().evaluator()->executionState().setLoop(21, Loop{Value(1.0), Value(2.0), Value(3.0)});
    defaultUniverse().evaluator()->executionState().setLoop(31, Loop{Value(5.0)});

    const WireEditorRequest both = observeRequest(10, {21, 22, 31, 32}, {21});
    struct Frame {
        const char* name;
        std::vector<WireEditorRequest> requests; // none: the frame is answered without a request
        std::optional<Value> at21;               // the value the answer gives port 21, if any
    };
    const Frame frames[] = {
        {"the first request", {both}, Value(1.0)},
        {"the same request", {both}, Value(1.0)},
        {"the same ports under another id and loop index", {observeRequest(11, {21, 22, 31, 32}, {21}, 2)},
         Value(3.0)},
        {"no request", {}, std::nullopt},
        {"the same ports after a frame without a request", {both}, Value(1.0)},
        {"fewer ports", {observeRequest(12, {22, 31})}, std::nullopt},
        {"only full loops", {observeRequest(13, {}, {21, 31})}, std::nullopt},
        {"back to the first ports", {both}, Value(1.0)},
        {"another request alone between", {setValueRequest(14, 31, Value(6.0))}, std::nullopt},
        {"the first ports after it", {both}, Value(1.0)},
        {"other ports next to another request", {setValueRequest(15, 31, Value(7.0)), observeRequest(16, {32})},
         std::nullopt},
        {"the first ports after those", {both}, Value(1.0)},
        {"a port the graph does not hold", {observeRequest(17, {21, 999})}, Value(1.0)},
    };
    std::uint64_t transaction = 1;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        if (!frame.requests.empty()) {
            const WireTransactionRequest request{transaction++, frame.requests};
            link.send(request);
            decodedBridge.processRequest(request, 0.0);
        }
        step();
        ASSERT_FALSE(link.answerBytes.empty());
        ASSERT_FALSE(decodedLink.answerBytes.empty());
        const std::vector<std::uint8_t>& kept = link.answerBytes.back();
        EXPECT_EQ(kept, decodedLink.answerBytes.back());
        std::size_t length = 0;
        std::uint8_t* general = nullptr;
        kelvo::serialize(last(), length, general);
        EXPECT_EQ(kept, std::vector<std::uint8_t>(general, general + length));
        std::free(general);
        const std::map<std::uint64_t, Value>& values = last().responses.at(0).observeExecution.values;
        if (frame.at21) {
            EXPECT_EQ(values.at(21), *frame.at21);
        } else {
            EXPECT_EQ(values.count(21), 0u);
        }
        EXPECT_EQ(values.count(999), 0u);
    }
}

TEST_F(EditorBridgeTest, FramesOfOtherUniversesAreNotObserved) {
    coordinator.createUniverse(5);
    testing::stepFrame(*coordinator.universeForID(5), composition);
    EXPECT_TRUE(link.answers.empty());
}

// ---- Graph, value and configuration requests

TEST_F(EditorBridgeTest, SetConfigStoresTheSetting) {
    WireEditorRequest setConfig = request(1, Type::SetConfig);
    setConfig.setConfig.key = "paused";
    setConfig.setConfig.value = Unstructured(static_cast<long long>(1));
    link.send(1, {setConfig});
    EXPECT_EQ(config.settings.at("paused").asInteger(), 1);
    EXPECT_EQ(last().responses.at(0).setConfig.status, 0);
}

TEST_F(EditorBridgeTest, ValueRequestsReachTheCompositionAndTheUniverses) {
    coordinator.createUniverse(5);
    WireEditorRequest setValues = request(2, Type::SetValues);
    setValues.setValues.values = {{1, Value(1.0)}, {2, Value(2.0)}};
    WireEditorRequest clear = request(3, Type::ClearValue);
    clear.clearValue.portId = 1;
    WireEditorRequest overrides = request(4, Type::SetOverrideValues);
    overrides.setOverrideValues.universeId = 5;
    overrides.setOverrideValues.values = {{2, Value(8.0)}};
    link.send(1, {setValues, clear, overrides});
    EXPECT_EQ(composition.getValue(1), std::nullopt);
    EXPECT_EQ(composition.getValue(2), Value(2.0));
    EvalPort port;
    port.identifier = 2;
    EXPECT_EQ(defaultUniverse().evaluator()->executionState().getLoop(port), Loop{Value(2.0)});
    EXPECT_EQ(coordinator.universeForID(5)->evaluator()->executionState().getLoop(port), Loop{Value(8.0)});
}

struct CarryCase {
    const char* name;
    bool carry;
    bool removeDownstream;
    Value source;
    bool carried;
};

class UpdatePatchCarry : public EditorBridgeTest, public ::testing::WithParamInterface<CarryCase> {};

// Root 1: doubler 2 feeds doubler 3 (port 22 into 31); the update removes that connection.
TEST_P(UpdatePatchCarry, CarriesTheLastValueOfRemovedConnections) {
    const CarryCase& row = GetParam();
    const Patch before =
        testing::makeRoot(1, {testing::makeDoubler(2), testing::makeDoubler(3)}, {Connection{2, 22, 3, 31}});
    link.send(1, {updatePatchRequest(10, before)});
    EXPECT_EQ(composition.rootPatch(), before);
    step();
    // The source output holds the value in the last frame.
    defaultUniverse().evaluator()->executionState().setToSingle(22, row.source);
    coordinator.createUniverse(5);

    const Patch after = row.removeDownstream
                            ? testing::makeRoot(1, {testing::makeDoubler(2)})
                            : testing::makeRoot(1, {testing::makeDoubler(2), testing::makeDoubler(3)});
    link.send(2, {updatePatchRequest(11, after, row.carry)});
    EXPECT_EQ(composition.rootPatch(), after);
    if (row.carried) {
        EXPECT_EQ(composition.getValue(31), row.source);
        EvalPort port;
        port.identifier = 31;
        EXPECT_EQ(coordinator.universeForID(5)->evaluator()->executionState().getLoop(port),
                  Loop{row.source});
    } else {
        EXPECT_EQ(composition.getValue(31), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UpdatePatchCarry,
    ::testing::Values(CarryCase{"NumberCarried", true, false, Value(3.0), true},
                      CarryCase{"FlagClear", false, false, Value(3.0), false},
                      CarryCase{"DownstreamRemoved", true, true, Value(3.0), false},
                      CarryCase{"UnstructuredNotCarried", true, false, Value(Unstructured("x")), false}),
    [](const ::testing::TestParamInfo<CarryCase>& info) { return std::string(info.param.name); });

struct UncarriedCase {
    const char* name;
    std::optional<Value> stored; // of doubler 3's input, whose default is 0.25
    Value input;                 // what that input shows once its connection is gone
};

class UpdatePatchUncarried : public EditorBridgeTest, public ::testing::WithParamInterface<UncarriedCase> {};

// Undo and redo send roots without carrying: an input that loses its connection goes back to the value it
// holds of its own, its stored value or else its default, in every universe, and the editor's observation
// hears of it rather than keeping the last value the connection brought.
TEST_P(UpdatePatchUncarried, AnInputThatLosesItsConnectionShowsItsOwnValueAgain) {
    const UncarriedCase& row = GetParam();
    Patch fed = testing::makeDoubler(3);
    Port input = fed.inputs[0];
    input.defaultValue = Value(0.25);
    fed.inputs = Array<Port>(std::vector<Port>{input});
    link.send(1, {updatePatchRequest(10, testing::makeRoot(1, {})), setValueRequest(11, 21, Value(5.0))});
    if (row.stored) {
        link.send(2, {setValueRequest(12, 31, *row.stored)});
    }
    link.send(3, {updatePatchRequest(
                     13, testing::makeRoot(1, {testing::makeDoubler(2), fed}, {Connection{2, 22, 3, 31}}))});
    coordinator.createUniverse(5);
    Universe& other = *coordinator.universeForID(5);
    const auto frames = [&] {
        for (int frame = 0; frame < 3; ++frame) {
            step();
            testing::stepFrame(other, composition);
        }
    };
    frames();
    EvalPort output;
    output.identifier = 32;
    ASSERT_EQ(defaultUniverse().evaluator()->executionState().getLoop(output), Loop{Value(20.0)});

    link.send(4, {updatePatchRequest(15, testing::makeRoot(1, {testing::makeDoubler(2), fed}), false)});
    frames();
    EXPECT_EQ(composition.getValue(31), row.stored);
    const Value doubled(2.0 * static_cast<double>(row.input));
    EXPECT_EQ(defaultUniverse().evaluator()->executionState().getLoop(output), Loop{doubled});
    EXPECT_EQ(other.evaluator()->executionState().getLoop(output), Loop{doubled});
    link.send(5, {observeRequest(16, {31, 32})});
    step();
    const auto& observed = last().responses.at(0).observeExecution.values;
    ASSERT_TRUE(observed.contains(31));
    EXPECT_EQ(observed.at(31), row.input);
    EXPECT_EQ(observed.at(32), doubled);
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdatePatchUncarried,
                         ::testing::Values(UncarriedCase{"StoredValue", Value(1.5), Value(1.5)},
                                           UncarriedCase{"NoStoredValue", std::nullopt, Value(0.25)}),
                         [](const ::testing::TestParamInfo<UncarriedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EditorBridgeTest, TheFirstUpdateSetsTheRootWithoutCarrying) {
    defaultUniverse().evaluator()->executionState().setToSingle(22, Value(3.0));
    link.send(1, {updatePatchRequest(10, testing::makeRoot(1, {testing::makeDoubler(2)}), true)});
    EXPECT_EQ(composition.rootPatch().identifier, 1u);
    EXPECT_EQ(composition.values().size(), 0u);
    EXPECT_EQ(last().responses.at(0).updatePatch.patch, Patch{});
}

TEST_F(EditorBridgeTest, GetBuiltinsAnswersEveryRecordWithAFreshId) {
    link.send(1, {request(2, Type::GetBuiltins)});
    link.send(3, {request(4, Type::GetBuiltins)});
    const auto& first = link.answers[0].responses.at(0).getBuiltins.patches;
    const auto& second = link.answers[1].responses.at(0).getBuiltins.patches;
    const auto& registered = registry.prototypePatches();
    ASSERT_EQ(first.size(), registered.size());
    ASSERT_EQ(second.size(), registered.size());
    for (std::size_t i = 0; i < registered.size(); ++i) {
        EXPECT_EQ(first[i].builtin, registered[i].builtin);
        EXPECT_NE(first[i].identifier, registered[i].identifier);
        EXPECT_NE(first[i].identifier, second[i].identifier);
        ASSERT_EQ(first[i].inputs.size(), registered[i].inputs.size());
        for (std::size_t port = 0; port < registered[i].inputs.size(); ++port) {
            EXPECT_EQ(first[i].inputs[port].identifier, registered[i].inputs[port].identifier);
        }
        EXPECT_EQ(first[i].prototype, temporaryUpgradeBuiltinToPrototype(registered[i].builtin));
    }
}

TEST_F(EditorBridgeTest, ResetRestartsTheDefaultUniverseOnly) {
    composition.setRootPatch(testing::makeRoot(1, {testing::makeDoubler(2)}));
    coordinator.createUniverse(5);
    step();
    testing::stepFrame(*coordinator.universeForID(5), composition);
    link.send(1, {observeRequest(2, {21}), request(3, Type::Reset)});
    EXPECT_EQ(defaultUniverse().evaluator()->info().frameNumber, 0u);
    EXPECT_EQ(coordinator.universeForID(5)->evaluator()->info().frameNumber, 1u);
    step();
    EXPECT_EQ(last().responses.at(0).id, 2u); // the kept request survives a reset
}

TEST_F(EditorBridgeTest, UpdateLibraryPatchStoresTheLibraryRoot) {
    serializers.libraryRoot = testing::makeRoot(77, {testing::makeDoubler(78)});
    composition.setValue(5, Value(1.0));
    WireEditorRequest library = request(2, Type::UpdateLibraryPatch);
    library.updateLibraryPatch.key = "lib";
    link.send(1, {library});
    const WireUpdateLibraryPatchResponse& answer = last().responses.at(0).updateLibraryPatch;
    EXPECT_EQ(answer.errorCode, ErrorCode::None);
    EXPECT_EQ(answer.patch, *serializers.libraryRoot);
    EXPECT_EQ(answer.values, (std::map<std::uint64_t, Value>{{5, Value(1.0)}}));
    EXPECT_EQ(composition.getLibraryPatch("lib"), serializers.libraryRoot);
}

TEST_F(EditorBridgeTest, UpdateLibraryPatchReportsTheReadersError) {
    WireEditorRequest library = request(2, Type::UpdateLibraryPatch);
    library.updateLibraryPatch.key = "lib";
    ::testing::internal::CaptureStdout();
    link.send(1, {library});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not add library patch: not a document\n");
    const WireUpdateLibraryPatchResponse& answer = last().responses.at(0).updateLibraryPatch;
    EXPECT_EQ(answer.errorCode, ErrorCode::VersionTooNew);
    EXPECT_EQ(answer.message, "not a document");
    EXPECT_EQ(answer.patch, Patch{});
    EXPECT_TRUE(answer.values.empty());
    EXPECT_EQ(composition.getLibraryPatch("lib"), std::nullopt);
}

TEST_F(EditorBridgeTest, DocumentRequestsWithoutAReaderAreAnsweredAsFailed) {
    EditorLink otherLink; // the channel outlives the bridge listening on it
    EditorBridgeImpl readerless(&config, &composition, &registry, &coordinator, &ids, nullptr);
    readerless.setChannel(otherLink.engineEnd.get());
    ::testing::internal::CaptureStdout();
    otherLink.send(1, {request(2, Type::UpdateLibraryPatch), request(3, Type::Serialize),
                       request(4, Type::Deserialize), request(5, Type::GetSubGraph)});
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(otherLink.answers.size(), 1u);
    const auto& responses = otherLink.answers[0].responses;
    ASSERT_EQ(responses.size(), 4u);
    EXPECT_NE(responses[0].updateLibraryPatch.errorCode, ErrorCode::None);
    EXPECT_NE(responses[2].deserialize.errorCode, ErrorCode::None);
    EXPECT_EQ(responses[3].type, Type::Invalid);
}

// ---- Resource requests

ResourceFile namedFile(const std::string& name, std::vector<std::uint8_t> data = {}) {
    ResourceFile file;
    file.type = ResourceFileType::File;
    file.cacheFileName = name;
    file.path = "/elsewhere/" + name;
    file.data = std::move(data);
    file.length = file.data.size();
    return file;
}

WireEditorRequest updateImage(std::uint64_t requestId, const std::string& name, std::uint64_t id,
                              std::uint64_t replacing) {
    WireEditorRequest update = request(requestId, Type::UpdateResource);
    update.updateResource.type = WireResourceType::Image;
    update.updateResource.name = name;
    update.updateResource.id = id;
    update.updateResource.replacingId = replacing;
    update.updateResource.image.width = 10;
    update.updateResource.image.height = 20;
    update.updateResource.image.scale = 2;
    update.updateResource.image.format = ImageFormatPNG;
    update.updateResource.image.file = namedFile(std::to_string(id) + ".png", {1, 2, 3});
    return update;
}

TEST_F(EditorBridgeTest, UpdateResourceNamesNewResourcesUniquely) {
    link.send(1, {updateImage(2, "Photo.png", 5, 0), updateImage(3, "PHOTO.PNG", 6, 0),
                  updateImage(4, "Photo.png", 7, 5)});
    const auto& responses = last().responses;
    EXPECT_EQ(responses.at(0).updateResource.name, "Photo.png");
    EXPECT_EQ(responses.at(1).updateResource.name, "PHOTO 2.PNG");
    EXPECT_EQ(responses.at(2).updateResource.name, "Photo.png"); // a replacement keeps its name
    EXPECT_EQ(store().findResource(6)->name(), "PHOTO 2.PNG");
}

TEST_F(EditorBridgeTest, ReplacingAnImageReplacesItsValuesInTheDefaultUniverse) {
    coordinator.createUniverse(3);
    coordinator.setValue(1, Value::Image(5));
    coordinator.setValue(2, Value::Video(5));
    link.send(1, {updateImage(2, "a.png", 5, 0), updateImage(3, "b.png", 9, 5)});
    EXPECT_EQ(composition.getValue(1), Value::Image(9));
    EXPECT_EQ(composition.getValue(2), Value::Video(5));
    EvalPort port;
    port.identifier = 1;
    EXPECT_EQ(defaultUniverse().evaluator()->executionState().getLoop(port), Loop{Value::Image(9)});
    EXPECT_EQ(coordinator.universeForID(3)->evaluator()->executionState().getLoop(port),
              Loop{Value::Image(5)});
    EXPECT_NE(store().findResource(5), nullptr);
    EXPECT_NE(store().findResource(9), nullptr);
}

TEST_F(EditorBridgeTest, ReplacingAVideoLeavesItsValues) {
    coordinator.setValue(1, Value::Video(5));
    WireEditorRequest video = request(2, Type::UpdateResource);
    video.updateResource.type = WireResourceType::Video;
    video.updateResource.name = "v.mov";
    video.updateResource.id = 9;
    video.updateResource.replacingId = 5;
    link.send(1, {video});
    EXPECT_EQ(composition.getValue(1), Value::Video(5));
    EXPECT_TRUE(store().findResource(9)->isVideo());
}

TEST_F(EditorBridgeTest, UpdateResourceOfAnUnknownKindStoresNothing) {
    WireEditorRequest unknown = updateImage(2, "x.bin", 5, 0);
    unknown.updateResource.type = static_cast<WireResourceType>(7);
    link.send(1, {unknown});
    EXPECT_EQ(last().responses.at(0).updateResource.name, "x.bin");
    EXPECT_TRUE(store().resources().empty());
}

TEST_F(EditorBridgeTest, DataFilesAreLoadedFromTheCacheFolderAndTheirValuesReplaced) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("editor-bridge-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "data.json") << "{\"a\": 1}";
    config.set("resourceCachePath", Unstructured(folder.string()));
    coordinator.setValue(1, Value(Unstructured(static_cast<unsigned long long>(5))));
    coordinator.setValue(2, Value(Unstructured(static_cast<long long>(5))));

    WireEditorRequest data = request(2, Type::UpdateResource);
    data.updateResource.type = WireResourceType::DataFile;
    data.updateResource.name = "data.json";
    data.updateResource.id = 9;
    data.updateResource.replacingId = 5;
    data.updateResource.dataFile.file = namedFile("data.json");
    data.updateResource.dataFile.format = DataFileFormat::Json;
    ::testing::internal::CaptureStdout();
    link.send(1, {data});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ensuredResource has data: 1\n");
    std::filesystem::remove_all(folder);

    const std::shared_ptr<const Resource> stored = store().findResource(9);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->isDataFile());
    EXPECT_EQ(stored->asDataFile()->parsed().asMap().at("a").asInteger(), 1);
    const Value nine(Unstructured(static_cast<unsigned long long>(9)));
    EXPECT_EQ(composition.getValue(1), nine);
    EXPECT_EQ(composition.getValue(2), nine);
}

TEST_F(EditorBridgeTest, GetResourceDescribesTheStoredResource) {
    link.send(1, {updateImage(2, "a.png", 5, 0)});
    WireEditorRequest withData = request(3, Type::GetResource);
    withData.getResource.id = 5;
    withData.getResource.includeData = true;
    WireEditorRequest namesOnly = withData;
    namesOnly.id = 4;
    namesOnly.getResource.includeData = false;
    WireEditorRequest missing = withData;
    missing.id = 5;
    missing.getResource.id = 77;
    link.send(2, {withData, namesOnly, missing});
    const auto& responses = last().responses;

    const WireEditorGetResourceResponse& full = responses.at(0).getResource;
    EXPECT_EQ(full.type, WireResourceType::Image);
    EXPECT_EQ(full.id, 5u);
    EXPECT_EQ(full.image.scale, 1.0);
    EXPECT_EQ(full.image.width, 10.0);
    EXPECT_EQ(full.image.format, ImageFormatPNG);
    EXPECT_EQ(full.image.file.data, (std::vector<std::uint8_t>{1, 2, 3}));

    const ResourceFile& named = responses.at(1).getResource.image.file;
    EXPECT_TRUE(named.data.empty());
    EXPECT_EQ(named.cacheFileName, "5.png");
    EXPECT_EQ(named.path, "/elsewhere/5.png");
    EXPECT_EQ(named.length, 0u);

    EXPECT_EQ(responses.at(2).getResource, WireEditorGetResourceResponse{});
}

TEST_F(EditorBridgeTest, GetResourceOfADataFileNamesItsKind) {
    store().addResource(
        5, std::make_shared<const Resource>(std::make_shared<const DataFileResource>(
                                                ResourceFile{}, ResourceFile{}, DataFileFormat::Json, 0),
                                            "d.json"));
    WireEditorRequest get = request(2, Type::GetResource);
    get.getResource.id = 5;
    link.send(1, {get});
    EXPECT_EQ(last().responses.at(0).getResource.type, WireResourceType::DataFile);
    EXPECT_EQ(last().responses.at(0).getResource.id, 5u);
}

} // namespace
} // namespace kelvo::engine
