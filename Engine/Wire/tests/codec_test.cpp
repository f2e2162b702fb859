#include "Wire/codec.h"

#include "Base/patch.h"
#include "Base/path.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using kelvo::DecodeError;
using kelvo::engine::Connection;
using kelvo::engine::FloatMat4;
using kelvo::engine::FloatVec2;
using kelvo::engine::FloatVec3;
using kelvo::engine::FloatVec4;
using kelvo::engine::ModelLayer;
using kelvo::engine::Patch;
using kelvo::engine::Path;
using kelvo::engine::PathBuilder;
using kelvo::engine::Port;
using kelvo::engine::TypeInfo;
using kelvo::engine::Unstructured;
using kelvo::engine::Value;
using Bytes = std::vector<std::uint8_t>;

// "92 00 cb" -> bytes.
Bytes hex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

template <class T> Bytes encode(const T& record) {
    using kelvo::wire::encodeWire;
    kelvo::wire::Writer writer;
    encodeWire(writer, record);
    return Bytes(writer.data(), writer.data() + writer.size());
}

// Decodes into `target` as a message would be.
template <class T> void decodeInto(const Bytes& bytes, T& target) {
    using kelvo::wire::decodeWire;
    kelvo::wire::decodeMessage(bytes.size(), bytes.data(),
                               [&](const kelvo::wire::Object& root) { decodeWire(root, target); });
}

template <class T> T decode(const Bytes& bytes) {
    T target{};
    decodeInto(bytes, target);
    return target;
}

template <class T> T roundTrip(const T& record) {
    return decode<T>(encode(record));
}

DecodeError::Kind decodeErrorKind(const std::function<void()>& decodeCall) {
    try {
        decodeCall();
    } catch (const DecodeError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no DecodeError";
    return DecodeError::Kind::ParseError;
}

Unstructured nestedTree(std::size_t depth) {
    Unstructured tree(1LL);
    for (std::size_t i = 1; i < depth; ++i) {
        Unstructured::Array level;
        level.push_back(std::move(tree));
        tree = Unstructured(std::move(level));
    }
    return tree;
}

// ---- Exact bytes

struct GoldenCase {
    const char* name;
    Bytes bytes;
    const char* expected;
};

TEST(WireCodec, WritesTheGivenBytes) {
    const GoldenCase cases[] = {
        {"float value 0.5", encode(Value(0.5)), "92 00 cb 3f e0 00 00 00 00 00 00"},
        {"float value -0.0 stays a float", encode(Value(-0.0)), "92 00 cb 80 00 00 00 00 00 00 00"},
        {"connection", encode(Connection{1, 2, 3, 4}), "94 01 02 03 04"},
        {"undefined tree", encode(Unstructured()), "91 00"},
        {"empty optional", encode(std::optional<Value>()), "91 c2"},
        {"float type info", encode(TypeInfo{}), "95 00 00 91 c2 91 c2 91 c2"},
        {"int type info with a minimum and a sentinel",
         encode(TypeInfo{
             .type = kelvo::engine::TypeInt, .minimumValue = Value(true), .autoSentinelValue = Value(-1LL)}),
         "95 06 00 92 c3 92 05 c3 91 c2 92 c3 92 06 ff"},
        {"boolean value", encode(Value(true)), "92 05 c3"},
        {"int value -1", encode(Value(-1LL)), "92 06 ff"},
        {"image value 300", encode(Value::Image(300)), "92 07 cd 01 2c"},
        {"present optional", encode(std::optional<Value>(Value(true))), "92 c3 92 05 c3"},
        {"uint8 200", encode(std::uint8_t{200}), "cc c8"},
        {"int64 -33", encode(std::int64_t{-33}), "d0 df"},
        {"int64 2^32", encode(std::int64_t{1} << 32), "cf 00 00 00 01 00 00 00 00"},
        {"set ascending", encode(std::set<std::uint64_t>{3, 1, 2}), "93 01 02 03"},
        {"map ascending", encode(std::map<std::uint64_t, bool>{{2, true}, {1, false}}), "82 01 c2 02 c3"},
        {"bytes as bin", encode(Bytes{1, 2}), "c4 02 01 02"},
        {"empty path", encode(Path{}), "91 90"},
        {"vec2 value", encode(Value(FloatVec2{1.0, 0.0})),
         "92 01 92 cb 3f f0 00 00 00 00 00 00 cb 00 00 00 00 00 00 00 00"},
    };
    for (const GoldenCase& row : cases) {
        EXPECT_EQ(row.bytes, hex(row.expected)) << row.name;
    }
}

TEST(WireCodec, MatrixIsSixteenFloatsUnderArray16) {
    FloatMat4 matrix{};
    matrix.m[0][1] = 2.0;
    const Bytes bytes = encode(matrix);
    ASSERT_EQ(bytes.size(), 3u + 16u * 9u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), hex("dc 00 10"));
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 21), hex("cb 40 00 00 00 00 00 00 00")); // m[0][1]
}

