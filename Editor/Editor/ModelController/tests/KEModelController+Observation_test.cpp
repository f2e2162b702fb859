// The observation loop over a real engine stepped by a test renderer: results reach the observers,
// unchanged parts keep their objects, results that a newer one overtook are dropped, a stale result never
// overwrites a newer local change, timeouts are asked again, and the loop ends with the controller.

#include "ModelController/KEModelController.h"

#include "ModelController/tests/KEModelControllerTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kecontrollertest;
using kebridgetest::TestRenderer;

constexpr const char* kThrottled = "Throttled execution update.";
// The bridge's line for an observation (request kind 14) that timed out.
constexpr const char* kObservationTimedOut = "the request for live values did not come within";
constexpr std::uint64_t kFirstInput = 21;
constexpr std::uint64_t kSum = 29;

// A loaded add document whose controller observes the sum and the first input.
struct Observed {
    Observed() {
        EXPECT_TRUE(document.load(addGraph()).ok());
        document.controller->addGraphObserver(&observer);
        document.controller->setVisiblePorts({kSum, kFirstInput});
        document.controller->startObservingExecution();
    }
    ~Observed() {
        if (document.controller) {
            document.controller->removeGraphObserver(&observer);
        }
    }
    Document document;
    RecordingObserver observer;
    TestRenderer renderer{*document.bridge};
};

TEST(KEModelControllerObservation, ResultsReachTheObserversAndUnchangedPartsKeepTheirObjects) {
    Observed observed;
    KEModelController& controller = *observed.document.controller;
    ASSERT_TRUE(
        stepUntil(observed.document, observed.renderer, [&] { return heldFloat(controller, kSum) == 6.5; }));
    EXPECT_GE(observed.observer.executionUpdates, 1);
    ASSERT_FALSE(controller.executionOrder()->empty());
    EXPECT_GT(controller.executionTiming().deserializeResponseTime, 0.0);

    const KEPortValuesRef values = controller.portValues();
    const KELoopCountsRef loopCounts = controller.loopCounts();
    const KEFullLoopValuesRef fullLoopValues = controller.fullLoopValues();
    const KEBackwardsEdgesRef backwardsEdges = controller.backwardsEdges();
    const KEExecutionOrderRef executionOrder = controller.executionOrder();
    const int updates = observed.observer.executionUpdates;

    stepAndPost(observed.document, observed.renderer);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(observed.observer.executionUpdates, updates + 1) << "an unchanged result is still told";
    EXPECT_EQ(controller.portValues(), values);
    EXPECT_EQ(controller.loopCounts(), loopCounts);
    EXPECT_EQ(controller.fullLoopValues(), fullLoopValues);
    EXPECT_EQ(controller.backwardsEdges(), backwardsEdges);
    EXPECT_EQ(controller.executionOrder(), executionOrder);
}

TEST(KEModelControllerObservation, ResultsThatANewerOneOvertookAreDropped) {
    Observed observed;
    KEModelController& controller = *observed.document.controller;
    ASSERT_TRUE(
        stepUntil(observed.document, observed.renderer, [&] { return heldFloat(controller, kSum) == 6.5; }));
    const int updates = observed.observer.executionUpdates;

    KELogCapture log;
    // Three results before the main thread runs; the input changes in the engine between them.
    stepAndPost(observed.document, observed.renderer);
    observed.document.bridge->setValue(KEValue::valueWithFloat(4.5), kFirstInput);
    stepAndPost(observed.document, observed.renderer);
    stepAndPost(observed.document, observed.renderer);
    kelvo::dispatch::mainQueue().drain();

    EXPECT_EQ(log.count(kThrottled), 2u);
    EXPECT_EQ(observed.observer.executionUpdates, updates + 1);
    EXPECT_EQ(heldFloat(controller, kSum), 9.5) << "the newest result is the one stored";
}

TEST(KEModelControllerObservation, AResultOlderThanALocalChangeNeverOverwritesIt) {
    Observed observed;
    KEModelController& controller = *observed.document.controller;
    ASSERT_TRUE(stepUntil(observed.document, observed.renderer, [&] {
        return heldFloat(controller, kSum) == 6.5 && heldFloat(controller, kFirstInput) == 1.5;
    }));

    // A result merged before the change and stored after it.
    stepAndPost(observed.document, observed.renderer);
    controller.setValue(KEValue::valueWithFloat(10), kFirstInput);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(heldFloat(controller, kFirstInput), 10.0);

    // A result of a request sent before the change, merged after it.
    stepAndPost(observed.document, observed.renderer);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(heldFloat(controller, kFirstInput), 10.0);

    // Later results carry the engine's value.
    EXPECT_TRUE(
        stepUntil(observed.document, observed.renderer, [&] { return heldFloat(controller, kSum) == 15.0; }));
    EXPECT_EQ(heldFloat(controller, kFirstInput), 10.0);
}

