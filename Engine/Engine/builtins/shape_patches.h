// The shape kinds: each writes a vector path to its "Shape" output (tag 100) for shape layers to draw.
// ShapeRoundRect ("Rounded Rectangle", Builtin 6000), ShapeCircle ("Circle", 6002), ShapeTriangle
// ("Triangle", 6003) and ShapeEllipse ("Oval", 6004) build one closed outline from their inputs with the
// PathBuilder's shapes; ShapeUnion ("Union", 6101) joins the paths on all its inputs, in input order, into
// one path (a concatenation: no geometric union, nothing inserted between the runs).
//
// Inputs are read leniently (a number fills both components of a point, a non-path gives no elements)
// and used as they come: no radius is raised to 0 and no size made positive. None keeps memory; each
// evaluation builds a new path. No id is registered for 6001 or 6100.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kShapeOutputTag = 100;
inline constexpr std::uint64_t kShapePositionTag = 1; // rounded rectangle, circle, oval
inline constexpr std::uint64_t kShapeRoundRectSizeTag = 2;
inline constexpr std::uint64_t kShapeRoundRectRadiusTag = 3;
inline constexpr std::uint64_t kShapeCircleRadiusTag = 2;
inline constexpr std::uint64_t kShapeEllipseSizeTag = 2;
inline constexpr std::uint64_t kShapeTriangleFirstTag = 1; // then 2 and 3

// Position is the corner with the smallest coordinates; the radius is capped at half the shorter side.
class ShapeRoundRect final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

// Position is the centre.
class ShapeCircle final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

// Position is the centre and Size the full width and height.
class ShapeEllipse final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ShapeTriangle final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

// Inputs are told apart by position (all carry tag 0); the editor offers 2 to 32 of them, the evaluation
// joins however many there are.
class ShapeUnion final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