TEST(WireCodec, StringsTakeTheirShortestForm) {
    const struct {
        std::size_t length;
        Bytes header;
    } cases[] = {
        {31, hex("bf")},
        {32, hex("d9 20")},
        {255, hex("d9 ff")},
        {256, hex("da 01 00")},
        {65536, hex("db 00 01 00 00")},
    };
    for (const auto& row : cases) {
        const Bytes bytes = encode(std::string(row.length, 'x'));
        EXPECT_EQ(bytes.size(), row.header.size() + row.length) << row.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(row.header.size())),
                  row.header)
            << row.length;
    }
}

// ---- Round trips of the model records

// Strict peers refuse a str that is not UTF-8, so text arriving in any string field is made valid: each
// ill-formed part becomes U+FFFD, from a str or a bin alike, in keys and in trees too.
TEST(WireCodec, TextThatIsNotUtf8ArrivesAsValidUtf8) {
    EXPECT_EQ(decode<std::string>(hex("a5 63 61 66 e9 21")), "caf\xEF\xBF\xBD!");
    EXPECT_EQ(decode<std::string>(hex("c4 02 ff 41")), "\xEF\xBF\xBD"
                                                       "A");
    EXPECT_EQ(decode<std::string>(hex("a3 e2 82 ac")), "\xE2\x82\xAC") << "valid text is kept";
    const auto tree =
        decode<Unstructured>(encode(Unstructured(Unstructured::Map{{"k\xC0", Unstructured("v\xFF")}})));
    ASSERT_NE(tree.mapPtr(), nullptr);
    EXPECT_EQ(tree.mapPtr()->begin()->first, "k\xEF\xBF\xBD");
    EXPECT_EQ(*tree.mapPtr()->begin()->second.stringPtr(), "v\xEF\xBF\xBD");
}

TEST(WireCodec, ValuesOfEveryTypeRoundTrip) {
    FloatMat4 matrix = kelvo::engine::FloatMat4Identity;
    matrix.m[3][0] = -12.5;
    const Path path = PathBuilder().moveTo({1, 2}).curveTo({3, 4}, {5, 6}, {7, 8}).close().build();
    const Unstructured tree(
        Unstructured::Map{{"a", Unstructured(1.5)}, {"b", Unstructured(Unstructured::Array{})}});
    const Value values[] = {
        Value(0.25),
        Value(FloatVec2{1, -2}),
        Value(FloatVec3{1, 2, 3}),
        Value(FloatVec4{1, 2, 3, 4}),
        Value(matrix),
        Value(false),
        Value(std::numeric_limits<long long>::min()),
        Value::Image(1),
        Value::Video(std::numeric_limits<std::uint64_t>::max()),
        Value::Sound(3),
        Value::Model(4),
        Value(path),
        Value(std::string("text\0with nul", 13)),
        Value(tree),
    };
    for (const Value& value : values) {
        EXPECT_EQ(roundTrip(value), value) << to_string(value);
    }
}

TEST(WireCodec, TreesOfEveryKindRoundTrip) {
    const Unstructured tree(Unstructured::Map{
        {"undefined", Unstructured()},
        {"array",
         Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured("two"), Unstructured(3.5)})},
        {"id", Unstructured(18446744073709551615ULL)},
        {"integer", Unstructured(-9LL)},
        {"nested", Unstructured(Unstructured::Map{{"x", Unstructured(0.0)}})},
    });
    EXPECT_EQ(roundTrip(tree), tree);
    EXPECT_EQ(roundTrip(nestedTree(kelvo::engine::kUnstructuredMaxDepth)),
              nestedTree(kelvo::engine::kUnstructuredMaxDepth));
}

