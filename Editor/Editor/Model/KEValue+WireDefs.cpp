// KEValue and the engine: value types, type information and values converted both ways, and the clipboard
// bytes of one value.

#include "Model/KEValue.h"

#include "Model/KEPathModel.h"
#include "Model/KETypeInfo.h"
#include "Model/KEWireConversions.h"

#include "Outcome/KELog.h"

#include "Base/path.h"
#include "Base/unstructured.h"
#include "Base/value.h"
#include "Wire/codec.h"

#include <array>
#include <exception>

namespace engine = kelvo::engine;

namespace {

// Indexed by the editor's number, and by the engine's.
constexpr std::array<std::uint8_t, 14> kWireTypeOfEditorType = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 12, 10, 11, 13};
constexpr std::array<std::uint8_t, 14> kEditorTypeOfWireType = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 11, 12, 10, 13};
constexpr std::uint8_t kInvalidType = 255;

std::optional<engine::Value> optionalWireValue(const KEValueRef& value) {
    return value ? std::optional<engine::Value>(value->wireValue()) : std::nullopt;
}

KEValueRef optionalValue(const std::optional<engine::Value>& value) {
    return value ? KEValue::valueWithWireValue(*value) : nullptr;
}

} // namespace

std::uint8_t kelvo::wireTypeFromKEValueType(KEValueType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < kWireTypeOfEditorType.size() ? kWireTypeOfEditorType[index] : kInvalidType;
}

KEValueType kelvo::KEValueTypeFromWireType(std::uint8_t type) {
    return static_cast<KEValueType>(type < kEditorTypeOfWireType.size() ? kEditorTypeOfWireType[type]
                                                                        : kInvalidType);
}

engine::TypeInfo kelvo::wireTypeInfoFromKETypeInfo(const KETypeInfo* typeInfo) {
    engine::TypeInfo wire;
    if (!typeInfo) {
        return wire;
    }
    wire.type = wireTypeFromKEValueType(typeInfo->type());
    wire.subtype = typeInfo->subtype();
    wire.minimumValue = optionalWireValue(typeInfo->minimumValue());
    wire.maximumValue = optionalWireValue(typeInfo->maximumValue());
    wire.autoSentinelValue = optionalWireValue(typeInfo->autoSentinelValue());
    return wire;
}

KETypeInfoRef kelvo::KETypeInfoFromWireTypeInfo(const engine::TypeInfo& typeInfo) {
    return KETypeInfo::typeInfoWithType(
        KEValueTypeFromWireType(typeInfo.type), typeInfo.subtype, optionalValue(typeInfo.minimumValue),
        optionalValue(typeInfo.maximumValue), optionalValue(typeInfo.autoSentinelValue));
}

engine::Value kelvo::wireValueFromKEValue(const KEValue* value) {
    return value ? value->wireValue() : engine::Value();
}

engine::Value KEValue::wireValue() const {
    switch (type_) {
    case KEValueType::Float:
        return engine::Value(floatValue());
    case KEValueType::Vec2: {
        const KEFloatVec2 v = floatVec2Value();
        return engine::Value(engine::FloatVec2{v.x, v.y});
    }
    case KEValueType::Vec3: {
        const KEFloatVec3 v = floatVec3Value();
        return engine::Value(engine::FloatVec3{v.x, v.y, v.z});
    }
    case KEValueType::Vec4: {
        const KEFloatVec4 v = floatVec4Value();
        return engine::Value(engine::FloatVec4{v.x, v.y, v.z, v.w});
    }
    case KEValueType::Mat4: {
        const KEFloatMat4 matrix = floatMat4Value();
        engine::FloatMat4 wire;
        for (std::size_t i = 0; i < 16; ++i) {
            wire.m[i / 4][i % 4] = matrix.m[i];
        }
        return engine::Value(wire);
    }
    case KEValueType::Integer:
        return engine::Value(static_cast<long long>(integerValue()));
    case KEValueType::Bool:
        return engine::Value(boolValue());
    case KEValueType::Image:
    case KEValueType::Video:
    case KEValueType::Sound:
    case KEValueType::Model:
        return engine::Value(opaqueValue(), kelvo::wireTypeFromKEValueType(type_));
    case KEValueType::Path: {
        const KEPathModelRef path = pathValue();
        return path ? engine::Value(path->path()) : engine::Value(engine::Path::EmptyPath());
    }
    case KEValueType::String:
        return engine::Value(stringValue());
    case KEValueType::Unstructured: {
        const KEUnstructuredRef tree = unstructured();
        return engine::Value(tree ? *tree : engine::Unstructured());
    }
    }
    // Values are only made by the constructors, which never give another type.
    (void)KEAssert(false, "(int)wireTypeFromKEValueType(value.type) != 255");
    return engine::Value();
}

KEValueRef KEValue::valueWithWireValue(const engine::Value& value) {
    switch (value.type()) {
    case engine::TypeFloat:
        return valueWithFloat(static_cast<double>(value));
    case engine::TypeVec2: {
        const auto v = static_cast<engine::FloatVec2>(value);
        return valueWithFloatVec2({v.x, v.y});
    }
    case engine::TypeVec3: {
        const auto v = static_cast<engine::FloatVec3>(value);
        return valueWithFloatVec3({v.x, v.y, v.z});
    }
    case engine::TypeVec4: {
        const auto v = static_cast<engine::FloatVec4>(value);
        return valueWithFloatVec4({v.x, v.y, v.z, v.w});
    }
    case engine::TypeMat4: {
        const engine::FloatMat4* wire = value.asFloatMat4();
        if (!wire) {
            return nullptr;
        }
        KEFloatMat4 matrix;
        for (std::size_t i = 0; i < 16; ++i) {
            matrix.m[i] = wire->m[i / 4][i % 4];
        }
        return valueWithFloatMat4(matrix);
    }
    case engine::TypeBoolean:
        return valueWithBool(static_cast<bool>(value));
    case engine::TypeInt:
        return valueWithInteger(static_cast<long long>(value));
    case engine::TypeImage:
        return valueWithImage(nullptr, static_cast<unsigned long long>(value));
    case engine::TypeVideo:
        return valueWithVideoPreviewImage(nullptr, static_cast<unsigned long long>(value));
    case engine::TypeSound:
        return valueWithSoundData(nullptr, static_cast<unsigned long long>(value));
    case engine::TypeModel:
        return valueWithModelData(nullptr, static_cast<unsigned long long>(value));
    case engine::TypePath: {
        const auto path = static_cast<engine::Path>(value);
        return valueWithPath(path.elements.empty() ? nullptr : KEPathModel::modelWithEnginePath(path));
    }
    case engine::TypeString:
        return valueWithString(static_cast<std::string>(value));
    case engine::TypeUnstructured:
        return valueWithUnstructured(value.asUnstructured());
    default:
        return nullptr;
    }
}

std::vector<std::uint8_t> KEValue::serializedForPasteboard() const {
    std::vector<std::uint8_t> bytes;
    const engine::Value value = wireValue();
    kelvo::wire::encodeMessage([&value](kelvo::wire::Writer& writer) { engine::encodeWire(writer, value); },
                               bytes);
    return bytes;
}

KEValueRef KEValue::valueFromPasteboardData(const std::uint8_t* bytes, std::size_t size) {
    engine::Value value;
    try {
        kelvo::wire::decodeMessage(
            size, bytes, [&value](const kelvo::wire::Object& object) { engine::decodeWire(object, value); });
    } catch (const std::exception& error) {
        KELog(std::string("Could not read a value from the pasteboard: ") + error.what());
        return nullptr;
    }
    return valueWithWireValue(value);
}
