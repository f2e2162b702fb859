// The shape patches: the outlines they build from their inputs, and the union's concatenation.

#include "Engine/builtins/shape_patches.h"

#include "Engine/editor_data.h"
#include "Engine/evaluator/builtin_registry.h"
#include "patch_harness.h"
#include "record_expectations.h"

#include "Base/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::evaluateOnce;
using testing::ExpectedPort;
using testing::expectPorts;
using testing::identical;
using testing::libraryInfo;
using testing::PatchHarness;

constexpr double K = 0.552284749; // along the arc's first direction
constexpr double L = 0.447715251; // along its second

// Path elements written as instruction letters: M, L, C (three points), Z.
struct Element {
    char instruction;
    std::vector<FloatVec2> points;
};

Path pathOf(const std::vector<Element>& elements) {
    Path path;
    for (const Element& element : elements) {
        PathElement out;
        switch (element.instruction) {
        case 'M':
            out.instruction = PathInstruction::MoveTo;
            break;
        case 'L':
            out.instruction = PathInstruction::LineTo;
            break;
        case 'C':
            out.instruction = PathInstruction::CurveTo;
            break;
        default:
            out.instruction = PathInstruction::Close;
        }
        out.points = element.points;
        path.elements.push_back(out);
    }
    return path;
}