Patch samplePatch() {
    Port input{.identifier = 11,
               .tag = 1,
               .name = "Value",
               .typeInfo = TypeInfo{.type = kelvo::engine::TypeFloat,
                                    .subtype = 0,
                                    .minimumValue = Value(0.0),
                                    .maximumValue = Value(10.0),
                                    .autoSentinelValue = std::nullopt},
               .defaultValue = Value(2.0),
               .editorData = {{"hidden", Unstructured(1LL)}}};
    Port output{
        .identifier = 12, .tag = 1000, .name = "Out", .typeInfo = TypeInfo{}, .defaultValue = Value()};
    Patch child{.identifier = 2, .builtin = 7001, .prototype = "builtin.layer.shape", .name = "Shape"};
    child.inputs = kelvo::engine::Array<Port>({input});
    Patch root{.identifier = 1, .builtin = 0, .prototype = "", .name = "Root"};
    root.layerHierarchy = ModelLayer{0, {ModelLayer{2, {}, {ModelLayer{3, {}, {}}}}}, {}};
    root.outputs = kelvo::engine::Array<Port>({output});
    root.editorData = {{"position", Unstructured(Unstructured::Map{{"X", Unstructured(3LL)}})}};
    root.connections = kelvo::engine::Array<Connection>({Connection{1, 11, 2, 12}, Connection{2, 12, 1, 11}});
    root.subpatches = kelvo::engine::Array<Patch>({child, Patch{.identifier = 3, .builtin = 65535}});
    return root;
}

TEST(WireCodec, GraphRecordsRoundTrip) {
    const Patch patch = samplePatch();
    EXPECT_EQ(roundTrip(patch), patch);
    EXPECT_EQ(roundTrip(patch.subpatches[0].inputs[0]), patch.subpatches[0].inputs[0]);
    EXPECT_EQ(roundTrip(patch.layerHierarchy), patch.layerHierarchy);
    EXPECT_EQ(roundTrip(Patch{}), Patch{});
}

TEST(WireCodec, PatchFieldsTravelInWireOrder) {
    Patch patch{.identifier = 5, .builtin = 6, .prototype = "p", .name = "n"};
    // identifier, builtin, prototype, name, editorData, inputs, layerHierarchy, outputs, subpatches,
    // connections
    EXPECT_EQ(encode(patch), hex("9a 05 06 a1 70 a1 6e 80 90 93 00 90 90 90 90 90"));
}

// ---- What the reader tolerates

TEST(WireCodec, ValueReadingRules) {
    const Value before = Value(std::string("before"));
    const struct {
        const char* name;
        const char* bytes;
        std::optional<Value> expected; // none: a decoding error
    } cases[] = {
        {"empty array leaves the target", "90", before},
        {"type alone leaves the target", "91 07", before},
        {"float from integer", "92 00 03", Value(3.0)},
        {"float from float 32", "92 00 ca 3f c0 00 00", Value(1.5)},
        {"short vec2 fills zeros", "92 01 91 cb 40 04 00 00 00 00 00 00", Value(FloatVec2{2.5, 0.0})},
        {"vec3 extra components ignored", "92 02 94 01 02 03 04", Value(FloatVec3{1, 2, 3})},
        {"image id", "92 07 cd 01 2c", Value::Image(300)},
        {"string from bin", "92 0b c4 01 41", Value("A")},
        {"extra elements ignored", "93 05 c2 c3", Value(false)},
        {"empty path", "92 0a 90", Value(Path{})},
        {"boolean given as integer", "92 05 01", std::nullopt},
        {"float given as string", "92 00 a1 78", std::nullopt},
        {"int given as float", "92 06 cb 3f f8 00 00 00 00 00 00", std::nullopt},
        {"int beyond int64", "92 06 cf 80 00 00 00 00 00 00 00", std::nullopt},
        {"negative media id", "92 08 ff", std::nullopt},
        {"type 256", "92 cd 01 00 00", std::nullopt},
        {"negative type", "92 ff 00", std::nullopt},
        {"not an array", "00", std::nullopt},
        {"vec4 not an array", "92 03 00", std::nullopt},
    };
    for (const auto& row : cases) {
        Value target = before;
        if (row.expected) {
            decodeInto(hex(row.bytes), target);
            EXPECT_EQ(target, *row.expected) << row.name;
        } else {
            EXPECT_EQ(decodeErrorKind([&] { decodeInto(hex(row.bytes), target); }),
                      DecodeError::Kind::TypeError)
                << row.name;
        }
    }
}

