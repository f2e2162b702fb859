#include "Wire/codec.h"

#include "Base/large_buffer.h"
#include "Base/utf8.h"

#include <msgpack/adaptor/check_container_size.hpp>
#include <msgpack/object.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace kelvo::wire {

namespace {

// The budget of the message being decoded on this thread; none outside decodeMessage.
struct DecodeBudget {
    std::size_t remaining = 0;
};
thread_local DecodeBudget* tBudget = nullptr;
// What the last budget to end on this thread had been charged.
thread_local std::size_t tLastCharge = 0;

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

// Where the parsed form of a message lives: chunks of array elements and of map entries that the thread
// keeps from message to message, so that decoding a frame's message allocates nothing for its parsed
// form once they are large enough. A container's elements are contiguous in one chunk. Chunks beyond
// kKeptSlots in all are given back after the message rather than kept.
template <class Slot> class SlotChunks {
  public:
    static constexpr std::size_t kChunkSlots = std::size_t{1} << 14;
    static constexpr std::size_t kKeptSlots = std::size_t{1} << 18;

    void reset() {
        current_ = 0;
        used_ = 0;
    }
    // `count` contiguous slots, valid until the next reset.
    Slot* take(std::size_t count) {
        while (current_ < chunks_.size() && chunks_[current_].size - used_ < count) {
            ++current_;
            used_ = 0;
        }
        if (current_ == chunks_.size()) {
            const std::size_t size = std::max(count, kChunkSlots);
            chunks_.push_back(Chunk{std::make_unique<Slot[]>(size), size});
            total_ += size;
            used_ = 0;
        }
        Slot* slots = chunks_[current_].slots.get() + used_;
        used_ += count;
        return slots;
    }
    void trim() {
        if (total_ > kKeptSlots) {
            chunks_.clear();
            total_ = 0;
        }
    }

  private:
    struct Chunk {
        std::unique_ptr<Slot[]> slots;
        std::size_t size;
    };
    std::vector<Chunk> chunks_;
    std::size_t current_ = 0;
    std::size_t used_ = 0;
    std::size_t total_ = 0;
};

// An open array or map while a document is read: its slots (msgpack's own element types, of its default
// interface version, which the parsed form points to) and how many of them are still to come.
struct OpenContainer {
    msgpack::object* elements;   // an array's, or null for a map
    msgpack::object_kv* entries; // a map's
    std::uint64_t slots;         // elements, or entries * 2 (keys and values)
    std::uint64_t remaining;
};

struct ParseSpace {
    SlotChunks<msgpack::object> elements;
    SlotChunks<msgpack::object_kv> entries;
    std::vector<OpenContainer> open;
    bool inUse = false;

    void trim() {
        elements.trim();
        entries.trim();
    }
};

// The thread's space while no decode on this thread uses it (a decode inside a decode gets its own).
class ParseSpaceLease {
  public:
    ParseSpaceLease() {
        thread_local ParseSpace kept;
        space_ = kept.inUse ? &own_ : &kept;
        space_->inUse = true;
    }
    ~ParseSpaceLease() {
        space_->trim();
        space_->inUse = false;
    }
    ParseSpaceLease(const ParseSpaceLease&) = delete;
    ParseSpaceLease& operator=(const ParseSpaceLease&) = delete;

    ParseSpace& operator*() const { return *space_; }

  private:
    ParseSpace own_;
    ParseSpace* space_;
};

std::uint16_t load16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}
std::uint32_t load32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(bigEndian(at, 4));
}

