#include "Model/KEValueType.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using T = KEValueType;

TEST(KEValueType, TableHoldsTheTwentyNineRowsInOrder) {
    const KEValueTypeLUTRow expected[] = {
        {T::Float, 3, "Rotation"},
        {T::Float, 8, "Rotation"},
        {T::Float, 0, "Number"},
        {T::Float, 6, "Progress"},
        {T::Float, 7, "Duration"},
        {T::Vec2, 1, "Position"},
        {T::Vec2, 2, "Size"},
        {T::Vec2, 5, "Anchor"},
        {T::Vec2, 0, "Position"},
        {T::Vec3, 1, "Point 3D"},
        {T::Vec3, 3, "Rotation 3D"},
        {T::Vec3, 8, "Rotation 3D"},
        {T::Vec3, 0, "Point 3D"},
        {T::Vec4, 4, "Color"},
        {T::Mat4, 0, "Matrix"},
        {T::Integer, 2, "Enum"},
        {T::Integer, 1, "Loop Index"},
        {T::Integer, 0, "Index"},
        {T::Bool, 1, "Pulse"},
        {T::Bool, 0, "Boolean"},
        {T::Image, 0, "Image"},
        {T::Video, 0, "Video"},
        {T::Sound, 0, "Sound"},
        {T::String, 1, "Font"},
        {T::String, 0, "Text"},
        {T::Model, 0, "3D Model"},
        {T::Path, 0, "Bezier"},
        {T::Unstructured, 1, "Layer"},
        {T::Unstructured, 0, "JSON Data"},
    };
    ASSERT_EQ(std::size(expected), KEValueTypeLUT.size());
    for (std::size_t row = 0; row < KEValueTypeLUT.size(); ++row) {
        EXPECT_EQ(KEValueTypeLUT[row].type, expected[row].type) << row;
        EXPECT_EQ(KEValueTypeLUT[row].subtype, expected[row].subtype) << row;
        EXPECT_EQ(KEValueTypeLUT[row].name, expected[row].name) << row;
    }
}

TEST(KEValueType, DisplayNameTakesTheFirstRowWithTheSubtypeOrZero) {
    const struct {
        KEValueType type;
        KEValueSubtype subtype;
        std::optional<std::string_view> name;
    } cases[] = {
        {T::Float, 0, "Number"},
        {T::Float, 3, "Rotation"},
        {T::Float, 8, "Rotation"},
        {T::Float, 6, "Number"}, // the subtype-0 row comes before "Progress"
        {T::Float, 7, "Number"},
        {T::Float, 200, "Number"},
        {T::Vec2, 0, "Position"},
        {T::Vec2, 1, "Position"},
        {T::Vec2, 2, "Size"},
        {T::Vec2, 3, "Position"},
        {T::Vec2, 5, "Anchor"},
        {T::Vec3, 3, "Rotation 3D"},
        {T::Vec3, 8, "Rotation 3D"},
        {T::Vec3, 4, "Point 3D"},
        {T::Vec4, 4, "Color"},
        {T::Vec4, 0, std::nullopt}, // the colour row is Vec4's only row
        {T::Vec4, 2, std::nullopt},
        {T::Mat4, 9, "Matrix"},
        {T::Integer, 2, "Enum"},
        {T::Integer, 1, "Loop Index"},
        {T::Integer, 5, "Index"},
        {T::Bool, 1, "Pulse"},
        {T::Bool, 3, "Boolean"},
        {T::Image, 1, "Image"},
        {T::Video, 0, "Video"},
        {T::Sound, 0, "Sound"},
        {T::Model, 0, "3D Model"},
        {T::Path, 7, "Bezier"},
        {T::String, 1, "Font"},
        {T::String, 2, "Text"},
        {T::Unstructured, 1, "Layer"},
        {T::Unstructured, 2, "JSON Data"},
        {static_cast<KEValueType>(14), 0, std::nullopt},
        {static_cast<KEValueType>(255), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSStringFromKEValueType(c.type, c.subtype), c.name)
            << static_cast<int>(c.type) << "/" << static_cast<int>(c.subtype);
    }
}

TEST(KEValueType, NameLookupsTakeTheFirstRowWithTheExactName) {
    const struct {
        std::string_view name;
        KEValueType type;
        KEValueSubtype subtype;
    } cases[] = {
        {"Progress", T::Float, 6},     {"Rotation", T::Float, 3},         {"Position", T::Vec2, 1},
        {"Point 3D", T::Vec3, 1},      {"Rotation 3D", T::Vec3, 3},       {"Color", T::Vec4, 4},
        {"Layer", T::Unstructured, 1}, {"JSON Data", T::Unstructured, 0}, {"Bezier", T::Path, 0},
        {"color", T::Image, 0},        {"Color ", T::Image, 0},           {"", T::Image, 0},
        {"Nothing", T::Image, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEValueTypeFromString(c.name), c.type) << c.name;
        EXPECT_EQ(KEValueSubtypeFromString(c.name), c.subtype) << c.name;
    }
}

TEST(KEValueType, SubtypesCompareByTheirByte) {
    EXPECT_TRUE(KEValueSubtypesAreEqual(4, 4));
    EXPECT_FALSE(KEValueSubtypesAreEqual(0, 4));
    EXPECT_FALSE(KEValueSubtypesAreEqual(4, 0));
}

} // namespace
