// The wire form of the model records: vectors, matrices, values, trees, paths and the patch graph
// records.

#include "Wire/codec.h"

#include "Base/log_sink.h"
#include "Base/patch.h"
#include "Base/path.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <memory>
#include <string>

namespace kelvo::engine {

namespace {

using wire::ArrayView;
using wire::asArray;
using wire::Object;
using wire::Writer;

// Components of a vector or matrix, in order, as far as the array reaches; extra elements are ignored.
void decodeComponents(const Object& object, double* components, std::size_t count, const char* expected) {
    const ArrayView elements = asArray(object, expected);
    const std::size_t present = elements.size < count ? elements.size : count;
    for (std::size_t i = 0; i < present; ++i) {
        decodeWire(elements.begin[i], components[i]);
    }
}

// ---- Unstructured

void decodeTree(const Object& object, Unstructured& target, std::size_t depth);

void decodeTreeMap(const Object& object, Unstructured::Map& target, std::size_t depth) {
    const wire::MapView entries(object);
    wire::chargeDecoded(entries.size() * (sizeof(Unstructured::Map::value_type) + wire::kMapEntryOverhead));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string key;
        decodeWire(entries.key(i), key);
        Unstructured value;
        decodeTree(entries.value(i), value, depth + 1);
        target.insert_or_assign(std::move(key), std::move(value));
    }
}

void decodeTree(const Object& object, Unstructured& target, std::size_t depth) {
    if (depth > kUnstructuredMaxDepth) {
        wire::throwTypeError("a tree nested no deeper than the limit");
    }
    const ArrayView elements = asArray(object, "a tree node");
    if (elements.size == 0) {
        wire::throwTypeError("a tree node with its kind");
    }
    std::uint8_t kind = 0;
    decodeWire(elements.begin[0], kind);
    if (elements.size != (kind == 0 ? 1u : 2u)) {
        wire::throwTypeError(kind == 0 ? "an undefined tree node of one element"
                                       : "a tree node of two elements");
    }
    const Object& payload = elements.begin[1 % elements.size];
    switch (static_cast<Unstructured::Type>(kind)) {
    case Unstructured::Type::UNDEFINED:
        target = Unstructured::Undefined();
        return;
    case Unstructured::Type::MAP: {
        Unstructured::Map map;
        decodeTreeMap(payload, map, depth);
        target = Unstructured(std::move(map));
        return;
    }
    case Unstructured::Type::ARRAY: {
        const ArrayView items = asArray(payload, "a tree array");
        wire::chargeDecoded(items.size * sizeof(Unstructured));
        Unstructured::Array array(items.size);
        for (std::size_t i = 0; i < items.size; ++i) {
            decodeTree(items.begin[i], array[i], depth + 1);
        }
        target = Unstructured(std::move(array));
        return;
    }
    case Unstructured::Type::FLOAT: {
        double number = 0.0;
        decodeWire(payload, number);
        target = Unstructured(number);
        return;
    }
    case Unstructured::Type::INTEGER: {
        long long integer = 0;
        decodeWire(payload, integer);
        target = Unstructured(integer);
        return;
    }
    case Unstructured::Type::ID: {
        unsigned long long id = 0;
        decodeWire(payload, id);
        target = Unstructured(id);
        return;
    }
    case Unstructured::Type::STRING: {
        std::string text;
        decodeWire(payload, text);
        target = Unstructured(std::move(text));
        return;
    }
    }
    // A kind this side does not know: the node is left as it was.
}

// ---- Patch graph records

void decodeLayer(const Object& object, ModelLayer& target, std::size_t depth);

void decodeLayers(const Object& object, std::vector<ModelLayer>& target, std::size_t depth) {
    const ArrayView elements = asArray(object, "a list of layers");
    wire::chargeDecoded(elements.size * sizeof(ModelLayer));
    target.resize(elements.size);
    for (std::size_t i = 0; i < elements.size; ++i) {
        decodeLayer(elements.begin[i], target[i], depth + 1);
    }
}

void decodeLayer(const Object& object, ModelLayer& target, std::size_t depth) {
    if (depth > kPatchMaxDepth) {
        wire::throwTypeError("a layer tree nested no deeper than the limit");
    }
    const ArrayView elements = asArray(object, "a layer");
    if (elements.size > 0) {
        decodeWire(elements.begin[0], target.identifier);
    }
    if (elements.size > 1) {
        decodeLayers(elements.begin[1], target.sublayers, depth);
    }
    if (elements.size > 2) {
        decodeLayers(elements.begin[2], target.maskedLayers, depth);
    }
}

void decodePatch(const Object& object, Patch& target, std::size_t depth) {
    if (depth > kPatchMaxDepth) {
        wire::throwTypeError("patches nested no deeper than the limit");
    }
    const ArrayView elements = asArray(object, "a patch");
    const auto has = [&](std::size_t index) { return index < elements.size; };
    if (has(0)) {
        decodeWire(elements.begin[0], target.identifier);
    }
    if (has(1)) {
        decodeWire(elements.begin[1], target.builtin);
    }
    if (has(2)) {
        decodeWire(elements.begin[2], target.prototype);
    }
    if (has(3)) {
        decodeWire(elements.begin[3], target.name);
    }
    if (has(4)) {
        decodeWire(elements.begin[4], target.editorData);
    }
    if (has(5)) {
        decodeWire(elements.begin[5], target.inputs);
    }
    if (has(6)) {
        decodeLayer(elements.begin[6], target.layerHierarchy, 1);
    }
    if (has(7)) {
        decodeWire(elements.begin[7], target.outputs);
    }
    if (has(8)) {
        const ArrayView children = asArray(elements.begin[8], "a list of patches");
        wire::chargeDecoded(children.size * sizeof(Patch));
        std::vector<Patch> subpatches(children.size);
        for (std::size_t i = 0; i < children.size; ++i) {
            decodePatch(children.begin[i], subpatches[i], depth + 1);
        }
        target.subpatches = Array<Patch>(std::move(subpatches));
    }
    if (has(9)) {
        decodeWire(elements.begin[9], target.connections);
    }
}

} // namespace

