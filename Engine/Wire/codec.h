// The MessagePack codec shared by every wire record: how each kind of field is written and read back,
// the model records (values, trees, paths and patch graph records) that travel inside messages, and the
// framing of one whole message.
//
// Internal to Wireform. A record's codec is a pair of overloads, `encodeWire(Writer&, const R&)` and
// `decodeWire(const Object&, R&)`, declared in the namespace of R so that the list, map and optional
// templates below find them. A record travels as an array of all its fields in wire order;
// `encodeFields` / `decodeFields` write and read such an array from the fields listed in that order.
//
// Reading is tolerant where the protocol says so (a short record array keeps the target's trailing
// fields, an integer is accepted for a float) and strict otherwise: every other mismatch throws
// DecodeError. Messages are outside input, so `decodeMessage` checks the bytes against fixed bounds
// before anything is allocated for them, and every list, map and text the decoders build is charged
// against a budget per message; nesting is bounded too, which keeps the recursive decoders' depth small.
//
// Index: limits; Writer; field codecs (integers, enumerations, float64, bool, string, bytes, list, set,
// map, optional, shared Array); records (encodeFields, decodeFields); model records; whole messages.

#pragma once

#include "Base/array.h"
#include "Wire/decode_error.h"

#include <msgpack/object_fwd.hpp>

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kelvo::engine {
struct FloatVec2;
struct FloatVec3;
struct FloatVec4;
struct FloatMat4;
struct TypeInfo;
class Value;
class OptionalValue;
class Unstructured;
class Path;
class PathElement;
struct Connection;
struct ModelLayer;
struct Port;
struct Patch;
struct ResourceFile;
struct ImageResourceData;
struct VideoResourceData;
struct SoundResourceData;
struct ModelResourceData;
struct DataFileResourceData;
} // namespace kelvo::engine

