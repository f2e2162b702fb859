// Value nodes ({"type": name, "value": payload}), the optional decoding of one node, and the scalar helpers
// that every encoding shares.

#include "Engine/serializer/yaml_nodes.h"
#include "Engine/serializer/yaml_scalars.h"

#include "Base/path.h"
#include "Base/type_names.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace kelvo::engine {

// --- Scalars ----------------------------------------------------------------------------------------------

NodeIndex unsignedToNode(YamlDocument& document, std::uint64_t number) {
    char buffer[kYamlNumberBufferSize];
    return document.addPlainScalar(formatYamlUnsigned(number, buffer));
}

NodeIndex signedToNode(YamlDocument& document, std::int64_t number) {
    char buffer[kYamlNumberBufferSize];
    return document.addPlainScalar(formatYamlSigned(number, buffer));
}

NodeIndex doubleToNode(YamlDocument& document, double number) {
    char buffer[kYamlNumberBufferSize];
    return document.addPlainScalar(formatYamlDouble(number, buffer));
}

std::optional<std::uint64_t> nodeToUnsigned(YamlNode node) {
    if (!node.isScalar()) {
        return std::nullopt;
    }
    return parseYamlUnsigned(node.scalar());
}

std::optional<double> nodeToDouble(YamlNode node) {
    if (!node.isScalar()) {
        return std::nullopt;
    }
    return parseYamlDouble(node.scalar());
}

std::optional<std::string_view> nodeToText(YamlNode node) {
    if (!node.isScalar()) {
        return std::nullopt;
    }
    return node.scalar();
}

template <> std::optional<std::string> decode<std::string>(YamlNode node) {
    if (!node.isScalar()) {
        return std::nullopt;
    }
    return std::string(node.scalar());
}

template <> std::optional<std::uint16_t> decode<std::uint16_t>(YamlNode node) {
    auto number = nodeToUnsigned(node);
    if (!number || *number > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*number);
}

// --- Value nodes ------------------------------------------------------------------------------------------

namespace {

NodeIndex doublesToNode(YamlDocument& document, const double* numbers, std::size_t count) {
    NodeIndex sequence = document.addSequence();
    for (std::size_t i = 0; i < count; ++i) {
        document.append(sequence, doubleToNode(document, numbers[i]));
    }
    return sequence;
}

// A number of a float or a vector, infinities and NaN included: the writer stores them as .inf and .nan, and
// a save must not change what the document computes.
std::optional<double> readNumber(YamlNode node) {
    return nodeToDouble(node);
}

// Components 0 to count-1 of a vector payload, looked up by index.
bool readComponents(YamlNode payload, double* components, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        auto number = readNumber(payload.at(i));
        if (!number) {
            return false;
        }
        components[i] = *number;
    }
    return true;
}

Value unreadable() {
    return Value(false);
}

} // namespace

NodeIndex valueToNode(YamlDocument& document, const Value& value) {
    NodeIndex node = document.addMap();
    const Type type = value.type();
    document.set(node, "type", document.addPlainScalar(typeToString(type)));
    NodeIndex payload;
    switch (type) {
    case TypeFloat:
        payload = doubleToNode(document, static_cast<double>(value));
        break;
    case TypeVec2: {
        const auto vector = static_cast<FloatVec2>(value);
        const double numbers[] = {vector.x, vector.y};
        payload = doublesToNode(document, numbers, 2);
        break;
    }
    case TypeVec3: {
        const auto vector = static_cast<FloatVec3>(value);
        const double numbers[] = {vector.x, vector.y, vector.z};
        payload = doublesToNode(document, numbers, 3);
        break;
    }
    case TypeVec4: {
        const auto vector = static_cast<FloatVec4>(value);
        const double numbers[] = {vector.x, vector.y, vector.z, vector.w};
        payload = doublesToNode(document, numbers, 4);
        break;
    }
    case TypeMat4: {
        const FloatMat4* matrix = value.asFloatMat4();
        const FloatMat4& held = matrix ? *matrix : FloatMat4Identity;
        payload = doublesToNode(document, &held.m[0][0], 16);
        break;
    }
    case TypeBoolean:
        payload = document.addPlainScalar(static_cast<bool>(value) ? "true" : "false");
        break;
    case TypeInt:
        payload = signedToNode(document, static_cast<long long>(value));
        break;
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeModel:
        payload = unsignedToNode(document, static_cast<unsigned long long>(value));
        break;
    case TypeString:
        payload = document.addScalar(static_cast<std::string>(value));
        break;
    case TypePath: {
        payload = document.addSequence();
        const Path path = static_cast<Path>(value);
        for (const PathElement& element : path.elements) {
            document.append(payload, pathElementToNode(document, element));
        }
        break;
    }
    case TypeUnstructured:
    default:
        payload = unstructuredToNode(document, value.asUnstructured());
        break;
    }
    document.set(node, "value", payload);
    return node;
}