// The main thread stores a result without the sync queue unless a local change was stored after its merge;
// then the result is merged again over that change, which stands, while the other ports take the result.
TEST(KEModelControllerObservation, AResultMergedBeforeAStoredLocalChangeIsMergedAgainOverIt) {
    Observed observed;
    KEModelController& controller = *observed.document.controller;
    ASSERT_TRUE(stepUntil(observed.document, observed.renderer, [&] {
        return heldFloat(controller, kSum) == 6.5 && heldFloat(controller, kFirstInput) == 1.5;
    }));

    observed.document.bridge->setValue(KEValue::valueWithFloat(4.5), kFirstInput);
    stepAndPost(observed.document, observed.renderer);
    controller.setValue(KEValue::valueWithFloat(10), kFirstInput);
    const KEPortValuesRef changed = controller.portValues(); // the change is stored before the result
    ASSERT_EQ(valueOf(changed, kFirstInput)->floatValue(), 10.0);
    const int updates = observed.observer.executionUpdates;
    kelvo::dispatch::mainQueue().drain();

    EXPECT_GT(observed.observer.executionUpdates, updates);
    EXPECT_EQ(heldFloat(controller, kFirstInput), 10.0) << "the local change stands";
    EXPECT_EQ(heldFloat(controller, kSum), 9.5) << "the result is stored over it";
}

TEST(KEModelControllerObservation, ThePreviousFramesValuesAreReleased) {
    Observed observed;
    KEModelController& controller = *observed.document.controller;
    ASSERT_TRUE(
        stepUntil(observed.document, observed.renderer, [&] { return heldFloat(controller, kSum) == 6.5; }));
    const std::weak_ptr<const KEPortValues> before = controller.portValues();

    observed.document.bridge->setValue(KEValue::valueWithFloat(4.5), kFirstInput);
    for (int frame = 0; frame < 3; ++frame) {
        stepAndPost(observed.document, observed.renderer);
        kelvo::dispatch::mainQueue().drain();
    }
    EXPECT_EQ(heldFloat(controller, kSum), 9.5);
    EXPECT_TRUE(before.expired());
}

TEST(KEModelControllerObservation, VisiblePortsApplyFromTheNextRequest) {
    Observed observed;
    KEModelController& controller = *observed.document.controller;
    ASSERT_TRUE(
        stepUntil(observed.document, observed.renderer, [&] { return heldFloat(controller, kSum) == 6.5; }));

    // The outstanding request still asks for the sum; the next one for the input only.
    controller.setVisiblePorts({kFirstInput});
    observed.document.bridge->setValue(KEValue::valueWithFloat(4.5), kFirstInput);
    stepAndPost(observed.document, observed.renderer);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(heldFloat(controller, kSum), 9.5);
    observed.document.bridge->setValue(KEValue::valueWithFloat(0), kFirstInput);
    stepAndPost(observed.document, observed.renderer);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(heldFloat(controller, kFirstInput), 0.0);
    EXPECT_EQ(heldFloat(controller, kSum), 9.5) << "a port no longer observed keeps its last value";
}

TEST(KEModelControllerObservation, TheLoopAsksAgainAfterATimeout) {
    KELogCapture log;
    Document document(100ms);
    RecordingObserver observer;
    document.controller->addGraphObserver(&observer);
    document.controller->startObservingExecution();
    // No frames: the requests time out, and each is asked again.
    log.waitForCount(kObservationTimedOut, 3);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(observer.executionUpdates, 0);

    TestRenderer renderer(*document.bridge);
    EXPECT_TRUE(stepUntil(document, renderer, [&] { return observer.executionUpdates > 0; }));
    document.controller->removeGraphObserver(&observer);
}

TEST(KEModelControllerObservation, ReleasingTheControllerEndsTheLoop) {
    Observed observed;
    ASSERT_TRUE(stepUntil(observed.document, observed.renderer,
                          [&] { return observed.observer.executionUpdates > 0; }));
    const int updates = observed.observer.executionUpdates;

    const std::weak_ptr<KEModelController> weak = observed.document.controller;
    observed.document.undoManager->removeAllActions();
    observed.document.controller.reset();
    EXPECT_TRUE(weak.expired()) << "nothing outstanding keeps the controller alive";

    observed.renderer.step();
    kebridgetest::drain(*observed.document.bridge);
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(observed.observer.executionUpdates, updates);
}

} // namespace
