// Checks that deserialize, which reads a message's records straight from its bytes where it can, gives
// what the whole-message decode alone gives: the same record, or the same failure.

#pragma once

#include "Wire/codec.h"
#include "Wire/decode_error.h"
#include "Wire/wire_wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::wire::testing {

// The record decoded from `bytes` into a copy of `start`, or the failure's kind and text.
template <class R>
std::pair<R, std::optional<std::string>> decodeOnce(const std::vector<std::uint8_t>& bytes, const R& start) {
    R record = start;
    try {
        kelvo::deserialize(record, bytes.size(), bytes.data());
    } catch (const DecodeError& error) {
        return {R{}, std::to_string(static_cast<int>(error.kind())) + ": " + error.what()};
    }
    return {std::move(record), std::nullopt};
}

template <class R>
void expectSameAsWholeDecoding(const std::vector<std::uint8_t>& bytes, const std::string& name,
                               const R& start = R{}) {
    const auto direct = decodeOnce(bytes, start);
    const auto whole = [&] {
        const WholeDecodingScope scope;
        return decodeOnce(bytes, start);
    }();
    EXPECT_EQ(direct.second, whole.second) << name;
    if (!direct.second && !whole.second) {
        EXPECT_TRUE(direct.first == whole.first) << name;
    }
}

// Every cut of the message, and every byte of it replaced in turn by a reserved byte, an empty array
// and nil: each decodes both ways alike.
template <class R>
void expectDamageDecodedAsWhole(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    expectSameAsWholeDecoding<R>(bytes, name + " whole");
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        expectSameAsWholeDecoding<R>(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut),
                                     name + " cut at " + std::to_string(cut));
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const std::uint8_t replacement : {std::uint8_t{0xc1}, std::uint8_t{0x90}, std::uint8_t{0xc0}}) {
            std::vector<std::uint8_t> damaged = bytes;
            damaged[at] = replacement;
            expectSameAsWholeDecoding<R>(damaged, name + " byte " + std::to_string(at) + " set to " +
                                                      std::to_string(replacement));
        }
    }
}

} // namespace kelvo::wire::testing
