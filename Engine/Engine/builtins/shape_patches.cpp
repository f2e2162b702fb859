#include "Engine/builtins/shape_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/path.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

FloatVec2 readPoint(const PatchPrototype::State& state, std::uint64_t tag) {
    return static_cast<FloatVec2>(state.read(tag));
}

double readNumber(const PatchPrototype::State& state, std::uint64_t tag) {
    return static_cast<double>(state.read(tag));
}

Port pointPort(std::uint64_t tag, std::string name, FloatVec2 value) {
    return prototypePort(tag, std::move(name), TypeVec2, SubtypeNone, Value(value));
}

// The outline kinds' record: the "Shape" output defaults to the path their defaults give.
Patch outlineRecord(std::string name, std::vector<Port> inputs, const Path& defaultShape,
                    std::vector<std::string> aliases = {}) {
    return prototypeRecord(std::move(name), std::move(inputs),
                           {prototypePort(kShapeOutputTag, "Shape", TypePath, SubtypeNone, Value(defaultShape))},
                           libraryEditorData(std::move(aliases), {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace

// ---- Rounded Rectangle

void ShapeRoundRect::evaluate(State& state) {
    const Path path = PathBuilder()
                          .roundRect(readPoint(state, kShapePositionTag), readPoint(state, kShapeRoundRectSizeTag),
                                     readNumber(state, kShapeRoundRectRadiusTag))
                          .build();
    state.write(kShapeOutputTag, Value(path));
}

Patch ShapeRoundRect::prototypePatch() {
    return outlineRecord("Rounded Rectangle",
                         {pointPort(kShapePositionTag, "Position", {0.0, 0.0}),
                          pointPort(kShapeRoundRectSizeTag, "Size", {100.0, 100.0}),
                          prototypePort(kShapeRoundRectRadiusTag, "Radius", TypeFloat, SubtypeNone, Value(10.0))},
                         PathBuilder().roundRect({0.0, 0.0}, {100.0, 100.0}, 10.0).build());
}

// ---- Circle

void ShapeCircle::evaluate(State& state) {
    const Path path =
        PathBuilder().circle(readPoint(state, kShapePositionTag), readNumber(state, kShapeCircleRadiusTag)).build();
    state.write(kShapeOutputTag, Value(path));
}

Patch ShapeCircle::prototypePatch() {
    return outlineRecord("Circle",
                         {pointPort(kShapePositionTag, "Position", {0.0, 0.0}),
                          prototypePort(kShapeCircleRadiusTag, "Radius", TypeFloat, SubtypeNone, Value(10.0))},
                         PathBuilder().circle({0.0, 0.0}, 10.0).build());
}

// ---- Oval

void ShapeEllipse::evaluate(State& state) {
    const FloatVec2 size = readPoint(state, kShapeEllipseSizeTag);
    const Path path =
        PathBuilder().ellipse(readPoint(state, kShapePositionTag), {size.x * 0.5, size.y * 0.5}).build();
    state.write(kShapeOutputTag, Value(path));
}

Patch ShapeEllipse::prototypePatch() {
    return outlineRecord("Oval",
                         {pointPort(kShapePositionTag, "Position", {0.0, 0.0}),
                          pointPort(kShapeEllipseSizeTag, "Size", {20.0, 20.0})},
                         PathBuilder().ellipse({0.0, 0.0}, {10.0, 10.0}).build(), {"circle", "ellipse"});
}

// ---- Triangle

void ShapeTriangle::evaluate(State& state) {
    const Path path = PathBuilder()
                          .moveTo(readPoint(state, kShapeTriangleFirstTag))
                          .lineTo(readPoint(state, kShapeTriangleFirstTag + 1))
                          .lineTo(readPoint(state, kShapeTriangleFirstTag + 2))
                          .close()
                          .build();
    state.write(kShapeOutputTag, Value(path));
}

Patch ShapeTriangle::prototypePatch() {
    const FloatVec2 first{0.0, 0.0};
    const FloatVec2 second{0.0, -100.0};
    const FloatVec2 third{100.0, 0.0};
    return outlineRecord("Triangle",
                         {pointPort(kShapeTriangleFirstTag, "First Point", first),
                          pointPort(kShapeTriangleFirstTag + 1, "Second Point", second),
                          pointPort(kShapeTriangleFirstTag + 2, "Third Point", third)},
                         PathBuilder().moveTo(first).lineTo(second).lineTo(third).close().build());
}

// ---- Union

void ShapeUnion::evaluate(State& state) {
    PathBuilder builder;
    for (const EvalPort& input : state.patch.inputs) {
        const Value value = state.read(input);
        if (value.type() == TypePath) {
            builder.append(static_cast<Path>(value));
        }
    }
    state.write(kShapeOutputTag, Value(builder.build()));
}

Patch ShapeUnion::prototypePatch() {
    const auto input = [] { return prototypePort(0, "", TypePath, SubtypeNone, Value(Path::EmptyPath())); };
    PatchEditorData editorData;
    editorData.inputCount = {2, 32};
    return prototypeRecord("Union", {input(), input()},
                           {prototypePort(kShapeOutputTag, "Shape", TypePath, SubtypeNone, Value(Path::EmptyPath()))},
                           static_cast<Unstructured::Map>(editorData));
}

} // namespace kelvo::engine
