// Path elements: {"instruction": name, "points": [vec2 value nodes]}, "points" left out for a close.

#include "Engine/serializer/yaml_nodes.h"

#include "Engine/serializer/resource_names.h"

#include "Base/path.h"

#include <string>

namespace kelvo::engine {

NodeIndex pathElementToNode(YamlDocument& document, const PathElement& element) {
    NodeIndex node = document.addMap();
    document.set(node, "instruction", document.addScalar(pathInstructionToString(element.instruction)));
    if (element.points.empty()) {
        return node;
    }
    NodeIndex points = document.addSequence();
    for (const FloatVec2& point : element.points) {
        document.append(points, valueToNode(document, Value(point)));
    }
    document.set(node, "points", points);
    return node;
}

PathElement pathElementFromNode(YamlNode node) {
    PathElement element;
    YamlNode instructionNode = node["instruction"];
    if (!instructionNode.isScalar()) {
        throw YamlReadError("a path element without an instruction (line " + std::to_string(node.line()) +
                            ")");
    }
    auto instruction = stringToPathInstruction(instructionNode.scalar());
    if (!instruction) {
        // The writer only ever writes the five names; anything else is a damaged file.
        throw YamlReadError("unknown path instruction \"" + textForMessage(instructionNode.scalar()) +
                            "\" (line " + std::to_string(instructionNode.line()) + ")");
    }
    element.instruction = *instruction;
    YamlNode points = node["points"];
    // The items of a map are key-value pairs with no value node of their own: they add no point.
    if (points.isSequence()) {
        for (YamlNode item : points.children()) {
            if (auto value = nodeToValue(item)) {
                element.points.push_back(static_cast<FloatVec2>(*value));
            }
        }
    }
    return element;
}

} // namespace kelvo::engine
