#include "PatchLibrary/KEPatchLibraryInfo.h"

#include "Model/KEJSON.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortModel.h"
#include "Model/KEStringUtilities.h"

#include <utility>

using kelvo::engine::Unstructured;

namespace {

const Unstructured::Map* libraryInfoOf(const KEPatchModel& patch) {
    const KEPatchEditorDataRef& editorData = patch.editorData();
    if (!editorData || !editorData->libraryInfo()) {
        return nullptr;
    }
    return editorData->libraryInfo()->mapPtr();
}

std::string stringEntry(const Unstructured::Map* map, const std::string& key) {
    if (map == nullptr) {
        return {};
    }
    const auto found = map->find(key);
    const std::string* text = found != map->end() ? found->second.stringPtr() : nullptr;
    return text != nullptr ? *text : std::string();
}

// The strings of an array entry; other elements are passed over.
std::vector<std::string> stringsEntry(const Unstructured::Map* map, const std::string& key) {
    std::vector<std::string> strings;
    if (map == nullptr) {
        return strings;
    }
    const auto found = map->find(key);
    const Unstructured::Array* array = found != map->end() ? found->second.arrayPtr() : nullptr;
    if (array != nullptr) {
        for (const Unstructured& element : *array) {
            if (const std::string* text = element.stringPtr()) {
                strings.push_back(*text);
            }
        }
    }
    return strings;
}

void appendPortNames(const KEPortList& ports, std::vector<std::string>& names) {
    for (const KEPortModelRef& port : ports) {
        if (port && !port->name().empty()) {
            names.push_back(port->name());
        }
    }
}

KEPatchLibraryInfo::Folded folded(std::string_view text) {
    return {KELowercaseString(text), KEPatchLibrarySearchFold(text)};
}

} // namespace

std::size_t KEPatchLibraryCharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string KEPatchLibrarySearchFold(std::string_view text) {
    const std::string lowered = KELowercaseString(text);
    // Full-width forms are three-byte sequences EF BC xx / EF BD xx (U+FF01..U+FF5E) and the ideographic
    // space E3 80 80; everything else is copied as it stands.
    std::string result;
    result.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(lowered[i + k]); };
        if (i + 2 < lowered.size() && byte(0) == 0xEF && (byte(1) == 0xBC || byte(1) == 0xBD) &&
            (byte(2) & 0xC0) == 0x80) {
            const char32_t c = 0xF000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
            if (c >= 0xFF01 && c <= 0xFF5E) {
                // Full-width upper-case letters were lowered already; the ASCII twin is lower-case too.
                result += static_cast<char>(c - 0xFF01 + 0x21);
                i += 3;
                continue;
            }
        }
        if (i + 2 < lowered.size() && byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
            result += ' ';
            i += 3;
            continue;
        }
        result += lowered[i];
        ++i;
    }
    return result;
}

KEPatchLibraryInfoRef KEPatchLibraryInfo::infoForPatch(const KEPatchModel& patch,
                                                       const Unstructured* metadata,
                                                       KEPatchLibrarySourceRef source) {
    const Unstructured::Map* libraryInfo = libraryInfoOf(patch);
    Fields fields;
    fields.variantType = patch.typeVariant();
    fields.variantSubType = patch.subtypeVariant();
    fields.identifier = patch.identifier();
    fields.source = std::move(source);
    fields.type = patch.type();
    fields.prototype = patch.prototype();
    fields.name = patch.name();
    const std::string description = metadata != nullptr ? stringEntry(metadata->mapPtr(), "desc") : "";
    fields.about =
        KEPatchLibraryCharacterCount(description) >= 2 ? description : stringEntry(libraryInfo, "about");
    fields.aliases = stringsEntry(libraryInfo, "aliases");
    fields.hotkeys = stringsEntry(libraryInfo, "hotkeys");
    fields.tags = stringsEntry(libraryInfo, "tags");
    appendPortNames(patch.inputs(), fields.portNames);
    appendPortNames(patch.outputs(), fields.portNames);
    fields.platform = stringEntry(libraryInfo, "platform");
    fields.system = stringEntry(libraryInfo, "system");
    return infoWithFields(std::move(fields));
}

KEPatchLibraryInfoRef KEPatchLibraryInfo::infoWithFields(Fields fields) {
    return std::make_shared<const KEPatchLibraryInfo>(Passkey{}, std::move(fields));
}

KEPatchLibraryInfo::KEPatchLibraryInfo(Passkey, Fields fields) : fields_(std::move(fields)) {
    foldedName_ = folded(fields_.name);
    for (const std::string& alias : fields_.aliases) {
        foldedAliases_.push_back(folded(alias));
    }
    for (const std::string& portName : fields_.portNames) {
        searchFoldedPortNames_.push_back(KEPatchLibrarySearchFold(portName));
    }
}

std::optional<std::string> KEPatchLibraryInfo::shortcutString() const {
    if (fields_.hotkeys.empty()) {
        return std::nullopt;
    }
    std::string hotkey = fields_.hotkeys.front();
    if (!hotkey.empty() && hotkey.front() >= 'A' && hotkey.front() <= 'Z') {
        return "\u21e7" + hotkey;
    }
    if (!hotkey.empty() && hotkey.front() >= 'a' && hotkey.front() <= 'z') {
        hotkey.front() = static_cast<char>(hotkey.front() - 'a' + 'A');
    }
    return hotkey;
}