std::optional<Value> nodeToValue(YamlNode node) {
    if (!node.isDefined()) {
        return std::nullopt;
    }
    YamlNode typeNode = node["type"];
    if (!typeNode.isScalar()) {
        throw YamlReadError("a value without a type name (line " + std::to_string(node.line()) + ")");
    }
    auto type = stringToType(std::string(typeNode.scalar()));
    if (!type) {
        return std::nullopt;
    }
    YamlNode payload = node["value"];
    switch (*type) {
    case TypeFloat: {
        auto number = readNumber(payload);
        return number ? Value(*number) : unreadable();
    }
    case TypeVec2: {
        double c[2];
        return readComponents(payload, c, 2) ? std::optional<Value>(Value(FloatVec2{c[0], c[1]}))
                                             : std::nullopt;
    }
    case TypeVec3: {
        double c[3];
        return readComponents(payload, c, 3) ? std::optional<Value>(Value(FloatVec3{c[0], c[1], c[2]}))
                                             : std::nullopt;
    }
    case TypeVec4: {
        double c[4];
        return readComponents(payload, c, 4) ? std::optional<Value>(Value(FloatVec4{c[0], c[1], c[2], c[3]}))
                                             : std::nullopt;
    }
    case TypeMat4: {
        if (!payload.isSequence()) {
            throw YamlReadError("a matrix that is not a list of numbers (line " +
                                std::to_string(node.line()) + ")");
        }
        FloatMat4 matrix;
        std::size_t count = 0;
        for (YamlNode item : payload.children()) {
            auto number = nodeToDouble(item);
            if (!number) {
                throw YamlReadError("a matrix element that is not a number (line " +
                                    std::to_string(item.line()) + ")");
            }
            if (count < 16) {
                matrix.m[count / 4][count % 4] = *number;
            }
            ++count;
        }
        if (count != 16) {
            return std::nullopt;
        }
        return Value(matrix);
    }
    case TypeBoolean: {
        auto text = nodeToText(payload);
        auto truth = text ? parseYamlBool(*text) : std::nullopt;
        return Value(truth.value_or(false));
    }
    case TypeInt: {
        auto text = nodeToText(payload);
        auto number = text ? parseYamlSigned(*text) : std::nullopt;
        return number ? Value(static_cast<long long>(*number)) : unreadable();
    }
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeModel: {
        auto id = nodeToUnsigned(payload);
        return id ? Value(*id, *type) : unreadable();
    }
    case TypeString: {
        auto text = decode<std::string>(payload);
        return text ? Value(std::move(*text)) : unreadable();
    }
    case TypePath: {
        if (payload.isSequence()) {
            auto path = std::make_shared<Path>();
            path->elements.reserve(payload.size());
            for (YamlNode item : payload.children()) {
                path->elements.push_back(pathElementFromNode(item));
            }
            return Value(std::shared_ptr<const Path>(std::move(path)));
        }
        auto text = nodeToText(payload);
        if (!text) {
            throw YamlReadError("a path that is neither a list nor a text (line " +
                                std::to_string(node.line()) + ")");
        }
        if (*text == "0") {
            return Value(Path::EmptyPath());
        }
        // An older form: any other text stood for a path that is not empty.
        Path path;
        path.elements.push_back(PathElement{PathInstruction::MoveTo, {FloatVec2{0.0, 0.0}}});
        path.elements.push_back(PathElement{PathInstruction::Close, {}});
        return Value(path);
    }
    case TypeUnstructured:
    default:
        return Value(unstructuredFromNode(payload));
    }
}

} // namespace kelvo::engine
