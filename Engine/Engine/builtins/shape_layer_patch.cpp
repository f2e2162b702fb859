#include "Engine/builtins/shape_layer_patch.h"

#include "Engine/editor_data.h"

#include "Base/path.h"

#include <utility>

namespace kelvo::engine {

std::vector<Patch> ShapeLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    inputs.push_back(makeLayerPort(11, "Fill", TypeVec4, 0, Value(FloatVec4{1.0, 0.0, 0.0, 1.0})));
    inputs.push_back(makeLayerPort(10, "Shape", TypePath, 0, Value(Path::EmptyPath())));
    inputs.push_back(makeLayerPort(2, "Position", TypeVec3, 1, Value(FloatVec3{0.0, 0.0, 0.0})));
    inputs.push_back(makeOpacityPort());
    inputs.push_back(makeLayerPort(13, "Scale", TypeFloat, 6, Value(1.0)));
    for (Port& port : makeLayerShadowPorts()) {
        inputs.push_back(std::move(port));
    }

    const Unstructured::Map stroke = portCategory("Stroke");
    Port color = makeLayerPort(18, "Color", TypeVec4, SubtypeColor, Value(FloatVec4{0.0, 0.0, 0.0, 1.0}));
    Port width = makeLayerPort(20, "Width", TypeFloat, 2, Value(0.0));
    Port start = makeLayerPort(21, "Start", TypeFloat, 6, Value(0.0));
    Port end = makeLayerPort(22, "End", TypeFloat, 6, Value(1.0));
    Port lineCap = makeLayerPort(27, "Line Cap", TypeInt, 2, Value(0LL));
    color.editorData = stroke;
    width.editorData = stroke;
    start.editorData = stroke;
    end.editorData = stroke;
    PortEditorData lineCapEditorData;
    lineCapEditorData.category = "Stroke";
    lineCapEditorData.enumOptions = {"Butt", "Round", "Square"};
    lineCap.editorData = static_cast<Unstructured::Map>(lineCapEditorData);
    inputs.push_back(std::move(color));
    inputs.push_back(std::move(width));
    inputs.push_back(std::move(start));
    inputs.push_back(std::move(end));
    inputs.push_back(std::move(lineCap));

    Patch record;
    record.name = "Shape Layer";
    record.inputs = Array<Port>(std::move(inputs));
    record.editorData = libraryTagged(kEditorDataLibraryInfoTagShapeLayer);
    return {record};
}

} // namespace kelvo::engine
