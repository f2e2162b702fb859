#include "Base/path.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kelvo::engine {

// Readable failure messages; internal linkage so other test files may print these types their own way.
static void PrintTo(const PathElement& element, std::ostream* out) {
    *out << pathInstructionToString(element.instruction);
    for (const FloatVec2& point : element.points) {
        *out << " (" << point.x << ", " << point.y << ")";
    }
}

} // namespace kelvo::engine

namespace {

using kelvo::engine::FloatVec2;
using kelvo::engine::Path;
using kelvo::engine::PathBuilder;
using kelvo::engine::PathElement;
using kelvo::engine::PathInstruction;
using kelvo::engine::pathInstructionToString;
using kelvo::engine::stringToPathInstruction;

constexpr double K = 0.552284749;
constexpr double L = 0.447715251;
constexpr double kPathNaN = std::numeric_limits<double>::quiet_NaN();

PathElement moveTo(FloatVec2 p) {
    return {PathInstruction::MoveTo, {p}};
}
PathElement lineTo(FloatVec2 p) {
    return {PathInstruction::LineTo, {p}};
}
PathElement curveTo(FloatVec2 c1, FloatVec2 c2, FloatVec2 end) {
    return {PathInstruction::CurveTo, {c1, c2, end}};
}
PathElement close() {
    return {PathInstruction::Close, {}};
}

// Exact comparison, element by element, so a failure names the element that differs.
void expectElements(const std::vector<PathElement>& actual, const std::vector<PathElement>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "element " << i;
    }
}

TEST(PathInstruction, NamesConvertBothWays) {
    const std::vector<std::pair<PathInstruction, std::string>> names = {
        {PathInstruction::MoveTo, "moveTo"},   {PathInstruction::LineTo, "lineTo"},
        {PathInstruction::CurveTo, "curveTo"}, {PathInstruction::QuadCurveTo, "quadCurveTo"},
        {PathInstruction::Close, "close"},
    };
    for (std::size_t number = 0; number < names.size(); ++number) {
        const auto& [instruction, name] = names[number];
        EXPECT_EQ(static_cast<std::size_t>(instruction), number);
        EXPECT_EQ(pathInstructionToString(instruction), name);
        EXPECT_EQ(stringToPathInstruction(name), instruction);
    }
}

TEST(PathInstruction, UnknownNamesAndNumbers) {
    for (const std::string& text : std::vector<std::string>{"LineTo", "lineTo ", " lineTo", "", "move",
                                                            "close\n", std::string("close\0", 6)}) {
        EXPECT_EQ(stringToPathInstruction(text), std::nullopt) << '"' << text << '"';
    }
    EXPECT_EQ(pathInstructionToString(static_cast<PathInstruction>(5)), "");
    EXPECT_EQ(pathInstructionToString(static_cast<PathInstruction>(255)), "");
}

