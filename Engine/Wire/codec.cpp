#include "Wire/codec.h"

#include <msgpack/adaptor/check_container_size.hpp>
#include <msgpack/object.hpp>
#include <msgpack/unpack.hpp>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kelvo::wire {

namespace {

// The budget of the message being decoded on this thread; none outside decodeMessage.
struct DecodeBudget {
    std::size_t remaining = 0;
};
thread_local DecodeBudget* tBudget = nullptr;

[[noreturn]] void fail(DecodeError::Kind kind, const char* what) {
    throw DecodeError(kind, what);
}

std::uint64_t bigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Walks the first document without building anything and returns its length. Each element a container
// announces still needs at least one byte, so announced elements beyond the bytes that remain mean the
// document cannot complete: that is found at the header, before anything is allocated for it. The walk
// keeps one counter per open container, so it needs no recursion.
std::size_t scanDocument(const std::uint8_t* bytes, std::size_t length) {
    using Kind = DecodeError::Kind;
    std::vector<std::uint64_t> open; // elements still expected by each open container, innermost last
    std::uint64_t pending = 0;       // their sum
    std::size_t objects = 0;
    std::size_t pos = 0;
    for (;;) {
        if (pos >= length) {
            fail(Kind::InsufficientBytes, "insufficient bytes");
        }
        const std::uint8_t lead = bytes[pos];
        std::size_t header = 1; // bytes of the type byte and its length or value field
        std::size_t width = 0;  // bytes of that field holding a length or count
        std::uint64_t body = 0; // payload bytes after the header
        std::uint64_t elements = 0;
        bool container = false;
        if (lead <= 0x7f || lead >= 0xe0 || lead == 0xc0 || lead == 0xc2 || lead == 0xc3) {
            // fixint, nil, bool
        } else if (lead <= 0x8f) {
            container = true;
            elements = 2u * (lead & 0x0fu);
        } else if (lead <= 0x9f) {
            container = true;
            elements = lead & 0x0fu;
        } else if (lead <= 0xbf) {
            body = lead & 0x1fu;
        } else {
            switch (lead) {
            case 0xc4:
            case 0xd9:
                width = 1;
                break; // bin 8, str 8
            case 0xc5:
            case 0xda:
                width = 2;
                break; // bin 16, str 16
            case 0xc6:
            case 0xdb:
                width = 4;
                break; // bin 32, str 32
            case 0xc7:
                width = 1;
                header = 2;
                break; // ext 8 (+ type byte)
            case 0xc8:
                width = 2;
                header = 2;
                break; // ext 16
            case 0xc9:
                width = 4;
                header = 2;
                break; // ext 32
            case 0xca:
                body = 4;
                break; // float 32
            case 0xcb:
                body = 8;
                break; // float 64
            case 0xcc:
            case 0xd0:
                body = 1;
                break;
            case 0xcd:
            case 0xd1:
                body = 2;
                break;
            case 0xce:
            case 0xd2:
                body = 4;
                break;
            case 0xcf:
            case 0xd3:
                body = 8;
                break;
            case 0xd4:
                header = 2;
                body = 1;
                break; // fixext 1 .. 16
            case 0xd5:
                header = 2;
                body = 2;
                break;
            case 0xd6:
                header = 2;
                body = 4;
                break;
            case 0xd7:
                header = 2;
                body = 8;
                break;
            case 0xd8:
                header = 2;
                body = 16;
                break;
            case 0xdc:
                width = 2;
                container = true;
                break; // array 16
            case 0xdd:
                width = 4;
                container = true;
                break; // array 32
            case 0xde:
                width = 2;
                container = true;
                break; // map 16
            case 0xdf:
                width = 4;
                container = true;
                break; // map 32
            default:
                fail(Kind::ParseError, "parse error"); // 0xc1, never used
            }
            if (width > 0) {
                if (length - pos < 1 + width) {
                    fail(Kind::InsufficientBytes, "insufficient bytes");
                }
                const std::uint64_t count = bigEndian(bytes + pos + 1, width);
                header += width;
                if (!container) {
                    body = count;
                } else {
                    elements = (lead == 0xde || lead == 0xdf) ? 2 * count : count;
                }
            }
        }
        if (++objects > kMaxMessageObjects) {
            fail(Kind::LimitExceeded, "message has too many elements");
        }
        if (body > kMaxMessageBytes || pos + header + body > kMaxMessageBytes) {
            fail(Kind::LimitExceeded, "message too large");
        }
        if (length - pos < header + body) {
            fail(Kind::InsufficientBytes, "insufficient bytes");
        }
        pos += header + body;
        if (!open.empty()) {
            --open.back();
            --pending;
        }
        if (container && elements > 0) {
            if (open.size() >= kMaxMessageDepth) {
                fail(Kind::LimitExceeded, "message nested too deeply");
            }
            if (elements > kMaxMessageObjects || objects + pending + elements > kMaxMessageObjects) {
                fail(Kind::LimitExceeded, "message has too many elements");
            }
            if (pending + elements > length - pos) {
                fail(Kind::InsufficientBytes, "insufficient bytes");
            }
            open.push_back(elements);
            pending += elements;
            continue;
        }
        while (!open.empty() && open.back() == 0) {
            open.pop_back();
        }
        if (open.empty()) {
            return pos;
        }
    }
}

// Texts and byte strings stay in the caller's buffer while the document is read, rather than being copied
// into the parsed form.
bool referenceBuffer(msgpack::v1::type::object_type, std::size_t, void*) {
    return true;
}

class BudgetScope {
  public:
    BudgetScope() : previous_(tBudget) {
        budget_.remaining = kMaxDecodedBytes;
        tBudget = &budget_;
    }
    ~BudgetScope() { tBudget = previous_; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

  private:
    DecodeBudget budget_;
    DecodeBudget* previous_;
};

} // namespace

Writer::Writer() : packer_(buffer_) {}

void Writer::float64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    char encoded[9];
    encoded[0] = static_cast<char>(0xcb);
    for (int i = 0; i < 8; ++i) {
        encoded[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
    }
    buffer_.write(encoded, sizeof encoded);
}

void Writer::string(std::string_view text) {
    const std::uint32_t size = msgpack::v1::checked_get_container_size(text.size());
    packer_.pack_str(size);
    packer_.pack_str_body(text.data(), size);
}

void Writer::bytes(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t checked = msgpack::v1::checked_get_container_size(size);
    packer_.pack_bin(checked);
    packer_.pack_bin_body(reinterpret_cast<const char*>(data), checked);
}

void Writer::array(std::size_t count) {
    packer_.pack_array(msgpack::v1::checked_get_container_size(count));
}

void Writer::map(std::size_t count) {
    packer_.pack_map(msgpack::v1::checked_get_container_size(count));
}

void throwTypeError(const char* expected) {
    throw DecodeError(DecodeError::Kind::TypeError, std::string("type error: expected ") + expected);
}

void chargeDecoded(std::size_t bytes) {
    if (tBudget == nullptr) {
        return;
    }
    if (bytes > tBudget->remaining) {
        fail(DecodeError::Kind::LimitExceeded, "message decodes to too much data");
    }
    tBudget->remaining -= bytes;
}

ArrayView asArray(const Object& object, const char* expected) {
    if (object.type != msgpack::v1::type::ARRAY) {
        throwTypeError(expected);
    }
    return ArrayView{object.via.array.ptr, object.via.array.size};
}

MapView::MapView(const Object& object) : map_(&object), size_(0) {
    if (object.type != msgpack::v1::type::MAP) {
        throwTypeError("a map");
    }
    size_ = object.via.map.size;
}

const Object& MapView::key(std::size_t index) const {
    return map_->via.map.ptr[index].key;
}

const Object& MapView::value(std::size_t index) const {
    return map_->via.map.ptr[index].val;
}

std::uint64_t readUnsigned(const Object& object, std::uint64_t maximum) {
    if (object.type != msgpack::v1::type::POSITIVE_INTEGER || object.via.u64 > maximum) {
        throwTypeError("a non-negative integer within range");
    }
    return object.via.u64;
}

std::int64_t readSigned(const Object& object, std::int64_t minimum, std::int64_t maximum) {
    if (object.type == msgpack::v1::type::POSITIVE_INTEGER &&
        object.via.u64 <= static_cast<std::uint64_t>(maximum)) {
        return static_cast<std::int64_t>(object.via.u64);
    }
    if (object.type == msgpack::v1::type::NEGATIVE_INTEGER && object.via.i64 >= minimum) {
        return object.via.i64;
    }
    throwTypeError("an integer within range");
}

void decodeWire(const Object& object, double& target) {
    switch (object.type) {
    case msgpack::v1::type::FLOAT32:
    case msgpack::v1::type::FLOAT64:
        target = object.via.f64;
        return;
    case msgpack::v1::type::POSITIVE_INTEGER:
        target = static_cast<double>(object.via.u64);
        return;
    case msgpack::v1::type::NEGATIVE_INTEGER:
        target = static_cast<double>(object.via.i64);
        return;
    default:
        throwTypeError("a number");
    }
}

void decodeWire(const Object& object, bool& target) {
    if (object.type != msgpack::v1::type::BOOLEAN) {
        throwTypeError("a bool");
    }
    target = object.via.boolean;
}

namespace {

// The bytes of a str or bin object.
std::string_view textOf(const Object& object, const char* expected) {
    if (object.type == msgpack::v1::type::STR) {
        return {object.via.str.ptr, object.via.str.size};
    }
    if (object.type == msgpack::v1::type::BIN) {
        return {object.via.bin.ptr, object.via.bin.size};
    }
    throwTypeError(expected);
}

} // namespace

void decodeWire(const Object& object, std::string& target) {
    const std::string_view text = textOf(object, "a string");
    chargeDecoded(text.size());
    target.assign(text);
}

void decodeWire(const Object& object, Bytes& target) {
    const std::string_view data = textOf(object, "bytes");
    chargeDecoded(data.size());
    target.assign(data.begin(), data.end());
}

void encodeWire(Writer& writer, const std::set<std::uint64_t>& set) {
    writer.array(set.size());
    for (std::uint64_t element : set) {
        writer.unsignedInteger(element);
    }
}

void decodeWire(const Object& object, std::set<std::uint64_t>& target) {
    const ArrayView elements = asArray(object, "a set");
    chargeDecoded(elements.size * (sizeof(std::uint64_t) + kMapEntryOverhead));
    std::set<std::uint64_t> built;
    for (std::size_t i = 0; i < elements.size; ++i) {
        built.insert(readUnsigned(elements.begin[i], std::numeric_limits<std::uint64_t>::max()));
    }
    target = std::move(built);
}

void encodeMessage(const std::function<void(Writer&)>& write, std::size_t& length, std::uint8_t*& bytes) {
    Writer writer;
    write(writer);
    const std::size_t size = writer.size();
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, writer.data(), size);
    length = size;
    bytes = copy;
}

