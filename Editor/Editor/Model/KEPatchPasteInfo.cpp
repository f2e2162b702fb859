#include "Model/KEPatchPasteInfo.h"

#include "Model/KEPatchModel.h"
#include "Model/KEResourceInfo.h"
#include "Model/KEStringUtilities.h"

#include "Outcome/KELog.h"

#include "Base/unstructured.h"
#include "Wire/codec.h"

#include <msgpack/object.hpp>

#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

using kelvo::engine::Unstructured;
using kelvo::wire::Bytes;
using kelvo::wire::Object;
using kelvo::wire::Writer;
namespace msgtype = msgpack::v1::type;

namespace {

constexpr std::string_view kPatchModelKey = "patchModel";
constexpr std::string_view kPortValuesKey = "portValues";

// ---- Property lists as plain MessagePack: maps with string keys, arrays, numbers, texts, nil.

void encodePlain(Writer& writer, const Unstructured& node) {
    switch (node.type()) {
    case Unstructured::Type::MAP:
        writer.map(node.mapPtr()->size());
        for (const auto& [key, value] : *node.mapPtr()) {
            writer.string(key);
            encodePlain(writer, value);
        }
        return;
    case Unstructured::Type::ARRAY:
        writer.array(node.arrayPtr()->size());
        for (const Unstructured& element : *node.arrayPtr()) {
            encodePlain(writer, element);
        }
        return;
    case Unstructured::Type::FLOAT:
        writer.float64(node.asFloat());
        return;
    case Unstructured::Type::INTEGER:
        writer.signedInteger(node.asInteger());
        return;
    case Unstructured::Type::ID:
        writer.unsignedInteger(node.asId());
        return;
    case Unstructured::Type::STRING:
        writer.string(*node.stringPtr());
        return;
    case Unstructured::Type::UNDEFINED:
        break;
    }
    constexpr std::uint8_t nil = 0xc0;
    writer.raw(&nil, 1);
}

std::optional<std::string> plainText(const Object& object) {
    if (object.type != msgtype::STR) {
        return std::nullopt;
    }
    return std::string(object.via.str.ptr, object.via.str.size);
}

// Inside decodeMessage: the tree of a plain property list. Containers are charged to the message's budget;
// the nesting was bounded when the bytes were parsed. Byte strings and extensions read as nothing, map
// entries without a text key are left out.
Unstructured decodePlain(const Object& object) {
    switch (object.type) {
    case msgtype::MAP: {
        const kelvo::wire::MapView entries(object);
        kelvo::wire::chargeDecoded(entries.size() * (sizeof(Unstructured) + kelvo::wire::kMapEntryOverhead));
        Unstructured::Map map;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (std::optional<std::string> key = plainText(entries.key(i))) {
                map.insert_or_assign(std::move(*key), decodePlain(entries.value(i)));
            }
        }
        return Unstructured(std::move(map));
    }
    case msgtype::ARRAY: {
        const kelvo::wire::ArrayView elements = kelvo::wire::asArray(object, "a list");
        kelvo::wire::chargeDecoded(elements.size * sizeof(Unstructured));
        Unstructured::Array array;
        array.reserve(elements.size);
        for (std::size_t i = 0; i < elements.size; ++i) {
            array.push_back(decodePlain(elements.begin[i]));
        }
        return Unstructured(std::move(array));
    }
    case msgtype::BOOLEAN:
        return Unstructured(object.via.boolean ? 1LL : 0LL);
    case msgtype::POSITIVE_INTEGER:
        return Unstructured(static_cast<unsigned long long>(object.via.u64));
    case msgtype::NEGATIVE_INTEGER:
        return Unstructured(static_cast<long long>(object.via.i64));
    case msgtype::FLOAT32:
    case msgtype::FLOAT64:
        return Unstructured(object.via.f64);
    case msgtype::STR:
        return Unstructured(std::string(object.via.str.ptr, object.via.str.size));
    default:
        return Unstructured();
    }
}

std::vector<std::uint8_t> encode(const std::function<void(Writer&)>& write) {
    std::vector<std::uint8_t> bytes;
    try {
        kelvo::wire::encodeMessage(write, bytes);
    } catch (const std::exception& error) {
        KELog(std::string("Could not encode pasteboard data: ") + error.what());
        bytes.clear();
    }
    return bytes;
}

