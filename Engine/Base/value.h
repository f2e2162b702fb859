// Value: the immutable typed value that flows along the patch graph and that the editor, the engine and
// the wire exchange. It is a closed variant: a number, a vector, a matrix, a truth value, a typed media
// id, a vector path, a JSON-like tree or a text.
//
// Shape, and why: numbers, vectors, truth values and media ids live inside the Value (a tag plus room for
// a FloatVec4), so the per-frame traffic of ports neither allocates nor touches a reference count. A
// matrix, path, tree or text is allocated once when the Value is made and shared immutably afterwards, so
// copying a Value never copies a payload. Conversions to another kind are lenient and never fail: every
// kind has a fixed substitute for every target. The order of the variant's alternatives is private; the
// outside world speaks `Type`, whose numbers travel on the wire.

#pragma once

#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kelvo::engine {

class Path;
class Unstructured;

// The value type of a port or a Value. A plain byte rather than an enum because it is read straight off
// the wire and out of documents: callers compare and store the number, and check `type < TypeCount`
// before trusting one from outside. Numbers and names (type_names.h) must never change.
using Type = std::uint8_t;

inline constexpr Type TypeFloat = 0;
inline constexpr Type TypeVec2 = 1;
inline constexpr Type TypeVec3 = 2;
inline constexpr Type TypeVec4 = 3;
inline constexpr Type TypeMat4 = 4;
inline constexpr Type TypeBoolean = 5;
inline constexpr Type TypeInt = 6;
inline constexpr Type TypeImage = 7;
inline constexpr Type TypeVideo = 8;
inline constexpr Type TypeSound = 9;
inline constexpr Type TypePath = 10;
inline constexpr Type TypeString = 11;
inline constexpr Type TypeModel = 12;
inline constexpr Type TypeUnstructured = 13;
// Every number at or above this is no Type.
inline constexpr Type TypeCount = 14;

// Subtypes that refine a Type (TypeInfo::subtype). Only the colour changes a default value.
inline constexpr std::uint8_t SubtypeNone = 0;
inline constexpr std::uint8_t SubtypeColor = 4; // with TypeVec4
inline constexpr std::uint8_t SubtypePulse = 1; // with TypeBoolean
inline constexpr std::uint8_t SubtypeLayer = 1; // with TypeUnstructured

// Vectors compare component-wise with == (so -0.0 == 0.0 and NaN equals nothing).
struct FloatVec2 {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const FloatVec2&) const = default;
};

struct FloatVec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const FloatVec3&) const = default;
};

struct FloatVec4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
    bool operator==(const FloatVec4&) const = default;
};

// Sixteen doubles in four groups of four; the display text prints one group per line. No operator==:
// matrices inside Values compare bit for bit, which is not what == on doubles means.
struct FloatMat4 {
    double m[4][4] = {};
};

inline constexpr FloatMat4 FloatMat4Identity = {
    {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}};

class Value {
  public:
    // Media resource ids: four distinct kinds so that an image and a video with the same number differ.
    // Id 0 means no resource.
    struct ImageID {
        std::uint64_t id = 0;
        bool operator==(const ImageID&) const = default;
    };
    struct VideoID {
        std::uint64_t id = 0;
        bool operator==(const VideoID&) const = default;
    };
    struct SoundID {
        std::uint64_t id = 0;
        bool operator==(const SoundID&) const = default;
    };
    struct ModelID {
        std::uint64_t id = 0;
        bool operator==(const ModelID&) const = default;
    };

    // Float 0.0.
    Value() noexcept : storage_(0.0) {}

    Value(double number) noexcept : storage_(number) {}
    Value(long long integer) noexcept : storage_(integer) {}
    Value(bool truth) noexcept : storage_(truth) {}
    Value(const FloatVec2& vector) noexcept : storage_(vector) {}
    Value(const FloatVec3& vector) noexcept : storage_(vector) {}
    Value(const FloatVec4& vector) noexcept : storage_(vector) {}
    Value(const FloatMat4& matrix);          // shares a new copy
    Value(std::string text);                 // shares a new text
    Value(const char* text);                 // a string Value, never a boolean; null gives the empty text
    Value(const Path& path);                 // shares a new copy
    Value(std::shared_ptr<const Path> path); // shares that object; null gives the empty path
    Value(const Unstructured& tree);         // shares a new copy
    Value(Unstructured&& tree);              // shares a new node that takes the tree's payload
    // The media id of the kind `type` names: TypeImage, TypeVideo, TypeSound or TypeModel. Callers pass
    // one of those; any other number gives the image id rather than failing.
    Value(std::uint64_t id, Type type);

