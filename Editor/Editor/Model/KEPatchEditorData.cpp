#include "Model/KEPatchEditorData.h"

#include "Model/KEIdentifier.h"
#include "Model/KEJSON.h"
#include "Outcome/KELog.h"
#include "Model/KEStringUtilities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

using kelvo::engine::Unstructured;

namespace {

Unstructured identifierArray(const KEPatchEditorData::IdentifierSet& identifiers) {
    Unstructured::Array array;
    array.reserve(identifiers.size());
    for (std::uint64_t identifier : identifiers) {
        array.emplace_back(static_cast<unsigned long long>(identifier));
    }
    return Unstructured(std::move(array));
}

// A non-empty list of numbers as a set of identifiers; none for an empty list. A list holding anything
// else is not trusted.
std::optional<KEPatchEditorData::IdentifierSet> readIdentifierSet(const KEDictionaryReader& reader,
                                                                  std::string_view key) {
    const Unstructured::Array* list = reader.array(key);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    KEPatchEditorData::IdentifierSet identifiers;
    for (const Unstructured& element : *list) {
        if (!KEJSONIsNumber(element)) {
            reader.reject(key, "a list of identifiers");
            return std::nullopt;
        }
        identifiers.insert(KEIdentifierValue(element));
    }
    return identifiers;
}

Unstructured countRange(std::int64_t minimum, std::int64_t maximum) {
    KEDictionary range;
    if (minimum > 0) {
        range["min"] = Unstructured(static_cast<long long>(minimum));
    }
    if (maximum > 0) {
        range["max"] = Unstructured(static_cast<long long>(maximum));
    }
    return Unstructured(std::move(range));
}

void readCountRange(const KEDictionaryReader& reader, std::string_view key, std::int64_t& minimum,
                    std::int64_t& maximum) {
    if (reader.map(key)) {
        const KEDictionaryReader entries(*reader.entry(key), key);
        const Unstructured* min = entries.number("min");
        const Unstructured* max = entries.number("max");
        minimum = min ? KEJSONIntegerValue(*min) : 0;
        maximum = max ? KEJSONIntegerValue(*max) : 0;
    }
}

std::optional<std::uint64_t> parseIdentifierText(const std::string& text) {
    std::uint64_t identifier = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), identifier);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return identifier;
}

std::optional<KEPatchEditorData::PortCategoriesByLayer> readPortCategories(const KEDictionaryReader& reader) {
    const Unstructured::Map* map = reader.map("expandedLayerPortCategories");
    if (!map || map->empty()) {
        return std::nullopt;
    }
    KEPatchEditorData::PortCategoriesByLayer categories;
    for (const auto& [key, names] : *map) {
        const std::optional<std::uint64_t> layer = parseIdentifierText(key);
        const Unstructured::Array* list = names.arrayPtr();
        std::set<std::string> set;
        bool usable = layer && list;
        for (std::size_t i = 0; usable && i < list->size(); ++i) {
            usable = (*list)[i].stringPtr() != nullptr;
            if (usable) {
                set.insert(*(*list)[i].stringPtr());
            }
        }
        if (!usable) {
            reader.reject("expandedLayerPortCategories",
                          "a layer identifier in decimal mapped to a list of category names, not \"" + key +
                              "\"");
            continue;
        }
        categories.emplace(*layer, std::move(set));
    }
    return categories.empty() ? std::nullopt : std::optional(std::move(categories));
}

std::optional<std::vector<KECanvasStateModelRef>> readCanvasStates(const KEDictionaryReader& reader) {
    const Unstructured::Array* list = reader.array("canvasStates");
    if (!list) {
        return std::nullopt;
    }
    std::vector<KECanvasStateModelRef> states;
    for (const Unstructured& entry : *list) {
        if (!entry.mapPtr()) {
            reader.reject("canvasStates", "a list of dictionaries");
            continue;
        }
        if (KECanvasStateModelRef state = KECanvasStateModel::initWithDictionaryRepresentation(entry)) {
            states.push_back(std::move(state));
        }
    }
    return states;
}

