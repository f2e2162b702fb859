// The JSON lines that kelvo-run writes: one line per frame, either the values of the test ports or the
// render hierarchy. Numbers are written in their shortest form that reads back to the same double;
// JSON has no NaN or infinities, so those become the strings "nan", "inf" and "-inf". Text that is not
// valid UTF-8 is written with replacement characters, so every line is valid JSON.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
struct RenderLayerHierarchy;
class Unstructured;
class Value;
} // namespace kelvo::engine

namespace kelvo::run {

// `{"type":T,"value":V}`, or `null` for no value.
void appendValue(std::string& out, const std::optional<engine::Value>& value);
void appendUnstructured(std::string& out, const engine::Unstructured& tree);
void appendNumber(std::string& out, double number);
void appendString(std::string& out, const std::string& text);

// `{"frame":F,"values":{"name":VALUE,...}}`, names in the given order, without a newline.
std::string valuesLine(std::uint64_t frame,
                       const std::vector<std::pair<std::string, std::optional<engine::Value>>>& values);
// `{"frame":F,"hierarchy":{"layer":{...},"maskedLayers":[...],"sublayers":[...]}}`, without a newline.
std::string layersLine(std::uint64_t frame, const engine::RenderLayerHierarchy& hierarchy);

} // namespace kelvo::run
