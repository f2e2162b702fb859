#include "Engine/builtins/text_layer_patch.h"

#include <utility>

namespace kelvo::engine {

namespace {

// Float 0 as minimum and "automatic", and the default.
Port automaticTypographyPort(std::uint64_t tag, const char* name) {
    Port port = makeLayerPort(tag, name, TypeFloat, 0, Value(0.0));
    port.typeInfo.minimumValue = Value(0.0);
    port.typeInfo.autoSentinelValue = Value(0.0);
    port.editorData = portCategory("Typography");
    return port;
}

} // namespace

Port makeTextPort() {
    return makeLayerPort(12, "Text", TypeString, 0, Value("Text"));
}

Port makeFontNamePort() {
    return makeLayerPort(16, "Font Name", TypeString, 1, Value("System-Bold"));
}

Port makeCharacterSpacingPort() {
    Port port = makeLayerPort(180, "Character Spacing", TypeFloat, 11, Value(-10000LL));
    port.typeInfo.autoSentinelValue = Value(-10000LL);
    port.editorData = portCategory("Typography");
    return port;
}

Port makeLineHeightPort() {
    return automaticTypographyPort(181, "Line Height");
}

Port makeParagraphSpacingPort() {
    return automaticTypographyPort(182, "Paragraph Spacing");
}

std::vector<Patch> TextLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    inputs.push_back(makeTextPort());
    inputs.push_back(makeFontNamePort());
    inputs.push_back(makeLayerPort(17, "Font Size", TypeFloat, 0, Value(50.0)));
    inputs.push_back(makeLayerPort(11, "Color", TypeVec4, 0, Value(FloatVec4{1.0, 1.0, 1.0, 1.0})));
    for (Port& port : makeLayerGeometryPorts()) {
        inputs.push_back(std::move(port));
    }
    inputs.push_back(makeCharacterSpacingPort());
    inputs.push_back(makeLineHeightPort());
    inputs.push_back(makeParagraphSpacingPort());
    for (Port& port : makeLayerShadowPorts()) {
        inputs.push_back(std::move(port));
    }

    Patch record;
    record.name = "Text Layer";
    record.inputs = Array<Port>(std::move(inputs));
    return {record};
}

} // namespace kelvo::engine
