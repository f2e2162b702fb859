// The wire decoder on arbitrary bytes. The first byte picks the record (an editor transaction or its
// answer, a renderer request or its answer), the rest is the message. Whatever decodes must encode to
// strict MessagePack that decodes again and encodes to the same bytes.
#include "fuzz_support.h"

#include "Wire/editor_records.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <string>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kelvo;

template <class Record> void roundTrip(const std::uint8_t* data, std::size_t size) {
    Record record;
    try {
        kelvo::deserialize(record, size, data);
    } catch (const DecodeError&) {
        return;
    }
    const std::vector<std::uint8_t> first = fuzz::encoded(record);
    fuzz::check(fuzz::isStrictMessagePack(first), "an encoded record is not strict MessagePack");
    Record again;
    try {
        kelvo::deserialize(again, first.size(), first.data());
    } catch (const DecodeError& error) {
        fuzz::fail(std::string("an encoded record does not decode: ") + error.what());
    }
    fuzz::check(fuzz::encoded(again) == first, "a record encodes differently after a round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t* message = data + 1;
    const std::size_t length = size - 1;
    switch (data[0] % 4) {
    case 0:
        roundTrip<engine::WireTransactionRequest>(message, length);
        break;
    case 1:
        roundTrip<engine::WireTransactionResponse>(message, length);
        break;
    case 2:
        roundTrip<engine::WireRendererRequest>(message, length);
        break;
    default:
        roundTrip<engine::WireRendererResponse>(message, length);
        break;
    }
    return 0;
}
