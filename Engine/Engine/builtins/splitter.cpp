#include "Engine/builtins/splitter.h"

#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

// ---- Conversion

template <Type T, std::uint8_t S>
requires(SplitterPatch::evaluates(T, S) && !SplitterPatch::is_id(T, S)) Value copyValueCasting(Value value) {
    if constexpr (T == TypeFloat) {
        return Value(static_cast<double>(value));
    } else if constexpr (T == TypeVec2) {
        return Value(static_cast<FloatVec2>(value));
    } else if constexpr (T == TypeVec3) {
        return Value(static_cast<FloatVec3>(value));
    } else if constexpr (T == TypeVec4) {
        return Value(static_cast<FloatVec4>(value));
    } else if constexpr (T == TypeMat4) {
        if (value.asFloatMat4() != nullptr) {
            return value;
        }
        // Shared rather than allocated per slice.
        static const Value identity(FloatMat4Identity);
        return identity;
    } else if constexpr (T == TypeBoolean) {
        return Value(static_cast<bool>(value));
    } else if constexpr (T == TypeInt) {
        return Value(static_cast<long long>(value));
    } else if constexpr (T == TypeString) {
        // A string's display text is itself: keep the shared text instead of copying it.
        if (value.type() == TypeString) {
            return value;
        }
        return Value(static_cast<std::string>(value));
    } else if constexpr (T == TypeUnstructured) {
        // Likewise a tree's tree form is the tree.
        if (value.type() == TypeUnstructured) {
            return value;
        }
        return Value(Unstructured(value));
    } else {
        static_assert(T == TypeFloat, "no conversion for this Type");
    }
}

template <Type T, std::uint8_t S>
requires(SplitterPatch::evaluates(T, S) && SplitterPatch::is_id(T, S)) Value copyValueCasting(Value) {
    return Value();
}

// ---- Evaluation

template <Type T, std::uint8_t S> void SplitterPatch::evaluateType(State& state) requires(evaluates(T, S)) {
    Value value = state.read(kSplitterInputTag);
    const Type held = value.type();
    if (typeIsResource(held) || held == TypePath) {
        state.write(kSplitterOutputTag, value);
        return;
    }
    state.write(kSplitterOutputTag, copyValueCasting<T, S>(std::move(value)));
}

template class PatchMultiPrototype<SplitterPatch>;

// Every conversion, so that callers outside this file link against them.
template Value copyValueCasting<TypeFloat, SubtypeNone>(Value);
template Value copyValueCasting<TypeVec2, SubtypeNone>(Value);
template Value copyValueCasting<TypeVec3, SubtypeNone>(Value);
template Value copyValueCasting<TypeVec4, SubtypeNone>(Value);
template Value copyValueCasting<TypeVec4, SubtypeColor>(Value);
template Value copyValueCasting<TypeMat4, SubtypeNone>(Value);
template Value copyValueCasting<TypeBoolean, SubtypeNone>(Value);
template Value copyValueCasting<TypeBoolean, SubtypePulse>(Value);
template Value copyValueCasting<TypeInt, SubtypeNone>(Value);
template Value copyValueCasting<TypeImage, SubtypeNone>(Value);
template Value copyValueCasting<TypeVideo, SubtypeNone>(Value);
template Value copyValueCasting<TypeSound, SubtypeNone>(Value);
template Value copyValueCasting<TypePath, SubtypeNone>(Value);
template Value copyValueCasting<TypeString, SubtypeNone>(Value);
template Value copyValueCasting<TypeModel, SubtypeNone>(Value);
template Value copyValueCasting<TypeUnstructured, SubtypeNone>(Value);
template Value copyValueCasting<TypeUnstructured, SubtypeLayer>(Value);

// ---- Prototypes

Patch splitterFramePrototype(Type type, std::uint8_t subtype, const SplitterFrame& frame) {
    TypeInfo typeInfo;
    typeInfo.type = type;
    typeInfo.subtype = subtype;
    const Value defaultValue = Value::defaultValue(type, subtype);

    Patch patch;
    patch.prototype = frame.prototype;
    patch.name = frame.name;

    Port input;
    input.tag = kSplitterInputTag;
    input.typeInfo = typeInfo;
    input.defaultValue = defaultValue;
    input.editorData = static_cast<Unstructured::Map>(frame.input);
    patch.inputs = Array<Port>(std::vector<Port>{std::move(input)});

    Port output;
    output.tag = kSplitterOutputTag;
    output.typeInfo = std::move(typeInfo);
    output.defaultValue = defaultValue;
    output.editorData = static_cast<Unstructured::Map>(frame.output);
    patch.outputs = Array<Port>(std::vector<Port>{std::move(output)});

    patch.editorData = static_cast<Unstructured::Map>(frame.patchEditorData);
    patch.connections = Array<Connection>();
    patch.subpatches = Array<Patch>();
    return patch;
}

Patch SplitterPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    SplitterFrame frame;
    frame.name = "Splitter";
    frame.output.hiddenValue = true;
    frame.patchEditorData.libraryInfo.hotkeys = {"s"};
    frame.patchEditorData.libraryInfo.tags = {kEditorDataLibraryInfoTagImportant};
    return splitterFramePrototype(type, subtype, frame);
}

} // namespace kelvo::engine
