#include "Values/PortConfiguration/KEPortInspectorState.h"

#include "Model/KEPortEditorData.h"
#include "Model/KEValueType.h"

#include <algorithm>
#include <charconv>
#include <utility>

// ---- Editing state

KEPortInspectorState KEPortInspectorState::editName() {
    KEPortInspectorState state;
    state.editingName = true;
    return state;
}

KEPortInspectorState KEPortInspectorState::editCategory() {
    KEPortInspectorState state;
    state.editingCategory = true;
    return state;
}

KEPortInspectorState KEPortInspectorState::editTag() {
    KEPortInspectorState state;
    state.editingTag = true;
    return state;
}

KEPortInspectorState KEPortInspectorState::editValue(KEPortInspectorValue value,
                                                     std::optional<std::uint64_t> subport) {
    KEPortInspectorState state;
    const KEValueEditingState editing{true, subport};
    switch (value) {
    case KEPortInspectorValue::Default:
        state.defaultValueState = editing;
        break;
    case KEPortInspectorValue::Minimum:
        state.minimumValueState = editing;
        break;
    case KEPortInspectorValue::Maximum:
        state.maximumValueState = editing;
        break;
    }
    return state;
}

KEPortInspectorState KEPortInspectorState::selectEnumOption(std::optional<std::size_t> index, bool editing) {
    KEPortInspectorState state;
    state.enumEditorSelectedIndex = index;
    state.editingSelectedEnum = editing && index.has_value();
    return state;
}

const KEValueEditingState& KEPortInspectorState::valueState(KEPortInspectorValue value) const {
    switch (value) {
    case KEPortInspectorValue::Minimum:
        return minimumValueState;
    case KEPortInspectorValue::Maximum:
        return maximumValueState;
    case KEPortInspectorValue::Default:
        break;
    }
    return defaultValueState;
}

// ---- Enumeration options

std::vector<std::string> KEEnumOptionsOfPort(const KEPortModel& port) {
    const KEPortEditorDataRef& data = port.editorData();
    return data && data->enumOptions() ? *data->enumOptions() : std::vector<std::string>{};
}

std::string KEEnumOptionProposedName(std::size_t count) {
    return "Option " + std::to_string(count + 1);
}

KEEnumOptionsEdit KEEnumOptionsByAdding(std::vector<std::string> options, std::string option) {
    options.push_back(std::move(option));
    const std::size_t last = options.size() - 1;
    return {std::move(options), last};
}

std::optional<KEEnumOptionsEdit> KEEnumOptionsByRemoving(std::vector<std::string> options, std::size_t index) {
    if (index >= options.size()) {
        return std::nullopt;
    }
    options.erase(options.begin() + static_cast<std::ptrdiff_t>(index));
    const std::optional<std::size_t> selected =
        index < options.size() ? std::optional<std::size_t>(index) : std::nullopt;
    return KEEnumOptionsEdit{std::move(options), selected};
}

std::optional<KEEnumOptionsEdit> KEEnumOptionsByReplacing(std::vector<std::string> options, std::size_t index,
                                                          std::string option) {
    if (index >= options.size()) {
        return std::nullopt;
    }
    options[index] = std::move(option);
    return KEEnumOptionsEdit{std::move(options), index};
}

std::optional<KEEnumOptionsEdit> KEEnumOptionsByMoving(std::vector<std::string> options, std::size_t from,
                                                       std::size_t to) {
    const std::size_t count = options.size();
    if (from >= count || to > count) {
        return std::nullopt;
    }
    std::string moved = std::move(options[from]);
    options.erase(options.begin() + static_cast<std::ptrdiff_t>(from));
    const std::size_t destination = from < to ? to - 1 : to;
    if (to >= count) {
        options.push_back(std::move(moved));
    } else {
        options.insert(options.begin() + static_cast<std::ptrdiff_t>(destination), std::move(moved));
    }
    return KEEnumOptionsEdit{std::move(options), to >= count ? count - 1 : destination};
}

// ---- Type menu

namespace {

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
    });
}

} // namespace

std::vector<KETypeMenuItem> KETypeMenuItems() {
    std::vector<KETypeMenuItem> items;
    for (auto& [name, typeInfo] : KEAllValueTypesByName()) {
        items.push_back({name, typeInfo});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const KETypeMenuItem& a, const KETypeMenuItem& b) { return lessIgnoringCase(a.title, b.title); });
    return items;
}

std::optional<std::size_t> KETypeMenuIndexForPort(const std::vector<KETypeMenuItem>& items,
                                                  const KEPortModel& port) {
    const KETypeInfoRef plain = KETypeInfo::typeInfoWithType(port.type(), port.hint());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (KETypeInfo::isEqual(items[i].typeInfo, plain)) {
            return i;
        }
    }
    return std::nullopt;
}

// ---- Rows

bool KEPortIsEnumeration(const KEPortModel& port) {
    return port.type() == KEValueType::Integer && port.hint() == KEIntegerSubtype::Enumeration;
}

bool KEPortHasRange(const KEPortModel& port) {
    switch (port.type()) {
    case KEValueType::Float:
    case KEValueType::Vec2:
    case KEValueType::Vec3:
    case KEValueType::Mat4:
        return true;
    case KEValueType::Integer:
        return !KEPortIsEnumeration(port);
    default:
        return false;
    }
}

// ---- Tags

const std::vector<std::string>& KELayerPortTagNames() {
    static const std::vector<std::string> names = {
        "None",         "Enable",       "Position",   "Size",          "Rotation",         "Pivot",
        "Background Color", "Opacity",  "Transform",  "Image",         "Shape",            "Foreground Color",
        "Text",         "Scale",        "Anchor",     "Model",         "Font Name",        "Font Size",
        "Stroke Color", "",             "Stroke Width", "Stroke Start", "Stroke End",      "Video",
        "Radius",       "Corner Radius", "Fill Style"};
    return names;
}

std::vector<KETagItem> KETagPickerItems(bool isLayerPatch) {
    std::vector<KETagItem> items;
    if (!isLayerPatch) {
        return items;
    }
    const std::vector<std::string>& names = KELayerPortTagNames();
    for (std::size_t tag = 0; tag < names.size(); ++tag) {
        if (!names[tag].empty()) {
            items.push_back({names[tag], tag});
        }
    }
    return items;
}

std::string KETagPickerTitle(std::uint64_t tag, bool isLayerPatch, bool editing) {
    const std::vector<std::string>& names = KELayerPortTagNames();
    if (isLayerPatch && !editing && tag >= 1 && tag < names.size() && !names[tag].empty()) {
        return names[tag];
    }
    return std::to_string(tag);
}

std::optional<std::uint64_t> KEParseTag(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return 0;
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t tag = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), tag);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return tag;
}
