// The momentum scrolling patch: drags, coasting, the rubber band and rest, over frames of 1/60 s.

#include "Engine/builtins/momentum_scrolling.h"
#include "Engine/builtins/pointer_patches.h"

#include "Engine/editor_data.h"
#include "Engine/evaluator/builtin_registry.h"
#include "patch_harness.h"
#include "record_expectations.h"
#include "renderer_input_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingKind;
using testing::ExpectedPort;
using testing::expectPorts;
using testing::identical;
using testing::libraryInfo;
using testing::makeTouch;
using testing::PatchHarness;
using testing::RendererInputRig;

// Input positions of the record.
enum Input : std::size_t {
    SampleValue,
    ValueIn,
    ScrollingFriction,
    RubberBandFriction,
    StartBoundary,
    EndBoundary,
    RubberBandTension,
    StickToBoundaries,
};

// One scroller patch whose evaluations are counted.
class Scroller {
  public:
    Scroller() : kind_(harness_.registerKind(BuiltinMomentumScrolling,
                                             std::make_unique<CountingKind<MomentumScrollingPatch>>())) {
        harness_.place(BuiltinMomentumScrolling, MomentumScrollingPatch().prototypePatch());
    }
    Scroller(double start, double end, bool stick = false) : Scroller() {
        set(StartBoundary, Value(start));
        set(EndBoundary, Value(end));
        set(StickToBoundaries, Value(stick));
    }

    void set(Input input, Value value) { harness_.set(input, std::move(value)); }
    double frame() {
        harness_.frame();
        return static_cast<double>(harness_.output());
    }
    double drag(double value) {
        set(SampleValue, Value(true));
        set(ValueIn, Value(value));
        return frame();
    }
    double release() {
        set(SampleValue, Value(false));
        return frame();
    }
    // Steps until a frame evaluates nothing (at most `limit` frames); returns the output then.
    double settle(int limit = 2000) {
        for (int frame = 0; frame < limit; ++frame) {
            const int before = evaluations();
            const double output = this->frame();
            if (evaluations() == before) {
                return output;
            }
        }
        ADD_FAILURE() << "still moving after " << limit << " frames";
        return std::numeric_limits<double>::quiet_NaN();
    }
    int evaluations() const { return kind_.evaluations; }
    PatchHarness& harness() { return harness_; }

  private:
    PatchHarness harness_;
    CountingKind<MomentumScrollingPatch>& kind_;
};