// Same instructions and points within 1e-9.
::testing::AssertionResult closeTo(const Value& actual, const Path& expected) {
    if (actual.type() != TypePath) {
        return ::testing::AssertionFailure() << "not a path: " << to_string(actual);
    }
    const Path path = static_cast<Path>(actual);
    if (path.elements.size() != expected.elements.size()) {
        return ::testing::AssertionFailure()
               << path.elements.size() << " elements, expected " << expected.elements.size();
    }
    for (std::size_t at = 0; at < path.elements.size(); ++at) {
        const PathElement& got = path.elements[at];
        const PathElement& want = expected.elements[at];
        if (got.instruction != want.instruction || got.points.size() != want.points.size()) {
            return ::testing::AssertionFailure() << "element " << at << " differs in kind";
        }
        for (std::size_t point = 0; point < got.points.size(); ++point) {
            if (!(std::fabs(got.points[point].x - want.points[point].x) <= 1e-9 &&
                  std::fabs(got.points[point].y - want.points[point].y) <= 1e-9)) {
                return ::testing::AssertionFailure()
                       << "element " << at << " point " << point << " is (" << got.points[point].x << ", "
                       << got.points[point].y << "), expected (" << want.points[point].x << ", "
                       << want.points[point].y << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

template <class Kind> Value shapeOf(const std::vector<Value>& inputs) {
    return evaluateOnce(std::make_unique<Kind>(), Kind().prototypePatch(), inputs).at(0);
}

// The default rounded rectangle, worked out point by point.
const Path kDefaultRoundRect = pathOf({
    {'M', {{10, 0}}},
    {'L', {{90, 0}}},
    {'C', {{95.52284749, 0}, {100, 4.47715251}, {100, 10}}},
    {'L', {{100, 90}}},
    {'C', {{100, 95.52284749}, {95.52284749, 100}, {90, 100}}},
    {'L', {{10, 100}}},
    {'C', {{4.47715251, 100}, {0, 95.52284749}, {0, 90}}},
    {'L', {{0, 10}}},
    {'C', {{0, 4.47715251}, {4.47715251, 0}, {10, 0}}},
    {'Z', {}},
});

// A circle of radius r around (cx, cy), as the circle and the oval build it.
Path ellipsePath(double cx, double cy, double rx, double ry) {
    return pathOf({
        {'M', {{cx + rx, cy}}},
        {'C', {{cx + rx, cy + K * ry}, {cx + rx - L * rx, cy + ry}, {cx, cy + ry}}},
        {'C', {{cx - K * rx, cy + ry}, {cx - rx, cy + ry - L * ry}, {cx - rx, cy}}},
        {'C', {{cx - rx, cy - K * ry}, {cx - rx + L * rx, cy - ry}, {cx, cy - ry}}},
        {'C', {{cx + K * rx, cy - ry}, {cx + rx, cy - ry + L * ry}, {cx + rx, cy}}},
        {'Z', {}},
    });
}

// The rounded rectangle at (x, y) of size (w, h) with the corner radius rr already reduced.
Path roundRectPath(double x, double y, double w, double h, double rr) {
    return pathOf({
        {'M', {{x + rr, y}}},
        {'L', {{x + w - rr, y}}},
        {'C', {{x + w - rr + K * rr, y}, {x + w, y + L * rr}, {x + w, y + rr}}},
        {'L', {{x + w, y + h - rr}}},
        {'C', {{x + w, y + h - rr + K * rr}, {x + w - L * rr, y + h}, {x + w - rr, y + h}}},
        {'L', {{x + rr, y + h}}},
        {'C', {{x + rr - K * rr, y + h}, {x, y + h - L * rr}, {x, y + h - rr}}},
        {'L', {{x, y + rr}}},
        {'C', {{x, y + rr - K * rr}, {x + L * rr, y}, {x + rr, y}}},
        {'Z', {}},
    });
}

const Path kTriangle = pathOf({{'M', {{0, 0}}}, {'L', {{0, -100}}}, {'L', {{100, 0}}}, {'Z', {}}});

// ---- Records

TEST(ShapePatches, RecordsHaveTheirInputsLibraryDataAndTheirDefaultShapes) {
    const Unstructured::Map unimportant = libraryInfo({}, {}, {kEditorDataLibraryInfoTagUnimportant});
    struct Row {
        Patch record;
        std::string name;
        std::vector<ExpectedPort> inputs;
        Path shape;
        Unstructured::Map editorData;
    };
    const Row rows[] = {
        {ShapeRoundRect().prototypePatch(),
         "Rounded Rectangle",
         {{1, "Position", {TypeVec2, 0}, Value(FloatVec2{0, 0})},
          {2, "Size", {TypeVec2, 0}, Value(FloatVec2{100, 100})},
          {3, "Radius", {TypeFloat, 0}, Value(10.0)}},
         kDefaultRoundRect,
         unimportant},
        {ShapeCircle().prototypePatch(),
         "Circle",
         {{1, "Position", {TypeVec2, 0}, Value(FloatVec2{0, 0})}, {2, "Radius", {TypeFloat, 0}, Value(10.0)}},
         ellipsePath(0, 0, 10, 10),
         unimportant},
        {ShapeEllipse().prototypePatch(),
         "Oval",
         {{1, "Position", {TypeVec2, 0}, Value(FloatVec2{0, 0})}, {2, "Size", {TypeVec2, 0}, Value(FloatVec2{20, 20})}},
         ellipsePath(0, 0, 10, 10),
         libraryInfo({"circle", "ellipse"}, {}, {kEditorDataLibraryInfoTagUnimportant})},
        {ShapeTriangle().prototypePatch(),
         "Triangle",
         {{1, "First Point", {TypeVec2, 0}, Value(FloatVec2{0, 0})},
          {2, "Second Point", {TypeVec2, 0}, Value(FloatVec2{0, -100})},
          {3, "Third Point", {TypeVec2, 0}, Value(FloatVec2{100, 0})}},
         kTriangle,
         unimportant},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.record.name, row.name);
        expectPorts(row.record.inputs, row.inputs);
        ASSERT_EQ(row.record.outputs.size(), 1u);
        const Port& shape = row.record.outputs[0];
        EXPECT_EQ(shape.tag, 100u);
        EXPECT_EQ(shape.name, "Shape");
        EXPECT_EQ(shape.typeInfo, (TypeInfo{TypePath, 0}));
        EXPECT_TRUE(closeTo(shape.defaultValue, row.shape));
        EXPECT_EQ(row.record.editorData, row.editorData);
    }

    const Patch join = ShapeUnion().prototypePatch();
    EXPECT_EQ(join.name, "Union");
    const Value empty(Path::EmptyPath());
    expectPorts(join.inputs, {{0, "", {TypePath, 0}, empty}, {0, "", {TypePath, 0}, empty}});
    expectPorts(join.outputs, {{100, "Shape", {TypePath, 0}, empty}});
    PatchEditorData counts;
    counts.inputCount = {2, 32};
    EXPECT_EQ(join.editorData, static_cast<Unstructured::Map>(counts));
}

TEST(ShapePatches, DefaultsEvaluateToTheWorkedPaths) {
    EXPECT_TRUE(closeTo(shapeOf<ShapeRoundRect>({}), kDefaultRoundRect));
    EXPECT_TRUE(closeTo(shapeOf<ShapeCircle>({}), ellipsePath(0, 0, 10, 10)));
    EXPECT_TRUE(closeTo(shapeOf<ShapeEllipse>({}), ellipsePath(0, 0, 10, 10)));
    EXPECT_TRUE(closeTo(shapeOf<ShapeTriangle>({}), kTriangle));
    EXPECT_TRUE(identical(shapeOf<ShapeUnion>({}), Value(Path())));
    // The circle's first curve, exactly as its four-curve construction gives it.
    EXPECT_TRUE(closeTo(shapeOf<ShapeCircle>({}),
                        pathOf({{'M', {{10, 0}}},
                                {'C', {{10, 5.52284749}, {5.52284749, 10}, {0, 10}}},
                                {'C', {{-5.52284749, 10}, {-10, 5.52284749}, {-10, 0}}},
                                {'C', {{-10, -5.52284749}, {-5.52284749, -10}, {0, -10}}},
                                {'C', {{5.52284749, -10}, {10, -5.52284749}, {10, 0}}},
                                {'Z', {}}})));
}

struct RoundRectRow {
    const char* what;
    FloatVec2 position;
    FloatVec2 size;
    double radius;
    double used; // the radius the outline is built with
};

TEST(ShapeRoundRect, TheRadiusIsCappedAtHalfTheShorterSideButNeverRaised) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RoundRectRow rows[] = {
        {"capped by the height", {0, 0}, {100, 40}, 30, 20},
        {"sharp corners", {0, 0}, {100, 100}, 0, 0},
        {"negative radius kept", {0, 0}, {100, 100}, -5, -5},
        {"negative width limits", {0, 0}, {-100, 100}, 10, -50},
        {"NaN takes the limit", {0, 0}, {100, 40}, nan, 20},
        {"offset position is the corner", {5, 7}, {30, 60}, 4, 4},
        {"empty size", {3, 4}, {0, 0}, 10, 0},
    };
    for (const RoundRectRow& row : rows) {
        SCOPED_TRACE(row.what);
        const Value shape = shapeOf<ShapeRoundRect>({Value(row.position), Value(row.size), Value(row.radius)});
        EXPECT_TRUE(closeTo(shape, roundRectPath(row.position.x, row.position.y, row.size.x, row.size.y, row.used)));
    }
    // The short sides' lines of zero length stay.
    const Path capped = static_cast<Path>(shapeOf<ShapeRoundRect>({Value(FloatVec2{0, 0}), Value(FloatVec2{100, 40}), Value(30.0)}));
    ASSERT_EQ(capped.elements.size(), 10u);
    EXPECT_EQ(capped.elements[2].points[2], (FloatVec2{100, 20}));
    EXPECT_EQ(capped.elements[3].points[0], (FloatVec2{100, 20}));
}

TEST(ShapeCircleAndOval, PositionIsTheCentreAndSizeTheWholeExtent) {
    EXPECT_TRUE(closeTo(shapeOf<ShapeEllipse>({Value(FloatVec2{5, 5}), Value(FloatVec2{20, 10})}),
                        ellipsePath(5, 5, 10, 5)));
    const Path oval = static_cast<Path>(shapeOf<ShapeEllipse>({Value(FloatVec2{5, 5}), Value(FloatVec2{20, 10})}));
    EXPECT_NEAR(oval.elements[1].points[0].y, 7.761423745, 1e-9);
    EXPECT_NEAR(oval.elements[1].points[1].x, 10.52284749, 1e-9);

    // A negative radius mirrors the circle through its centre.
    EXPECT_TRUE(closeTo(shapeOf<ShapeCircle>({Value(FloatVec2{1, 2}), Value(-3.0)}), ellipsePath(1, 2, -3, -3)));
    const Path mirrored = static_cast<Path>(shapeOf<ShapeCircle>({Value(FloatVec2{1, 2}), Value(-3.0)}));
    EXPECT_EQ(mirrored.elements[0].points[0], (FloatVec2{-2, 2}));
    // A radius of 0 puts every point on the centre.
    EXPECT_TRUE(closeTo(shapeOf<ShapeCircle>({Value(FloatVec2{4, 4}), Value(0.0)}), ellipsePath(4, 4, 0, 0)));
}

TEST(ShapePatches, InputsOfOtherKindsAreReadLeniently) {
    // A number fills both components; a text reads as the number it spells, else 1.
    EXPECT_TRUE(closeTo(shapeOf<ShapeCircle>({Value(5.0), Value("12")}), ellipsePath(5, 5, 12, 12)));
    EXPECT_TRUE(closeTo(shapeOf<ShapeCircle>({Value(5LL), Value("twelve")}), ellipsePath(5, 5, 1, 1)));
    EXPECT_TRUE(closeTo(shapeOf<ShapeCircle>({Value(true), Value(FloatVec3{2, 9, 9})}), ellipsePath(1, 1, 2, 2)));
    EXPECT_TRUE(closeTo(shapeOf<ShapeEllipse>({Value("7"), Value(FloatVec4{6, 8, 1, 1})}), ellipsePath(0, 0, 3, 4)));
    // Three equal points still make four elements.
    EXPECT_TRUE(closeTo(shapeOf<ShapeTriangle>({Value(FloatVec2{1, 1}), Value(FloatVec2{1, 1}), Value(FloatVec2{1, 1})}),
                        pathOf({{'M', {{1, 1}}}, {'L', {{1, 1}}}, {'L', {{1, 1}}}, {'Z', {}}})));
}

TEST(ShapeUnion, JoinsItsInputsInOrderAndSkipsWhatIsNoPath) {
    const Value circle(ellipsePath(0, 0, 10, 10));
    const Value triangle(kTriangle);
    Path both = ellipsePath(0, 0, 10, 10);
    both.elements.insert(both.elements.end(), kTriangle.elements.begin(), kTriangle.elements.end());
    Path swapped = kTriangle;
    swapped.elements.insert(swapped.elements.end(), both.elements.begin(), both.elements.begin() + 6);

    EXPECT_TRUE(closeTo(shapeOf<ShapeUnion>({circle, triangle}), both));
    EXPECT_TRUE(closeTo(shapeOf<ShapeUnion>({triangle, circle}), swapped));
    EXPECT_TRUE(closeTo(shapeOf<ShapeUnion>({Value(5.0), triangle}), kTriangle));

    // Any number of inputs, told apart by position only.
    std::vector<Value> many(40, triangle);
    const Patch forty = testing::withInputCount(ShapeUnion().prototypePatch(), 40);
    const Value joined = evaluateOnce(std::make_unique<ShapeUnion>(), forty, many).at(0);
    EXPECT_EQ(static_cast<Path>(joined).elements.size(), 160u);
    const Patch one = testing::withInputCount(ShapeUnion().prototypePatch(), 1);
    EXPECT_TRUE(closeTo(evaluateOnce(std::make_unique<ShapeUnion>(), one, {triangle}).at(0), kTriangle));
}

TEST(ShapePatches, LoopsGiveOnePathPerSlice) {
    PatchHarness harness;
    harness.registerKind(BuiltinShapeCircle, std::make_unique<ShapeCircle>());
    harness.registerKind(BuiltinShapeUnion, std::make_unique<ShapeUnion>());
    const std::size_t circle = harness.place(BuiltinShapeCircle, ShapeCircle().prototypePatch());
    const std::size_t join = harness.place(BuiltinShapeUnion, ShapeUnion().prototypePatch());
    harness.connect(circle, 0, join, 0); // before the first set, which builds the graph
    harness.setLoop(0, {Value(FloatVec2{0, 0}), Value(FloatVec2{10, 0}), Value(FloatVec2{20, 0})}, circle);
    harness.set(1, Value(kTriangle), join);
    harness.frame();
    ASSERT_EQ(harness.outputLoop(0, join).size(), 3u);
    for (std::size_t slice = 0; slice < 3; ++slice) {
        Path expected = ellipsePath(10.0 * slice, 0, 10, 10);
        expected.elements.insert(expected.elements.end(), kTriangle.elements.begin(), kTriangle.elements.end());
        EXPECT_TRUE(closeTo(harness.output(0, join, slice), expected)) << "slice " << slice;
    }
    // An empty loop on a circle input reads as 0.
    harness.setLoop(1, {}, circle);
    harness.frame();
    EXPECT_TRUE(closeTo(harness.output(0, circle, 1), ellipsePath(10, 0, 0, 0)));
}

} // namespace
} // namespace kelvo::engine
