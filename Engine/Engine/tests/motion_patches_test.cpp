// The patches that move a value over frames or count: the spring settings and the spring (Kinetic
// Animation), the classic animation, the curve, and the counter. Frames run at 1/60 s.

#include "Engine/builtins/bouncy.h"
#include "Engine/builtins/bouncy_converter.h"
#include "Engine/builtins/counter.h"
#include "Engine/builtins/easing_patches.h"

#include "Engine/editor_data.h"
#include "patch_harness.h"
#include "record_expectations.h"

#include "Base/easing.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kInf;
using testing::kMaxInt;
using testing::kMinInt;
using testing::kNaN;
using testing::F;
using testing::I;
using testing::number;
using testing::enumOptions;
using testing::expectPorts;
using testing::identical;
using testing::libraryInfo;
using testing::PatchHarness;

// Equal to `expected` as far as its given digits go (`expected` written to ten significant digits).
::testing::AssertionResult toTenDigits(double actual, double expected) {
    if (std::fabs(actual - expected) <= std::fabs(expected) * 1e-9) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected << " to ten digits";
}

// The single-precision number written with nine significant digits, as a double.
double single(double written) {
    return static_cast<double>(static_cast<float>(written));
}

// A kind that counts its evaluations (one per slice) and otherwise is `Kind`.
template <class Kind> class Counted final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override { return kind.needsEvaluate(state); }
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override {
        return kind.needsEvaluateCaresAboutAnythingOtherThanPortDirtiness();
    }
    void evaluate(State& state) override {
        ++evaluations;
        kind.evaluate(state);
    }
    Patch prototypePatch() override { return kind.prototypePatch(); }
    std::unique_ptr<IPersistent> initialState() override { return kind.initialState(); }

    Kind kind;
    int evaluations = 0;
};

// ---- Spring settings

TEST(BouncySettings, ConvertsToTheWorkedFrictionsAndTensions) {
    struct Row {
        double bounciness;
        double speed;
        double friction; // nine significant digits of a single-precision number
        double tension;
    };
    const Row rows[] = {
        {5, 10, 27.0487041, 299.618835},    // the input defaults
        {10, 5, 16.0447941, 193.414413},    // near the stored output defaults, not equal to them
        {0, 0, 5.77701235, 87.2099991},     // tension base 0.5
        {42.5, 0, 1.02999997, 87.2099991},  // the bounciness weight reaches 1
        {0, 34, 54.1599998, 809.400024},    // tension base 200
        {0, -10, -835.104065, -125.198822}, // nothing is clamped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "bounciness " << row.bounciness << ", speed " << row.speed);
        double friction = 0;
        double tension = 0;
        bouncy3Settings(row.speed, row.bounciness, friction, tension);
        EXPECT_EQ(friction, single(row.friction));
        EXPECT_EQ(tension, single(row.tension));

        const std::vector<Value> outputs =
            testing::evaluateOnce(std::make_unique<BouncyConverterPatch>(),
                                  BouncyConverterPatch().prototypePatch(), {F(row.bounciness), F(row.speed)});
        EXPECT_TRUE(identical(outputs[0], F(single(row.friction))));
        EXPECT_TRUE(identical(outputs[1], F(single(row.tension))));
    }
}

TEST(BouncySettings, NoBounceFrictionPiecesMeetAtTheirBounds) {
    // Each bound belongs to the lower piece; the pieces do not meet exactly.
    EXPECT_NEAR(b3_nobounce(18.0), 6.8384, 1e-12);
    EXPECT_NEAR(b3_nobounce(std::nextafter(18.0, 19.0)), 6.792608, 1e-12);
    EXPECT_NEAR(b3_nobounce(44.0), 9.972096, 1e-12);
    EXPECT_NEAR(b3_nobounce(std::nextafter(44.0, 45.0)), 9.9787808, 1e-12);
    EXPECT_NEAR(b3_nobounce(0.5), 1.5923375, 1e-12);
    EXPECT_NEAR(b3_nobounce(200.0), 17.72, 1e-12);
    EXPECT_TRUE(std::isnan(b3_nobounce(kNaN)));
}