TEST(Path, Equality) {
    struct Row {
        const char* name;
        Path a;
        Path b;
        bool equal;
    };
    const Row rows[] = {
        {"two empty paths", Path{}, Path{}, true},
        {"NaN coordinate against itself", Path{{moveTo({kPathNaN, 0})}}, Path{{moveTo({kPathNaN, 0})}}, false},
        {"zeros of different sign", Path{{moveTo({0.0, -0.0})}}, Path{{moveTo({-0.0, 0.0})}}, true},
        {"one point against the same point twice", Path{{moveTo({1, 2})}},
         Path{{PathElement{PathInstruction::MoveTo, {{1, 2}, {1, 2}}}}}, false},
        {"different instruction", Path{{moveTo({1, 2})}}, Path{{lineTo({1, 2})}}, false},
        {"different y", Path{{moveTo({1, 2})}}, Path{{moveTo({1, 3})}}, false},
        {"prefix", Path{{moveTo({1, 2}), close()}}, Path{{moveTo({1, 2})}}, false},
        {"same elements", Path{{moveTo({1, 2}), lineTo({3, 4}), close()}},
         Path{{moveTo({1, 2}), lineTo({3, 4}), close()}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        EXPECT_EQ(row.a != row.b, !row.equal);
    }
}

TEST(Path, EmptyPathIsOneSharedEmptyPath) {
    const auto first = Path::EmptyPath();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->elements.empty());
    EXPECT_EQ(first, Path::EmptyPath());
}

TEST(PathBuilder, PrimitiveCommandsAppendTheirPointsAndMoveTheCurrentPoint) {
    PathBuilder builder;
    builder.moveTo({1, 2}).lineTo({3, 4}).quadCurveTo({5, 6}, {7, 8});
    EXPECT_EQ(builder.currentPoint, (FloatVec2{7, 8}));
    builder.curveTo({9, 10}, {11, 12}, {13, 14}).close();
    EXPECT_EQ(builder.currentPoint, (FloatVec2{13, 14}));
    expectElements(builder.build().elements, {moveTo({1, 2}), lineTo({3, 4}),
                                              PathElement{PathInstruction::QuadCurveTo, {{5, 6}, {7, 8}}},
                                              curveTo({9, 10}, {11, 12}, {13, 14}), close()});
}

TEST(PathBuilder, ArcToComputesControlPointsFromTheCurrentPoint) {
    PathBuilder vertical;
    vertical.moveTo({1, 2}).arcTo({5, 10}, true);
    expectElements(vertical.elements, {moveTo({1, 2}), curveTo({1, 2 + K * 8}, {1 + L * 4, 2 + 8}, {5, 10})});
    EXPECT_EQ(vertical.currentPoint, (FloatVec2{5, 10}));

    PathBuilder horizontal;
    horizontal.moveTo({1, 2}).arcTo({5, 10}, false);
    expectElements(horizontal.elements,
                   {moveTo({1, 2}), curveTo({1 + K * 4, 2}, {1 + 4, 2 + L * 8}, {5, 10})});
}

TEST(PathBuilder, UnitCircle) {
    PathBuilder builder;
    builder.circle({0, 0}, 1);
    expectElements(builder.elements, {
                                         moveTo({1, 0}),
                                         curveTo({1, K}, {1 - L, 1}, {0, 1}),
                                         curveTo({-K, 1}, {-1, 1 - L}, {-1, 0}),
                                         curveTo({-1, -K}, {-1 + L, -1}, {0, -1}),
                                         curveTo({K, -1}, {1, -1 + L}, {1, 0}),
                                         close(),
                                     });
    EXPECT_EQ(builder.currentPoint, (FloatVec2{1, 0}));
}

TEST(PathBuilder, CircleIsEllipseWithEqualRadii) {
    PathBuilder circle;
    circle.circle({10, -20}, 2.5);
    PathBuilder ellipse;
    ellipse.ellipse({10, -20}, {2.5, 2.5});
    EXPECT_EQ(circle.build(), ellipse.build());
}

TEST(PathBuilder, EllipseUsesEachRadiusOnItsAxis) {
    PathBuilder builder;
    builder.ellipse({10, 20}, {4, 2});
    expectElements(builder.elements, {
                                         moveTo({14, 20}),
                                         curveTo({14, 20 + K * 2}, {14 + L * -4, 20 + 2}, {10, 22}),
                                         curveTo({10 + K * -4, 22}, {10 + -4, 22 + L * -2}, {6, 20}),
                                         curveTo({6, 20 + K * -2}, {6 + L * 4, 20 + -2}, {10, 18}),
                                         curveTo({10 + K * 4, 18}, {10 + 4, 18 + L * 2}, {14, 20}),
                                         close(),
                                     });
}

TEST(PathBuilder, DegenerateEllipsesKeepSixElements) {
    for (const FloatVec2 radii : {FloatVec2{0, 0}, FloatVec2{-3, 2}, FloatVec2{kPathNaN, 1}}) {
        PathBuilder builder;
        builder.ellipse({1, 1}, radii);
        EXPECT_EQ(builder.elements.size(), 6u);
    }
}

TEST(PathBuilder, RoundRectPoints) {
    // Size (100, 40) caps the radius 50 at 20, which leaves the vertical sides at zero length.
    PathBuilder builder;
    builder.roundRect({10, 20}, {100, 40}, 50);
    expectElements(builder.elements, {
                                         moveTo({30, 20}),
                                         lineTo({90, 20}),
                                         curveTo({90 + K * 20, 20}, {90 + 20, 20 + L * 20}, {110, 40}),
                                         lineTo({110, 40}),
                                         curveTo({110, 40 + K * 20}, {110 + L * -20, 40 + 20}, {90, 60}),
                                         lineTo({30, 60}),
                                         curveTo({30 + K * -20, 60}, {30 + -20, 60 + L * -20}, {10, 40}),
                                         lineTo({10, 40}),
                                         curveTo({10, 40 + K * -20}, {10 + L * 20, 40 + -20}, {30, 20}),
                                         close(),
                                     });
    EXPECT_EQ(builder.currentPoint, (FloatVec2{30, 20}));
}

TEST(PathBuilder, RoundRectRadiusIsCappedButNotFloored) {
    struct Row {
        const char* name;
        FloatVec2 size;
        double radius;
        double used;
    };
    const Row rows[] = {
        {"wide", {100, 40}, 50, 20},   {"tall", {40, 100}, 50, 20},        {"negative", {100, 40}, -5, -5},
        {"NaN", {100, 40}, kPathNaN, 20},   {"zero", {100, 40}, 0, 0},          {"within", {100, 40}, 7, 7},
        {"square", {30, 30}, 100, 15}, {"exactly half", {30, 40}, 15, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathBuilder builder;
        builder.roundRect({0, 0}, row.size, row.radius);
        ASSERT_EQ(builder.elements.size(), 10u);
        EXPECT_EQ(builder.elements[0], moveTo({row.used, 0}));
        EXPECT_EQ(builder.elements[1], lineTo({row.size.x - row.used, 0}));
        EXPECT_EQ(builder.elements[9], close());
    }
}

TEST(PathBuilder, RoundRectWithZeroRadiusHasCornersOfCoincidentPoints) {
    PathBuilder builder;
    builder.roundRect({0, 0}, {10, 10}, 0);
    ASSERT_EQ(builder.elements.size(), 10u);
    EXPECT_EQ(builder.elements[2], curveTo({10, 0}, {10, 0}, {10, 0}));
}

TEST(PathBuilder, HexaRectPoints) {
    PathBuilder builder;
    builder.hexaRect({0, 0}, {10, 10}, 2);
    expectElements(builder.elements,
                   {moveTo({2, 0}), lineTo({8, 0}), lineTo({10, 2}), lineTo({10, 8}), lineTo({8, 10}),
                    lineTo({2, 10}), lineTo({0, 8}), lineTo({0, 2}), close()});
    EXPECT_EQ(builder.currentPoint, (FloatVec2{0, 2}));

    PathBuilder offset;
    offset.hexaRect({5, 1}, {4, 2}, 3); // the inset is not clamped
    expectElements(offset.elements,
                   {moveTo({8, 1}), lineTo({6, 1}), lineTo({9, 4}), lineTo({9, 0}), lineTo({6, 3}),
                    lineTo({8, 3}), lineTo({5, 0}), lineTo({5, 4}), close()});
}

TEST(PathBuilder, AppendCopiesElementsAndKeepsTheCurrentPoint) {
    Path other;
    other.elements = {moveTo({100, 100}), lineTo({200, 200})};

    PathBuilder builder;
    builder.moveTo({0, 0}).append(Path{}).append(other).arcTo({2, 4}, true);
    EXPECT_EQ(builder.currentPoint, (FloatVec2{2, 4}));
    expectElements(builder.elements, {moveTo({0, 0}), moveTo({100, 100}), lineTo({200, 200}),
                                      curveTo({0, K * 4}, {L * 2, 4}, {2, 4})});

    PathBuilder unchanged;
    unchanged.moveTo({1, 1});
    unchanged.append(Path{});
    expectElements(unchanged.elements, {moveTo({1, 1})});
}

TEST(PathBuilder, BuildCopiesAndBuildingMayContinue) {
    PathBuilder builder;
    builder.circle({0, 0}, 1);
    const Path first = builder.build();
    EXPECT_EQ(first, builder.build());
    builder.lineTo({5, 5});
    EXPECT_EQ(first.elements.size(), 6u);
    EXPECT_EQ(builder.build().elements.size(), 7u);
}

} // namespace