namespace kelvo::wire {

// ---- Limits on what one message may be. Generous for real use: a document sent whole carries its media
// files as byte strings, and a large composition is a few million MessagePack objects.

// Bytes of the first document (trailing bytes after it are not looked at).
inline constexpr std::size_t kMaxMessageBytes = std::size_t{256} << 20;
// MessagePack objects (every scalar, array, map key and map value counts one) in one document.
inline constexpr std::size_t kMaxMessageObjects = std::size_t{8} << 20;
// Nesting of arrays and maps. A level of patches, layers or a tree costs two (the record's array and the
// list or map holding the next level), so this admits the deepest patch tree Groundwork accepts (512
// levels) whose deepest patch holds the deepest tree it accepts (512 levels), with room to spare.
inline constexpr std::size_t kMaxMessageDepth = 2112;
// Memory the decoders may build for one message (list elements, map entries, texts and byte strings): at
// most this many bytes for every byte of the message, plus the allowance below, and never more than the
// cap. A short record array decodes to a whole record, so a small message could otherwise ask for a
// thousand times its size; the records the engine's own writer produces decode to well under this ratio.
inline constexpr std::size_t kDecodedBytesPerMessageByte = 64;
inline constexpr std::size_t kDecodedBytesAllowance = std::size_t{16} << 20;
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{1} << 30;
// The budget of a message of `length` bytes.
constexpr std::size_t decodedBytesBudget(std::size_t length) {
    const std::size_t most = (kMaxDecodedBytes - kDecodedBytesAllowance) / kDecodedBytesPerMessageByte;
    return length >= most ? kMaxDecodedBytes : length * kDecodedBytesPerMessageByte + kDecodedBytesAllowance;
}

using Object = msgpack::v1::object;
using Bytes = std::vector<std::uint8_t>;

// ---- Writer: appends MessagePack in its shortest forms to a byte buffer: its own (8192 bytes at first,
// doubling when a write does not fit) or a caller's vector, whose capacity is reused so that a message
// encoded every frame allocates nothing once the buffer is large enough. Appends are inline: a large
// message is some hundred thousand small writes.
class Writer {
  public:
    Writer();
    // Writes into `out`, replacing its contents; `out` holds exactly the written bytes after finish().
    explicit Writer(Bytes& out);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void unsignedInteger(std::uint64_t value) {
        std::uint8_t* at = room(9);
        if (value < 0x80) {
            at[0] = static_cast<std::uint8_t>(value);
            size_ += 1;
        } else if (value <= 0xff) {
            at[0] = 0xcc;
            at[1] = static_cast<std::uint8_t>(value);
            size_ += 2;
        } else if (value <= 0xffff) {
            at[0] = 0xcd;
            bigEndian(at + 1, value, 2);
            size_ += 3;
        } else if (value <= 0xffffffff) {
            at[0] = 0xce;
            bigEndian(at + 1, value, 4);
            size_ += 5;
        } else {
            at[0] = 0xcf;
            bigEndian(at + 1, value, 8);
            size_ += 9;
        }
    }
    // Non-negative values take the unsigned forms.
    void signedInteger(std::int64_t value) {
        if (value >= 0) {
            unsignedInteger(static_cast<std::uint64_t>(value));
            return;
        }
        std::uint8_t* at = room(9);
        const auto bits = static_cast<std::uint64_t>(value);
        if (value >= -32) {
            at[0] = static_cast<std::uint8_t>(bits);
            size_ += 1;
        } else if (value >= -128) {
            at[0] = 0xd0;
            at[1] = static_cast<std::uint8_t>(bits);
            size_ += 2;
        } else if (value >= -32768) {
            at[0] = 0xd1;
            bigEndian(at + 1, bits, 2);
            size_ += 3;
        } else if (value >= -2147483648LL) {
            at[0] = 0xd2;
            bigEndian(at + 1, bits, 4);
            size_ += 5;
        } else {
            at[0] = 0xd3;
            bigEndian(at + 1, bits, 8);
            size_ += 9;
        }
    }
    // Always float 64, also for whole numbers and -0.0.
    void float64(double value) {
        std::uint8_t* at = room(9);
        at[0] = 0xcb;
        bigEndian(at + 1, std::bit_cast<std::uint64_t>(value), 8);
        size_ += 9;
    }
    void boolean(bool value) {
        *room(1) = value ? 0xc3 : 0xc2;
        size_ += 1;
    }
    void string(std::string_view text);
    void bytes(const std::uint8_t* data, std::size_t size);
    // Appends bytes that already hold whole encoded objects, as written by another Writer.
    void raw(const std::uint8_t* data, std::size_t size) {
        if (size > 0) {
            std::memcpy(room(size), data, size);
            size_ += size;
        }
    }
    // Passes over the next `size` bytes, leaving what the buffer holds there: for bytes that an earlier
    // message written into the same buffer left at this very place.
    void keep(std::size_t size) {
        room(size);
        size_ += size;
    }
    // Headers; the caller writes that many elements (entries: a key and a value each) after them. More than
    // 2^32 - 1 throws msgpack's container_size_overflow.
    void array(std::size_t count) {
        if (count < 16) {
            *room(1) = static_cast<std::uint8_t>(0x90 | count);
            size_ += 1;
        } else {
            header(count, 0x90, 0xdc);
        }
    }
    void map(std::size_t count) {
        if (count < 16) {
            *room(1) = static_cast<std::uint8_t>(0x80 | count);
            size_ += 1;
        } else {
            header(count, 0x80, 0xde);
        }
    }

    const char* data() const { return reinterpret_cast<const char*>(out_->data()); }
    std::size_t size() const { return size_; }
    // Cuts the buffer to the written bytes.
    void finish() { out_->resize(size_); }

  private:
    static void bigEndian(std::uint8_t* at, std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            at[i] = static_cast<std::uint8_t>(value);
            value >>= 8;
        }
    }
    // Space for `count` more bytes after the written ones.
    std::uint8_t* room(std::size_t count) {
        if (out_->size() - size_ < count) {
            grow(count);
        }
        return out_->data() + size_;
    }
    void grow(std::size_t count);
    // The fix form below 16 elements, else the 16-bit form (`wide`) or the 32-bit one after it.
    void header(std::size_t count, std::uint8_t fix, std::uint8_t wide);
    // A length of a str, bin: the 8-, 16- or 32-bit form starting at `first`.
    void length(std::size_t size, std::uint8_t first);

    Bytes own_;
    Bytes* out_;
    std::size_t size_ = 0;
};

// ---- Decoding failures and the per-message budget.

[[noreturn]] void throwTypeError(const char* expected);
// Charges `bytes` of decoded memory to the message being decoded; throws DecodeError beyond the budget.
// Outside decodeMessage it charges nothing.
void chargeDecoded(std::size_t bytes);
// What the message decoded last on this thread was charged, up to its failure if it failed; a message
// read directly and then again whole counts as read whole.
std::size_t lastMessageCharge();

