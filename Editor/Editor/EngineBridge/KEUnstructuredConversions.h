// JSON-like objects of the editor (parsed JSON documents such as device descriptions, and what the editor
// builds in their form) and the engine's Unstructured trees, both ways.
//
// The object side keeps every kind a JSON reader tells apart: null, booleans, signed and unsigned 64-bit
// integers, doubles, strings, arrays and objects, plus kinds that are no JSON (binary data). The tree has
// no boolean and three number kinds, so a boolean crosses as the integer 0 or 1, a signed integer as an
// integer, an unsigned one as an id (keeping values above the signed range exact), a double as a float.
// Strings cross up to their first NUL byte. Anything else becomes the undefined tree after one log line.
//
// The editor model keeps the contents of Unstructured values and the dictionary forms of editor data as
// trees already; these conversions serve the objects that come from elsewhere. Both are pure and may run
// on any thread.

#pragma once

#include <nlohmann/json_fwd.hpp>

namespace kelvo::engine {
class Unstructured;
}

namespace kelvo {

// Nesting is cut at the trees' depth limit: a container that would hold nodes below it becomes undefined,
// with a log line.
engine::Unstructured unstructuredFromObject(const nlohmann::json& object);

// Maps become objects (keys in the map's order), arrays arrays, floats doubles, integers signed and ids
// unsigned integers, strings strings, and the undefined tree null.
nlohmann::json unstructuredFromWire(const engine::Unstructured& tree);

} // namespace kelvo
