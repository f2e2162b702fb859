// The wire decoder on arbitrary bytes. The first byte picks the record (an editor transaction or its
// answer, a renderer request or its answer), the rest is the message. Whatever decodes must encode to
// strict MessagePack that decodes again and encodes to the same bytes. An editor answer that decodes must
// also read the same through the outline reader, which passes over what it does not need, and through the
// observation reader, which keeps what it decoded of the answer before.
#include "fuzz_support.h"

#include "Wire/editor_records.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

using PatchOutline = std::vector<std::pair<std::string, std::vector<std::uint64_t>>>;

void outlineOf(const engine::Patch& patch, PatchOutline& outline) {
    std::vector<std::uint64_t> outputs;
    for (const engine::Port& port : patch.outputs) {
        outputs.push_back(port.identifier);
    }
    outline.emplace_back(patch.name, std::move(outputs));
    for (const engine::Patch& subpatch : patch.subpatches) {
        outlineOf(subpatch, outline);
    }
}

void compareOutline(const std::uint8_t* data, std::size_t size) {
    engine::WireTransactionResponse record;
    try {
        kelvo::deserialize(record, size, data);
    } catch (const DecodeError&) {
        return;
    }
    PatchOutline read;
    DeserializeAnswerOutline outline;
    bool answered = false;
    try {
        answered = readDeserializeAnswerOutline(
            size, data, outline, [&read](std::string_view name, const std::vector<std::uint64_t>& outputs) {
                read.emplace_back(std::string(name), outputs);
            });
    } catch (const DecodeError& error) {
        fuzz::fail(std::string("an answer that decodes fails the outline reader: ") + error.what());
    }
    fuzz::check(answered == !record.responses.empty(), "the outline reader disagrees on an empty answer");
    if (!answered) {
        return;
    }
    const engine::WireDeserializeResponse& first = record.responses.front().deserialize;
    PatchOutline decoded;
    outlineOf(first.patch, decoded);
    fuzz::check(read == decoded, "the outline reader reads another patch tree");
    fuzz::check(outline.errorCode == static_cast<std::int32_t>(first.errorCode) &&
                    outline.message == first.message,
                "the outline reader reads another error");
}

// A reader that keeps what it decoded, reading the answer twice (the second time with what it kept of the
// first), then the answer cut by a byte and the whole one again, must read what deserialize reads and fail
// where it fails.
template <class Record, class Reader>
void compareReader(const std::uint8_t* data, std::size_t size, const char* refuses, const char* reads,
                   const char* readsOther) {
    Reader reader;
    for (const std::size_t length : {size, size, size - (size > 0 ? 1 : 0), size}) {
        Record expected;
        bool decodes = true;
        try {
            kelvo::deserialize(expected, length, data);
        } catch (const DecodeError&) {
            decodes = false;
        }
        const Record* read = nullptr;
        try {
            read = &reader.read(length, data);
        } catch (const DecodeError&) {
            fuzz::check(!decodes, refuses);
            continue;
        }
        fuzz::check(decodes, reads);
        // Compared as bytes: a NaN makes a record unequal to itself.
        fuzz::check(fuzz::encoded(*read) == fuzz::encoded(expected), readsOther);
    }
}

void compareObservationReader(const std::uint8_t* data, std::size_t size) {
    compareReader<engine::WireTransactionResponse, ObservationAnswerReader>(
        data, size, "the observation reader refuses an answer that decodes",
        "the observation reader reads an answer that does not decode",
        "the observation reader reads another answer");
}

void compareRendererReader(const std::uint8_t* data, std::size_t size) {
    compareReader<engine::WireRendererResponse, RendererAnswerReader>(
        data, size, "the renderer answer reader refuses an answer that decodes",
        "the renderer answer reader reads an answer that does not decode",
        "the renderer answer reader reads another answer");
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
        compareOutline(message, length);
        compareObservationReader(message, length);
        break;
    case 2:
        roundTrip<engine::WireRendererRequest>(message, length);
        break;
    default:
        roundTrip<engine::WireRendererResponse>(message, length);
        compareRendererReader(message, length);
        break;
    }
    return 0;
}
