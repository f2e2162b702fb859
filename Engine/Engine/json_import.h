// JSON import: JSON text to the engine's tree. Data files of format JSON become the trees patches read.
//
// The tree has no boolean kind and three number kinds, so the reading keeps the JSON number kinds apart:
// true and false become INTEGER 1 and 0, integers within the signed 64-bit range INTEGER, larger
// non-negative integers ID, anything with a fraction or exponent FLOAT. The top level must be an object
// or an array. Input is untrusted: malformed text, a top-level scalar and nesting deeper than
// kUnstructuredMaxDepth are refused with one log line and give the undefined tree; nothing throws.

#pragma once

#include "Base/unstructured.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvo::engine {

// The tree of the JSON text in `bytes`, or the undefined tree after a log line.
Unstructured parseJSONToUnstructured(const std::vector<std::uint8_t>& bytes);

// The same for a view of the bytes; on failure the error's description is also stored in `error` when
// one is given.
Unstructured parseJSONToUnstructured(std::span<const std::uint8_t> data, std::string* error);

// The same for a data file, held to the value budget (value_budget.h) before the tree is made: a file
// longer than kDataFileMaxBytes is not parsed, and reading stops at a text or a node count that no tree
// within the budget holds. Each refusal is one log line in words about the file.
Unstructured parseJSONDataFile(std::span<const std::uint8_t> data, std::string* error);

// The tree of an already parsed JSON value (numbers by their parsed kind, as above). Nesting deeper than
// kUnstructuredMaxDepth is cut off: such a subtree becomes the undefined tree, with a log line.
Unstructured unstructuredFromObject(const nlohmann::json& object);

// True when both NUL-terminated strings have the same length and bytes.
bool isEq(const char* a, const char* b);

} // namespace kelvo::engine
