#include "Engine/builtins/structure_patches.h"

#include "Engine/builtins/loop_patches.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/value_budget.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kStructureStructureTag = 1; // Array, Map
constexpr std::uint64_t kSelectorTag = 2;  // Index, Key, Location, Item
constexpr std::uint64_t kLengthTag = 3;
constexpr std::uint64_t kAppendTag = 3;
constexpr std::uint64_t kStructureOutputTag = 10;
constexpr std::uint64_t kDictionaryOutputTag = 100;
constexpr std::int64_t kStructureBuilderMinInputs = 1;
constexpr std::int64_t kStructureBuilderMaxInputs = 32;

Value emptyArray() {
    return Value(Unstructured::Array{});
}

Value undefinedTree() {
    return Value(Unstructured());
}

Port structurePort(std::uint64_t tag, std::string name, Value defaultValue) {
    return prototypePort(tag, std::move(name), TypeUnstructured, SubtypeNone, std::move(defaultValue));
}

// The unnamed output of a look-up: shown without a value editor.
Port lookupOutput() {
    Port port = structurePort(kStructureOutputTag, "", undefinedTree());
    PortEditorData editorData;
    editorData.hiddenValue = true;
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

// The member of `tree` under `key` when it is a map, else the undefined tree.
Value member(const Unstructured& tree, const std::string& key) {
    if (const Unstructured::Map* map = tree.mapPtr()) {
        if (const auto found = map->find(key); found != map->end()) {
            return Value(found->second);
        }
    }
    return undefinedTree();
}

} // namespace

// ---- Object At Index

void ArrayIndexPatch::evaluate(State& state) {
    const Value structure = state.read(kStructureStructureTag);
    const TreeForm tree(structure);
    const long long index = loopInteger(state.read(kSelectorTag));
    if (const Unstructured::Array* array = tree->arrayPtr()) {
        const bool inside = index >= 0 && static_cast<unsigned long long>(index) < array->size();
        state.write(kStructureOutputTag,
                    inside ? Value((*array)[static_cast<std::size_t>(index)]) : undefinedTree());
        return;
    }
    state.write(kStructureOutputTag, member(*tree, std::to_string(index)));
}

Patch ArrayIndexPatch::prototypePatch() {
    Port array = structurePort(kStructureStructureTag, "Array", emptyArray());
    Port index = prototypePort(kSelectorTag, "Index", TypeInt, SubtypeNone, Value(0LL));
    return prototypeRecord("Object At Index", {array, index}, {lookupOutput()});
}

// ---- Structure Key

void ObjectForKeyPatch::evaluate(State& state) {
    const Value structure = state.read(kStructureStructureTag);
    const TreeForm tree(structure);
    state.write(kStructureOutputTag, member(*tree, static_cast<std::string>(state.read(kSelectorTag))));
}

Patch ObjectForKeyPatch::prototypePatch() {
    Port map = structurePort(kStructureStructureTag, "Map", Value(Unstructured::Map{}));
    Port key = prototypePort(kSelectorTag, "Key", TypeString, SubtypeNone, Value(std::string()));
    return prototypeRecord("Structure Key", {map, key}, {lookupOutput()});
}

// ---- Subarray

void SubarrayPatch::evaluate(State& state) {
    const Value structure = state.read(kStructureStructureTag);
    const TreeForm tree(structure);
    const Unstructured::Array* array = tree->arrayPtr();
    const long long size = array != nullptr ? static_cast<long long>(array->size()) : 0;
    // Location below 0 counts as 0 and past the end as the last element; both ports' minimum 0 is not
    // applied on reading (only float ports clamp), so these rules give negative values their meaning.
    const long long location = loopInteger(state.read(kSelectorTag));
    const long long start = std::max(location < size ? location : size - 1, 0LL);
    const long long length = loopInteger(state.read(kLengthTag));
    const long long count = std::max(std::min(length, size - start), 0LL);
    Unstructured::Array run;
    if (count > 0) {
        run.assign(array->begin() + start, array->begin() + start + count);
    }
    state.write(kStructureOutputTag, Value(Unstructured(std::move(run))));
}

Patch SubarrayPatch::prototypePatch() {
    Port array = structurePort(kStructureStructureTag, "Array", emptyArray());
    Port location = prototypePort(kSelectorTag, "Location", TypeInt, SubtypeNone, Value(0LL));
    location.typeInfo.minimumValue = Value(0LL);
    Port length = prototypePort(kLengthTag, "Length", TypeInt, SubtypeNone, Value(1LL));
    length.typeInfo.minimumValue = Value(0LL);
    return prototypeRecord("Subarray", {array, location, length},
                           {structurePort(kStructureOutputTag, "Subarray", emptyArray())});
}

// ---- Array Count

void ArrayCountPatch::evaluate(State& state) {
    const Value structure = state.read(kStructureStructureTag);
    const TreeForm tree(structure);
    std::size_t count = 0;
    if (const Unstructured::Array* array = tree->arrayPtr()) {
        count = array->size();
    } else if (const Unstructured::Map* map = tree->mapPtr()) {
        count = map->size();
    }
    state.write(kStructureOutputTag, Value(static_cast<long long>(count)));
}

Patch ArrayCountPatch::prototypePatch() {
    Port array = structurePort(kStructureStructureTag, "Array", emptyArray());
    Port count = prototypePort(kStructureOutputTag, "", TypeInt, SubtypeNone, Value(0LL));
    return prototypeRecord("Array Count", {array}, {count});
}