void decodeMessage(std::size_t length, const std::uint8_t* bytes,
                   const std::function<void(const Object&)>& read) {
    using Kind = DecodeError::Kind;
    if (bytes == nullptr) {
        length = 0;
    }
    const std::size_t documentLength = scanDocument(bytes, length);
    const msgpack::v1::unpack_limit limits(kMaxMessageObjects, kMaxMessageObjects, kMaxMessageBytes,
                                           kMaxMessageBytes, kMaxMessageBytes, kMaxMessageDepth + 1);
    msgpack::v1::object_handle handle;
    try {
        std::size_t offset = 0;
        bool referenced = false;
        handle = msgpack::v1::unpack(reinterpret_cast<const char*>(bytes), documentLength, offset, referenced,
                                     referenceBuffer, nullptr, limits);
    } catch (const msgpack::v1::insufficient_bytes&) {
        fail(Kind::InsufficientBytes, "insufficient bytes");
    } catch (const msgpack::v1::size_overflow& error) {
        fail(Kind::LimitExceeded, error.what());
    } catch (const msgpack::v1::unpack_error&) {
        fail(Kind::ParseError, "parse error");
    }
    BudgetScope budget;
    try {
        read(handle.get());
    } catch (const msgpack::v1::type_error&) {
        fail(Kind::TypeError, "type error");
    }
}

} // namespace kelvo::wire
