// Two distinct values of each pair a typed kind can evaluate (kEvaluationPairs), for the tests of kinds
// that pass values on unchanged: a test routes one and the other and checks which arrives, bit for bit.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/path.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <string>
#include <vector>

namespace kelvo::engine::testing {

struct TypedSample {
    TypePair pair;
    std::string name;
    Value first;
    Value second;
};

inline std::vector<TypedSample> typedSamples() {
    FloatMat4 scale = FloatMat4Identity;
    scale.m[0][0] = 2.0;
    const Value layer(Unstructured(Unstructured::Map{{"layer", Unstructured(7LL)}}));
    return {
        {{TypeFloat, SubtypeNone}, "float", Value(1.5), Value(-2.0)},
        {{TypeVec2, SubtypeNone}, "vec2", Value(FloatVec2{1, 2}), Value(FloatVec2{3, 4})},
        {{TypeVec3, SubtypeNone}, "vec3", Value(FloatVec3{1, 2, 3}), Value(FloatVec3{4, 5, 6})},
        {{TypeVec4, SubtypeNone}, "vec4", Value(FloatVec4{1, 2, 3, 4}), Value(FloatVec4{5, 6, 7, 8})},
        {{TypeVec4, SubtypeColor}, "colour", Value(FloatVec4{1, 0, 0, 1}), Value(FloatVec4{0, 0, 1, 0.5})},
        {{TypeMat4, SubtypeNone}, "mat4", Value(FloatMat4Identity), Value(scale)},
        {{TypeBoolean, SubtypeNone}, "boolean", Value(false), Value(true)},
        {{TypeBoolean, SubtypePulse}, "pulse", Value(true), Value(false)},
        {{TypeInt, SubtypeNone}, "int", Value(3LL), Value(-9LL)},
        {{TypeImage, SubtypeNone}, "image", Value(11, TypeImage), Value(12, TypeImage)},
        {{TypeVideo, SubtypeNone}, "video", Value(21, TypeVideo), Value(22, TypeVideo)},
        {{TypeSound, SubtypeNone}, "sound", Value(31, TypeSound), Value(32, TypeSound)},
        {{TypePath, SubtypeNone},
         "path",
         Value(Path{}),
         Value(PathBuilder().moveTo({0, 0}).lineTo({5, 5}).build())},
        {{TypeString, SubtypeNone}, "string", Value("a"), Value("b")},
        {{TypeModel, SubtypeNone}, "model", Value(41, TypeModel), Value(42, TypeModel)},
        {{TypeUnstructured, SubtypeNone},
         "unstructured",
         Value(Unstructured()),
         Value(Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured("x")}))},
        {{TypeUnstructured, SubtypeLayer}, "layer", Value(Unstructured()), layer},
    };
}

} // namespace kelvo::engine::testing
