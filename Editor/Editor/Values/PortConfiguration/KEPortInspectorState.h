// The port inspector as plain data: which one field is being edited (at most one at a time), the selected
// option of an enumeration port, the option list edits, the type menu, the rows the inspector shows for a
// port, and the tag picker's texts and parsing.

#pragma once

#include "Model/KEPatchModel.h"
#include "Model/KETypeInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which value editor of the inspector edits, and which vector component of it (none: the whole value).
enum class KEPortInspectorValue { Default, Minimum, Maximum };

struct KEValueEditingState {
    bool editing = false;
    std::optional<std::uint64_t> subport;
    bool operator==(const KEValueEditingState&) const = default;
};

struct KEPortInspectorState {
    bool editingName = false;
    bool editingCategory = false;
    bool editingTag = false;
    bool editingSelectedEnum = false;
    std::optional<std::size_t> enumEditorSelectedIndex;
    KEValueEditingState defaultValueState;
    KEValueEditingState minimumValueState;
    KEValueEditingState maximumValueState;

    bool operator==(const KEPortInspectorState&) const = default;

    // Each starts editing one thing and ends every other edit (and the option selection).
    static KEPortInspectorState editName();
    static KEPortInspectorState editCategory();
    static KEPortInspectorState editTag();
    static KEPortInspectorState editValue(KEPortInspectorValue value, std::optional<std::uint64_t> subport);
    static KEPortInspectorState selectEnumOption(std::optional<std::size_t> index, bool editing);
    const KEValueEditingState& valueState(KEPortInspectorValue value) const;
};

// ---- Enumeration options: each answers the new list and the option to select afterwards.
struct KEEnumOptionsEdit {
    std::vector<std::string> options;
    std::optional<std::size_t> selected;
    bool operator==(const KEEnumOptionsEdit&) const = default;
};
// The port's options, empty when it has none.
std::vector<std::string> KEEnumOptionsOfPort(const KEPortModel& port);
// The text the add button proposes: "Option N", N the count plus one.
std::string KEEnumOptionProposedName(std::size_t count);
KEEnumOptionsEdit KEEnumOptionsByAdding(std::vector<std::string> options, std::string option);
// None for an index outside the list.
std::optional<KEEnumOptionsEdit> KEEnumOptionsByRemoving(std::vector<std::string> options, std::size_t index);
std::optional<KEEnumOptionsEdit> KEEnumOptionsByReplacing(std::vector<std::string> options, std::size_t index,
                                                          std::string option);
// The option at `from` moved to the gap above `to` (0 to the count; the count appends). None for a source
// outside the list or a gap past the end.
std::optional<KEEnumOptionsEdit> KEEnumOptionsByMoving(std::vector<std::string> options, std::size_t from,
                                                       std::size_t to);

// ---- The type menu.
struct KETypeMenuItem {
    std::string title;
    KETypeInfoRef typeInfo;
};
// Every value-type name with its type info, sorted case-insensitively (ASCII folding: the names are ASCII).
std::vector<KETypeMenuItem> KETypeMenuItems();
// The position of the first item whose type and subtype are the port's; none when no name stands for them.
std::optional<std::size_t> KETypeMenuIndexForPort(const std::vector<KETypeMenuItem>& items,
                                                  const KEPortModel& port);

// ---- The inspector's rows for a port.
bool KEPortIsEnumeration(const KEPortModel& port);
// Float, Vec2, Vec3, Mat4 and non-enumeration Integer ports have a minimum and a maximum.
bool KEPortHasRange(const KEPortModel& port);

// ---- The tag picker.
// The names of the layer port tags; an index is its tag (tag 19 has no name).
const std::vector<std::string>& KELayerPortTagNames();
struct KETagItem {
    std::string title;
    std::uint64_t tag = 0;
    bool operator==(const KETagItem&) const = default;
};
// The picker's list: every named layer port tag for a layer patch, nothing for any other patch.
std::vector<KETagItem> KETagPickerItems(bool isLayerPatch);
// What the picker shows: a named layer tag's name while not editing, else the number.
std::string KETagPickerTitle(std::uint64_t tag, bool isLayerPatch, bool editing);
// A typed tag: decimal digits only (surrounding white space allowed), within 64 bits. An empty text is 0;
// anything else ("-1", "12abc", "1e3") is none, and the tag stays as it was.
std::optional<std::uint64_t> KEParseTag(std::string_view text);
