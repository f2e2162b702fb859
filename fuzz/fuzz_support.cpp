#include "fuzz_support.h"

#include "Base/utf8.h"
#include "Wire/editor_records.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <msgpack.hpp>

#include <cstdio>
#include <cstdlib>

namespace kelvo::fuzz {

void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

namespace {

bool stringsAreUtf8(const msgpack::object& object, std::size_t depth) {
    switch (object.type) {
    case msgpack::type::STR:
        return engine::isValidUtf8(std::string_view(object.via.str.ptr, object.via.str.size));
    case msgpack::type::ARRAY:
        for (std::uint32_t i = 0; i < object.via.array.size; ++i) {
            if (!stringsAreUtf8(object.via.array.ptr[i], depth + 1)) {
                return false;
            }
        }
        return true;
    case msgpack::type::MAP:
        for (std::uint32_t i = 0; i < object.via.map.size; ++i) {
            if (!stringsAreUtf8(object.via.map.ptr[i].key, depth + 1) ||
                !stringsAreUtf8(object.via.map.ptr[i].val, depth + 1)) {
                return false;
            }
        }
        return true;
    default:
        return true;
    }
}

} // namespace

bool isStrictMessagePack(const std::vector<std::uint8_t>& bytes) {
    try {
        std::size_t offset = 0;
        // Generous limits: this checks the form, not the engine's own bounds.
        const msgpack::unpack_limit limits(0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff,
                                           100000);
        const msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()),
                                                              bytes.size(), offset, nullptr, nullptr, limits);
        return offset == bytes.size() && stringsAreUtf8(handle.get(), 0);
    } catch (const std::exception&) {
        return false;
    }
}

template <class Record> std::vector<std::uint8_t> encoded(const Record& record) {
    std::size_t length = 0;
    std::uint8_t* bytes = nullptr;
    kelvo::serialize(record, length, bytes);
    std::vector<std::uint8_t> copy(bytes, bytes + length);
    std::free(bytes);
    return copy;
}

template std::vector<std::uint8_t> encoded(const engine::WireTransactionRequest&);
template std::vector<std::uint8_t> encoded(const engine::WireTransactionResponse&);
template std::vector<std::uint8_t> encoded(const engine::WireRendererRequest&);
template std::vector<std::uint8_t> encoded(const engine::WireRendererResponse&);

} // namespace kelvo::fuzz

namespace kelvo::fuzz {

std::vector<std::vector<std::uint8_t>> splitMessages(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> messages;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find(kMessageSeparator, start);
        const std::string_view message =
            input.substr(start, end == std::string_view::npos ? end : end - start);
        messages.emplace_back(message.begin(), message.end());
        if (end == std::string_view::npos) {
            return messages;
        }
        start = end + kMessageSeparator.size();
    }
}

} // namespace kelvo::fuzz
