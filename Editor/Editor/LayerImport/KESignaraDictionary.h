// KESignaraDictionary: a Signara layer record that remembers which of its keys were read, so that what an
// import leaves aside can be listed as dotted key paths. Every nested object is a KESignaraDictionary of its
// own that tracks its own keys; arrays, and everything inside them, stay plain JSON and are never tracked.
//
// Reading an entry (objectForKey, valueForKeyPath) marks it; counting, enumerating, reading without marking
// and storing (setObject) do not. One record belongs to one import run at a time: no lock.

#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class KESignaraDictionary;
using KESignaraDictionaryRef = std::shared_ptr<KESignaraDictionary>;

// One entry: a nested record, or any other JSON value.
struct KESignaraValue {
    nlohmann::json plain;
    KESignaraDictionaryRef dictionary;

    bool isDictionary() const { return dictionary != nullptr; }
    bool isString() const { return !dictionary && plain.is_string(); }
    bool isNumber() const { return !dictionary && plain.is_number(); }
    bool isArray() const { return !dictionary && plain.is_array(); }
    // The value as plain JSON (a nested record converted back).
    nlohmann::json json() const;
};

class KESignaraDictionary final {
  public:
    // `object` must be a JSON object; its nested objects become records too. Other values are copied.
    static KESignaraDictionaryRef convertDictionaryRecursive(const nlohmann::json& object);

    // Marks the key, then gives its value or null.
    const KESignaraValue* objectForKey(std::string_view key);
    // "a.b.c": marks every key along the path at its own level; null when a step is missing or no record.
    const KESignaraValue* valueForKeyPath(std::string_view keyPath);
    const KESignaraValue* valueWithoutMarkingAsAccessed(std::string_view key) const;
    // Stores without marking; an object becomes a record.
    void setObject(const std::string& key, const nlohmann::json& value);

    std::size_t count() const { return values_.size(); }
    std::vector<std::string> keys() const;

    // Marks the key path and every key of every record below it (arrays are not entered).
    void ignoreKeyPathRecursive(std::string_view keyPath);
    // The dotted paths of the entries never read.
    std::vector<std::string> unusedKeysRecursive() const;

    nlohmann::json json() const;

  private:
    void unusedKeysRecursiveWithPrefix(const std::string& prefix, std::vector<std::string>& paths) const;

    std::map<std::string, KESignaraValue, std::less<>> values_;
    std::set<std::string, std::less<>> accessed_;
};

// Marks the key path and everything below it as read; a record that is no KESignaraDictionary (null) is
// left alone.
void KESignaraIgnoreProperty(KESignaraDictionary* record, std::string_view keyPath);
using KESignaraValuePredicate = std::function<bool(const KESignaraValue&)>;
// Marks the key and everything below it when its value (read without marking) passes the test.
void KESignaraIgnorePropertyIf(KESignaraDictionary* record, std::string_view key,
                               const KESignaraValuePredicate& predicate);
// Holds for a JSON number equal to `number` (never for a string).
KESignaraValuePredicate KESignaraIgnorePropertyIfNumber(double number);

// Readings of record values, as the property table reads them. A number is read as a 32-bit float and
// widened; a numeric string reads as its number (C locale), a boolean as 0 or 1. None for anything else.
std::optional<double> KESignaraNumber(const KESignaraValue* value);
// A string as it stands, a number as its decimal text; none for anything else.
std::optional<std::string> KESignaraString(const KESignaraValue* value);
// true, a nonzero number, "true"/"yes"/"1" (any case) are true; everything else false.
bool KESignaraBool(const KESignaraValue* value);
// The shortest decimal text of a JSON number ("11", "10.5"); for other values their JSON text.
std::string KESignaraDecimalText(const nlohmann::json& value);
