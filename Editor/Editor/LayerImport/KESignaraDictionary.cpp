#include "LayerImport/KESignaraDictionary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

nlohmann::json KESignaraValue::json() const {
    return dictionary ? dictionary->json() : plain;
}

namespace {

KESignaraValue makeValue(const nlohmann::json& value) {
    if (value.is_object()) {
        return KESignaraValue{nullptr, KESignaraDictionary::convertDictionaryRecursive(value)};
    }
    return KESignaraValue{value, nullptr};
}

std::pair<std::string_view, std::string_view> firstKey(std::string_view keyPath) {
    const std::size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) {
        return {keyPath, {}};
    }
    return {keyPath.substr(0, dot), keyPath.substr(dot + 1)};
}

} // namespace

KESignaraDictionaryRef KESignaraDictionary::convertDictionaryRecursive(const nlohmann::json& object) {
    auto record = std::make_shared<KESignaraDictionary>();
    if (object.is_object()) {
        for (const auto& [key, value] : object.items()) {
            record->values_.emplace(key, makeValue(value));
        }
    }
    return record;
}

const KESignaraValue* KESignaraDictionary::objectForKey(std::string_view key) {
    if (accessed_.find(key) == accessed_.end()) {
        accessed_.emplace(key);
    }
    return valueWithoutMarkingAsAccessed(key);
}

const KESignaraValue* KESignaraDictionary::valueForKeyPath(std::string_view keyPath) {
    const auto [key, rest] = firstKey(keyPath);
    const KESignaraValue* value = objectForKey(key);
    if (rest.empty() || !value) {
        return rest.empty() ? value : nullptr;
    }
    return value->dictionary ? value->dictionary->valueForKeyPath(rest) : nullptr;
}

const KESignaraValue* KESignaraDictionary::valueWithoutMarkingAsAccessed(std::string_view key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

void KESignaraDictionary::setObject(const std::string& key, const nlohmann::json& value) {
    values_.insert_or_assign(key, makeValue(value));
}

std::vector<std::string> KESignaraDictionary::keys() const {
    std::vector<std::string> keys;
    for (const auto& entry : values_) {
        keys.push_back(entry.first);
    }
    return keys;
}

void KESignaraDictionary::ignoreKeyPathRecursive(std::string_view keyPath) {
    const KESignaraValue* value = valueForKeyPath(keyPath);
    if (value && value->dictionary) {
        for (const std::string& key : value->dictionary->keys()) {
            value->dictionary->ignoreKeyPathRecursive(key);
        }
    }
}

std::vector<std::string> KESignaraDictionary::unusedKeysRecursive() const {
    std::vector<std::string> paths;
    unusedKeysRecursiveWithPrefix({}, paths);
    return paths;
}

void KESignaraDictionary::unusedKeysRecursiveWithPrefix(const std::string& prefix,
                                                        std::vector<std::string>& paths) const {
    for (const auto& [key, value] : values_) {
        const std::string path = prefix.empty() ? key : prefix + "." + key;
        if (accessed_.find(key) == accessed_.end()) {
            paths.push_back(path);
        } else if (value.dictionary) {
            value.dictionary->unusedKeysRecursiveWithPrefix(path, paths);
        }
    }
}

nlohmann::json KESignaraDictionary::json() const {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        object[key] = value.json();
    }
    return object;
}

void KESignaraIgnoreProperty(KESignaraDictionary* record, std::string_view keyPath) {
    if (record) {
        record->ignoreKeyPathRecursive(keyPath);
    }
}

void KESignaraIgnorePropertyIf(KESignaraDictionary* record, std::string_view key,
                               const KESignaraValuePredicate& predicate) {
    if (!record) {
        return;
    }
    const KESignaraValue* value = record->valueWithoutMarkingAsAccessed(key);
    if (value && predicate && predicate(*value)) {
        record->ignoreKeyPathRecursive(key);
    }
}

KESignaraValuePredicate KESignaraIgnorePropertyIfNumber(double number) {
    return [number](const KESignaraValue& value) {
        return value.isNumber() && value.plain.get<double>() == number;
    };
}

std::optional<double> KESignaraNumber(const KESignaraValue* value) {
    if (!value || value->dictionary) {
        return std::nullopt;
    }
    const nlohmann::json& json = value->plain;
    double number = 0.0;
    if (json.is_number()) {
        number = json.get<double>();
    } else if (json.is_boolean()) {
        number = json.get<bool>() ? 1.0 : 0.0;
    } else if (json.is_string()) {
        const std::string& text = json.get_ref<const std::string&>();
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) {
            ++begin;
        }
        if (begin < end && *begin == '+') {
            ++begin;
        }
        if (std::from_chars(begin, end, number).ec != std::errc()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Layer values are floats: "nan", "inf" and numbers beyond a float's range would become values no
    // layer can have.
    if (!std::isfinite(number) || std::abs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<double>(static_cast<float>(number));
}

std::optional<std::string> KESignaraString(const KESignaraValue* value) {
    if (!value || value->dictionary) {
        return std::nullopt;
    }
    if (value->plain.is_string()) {
        return value->plain.get<std::string>();
    }
    if (value->plain.is_number()) {
        return KESignaraDecimalText(value->plain);
    }
    return std::nullopt;
}

bool KESignaraBool(const KESignaraValue* value) {
    if (!value || value->dictionary) {
        return false;
    }
    const nlohmann::json& json = value->plain;
    if (json.is_boolean()) {
        return json.get<bool>();
    }
    if (json.is_number()) {
        return json.get<double>() != 0.0;
    }
    if (json.is_string()) {
        std::string text = json.get<std::string>();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text == "true" || text == "yes" || text == "1";
    }
    return false;
}

std::string KESignaraDecimalText(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<long long>(number));
        }
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        return std::string(buffer, result.ptr);
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}
