// The editor classes of port values, in the fixed order in which the host asks them whether they show a
// port: colour, font, anchor, vector, media, pulse, check box, enum, layer reference, text field. The first
// that answers yes gets the port; a port none answers for shows no value.
//
// Each class is its port test and its common constructor. The tests are fixed here; the constructors are
// installed by the editors themselves (KESetPortValueEditorConstructor), and a class without one yields no
// editor. The text field has a second constructor, for one component of a vector port.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"

#include <array>
#include <cstdint>
#include <string_view>

enum class KEPortValueEditorKind : std::uint8_t {
    Color,
    Font,
    Anchor,
    Vec,
    Media,
    Pulse,
    Checkmark,
    Enum,
    LayerID,
    TextField,
};

// The common constructor; the host sets the editor's fields after it (see KEPortValueDynamicComponent).
using KEPortValueEditorConstructor =
    std::shared_ptr<KEPortValueDynamicComponent> (*)(const KEPortValueEditorArguments&);
// The text field of component `subport` (0 to 3) of a vector port: the port, its location, the styling, the
// whole vector and whether that component is being edited.
using KEPortValueSubportEditorConstructor = std::shared_ptr<KEPortValueDynamicComponent> (*)(
    std::uint64_t subport, const KEPortModelRef& port, KEPortValueLocation location,
    const KEPortValueComponentStyling::Attributes& styling, const KEValueRef& value, bool editing);

struct KEPortValueEditorClass {
    KEPortValueEditorKind kind;
    std::string_view name;
    bool (*canDisplayPort)(const KEPortModel& port);
};

// The ten classes in the host's order.
const std::array<KEPortValueEditorClass, 10>& KEPortValueEditorClasses();
const KEPortValueEditorClass& KEPortValueEditorClassOfKind(KEPortValueEditorKind kind);

// The first class that shows the port, or null.
const KEPortValueEditorClass* KEPortValueEditorClassForPort(const KEPortModel& port);

// Installs the constructor of a class and returns the one it replaces (null for none).
KEPortValueEditorConstructor KESetPortValueEditorConstructor(KEPortValueEditorKind kind,
                                                             KEPortValueEditorConstructor constructor);
KEPortValueEditorConstructor KEPortValueEditorConstructorOfKind(KEPortValueEditorKind kind);
KEPortValueSubportEditorConstructor
KESetPortValueSubportEditorConstructor(KEPortValueSubportEditorConstructor constructor);
KEPortValueSubportEditorConstructor KEPortValueSubportEditorConstructorInstalled();