    // A pointer other than a C text must not silently become a boolean.
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) Value(T*)
    = delete;

    static Value Image(std::uint64_t id) noexcept { return Value(ImageID{id}); }
    static Value Video(std::uint64_t id) noexcept { return Value(VideoID{id}); }
    static Value Sound(std::uint64_t id) noexcept { return Value(SoundID{id}); }
    static Value Model(std::uint64_t id) noexcept { return Value(ModelID{id}); }

    Type type() const noexcept { return kTypeOfAlternative[storage_.which()]; }

    // The held matrix, or null when the Value holds none.
    const FloatMat4* asFloatMat4() const noexcept;
    // The held tree, or null when the Value holds none: reading a tree without copying it.
    const Unstructured* asTree() const noexcept;
    // The held text, or null when the Value holds none: reading a text without copying it.
    const std::string* asText() const noexcept;
    // Holds a tree or a text: the kinds whose size has no bound of its own (value_budget.h bounds them).
    bool holdsSizedPayload() const noexcept { return alternative() >= AltUnstructured; }

    // The default Value of a port of that Type (and subtype: only the colour vec4 differs). A number that
    // is no Type gives float 0.0.
    static Value defaultValue(Type type, std::uint8_t subtype);
    static Value defaultValue(Type type) { return defaultValue(type, SubtypeNone); }

    // Lenient conversions; they never fail. Floating values become integers by truncation toward zero,
    // saturating at the 64-bit limits, NaN giving 0.
    explicit operator long long() const;
    explicit operator double() const;
    explicit operator bool() const;
    explicit operator FloatVec2() const;
    explicit operator FloatVec3() const;
    explicit operator FloatVec4() const;
    explicit operator FloatMat4() const;
    explicit operator unsigned long long() const; // the media id (or a tree's id); 0 otherwise
    explicit operator Path() const;               // a copy of the held path, else the empty path
    // The display text, except that a tree that is not a string node gives "??" (to_string gives
    // "unstructured").
    explicit operator std::string() const;

    // Same alternative and equal contents: float 1.0 != int 1; matrices compare bit for bit.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }
    // Same alternative and the same bits in every number: unlike ==, -0.0 differs from 0.0 and a NaN is
    // identical to a NaN of its own bits. Paths and trees compare as with ==.
    bool isIdenticalTo(const Value& other) const;

    // The tree form: numbers, booleans, vectors (maps of "X", "Y", "Z", "W") and texts; the undefined
    // node for matrices, media ids and paths.
    Unstructured asUnstructured() const;

    // A new Value of `type` made by the lenient conversions. A number that is no Type gives float 0.0.
    Value asType(Type type) const;

  private:
    // Alternatives in this order; `kTypeOfAlternative` maps the index to the Type.
    enum Alternative : int {
        AltInt,
        AltFloat,
        AltVec2,
        AltVec3,
        AltVec4,
        AltMat4,
        AltBool,
        AltImage,
        AltVideo,
        AltSound,
        AltModel,
        AltPath,
        AltUnstructured,
        AltString,
    };
    static_assert(AltUnstructured == 12 && AltString == 13, "holdsSizedPayload needs them last");
    static constexpr Type kTypeOfAlternative[14] = {
        TypeInt,   TypeFloat, TypeVec2,  TypeVec3,  TypeVec4, TypeMat4,         TypeBoolean,
        TypeImage, TypeVideo, TypeSound, TypeModel, TypePath, TypeUnstructured, TypeString,
    };

    using Storage =
        boost::variant<long long, double, FloatVec2, FloatVec3, FloatVec4, std::shared_ptr<const FloatMat4>,
                       bool, ImageID, VideoID, SoundID, ModelID, std::shared_ptr<const Path>,
                       std::shared_ptr<const Unstructured>, std::shared_ptr<const std::string>>;

    explicit Value(ImageID id) noexcept : storage_(id) {}
    explicit Value(VideoID id) noexcept : storage_(id) {}
    explicit Value(SoundID id) noexcept : storage_(id) {}
    explicit Value(ModelID id) noexcept : storage_(id) {}

    int alternative() const noexcept { return storage_.which(); }
    template <class T> const T& unchecked() const noexcept { return *boost::relaxed_get<T>(&storage_); }

    // The conversions for every kind but the one a fast path serves inline.
    long long toIntegerSlow() const;
    double toDoubleSlow() const;
    bool toBoolSlow() const;
    FloatVec2 toVec2Slow() const;
    FloatVec3 toVec3Slow() const;
    FloatVec4 toVec4Slow() const;
    // The display text; a tree that is not a string node gives `otherTreeText`.
    std::string displayText(const char* otherTreeText) const;
    friend std::string to_string(const Value& value);

    Storage storage_;
};