// The elements of an array, or a type error naming `expected` when the object is no array.
struct ArrayView {
    const Object* begin;
    std::size_t size;
};
ArrayView asArray(const Object& object, const char* expected);

// ---- Field codecs. Integers: unsigned types take a non-negative integer within their width; signed ones
// an integer of either sign within theirs. Enumerations go by their underlying type.

template <class T>
concept WireInteger = std::integral<T> && !std::same_as<T, bool>;

// Inline: lists of ids are read one element at a time.
inline std::uint64_t readUnsigned(const Object& object, std::uint64_t maximum) {
    if (object.type != msgpack::v1::type::POSITIVE_INTEGER || object.via.u64 > maximum) [[unlikely]] {
        throwTypeError("a non-negative integer within range");
    }
    return object.via.u64;
}
std::int64_t readSigned(const Object& object, std::int64_t minimum, std::int64_t maximum);

template <WireInteger T> void encodeWire(Writer& writer, T value) {
    if constexpr (std::is_signed_v<T>) {
        writer.signedInteger(value);
    } else {
        writer.unsignedInteger(value);
    }
}

template <WireInteger T> void decodeWire(const Object& object, T& target) {
    if constexpr (std::is_signed_v<T>) {
        target =
            static_cast<T>(readSigned(object, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
        target = static_cast<T>(readUnsigned(object, std::numeric_limits<T>::max()));
    }
}

template <class E>
requires std::is_enum_v<E>
void encodeWire(Writer& writer, E value) {
    encodeWire(writer, static_cast<std::underlying_type_t<E>>(value));
}

template <class E>
requires std::is_enum_v<E>
void decodeWire(const Object& object, E& target) {
    std::underlying_type_t<E> number{};
    decodeWire(object, number);
    target = static_cast<E>(number);
}

// float64: written as float 64; read from a float 32, a float 64 or any integer.
inline void encodeWire(Writer& writer, double value) {
    writer.float64(value);
}
void decodeWire(const Object& object, double& target);

// bool: only true or false.
inline void encodeWire(Writer& writer, bool value) {
    writer.boolean(value);
}
void decodeWire(const Object& object, bool& target);

// string: written as str; read from str or bin.
inline void encodeWire(Writer& writer, const std::string& text) {
    writer.string(text);
}
void decodeWire(const Object& object, std::string& target);

// bytes: written as bin; read from bin or str. (So a vector of bytes is never a list of uint8.)
inline void encodeWire(Writer& writer, const Bytes& bytes) {
    writer.bytes(bytes.data(), bytes.size());
}
void decodeWire(const Object& object, Bytes& target);

// set of uint64: ascending; duplicates collapse on reading.
void encodeWire(Writer& writer, const std::set<std::uint64_t>& set);
void decodeWire(const Object& object, std::set<std::uint64_t>& target);

// list of T: the existing elements are decoded in place, the list resized to the array's length.
template <class T> void encodeWire(Writer& writer, const std::vector<T>& list) {
    writer.array(list.size());
    for (const T& element : list) {
        encodeWire(writer, element);
    }
}

template <class T> void decodeWire(const Object& object, std::vector<T>& target) {
    const ArrayView elements = asArray(object, "a list");
    chargeDecoded(elements.size * sizeof(T));
    target.resize(elements.size);
    for (std::size_t i = 0; i < elements.size; ++i) {
        decodeWire(elements.begin[i], target[i]);
    }
}

// Array of T: a list on the wire; decoding builds a new shared list.
template <class T> void encodeWire(Writer& writer, const engine::Array<T>& list) {
    writer.array(list.size());
    for (const T& element : list) {
        encodeWire(writer, element);
    }
}

template <class T> void decodeWire(const Object& object, engine::Array<T>& target) {
    std::vector<T> elements;
    decodeWire(object, elements);
    target = engine::Array<T>(std::move(elements));
}

// map K to V: ascending key order; on reading a repeated key ends with the later value, and the map is
// built anew and replaces the target's.
inline constexpr std::size_t kMapEntryOverhead = 48; // a tree node's links, roughly

// The entries of a map, or a type error when the object is no map.
class MapView {
  public:
    explicit MapView(const Object& object);
    std::size_t size() const { return size_; }
    const Object& key(std::size_t index) const;
    const Object& value(std::size_t index) const;

  private:
    const Object* map_;
    std::size_t size_;
};

template <class K, class V> void encodeWire(Writer& writer, const std::map<K, V>& map) {
    writer.map(map.size());
    for (const auto& [key, value] : map) {
        encodeWire(writer, key);
        encodeWire(writer, value);
    }
}

template <class K, class V> void decodeWire(const Object& object, std::map<K, V>& target) {
    const MapView entries(object);
    chargeDecoded(entries.size() * (sizeof(std::pair<const K, V>) + kMapEntryOverhead));
    std::map<K, V> built;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        K key{};
        decodeWire(entries.key(i), key);
        V value{};
        decodeWire(entries.value(i), value);
        built.insert_or_assign(std::move(key), std::move(value));
    }
    target = std::move(built);
}

// optional T: [false] when empty, [true, value] when present. Reading: two elements give a present value
// from the second (the flag is not looked at), one element an empty optional; any other length leaves the
// target as it was.
// The forms below serve any type that reads and assigns like std::optional<T>.
template <class Optional> void encodeOptional(Writer& writer, const Optional& optional) {
    if (optional) {
        writer.array(2);
        writer.boolean(true);
        encodeWire(writer, *optional);
    } else {
        writer.array(1);
        writer.boolean(false);
    }
}

template <class T, class Optional> void decodeOptional(const Object& object, Optional& target) {
    const ArrayView elements = asArray(object, "an optional");
    if (elements.size == 1) {
        target.reset();
    } else if (elements.size == 2) {
        T value{};
        decodeWire(elements.begin[1], value);
        target = std::move(value);
    }
}

template <class T> void encodeWire(Writer& writer, const std::optional<T>& optional) {
    encodeOptional(writer, optional);
}

template <class T> void decodeWire(const Object& object, std::optional<T>& target) {
    decodeOptional<T>(object, target);
}

// ---- Records: an array of all the fields in wire order. Reading takes the fields as far as the array
// reaches (the rest keep what the target holds) and ignores elements beyond the last field.

template <class... Fields> void encodeFields(Writer& writer, const Fields&... fields) {
    writer.array(sizeof...(Fields));
    (encodeWire(writer, fields), ...);
}

template <class... Fields> void decodeFields(const Object& object, Fields&... fields) {
    const ArrayView elements = asArray(object, "a record");
    std::size_t index = 0;
    // Left to right: a comma fold evaluates in order.
    ((index < elements.size ? decodeWire(elements.begin[index++], fields) : void()), ...);
}

// ---- Records read straight from the bytes. Most records of a message are at their defaults (the
// payloads of the kinds it is not), and their bytes are always the same: a reader that knows those bytes
// passes over such a field with one comparison instead of parsing and decoding it.

// The encoding of each field's default value, in wire order; empty for a field whose default does not
// decode back to itself without charging the budget, which is then always decoded.
using DefaultFieldBytes = std::vector<Bytes>;

// Whether `decode` of `encoded` (a whole document) charges nothing and leaves `same` true.
bool decodesFree(const Bytes& encoded, const std::function<void(const Object&, bool& same)>& decode);

template <class T> Bytes passableDefault(const T& value);

template <class... Fields> DefaultFieldBytes defaultFieldBytes(const Fields&... defaults) {
    DefaultFieldBytes table;
    table.reserve(sizeof...(Fields));
    (table.push_back(passableDefault(defaults)), ...);
    return table;
}

// Walks a message's outer records, parsing only the fields that are not at their defaults, each into its
// own parsed form checked against the limits as the whole message's would be (its nesting counted below
// the records open around it). Used through decodeMessageDirect, which owns the budget and the space.
class SpanDecoder {
  public:
    SpanDecoder(const std::uint8_t* bytes, std::size_t length, void* space);

    // The next object, which must be an array: its element count; its elements follow until leave() with
    // that count.
    std::size_t enter(const char* expected);
    void leave(std::size_t count);
    // Passes over the next field when its bytes are `encoded` (not empty); false otherwise.
    bool passDefault(const Bytes& encoded);
    // Parses the next object and decodes it into `target` with its field codec.
    template <class T> void decode(T& target) { decodeWire(parse(), target); }
    // Parses the next `count` objects and drops them (the elements of a record beyond its last field).
    void drop(std::size_t count);

  private:
    const Object& parse();

    const std::uint8_t* bytes_;
    std::size_t length_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0; // the non-empty arrays entered and not left
    void* space_;           // the parse space of decodeMessageDirect
    Object parsed_{};
};

// A record type whose codec provides decodeDirect(SpanDecoder&, T&), reading it at its defaults as its
// decodeWire would, is read that way where it is a field of a record read directly; any other is parsed.
template <class T>
concept DecodesDirect = requires(SpanDecoder& decoder, T& target) {
    decodeDirect(decoder, target);
};

// A record of `fields` in wire order, as decodeFields reads it into a target at its defaults, with a
// field at its default passed over (`defaults` from defaultFieldBytes of the same fields).
template <class... Fields>
void decodeFieldsDirect(SpanDecoder& decoder, const DefaultFieldBytes& defaults, Fields&... fields) {
    const std::size_t count = decoder.enter("a record");
    std::size_t index = 0;
    const auto field = [&](auto& target) {
        if (index < count) {
            if (!decoder.passDefault(defaults[index])) {
                if constexpr (DecodesDirect<std::remove_cvref_t<decltype(target)>>) {
                    decodeDirect(decoder, target);
                } else {
                    decoder.decode(target);
                }
            }
            ++index;
        }
    };
    (field(fields), ...);
    decoder.drop(count - index);
    decoder.leave(count);
}

// A list, as decodeWire reads it into an empty target, with each element read by `element`.
template <class T, class Element>
void decodeListDirect(SpanDecoder& decoder, std::vector<T>& target, const Element& element) {
    const std::size_t count = decoder.enter("a list");
    chargeDecoded(count * sizeof(T));
    target.resize(count);
    for (T& item : target) {
        element(decoder, item);
    }
    decoder.leave(count);
}

// ---- Whole messages.

// Runs `write` into a buffer of the thread's, then hands out a copy of exactly the written length
// allocated with malloc, which the caller releases with free.
void encodeMessage(const std::function<void(Writer&)>& write, std::size_t& length, std::uint8_t*& bytes);
// Runs `write` into `bytes` (replacing its contents, reusing its capacity).
void encodeMessage(const std::function<void(Writer&)>& write, Bytes& bytes);

// Checks the first document of the bytes against the limits above while building its parsed form
// (msgpack's object tree, pointing into the bytes and into space the thread reuses, so valid only during
// `read`), then runs `read` on its root with a fresh decoding budget. Every failure leaves as
// DecodeError; `read` may have written part of its target by then.
void decodeMessage(std::size_t length, const std::uint8_t* bytes,
                   const std::function<void(const Object&)>& read);

// Decodes a message into a target at its defaults as decodeMessage(length, bytes, read) does, but reads it
// with `direct` first, which must read the same fields with the same codecs (through SpanDecoder). Any
// failure of `direct` sets the target back with `reset` and decodes the message through `read`, so the
// result and the failures are always those of `read`.
void decodeMessageDirect(std::size_t length, const std::uint8_t* bytes,
                         const std::function<void(SpanDecoder&)>& direct, const std::function<void()>& reset,
                         const std::function<void(const Object&)>& read);

// While one lives, decodeMessageDirect on its thread decodes through `read` alone: for tests that compare
// the two ways of reading the same bytes.
class WholeDecodingScope {
  public:
    WholeDecodingScope();
    ~WholeDecodingScope();
    WholeDecodingScope(const WholeDecodingScope&) = delete;
    WholeDecodingScope& operator=(const WholeDecodingScope&) = delete;

  private:
    bool previous_;
};

// Reads a message object by object, in order, without building its parsed form: for readers that need a
// few fields of a large message. Scalars are read with the field codecs above; what a reader passes over
// is still checked to be well-formed within the bytes, without recursion. Failures leave as DecodeError.
class Cursor {
  public:
    Cursor(const std::uint8_t* bytes, std::size_t length);

    // The next object, which must be an array: its element count. Its elements follow.
    std::size_t array(const char* expected);
    // Reads the next object with the field codec of `target`'s type, which must take a scalar.
    template <class T> void read(T& target) { decodeWire(scalar(), target); }
    // Passes over the next `count` objects with everything inside them.
    void skip(std::uint64_t count = 1);
    // Passes over the next objects when their bytes are `encoded` (whole objects, not empty); false
    // otherwise. The same as skipping them, for the price of a comparison.
    bool pass(const Bytes& encoded);
    // Bytes read so far.
    std::size_t position() const { return pos_; }

  private:
    const Object& scalar();

    const std::uint8_t* bytes_;
    std::size_t length_;
    std::size_t pos_ = 0;
    Object scalar_{};
};

template <class T> Bytes passableDefault(const T& value) {
    Bytes encoded;
    encodeMessage([&](Writer& writer) { encodeWire(writer, value); }, encoded);
    const bool free = decodesFree(encoded, [&](const Object& object, bool& same) {
        T decoded = value;
        decodeWire(object, decoded);
        same = decoded == value;
    });
    return free ? encoded : Bytes{};
}

} // namespace kelvo::wire