// ---- Array Builder

void ArrayBuilderPatch::evaluate(State& state) {
    // In the order of the in-port list, whatever the ports' tags or names.
    std::vector<Value> inputs;
    inputs.reserve(state.patch.inputs.size());
    TreeTally tally;
    for (const EvalPort& port : state.patch.inputs) {
        inputs.push_back(state.read(port));
        tally.add(inputs.back());
    }
    if (const BudgetExcess excess = tally.excess(); excess != BudgetExcess::None) {
        state.keepPreviousOverBudget(kStructureOutputTag, excess);
        return;
    }
    Unstructured::Array elements;
    elements.reserve(inputs.size());
    for (const Value& input : inputs) {
        elements.push_back(input.asUnstructured());
    }
    state.write(kStructureOutputTag, Value(Unstructured(std::move(elements))));
}

Patch ArrayBuilderPatch::prototypePatch() {
    Port input = structurePort(kStructureStructureTag, "", undefinedTree());
    PatchEditorData editorData;
    editorData.inputCount = {kStructureBuilderMinInputs, kStructureBuilderMaxInputs};
    return prototypeRecord("Array Builder", {input},
                           {structurePort(kStructureOutputTag, "Array", emptyArray())},
                           static_cast<Unstructured::Map>(editorData));
}

// ---- Array Append

bool ArrayAppendPatch::needsEvaluate(const State& state) {
    // A change of Item alone never appends.
    return state.isDirty(kStructureStructureTag) || state.readRising(kAppendTag);
}

bool ArrayAppendPatch::needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const {
    return true;
}

void ArrayAppendPatch::evaluate(State& state) {
    const bool append = static_cast<bool>(state.read(kAppendTag));
    const Value structure = state.read(kStructureStructureTag);
    const TreeForm tree(structure);
    const Unstructured::Array* array = tree->arrayPtr();
    if (!append) {
        // The array itself (its tree is immutable, so sharing it is copying it), or an empty one.
        state.write(kStructureOutputTag, array != nullptr ? structure : emptyArray());
        return;
    }
    if (array == nullptr) {
        // Not an array: it passes as it came, and Item is dropped.
        state.write(kStructureOutputTag, structure);
        return;
    }
    const Value item = state.read(kSelectorTag);
    TreeTally tally;
    tally.add(tree->nodeCount() - 1, tree->depth() == 0 ? 0 : tree->depth() - 1);
    tally.add(item);
    if (const BudgetExcess excess = tally.excess(); excess != BudgetExcess::None) {
        state.keepPreviousOverBudget(kStructureOutputTag, excess);
        return;
    }
    Unstructured::Array extended;
    extended.reserve(array->size() + 1);
    extended.insert(extended.end(), array->begin(), array->end());
    extended.push_back(item.asUnstructured());
    state.write(kStructureOutputTag, Value(Unstructured(std::move(extended))));
}

Patch ArrayAppendPatch::prototypePatch() {
    Port array = structurePort(kStructureStructureTag, "Array", emptyArray());
    Port item = structurePort(kSelectorTag, "Item", undefinedTree());
    Port append = prototypePort(kAppendTag, "Append", TypeBoolean, SubtypeNone, Value(false));
    return prototypeRecord("Array Append", {array, item, append},
                           {structurePort(kStructureOutputTag, "", emptyArray())});
}

// ---- Settings Dictionary

void PortNameDictionaryPatch::evaluate(State& state) {
    std::vector<std::pair<const std::string*, Value>> entries;
    entries.reserve(state.patch.inputs.size());
    TreeTally tally;
    for (const EvalPort& port : state.patch.inputs) {
        if (port.name.empty()) {
            continue;
        }
        // Converted to the port's type first: an int on a colour port becomes a colour of four equal parts.
        // An int port reads its number as counts and indices are read. A value of the port's own type is
        // its own conversion, and a tree is not copied for it.
        Value value = state.read(port);
        const Type type = port.typeInfo.type;
        entries.emplace_back(&port.name, type == TypeInt        ? Value(loopInteger(value))
                                         : value.type() == type ? std::move(value)
                                                                : value.asType(type));
        tally.add(entries.back().second);
    }
    if (const BudgetExcess excess = tally.excess(); excess != BudgetExcess::None) {
        state.keepPreviousOverBudget(kDictionaryOutputTag, excess);
        return;
    }
    Unstructured::Map settings;
    for (const auto& [name, typed] : entries) {
        settings.insert_or_assign(*name, typed.asUnstructured());
    }
    state.write(kDictionaryOutputTag, Value(Unstructured(std::move(settings))));
}

Patch PortNameDictionaryPatch::prototypePatch() {
    // Both inputs are tagged 0: the evaluation walks the inputs and never looks one up by tag.
    Port foo = prototypePort(0, "Foo", TypeInt, SubtypeNone, Value(1LL));
    Port bar = prototypePort(0, "Bar", TypeVec4, SubtypeColor, Value(1LL));
    Port settings =
        structurePort(kDictionaryOutputTag, "", Value(Unstructured::Map{{"Foo", Unstructured(1LL)}}));
    return prototypeRecord("Settings Dictionary", {foo, bar}, {settings},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace kelvo::engine
