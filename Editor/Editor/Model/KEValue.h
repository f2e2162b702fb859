// KEValue: the editor's immutable typed value: a port's default value, a value the user typed, a value that
// came back from the engine, a bound of a port type. It holds one value of one KEValueType in a scalar slot
// (numbers, vectors, the matrix, the integer, the truth value or a media opaque) and an object slot (image,
// data blob, path, text or JSON-like tree), plus a hint subtype that only colours set.
//
// Readers are lenient: any value can be read as a number, vector, colour, matrix or identifier and each
// kind has a fixed substitute for every other. Values are shared and never change. The engine's form of a
// value, and the bytes that stand for one on the clipboard, are made in KEValue+WireDefs.cpp.

#pragma once

#include "Model/KEImage.h"
#include "Model/KEValueType.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvo::engine {
class Unstructured;
class Value;
} // namespace kelvo::engine

class KEPathModel;
class KETypeInfo;
class KEValue;
using KEPathModelRef = std::shared_ptr<const KEPathModel>;
using KEUnstructuredRef = std::shared_ptr<const kelvo::engine::Unstructured>;
using KEValueRef = std::shared_ptr<const KEValue>;

struct KEFloatVec2 {
    double x = 0.0;
    double y = 0.0;
};

struct KEFloatVec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct KEFloatVec4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

// Sixteen doubles, row after row.
struct KEFloatMat4 {
    double m[16] = {};
};

// The default matrix and the matrix reading of every value that holds none: the identity.
extern const KEFloatMat4 KEFloatMat4Identity;

// The opaque of no resource.
inline constexpr std::uint64_t KEOpaqueInvalid = 0;

// A colour as red, green, blue and alpha components; nothing is clamped.
struct KEColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
    bool operator==(const KEColor&) const = default;
};

class KEValue final {
    struct Passkey {};

  public:
    // ---- Constructors. Each gives a new value with hint 0, except valueWithColor.
    static KEValueRef valueWithFloat(double number);
    static KEValueRef valueWithFloatVec2(KEFloatVec2 vector);
    static KEValueRef valueWithFloatVec3(KEFloatVec3 vector);
    static KEValueRef valueWithFloatVec4(KEFloatVec4 vector);
    static KEValueRef valueWithFloatMat4(const KEFloatMat4& matrix);
    static KEValueRef valueWithInteger(std::int64_t integer);
    static KEValueRef valueWithBool(bool truth);
    // Media values: the engine's resource identifier and the object that shows it (either may be empty).
    static KEValueRef valueWithImage(KEImageRef image, std::uint64_t opaque);
    static KEValueRef valueWithVideoPreviewImage(KEImageRef previewImage, std::uint64_t opaque);
    static KEValueRef valueWithSoundData(KEDataRef data, std::uint64_t opaque);
    static KEValueRef valueWithModelData(KEDataRef data, std::uint64_t opaque);
    static KEValueRef valueWithPath(KEPathModelRef path);
    static KEValueRef valueWithString(std::string text);
    // A Vec4 of the colour's components with hint 4 (colour).
    static KEValueRef valueWithColor(const KEColor& color);
    // An Unstructured value without an object.
    static KEValueRef emptyUnstructured();
    // An Unstructured value holding `tree` (shared; null gives no object).
    static KEValueRef valueWithUnstructured(KEUnstructuredRef tree);
    static KEValueRef valueWithUnstructured(const kelvo::engine::Unstructured& tree);
    // The zero value of `type` (hint not consulted): 0.0, zero vectors (colours too), the identity matrix,
    // 0, false; none for Image and every later type.
    static KEValueRef defaultValueWithType(KEValueType type, KEValueSubtype hint);

