#include "Model/KEValueType.h"

const std::array<KEValueTypeLUTRow, 29> KEValueTypeLUT = {{
    {KEValueType::Float, 3, "Rotation"},
    {KEValueType::Float, 8, "Rotation"},
    {KEValueType::Float, 0, "Number"},
    {KEValueType::Float, 6, "Progress"},
    {KEValueType::Float, 7, "Duration"},
    {KEValueType::Vec2, 1, "Position"},
    {KEValueType::Vec2, 2, "Size"},
    {KEValueType::Vec2, 5, "Anchor"},
    {KEValueType::Vec2, 0, "Position"},
    {KEValueType::Vec3, 1, "Point 3D"},
    {KEValueType::Vec3, 3, "Rotation 3D"},
    {KEValueType::Vec3, 8, "Rotation 3D"},
    {KEValueType::Vec3, 0, "Point 3D"},
    {KEValueType::Vec4, 4, "Color"},
    {KEValueType::Mat4, 0, "Matrix"},
    {KEValueType::Integer, 2, "Enum"},
    {KEValueType::Integer, 1, "Loop Index"},
    {KEValueType::Integer, 0, "Index"},
    {KEValueType::Bool, 1, "Pulse"},
    {KEValueType::Bool, 0, "Boolean"},
    {KEValueType::Image, 0, "Image"},
    {KEValueType::Video, 0, "Video"},
    {KEValueType::Sound, 0, "Sound"},
    {KEValueType::String, 1, "Font"},
    {KEValueType::String, 0, "Text"},
    {KEValueType::Model, 0, "3D Model"},
    {KEValueType::Path, 0, "Bezier"},
    {KEValueType::Unstructured, 1, "Layer"},
    {KEValueType::Unstructured, 0, "JSON Data"},
}};

std::optional<std::string_view> NSStringFromKEValueType(KEValueType type, KEValueSubtype subtype) {
    for (const KEValueTypeLUTRow& row : KEValueTypeLUT) {
        // A subtype-0 row ends the walk for its type: it names every subtype not listed before it.
        if (row.type == type && (row.subtype == subtype || row.subtype == 0)) {
            return row.name;
        }
    }
    return std::nullopt;
}

namespace {

const KEValueTypeLUTRow* rowNamed(std::string_view name) {
    for (const KEValueTypeLUTRow& row : KEValueTypeLUT) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

KEValueType KEValueTypeFromString(std::string_view name) {
    const KEValueTypeLUTRow* row = rowNamed(name);
    return row ? row->type : KEValueType::Image;
}

KEValueSubtype KEValueSubtypeFromString(std::string_view name) {
    const KEValueTypeLUTRow* row = rowNamed(name);
    return row ? row->subtype : 0;
}
