// Value types of the editor: the kind of every value, port and type choice is a value type and a subtype
// whose meaning depends on the type. One fixed table, KEValueTypeLUT, pairs them with the display names
// that menus, inspectors and descriptions show; the four lookups below walk it in row order.
//
// The editor's numbering is its own, not the engine's Type numbering; the engine bridge converts.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Unsigned 8-bit; numbers above 13 are allowed (from outside) and simply name no type.
enum class KEValueType : std::uint8_t {
    Float = 0,
    Vec2 = 1,
    Vec3 = 2,
    Vec4 = 3, // also colours
    Mat4 = 4,
    Integer = 5,
    Bool = 6,
    Image = 7,
    Video = 8,
    Sound = 9,
    Model = 10,
    Path = 11,
    String = 12,
    Unstructured = 13,
};

// One byte whose meaning depends on the value type; every value is allowed. Compared and stored as the
// byte itself. The readings that carry meaning, by family:
using KEValueSubtype = std::uint8_t;

// Float and the vector types.
namespace KEFloatSubtype {
inline constexpr KEValueSubtype Plain = 0;
inline constexpr KEValueSubtype Position = 1;
inline constexpr KEValueSubtype Size = 2;
inline constexpr KEValueSubtype Rotation = 3;
inline constexpr KEValueSubtype Color = 4;
inline constexpr KEValueSubtype Anchor = 5;
inline constexpr KEValueSubtype Progress = 6;
inline constexpr KEValueSubtype Duration = 7;
inline constexpr KEValueSubtype Angle = 8; // a rotation typed and shown in degrees
} // namespace KEFloatSubtype

namespace KEIntegerSubtype {
inline constexpr KEValueSubtype Index = 0;
inline constexpr KEValueSubtype LoopIndex = 1;
inline constexpr KEValueSubtype Enumeration = 2;
} // namespace KEIntegerSubtype

namespace KEBoolSubtype {
inline constexpr KEValueSubtype Boolean = 0;
inline constexpr KEValueSubtype Pulse = 1;
} // namespace KEBoolSubtype

namespace KEStringSubtype {
inline constexpr KEValueSubtype Text = 0;
inline constexpr KEValueSubtype Font = 1;
} // namespace KEStringSubtype

namespace KEUnstructuredSubtype {
inline constexpr KEValueSubtype JSONData = 0;
inline constexpr KEValueSubtype Layer = 1; // a layer reference: the layer patch's identifier
} // namespace KEUnstructuredSubtype

struct KEValueTypeLUTRow {
    KEValueType type;
    KEValueSubtype subtype;
    std::string_view name;
};

// The 29 rows, in the order that lookups and ranks depend on.
extern const std::array<KEValueTypeLUTRow, 29> KEValueTypeLUT;

// The name of the first row of `type` whose subtype is `subtype` or 0; none when no row qualifies.
std::optional<std::string_view> NSStringFromKEValueType(KEValueType type, KEValueSubtype subtype);

// The type and the subtype of the first row named exactly `name` (case-sensitive); Image and 0 when no
// row has that name.
KEValueType KEValueTypeFromString(std::string_view name);
KEValueSubtype KEValueSubtypeFromString(std::string_view name);

inline bool KEValueSubtypesAreEqual(KEValueSubtype a, KEValueSubtype b) {
    return a == b;
}