std::optional<std::string> readString(const KEDictionaryReader& reader, std::string_view key) {
    const std::string* text = reader.string(key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

bool statesEqual(const std::optional<std::vector<KECanvasStateModelRef>>& a,
                 const std::optional<std::vector<KECanvasStateModelRef>>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    if (a->size() != b->size()) {
        return false;
    }
    for (std::size_t i = 0; i < a->size(); ++i) {
        if (!KECanvasStateModel::isEqual((*a)[i], (*b)[i])) {
            return false;
        }
    }
    return true;
}

bool treesEqual(const KEUnstructuredRef& a, const KEUnstructuredRef& b) {
    return a == b || (a && b && *a == *b);
}

// The keys of the stored form that the fields stand for.
constexpr std::string_view kKnownKeys[] = {
    "position",
    "hidden",
    "deleteWith",
    "layerID",
    "selectedDevice",
    "inputCount",
    "outputCount",
    "unlinkedPrototype",
    "libraryInfo",
    "expandedLayerGroups",
    "expandedLayerPortCategories",
    "canvasStates",
};

// The entries of `dictionary` under keys the fields do not stand for, or none.
KEUnstructuredRef otherEntriesOf(const Unstructured& dictionary) {
    const Unstructured::Map* map = dictionary.mapPtr();
    if (!map) {
        return nullptr;
    }
    Unstructured::Map others;
    for (const auto& [key, value] : *map) {
        if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) == std::end(kKnownKeys)) {
            others.emplace(key, value);
        }
    }
    return others.empty() ? nullptr : std::make_shared<const Unstructured>(std::move(others));
}

} // namespace

KEPatchEditorDataRef KEPatchEditorData::editorDataWithFields(Fields fields) {
    KEPoint& position = fields.position;
    if (std::floor(position.x) != position.x || std::floor(position.y) != position.y) {
        KELog("Non-integral position passed to editorDataWithPosition: {" + KEDoubleText(position.x) + ", " +
              KEDoubleText(position.y) + "}");
        position = {std::floor(position.x), std::floor(position.y)};
    }
    if (fields.expandedLayerGroups && fields.expandedLayerGroups->empty()) {
        fields.expandedLayerGroups.reset();
    }
    if (fields.expandedLayerPortCategories && fields.expandedLayerPortCategories->empty()) {
        fields.expandedLayerPortCategories.reset();
    }
    return std::make_shared<const KEPatchEditorData>(Passkey{}, std::move(fields));
}

KEPatchEditorDataRef KEPatchEditorData::editorDataWithPosition(
    KEPoint position, bool hidden, std::optional<IdentifierSet> deleteWith, std::uint64_t layerId,
    std::int64_t inputCountMin, std::int64_t inputCountMax, std::int64_t outputCountMin,
    std::int64_t outputCountMax, std::optional<std::string> unlinkedPrototype, KEUnstructuredRef libraryInfo,
    std::optional<IdentifierSet> expandedLayerGroups,
    std::optional<PortCategoriesByLayer> expandedLayerPortCategories,
    std::optional<std::vector<KECanvasStateModelRef>> canvasStates,
    std::optional<std::string> selectedDevice) {
    return editorDataWithFields(
        {position, hidden, std::move(deleteWith), layerId, inputCountMin, inputCountMax, outputCountMin,
         outputCountMax, std::move(unlinkedPrototype), std::move(libraryInfo), std::move(expandedLayerGroups),
         std::move(expandedLayerPortCategories), std::move(canvasStates), std::move(selectedDevice)});
}

KEPatchEditorDataRef KEPatchEditorData::editorDataWithPosition(KEPoint position) {
    Fields fields;
    fields.position = position;
    return std::make_shared<const KEPatchEditorData>(Passkey{}, std::move(fields));
}

KEPatchEditorDataRef KEPatchEditorData::emptyRootEditorData() {
    return std::make_shared<const KEPatchEditorData>(Passkey{}, Fields{});
}

KEPatchEditorData::KEPatchEditorData(Passkey, Fields fields) : fields_(std::move(fields)) {}

KECanvasStateModelRef KEPatchEditorData::canvasStateWithIdentifier(std::uint64_t identifier) const {
    if (fields_.canvasStates) {
        for (const KECanvasStateModelRef& state : *fields_.canvasStates) {
            if (state && state->identifier() == identifier) {
                return state;
            }
        }
    }
    return nullptr;
}

// ---- Changed copies

