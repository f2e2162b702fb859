#include "EngineBridge/KEUnstructuredConversions.h"

#include "Outcome/KELog.h"

#include "Base/unstructured.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace engine = kelvo::engine;
using json = nlohmann::json;

namespace {

// The text as the C string it would be handed over as: up to its first NUL.
std::string textUpToNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

engine::Unstructured fromObject(const json& object, std::size_t depth) {
    // A container at the deepest level could only hold nodes below it.
    if (depth >= engine::kUnstructuredMaxDepth && object.is_structured()) {
        KELog("Invalid object in unstructured data: nested deeper than " +
              std::to_string(engine::kUnstructuredMaxDepth) + " levels");
        return engine::Unstructured::Undefined();
    }
    switch (object.type()) {
    case json::value_t::object: {
        engine::Unstructured::Map map;
        for (const auto& [key, value] : object.items()) {
            map[textUpToNul(key)] = fromObject(value, depth + 1);
        }
        return engine::Unstructured(std::move(map));
    }
    case json::value_t::array: {
        engine::Unstructured::Array array;
        array.reserve(object.size());
        for (const json& element : object) {
            array.push_back(fromObject(element, depth + 1));
        }
        return engine::Unstructured(std::move(array));
    }
    case json::value_t::boolean:
        return engine::Unstructured(object.get<bool>() ? 1LL : 0LL);
    case json::value_t::number_integer:
        return engine::Unstructured(static_cast<long long>(object.get<json::number_integer_t>()));
    case json::value_t::number_unsigned:
        return engine::Unstructured(static_cast<unsigned long long>(object.get<json::number_unsigned_t>()));
    case json::value_t::number_float:
        return engine::Unstructured(static_cast<double>(object.get<json::number_float_t>()));
    case json::value_t::string:
        return engine::Unstructured(textUpToNul(object.get_ref<const json::string_t&>()));
    case json::value_t::null:
        return engine::Unstructured::Undefined();
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    KELog(std::string("Invalid object in unstructured data: ") + object.type_name());
    return engine::Unstructured::Undefined();
}

} // namespace

engine::Unstructured kelvo::unstructuredFromObject(const json& object) {
    return fromObject(object, 0);
}

json kelvo::unstructuredFromWire(const engine::Unstructured& tree) {
    switch (tree.type()) {
    case engine::Unstructured::Type::MAP: {
        json object = json::object();
        for (const auto& [key, value] : *tree.mapPtr()) {
            object.emplace(key, unstructuredFromWire(value));
        }
        return object;
    }
    case engine::Unstructured::Type::ARRAY: {
        json array = json::array();
        const engine::Unstructured::Array& elements = *tree.arrayPtr();
        array.get_ref<json::array_t&>().reserve(elements.size());
        for (const engine::Unstructured& element : elements) {
            array.push_back(unstructuredFromWire(element));
        }
        return array;
    }
    case engine::Unstructured::Type::FLOAT:
        return json(tree.asFloat());
    case engine::Unstructured::Type::INTEGER:
        return json(static_cast<json::number_integer_t>(tree.asInteger()));
    case engine::Unstructured::Type::ID:
        return json(static_cast<json::number_unsigned_t>(tree.asId()));
    case engine::Unstructured::Type::STRING:
        return json(*tree.stringPtr());
    case engine::Unstructured::Type::UNDEFINED:
        break;
    }
    return json();
}