// ---- Vectors and matrices

void encodeWire(Writer& writer, const FloatVec2& vector) {
    wire::encodeFields(writer, vector.x, vector.y);
}
void decodeWire(const Object& object, FloatVec2& target) {
    wire::decodeFields(object, target.x, target.y);
}

void encodeWire(Writer& writer, const FloatVec3& vector) {
    wire::encodeFields(writer, vector.x, vector.y, vector.z);
}
void decodeWire(const Object& object, FloatVec3& target) {
    wire::decodeFields(object, target.x, target.y, target.z);
}

void encodeWire(Writer& writer, const FloatVec4& vector) {
    wire::encodeFields(writer, vector.x, vector.y, vector.z, vector.w);
}
void decodeWire(const Object& object, FloatVec4& target) {
    wire::decodeFields(object, target.x, target.y, target.z, target.w);
}

void encodeWire(Writer& writer, const FloatMat4& matrix) {
    writer.array(16);
    for (const auto& row : matrix.m) {
        for (const double component : row) {
            writer.float64(component);
        }
    }
}

void decodeWire(const Object& object, FloatMat4& target) {
    decodeComponents(object, &target.m[0][0], 16, "a matrix");
}

// ---- Value

void encodeWire(Writer& writer, const Value& value) {
    const Type type = value.type();
    switch (type) {
    case TypeFloat:
        writer.array(2);
        writer.unsignedInteger(type);
        writer.float64(static_cast<double>(value));
        return;
    case TypeVec2:
        writer.array(2);
        writer.unsignedInteger(type);
        encodeWire(writer, static_cast<FloatVec2>(value));
        return;
    case TypeVec3:
        writer.array(2);
        writer.unsignedInteger(type);
        encodeWire(writer, static_cast<FloatVec3>(value));
        return;
    case TypeVec4:
        writer.array(2);
        writer.unsignedInteger(type);
        encodeWire(writer, static_cast<FloatVec4>(value));
        return;
    case TypeMat4: {
        writer.array(2);
        writer.unsignedInteger(type);
        const FloatMat4* matrix = value.asFloatMat4();
        encodeWire(writer, matrix != nullptr ? *matrix : FloatMat4Identity);
        return;
    }
    case TypeBoolean:
        writer.array(2);
        writer.unsignedInteger(type);
        writer.boolean(static_cast<bool>(value));
        return;
    case TypeInt:
        writer.array(2);
        writer.unsignedInteger(type);
        writer.signedInteger(static_cast<long long>(value));
        return;
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeModel:
        writer.array(2);
        writer.unsignedInteger(type);
        writer.unsignedInteger(static_cast<unsigned long long>(value));
        return;
    case TypePath:
        writer.array(2);
        writer.unsignedInteger(type);
        encodeWire(writer, static_cast<Path>(value));
        return;
    case TypeString:
        writer.array(2);
        writer.unsignedInteger(type);
        writer.string(static_cast<std::string>(value));
        return;
    case TypeUnstructured:
        writer.array(2);
        writer.unsignedInteger(type);
        encodeWire(writer, value.asUnstructured());
        return;
    default:
        logLine("tried pack invalid Value type " + std::to_string(type));
        writer.array(0);
        return;
    }
}