TEST(WireCodec, UnknownValueTypeIsReportedAndIgnored) {
    Value target(4.0);
    testing::internal::CaptureStdout();
    decodeInto(hex("92 0e 00"), target);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid Value type 14\n");
    EXPECT_EQ(target, Value(4.0));
}

TEST(WireCodec, TreeReadingRules) {
    const Unstructured before("before");
    const struct {
        const char* name;
        const char* bytes;
        std::optional<Unstructured> expected;
    } cases[] = {
        {"integer", "92 04 f9", Unstructured(-7LL)},
        {"float from integer", "92 03 02", Unstructured(2.0)},
        {"id", "92 05 cc ff", Unstructured(255ULL)},
        {"string", "92 06 a2 68 69", Unstructured("hi")},
        {"unknown kind leaves the target", "92 09 00", before},
        {"map with repeated key keeps the later", "92 01 82 a1 6b 92 04 01 a1 6b 92 04 02",
         Unstructured(Unstructured::Map{{"k", Unstructured(2LL)}})},
        {"float kind without payload", "91 03", std::nullopt},
        {"undefined with payload", "92 00 01", std::nullopt},
        {"negative id", "92 05 ff", std::nullopt},
        {"integer given as float", "92 04 cb 3f f8 00 00 00 00 00 00", std::nullopt},
        {"empty array", "90", std::nullopt},
        {"map key not a string", "92 01 81 01 91 00", std::nullopt},
        {"three elements", "93 04 01 02", std::nullopt},
    };
    for (const auto& row : cases) {
        Unstructured target = before;
        if (row.expected) {
            decodeInto(hex(row.bytes), target);
            EXPECT_EQ(target, *row.expected) << row.name;
        } else {
            EXPECT_EQ(decodeErrorKind([&] { decodeInto(hex(row.bytes), target); }),
                      DecodeError::Kind::TypeError)
                << row.name;
        }
    }
}

TEST(WireCodec, OptionalReadingRules) {
    const std::optional<bool> present = true;
    const struct {
        const char* name;
        const char* bytes;
        std::optional<bool> expected;
    } cases[] = {
        {"[false] is empty", "91 c2", std::nullopt},         {"[true] is empty", "91 c3", std::nullopt},
        {"[false, v] is present", "92 c2 c2", false},        {"[] leaves it", "90", present},
        {"three elements leave it", "93 c3 c2 c2", present},
    };
    for (const auto& row : cases) {
        std::optional<bool> target = present;
        decodeInto(hex(row.bytes), target);
        EXPECT_EQ(target, row.expected) << row.name;
    }
    std::optional<bool> target;
    EXPECT_EQ(decodeErrorKind([&] { decodeInto(hex("c3"), target); }), DecodeError::Kind::TypeError);
}

TEST(WireCodec, RecordsReadAsFarAsTheArrayReaches) {
    Connection connection{9, 9, 9, 9};
    decodeInto(hex("92 01 02"), connection);
    EXPECT_EQ(connection, (Connection{1, 2, 9, 9}));
    decodeInto(hex("96 01 02 03 04 05 06"), connection);
    EXPECT_EQ(connection, (Connection{1, 2, 3, 4}));
    EXPECT_EQ(decodeErrorKind([&] { decodeInto(hex("81 01 02"), connection); }),
              DecodeError::Kind::TypeError);
}

