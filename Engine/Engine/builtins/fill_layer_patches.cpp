#include "Engine/builtins/fill_layer_patches.h"

#include "Engine/editor_data.h"

#include <utility>

namespace kelvo::engine {

namespace {

Patch record(const char* name, std::vector<Port> inputs) {
    Patch patch;
    patch.name = name;
    patch.inputs = Array<Port>(std::move(inputs));
    return patch;
}

} // namespace

std::vector<Patch> FillLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    inputs.push_back(makeOpacityPort());
    inputs.push_back(makeLayerPort(6, "Color", TypeVec4, 0, Value(FloatVec4{0.5, 0.5, 0.5, 1.0})));
    return {record("Color Fill", std::move(inputs))};
}

std::vector<Patch> GradientLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    Port type = makeLayerPort(125, "Type", TypeInt, 2, Value(0LL));
    PortEditorData options;
    options.enumOptions = {"Linear", "Radial"};
    type.editorData = static_cast<Unstructured::Map>(options);
    inputs.push_back(std::move(type));
    inputs.push_back(makeLayerPort(123, "Start Position", TypeVec2, 5, Value(FloatVec2{0.5, 0.0})));
    inputs.push_back(makeLayerPort(124, "End Position", TypeVec2, 5, Value(FloatVec2{0.5, 1.0})));
    inputs.push_back(
        makeLayerPort(121, "Start Color", TypeVec4, SubtypeColor, Value(FloatVec4{0.0, 0.0, 0.0, 1.0})));
    inputs.push_back(
        makeLayerPort(122, "End Color", TypeVec4, SubtypeColor, Value(FloatVec4{1.0, 1.0, 1.0, 1.0})));
    inputs.push_back(makeOpacityPort());
    return {record("Gradient Fill", std::move(inputs))};
}

std::vector<Patch> ModelLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    inputs.push_back(makeLayerPort(15, "Model", TypeModel, 0, Value::Model(0)));
    for (Port& port : makeLayerGeometryPorts()) {
        inputs.push_back(std::move(port));
    }
    Patch patch = record("Model Layer", std::move(inputs));
    patch.editorData = libraryTagged(kEditorDataLibraryInfoTagHidden);
    return {patch};
}

std::vector<Patch> SublayerPlaceholderLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    for (Port& port : makeLayerGeometryPorts()) {
        inputs.push_back(std::move(port));
    }
    for (Port& port : makeLayerShadowPorts()) {
        inputs.push_back(std::move(port));
    }
    Patch patch = record("Sublayer Placeholder", std::move(inputs));
    patch.prototype = "builtin.layer.sublayerPlaceholder";
    patch.editorData = libraryTagged(kEditorDataLibraryInfoTagHidden);
    return {patch};
}

} // namespace kelvo::engine