// Decodes one document of outside bytes; false (logged) when they are not what `read` accepts.
bool decode(const std::vector<std::uint8_t>& bytes, const std::function<void(const Object&)>& read) {
    try {
        kelvo::wire::decodeMessage(bytes.size(), bytes.data(), read);
        return true;
    } catch (const std::exception& error) {
        KELog(std::string("Could not read pasteboard data: ") + error.what());
        return false;
    }
}

// What the patch type holds, still encoded.
struct PatchPropertyList {
    Bytes patch;
    std::vector<std::pair<std::string, Bytes>> portValues;
};

std::optional<PatchPropertyList> readPatchPropertyList(const std::vector<std::uint8_t>& bytes) {
    PatchPropertyList list;
    const bool read = decode(bytes, [&list](const Object& root) {
        const kelvo::wire::MapView entries(root);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::optional<std::string> key = plainText(entries.key(i));
            if (key == kPatchModelKey) {
                kelvo::wire::decodeWire(entries.value(i), list.patch);
            } else if (key == kPortValuesKey && entries.value(i).type == msgtype::MAP) {
                const kelvo::wire::MapView values(entries.value(i));
                for (std::size_t j = 0; j < values.size(); ++j) {
                    const Object& value = values.value(j);
                    std::optional<std::string> port = plainText(values.key(j));
                    if (!port || (value.type != msgtype::BIN && value.type != msgtype::STR)) {
                        continue; // one unusable entry is dropped; the rest of the paste goes on
                    }
                    Bytes valueBytes;
                    kelvo::wire::decodeWire(value, valueBytes);
                    list.portValues.emplace_back(std::move(*port), std::move(valueBytes));
                }
            }
        }
    });
    return read ? std::optional<PatchPropertyList>(std::move(list)) : std::nullopt;
}

// A pasted resource keeps only the files that are regular local files: the paths come from outside.
KEResourceInfoRef withRegularFilesOnly(const KEResourceInfoRef& info) {
    KEResourceInfo::URLsForType files;
    for (const auto& [type, path] : info->urlsForType()) {
        const std::filesystem::path file(path);
        std::error_code error;
        if (file.is_absolute() && std::filesystem::is_regular_file(file, error)) {
            files.emplace(type, path);
        } else {
            KELog("Ignoring the pasted resource file \"" + path + "\": not a regular file.");
        }
    }
    return files.size() == info->urlsForType().size() ? info : info->infoWithURLs(std::move(files));
}

KEResourceList readResources(const std::vector<std::uint8_t>& bytes) {
    std::vector<KEResourceInfoRef> resources;
    Unstructured list;
    if (!decode(bytes, [&list](const Object& root) { list = decodePlain(root); })) {
        return nullptr;
    }
    if (const Unstructured::Array* entries = list.arrayPtr()) {
        for (const Unstructured& entry : *entries) {
            if (entry.mapPtr()) {
                resources.push_back(
                    withRegularFilesOnly(KEResourceInfo::initWithDictionaryRepresentation(entry)));
            }
        }
    }
    return std::make_shared<const std::vector<KEResourceInfoRef>>(std::move(resources));
}

} // namespace

std::uint64_t KEPortIdentifierFromPasteboardKey(std::string_view key) {
    unsigned base = 10;
    std::size_t at = 0;
    if (key.size() >= 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (!key.empty() && key[0] == '0') {
        base = 8;
    }
    std::uint64_t number = 0;
    for (; at < key.size(); ++at) {
        const char c = key[at];
        unsigned digit = base;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        }
        if (digit >= base) {
            break;
        }
        if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / base) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        number = number * base + digit;
    }
    return number;
}

KEPatchPasteInfo KEPatchPasteInfo::pasteInfoWithPatchModel(KEPatchModelRef patch, KEValuesMap portValues,
                                                           KEResourceList resourcesToCopy) {
    KEPatchPasteInfo info;
    info.patchAndValues_ = KEPatchAndValuesModel::modelWithPatch(std::move(patch), std::move(portValues));
    info.resourcesToCopy_ = std::move(resourcesToCopy);
    return info;
}

bool KEPatchPasteInfo::isPatchPasteboard(const KEPasteboard& pasteboard) {
    return pasteboard.hasType(kKEPatchModelPasteboardType);
}

