// Scalar texts of the graph file: numbers and booleans in both directions.
//
// Readers accept what yaml-cpp's standard conversions accept, so that a file reads the same whichever YAML
// code wrote it: integers in decimal, with a 0x prefix in hexadecimal or a leading 0 in octal, an optional
// sign (none for unsigned), trailing blanks allowed, nothing else; decimal floating-point numbers and the
// YAML spellings of infinity and not-a-number; the YAML 1.1 boolean words. Unlike the stream conversions of
// yaml-cpp these never consult the process locale.
//
// Writers use the shortest text that reads back as the same double (std::to_chars), and ".inf", "-.inf"
// and ".nan" for the non-finite numbers, so every double survives a round trip exactly.

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvo::engine {

std::optional<std::uint64_t> parseYamlUnsigned(std::string_view text);
std::optional<std::int64_t> parseYamlSigned(std::string_view text);
std::optional<double> parseYamlDouble(std::string_view text);
std::optional<bool> parseYamlBool(std::string_view text);

// Room for any text the format functions write.
inline constexpr std::size_t kYamlNumberBufferSize = 32;

// Write into `buffer` (at least kYamlNumberBufferSize bytes) and return the text written.
std::string_view formatYamlDouble(double number, char* buffer);
std::string_view formatYamlUnsigned(std::uint64_t number, char* buffer);
std::string_view formatYamlSigned(std::int64_t number, char* buffer);

} // namespace kelvo::engine
