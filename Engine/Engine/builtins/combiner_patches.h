// The two layer property combiners, both named "Layer Property Combiner" under one prototype identifier:
// in canvas documents the editor chains one per canvas state in front of a layer input, and drives each
// by its port tags alone (1 Progress, 2 start, 3 Value, 4 Type; output 100), never by builtin id.
//
// CombinerPatch (Builtin 4018) blends the numeric types: float, vec2, vec3, vec4, colour and int. Mode "="
// (Type 0, and any number but 1) moves the start towards the value, s + (v - s) * p; mode "+" (Type 1)
// adds the scaled value, s + v * p. Every step is a double operation of its own, per component, alpha
// included; the progress is used as read, so it extrapolates outside 0 to 1. An int blend takes v - s in
// wrapping 64-bit arithmetic, blends in double and truncates toward zero; a sum no 64-bit integer holds
// (a NaN progress included) gives the most negative integer.
//
// CombinerBasicPatch (Builtin 4019) serves what cannot be blended (mat4, boolean, int, media, path,
// string, model, unstructured and layer) and switches instead: it passes its start on while the progress
// is below 0.5 (NaN included) and its value from 0.5 on, unconverted. Its prototypes have no Type input
// and call the start "Start". Model has an evaluation but, like every typed kind, no prototype.
//
// Both are stateless and keep the default evaluation rules. Which one evaluates a patch follows from its
// builtin id, so an int combiner of 4018 blends while one of 4019 switches. Only the port's Type chooses
// the variant for float, vec2, vec3 and int: the editor gives a combiner the whole TypeInfo of the layer
// input it drives (a rotation, a size, an enumeration...). Other vec4, boolean and unstructured subtypes
// select nothing, and then nothing is written.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>

namespace kelvo::engine {

inline constexpr std::uint64_t kCombinerProgressTag = 1;
inline constexpr std::uint64_t kCombinerStartTag = 2;
inline constexpr std::uint64_t kCombinerValueTag = 3;
inline constexpr std::uint64_t kCombinerTypeTag = 4; // CombinerPatch only
inline constexpr std::uint64_t kCombinerOutputTag = 100;

class CombinerPatch final : public PatchMultiPrototype<CombinerPatch> {
  public:
    // float, vec2, vec3, vec4, colour and int.
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        switch (type) {
        case TypeFloat:
        case TypeVec2:
        case TypeVec3:
        case TypeInt:
            return subtype == SubtypeNone;
        case TypeVec4:
            return subtype == SubtypeNone || subtype == SubtypeColor;
        default:
            return false;
        }
    }

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(supports(T, S));

    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class CombinerBasicPatch final : public PatchMultiPrototype<CombinerBasicPatch> {
  public:
    // mat4, boolean, int, image, video, sound, path, string, unstructured and layer.
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        switch (type) {
        case TypeMat4:
        case TypeBoolean:
        case TypeInt:
        case TypeImage:
        case TypeVideo:
        case TypeSound:
        case TypePath:
        case TypeString:
            return subtype == SubtypeNone;
        case TypeUnstructured:
            return subtype == SubtypeNone || subtype == SubtypeLayer;
        default:
            return false;
        }
    }
    // Those and model.
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    // Every pair switches alike: the type only decides whether anything runs.
    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        switchSlice(state);
    }

    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void switchSlice(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in combiner_patches.cpp.
extern template class PatchMultiPrototype<CombinerPatch>;
extern template class PatchMultiPrototype<CombinerBasicPatch>;

} // namespace kelvo::engine