// Fills `object` with the scalar, text, byte string or extension that starts at `at` (already checked to
// lie within the bytes), as msgpack's own reader would: non-negative signed integers read as positive
// ones, float 32 as its double, texts, byte strings and extension payloads pointing into the bytes.
void readScalar(const std::uint8_t* at, Object& object) {
    namespace type = msgpack::v1::type;
    const std::uint8_t lead = *at;
    const auto text = [&](type::object_type kind, std::size_t header, std::uint32_t size) {
        object.type = kind;
        object.via.str.ptr = reinterpret_cast<const char*>(at + header);
        object.via.str.size = size;
    };
    const auto extension = [&](std::size_t header, std::uint32_t size) {
        object.type = type::EXT;
        object.via.ext.ptr = reinterpret_cast<const char*>(at + header - 1); // its type byte
        object.via.ext.size = size;
    };
    const auto positive = [&](std::uint64_t value) {
        object.type = type::POSITIVE_INTEGER;
        object.via.u64 = value;
    };
    const auto integer = [&](std::int64_t value) {
        if (value >= 0) {
            object.type = type::POSITIVE_INTEGER;
            object.via.u64 = static_cast<std::uint64_t>(value);
        } else {
            object.type = type::NEGATIVE_INTEGER;
            object.via.i64 = value;
        }
    };
    if (lead <= 0x7f) {
        positive(lead);
        return;
    }
    if (lead >= 0xe0) {
        integer(static_cast<std::int8_t>(lead));
        return;
    }
    if (lead >= 0xa0 && lead <= 0xbf) {
        text(type::STR, 1, lead & 0x1fu);
        return;
    }
    switch (lead) {
    case 0xc0:
        object.type = type::NIL;
        break;
    case 0xc2:
    case 0xc3:
        object.type = type::BOOLEAN;
        object.via.boolean = lead == 0xc3;
        break;
    case 0xc4:
        text(type::BIN, 2, at[1]);
        break;
    case 0xc5:
        text(type::BIN, 3, load16(at + 1));
        break;
    case 0xc6:
        text(type::BIN, 5, load32(at + 1));
        break;
    case 0xc7:
        extension(3, at[1]);
        break;
    case 0xc8:
        extension(4, load16(at + 1));
        break;
    case 0xc9:
        extension(6, load32(at + 1));
        break;
    case 0xca:
        object.type = type::FLOAT32;
        object.via.f64 = static_cast<double>(std::bit_cast<float>(load32(at + 1)));
        break;
    case 0xcb:
        object.type = type::FLOAT64;
        object.via.f64 = std::bit_cast<double>(bigEndian(at + 1, 8));
        break;
    case 0xcc:
        positive(at[1]);
        break;
    case 0xcd:
        positive(load16(at + 1));
        break;
    case 0xce:
        positive(load32(at + 1));
        break;
    case 0xcf:
        positive(bigEndian(at + 1, 8));
        break;
    case 0xd0:
        integer(static_cast<std::int8_t>(at[1]));
        break;
    case 0xd1:
        integer(static_cast<std::int16_t>(load16(at + 1)));
        break;
    case 0xd2:
        integer(static_cast<std::int32_t>(load32(at + 1)));
        break;
    case 0xd3:
        integer(static_cast<std::int64_t>(bigEndian(at + 1, 8)));
        break;
    case 0xd4:
        extension(2, 1);
        break;
    case 0xd5:
        extension(2, 2);
        break;
    case 0xd6:
        extension(2, 4);
        break;
    case 0xd7:
        extension(2, 8);
        break;
    case 0xd8:
        extension(2, 16);
        break;
    case 0xd9:
        text(type::STR, 2, at[1]);
        break;
    case 0xda:
        text(type::STR, 3, load16(at + 1));
        break;
    default: // 0xdb
        text(type::STR, 5, load32(at + 1));
        break;
    }
}

// How an object of each lead byte is laid out: the bytes of its type byte and fixed fields (`header`,
// without a length or count field of `width` bytes), its fixed payload, and for the fix containers the
// elements they announce (a map's keys and values).
struct LeadForm {
    enum Kind : std::uint8_t { Scalar, Array, Map, Unused };
    std::uint8_t header = 1;
    std::uint8_t width = 0;
    std::uint8_t body = 0;
    std::uint8_t elements = 0;
    Kind kind = Scalar;
};

