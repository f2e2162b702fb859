// The mouse, touches, trackpad and device motion patches, driven by renderers' UpdateInput requests.

#include "Engine/builtins/motion_patch.h"
#include "Engine/builtins/pointer_patches.h"

#include "Engine/editor_data.h"
#include "Engine/evaluator/builtin_registry.h"
#include "patch_harness.h"
#include "record_expectations.h"
#include "renderer_input_rig.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::ExpectedPort;
using testing::expectPorts;
using testing::identical;
using testing::libraryInfo;
using testing::makeTouch;
using testing::RendererInputRig;

constexpr std::uint64_t kMouse = 10;
constexpr std::uint64_t kTouches = 11;
constexpr std::uint64_t kTrackpad = 12;
constexpr std::uint64_t kMotion = 13;
constexpr std::uint64_t kLayer = 20;

Value vec2(double x, double y) {
    return Value(FloatVec2{x, y});
}

Value vec3(double x, double y, double z) {
    return Value(FloatVec3{x, y, z});
}

Value emptyArray() {
    return Value(Unstructured(Unstructured::Array{}));
}

Unstructured point(double x, double y) {
    return Unstructured(Unstructured::Map{{"x", Unstructured(x)}, {"y", Unstructured(y)}});
}

// A "Touches" element.
Unstructured touchTree(unsigned long long id, double x, double y, double force) {
    return Unstructured(
        Unstructured::Map{{"id", Unstructured(id)}, {"point", point(x, y)}, {"force", Unstructured(force)}});
}

// A "Trackpad" element.
Unstructured contactTree(unsigned long long id, double x, double y) {
    return Unstructured(Unstructured::Map{{"id", Unstructured(id)}, {"point", point(x, y)}});
}

Value pointerArray(std::vector<Unstructured> elements) {
    return Value(Unstructured(Unstructured::Array(std::move(elements))));
}

// A touch at `at` on the screen, on layer `layer` at `onLayer`.
Touch touch(std::uint64_t id, FloatVec2 at, std::uint64_t layer, FloatVec2 onLayer, double force = 0.5,
            std::vector<std::uint64_t> layerIds = {}) {
    return makeTouch(
        {.id = id, .location = at, .layerId = layer, .layerLocation = onLayer, .force = force, .layerIds = layerIds});
}

WireRendererUpdateInputRequest pointer(FloatVec2 at, std::vector<Touch> touches = {}) {
    WireRendererUpdateInputRequest update;
    update.touches = std::move(touches);
    update.mousePosition = makeTouch({.id = 0, .location = at});
    return update;
}

WireRendererUpdateInputRequest motion(RendererMotionInfo info) {
    WireRendererUpdateInputRequest update;
    update.motion = info;
    return update;
}

// ---- Records

TEST(PointerPatches, RecordsHaveTheirPortsAndLibraryTags) {
    struct Row {
        Patch record;
        std::string name;
        std::vector<ExpectedPort> inputs;
        std::vector<ExpectedPort> outputs;
        Unstructured::Map editorData;
    };
    PortEditorData hidden;
    hidden.hidden = true;
    const Row rows[] = {
        {MousePatch().prototypePatch(),
         "Mouse",
         {},
         {{kMouseDownTag, "Down", {TypeBoolean, 0}, Value(false)},
          {kMouseLocationTag, "Location", {TypeVec2, 0}, vec2(0, 0)}},
         libraryInfo({}, {}, {kEditorDataLibraryInfoTagImportant})},
        {TrackpadPatch().prototypePatch(),
         "Trackpad",
         {},
         {{kTrackpadTouchesTag, "Touches", {TypeUnstructured, 0}, emptyArray()}},
         libraryInfo({}, {}, {kEditorDataLibraryInfoTagUnimportant})},
        {TouchesPatch().prototypePatch(),
         "Touches",
         {{kTouchesLayerTag, "_layer", {TypeUnstructured, 0}, Value(Unstructured(0ULL)),
           static_cast<Unstructured::Map>(hidden)}},
         {{kTouchesTouchesTag, "Touches", {TypeUnstructured, 0}, emptyArray()}},
         libraryInfo({}, {}, {kEditorDataLibraryInfoTagUnimportant})},
        {MotionPatch().prototypePatch(),
         "Device Motion",
         {},
         {{kMotionHasAccelerationTag, "Has Acceleration", {TypeBoolean, 0}, Value(false)},
          {kMotionAccelerationTag, "Acceleration", {TypeVec3, 0}, vec3(0, 0, 0)},
          {kMotionHasRotationRateTag, "Has Rotation Rate", {TypeBoolean, 0}, Value(false)},
          {kMotionRotationRateTag, "Rotation Rate", {TypeVec3, 0}, vec3(0, 0, 0)}},
         libraryInfo({}, {}, {kEditorDataLibraryInfoTagUnimportant})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.record.name, row.name);
        EXPECT_EQ(row.record.identifier, 0u);
        EXPECT_EQ(row.record.prototype, "");
        expectPorts(row.record.inputs, row.inputs);
        expectPorts(row.record.outputs, row.outputs);
        EXPECT_EQ(row.record.editorData, row.editorData);
    }
}