// ---- Model records, in the namespace of the records so that the templates above find them.
namespace kelvo::engine {

using wire::decodeWire;
using wire::encodeWire;

void encodeWire(wire::Writer& writer, const FloatVec2& vector);
void decodeWire(const wire::Object& object, FloatVec2& target);
void encodeWire(wire::Writer& writer, const FloatVec3& vector);
void decodeWire(const wire::Object& object, FloatVec3& target);
void encodeWire(wire::Writer& writer, const FloatVec4& vector);
void decodeWire(const wire::Object& object, FloatVec4& target);
// Sixteen float64 in storage order, always under an array 16 header.
void encodeWire(wire::Writer& writer, const FloatMat4& matrix);
void decodeWire(const wire::Object& object, FloatMat4& target);

// [type, payload]. A type number above 13 is reported on standard output and leaves the target as it
// was; an array shorter than two elements leaves it too.
void encodeWire(wire::Writer& writer, const Value& value);
void decodeWire(const wire::Object& object, Value& target);
// As an optional Value.
void encodeWire(wire::Writer& writer, const OptionalValue& value);
void decodeWire(const wire::Object& object, OptionalValue& target);

// [kind] or [kind, payload]; a kind above 6 leaves the target as it was. Nesting deeper than
// kUnstructuredMaxDepth is a type error.
void encodeWire(wire::Writer& writer, const Unstructured& tree);
void decodeWire(const wire::Object& object, Unstructured& target);

void encodeWire(wire::Writer& writer, const PathElement& element);
void decodeWire(const wire::Object& object, PathElement& target);
void encodeWire(wire::Writer& writer, const Path& path);
void decodeWire(const wire::Object& object, Path& target);

void encodeWire(wire::Writer& writer, const TypeInfo& typeInfo);
void decodeWire(const wire::Object& object, TypeInfo& target);
void encodeWire(wire::Writer& writer, const Connection& connection);
void decodeWire(const wire::Object& object, Connection& target);
void encodeWire(wire::Writer& writer, const ModelLayer& layer);
void decodeWire(const wire::Object& object, ModelLayer& target);
void encodeWire(wire::Writer& writer, const Port& port);
void decodeWire(const wire::Object& object, Port& target);
// Wire order differs from the declared one: identifier, builtin, prototype, name, editorData, inputs,
// layerHierarchy, outputs, subpatches, connections.
void encodeWire(wire::Writer& writer, const Patch& patch);
void decodeWire(const wire::Object& object, Patch& target);

// ---- Resource records, shared by the editor and renderer protocols.

// Wire order: type, cacheFileName, path, data, offset, length.
void encodeWire(wire::Writer& writer, const ResourceFile& file);
void decodeWire(const wire::Object& object, ResourceFile& target);
// Wire order: width, height, scale, file, format, bookmark.
void encodeWire(wire::Writer& writer, const ImageResourceData& image);
void decodeWire(const wire::Object& object, ImageResourceData& target);
void encodeWire(wire::Writer& writer, const VideoResourceData& video);
void decodeWire(const wire::Object& object, VideoResourceData& target);
void encodeWire(wire::Writer& writer, const SoundResourceData& sound);
void decodeWire(const wire::Object& object, SoundResourceData& target);
void encodeWire(wire::Writer& writer, const ModelResourceData& model);
void decodeWire(const wire::Object& object, ModelResourceData& target);
void encodeWire(wire::Writer& writer, const DataFileResourceData& dataFile);
void decodeWire(const wire::Object& object, DataFileResourceData& target);

} // namespace kelvo::engine