constexpr std::array<LeadForm, 256> leadForms() {
    std::array<LeadForm, 256> forms{};
    for (unsigned lead = 0x80; lead <= 0x8f; ++lead) { // fixmap
        forms[lead].kind = LeadForm::Map;
        forms[lead].elements = static_cast<std::uint8_t>(2 * (lead & 0x0f));
    }
    for (unsigned lead = 0x90; lead <= 0x9f; ++lead) { // fixarray
        forms[lead].kind = LeadForm::Array;
        forms[lead].elements = static_cast<std::uint8_t>(lead & 0x0f);
    }
    for (unsigned lead = 0xa0; lead <= 0xbf; ++lead) { // fixstr
        forms[lead].body = static_cast<std::uint8_t>(lead & 0x1f);
    }
    forms[0xc1].kind = LeadForm::Unused;
    const auto lengthField = [&](unsigned lead, std::uint8_t width, std::uint8_t header) {
        forms[lead].width = width;
        forms[lead].header = header;
    };
    lengthField(0xc4, 1, 1); // bin 8, 16, 32
    lengthField(0xc5, 2, 1);
    lengthField(0xc6, 4, 1);
    lengthField(0xc7, 1, 2); // ext 8, 16, 32 (+ type byte)
    lengthField(0xc8, 2, 2);
    lengthField(0xc9, 4, 2);
    lengthField(0xd9, 1, 1); // str 8, 16, 32
    lengthField(0xda, 2, 1);
    lengthField(0xdb, 4, 1);
    const auto fixed = [&](unsigned lead, std::uint8_t header, std::uint8_t body) {
        forms[lead].header = header;
        forms[lead].body = body;
    };
    fixed(0xca, 1, 4); // float 32, 64
    fixed(0xcb, 1, 8);
    fixed(0xcc, 1, 1); // uint 8 .. 64
    fixed(0xcd, 1, 2);
    fixed(0xce, 1, 4);
    fixed(0xcf, 1, 8);
    fixed(0xd0, 1, 1); // int 8 .. 64
    fixed(0xd1, 1, 2);
    fixed(0xd2, 1, 4);
    fixed(0xd3, 1, 8);
    fixed(0xd4, 2, 1); // fixext 1 .. 16
    fixed(0xd5, 2, 2);
    fixed(0xd6, 2, 4);
    fixed(0xd7, 2, 8);
    fixed(0xd8, 2, 16);
    const auto counted = [&](unsigned lead, std::uint8_t width, LeadForm::Kind kind) {
        forms[lead].width = width;
        forms[lead].kind = kind;
    };
    counted(0xdc, 2, LeadForm::Array);
    counted(0xdd, 4, LeadForm::Array);
    counted(0xde, 2, LeadForm::Map);
    counted(0xdf, 4, LeadForm::Map);
    return forms;
}

constexpr std::array<LeadForm, 256> kLeadForms = leadForms();

// The bytes of a non-negative integer of each lead byte (positive fixint, uint 8 to 64), 0 for the others.
constexpr std::array<std::uint8_t, 256> unsignedIntegerSizes() {
    std::array<std::uint8_t, 256> sizes{};
    for (unsigned lead = 0; lead <= 0x7f; ++lead) {
        sizes[lead] = 1;
    }
    sizes[0xcc] = 2;
    sizes[0xcd] = 3;
    sizes[0xce] = 5;
    sizes[0xcf] = 9;
    return sizes;
}

constexpr std::array<std::uint8_t, 256> kUnsignedIntegerSize = unsignedIntegerSizes();