KEPatchEditorDataRef KEPatchEditorData::withPosition(KEPoint position) const {
    Fields fields = fields_;
    fields.position = position;
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef KEPatchEditorData::withLayerId(std::uint64_t layerId) const {
    Fields fields = fields_;
    fields.layerId = layerId;
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef KEPatchEditorData::withDeleteWith(std::optional<IdentifierSet> deleteWith) const {
    Fields fields = fields_;
    fields.deleteWith = std::move(deleteWith);
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef KEPatchEditorData::withSelectedDevice(std::optional<std::string> selectedDevice) const {
    Fields fields = fields_;
    fields.selectedDevice = std::move(selectedDevice);
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef
KEPatchEditorData::withUnlinkedPrototype(std::optional<std::string> unlinkedPrototype) const {
    Fields fields = fields_;
    fields.unlinkedPrototype = std::move(unlinkedPrototype);
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef KEPatchEditorData::modelWithLibraryInfo(KEUnstructuredRef libraryInfo) const {
    Fields fields = fields_;
    fields.libraryInfo = std::move(libraryInfo);
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef
KEPatchEditorData::withExpandedLayerGroups(std::optional<IdentifierSet> expandedLayerGroups) const {
    Fields fields = fields_;
    fields.expandedLayerGroups = std::move(expandedLayerGroups);
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef
KEPatchEditorData::withExpandedLayerPortCategories(std::optional<PortCategoriesByLayer> categories) const {
    Fields fields = fields_;
    fields.expandedLayerPortCategories = std::move(categories);
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef
KEPatchEditorData::withCanvasStates(std::optional<std::vector<KECanvasStateModelRef>> canvasStates) const {
    Fields fields = fields_;
    fields.canvasStates = std::move(canvasStates);
    return editorDataWithFields(std::move(fields));
}

KEPatchEditorDataRef KEPatchEditorData::byExpandingLayerPatch(std::uint64_t layerIdentifier) const {
    IdentifierSet groups = fields_.expandedLayerGroups.value_or(IdentifierSet{});
    groups.insert(layerIdentifier);
    return withExpandedLayerGroups(std::move(groups));
}

KEPatchEditorDataRef KEPatchEditorData::modelByRenamingCanvasState(std::uint64_t identifier,
                                                                   std::string name) const {
    std::optional<std::vector<KECanvasStateModelRef>> states = fields_.canvasStates;
    if (states) {
        for (KECanvasStateModelRef& state : *states) {
            if (state && state->identifier() == identifier) {
                state = state->modelWithName(name);
            }
        }
    }
    return withCanvasStates(std::move(states));
}

KEPatchEditorDataRef KEPatchEditorData::modelByApplyingIdentifierMap(
    const std::function<std::uint64_t(std::uint64_t)>& map) const {
    const auto mapSet = [&map](const std::optional<IdentifierSet>& set) -> std::optional<IdentifierSet> {
        if (!set) {
            return std::nullopt;
        }
        IdentifierSet mapped;
        for (std::uint64_t identifier : *set) {
            mapped.insert(map(identifier));
        }
        return mapped;
    };
    Fields fields = fields_;
    fields.deleteWith = mapSet(fields_.deleteWith);
    fields.layerId = fields_.layerId != 0 ? map(fields_.layerId) : 0;
    fields.expandedLayerGroups = mapSet(fields_.expandedLayerGroups);
    return editorDataWithFields(std::move(fields));
}

// ---- Equality

bool KEPatchEditorData::isEqualToEditorDataExceptPosition(const KEPatchEditorData& other) const {
    if (this == &other) {
        return true;
    }
    const Fields& a = fields_;
    const Fields& b = other.fields_;
    return a.hidden == b.hidden && a.deleteWith == b.deleteWith && a.layerId == b.layerId &&
           treesEqual(a.libraryInfo, b.libraryInfo) && a.selectedDevice == b.selectedDevice &&
           a.inputCountMin == b.inputCountMin && a.inputCountMax == b.inputCountMax &&
           a.outputCountMin == b.outputCountMin && a.outputCountMax == b.outputCountMax &&
           a.unlinkedPrototype == b.unlinkedPrototype && a.expandedLayerGroups == b.expandedLayerGroups &&
           statesEqual(a.canvasStates, b.canvasStates) &&
           a.expandedLayerPortCategories == b.expandedLayerPortCategories &&
           treesEqual(a.otherEntries, b.otherEntries);
}

bool KEPatchEditorData::isEqualToEditorData(const KEPatchEditorData& other) const {
    if (this == &other) {
        return true;
    }
    // Positions compare as doubles: NaN is never equal.
    return fields_.position.x == other.fields_.position.x && fields_.position.y == other.fields_.position.y &&
           isEqualToEditorDataExceptPosition(other);
}

bool KEPatchEditorData::isEqual(const KEPatchEditorDataRef& a, const KEPatchEditorDataRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToEditorData(*b);
}

// ---- Stored form

Unstructured KEPatchEditorData::dictionaryRepresentation() const {
    const Fields& f = fields_;
    KEDictionary dictionary;
    // Under the known keys the fields are written below, replacing whatever was read there.
    if (f.otherEntries && f.otherEntries->mapPtr()) {
        dictionary = *f.otherEntries->mapPtr();
        for (std::string_view key : kKnownKeys) {
            dictionary.erase(std::string(key));
        }
    }
    if (f.position.x != 0.0 || f.position.y != 0.0) {
        dictionary["position"] = KEJSONArrayFromPoint(f.position);
    }
    if (f.hidden) {
        dictionary["hidden"] = Unstructured(1LL);
    }
    if (f.deleteWith && !f.deleteWith->empty()) {
        dictionary["deleteWith"] = identifierArray(*f.deleteWith);
    }
    if (f.layerId != 0) {
        dictionary["layerID"] = Unstructured(static_cast<unsigned long long>(f.layerId));
    }
    if (f.selectedDevice && !f.selectedDevice->empty()) {
        dictionary["selectedDevice"] = Unstructured(*f.selectedDevice);
    }
    if (f.inputCountMin > 0 || f.inputCountMax > 0) {
        dictionary["inputCount"] = countRange(f.inputCountMin, f.inputCountMax);
    }
    if (f.outputCountMin > 0 || f.outputCountMax > 0) {
        dictionary["outputCount"] = countRange(f.outputCountMin, f.outputCountMax);
    }
    if (f.unlinkedPrototype && !f.unlinkedPrototype->empty()) {
        dictionary["unlinkedPrototype"] = Unstructured(*f.unlinkedPrototype);
    }
    if (f.libraryInfo && f.libraryInfo->mapPtr() && !f.libraryInfo->mapPtr()->empty()) {
        dictionary["libraryInfo"] = *f.libraryInfo;
    }
    if (f.expandedLayerGroups && !f.expandedLayerGroups->empty()) {
        dictionary["expandedLayerGroups"] = identifierArray(*f.expandedLayerGroups);
    }
    if (f.expandedLayerPortCategories && !f.expandedLayerPortCategories->empty()) {
        KEDictionary categories;
        for (const auto& [layer, names] : *f.expandedLayerPortCategories) {
            categories[std::to_string(layer)] = Unstructured(Unstructured::Array(names.begin(), names.end()));
        }
        dictionary["expandedLayerPortCategories"] = Unstructured(std::move(categories));
    }
    if (f.canvasStates && !f.canvasStates->empty()) {
        Unstructured::Array states;
        for (const KECanvasStateModelRef& state : *f.canvasStates) {
            if (state) {
                states.push_back(state->dictionaryRepresentation());
            }
        }
        dictionary["canvasStates"] = Unstructured(std::move(states));
    }
    return Unstructured(std::move(dictionary));
}

KEPatchEditorDataRef KEPatchEditorData::initWithDictionaryRepresentation(const Unstructured& dictionary) {
    const KEDictionaryReader reader(dictionary, "patch editor data");
    Fields f;
    if (const Unstructured::Array* position = reader.array("position")) {
        f.position = KEPointFromJSONArray(Unstructured(*position));
    }
    f.hidden = reader.flag("hidden");
    f.deleteWith = readIdentifierSet(reader, "deleteWith");
    f.layerId = reader.identifier("layerID");
    f.selectedDevice = readString(reader, "selectedDevice");
    readCountRange(reader, "inputCount", f.inputCountMin, f.inputCountMax);
    readCountRange(reader, "outputCount", f.outputCountMin, f.outputCountMax);
    f.unlinkedPrototype = readString(reader, "unlinkedPrototype");
    if (const Unstructured::Map* libraryInfo = reader.map("libraryInfo")) {
        f.libraryInfo = std::make_shared<const Unstructured>(*libraryInfo);
    }
    f.expandedLayerGroups = readIdentifierSet(reader, "expandedLayerGroups");
    f.expandedLayerPortCategories = readPortCategories(reader);
    f.canvasStates = readCanvasStates(reader);
    f.otherEntries = otherEntriesOf(dictionary);
    return std::make_shared<const KEPatchEditorData>(Passkey{}, std::move(f));
}

std::string KEPatchEditorData::debugDescription() const {
    return "<KEPatchEditorData " + KEAddressText(this) + " " + KEJSONDescription(dictionaryRepresentation()) +
           ">";
}