TEST(WireCodec, ListsAreDecodedInPlaceAndResized) {
    std::vector<Connection> list{{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    decodeInto(hex("92 91 07 90"), list);
    EXPECT_EQ(list, (std::vector<Connection>{{7, 1, 1, 1}, {2, 2, 2, 2}}));
}

TEST(WireCodec, SetsAndMapsCollapseRepeats) {
    EXPECT_EQ(decode<std::set<std::uint64_t>>(hex("93 03 01 03")), (std::set<std::uint64_t>{1, 3}));
    EXPECT_EQ((decode<std::map<std::uint64_t, std::int64_t>>(hex("82 01 05 01 06"))),
              (std::map<std::uint64_t, std::int64_t>{{1, 6}}));
    EXPECT_EQ(decodeErrorKind([] { decode<std::set<std::uint64_t>>(hex("91 ff")); }),
              DecodeError::Kind::TypeError);
}

TEST(WireCodec, IntegersMustFitTheirWidth) {
    const struct {
        const char* name;
        std::function<void()> decodeCall;
    } cases[] = {
        {"builtin 70000", [] { decode<Patch>(hex("92 00 ce 00 01 11 70")); }},
        {"negative patch id", [] { decode<Patch>(hex("91 ff")); }},
        {"uint8 256", [] { decode<std::uint8_t>(hex("cd 01 00")); }},
        {"int32 2^31", [] { decode<std::int32_t>(hex("ce 80 00 00 00")); }},
        {"int32 below -2^31", [] { decode<std::int32_t>(hex("d3 ff ff ff ff 7f ff ff ff")); }},
        {"bool from integer", [] { decode<bool>(hex("01")); }},
        {"float from nil", [] { decode<double>(hex("c0")); }},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(decodeErrorKind(row.decodeCall), DecodeError::Kind::TypeError) << row.name;
    }
    EXPECT_EQ(decode<std::int32_t>(hex("d2 80 00 00 00")), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(decode<std::uint16_t>(hex("cd ff ff")), 65535);
}

TEST(WireCodec, EveryMessagePackFormReadsAsItsValue) {
    // Signed forms holding a non-negative number count as non-negative integers.
    const struct {
        const char* name;
        const char* bytes;
        std::int64_t expected;
    } integers[] = {
        {"fixint", "7f", 127},
        {"uint8", "cc ff", 255},
        {"uint16", "cd 01 00", 256},
        {"uint32", "ce 00 01 00 00", 65536},
        {"uint64", "cf 00 00 00 01 00 00 00 00", std::int64_t{1} << 32},
        {"int8 of 5", "d0 05", 5},
        {"int64 of 7", "d3 00 00 00 00 00 00 00 07", 7},
        {"negative fixint", "e0", -32},
        {"int8", "d0 80", -128},
        {"int16", "d1 80 00", -32768},
        {"int32", "d2 80 00 00 00", std::numeric_limits<std::int32_t>::min()},
        {"int64", "d3 80 00 00 00 00 00 00 00", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& row : integers) {
        EXPECT_EQ(decode<std::int64_t>(hex(row.bytes)), row.expected) << row.name;
    }
    EXPECT_EQ(decode<std::uint8_t>(hex("d0 05")), 5);
    EXPECT_EQ(decode<double>(hex("ca c0 20 00 00")), -2.5);

    const struct {
        const char* name;
        const char* bytes;
    } texts[] = {
        {"fixstr", "a2 41 42"},
        {"str 8", "d9 02 41 42"},
        {"str 16", "da 00 02 41 42"},
        {"str 32", "db 00 00 00 02 41 42"},
        {"bin 8", "c4 02 41 42"},
        {"bin 16", "c5 00 02 41 42"},
        {"bin 32", "c6 00 00 00 02 41 42"},
    };
    for (const auto& row : texts) {
        EXPECT_EQ(decode<std::string>(hex(row.bytes)), "AB") << row.name;
    }
    EXPECT_EQ(decode<std::string>(hex("a0")), "");

    EXPECT_EQ(decode<Connection>(hex("dc 00 04 01 02 03 04")), (Connection{1, 2, 3, 4}));
    EXPECT_EQ(decode<Connection>(hex("dd 00 00 00 04 01 02 03 04")), (Connection{1, 2, 3, 4}));
    using Map = std::map<std::uint64_t, bool>;
    EXPECT_EQ(decode<Map>(hex("de 00 02 01 c3 02 c2")), (Map{{1, true}, {2, false}}));
    EXPECT_EQ(decode<Map>(hex("df 00 00 00 01 01 c3")), (Map{{1, true}}));
    // Nested containers end where their counts say, whatever the form.
    using Lists = std::map<std::uint64_t, std::vector<std::uint64_t>>;
    EXPECT_EQ(decode<Lists>(hex("83 01 91 05 02 90 03 dc 00 02 07 08")),
              (Lists{{1, {5}}, {2, {}}, {3, {7, 8}}}));
    // Extension objects are well-formed but no field takes them.
    for (const char* bytes :
         {"d4 01 00", "c7 01 01 00", "d8 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}) {
        EXPECT_EQ(decodeErrorKind([&] { decode<std::uint64_t>(hex(bytes)); }), DecodeError::Kind::TypeError)
            << bytes;
    }
}

TEST(WireCodec, AMessageDecodedWhileReadingAnotherLeavesItIntact) {
    const Bytes outer = hex("94 01 02 03 04");
    const Bytes inner = hex("94 dc 00 01 09 08 07 06"); // malformed for a connection: a list first
    Connection read;
    Connection innerRead;
    kelvo::wire::decodeMessage(outer.size(), outer.data(), [&](const kelvo::wire::Object& root) {
        EXPECT_EQ(decodeErrorKind([&] { decodeInto(inner, innerRead); }), DecodeError::Kind::TypeError);
        decodeInto(hex("94 05 06 07 08"), innerRead);
        decodeWire(root, read);
    });
    EXPECT_EQ(read, (Connection{1, 2, 3, 4}));
    EXPECT_EQ(innerRead, (Connection{5, 6, 7, 8}));
}

TEST(WireCodec, EncodingIntoAVectorReplacesItsContents) {
    const auto write = [](std::size_t count) {
        return [count](kelvo::wire::Writer& writer) {
            writer.array(count);
            for (std::size_t i = 0; i < count; ++i) {
                writer.float64(static_cast<double>(i));
            }
        };
    };
    const auto expected = [&](std::size_t count) {
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        kelvo::wire::encodeMessage(write(count), length, bytes);
        Bytes copy(bytes, bytes + length);
        std::free(bytes);
        return copy;
    };
    Bytes buffer(50000, 0xee);
    // Larger than what the vector held, then much smaller, then beyond its capacity.
    for (const std::size_t count : {std::size_t{7000}, std::size_t{3}, std::size_t{40000}, std::size_t{0}}) {
        kelvo::wire::encodeMessage(write(count), buffer);
        EXPECT_EQ(buffer, expected(count)) << count;
    }
}

TEST(WireCodec, OnlyTheFirstDocumentIsRead) {
    EXPECT_EQ(decode<Connection>(hex("94 01 02 03 04 94 05 06 07 08")), (Connection{1, 2, 3, 4}));
    // Whatever follows, even bytes that are not MessagePack.
    EXPECT_EQ(decode<std::uint64_t>(hex("05 c1 dd ff ff ff ff")), 5u);
}

// ---- Bounds on outside input

TEST(WireCodec, MalformedMessagesGiveDecodeErrors) {
    using Kind = DecodeError::Kind;
    const struct {
        const char* name;
        Bytes bytes;
        Kind kind;
    } cases[] = {
        {"empty", Bytes{}, Kind::InsufficientBytes},
        {"truncated record", hex("94 01 02 03"), Kind::InsufficientBytes},
        {"truncated float", hex("cb 3f e0 00"), Kind::InsufficientBytes},
        {"truncated length", hex("dd 00 00"), Kind::InsufficientBytes},
        {"reserved byte", hex("c1"), Kind::ParseError},
        {"reserved byte inside", hex("92 01 c1"), Kind::ParseError},
        {"array claiming 2^32 - 1 elements", hex("dd ff ff ff ff 01 02"), Kind::LimitExceeded},
        {"map claiming 2^32 - 1 entries", hex("df ff ff ff ff 01 02"), Kind::LimitExceeded},
        {"array claiming more than it holds", hex("dc ff ff 01 02 03"), Kind::InsufficientBytes},
        {"nested claims beyond the bytes", hex("93 dc 00 10 00 00"), Kind::InsufficientBytes},
        {"string claiming 4 GiB", hex("db ff ff ff ff 41"), Kind::LimitExceeded},
        {"bytes claiming 4 GiB", hex("c6 ff ff ff ff 41"), Kind::LimitExceeded},
        {"ext claiming 4 GiB", hex("c9 ff ff ff ff 01 41"), Kind::LimitExceeded},
        {"string claiming more than it holds", hex("d9 10 41 42"), Kind::InsufficientBytes},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(decodeErrorKind([&] { decodeInto(row.bytes, *std::make_unique<Patch>()); }), row.kind)
            << row.name;
    }
}

TEST(WireCodec, ListsOfIntegersReadAsEveryOtherList) {
    // Long runs of non-negative integers take a quicker road through the reader; mixed with other
    // kinds and cut anywhere, they must read exactly as the general walk reads them.
    const std::vector<std::uint64_t> ids = {0,     1,     127,           128,           255,   256,
                                            65535, 65536, 4294967295ULL, 4294967296ULL, ~0ULL, 42};
    EXPECT_EQ(roundTrip(ids), ids);
    const Bytes bytes = encode(ids);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_EQ(decodeErrorKind([&] {
                      decode<std::vector<std::uint64_t>>(
                          Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
                  }),
                  DecodeError::Kind::InsufficientBytes)
            << "cut at " << length;
    }
    // A negative integer or a text in the run ends it; the list then fails as a list of unsigned ids.
    EXPECT_EQ(decodeErrorKind([&] { decode<std::vector<std::uint64_t>>(hex("94 01 cd 01 00 ff 02")); }),
              DecodeError::Kind::TypeError);
    EXPECT_EQ(decodeErrorKind([&] { decode<std::vector<std::uint64_t>>(hex("93 01 a1 41 02")); }),
              DecodeError::Kind::TypeError);
    EXPECT_EQ((decode<std::vector<std::int64_t>>(hex("95 01 cd 01 00 ff d0 80 02"))),
              (std::vector<std::int64_t>{1, 256, -1, -128, 2}));
    // Runs inside nested lists and maps.
    const std::map<std::uint64_t, std::vector<std::uint64_t>> nested = {
        {1, {2, 300, 70000}}, {5, {}}, {9, {7}}};
    EXPECT_EQ(roundTrip(nested), nested);
}

TEST(WireCodec, NullBufferIsInsufficientBytes) {
    Connection target;
    EXPECT_EQ(decodeErrorKind([&] {
                  kelvo::wire::decodeMessage(
                      4, nullptr, [&](const kelvo::wire::Object& root) { decodeWire(root, target); });
              }),
              DecodeError::Kind::InsufficientBytes);
}

TEST(WireCodec, DeepNestingIsRefusedWithoutRecursion) {
    Bytes bytes(200000, 0x91); // [[[[...]]]] far deeper than any message
    bytes.push_back(0x00);
    EXPECT_EQ(decodeErrorKind([&] { decode<Patch>(bytes); }), DecodeError::Kind::LimitExceeded);
}

TEST(WireCodec, TreesAndPatchesDeeperThanTheirLimitsAreRefused) {
    // One level beyond the tree limit, well within the message's nesting bound.
    Bytes tree = encode(nestedTree(kelvo::engine::kUnstructuredMaxDepth + 1));
    EXPECT_EQ(decodeErrorKind([&] { decode<Unstructured>(tree); }), DecodeError::Kind::TypeError);

    Bytes patches;
    for (std::size_t i = 0; i < kelvo::engine::kPatchMaxDepth + 1; ++i) {
        patches.insert(patches.end(), {0x99, 0x00, 0x00, 0xa0, 0xa0, 0x80, 0x90, 0x91, 0x00, 0x90, 0x91});
    }
    patches.push_back(0x90);
    EXPECT_EQ(decodeErrorKind([&] { decode<Patch>(patches); }), DecodeError::Kind::TypeError);

    Bytes layers;
    for (std::size_t i = 0; i < kelvo::engine::kPatchMaxDepth + 1; ++i) {
        layers.insert(layers.end(), {0x92, 0x00, 0x91});
    }
    layers.push_back(0x90);
    EXPECT_EQ(decodeErrorKind([&] { decode<ModelLayer>(layers); }), DecodeError::Kind::TypeError);
}

TEST(WireCodec, PatchTreeAtItsLimitDecodes) {
    Bytes patches;
    for (std::size_t i = 0; i < kelvo::engine::kPatchMaxDepth - 1; ++i) {
        patches.insert(patches.end(), {0x99, 0x00, 0x00, 0xa0, 0xa0, 0x80, 0x90, 0x91, 0x00, 0x90, 0x91});
    }
    patches.push_back(0x90);
    const Patch patch = decode<Patch>(patches);
    std::size_t depth = 1;
    for (const Patch* p = &patch; !p->subpatches.empty(); p = &p->subpatches[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, kelvo::engine::kPatchMaxDepth);
}

TEST(WireCodec, MessagesWithTooManyObjectsAreRefused) {
    const std::size_t count = kelvo::wire::kMaxMessageObjects;
    Bytes bytes = hex("dd");
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(count >> shift));
    }
    bytes.resize(bytes.size() + count, 0x00);
    EXPECT_EQ(decodeErrorKind([&] { decode<std::vector<std::uint8_t>>(bytes); }),
              DecodeError::Kind::LimitExceeded);
}

TEST(WireCodec, MessageBufferIsExactlyTheDocument) {
    std::size_t length = 0;
    std::uint8_t* bytes = nullptr;
    kelvo::wire::encodeMessage(
        [](kelvo::wire::Writer& writer) {
            encodeWire(writer, Connection{1, 2, 3, 4});
        },
        length, bytes);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Bytes(bytes, bytes + length), hex("94 01 02 03 04"));
    std::free(bytes);
}

// ---- Records read straight from the bytes

// A field whose decodes are counted; `charge` bytes of the budget each.
struct Counted {
    std::int64_t value = 0;
    std::size_t charge = 0;
    bool operator==(const Counted& other) const { return value == other.value; }
};
int countedDecodes = 0;

void encodeWire(kelvo::wire::Writer& writer, const Counted& counted) {
    writer.signedInteger(counted.value);
}
void decodeWire(const kelvo::wire::Object& object, Counted& counted) {
    ++countedDecodes;
    kelvo::wire::chargeDecoded(counted.charge);
    kelvo::wire::decodeWire(object, counted.value);
}

TEST(WireDirectDecoding, FieldsAtTheirDefaultsArePassedOverAndTheOthersDecoded) {
    const Counted defaults[] = {Counted{0, 0}, Counted{7, 0}, Counted{0, 8}};
    const kelvo::wire::DefaultFieldBytes table =
        kelvo::wire::defaultFieldBytes(defaults[0], defaults[1], defaults[2]);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], hex("00"));
    EXPECT_EQ(table[1], hex("07"));
    // A default that costs budget to decode is always decoded, so that the budget runs out alike.
    EXPECT_TRUE(table[2].empty());
    struct Row {
        const char* name;
        const char* bytes;
        std::vector<std::int64_t> values;
        int decodes;
    };
    const Row rows[] = {
        {"all at their defaults", "93 00 07 00", {0, 7, 0}, 1},
        {"first changed", "93 05 07 00", {5, 7, 0}, 2},
        {"second changed", "93 00 06 00", {0, 6, 0}, 2},
        {"default bytes of another field", "93 07 00 00", {7, 0, 0}, 3},
        {"short record", "91 00", {0, 7, 0}, 0},
        {"extra elements", "94 00 07 00 92 01 02", {0, 7, 0}, 1},
    };
    for (const Row& row : rows) {
        const Bytes bytes = hex(row.bytes);
        Counted fields[] = {defaults[0], defaults[1], defaults[2]};
        countedDecodes = 0;
        kelvo::wire::decodeMessageDirect(
            bytes.size(), bytes.data(),
            [&](kelvo::wire::SpanDecoder& decoder) {
                kelvo::wire::decodeFieldsDirect(decoder, table, fields[0], fields[1], fields[2]);
            },
            [] { FAIL() << "the direct read failed"; }, [](const kelvo::wire::Object&) {});
        EXPECT_EQ(countedDecodes, row.decodes) << row.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fields[i].value, row.values[i]) << row.name << " field " << i;
        }
    }
}