// An optional Value that costs one pointer: TypeInfo holds three and almost every port leaves them
// empty, so std::optional<Value>'s inline room would be most of a port. The Value lives on the heap and
// is copied with its holder (holders never share one). Reads and assigns like std::optional<Value>.
class OptionalValue {
  public:
    OptionalValue() noexcept = default;
    OptionalValue(std::nullopt_t) noexcept {}
    OptionalValue(const Value& value) : value_(std::make_unique<const Value>(value)) {}
    OptionalValue(Value&& value) : value_(std::make_unique<const Value>(std::move(value))) {}
    OptionalValue(const std::optional<Value>& value) {
        if (value) {
            value_ = std::make_unique<const Value>(*value);
        }
    }
    OptionalValue(const OptionalValue& other)
        : value_(other.value_ ? std::make_unique<const Value>(*other.value_) : nullptr) {}
    OptionalValue(OptionalValue&& other) noexcept = default;

    OptionalValue& operator=(const OptionalValue& other) {
        value_ = other.value_ ? std::make_unique<const Value>(*other.value_) : nullptr;
        return *this;
    }
    OptionalValue& operator=(OptionalValue&& other) noexcept = default;
    OptionalValue& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    OptionalValue& operator=(const Value& value) {
        value_ = std::make_unique<const Value>(value);
        return *this;
    }
    OptionalValue& operator=(Value&& value) {
        value_ = std::make_unique<const Value>(std::move(value));
        return *this;
    }
    OptionalValue& operator=(const std::optional<Value>& value) { return *this = OptionalValue(value); }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    // Like std::optional: only on a held value.
    const Value& operator*() const noexcept { return *value_; }
    const Value* operator->() const noexcept { return value_.get(); }
    const Value& value() const {
        if (!value_) {
            throw std::bad_optional_access();
        }
        return *value_;
    }
    Value value_or(Value fallback) const { return value_ ? *value_ : std::move(fallback); }
    void reset() noexcept { value_.reset(); }

    operator std::optional<Value>() const { return value_ ? std::optional<Value>(*value_) : std::nullopt; }

    // Both empty, or both holding equal Values (so a held NaN equals nothing, not even itself).
    bool operator==(const OptionalValue& other) const {
        return value_ && other.value_ ? *value_ == *other.value_ : value_ == other.value_;
    }
    bool operator==(const std::optional<Value>& other) const {
        return value_ && other ? *value_ == *other : has_value() == other.has_value();
    }
    // Holding a Value equal to `other`.
    bool operator==(const Value& other) const { return value_ && *value_ == other; }

  private:
    std::unique_ptr<const Value> value_;
};

// The type of a port. Equality and the stream text live with the graph records (patch.h).
struct TypeInfo {
    Type type = TypeFloat;
    std::uint8_t subtype = SubtypeNone;
    OptionalValue minimumValue{};      // lower bound, used for float ports only
    OptionalValue maximumValue{};      // upper bound, used for float ports only
    OptionalValue autoSentinelValue{}; // stands for "automatic" in the editor; only carried here
};

// The display text (the editor's value formatter and the stream operator use it).
std::string to_string(const Value& value);
std::ostream& operator<<(std::ostream& stream, const Value& value);
// The held Value's text, or "none".
std::ostream& operator<<(std::ostream& stream, const OptionalValue& value);

// Clamps a value to a float port's bounds: the result is the value itself or one of the bound Values
// stored in `typeInfo` (as stored, not converted). Ports of any other type never clamp; NaN never
// clamps; the comparisons are strict. The reference points into `value` or `typeInfo`.
const Value& castValueToType(const Value& value, const TypeInfo& typeInfo);
Value castValueToType(Value&& value, const TypeInfo& typeInfo);