    // ---- Lenient readers, defined for every stored type.
    std::int64_t integerValue() const; // floats truncate toward zero and saturate; NaN gives 0
    double floatValue() const;
    bool boolValue() const;
    KEFloatVec2 floatVec2Value() const;
    KEFloatVec3 floatVec3Value() const;
    KEFloatVec4 floatVec4Value() const;
    KEColor colorValue() const;
    KEFloatMat4 floatMat4Value() const;
    // The resource identifier of a media value; KEOpaqueInvalid for every other type.
    std::uint64_t opaqueValue() const;
    // The identifier held by an Unstructured value whose object is a number (how layer references are
    // stored); 0 for everything else.
    std::uint64_t identifierValue() const;

    // The object slot, by kind: each is null when the slot holds something else or nothing.
    KEImageRef imageValue() const;          // Image values, and the preview of Video values
    KEDataRef modelValue() const;           // Sound and Model values
    KEPathModelRef pathValue() const;       // Path values
    KEUnstructuredRef unstructured() const; // Unstructured values
    KEValueType type() const { return type_; }
    KEValueSubtype hint() const { return hint_; }

    // Component 0 to 3 of floatVec4Value; 0.0 for a larger index.
    double valueForComponentIndex(std::size_t index) const;
    // A new vector of the stored vector type (hint 0) with component `index` replaced; an index the type
    // does not have leaves the components as they were. None for types other than Vec2, Vec3 and Vec4,
    // and for an index above 3.
    KEValueRef valueBySettingComponent(std::size_t index, double number) const;

    // Same type and equal contents (hints not compared): floats and components with == (NaN never
    // equal); media by opaque and the very same object; paths and trees by value; texts by value.
    bool isEqualToKEValue(const KEValue& other) const;
    // Both absent, the same object, or equal values.
    static bool isEqual(const KEValueRef& a, const KEValueRef& b);

    // The text of a String value (or of an Unstructured value holding a text); "image (opaque) <image>"
    // for Image and Video values; otherwise the value formatter's text for the value's type and hint.
    std::string stringValue() const;
    // "<KEValue 0x... <type name> <stringValue>>".
    std::string description() const;

    // ---- The engine's form (KEValue+WireDefs.cpp). The hint does not cross; media cross as their opaque.
    kelvo::engine::Value wireValue() const;
    // None for an engine value of no known type, and for a matrix value holding no matrix.
    static KEValueRef valueWithWireValue(const kelvo::engine::Value& value);
    // The engine form as one MessagePack document: [engine type, payload].
    std::vector<std::uint8_t> serializedForPasteboard() const;
    // The value of such bytes, from any application: decoded within the wire's limits; none for bytes that
    // do not decode or name no known type.
    static KEValueRef valueFromPasteboardData(const std::uint8_t* bytes, std::size_t size);

    // The whole UTF-8 text read as a C floating-point number (C locale); 1.0 when characters are left
    // over, 0.0 for an empty text.
    static double castStringToFloat(std::string_view text);

    // Internal: values are made by the constructors above.
    KEValue(Passkey, KEValueType type, KEValueSubtype hint);

  private:
    union Scalar {
        Scalar() : asMat4{} {} // every reading of a fresh scalar is zero
        KEFloatMat4 asMat4;
        double asFloat;
        KEFloatVec2 asVec2;
        KEFloatVec3 asVec3;
        KEFloatVec4 asVec4;
        std::int64_t asInteger;
        bool asBool;
        std::uint64_t asOpaque;
    };
    using Object = std::variant<std::monostate, KEImageRef, KEDataRef, KEPathModelRef,
                                std::shared_ptr<const std::string>, KEUnstructuredRef>;

    static std::shared_ptr<KEValue> make(KEValueType type, KEValueSubtype hint = 0);
    bool isMedia() const;
    // The scalar that stands for the whole value in the vector readers (Float, Integer, Bool, String).
    double wholeValueScalar() const;

    Scalar scalar_;
    Object object_;
    KEValueType type_;
    KEValueSubtype hint_;
};

// The value formatter's text of a value under a type info. The formatter of the port value editors
// installs itself here; until then a plain form is used. Any thread.
using KEValueFormatterFunction = std::string (*)(const KEValue& value, const KETypeInfo& typeInfo);
KEValueFormatterFunction KESetValueFormatter(KEValueFormatterFunction formatter);
