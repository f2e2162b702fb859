#include "Engine/editor_data.h"

namespace kelvo::engine {
namespace {

Unstructured stringArray(const std::vector<std::string>& strings) {
    Unstructured::Array array;
    array.reserve(strings.size());
    for (const std::string& string : strings) {
        array.emplace_back(string);
    }
    return Unstructured(std::move(array));
}

} // namespace

PatchEditorDataLibraryInfo::operator Unstructured() const {
    return Unstructured(Unstructured::removeEmptyValues({
        {"aliases", stringArray(aliases)},
        {"hotkeys", stringArray(hotkeys)},
        {"tags", stringArray(tags)},
    }));
}

PatchEditorDataVariablePortCount::operator Unstructured() const {
    if (min == 0 && max == 0) {
        return Unstructured(Unstructured::Map{});
    }
    return Unstructured(Unstructured::Map{
        {"min", Unstructured(static_cast<long long>(min))},
        {"max", Unstructured(static_cast<long long>(max))},
    });
}

PatchEditorData::operator Unstructured::Map() const {
    Unstructured::Map map;
    if (hidePrototypeName) {
        map.emplace("hidePrototypeName", Unstructured(1LL));
    }
    map.emplace("libraryInfo", static_cast<Unstructured>(libraryInfo));
    map.emplace("inputCount", static_cast<Unstructured>(inputCount));
    map.emplace("outputCount", static_cast<Unstructured>(outputCount));
    return Unstructured::removeEmptyValues(map);
}

PortEditorData::operator Unstructured::Map() const {
    Unstructured::Map map;
    if (hidden) {
        map.emplace("hidden", Unstructured(1LL));
    }
    if (hiddenValue) {
        map.emplace("hiddenValue", Unstructured(1LL));
    }
    if (isVariant) {
        map.emplace("isVariant", Unstructured(1LL));
    }
    if (passthroughForPortTag != 0) {
        // Stored as a signed integer: the tag's bits read as int64.
        map.emplace("passthroughForPortTag", Unstructured(static_cast<long long>(passthroughForPortTag)));
    }
    if (!category.empty()) {
        map.emplace("category", Unstructured(category));
    }
    if (!enumOptions.empty()) {
        map.emplace("enumOptions", stringArray(enumOptions));
    }
    return map;
}

} // namespace kelvo::engine