bool KEPatchPasteInfo::writeToPasteboard(KEPasteboard& pasteboard) const {
    pasteboard.clearContents();
    const KEPatchModelRef patch = patchAndValues_ ? patchAndValues_->patch() : nullptr;
    const std::vector<std::uint8_t> patchBytes =
        patch ? patch->serializedForPasteboard() : std::vector<std::uint8_t>{};
    if (patchBytes.empty()) {
        return false;
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> values;
    for (const auto& [port, value] : patchAndValues_->values()) {
        if (value) {
            values.emplace_back(std::to_string(port), value->serializedForPasteboard());
        }
    }
    std::vector<std::uint8_t> dictionary = encode([&](Writer& writer) {
        writer.map(2);
        writer.string(kPatchModelKey);
        writer.bytes(patchBytes.data(), patchBytes.size());
        writer.string(kPortValuesKey);
        writer.map(values.size());
        for (const auto& [port, bytes] : values) {
            writer.string(port);
            writer.bytes(bytes.data(), bytes.size());
        }
    });

    if (resourcesToCopy_) {
        std::vector<std::string> files;
        Unstructured::Array dictionaries;
        for (const KEResourceInfoRef& resource : *resourcesToCopy_) {
            if (!resource) {
                continue;
            }
            if (std::optional<std::string> file = resource->URLForType(KEResourceURLType::File)) {
                files.push_back(std::move(*file));
            }
            dictionaries.push_back(resource->dictionaryRepresentation());
        }
        pasteboard.writeFileURLs(files);
        const Unstructured list(std::move(dictionaries));
        pasteboard.setData(kKEResourceInfoPasteboardType,
                           encode([&list](Writer& writer) { encodePlain(writer, list); }));
    }
    return pasteboard.setData(kKEPatchModelPasteboardType, std::move(dictionary));
}

std::optional<KEPatchPasteInfo> KEPatchPasteInfo::pasteInfoFromPasteboard(const KEPasteboard& pasteboard) {
    const std::optional<std::vector<std::uint8_t>> bytes =
        pasteboard.dataForType(kKEPatchModelPasteboardType);
    if (!bytes) {
        return std::nullopt;
    }
    const std::optional<PatchPropertyList> list = readPatchPropertyList(*bytes);
    if (!list || list->patch.empty()) {
        return std::nullopt;
    }
    KEPatchModelRef patch = KEPatchModel::modelFromPasteboardData(list->patch.data(), list->patch.size());
    if (!patch) {
        return std::nullopt;
    }
    KEValuesMap values;
    for (const auto& [key, valueBytes] : list->portValues) {
        if (KEValueRef value = KEValue::valueFromPasteboardData(valueBytes.data(), valueBytes.size())) {
            values.insert_or_assign(KEPortIdentifierFromPasteboardKey(key), std::move(value));
        }
    }
    KEResourceList resources;
    if (const std::optional<std::vector<std::uint8_t>> resourceBytes =
            pasteboard.dataForType(kKEResourceInfoPasteboardType)) {
        resources = readResources(*resourceBytes);
    }
    return pasteInfoWithPatchModel(std::move(patch), std::move(values), std::move(resources));
}

std::string KEPatchPasteInfo::description() const {
    std::string values = "{";
    std::string resources = "(null)";
    if (patchAndValues_) {
        for (const auto& [port, value] : patchAndValues_->values()) {
            values += "\n    " + std::to_string(port) + " = " +
                      (value ? value->description() : std::string("<null>")) + ";";
        }
    }
    values += "\n}";
    if (resourcesToCopy_) {
        resources = "(";
        for (std::size_t i = 0; i < resourcesToCopy_->size(); ++i) {
            const KEResourceInfoRef& resource = (*resourcesToCopy_)[i];
            resources +=
                (i ? ",\n    " : "\n    ") + (resource ? resource->description() : std::string("(null)"));
        }
        resources += "\n)";
    }
    const KEPatchModelRef patch = patchAndValues_ ? patchAndValues_->patch() : nullptr;
    return "<KEPatchPasteInfo " + KEAddressText(this) +
           " \nmodel:" + (patch ? patch->description() : "(null)") + "\nvalues:" + values +
           "\nresources:" + resources + ">";
}