TEST(WireDirectDecoding, AFailureOfTheDirectReadDecodesTheWholeMessageAfterReset) {
    const kelvo::wire::DefaultFieldBytes table = kelvo::wire::defaultFieldBytes(Counted{}, Counted{});
    struct Row {
        const char* bytes;
        bool wholeParses; // else the whole decode reports the fault
    };
    const Row rows[] = {{"92 00 c1", false},
                        {"92 00", false},
                        {"92 00 91 91", false},
                        {"92 00 a1 78", true},
                        {"81 00 00", true}};
    for (const Row& row : rows) {
        const Bytes bytes = hex(row.bytes);
        Counted fields[2];
        int resets = 0;
        int wholeReads = 0;
        const auto decode = [&] {
            kelvo::wire::decodeMessageDirect(
                bytes.size(), bytes.data(),
                [&](kelvo::wire::SpanDecoder& decoder) {
                    kelvo::wire::decodeFieldsDirect(decoder, table, fields[0], fields[1]);
                },
                [&] { ++resets; }, [&](const kelvo::wire::Object&) { ++wholeReads; });
        };
        if (row.wholeParses) {
            decode();
        } else {
            EXPECT_THROW(decode(), DecodeError) << row.bytes;
        }
        EXPECT_EQ(resets, 1) << row.bytes;
        EXPECT_EQ(wholeReads, row.wholeParses ? 1 : 0) << row.bytes;
    }
}

} // namespace
