#include "Values/KEPortValueEditorClass.h"

#include <utility>

namespace {

bool isType(const KEPortModel& port, KEValueType type) {
    return port.type() == type;
}

bool colorShows(const KEPortModel& port) {
    return isType(port, KEValueType::Vec4) ||
           (isType(port, KEValueType::Vec3) && port.hint() == KEFloatSubtype::Color);
}

bool fontShows(const KEPortModel& port) {
    return isType(port, KEValueType::String) && port.hint() == KEStringSubtype::Font;
}

bool anchorShows(const KEPortModel& port) {
    return (isType(port, KEValueType::Vec2) || isType(port, KEValueType::Vec3)) &&
           port.hint() == KEFloatSubtype::Anchor;
}

bool vecShows(const KEPortModel& port) {
    return isType(port, KEValueType::Vec2) || isType(port, KEValueType::Vec3) ||
           isType(port, KEValueType::Vec4);
}

bool mediaShows(const KEPortModel& port) {
    return isType(port, KEValueType::Image) || isType(port, KEValueType::Video);
}

bool pulseShows(const KEPortModel& port) {
    return isType(port, KEValueType::Bool) && port.hint() == KEBoolSubtype::Pulse;
}

bool checkmarkShows(const KEPortModel& port) {
    return isType(port, KEValueType::Bool);
}

bool enumShows(const KEPortModel& port) {
    return isType(port, KEValueType::Integer) && port.hint() == KEIntegerSubtype::Enumeration;
}

bool layerIDShows(const KEPortModel& port) {
    return isType(port, KEValueType::Unstructured) && port.hint() == KEUnstructuredSubtype::Layer;
}

bool textFieldShows(const KEPortModel& port) {
    switch (port.type()) {
    case KEValueType::Float:
    case KEValueType::Vec2:
    case KEValueType::Vec3:
    case KEValueType::Vec4:
    case KEValueType::Integer:
    case KEValueType::Bool:
    case KEValueType::String:
        return true;
    default:
        return false;
    }
}

using K = KEPortValueEditorKind;

std::array<KEPortValueEditorConstructor, 10>& constructors() {
    static std::array<KEPortValueEditorConstructor, 10> table{};
    return table;
}

KEPortValueSubportEditorConstructor& subportConstructor() {
    static KEPortValueSubportEditorConstructor constructor = nullptr;
    return constructor;
}

} // namespace

const std::array<KEPortValueEditorClass, 10>& KEPortValueEditorClasses() {
    static const std::array<KEPortValueEditorClass, 10> classes{{
        {K::Color, "KEColorValueComponent", &colorShows},
        {K::Font, "KEFontValueComponent", &fontShows},
        {K::Anchor, "KEAnchorValueComponent", &anchorShows},
        {K::Vec, "KEVecValueComponent", &vecShows},
        {K::Media, "KEMediaValueComponent", &mediaShows},
        {K::Pulse, "KEPulseValueComponent", &pulseShows},
        {K::Checkmark, "KECheckmarkValueComponent", &checkmarkShows},
        {K::Enum, "KEEnumValueComponent", &enumShows},
        {K::LayerID, "KELayerIDValueComponent", &layerIDShows},
        {K::TextField, "KETextFieldValueComponent", &textFieldShows},
    }};
    return classes;
}

const KEPortValueEditorClass& KEPortValueEditorClassOfKind(KEPortValueEditorKind kind) {
    return KEPortValueEditorClasses()[static_cast<std::size_t>(kind)];
}

const KEPortValueEditorClass* KEPortValueEditorClassForPort(const KEPortModel& port) {
    for (const KEPortValueEditorClass& editorClass : KEPortValueEditorClasses()) {
        if (editorClass.canDisplayPort(port)) {
            return &editorClass;
        }
    }
    return nullptr;
}

KEPortValueEditorConstructor KESetPortValueEditorConstructor(KEPortValueEditorKind kind,
                                                             KEPortValueEditorConstructor constructor) {
    return std::exchange(constructors()[static_cast<std::size_t>(kind)], constructor);
}

KEPortValueEditorConstructor KEPortValueEditorConstructorOfKind(KEPortValueEditorKind kind) {
    return constructors()[static_cast<std::size_t>(kind)];
}

KEPortValueSubportEditorConstructor
KESetPortValueSubportEditorConstructor(KEPortValueSubportEditorConstructor constructor) {
    return std::exchange(subportConstructor(), constructor);
}

KEPortValueSubportEditorConstructor KEPortValueSubportEditorConstructorInstalled() {
    return subportConstructor();
}
