// The editor model's JSON-like object trees are Groundwork's Unstructured trees: the object of an
// Unstructured value, the library information of a patch and the stored dictionary forms of editor data
// (a MAP node). These helpers read them the way the model needs: every number kind (float, signed
// integer, unsigned id) counts as a number, and readers of stored dictionaries check the kind of an entry
// before trusting it.

#pragma once

#include "Base/unstructured.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using KEDictionary = kelvo::engine::Unstructured::Map;

// FLOAT, INTEGER or ID.
bool KEJSONIsNumber(const kelvo::engine::Unstructured& node);
// A number as a double (an id converted); 0.0 for anything else.
double KEJSONDoubleValue(const kelvo::engine::Unstructured& node);
// A number as a signed integer: a float truncated and saturated, an id with the same 64 bits; 0 for
// anything else.
std::int64_t KEJSONIntegerValue(const kelvo::engine::Unstructured& node);

// A compact JSON-like text of a tree, for descriptions and log lines.
std::string KEJSONDescription(const kelvo::engine::Unstructured& node);

// Typed access to the entries of a stored dictionary (a MAP node). Each getter gives the entry when it is
// present and of the expected kind. An entry of another kind is not trusted: one line naming `owner` and
// the key is logged and the getter gives none, so that the reader falls back to the field's default.
class KEDictionaryReader {
  public:
    // A node that is no map reads as an empty dictionary (logged unless it is UNDEFINED).
    KEDictionaryReader(const kelvo::engine::Unstructured& dictionary, std::string_view owner);

    // The entry, whatever its kind, or null when absent.
    const kelvo::engine::Unstructured* entry(std::string_view key) const;

    const kelvo::engine::Unstructured* number(std::string_view key) const;
    const kelvo::engine::Unstructured::Map* map(std::string_view key) const;
    const kelvo::engine::Unstructured::Array* array(std::string_view key) const;
    const std::string* string(std::string_view key) const;

    // Truth reading of a number entry; false when absent or not a number.
    bool flag(std::string_view key) const;
    // Unsigned identifier reading of a number entry (KEIdentifierValue); 0 when absent or not a number.
    std::uint64_t identifier(std::string_view key) const;

    // Logs that `key` held something unusable (`what` says what was expected).
    void reject(std::string_view key, std::string_view what) const;

  private:
    const kelvo::engine::Unstructured::Map* map_ = nullptr;
    std::string_view owner_;
};