void decodeWire(const Object& object, Value& target) {
    const ArrayView elements = asArray(object, "a value");
    if (elements.size < 2) {
        return;
    }
    std::uint8_t type = 0;
    decodeWire(elements.begin[0], type);
    if (type >= TypeCount) {
        logLine("invalid Value type " + std::to_string(type));
        return;
    }
    const Object& payload = elements.begin[1];
    switch (type) {
    case TypeFloat: {
        double number = 0.0;
        decodeWire(payload, number);
        target = Value(number);
        return;
    }
    case TypeVec2: {
        FloatVec2 vector;
        decodeComponents(payload, &vector.x, 2, "a vec2");
        target = Value(vector);
        return;
    }
    case TypeVec3: {
        FloatVec3 vector;
        decodeComponents(payload, &vector.x, 3, "a vec3");
        target = Value(vector);
        return;
    }
    case TypeVec4: {
        FloatVec4 vector;
        decodeComponents(payload, &vector.x, 4, "a vec4");
        target = Value(vector);
        return;
    }
    case TypeMat4: {
        FloatMat4 matrix;
        decodeWire(payload, matrix);
        target = Value(matrix);
        return;
    }
    case TypeBoolean: {
        bool truth = false;
        decodeWire(payload, truth);
        target = Value(truth);
        return;
    }
    case TypeInt: {
        long long integer = 0;
        decodeWire(payload, integer);
        target = Value(integer);
        return;
    }
    case TypeImage:
    case TypeVideo:
    case TypeSound:
    case TypeModel: {
        std::uint64_t id = 0;
        decodeWire(payload, id);
        target = Value(id, type);
        return;
    }
    case TypePath: {
        auto path = std::make_shared<Path>();
        decodeWire(payload, *path);
        target = Value(std::shared_ptr<const Path>(std::move(path)));
        return;
    }
    case TypeString: {
        std::string text;
        decodeWire(payload, text);
        target = Value(std::move(text));
        return;
    }
    case TypeUnstructured: {
        Unstructured tree;
        decodeTree(payload, tree, 1);
        target = Value(tree);
        return;
    }
    default:
        return;
    }
}

void encodeWire(Writer& writer, const OptionalValue& value) {
    wire::encodeOptional(writer, value);
}
void decodeWire(const Object& object, OptionalValue& target) {
    wire::decodeOptional<Value>(object, target);
}

