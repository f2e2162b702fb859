#include "Engine/builtins/layer_patch.h"

#include "Engine/editor_data.h"

#include "Base/unstructured.h"

#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

Patch layerRecord(const char* prototype, const char* name, std::vector<Port> inputs) {
    Patch patch;
    patch.prototype = prototype;
    patch.name = name;
    patch.inputs = Array<Port>(std::move(inputs));
    return patch;
}

void append(std::vector<Port>& ports, std::vector<Port> more) {
    for (Port& port : more) {
        ports.push_back(std::move(port));
    }
}

} // namespace

Unstructured::Map portCategory(const char* name) {
    PortEditorData editorData;
    editorData.category = name;
    return static_cast<Unstructured::Map>(editorData);
}

Unstructured::Map libraryTagged(const char* tag) {
    PatchEditorData editorData;
    editorData.libraryInfo.tags = {tag};
    return static_cast<Unstructured::Map>(editorData);
}

Port makeLayerPort(std::uint64_t tag, const char* name, Type type, std::uint8_t subtype, Value defaultValue) {
    Port port;
    port.tag = tag;
    port.name = name;
    port.typeInfo.type = type;
    port.typeInfo.subtype = subtype;
    port.defaultValue = std::move(defaultValue);
    return port;
}

Port makeOpacityPort() {
    Port port = makeLayerPort(7, "Opacity", TypeFloat, 6, Value(1.0));
    port.typeInfo.minimumValue = Value(0.0);
    port.typeInfo.maximumValue = Value(1.0);
    return port;
}

Port makeShadowColorPort() {
    Port port = makeLayerPort(160, "Color", TypeVec4, SubtypeColor, Value(FloatVec4{0.0, 0.0, 0.0, 1.0}));
    port.editorData = portCategory("Shadow");
    return port;
}

Port makeShadowOpacityPort() {
    Port port = makeLayerPort(161, "Opacity", TypeFloat, 6, Value(0LL));
    port.typeInfo.minimumValue = Value(0.0);
    port.typeInfo.maximumValue = Value(1.0);
    port.editorData = portCategory("Shadow");
    return port;
}

Port makeShadowRadiusPort() {
    Port port = makeLayerPort(163, "Radius", TypeFloat, 0, Value(1LL));
    port.typeInfo.minimumValue = Value(0LL);
    port.editorData = portCategory("Shadow");
    return port;
}

Port makeShadowOffsetPort() {
    Port port = makeLayerPort(162, "Offset", TypeVec2, 1, Value(FloatVec2{0.0, 0.0}));
    port.editorData = portCategory("Shadow");
    return port;
}

Port makeLayerEnablePort() {
    return makeLayerPort(1, "Enable", TypeBoolean, 0, Value(true));
}

std::vector<Port> makeLayerGeometryPorts() {
    std::vector<Port> ports;
    ports.push_back(makeLayerPort(2, "Position", TypeVec3, 1, Value(FloatVec3{0.0, 0.0, 0.0})));
    ports.push_back(makeLayerPort(14, "Anchor", TypeVec2, 5, Value(FloatVec2{0.5, 0.5})));
    ports.push_back(makeLayerPort(3, "Size", TypeVec2, 2, Value(FloatVec2{300.0, 300.0})));
    ports.push_back(makeOpacityPort());
    ports.push_back(makeLayerPort(13, "Scale", TypeFloat, 6, Value(1.0)));
    ports.push_back(makeLayerPort(4, "Rotation", TypeVec3, 3, Value(FloatVec3{0.0, 0.0, 0.0})));
    ports.push_back(makeLayerPort(5, "Pivot", TypeVec3, 5, Value(FloatVec3{0.5, 0.5, 0.0})));
    return ports;
}

std::vector<Port> makeLayerShadowPorts() {
    std::vector<Port> ports;
    ports.push_back(makeShadowColorPort());
    ports.push_back(makeShadowOpacityPort());
    ports.push_back(makeShadowRadiusPort());
    ports.push_back(makeShadowOffsetPort());
    return ports;
}

bool LayerPatch::needsEvaluate(const State&) {
    return false;
}

void LayerPatch::evaluate(State&) {}

std::vector<Patch> LayerPatch::prototypePatches() {
    std::vector<Patch> records;

    std::vector<Port> group{makeLayerEnablePort()};
    append(group, makeLayerGeometryPorts());
    append(group, makeLayerShadowPorts());
    records.push_back(layerRecord("builtin.layer.layer", "Group", std::move(group)));

    std::vector<Port> image{makeLayerEnablePort()};
    append(image, makeLayerGeometryPorts());
    image.push_back(makeLayerPort(9, "Image", TypeImage, 0, Value::Image(0)));
    Port fillStyle = makeLayerPort(26, "Fill Style", TypeInt, 2, Value(2LL));
    PortEditorData options;
    options.enumOptions = {"Fill", "Fit", "Stretch", "Tile"};
    fillStyle.editorData = static_cast<Unstructured::Map>(options);
    image.push_back(std::move(fillStyle));
    append(image, makeLayerShadowPorts());
    records.push_back(layerRecord("builtin.layer.image", "Image File", std::move(image)));
    records.back().editorData = libraryTagged(kEditorDataLibraryInfoTagMediaLayer);

    // The rectangle's colour stands between Size and Opacity.
    std::vector<Port> geometry = makeLayerGeometryPorts();
    std::vector<Port> rectangle{makeLayerEnablePort()};
    rectangle.push_back(std::move(geometry[0])); // Position
    rectangle.push_back(std::move(geometry[1])); // Anchor
    rectangle.push_back(std::move(geometry[2])); // Size
    rectangle.push_back(makeLayerPort(6, "Color", TypeVec4, 0, Value(FloatVec4{0.5, 0.5, 0.5, 1.0})));
    for (std::size_t at = 3; at < geometry.size(); ++at) {
        rectangle.push_back(std::move(geometry[at]));
    }
    append(rectangle, makeLayerShadowPorts());
    records.push_back(layerRecord("builtin.layer.rectangle", "Rectangle", std::move(rectangle)));
    records.back().editorData = libraryTagged(kEditorDataLibraryInfoTagShapeLayer);
    return records;
}

} // namespace kelvo::engine