TEST(PointerPatches, RegisteredUnderTheirBuiltinsWithTheirPrototypeIdentifiers) {
    RendererInputRig rig;
    EXPECT_EQ(rig.make(BuiltinMouse, 1).prototype, "builtin.mouse");
    EXPECT_EQ(rig.make(BuiltinTrackpad, 1).prototype, "builtin.trackpad");
    EXPECT_EQ(rig.make(BuiltinTouches, 1).prototype, "builtin.touches");
    EXPECT_EQ(rig.make(BuiltinMotion, 1).prototype, "builtin.motion");
}

// ---- Mouse

struct PointerRig : RendererInputRig {
    PointerRig() {
        load({make(BuiltinMouse, kMouse), make(BuiltinTouches, kTouches), make(BuiltinTrackpad, kTrackpad)});
    }
    Value down() { return output(kMouse, kMouseDownTag); }
    Value location() { return output(kMouse, kMouseLocationTag); }
    Value touchArray(std::size_t slice = 0) { return output(kTouches, kTouchesTouchesTag, slice); }
    Value contacts() { return output(kTrackpad, kTrackpadTouchesTag); }
};

TEST(MousePatch, DownFollowsTouchesAndLocationTheFirstTouchElseThePointerElseItStays) {
    PointerRig rig;
    struct Row {
        const char* what;
        WireRendererUpdateInputRequest input;
        bool down;
        Value location;
    };
    const Row rows[] = {
        {"nothing", {}, false, vec2(0, 0)},
        {"the pointer alone", pointer({3, 4}), false, vec2(3, 4)},
        {"the pointer leaves", {}, false, vec2(3, 4)},
        {"a touch and the pointer", pointer({3, 4}, {touch(1, {7, 8}, 0, {70, 80})}), true, vec2(7, 8)},
        {"two touches", pointer({3, 4}, {touch(2, {-1, -2}, kLayer, {9, 9}), touch(1, {7, 8}, 0, {0, 0})}), true,
         vec2(-1, -2)},
        {"all lifted, no pointer", {}, false, vec2(-1, -2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig.input(row.input);
        rig.step();
        EXPECT_TRUE(identical(rig.down(), Value(row.down)));
        EXPECT_TRUE(identical(rig.location(), row.location));
    }
}

TEST(MousePatch, TouchesOfEveryRendererCountInRendererOrder) {
    PointerRig rig;
    const std::size_t second = rig.attachRenderer();
    rig.input(pointer({1, 1}), 0);
    rig.touches({touch(5, {50, 60}, 0, {0, 0})}, second);
    rig.step();
    EXPECT_TRUE(identical(rig.down(), Value(true)));
    EXPECT_TRUE(identical(rig.location(), vec2(50, 60)));

    // Renderers are ordered by the ids the bridge draws for them, so which one comes first is read off
    // the combined list; Location follows its first touch and the order holds from frame to frame.
    rig.touches({touch(4, {10, 20}, 0, {0, 0})}, 0);
    rig.step();
    const Value firstRun = rig.touchArray();
    const bool zeroFirst = identical(firstRun, pointerArray({touchTree(4, 0, 0, 0.5), touchTree(5, 0, 0, 0.5)}));
    EXPECT_TRUE(zeroFirst || identical(firstRun, pointerArray({touchTree(5, 0, 0, 0.5), touchTree(4, 0, 0, 0.5)})));
    EXPECT_TRUE(identical(rig.location(), zeroFirst ? vec2(10, 20) : vec2(50, 60)));
    rig.step();
    EXPECT_TRUE(identical(rig.touchArray(), firstRun));
}

// ---- Touches and Trackpad

TEST(TouchesPatch, EachTouchIsAnIdAPointAndAForceInInputOrder) {
    PointerRig rig;
    rig.step();
    EXPECT_TRUE(identical(rig.touchArray(), emptyArray()));
    EXPECT_TRUE(identical(rig.contacts(), emptyArray()));

    // With the default "_layer" 0, a touch on no layer reports its layer location, one on a layer its
    // screen position.
    rig.touches({touch(7, {1, 2}, kLayer, {10, 20}, 0.25), touch(3, {5, 6}, 0, {50, 60}, 1.0)});
    rig.step();
    const Value touches = rig.touchArray();
    EXPECT_TRUE(identical(touches, pointerArray({touchTree(7, 1, 2, 0.25), touchTree(3, 50, 60, 1.0)})));
    const Unstructured tree = touches.asUnstructured();
    const Unstructured::Array& elements = *tree.arrayPtr();
    EXPECT_EQ(elements[0].asMap().at("id").type(), Unstructured::Type::ID);
    // The lower-case keys do not convert to a vector.
    EXPECT_EQ(static_cast<FloatVec2>(Value(elements[0].asMap().at("point"))), (FloatVec2{0.0, 0.0}));

    rig.touches({});
    rig.step();
    EXPECT_TRUE(identical(rig.touchArray(), emptyArray()));
}

TEST(TouchesPatch, TheNamedLayerGivesItsOwnTouchesInItsCoordinates) {
    struct Row {
        const char* what;
        Value layer;
    };
    const Row rows[] = {
        {"an id", Value(Unstructured(static_cast<unsigned long long>(kLayer)))},
        {"an integer", Value(static_cast<long long>(kLayer))},
        {"a float, truncated", Value(kLayer + 0.9)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RendererInputRig rig;
        rig.load({RendererInputRig::with(rig.make(BuiltinTouches, kTouches), kTouchesLayerTag, row.layer)});
        rig.touches({touch(1, {1, 1}, kLayer, {11, 11}), touch(2, {2, 2}, 0, {22, 22}),
                     // on a sublayer of the named layer: not on it
                     touch(3, {3, 3}, kLayer + 1, {33, 33}, 0.5, {kLayer})});
        rig.step();
        EXPECT_TRUE(identical(rig.output(kTouches, kTouchesTouchesTag),
                              pointerArray({touchTree(1, 11, 11, 0.5), touchTree(2, 2, 2, 0.5), touchTree(3, 3, 3, 0.5)})));
    }
}

TEST(TouchesPatch, ALoopOfLayersGivesOneArrayPerLayerOverTheSameTouches) {
    PointerRig rig;
    rig.setLoop(kTouches, kTouchesLayerTag,
                {Value(Unstructured(0ULL)), Value(Unstructured(static_cast<unsigned long long>(kLayer))),
                 Value(Unstructured(99ULL))});
    rig.touches({touch(1, {1, 2}, kLayer, {10, 20}), touch(2, {3, 4}, 0, {30, 40})});
    rig.step();
    EXPECT_TRUE(identical(rig.touchArray(0), pointerArray({touchTree(1, 1, 2, 0.5), touchTree(2, 30, 40, 0.5)})));
    EXPECT_TRUE(identical(rig.touchArray(1), pointerArray({touchTree(1, 10, 20, 0.5), touchTree(2, 3, 4, 0.5)})));
    EXPECT_TRUE(identical(rig.touchArray(2), pointerArray({touchTree(1, 1, 2, 0.5), touchTree(2, 3, 4, 0.5)})));
}

TEST(TrackpadPatch, EachContactIsAnIdAndItsPositionOnly) {
    PointerRig rig;
    WireRendererUpdateInputRequest update;
    update.trackpadTouches = {touch(9, {0.25, 0.75}, kLayer, {5, 5}, 0.9), touch(1, {0.5, 0.5}, 0, {6, 6})};
    update.touches = {touch(4, {1, 1}, 0, {2, 2})};
    rig.input(update);
    rig.step();
    EXPECT_TRUE(identical(rig.contacts(), pointerArray({contactTree(9, 0.25, 0.75), contactTree(1, 0.5, 0.5)})));
    rig.input({});
    rig.step();
    EXPECT_TRUE(identical(rig.contacts(), emptyArray()));
}

// ---- Device motion

struct MotionRig : RendererInputRig {
    MotionRig() { load({make(BuiltinMotion, kMotion)}); }
    // Has Acceleration, Acceleration, Has Rotation Rate, Rotation Rate.
    std::vector<Value> outputs() {
        return {output(kMotion, kMotionHasAccelerationTag), output(kMotion, kMotionAccelerationTag),
                output(kMotion, kMotionHasRotationRateTag), output(kMotion, kMotionRotationRateTag)};
    }
    void expect(bool hasAcceleration, FloatVec3 acceleration, bool hasRotation, FloatVec3 rotation) {
        const std::vector<Value> got = outputs();
        EXPECT_TRUE(identical(got[0], Value(hasAcceleration)));
        EXPECT_TRUE(identical(got[1], Value(acceleration)));
        EXPECT_TRUE(identical(got[2], Value(hasRotation)));
        EXPECT_TRUE(identical(got[3], Value(rotation)));
    }
};

TEST(MotionPatch, PassesTheReportedMotionAndKeepsItOnceReportsStop) {
    MotionRig rig;
    rig.step();
    rig.expect(false, {0, 0, 0}, false, {0, 0, 0});

    rig.input(motion({true, {0.1, -0.2, 0.9}, false, {0, 0, 0}}));
    rig.step();
    rig.expect(true, {0.1, -0.2, 0.9}, false, {0, 0, 0});

    // The vectors go out whatever the flags say.
    rig.input(motion({false, {1, 2, 3}, true, {4, 5, 6}}));
    rig.step();
    rig.expect(false, {1, 2, 3}, true, {4, 5, 6});

    // No more motion: the patch is not evaluated and every output stays.
    rig.input({});
    rig.step(3);
    rig.expect(false, {1, 2, 3}, true, {4, 5, 6});
}

TEST(MotionPatch, TheFirstRendererReportingMotionIsHeardUntilItStops) {
    MotionRig rig;
    const std::size_t second = rig.attachRenderer();
    rig.input(motion({true, {1, 1, 1}, true, {1, 1, 1}}), 0);
    rig.input(motion({true, {2, 2, 2}, true, {2, 2, 2}}), second);
    rig.step();
    // Renderers are ordered by the ids the bridge draws for them: one of the two is heard, and it stays
    // the one heard while it reports.
    const bool zeroFirst = identical(rig.outputs()[1], Value(FloatVec3{1, 1, 1}));
    const double heard = zeroFirst ? 1.0 : 2.0;
    const double other = zeroFirst ? 2.0 : 1.0;
    rig.expect(true, {heard, heard, heard}, true, {heard, heard, heard});
    rig.step();
    rig.expect(true, {heard, heard, heard}, true, {heard, heard, heard});
    rig.input({}, zeroFirst ? 0 : second);
    rig.step();
    rig.expect(true, {other, other, other}, true, {other, other, other});
}

TEST(MotionPatch, AfterAResetWithoutMotionOnlyTheFlagsAreWritten) {
    MotionRig rig;
    rig.input(motion({true, {1, 2, 3}, true, {4, 5, 6}}));
    rig.step();
    rig.evaluator().reset();
    rig.step();
    // The reset dropped the renderer's input and every port value.
    rig.expect(false, {0, 0, 0}, false, {0, 0, 0});
}

} // namespace
} // namespace kelvo::engine