TEST(MomentumScrollingPatch, RecordListsTheFrictionsBeforeTheBoundaries) {
    const Patch record = MomentumScrollingPatch().prototypePatch();
    EXPECT_EQ(record.name, "Momentum Scrolling Engine");
    expectPorts(record.inputs, {{1, "Sample Value", {TypeBoolean, 0}, Value(false)},
                                {2, "Value", {TypeFloat, 0}, Value(0.0)},
                                {5, "Scrolling Friction", {TypeFloat, 0}, Value(4.0)},
                                {6, "Rubber Band Friction", {TypeFloat, 0}, Value(8.0)},
                                {3, "Start Boundary", {TypeFloat, 0}, Value(-1.0)},
                                {4, "End Boundary", {TypeFloat, 0}, Value(-1.0)},
                                {7, "Rubber Band Tension", {TypeFloat, 0}, Value(100.0)},
                                {8, "Stick To Boundaries", {TypeBoolean, 0}, Value(false)}});
    expectPorts(record.outputs, {{100, "", {TypeFloat, 0}, Value(0.0)}});
    EXPECT_EQ(record.editorData, libraryInfo({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

TEST(MomentumScrollingPatch, ANewScrollerWithTheDefaultsRestsOnTheEndBoundary) {
    Scroller scroller;
    EXPECT_TRUE(identical(Value(scroller.frame()), Value(-1.0)));
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(scroller.frame(), -1.0);
    }
    EXPECT_EQ(scroller.evaluations(), 1);
}

TEST(MomentumScrollingPatch, TheFirstEvaluationShowsTheEndBoundaryThenADragFollowsValueUnclamped) {
    Scroller scroller(-100.0, 0.0);
    EXPECT_EQ(scroller.drag(50.0), 0.0);
    EXPECT_EQ(scroller.drag(50.0), 50.0);
    EXPECT_EQ(scroller.drag(-500.0), -500.0);
    EXPECT_EQ(scroller.drag(-20.5), -20.5);
}

TEST(MomentumScrollingPatch, ATapInsideTheBoundariesGivesNoMomentum) {
    Scroller scroller(-1000.0, 0.0);
    EXPECT_EQ(scroller.frame(), 0.0);
    EXPECT_EQ(scroller.drag(-100.0), -100.0); // the first sample of a drag has no velocity
    EXPECT_EQ(scroller.release(), -100.0);
    const int evaluations = scroller.evaluations();
    EXPECT_EQ(scroller.frame(), -100.0);
    EXPECT_EQ(scroller.evaluations(), evaluations) << "at rest at once";
}

TEST(MomentumScrollingPatch, CoastingLosesOneHundredTwentiethOfItsVelocityPerStepUntilItRests) {
    Scroller scroller(-1000.0, 0.0);
    scroller.frame();
    scroller.drag(0.0);
    scroller.drag(-10.0); // -600 per second
    EXPECT_EQ(scroller.drag(-20.0), -20.0);

    // Eight steps of h = 1/480 s, each multiplying the velocity by r = 1 - 4 h.
    const double h = 1.0 / 480.0;
    const double r = 1.0 - 4.0 * h;
    double expected = -20.0;
    for (int step = 0; step < 8; ++step) {
        expected += h * -600.0 * std::pow(r, step);
    }
    EXPECT_NEAR(scroller.release(), expected, 1e-9);

    // It rests in the first evaluation after which the speed is below 0.0001: 600 r^(8m) < 0.0001.
    const int restFrame = static_cast<int>(std::ceil(std::log(0.0001 / 600.0) / (8.0 * std::log(r))));
    const int released = scroller.evaluations();
    const double rest = scroller.settle();
    EXPECT_EQ(scroller.evaluations() - released, restFrame - 1);
    // The whole glide is v / friction = 150 beyond the release.
    EXPECT_NEAR(rest, -170.0, 0.001);
    EXPECT_GT(rest, -170.0);
}

TEST(MomentumScrollingPatch, ReleasedBeyondTheEndTheBandPullsBackAndTheStateSnapsOntoIt) {
    Scroller scroller(-1000.0, 0.0);
    scroller.set(RubberBandFriction, Value(30.0)); // overdamped: back without crossing
    scroller.frame();
    scroller.drag(40.0);
    scroller.drag(40.0);
    EXPECT_EQ(scroller.release(), 40.0); // the band acts from the next frame on
    const double first = scroller.frame();
    EXPECT_LT(first, 40.0);
    EXPECT_GT(first, 0.0);

    // At rest the output is the last integrated position, within 0.001 / tension of the boundary.
    const double rest = scroller.settle();
    EXPECT_GT(rest, 0.0);
    EXPECT_LT(rest, 0.001 / 100.0);
    // The snapped position shows once the patch runs again.
    scroller.set(ScrollingFriction, Value(5.0));
    EXPECT_EQ(scroller.frame(), 0.0);
}

TEST(MomentumScrollingPatch, OnlyStickToBoundariesKeepsTheBandOnceThePositionIsBackInside) {
    struct Row {
        bool stick;
        bool settlesOnTheBoundary;
    };
    for (const Row row : {Row{true, true}, Row{false, false}}) {
        SCOPED_TRACE(row.stick ? "sticky" : "not sticky");
        // Underdamped (the default frictions): the band overshoots back inside.
        Scroller scroller(-1000.0, 0.0, row.stick);
        scroller.frame();
        scroller.drag(40.0);
        scroller.drag(40.0);
        scroller.release();
        const double rest = scroller.settle();
        if (row.settlesOnTheBoundary) {
            EXPECT_LT(std::fabs(rest), 0.001 / 100.0);
            scroller.set(ScrollingFriction, Value(5.0));
            EXPECT_EQ(scroller.frame(), 0.0);
        } else {
            EXPECT_LT(rest, -1.0);
        }
    }
}

TEST(MomentumScrollingPatch, DraggingClearsAStickyBandAndReleasingInsideCoastsFreely) {
    Scroller scroller(-1000.0, 0.0, true);
    EXPECT_EQ(scroller.frame(), 0.0); // at rest with the band to the End Boundary
    scroller.drag(-100.0);
    scroller.drag(-100.0);
    EXPECT_EQ(scroller.release(), -100.0);
    EXPECT_EQ(scroller.settle(), -100.0);
}

TEST(MomentumScrollingPatch, ACoefficientChangeWhileCoastingActsOneFrameLate) {
    Scroller steady(-1000.0, 1000.0);
    Scroller changed(-1000.0, 1000.0);
    for (Scroller* scroller : {&steady, &changed}) {
        scroller->frame();
        scroller->drag(0.0);
        scroller->drag(10.0);
        scroller->release();
        scroller->frame();
    }
    changed.set(ScrollingFriction, Value(40.0));
    EXPECT_EQ(changed.frame(), steady.frame());
    EXPECT_LT(changed.frame(), steady.frame());
}

TEST(MomentumScrollingPatch, ANaNValueWhileDraggingCountsAsZero) {
    Scroller scroller(-1000.0, 1000.0);
    scroller.frame();
    EXPECT_TRUE(identical(Value(scroller.drag(std::numeric_limits<double>::quiet_NaN())), Value(0.0)));
    EXPECT_EQ(scroller.drag(6.0), 6.0); // measured from 0: 360 per second
    EXPECT_GT(scroller.release(), 6.0);
}

TEST(MomentumScrollingPatch, EachSliceScrollsOnItsOwn) {
    Scroller scroller(-100.0, 100.0);
    scroller.harness().setLoop(ValueIn, {Value(5.0), Value(7.0)});
    scroller.harness().setLoop(SampleValue, {Value(true), Value(false)});
    scroller.frame();
    scroller.frame();
    EXPECT_TRUE(identical(scroller.harness().output(0, 0, 0), Value(5.0)));
    EXPECT_TRUE(identical(scroller.harness().output(0, 0, 1), Value(100.0)));
}

// ---- A fling scripted as a renderer sends it

constexpr std::uint64_t kMomentumMouse = 10;
constexpr std::uint64_t kScroller = 11;

TEST(MomentumScrollingPatch, AFlingCoastsPastTheStartAndSnapsBackOntoIt) {
    RendererInputRig rig;
    Patch scroller = rig.make(BuiltinMomentumScrolling, kScroller);
    scroller = RendererInputRig::with(scroller, kMomentumStartBoundaryTag, Value(-300.0));
    scroller = RendererInputRig::with(scroller, kMomentumEndBoundaryTag, Value(0.0));
    scroller = RendererInputRig::with(scroller, kMomentumStickToBoundariesTag, Value(true));
    // Down drives Sample Value and the touch's x drives Value (a vector reads as its x).
    rig.load({rig.make(BuiltinMouse, kMomentumMouse), scroller}, {},
             {Connection{kMomentumMouse, kMomentumMouse * 1000 + 501, kScroller, kScroller * 1000 + 1},
              Connection{kMomentumMouse, kMomentumMouse * 1000 + 502, kScroller, kScroller * 1000 + 2}});
    const auto position = [&] { return static_cast<double>(rig.output(kScroller, kMomentumPositionTag)); };
    rig.step();
    EXPECT_EQ(position(), 0.0);

    for (const double x : {0.0, -30.0, -60.0, -90.0}) {
        rig.touches({makeTouch({.id = 1, .location = {x, 0.0}})});
        rig.step();
        EXPECT_EQ(position(), x);
    }
    rig.touches({});
    double last = -90.0;
    for (int frame = 0; frame < 10; ++frame) {
        rig.step();
        EXPECT_LT(position(), last) << "the fling carries on after the finger lifts";
        last = position();
    }
    double lowest = last;
    for (int frame = 0; frame < 60; ++frame) {
        rig.step();
        lowest = std::min(lowest, position());
    }
    EXPECT_LT(lowest, -300.0) << "it coasts past the Start Boundary";
    rig.step(600);
    const double rest = position();
    EXPECT_LT(std::fabs(rest + 300.0), 0.001 / 100.0);
    rig.step();
    EXPECT_EQ(position(), rest) << "at rest it is no longer evaluated";
}

} // namespace
} // namespace kelvo::engine