// The shared empty loop, and the shared float 0.0 that stands in for an element of an empty loop.
const std::vector<Value>& nullLoop();
const Value& nullValue();

// Element `index` modulo the loop's length (nullValue() for an empty loop), clamped by castValueToType.
// The reference points into the loop, into typeInfo or to nullValue().
const Value& indexLoopCasting(const std::vector<Value>& loop, const TypeInfo& typeInfo, std::size_t index);
// The same over the `size` values from `first`.
const Value& indexLoopCasting(const Value* first, std::size_t size, const TypeInfo& typeInfo,
                              std::size_t index);

// Image, video, sound and model.
bool typeIsResource(Type type);
// Whether a value of that Type is carried across a connection that a graph update deletes.
bool typeShouldCopyAcrossDeletedConnections(Type type);

// The Type of a value representation, for the patch library's templates. Only the representations below
// have one (none for video, sound or model).
template <class T> constexpr Type KelvoType() {
    static_assert(!std::is_same_v<T, T>, "this representation has no Type");
    return TypeCount;
}
template <> constexpr Type KelvoType<double>() {
    return TypeFloat;
}
template <> constexpr Type KelvoType<FloatVec2>() {
    return TypeVec2;
}
template <> constexpr Type KelvoType<FloatVec3>() {
    return TypeVec3;
}
template <> constexpr Type KelvoType<FloatVec4>() {
    return TypeVec4;
}
template <> constexpr Type KelvoType<FloatMat4>() {
    return TypeMat4;
}
template <> constexpr Type KelvoType<bool>() {
    return TypeBoolean;
}
template <> constexpr Type KelvoType<long long>() {
    return TypeInt;
}
template <> constexpr Type KelvoType<unsigned long long>() {
    return TypeImage;
}
template <> constexpr Type KelvoType<Path>() {
    return TypePath;
}
template <> constexpr Type KelvoType<std::string>() {
    return TypeString;
}
template <> constexpr Type KelvoType<Unstructured>() {
    return TypeUnstructured;
}

// ---- Inline fast paths: the common case of each hot accessor, the rest out of line.

inline Value::operator long long() const {
    if (alternative() == AltInt) {
        return unchecked<long long>();
    }
    return toIntegerSlow();
}

inline Value::operator double() const {
    if (alternative() == AltFloat) {
        return unchecked<double>();
    }
    return toDoubleSlow();
}

inline Value::operator bool() const {
    if (alternative() == AltBool) {
        return unchecked<bool>();
    }
    return toBoolSlow();
}

inline Value::operator FloatVec2() const {
    if (alternative() == AltVec2) {
        return unchecked<FloatVec2>();
    }
    return toVec2Slow();
}

inline Value::operator FloatVec3() const {
    if (alternative() == AltVec3) {
        return unchecked<FloatVec3>();
    }
    return toVec3Slow();
}

inline Value::operator FloatVec4() const {
    if (alternative() == AltVec4) {
        return unchecked<FloatVec4>();
    }
    return toVec4Slow();
}

inline const Value& castValueToType(const Value& value, const TypeInfo& typeInfo) {
    if (typeInfo.type != TypeFloat || (!typeInfo.minimumValue && !typeInfo.maximumValue)) {
        return value;
    }
    const double number = static_cast<double>(value);
    if (typeInfo.minimumValue && static_cast<double>(*typeInfo.minimumValue) > number) {
        return *typeInfo.minimumValue;
    }
    if (typeInfo.maximumValue && number > static_cast<double>(*typeInfo.maximumValue)) {
        return *typeInfo.maximumValue;
    }
    return value;
}

inline Value castValueToType(Value&& value, const TypeInfo& typeInfo) {
    const Value& chosen = castValueToType(static_cast<const Value&>(value), typeInfo);
    if (&chosen == &value) {
        return std::move(value);
    }
    return chosen;
}

inline const Value& indexLoopCasting(const Value* first, std::size_t size, const TypeInfo& typeInfo,
                                     std::size_t index) {
    if (size == 0) {
        return castValueToType(nullValue(), typeInfo);
    }
    return castValueToType(first[index < size ? index : index % size], typeInfo);
}

inline const Value& indexLoopCasting(const std::vector<Value>& loop, const TypeInfo& typeInfo,
                                     std::size_t index) {
    return indexLoopCasting(loop.data(), loop.size(), typeInfo, index);
}

} // namespace kelvo::engine