TEST(BouncySettings, NonFiniteInputsGiveNonFiniteResultsAndOtherInputKindsConvert) {
    for (const double speed : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(speed);
        double friction = 1;
        double tension = 1;
        bouncy3Settings(speed, 5, friction, tension);
        EXPECT_FALSE(std::isfinite(friction));
        EXPECT_FALSE(std::isfinite(tension));
    }
    // An int and a number text read as numbers.
    const std::vector<Value> outputs =
        testing::evaluateOnce(std::make_unique<BouncyConverterPatch>(),
                              BouncyConverterPatch().prototypePatch(), {I(5), Value("10")});
    EXPECT_TRUE(identical(outputs[0], F(single(27.0487041))));
    EXPECT_TRUE(identical(outputs[1], F(single(299.618835))));
}

TEST(BouncySettings, ConverterPrototype) {
    const Patch record = BouncyConverterPatch().prototypePatch();
    EXPECT_EQ(record.name, "Bouncy Converter");
    // The output defaults are fixed numbers, not the conversion of the input defaults.
    expectPorts(record.inputs,
                {{101, "Bounciness", {TypeFloat, 0}, F(5)}, {102, "Speed", {TypeFloat, 0}, F(10)}});
    expectPorts(record.outputs,
                {{1, "Friction", {TypeFloat, 0}, F(16.04479)}, {2, "Tension", {TypeFloat, 0}, F(193.41441)}});
    EXPECT_EQ(record.editorData, libraryInfo({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

// ---- Spring animation

// Inputs of the spring in list order.
constexpr std::size_t kSpringNumber = 0;
constexpr std::size_t kSpringBounciness = 1;
constexpr std::size_t kSpringSpeed = 2;

TEST(BouncyPatch, FollowsTheWorkedTrajectories) {
    struct Row {
        const char* name;
        double number;
        double bounciness;
        double speed;
        double first; // ten significant digits
        double peak;
        int evaluations;
        double rest;
    };
    const Row rows[] = {
        {"defaults", 1, 5, 10, 0.03247657773, 1.021469564, 50, 1.000009462},
        {"no bounce", 1, 0, 10, 0.03152290923, 0.9999954511, 50, 0.9999954511},
        {"very bouncy", 1, 20, 10, 0.03476234643, 1.392603890, 144, 1.000003382},
        {"far target", 100, 5, 10, 3.247657773, 102.1469564, 76, 99.99999563},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchHarness harness;
        auto& kind = harness.registerKind(BuiltinBouncy, std::make_unique<Counted<BouncyPatch>>());
        harness.place(BuiltinBouncy, BouncyPatch().prototypePatch());
        harness.set(kSpringNumber, F(row.number));
        harness.set(kSpringBounciness, F(row.bounciness));
        harness.set(kSpringSpeed, F(row.speed));
        std::vector<double> outputs;
        for (int frame = 0; frame < 300; ++frame) {
            harness.frame();
            outputs.push_back(number(harness.output()));
        }
        EXPECT_TRUE(toTenDigits(outputs[0], row.first));
        double peak = outputs[0];
        for (const double output : outputs) {
            peak = std::max(peak, output);
        }
        EXPECT_TRUE(toTenDigits(peak, row.peak));
        EXPECT_EQ(kind.evaluations, row.evaluations);
        // At rest the output keeps the last position written, short of the target.
        EXPECT_EQ(outputs.back(), outputs[static_cast<std::size_t>(row.evaluations) - 1]);
        EXPECT_TRUE(toTenDigits(outputs.back(), row.rest));
    }
}

class BouncyTest : public ::testing::Test {
  protected:
    BouncyTest() { harness.place(BuiltinBouncy, BouncyPatch().prototypePatch()); }

    // One frame; the output of slice 0.
    double step() {
        harness.frame();
        return number(harness.output());
    }

    // Steps until a frame evaluates nothing (at most 1000); the outputs of the frames that evaluated.
    std::vector<double> runToRest() {
        std::vector<double> outputs;
        for (int frame = 0; frame < 1000; ++frame) {
            const int before = kind.evaluations;
            const double output = step();
            if (kind.evaluations == before) {
                break;
            }
            outputs.push_back(output);
        }
        return outputs;
    }

    static constexpr std::size_t kNumber = kSpringNumber;
    static constexpr std::size_t kBounciness = kSpringBounciness;
    static constexpr std::size_t kSpeed = kSpringSpeed;

    PatchHarness harness;
    Counted<BouncyPatch>& kind =
        harness.registerKind(BuiltinBouncy, std::make_unique<Counted<BouncyPatch>>());
};

TEST_F(BouncyTest, FirstFramesOfTheDefaultSpring) {
    harness.set(kNumber, F(1));
    EXPECT_TRUE(toTenDigits(step(), 0.03247657773));
    EXPECT_TRUE(toTenDigits(step(), 0.1192626836));
    EXPECT_TRUE(toTenDigits(step(), 0.2346418061));
}

TEST_F(BouncyTest, TargetChangeInFlightKeepsPositionAndVelocity) {
    harness.set(kNumber, F(1));
    std::vector<double> outputs;
    for (int frame = 0; frame < 10; ++frame) {
        outputs.push_back(step());
    }
    EXPECT_TRUE(toTenDigits(outputs[8], 0.8502604888));
    EXPECT_TRUE(toTenDigits(outputs[9], 0.9039914941));
    harness.set(kNumber, F(0));
    // Still rising for a frame on its velocity, then pulled back towards the new target.
    EXPECT_TRUE(toTenDigits(step(), 0.9122360216));
    EXPECT_TRUE(toTenDigits(step(), 0.8551166482));
    EXPECT_TRUE(toTenDigits(step(), 0.7603487348));
    const std::vector<double> rest = runToRest();
    EXPECT_EQ(kind.evaluations, 60);
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(toTenDigits(rest.back(), -8.053311411e-06));
}

TEST_F(BouncyTest, ChangingSettingsInFlightTakesEffectAtOnce) {
    harness.set(kNumber, F(1));
    const double first = step();
    harness.set(kSpeed, F(20));
    const double faster = step();
    // The same first frame, then a stiffer second one than the default's 0.1192626836.
    EXPECT_TRUE(toTenDigits(first, 0.03247657773));
    EXPECT_GT(faster, 0.1192626836 + 0.01);
}

TEST_F(BouncyTest, RestingSpringIsNotWokenByTinyChangesOrSettings) {
    // A target of 0 at the start: at rest from the first evaluation.
    EXPECT_EQ(step(), 0.0);
    EXPECT_EQ(step(), 0.0);
    EXPECT_EQ(kind.evaluations, 1);
    harness.set(kNumber, F(0.000009));
    harness.set(kSpeed, F(30));
    EXPECT_EQ(step(), 0.0);
    EXPECT_EQ(kind.evaluations, 1);
    harness.set(kNumber, F(0.5));
    EXPECT_GT(step(), 0.0);
    EXPECT_EQ(kind.evaluations, 2);
}

TEST_F(BouncyTest, NonFiniteSettingsSettleOnTheTargetAndNeverStickAsNaN) {
    for (const double speed : {kNaN, kInf, -kInf, 1e6}) {
        SCOPED_TRACE(speed);
        harness.set(kNumber, F(1));
        harness.set(kSpeed, F(10));
        step();
        harness.set(kSpeed, F(speed));
        double output = 0;
        for (int frame = 0; frame < 20; ++frame) {
            output = step();
            ASSERT_TRUE(std::isfinite(output)) << frame;
        }
        EXPECT_EQ(output, 1.0);
        // Sane settings again: the spring follows a new target as usual.
        harness.set(kSpeed, F(10));
        harness.set(kNumber, F(0));
        EXPECT_LT(step(), 1.0);
        const std::vector<double> rest = runToRest();
        ASSERT_FALSE(rest.empty());
        EXPECT_NEAR(rest.back(), 0.0, 0.0001);
    }
    harness.set(kNumber, F(5));
    harness.set(kBounciness, F(kNaN));
    step();
    EXPECT_EQ(step(), 5.0);
}

TEST_F(BouncyTest, NonFiniteTargetHoldsTheSpringUntilItIsANumberAgain) {
    harness.set(kNumber, F(1));
    const double before = step();
    for (const double target : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(target);
        harness.set(kNumber, F(target));
        EXPECT_EQ(step(), before);
        EXPECT_EQ(step(), before);
    }
    // It resumes from where it stood, with the velocity it had.
    harness.set(kNumber, F(1));
    EXPECT_TRUE(toTenDigits(step(), 0.1192626836));
    const std::vector<double> rest = runToRest();
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(toTenDigits(rest.back(), 1.000009462));
}

TEST_F(BouncyTest, EachSliceSpringsOnItsOwn) {
    harness.setLoop(kNumber, {F(1), F(100)});
    step();
    EXPECT_TRUE(toTenDigits(number(harness.output(0, 0, 0)), 0.03247657773));
    EXPECT_TRUE(toTenDigits(number(harness.output(0, 0, 1)), 3.247657773));
    // A slice added later starts at rest at 0.
    harness.setLoop(kNumber, {F(1), F(100), F(1)});
    step();
    EXPECT_TRUE(toTenDigits(number(harness.output(0, 0, 1)), 11.92626836));
    EXPECT_TRUE(toTenDigits(number(harness.output(0, 0, 2)), 0.03247657773));
}

TEST(BouncyPatch, Prototype) {
    const Patch record = BouncyPatch().prototypePatch();
    EXPECT_EQ(record.name, "Kinetic Animation");
    expectPorts(record.inputs, {{1, "Number", {TypeFloat, 0}, F(0)},
                                {10, "Bounciness", {TypeFloat, 0}, F(5)},
                                {11, "Speed", {TypeFloat, 0}, F(10)}});
    expectPorts(record.outputs, {{100, "Progress", {TypeFloat, 6}, F(0)}});
    EXPECT_EQ(record.editorData,
              libraryInfo({"Bouncy", "Spring", "Animation"}, {"a"}, {kEditorDataLibraryInfoTagImportant}));
}

// ---- Classic animation

class ClassicAnimationTest : public ::testing::Test {
  protected:
    ClassicAnimationTest() {
        harness.place(BuiltinClassicAnimation, ClassicAnimationPatch().prototypePatch());
    }

    double step() {
        harness.frame();
        return number(harness.output());
    }
    double now() { return harness.evaluator().info().time; }

    // Inputs in list order.
    static constexpr std::size_t kNumber = 0;
    static constexpr std::size_t kDuration = 1;
    static constexpr std::size_t kCurve = 2;

    PatchHarness harness;
    Counted<ClassicAnimationPatch>& kind =
        harness.registerKind(BuiltinClassicAnimation, std::make_unique<Counted<ClassicAnimationPatch>>());
};

TEST_F(ClassicAnimationTest, LinearRunsForTheDurationThenRests) {
    EXPECT_EQ(step(), 0.0);
    harness.set(kNumber, F(10));
    // The frame of the change starts the animation and does not move.
    EXPECT_EQ(step(), 0.0);
    const double start = now();
    for (int frame = 1; frame < 100; ++frame) {
        const double output = step();
        const double elapsed = now() - start;
        if (elapsed >= 0.4) {
            EXPECT_EQ(output, 10.0) << frame;
            break;
        }
        EXPECT_NEAR(output, 10.0 * elapsed / 0.4, 1e-12) << frame;
    }
    // Done: the patch is no longer evaluated and the output holds.
    const int evaluations = kind.evaluations;
    EXPECT_EQ(step(), 10.0);
    EXPECT_EQ(step(), 10.0);
    EXPECT_EQ(kind.evaluations, evaluations);
}

TEST_F(ClassicAnimationTest, QuadraticOutIsThreeQuartersAtHalfTime) {
    harness.set(kCurve, I(2));
    step();
    harness.set(kNumber, F(10));
    step();
    for (int frame = 0; frame < 12; ++frame) {
        step();
    }
    EXPECT_NEAR(number(harness.output()), 7.5, 1e-9);
}

TEST_F(ClassicAnimationTest, ChangeInFlightStartsFromTheShownValue) {
    step();
    harness.set(kNumber, F(10));
    step();
    for (int frame = 0; frame < 6; ++frame) {
        step();
    }
    const double shown = number(harness.output());
    EXPECT_NEAR(shown, 2.5, 1e-9); // 0.1 s of 0.4
    harness.set(kNumber, F(-10));
    EXPECT_EQ(step(), shown);
    const double start = now();
    const double next = step();
    EXPECT_NEAR(next, shown + (-10.0 - shown) * ((now() - start) / 0.4), 1e-12);

    // Changing only the Curve or the Duration restarts from the current value too.
    for (const std::size_t input : {kCurve, kDuration}) {
        const double current = step();
        harness.set(input, input == kCurve ? I(3) : F(2.0));
        EXPECT_EQ(step(), current);
        EXPECT_LT(step(), current);
    }
}

TEST_F(ClassicAnimationTest, TargetChangingEveryFrameKeepsTheOutputStill) {
    step();
    for (int frame = 1; frame <= 10; ++frame) {
        harness.set(kNumber, F(frame));
        EXPECT_EQ(step(), 0.0);
    }
}

TEST_F(ClassicAnimationTest, ZeroNegativeOrNaNDurationJumpsToTheTarget) {
    step();
    double target = 0;
    for (const double duration : {0.0, -1.0, 1e-17, kNaN}) {
        SCOPED_TRACE(duration);
        harness.set(kDuration, F(duration));
        harness.set(kNumber, F(++target));
        EXPECT_EQ(step(), target);
        const int evaluations = kind.evaluations;
        EXPECT_EQ(step(), target);
        EXPECT_EQ(kind.evaluations, evaluations);
    }
}

TEST_F(ClassicAnimationTest, CurveOutsideTheTableNeverLeavesTheStart) {
    for (const long long curve : {13LL, -1LL}) {
        SCOPED_TRACE(curve);
        harness.set(kCurve, I(curve));
        harness.set(kNumber, F(static_cast<double>(curve) * 7));
        for (int frame = 0; frame < 40; ++frame) {
            EXPECT_EQ(step(), 0.0);
        }
    }
}

TEST_F(ClassicAnimationTest, NonFiniteTargetDoesNotLeaveTheOutputNaNForGood) {
    step();
    harness.set(kNumber, F(kNaN));
    EXPECT_TRUE(std::isnan(step()));
    harness.set(kNumber, F(4));
    // The shown value is no number: the new animation starts at its target.
    EXPECT_EQ(step(), 4.0);
    EXPECT_EQ(step(), 4.0);
    harness.set(kNumber, F(kInf));
    step();
    harness.set(kNumber, F(8));
    EXPECT_EQ(step(), 8.0);
}

TEST_F(ClassicAnimationTest, EverySliceRestartsWhenAnyElementChanges) {
    harness.setLoop(kNumber, {F(10), F(20)});
    step();
    for (int frame = 0; frame < 12; ++frame) {
        step();
    }
    const double first = number(harness.output(0, 0, 0));
    const double second = number(harness.output(0, 0, 1));
    EXPECT_NEAR(first, 5.0, 1e-9);
    EXPECT_NEAR(second, 10.0, 1e-9);
    harness.setLoop(kNumber, {F(10), F(0)});
    step();
    EXPECT_EQ(number(harness.output(0, 0, 0)), first);
    EXPECT_EQ(number(harness.output(0, 0, 1)), second);
    step();
    EXPECT_GT(number(harness.output(0, 0, 0)), first);
    EXPECT_LT(number(harness.output(0, 0, 1)), second);
}

TEST(ClassicAnimationPatch, Prototype) {
    const Patch record = ClassicAnimationPatch().prototypePatch();
    EXPECT_EQ(record.name, "Classic Animation");
    expectPorts(record.inputs, {{1, "Number", {TypeFloat, 0}, F(0)},
                                {2, "Duration", {TypeFloat, 7}, F(0.4)},
                                {3, "Curve", {TypeInt, 2}, I(0), enumOptions(easingFunctionNames())}});
    expectPorts(record.outputs, {{10, "", {TypeFloat, 6}, F(0)}});
    EXPECT_EQ(record.editorData, libraryInfo({}, {"c"}, {kEditorDataLibraryInfoTagImportant}));
}

// ---- Curve

TEST(CurvePatch, EasesTheWorkedTable) {
    const double progresses[] = {0.25, 0.5, 0.75, 1.5, -0.5};
    // Twelve significant digits.
    const double table[13][5] = {
        {0.25, 0.5, 0.75, 1.5, -0.5},
        {0.0625, 0.25, 0.5625, 2.25, 0.25},
        {0.4375, 0.75, 0.9375, 0.75, -1.25},
        {0.125, 0.5, 0.875, 0.5, 0.5},
        {0.015625, 0.125, 0.421875, 3.375, -0.125},
        {0.578125, 0.875, 0.984375, 1.125, -2.375},
        {0.0625, 0.5, 0.9375, 1.5, -0.5},
        {0.00455215469159, 0.030303030303, 0.175971980434, 32.0303030303, -0.00094696969697},
        {0.824028019566, 0.969696969697, 0.995447845308, 1.0009469697, -31.0303030303},
        {0.0151515151515, 0.5, 0.984848484848, 1.00048828125, -0.00048828125},
        {0.0761204674887, 0.292893218813, 0.617316567635, 1.70710678119, 0.292893218813},
        {0.382683432365, 0.707106781187, 0.923879532511, 0.707106781187, -0.707106781187},
        {0.146446609407, 0.5, 0.853553390593, 0.5, 0.5},
    };
    PatchHarness harness;
    harness.registerKind(BuiltinCurve, std::make_unique<CurvePatch>());
    harness.place(BuiltinCurve, CurvePatch().prototypePatch());
    // One slice per (curve, progress), with the endpoints 0 and 1 added for every curve.
    Loop progressLoop;
    Loop curveLoop;
    for (long long curve = 0; curve < 13; ++curve) {
        for (const double progress : progresses) {
            progressLoop.push_back(F(progress));
            curveLoop.push_back(I(curve));
        }
        progressLoop.insert(progressLoop.end(), {F(0), F(1)});
        curveLoop.insert(curveLoop.end(), {I(curve), I(curve)});
    }
    harness.setLoop(0, progressLoop);
    harness.setLoop(1, curveLoop);
    harness.frame();
    std::size_t slice = 0;
    for (int curve = 0; curve < 13; ++curve) {
        for (int column = 0; column < 5; ++column) {
            const double expected = table[curve][column];
            EXPECT_NEAR(number(harness.output(0, 0, slice++)), expected, std::fabs(expected) * 1e-11)
                << "curve " << curve << " at " << progresses[column];
        }
        EXPECT_TRUE(identical(harness.output(0, 0, slice++), F(0))) << "curve " << curve << " at 0";
        // The cosine of a quarter turn is not exactly 0 in doubles.
        EXPECT_TRUE(identical(harness.output(0, 0, slice++), F(curve == 10 ? 0.9999999999999999 : 1.0)))
            << "curve " << curve << " at 1";
    }
}

TEST(CurvePatch, CurveNumbersAreReadLeniently) {
    struct Row {
        const char* name;
        Value curve;
        double progress;
        Value expected;
    };
    const Row rows[] = {
        {"Exponential In-Out is exact at its middle", I(9), 0.5, F(0.5)},
        {"13 selects no curve", I(13), 0.5, F(0)},
        {"-1 selects no curve", I(-1), 0.5, F(0)},
        {"a huge number selects no curve", I(kMaxInt), 0.5, F(0)},
        {"2.9 is curve 2", F(2.9), 0.5, F(0.75)},
        {"true is curve 1", Value(true), 0.5, F(0.25)},
        {"the default is linear", F(0), 0.3, F(0.3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Value> outputs = testing::evaluateOnce(
            std::make_unique<CurvePatch>(), CurvePatch().prototypePatch(), {F(row.progress), row.curve});
        EXPECT_TRUE(identical(outputs[0], row.expected));
    }
}

TEST(CurvePatch, Prototype) {
    const Patch record = CurvePatch().prototypePatch();
    EXPECT_EQ(record.name, "Curve");
    // Input and output share a name; their tags tell them apart.
    expectPorts(record.inputs, {{1, "Progress", {TypeFloat, 6}, F(0)},
                                {2, "Curve", {TypeInt, 2}, I(0), enumOptions(easingFunctionNames())}});
    expectPorts(record.outputs, {{10, "Progress", {TypeFloat, 6}, F(0)}});
    EXPECT_TRUE(record.editorData.empty());
}

// ---- Counter

// Inputs of the counter in list order.
constexpr std::size_t kIncrease = 0;
constexpr std::size_t kDecrease = 1;
constexpr std::size_t kJump = 2;
constexpr std::size_t kJumpTo = 3;
constexpr std::size_t kMaximum = 4;

TEST(CounterPatch, CountsTheWorkedSequences) {
    // One frame per step: the inputs it sets, then the count it outputs.
    struct Step {
        std::vector<std::pair<std::size_t, Value>> inputs;
        long long count;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    const Value on(true);
    const Value off(false);
    const Sequence sequences[] = {
        {"a new counter outputs 0", {{{}, 0}, {{}, 0}}},
        {"a pulse counts once", {{{}, 0}, {{{kIncrease, on}}, 1}, {{{kIncrease, off}}, 1}, {{}, 1}}},
        {"a held true counts once", {{{{kIncrease, on}}, 1}, {{}, 1}, {{}, 1}}},
        {"increase wins over decrease", {{{{kIncrease, on}, {kDecrease, on}}, 1}}},
        {"jump wins over both",
         {{{{kJumpTo, I(7)}}, 0}, {{{kJump, on}, {kIncrease, on}, {kDecrease, on}}, 7}}},
        {"decrease below 0", {{{{kDecrease, on}}, -1}}},
        {"decrease wraps below 0", {{{{kMaximum, I(5)}, {kDecrease, on}}, 4}}},
        {"increase wraps at the maximum",
         {{{{kMaximum, I(5)}, {kJumpTo, I(4)}, {kJump, on}}, 4}, {{{kIncrease, on}}, 0}}},
        {"jump wraps", {{{{kMaximum, I(5)}, {kJumpTo, I(7)}, {kJump, on}}, 2}}},
        {"negative jump wraps", {{{{kMaximum, I(5)}, {kJumpTo, I(-7)}, {kJump, on}}, 3}}},
        {"a new maximum wraps the kept count",
         {{{{kJumpTo, I(12)}, {kJump, on}}, 12}, {{{kMaximum, I(5)}}, 2}, {{{kMaximum, I(0)}}, 2}}},
        {"maximum 1 keeps 0", {{{{kMaximum, I(1)}, {kIncrease, on}}, 0}, {{{kIncrease, off}}, 0}}},
        {"a negative maximum wraps nothing", {{{{kMaximum, I(-3)}, {kJumpTo, I(-7)}, {kJump, on}}, -7}}},
        {"a float jump truncates",
         {{{{kJumpTo, F(2.9)}, {kJump, on}}, 2},
          {{{kJumpTo, F(-2.9)}, {kJump, off}}, 2},
          {{{kJump, on}}, -2}}},
        {"a number changing to non-zero counts each change",
         {{{{kIncrease, F(1)}}, 1},
          {{{kIncrease, F(2)}}, 2},
          {{{kIncrease, F(0)}}, 2},
          {{{kIncrease, F(-3)}}, 3}}},
        {"the largest count does not overflow",
         {{{{kJumpTo, I(kMaxInt)}, {kJump, on}}, kMaxInt}, {{{kIncrease, on}}, kMaxInt}}},
        {"the smallest count does not overflow",
         {{{{kJumpTo, I(kMinInt)}, {kJump, on}}, kMinInt},
          {{{kDecrease, on}}, kMinInt},
          {{{kMaximum, I(5)}}, 2}}},
        {"an enormous jump saturates", {{{{kJumpTo, F(1e300)}, {kJump, on}}, kMaxInt}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        PatchHarness harness;
        harness.registerKind(BuiltinCounter, std::make_unique<CounterPatch>());
        harness.place(BuiltinCounter, CounterPatch().prototypePatch());
        // A first frame with nothing set, so no test leans on how the first frame sees its inputs.
        harness.frame();
        int frame = 1;
        for (const Step& step : sequence.steps) {
            for (const auto& [input, value] : step.inputs) {
                harness.set(input, value);
            }
            harness.frame();
            EXPECT_TRUE(identical(harness.output(), I(step.count))) << "frame " << frame++;
        }
    }
}

TEST(CounterPatch, EachSliceCountsOnItsOwnWhileDirtinessBelongsToThePort) {
    PatchHarness harness;
    harness.registerKind(BuiltinCounter, std::make_unique<CounterPatch>());
    harness.place(BuiltinCounter, CounterPatch().prototypePatch());
    harness.setLoop(kIncrease, {Value(false), Value(false), Value(false)});
    harness.frame();
    harness.setLoop(kIncrease, {Value(true), Value(false), Value(true)});
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, 0, 0), I(1)));
    EXPECT_TRUE(identical(harness.output(0, 0, 1), I(0)));
    EXPECT_TRUE(identical(harness.output(0, 0, 2), I(1)));
    // Only slice 1 changes, but the whole port is dirty: slices holding true count again.
    harness.setLoop(kIncrease, {Value(true), Value(true), Value(true)});
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, 0, 0), I(2)));
    EXPECT_TRUE(identical(harness.output(0, 0, 1), I(1)));
    EXPECT_TRUE(identical(harness.output(0, 0, 2), I(2)));
    // A slice added later starts at 0.
    harness.setLoop(kIncrease, {Value(false), Value(false), Value(false), Value(false)});
    harness.frame();
    harness.setLoop(kIncrease, {Value(false), Value(false), Value(false), Value(true)});
    harness.frame();
    EXPECT_TRUE(identical(harness.output(0, 0, 0), I(2)));
    EXPECT_TRUE(identical(harness.output(0, 0, 3), I(1)));
}

TEST(CounterPatch, Prototype) {
    const Patch record = CounterPatch().prototypePatch();
    EXPECT_EQ(record.name, "Counter");
    const TypeInfo pulse{TypeBoolean, SubtypePulse};
    expectPorts(record.inputs, {{11, "Increase", pulse, Value(false)},
                                {12, "Decrease", pulse, Value(false)},
                                {13, "Jump", pulse, Value(false)},
                                {14, "Jump to Number", {TypeInt, 0}, I(0)},
                                {15, "Maximum Count", {TypeInt, 0}, I(0)}});
    expectPorts(record.outputs, {{100, "", {TypeInt, 0}, I(0)}});
    EXPECT_TRUE(record.editorData.empty());
}

} // namespace
} // namespace kelvo::engine
