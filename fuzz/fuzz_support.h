// Checks shared by the fuzz targets. A failed check prints what broke and aborts, which the fuzzer
// reports with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::fuzz {

[[noreturn]] void fail(std::string_view what);
inline void check(bool condition, std::string_view what) {
    if (!condition) {
        fail(what);
    }
}

// True when the bytes hold one MessagePack document that a strict standard reader accepts: every str
// is valid UTF-8 and nothing follows the document.
bool isStrictMessagePack(const std::vector<std::uint8_t>& bytes);

// Encodes with kelvo::serialize into a vector.
template <class Record> std::vector<std::uint8_t> encoded(const Record& record);

} // namespace kelvo::fuzz

namespace kelvo::fuzz {

// An input that holds several messages separates them with this marker.
inline constexpr std::string_view kMessageSeparator = "\xFFKFZ|";

// The messages of an input, in order.
std::vector<std::vector<std::uint8_t>> splitMessages(const std::uint8_t* data, std::size_t size);

} // namespace kelvo::fuzz