// ---- Unstructured

void encodeWire(Writer& writer, const Unstructured& tree) {
    const auto kind = static_cast<std::uint8_t>(tree.type());
    switch (tree.type()) {
    case Unstructured::Type::UNDEFINED:
        writer.array(1);
        writer.unsignedInteger(kind);
        return;
    case Unstructured::Type::MAP:
        writer.array(2);
        writer.unsignedInteger(kind);
        encodeWire(writer, *tree.mapPtr());
        return;
    case Unstructured::Type::ARRAY:
        writer.array(2);
        writer.unsignedInteger(kind);
        encodeWire(writer, *tree.arrayPtr());
        return;
    case Unstructured::Type::FLOAT:
        writer.array(2);
        writer.unsignedInteger(kind);
        writer.float64(tree.asFloat());
        return;
    case Unstructured::Type::INTEGER:
        writer.array(2);
        writer.unsignedInteger(kind);
        writer.signedInteger(tree.asInteger());
        return;
    case Unstructured::Type::ID:
        writer.array(2);
        writer.unsignedInteger(kind);
        writer.unsignedInteger(tree.asId());
        return;
    case Unstructured::Type::STRING:
        writer.array(2);
        writer.unsignedInteger(kind);
        writer.string(*tree.stringPtr());
        return;
    }
}

void decodeWire(const Object& object, Unstructured& target) {
    decodeTree(object, target, 1);
}

// ---- Paths

void encodeWire(Writer& writer, const PathElement& element) {
    wire::encodeFields(writer, element.instruction, element.points);
}
void decodeWire(const Object& object, PathElement& target) {
    wire::decodeFields(object, target.instruction, target.points);
}

void encodeWire(Writer& writer, const Path& path) {
    wire::encodeFields(writer, path.elements);
}
void decodeWire(const Object& object, Path& target) {
    wire::decodeFields(object, target.elements);
}

// ---- Graph records

void encodeWire(Writer& writer, const TypeInfo& typeInfo) {
    wire::encodeFields(writer, typeInfo.type, typeInfo.subtype, typeInfo.minimumValue, typeInfo.maximumValue,
                       typeInfo.autoSentinelValue);
}
void decodeWire(const Object& object, TypeInfo& target) {
    wire::decodeFields(object, target.type, target.subtype, target.minimumValue, target.maximumValue,
                       target.autoSentinelValue);
}

void encodeWire(Writer& writer, const Connection& connection) {
    wire::encodeFields(writer, connection.fromPatch, connection.fromPort, connection.toPatch,
                       connection.toPort);
}
void decodeWire(const Object& object, Connection& target) {
    wire::decodeFields(object, target.fromPatch, target.fromPort, target.toPatch, target.toPort);
}

void encodeWire(Writer& writer, const ModelLayer& layer) {
    wire::encodeFields(writer, layer.identifier, layer.sublayers, layer.maskedLayers);
}
void decodeWire(const Object& object, ModelLayer& target) {
    decodeLayer(object, target, 1);
}

void encodeWire(Writer& writer, const Port& port) {
    wire::encodeFields(writer, port.identifier, port.tag, port.name, port.typeInfo, port.defaultValue,
                       port.editorData);
}
void decodeWire(const Object& object, Port& target) {
    wire::decodeFields(object, target.identifier, target.tag, target.name, target.typeInfo,
                       target.defaultValue, target.editorData);
}

void encodeWire(Writer& writer, const Patch& patch) {
    wire::encodeFields(writer, patch.identifier, patch.builtin, patch.prototype, patch.name, patch.editorData,
                       patch.inputs, patch.layerHierarchy, patch.outputs, patch.subpatches,
                       patch.connections);
}
void decodeWire(const Object& object, Patch& target) {
    decodePatch(object, target, 1);
}

} // namespace kelvo::engine