// Reads the first document into its parsed form in one walk that checks each object against the bytes
// and the limits before building it. Each element a container announces still needs at least one byte,
// so announced elements beyond the bytes that remain mean the document cannot complete: that is found at
// the header, before anything is allocated for it. The walk keeps one entry per open container, so it
// needs no recursion. A document read from inside a larger one counts the `outerDepth` containers around
// it against the nesting limit; `consumed` gets the bytes it takes.
Object readDocument(const std::uint8_t* bytes, std::size_t length, ParseSpace& space,
                    std::size_t outerDepth = 0, std::size_t* consumed = nullptr) {
    using Kind = DecodeError::Kind;
    namespace type = msgpack::v1::type;
    space.elements.reset();
    space.entries.reset();
    std::vector<OpenContainer>& open = space.open; // innermost last
    open.clear();
    std::uint64_t pending = 0; // elements still expected by the open containers
    std::size_t objects = 0;
    std::size_t pos = 0;
    Object root;
    Object* target = &root;
    for (;;) {
        if (pos >= length) {
            fail(Kind::InsufficientBytes, "insufficient bytes");
        }
        const std::uint8_t lead = bytes[pos];
        const LeadForm form = kLeadForms[lead];
        if (form.kind == LeadForm::Unused) {
            fail(Kind::ParseError, "parse error");
        }
        std::size_t header = form.header;       // bytes of the type byte and its length or value field
        const std::size_t width = form.width;   // bytes of that field holding a length or count
        std::uint64_t body = form.body;         // payload bytes after the header
        std::uint64_t elements = form.elements; // announced elements (a map's keys and values)
        const bool isMap = form.kind == LeadForm::Map;
        const bool container = isMap || form.kind == LeadForm::Array;
        if (width > 0) {
            if (length - pos < 1 + width) {
                fail(Kind::InsufficientBytes, "insufficient bytes");
            }
            const std::uint64_t count = bigEndian(bytes + pos + 1, width);
            header += width;
            if (!container) {
                body = count;
            } else {
                elements = isMap ? 2 * count : count;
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
        Object& object = *target;
        if (!container) {
            readScalar(bytes + pos, object);
        }
        pos += header + body;
        if (!open.empty()) {
            --open.back().remaining;
            --pending;
        }
        if (container) {
            const auto count = static_cast<std::uint32_t>(isMap ? elements / 2 : elements);
            if (isMap) {
                object.type = type::MAP;
                object.via.map.size = count;
                object.via.map.ptr = nullptr;
            } else {
                object.type = type::ARRAY;
                object.via.array.size = count;
                object.via.array.ptr = nullptr;
            }
            if (elements > 0) {
                if (open.size() + outerDepth >= kMaxMessageDepth) {
                    fail(Kind::LimitExceeded, "message nested too deeply");
                }
                if (elements > kMaxMessageObjects || objects + pending + elements > kMaxMessageObjects) {
                    fail(Kind::LimitExceeded, "message has too many elements");
                }
                if (pending + elements > length - pos) {
                    fail(Kind::InsufficientBytes, "insufficient bytes");
                }
                pending += elements;
                if (isMap) {
                    msgpack::object_kv* entries = space.entries.take(count);
                    object.via.map.ptr = entries;
                    open.push_back(OpenContainer{nullptr, entries, elements, elements});
                    target = &entries[0].key;
                } else {
                    msgpack::object* slots = space.elements.take(count);
                    object.via.array.ptr = slots;
                    open.push_back(OpenContainer{slots, nullptr, elements, elements});
                    target = &slots[0];
                }
                continue;
            }
        }
        for (;;) {
            while (!open.empty() && open.back().remaining == 0) {
                open.pop_back();
            }
            if (open.empty()) {
                if (consumed != nullptr) {
                    *consumed = pos;
                }
                return root;
            }
            OpenContainer& next = open.back();
            const std::uint64_t slot = next.slots - next.remaining;
            if (next.elements == nullptr) {
                msgpack::object_kv& entry = next.entries[slot / 2];
                target = (slot & 1) != 0 ? &entry.val : &entry.key;
                break;
            }
            target = &next.elements[slot];
            // Lists of ids are long runs of non-negative integers: read them without the general walk,
            // making the same checks; anything else, or a check that fails, goes back to it.
            // An element is taken only when the general walk would take it without an error: it lies
            // within the bytes and the size limit, and the object count stays within its limit.
            const std::size_t end = std::min(length, kMaxMessageBytes);
            const std::uint64_t most = std::min<std::uint64_t>(next.remaining, kMaxMessageObjects - objects);
            std::uint64_t taken = 0;
            while (taken < most && pos < end) {
                const std::uint8_t lead = bytes[pos];
                const std::size_t size = kUnsignedIntegerSize[lead];
                if (size == 0 || end - pos < size) {
                    break;
                }
                std::uint64_t value = lead;
                switch (size) {
                case 2:
                    value = bytes[pos + 1];
                    break;
                case 3:
                    value = load16(bytes + pos + 1);
                    break;
                case 5:
                    value = load32(bytes + pos + 1);
                    break;
                case 9:
                    value = bigEndian(bytes + pos + 1, 8);
                    break;
                default:
                    break;
                }
                target->type = type::POSITIVE_INTEGER;
                target->via.u64 = value;
                pos += size;
                ++target;
                ++taken;
            }
            objects += taken;
            next.remaining -= taken;
            pending -= taken;
            if (next.remaining != 0) {
                break;
            }
        }
    }
}

class BudgetScope {
  public:
    explicit BudgetScope(std::size_t messageLength)
        : previous_(tBudget), budget_{decodedBytesBudget(messageLength)}, granted_(budget_.remaining) {
        tBudget = &budget_;
    }
    ~BudgetScope() {
        tLastCharge = granted_ - budget_.remaining;
        tBudget = previous_;
    }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

  private:
    DecodeBudget* previous_;
    DecodeBudget budget_;
    std::size_t granted_;
};

} // namespace

Writer::Writer() : out_(&own_) {}

Writer::Writer(Bytes& out) : out_(&out) {}

void Writer::grow(std::size_t count) {
    // Within the capacity the vector already has, it grows by small steps, so that reusing a large buffer
    // does not zero all of its spare room for every message: a message of the size of the last one ends
    // just past the bytes kept from it (a write asks for room for its longest form). Beyond it, it doubles.
    static constexpr std::size_t kStep = 256;
    const std::size_t needed = size_ + count;
    if (needed <= out_->capacity()) {
        out_->resize(std::min(out_->capacity(), std::max(needed, out_->size() + kStep)));
        return;
    }
    std::size_t wanted = std::max<std::size_t>(8192, out_->capacity());
    while (wanted < needed) {
        wanted *= 2;
    }
    out_->resize(wanted);
}

void Writer::header(std::size_t count, std::uint8_t fix, std::uint8_t wide) {
    const std::uint32_t checked = msgpack::v1::checked_get_container_size(count);
    std::uint8_t* at = room(5);
    if (checked < 16) {
        at[0] = static_cast<std::uint8_t>(fix | checked);
        size_ += 1;
    } else if (checked <= 0xffff) {
        at[0] = wide;
        bigEndian(at + 1, checked, 2);
        size_ += 3;
    } else {
        at[0] = static_cast<std::uint8_t>(wide + 1);
        bigEndian(at + 1, checked, 4);
        size_ += 5;
    }
}

void Writer::length(std::size_t size, std::uint8_t first) {
    std::uint8_t* at = room(5);
    if (size <= 0xff) {
        at[0] = first;
        at[1] = static_cast<std::uint8_t>(size);
        size_ += 2;
    } else if (size <= 0xffff) {
        at[0] = static_cast<std::uint8_t>(first + 1);
        bigEndian(at + 1, size, 2);
        size_ += 3;
    } else {
        at[0] = static_cast<std::uint8_t>(first + 2);
        bigEndian(at + 1, size, 4);
        size_ += 5;
    }
}

void Writer::string(std::string_view text) {
    const std::uint32_t size = msgpack::v1::checked_get_container_size(text.size());
    if (size < 32) {
        *room(1) = static_cast<std::uint8_t>(0xa0 | size);
        size_ += 1;
    } else {
        length(size, 0xd9);
    }
    if (size > 0) {
        std::memcpy(room(size), text.data(), size);
        size_ += size;
    }
}

void Writer::bytes(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t checked = msgpack::v1::checked_get_container_size(size);
    length(checked, 0xc4);
    if (checked > 0) {
        std::memcpy(room(checked), data, checked);
        size_ += checked;
    }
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

std::size_t lastMessageCharge() {
    return tLastCharge;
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
    // Strict peers refuse a str that is not UTF-8: what the engine holds and sends again must be UTF-8.
    engine::makeValidUtf8(target);
}

void decodeWire(const Object& object, Bytes& target) {
    const std::string_view data = textOf(object, "bytes");
    chargeDecoded(data.size());
    // A document's text arrives as bytes of megabytes.
    target.clear();
    engine::reserveLarge(target, data.size());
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
    // The thread's buffer keeps its pages from message to message; only the exact copy is fresh.
    static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;
    thread_local Bytes kept;
    thread_local bool inUse = false;
    Bytes own;
    Bytes& buffer = inUse ? own : kept;
    const bool lent = !inUse;
    inUse = true;
    struct Return {
        Bytes& buffer;
        bool lent;
        ~Return() {
            if (lent) {
                if (buffer.capacity() > kKeptBytes) {
                    Bytes().swap(buffer);
                }
                inUse = false;
            }
        }
    } giveBack{buffer, lent};

    Writer writer(buffer);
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

void encodeMessage(const std::function<void(Writer&)>& write, Bytes& bytes) {
    Writer writer(bytes);
    write(writer);
    writer.finish();
}

Cursor::Cursor(const std::uint8_t* bytes, std::size_t length)
    : bytes_(bytes), length_(bytes == nullptr ? 0 : std::min(length, kMaxMessageBytes)) {}

namespace {

// The element count of the array header at `pos`, which it passes; false, with `pos` unchanged, when the
// object there is not an array.
bool readArrayHeader(const std::uint8_t* bytes, std::size_t length, std::size_t& pos, std::size_t& count) {
    if (pos >= length) {
        fail(DecodeError::Kind::InsufficientBytes, "insufficient bytes");
    }
    const LeadForm form = kLeadForms[bytes[pos]];
    if (form.kind != LeadForm::Array) {
        return false;
    }
    if (length - pos < std::size_t{1} + form.width) {
        fail(DecodeError::Kind::InsufficientBytes, "insufficient bytes");
    }
    const std::uint64_t elements = form.width == 0 ? form.elements : bigEndian(bytes + pos + 1, form.width);
    pos += 1 + form.width;
    // Each element still needs a byte: an array announcing more cannot complete.
    if (elements > length - pos) {
        fail(DecodeError::Kind::InsufficientBytes, "insufficient bytes");
    }
    count = static_cast<std::size_t>(elements);
    return true;
}

// Moves `pos` past `encoded` when the bytes there are those; an encoding is complete in itself, so bytes
// that begin with one hold exactly those objects there.
bool passEncoded(const std::uint8_t* bytes, std::size_t length, std::size_t& pos, const Bytes& encoded) {
    if (encoded.empty() || length - pos < encoded.size() ||
        std::memcmp(bytes + pos, encoded.data(), encoded.size()) != 0) {
        return false;
    }
    pos += encoded.size();
    return true;
}

} // namespace

bool Cursor::pass(const Bytes& encoded) {
    return passEncoded(bytes_, length_, pos_, encoded);
}

std::size_t Cursor::array(const char* expected) {
    std::size_t count = 0;
    if (!readArrayHeader(bytes_, length_, pos_, count)) {
        // A well-formed object of another kind is a type error, as it is for the full decoders.
        skip();
        throwTypeError(expected);
    }
    return count;
}

const Object& Cursor::scalar() {
    const std::size_t at = pos_;
    skip();
    if (kLeadForms[bytes_[at]].kind != LeadForm::Scalar) {
        scalar_.type = kLeadForms[bytes_[at]].kind == LeadForm::Map ? msgpack::v1::type::MAP
                                                                     : msgpack::v1::type::ARRAY;
        scalar_.via.array.size = 0;
        scalar_.via.array.ptr = nullptr;
        return scalar_;
    }
    readScalar(bytes_ + at, scalar_);
    return scalar_;
}

void Cursor::skip(std::uint64_t count) {
    using Kind = DecodeError::Kind;
    std::uint64_t pending = count; // objects still to pass over, the elements of open containers included
    while (pending > 0) {
        // Every object takes at least one byte.
        if (pending > length_ - pos_) {
            fail(Kind::InsufficientBytes, "insufficient bytes");
        }
        const LeadForm form = kLeadForms[bytes_[pos_]];
        if (form.kind == LeadForm::Unused) {
            fail(Kind::ParseError, "parse error");
        }
        std::uint64_t body = form.body;
        std::uint64_t elements = form.elements;
        if (form.width > 0) {
            if (length_ - pos_ < std::size_t{1} + form.width) {
                fail(Kind::InsufficientBytes, "insufficient bytes");
            }
            const std::uint64_t size = bigEndian(bytes_ + pos_ + 1, form.width);
            if (form.kind == LeadForm::Scalar) {
                body = size;
            } else {
                elements = form.kind == LeadForm::Map ? 2 * size : size;
            }
        }
        const std::uint64_t header = form.header + form.width;
        if (body > length_ - pos_ || header + body > length_ - pos_) {
            fail(Kind::InsufficientBytes, "insufficient bytes");
        }
        pos_ += static_cast<std::size_t>(header + body);
        pending += elements - 1;
    }
}

void decodeMessage(std::size_t length, const std::uint8_t* bytes,
                   const std::function<void(const Object&)>& read) {
    using Kind = DecodeError::Kind;
    if (bytes == nullptr) {
        length = 0;
    }
    const ParseSpaceLease space;
    const Object root = readDocument(bytes, length, *space);
    BudgetScope budget(length);
    try {
        read(root);
    } catch (const msgpack::v1::type_error&) {
        fail(Kind::TypeError, "type error");
    }
}

bool decodesFree(const Bytes& encoded, const std::function<void(const Object&, bool& same)>& decode) {
    bool same = false;
    try {
        const ParseSpaceLease space;
        const Object root = readDocument(encoded.data(), encoded.size(), *space);
        BudgetScope budget(encoded.size());
        const std::size_t before = tBudget->remaining;
        decode(root, same);
        return same && tBudget->remaining == before;
    } catch (const DecodeError&) {
        return false;
    } catch (const msgpack::v1::type_error&) {
        return false;
    }
}

SpanDecoder::SpanDecoder(const std::uint8_t* bytes, std::size_t length, void* space)
    : bytes_(bytes), length_(length), space_(space) {}

std::size_t SpanDecoder::enter(const char* expected) {
    std::size_t count = 0;
    if (!readArrayHeader(bytes_, length_, pos_, count)) {
        throwTypeError(expected);
    }
    // An empty array opens nothing that the nesting limit counts.
    if (count > 0) {
        ++depth_;
    }
    return count;
}

void SpanDecoder::leave(std::size_t count) {
    if (count > 0) {
        --depth_;
    }
}

bool SpanDecoder::passDefault(const Bytes& encoded) {
    return passEncoded(bytes_, length_, pos_, encoded);
}

const Object& SpanDecoder::parse() {
    // A lone scalar (an id, a kind, a flag) needs no walk: checked to lie within the bytes, then read.
    if (pos_ < length_ && kLeadForms[bytes_[pos_]].kind == LeadForm::Scalar) {
        Cursor scalar(bytes_ + pos_, length_ - pos_);
        scalar.skip();
        readScalar(bytes_ + pos_, parsed_);
        pos_ += scalar.position();
        return parsed_;
    }
    std::size_t consumed = 0;
    parsed_ =
        readDocument(bytes_ + pos_, length_ - pos_, *static_cast<ParseSpace*>(space_), depth_, &consumed);
    pos_ += consumed;
    return parsed_;
}

void SpanDecoder::drop(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        parse();
    }
}

namespace {
thread_local bool tWholeDecoding = false;
} // namespace

WholeDecodingScope::WholeDecodingScope() : previous_(tWholeDecoding) {
    tWholeDecoding = true;
}

WholeDecodingScope::~WholeDecodingScope() {
    tWholeDecoding = previous_;
}

void decodeMessageDirect(std::size_t length, const std::uint8_t* bytes,
                         const std::function<void(SpanDecoder&)>& direct, const std::function<void()>& reset,
                         const std::function<void(const Object&)>& read) {
    // Below kMaxMessageObjects bytes no message can hold too many objects, the one limit that the separate
    // parses of its fields would not see whole; each parse checks the nesting below its place.
    if (bytes != nullptr && length < kMaxMessageObjects && !tWholeDecoding) {
        try {
            const ParseSpaceLease space;
            BudgetScope budget(length);
            SpanDecoder decoder(bytes, length, &*space);
            direct(decoder);
            return;
        } catch (const DecodeError&) {
        } catch (const msgpack::v1::type_error&) {
        }
        reset();
    }
    decodeMessage(length, bytes, read);
}

} // namespace kelvo::wire
