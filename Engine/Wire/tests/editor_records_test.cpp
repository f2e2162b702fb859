#include "Wire/editor_records.h"

#include "Wire/codec.h"
#include "Wire/editor_codec.h"
#include "Wire/wire_wire.h"
#include "decode_both_ways.h"

#include "Base/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace kelvo::engine;
using kelvo::DecodeError;
using Bytes = std::vector<std::uint8_t>;

Bytes editorHex(const std::string& text) {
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

template <class Record> Bytes serialized(const Record& record) {
    std::size_t length = 0;
    std::uint8_t* buffer = nullptr;
    EXPECT_TRUE(kelvo::serialize(record, length, buffer));
    Bytes bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

template <class Record> Record deserialized(const Bytes& bytes) {
    Record record;
    EXPECT_TRUE(kelvo::deserialize(record, bytes.size(), bytes.data()));
    return record;
}

template <class T> Bytes encodeEditorRecord(const T& record) {
    kelvo::wire::Writer writer;
    encodeWire(writer, record);
    return Bytes(writer.data(), writer.data() + writer.size());
}

// The elements of the array that `bytes` hold at the top, decoded as raw objects: (count, first byte of
// each).
struct TopArray {
    std::size_t size = 0;
    std::vector<int> leadBytes; // the type byte each element starts with
};

TopArray topArray(const Bytes& bytes) {
    TopArray result;
    kelvo::wire::decodeMessage(bytes.size(), bytes.data(), [&](const kelvo::wire::Object& root) {
        const kelvo::wire::ArrayView elements = kelvo::wire::asArray(root, "an array");
        result.size = elements.size;
        for (std::size_t i = 0; i < elements.size; ++i) {
            result.leadBytes.push_back(elements.begin[i].type);
        }
    });
    return result;
}

ResourceFile file(const std::string& name, Bytes data) {
    ResourceFile f;
    f.type = ResourceFileType::File;
    f.cacheFileName = name;
    f.path = "/cache/" + name;
    f.data = std::move(data);
    f.offset = 2;
    f.length = 3;
    return f;
}

Patch smallPatch(std::uint64_t id) {
    Patch patch{.identifier = id, .builtin = 1001, .prototype = "builtin.math.add", .name = "Add"};
    patch.inputs =
        Array<Port>({Port{.identifier = id + 1, .tag = 1, .name = "A", .defaultValue = Value(1.0)}});
    return patch;
}

// One request of every kind, each with its payload filled.
WireTransactionRequest everyRequest() {
    WireTransactionRequest transaction;
    transaction.id = 99;
    auto add = [&](WireEditorRequestType type, const std::function<void(WireEditorRequest&)>& fill) {
        WireEditorRequest request;
        request.id = 1000 + transaction.requests.size();
        request.type = type;
        fill(request);
        transaction.requests.push_back(request);
    };
    using T = WireEditorRequestType;
    add(T::SetConfig, [](auto& r) {
        r.setConfig = {"deviceInfo", Unstructured(Unstructured::Map{{"name", Unstructured("Phone")}})};
    });
    add(T::UpdatePatch, [](auto& r) { r.updatePatch = {smallPatch(5), true}; });
    add(T::UpdateLibraryPatch, [](auto& r) {
        r.updateLibraryPatch = {"lib", 0, {{"graph.yaml", Bytes{'a', 'b'}}}};
    });
    add(T::SetValue, [](auto& r) { r.setValue = {0, 6, Value(FloatVec3{1, 2, 3})}; });
    add(T::SetValues, [](auto& r) { r.setValues = {0, {{6, Value(2LL)}, {7, Value("seven")}}}; });
    add(T::SetOverrideValues, [](auto& r) { r.setOverrideValues = {3, {{8, Value(true)}}}; });
    add(T::ClearValue, [](auto& r) { r.clearValue = {0, 9}; });
    add(T::GetBuiltins, [](auto&) {});
    add(T::UpdateResource, [](auto& r) {
        r.updateResource.type = WireResourceType::Video;
        r.updateResource.name = "Clip";
        r.updateResource.id = 40;
        r.updateResource.replacingId = 41;
        r.updateResource.video = {
            640, 480, MediaContainerMP4, 2.5, file("v.mp4", {}), file("v.bm", {1}), file("p.png", {})};
        r.updateResource.image = {1.5, 2.5, 2.0, ImageFormatPNG, file("i.png", {1, 2, 3}), ResourceFile{}};
        r.updateResource.sound = {MediaContainerWAV, 1.0, file("s.wav", {}), ResourceFile{}};
        r.updateResource.model = {file("m.usdz", {})};
        r.updateResource.dataFile = {file("d.json", {}), ResourceFile{}, DataFileFormat::Json};
    });
    add(T::GetResource, [](auto& r) { r.getResource = {40, true}; });
    add(T::Serialize, [](auto& r) { r.serialize = {5, true}; });
    add(T::Deserialize, [](auto& r) { r.deserialize.files = {{"a", Bytes{}}, {"b", Bytes{0, 255}}}; });
    add(T::GetSubGraph, [](auto& r) { r.getSubGraph.patchIds = {5, 3}; });
    add(T::ObserveExecution, [](auto& r) { r.observeExecution = {{1, 2}, {3}, 7}; });
    add(T::Reset, [](auto&) {});
    add(static_cast<T>(99), [](auto&) {});
    return transaction;
}

ResourceReference reference(std::uint64_t id) {
    return ResourceReference{
        id, TypeImage, ImageFormatJPEG, MediaContainerNone, 640, 480, 2.0, 0.0, "Photo", "/f", "/b", ""};
}

// One response of every kind, each with its payload filled.
WireTransactionResponse everyResponse() {
    WireTransactionResponse transaction;
    transaction.id = 99;
    auto add = [&](WireEditorRequestType type, const std::function<void(WireEditorResponse&)>& fill) {
        WireEditorResponse response;
        response.id = 1000 + transaction.responses.size();
        response.type = type;
        response.requestPerformance.serializationTime = 0.001;
        response.responsePerformance.deserializationTime = 0.002;
        fill(response);
        transaction.responses.push_back(response);
    };
    using T = WireEditorRequestType;
    add(T::SetConfig, [](auto&) {});
    add(T::UpdatePatch, [](auto& r) { r.updatePatch.patch = smallPatch(1); });
    add(T::UpdateLibraryPatch, [](auto& r) {
        r.updateLibraryPatch = {smallPatch(2), {{3, Value(1.0)}}, ErrorCode::VersionTooNew, "too new"};
    });
    add(T::SetValue, [](auto& r) { r.setValue.status = 1; });
    add(T::SetValues, [](auto& r) { r.setValues.status = -1; });
    add(T::SetOverrideValues, [](auto&) {});
    add(T::ClearValue, [](auto&) {});
    add(T::GetBuiltins, [](auto& r) { r.getBuiltins.patches = {smallPatch(10), smallPatch(20)}; });
    add(T::UpdateResource, [](auto& r) { r.updateResource.name = "Photo 2"; });
    add(T::GetResource, [](auto& r) {
        r.getResource.type = WireResourceType::Sound;
        r.getResource.id = 4;
        r.getResource.sound = {MediaContainerMP3, 3.0, file("s.mp3", {9}), ResourceFile{}};
    });
    add(T::Serialize, [](auto& r) { r.serialize.files = {{"graph.yaml", Bytes{'x'}}}; });
    add(T::Deserialize, [](auto& r) {
        r.deserialize = {
            smallPatch(30), {{31, Value("v")}}, ErrorCode::MissingResource, "missing", {reference(1)}};
    });
    add(T::GetSubGraph, [](auto& r) {
        r.getSubGraph = {smallPatch(40), {{41, Value(0.5)}}, {reference(2), reference(3)}};
    });
    add(static_cast<T>(0), [](auto& r) {
        r.observeExecution.values = {{1, Value(2.0)}};
        r.observeExecution.loopCounts = {{1, 3}};
        r.observeExecution.fullLoopValues = {{1, {Value(1.0), Value(2.0), Value(3.0)}}};
        r.observeExecution.executionOrder = {5, 4};
        r.observeExecution.backwardsEdges = {Connection{4, 1, 5, 2}};
        r.observeExecution.performance = {0.01, 0.0, 0.0, 0.02};
    });
    return transaction;
}

// ---- Exact bytes

TEST(EditorRecords, EmptyTransactionBytes) {
    WireTransactionRequest transaction;
    transaction.id = 7;
    EXPECT_EQ(serialized(transaction), editorHex("92 07 90"));
    EXPECT_EQ(deserialized<WireTransactionRequest>(editorHex("92 07 90")), transaction);
}

TEST(EditorRecords, ResourceFileBytes) {
    ResourceFile f;
    f.type = ResourceFileType::File;
    f.cacheFileName = "a.png";
    EXPECT_EQ(encodeEditorRecord(f), editorHex("96 01 a5 61 2e 70 6e 67 a0 c4 00 00 00"));
}

TEST(EditorRecords, ImageResourceWritesFileBeforeFormat) {
    ImageResourceData image;
    image.format = ImageFormatPNG;
    const Bytes expected =
        editorHex("96"
            "cb 00 00 00 00 00 00 00 00 cb 00 00 00 00 00 00 00 00 cb 00 00 00 00 00 00 00 00"
            "96 00 a0 a0 c4 00 00 00"
            "03"
            "96 00 a0 a0 c4 00 00 00");
    EXPECT_EQ(encodeEditorRecord(image), expected);
}

TEST(EditorRecords, DeserializeResponseWritesResourcesBeforeErrorCode) {
    WireDeserializeResponse response;
    response.errorCode = ErrorCode::UnreadableGraph;
    response.message = "m";
    const Bytes bytes = encodeEditorRecord(response);
    const Bytes tail = editorHex("90 cc c9 a1 6d"); // resources [], errorCode 201, message "m"
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()), tail);
}

TEST(EditorRecords, ObserveExecutionResponseWritesEdgesBeforeOrder) {
    WireObserveExecutionResponse response;
    response.executionOrder = {8};
    response.backwardsEdges = {Connection{1, 2, 3, 4}};
    const Bytes zeros = editorHex("cb 00 00 00 00 00 00 00 00");
    Bytes expected = editorHex("96 80 80 80 91 94 01 02 03 04 91 08 94");
    for (int i = 0; i < 4; ++i) {
        expected.insert(expected.end(), zeros.begin(), zeros.end());
    }
    EXPECT_EQ(encodeEditorRecord(response), expected);
}

// ---- Shapes

TEST(EditorRecords, EveryRequestCarriesAllSixteenFields) {
    WireEditorRequest request;
    request.type = WireEditorRequestType::ClearValue;
    const TopArray top = topArray(encodeEditorRecord(request));
    EXPECT_EQ(top.size, 16u);
    for (std::size_t i = 2; i < top.leadBytes.size(); ++i) {
        EXPECT_EQ(top.leadBytes[i], msgpack::v1::type::ARRAY) << "payload " << i;
    }
}

TEST(EditorRecords, EveryResponseCarriesAllEighteenFields) {
    const Bytes bytes = encodeEditorRecord(WireEditorResponse{});
    EXPECT_EQ(topArray(bytes).size, 18u);
    const Bytes timing = encodeEditorRecord(WirePerformanceInfo{});
    EXPECT_EQ(topArray(timing).size, 4u);
    EXPECT_EQ(timing.size(), 1u + 4u * 9u);
}

TEST(EditorRecords, UpdateResourceWritesAllFivePayloads) {
    WireUpdateResourceRequest request;
    request.type = WireResourceType::Video;
    const TopArray top = topArray(encodeEditorRecord(request));
    ASSERT_EQ(top.size, 9u);
    for (std::size_t i = 4; i < 9; ++i) {
        EXPECT_EQ(top.leadBytes[i], msgpack::v1::type::ARRAY) << "payload " << i;
    }
}

TEST(EditorRecords, RequestOfIdAndTypeOnlyKeepsDefaultPayloads) {
    const WireTransactionRequest transaction = deserialized<WireTransactionRequest>(editorHex("92 01 91 92 05 0f"));
    ASSERT_EQ(transaction.requests.size(), 1u);
    WireEditorRequest expected;
    expected.id = 5;
    expected.type = WireEditorRequestType::Reset;
    EXPECT_EQ(transaction.requests[0], expected);
}

// ---- Round trips

TEST(EditorRecords, RequestsOfEveryKindRoundTrip) {
    const WireTransactionRequest transaction = everyRequest();
    EXPECT_EQ(deserialized<WireTransactionRequest>(serialized(transaction)), transaction);
}

TEST(EditorRecords, ResponsesOfEveryKindRoundTrip) {
    const WireTransactionResponse transaction = everyResponse();
    EXPECT_EQ(deserialized<WireTransactionResponse>(serialized(transaction)), transaction);
}

// Into an empty vector, one reserved for the message, and one holding a longer earlier message.
TEST(EditorRecords, TransactionsWrittenIntoAVectorAreTheSameBytes) {
    const Bytes request = serialized(everyRequest());
    const Bytes response = serialized(everyResponse());
    for (const std::size_t reserved : {std::size_t{0}, request.size() + response.size()}) {
        Bytes bytes;
        bytes.reserve(reserved);
        EXPECT_TRUE(kelvo::serialize(everyRequest(), bytes));
        EXPECT_EQ(bytes, request) << "reserved " << reserved;
        bytes.resize(request.size() + response.size() + 7, 0xEE);
        EXPECT_TRUE(kelvo::serialize(everyResponse(), bytes));
        EXPECT_EQ(bytes, response) << "reserved " << reserved;
    }
}

TEST(EditorRecords, DataInRange) {
    ResourceFile source = file("f", {0, 1, 2, 3, 4, 5, 6, 7});
    const struct {
        std::uint64_t from;
        std::uint64_t count;
        Bytes data;
    } cases[] = {
        {5, 10, {5, 6, 7}}, {0, 2, {0, 1}}, {8, 4, {}}, {100, 4, {}}, {3, 0, {}},
    };
    for (const auto& row : cases) {
        const ResourceFile part = source.withDataInRange(row.from, row.count);
        EXPECT_EQ(part.data, row.data) << row.from;
        EXPECT_EQ(part.offset, row.from);
        EXPECT_EQ(part.length, row.data.size());
        EXPECT_EQ(part.type, source.type);
        EXPECT_EQ(part.cacheFileName, source.cacheFileName);
        EXPECT_EQ(part.path, source.path);
    }
}

// ---- Failures

TEST(EditorRecords, UndecodableMessagesGiveOnlyDecodeErrors) {
    const Bytes whole = serialized(everyRequest());
    Bytes rendererRequest = editorHex("93 01 08 91 cb 00 00 00 00 00 00 00 00"); // [id, type, [timeStep]]
    const struct {
        const char* name;
        Bytes bytes;
        DecodeError::Kind kind;
    } cases[] = {
        {"truncated", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)),
         DecodeError::Kind::InsufficientBytes},
        {"a response transaction", serialized(everyResponse()), DecodeError::Kind::TypeError},
        {"a renderer request", rendererRequest, DecodeError::Kind::TypeError},
        {"2^32 requests claimed", editorHex("92 01 dd ff ff ff ff 90"), DecodeError::Kind::LimitExceeded},
        {"2^32 - 1 files claimed", editorHex("92 01 91 9e 00 0c 90 90 90 90 90 90 90 90 90 90 91 df ff ff ff ff"),
         DecodeError::Kind::LimitExceeded},
    };
    for (const auto& row : cases) {
        WireTransactionRequest request;
        try {
            kelvo::deserialize(request, row.bytes.size(), row.bytes.data());
            ADD_FAILURE() << row.name << ": decoded";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), row.kind) << row.name << ": " << error.what();
        }
    }
}

TEST(EditorRecords, TransactionThatWouldDecodeToTooMuchMemoryIsRefused) {
    // Half a million one-byte empty records, each of which would become a whole default response.
    const std::uint32_t count = 500'000;
    Bytes bytes = editorHex("92 01 dd");
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(count >> shift));
    }
    bytes.resize(bytes.size() + count, 0x90);
    WireTransactionResponse response;
    try {
        kelvo::deserialize(response, bytes.size(), bytes.data());
        ADD_FAILURE() << "decoded";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.kind(), DecodeError::Kind::LimitExceeded);
    }
    EXPECT_TRUE(response.responses.empty());
}

// Short record arrays decode to whole records: memory must stay within a multiple of the message's size.
TEST(EditorRecords, DecodedMemoryIsBoundedByTheMessageSize) {
    auto emptyRecords = [](std::uint32_t count) {
        Bytes bytes = editorHex("92 01 dd");
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(count >> shift));
        }
        bytes.resize(bytes.size() + count, 0x90);
        return bytes;
    };
    auto decodes = [](const Bytes& bytes) {
        WireTransactionRequest request;
        try {
            kelvo::deserialize(request, bytes.size(), bytes.data());
            return true;
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), DecodeError::Kind::LimitExceeded) << error.what();
            return false;
        }
    };
    // The largest count whose records fit the budget of their message, and one more.
    const std::size_t record = sizeof(WireEditorRequest);
    ASSERT_GT(record, kelvo::wire::kDecodedBytesPerMessageByte);
    std::uint32_t fits = 0;
    while (static_cast<std::size_t>(fits + 1) * record <= kelvo::wire::decodedBytesBudget(7 + fits + 1)) {
        ++fits;
    }
    EXPECT_LT(fits, 20'000u) << "a few kilobytes may not decode to hundreds of megabytes";
    EXPECT_TRUE(decodes(emptyRecords(fits)));
    EXPECT_FALSE(decodes(emptyRecords(fits + 1)));

    // What our own writer sends, whole records, decodes well within the budget.
    WireTransactionRequest many;
    for (int i = 0; i < 20'000; ++i) {
        WireEditorRequest request;
        request.id = static_cast<std::uint64_t>(i);
        request.type = WireEditorRequestType::SetValue;
        request.setValue.portId = 7;
        many.requests.push_back(request);
    }
    EXPECT_EQ(deserialized<WireTransactionRequest>(serialized(many)), many);
}

TEST(EditorRecords, ObservationAnswerIsTheSerializedTransaction) {
    struct Row {
        const char* name;
        std::vector<std::uint64_t> order;
        std::vector<Connection> edges;
        bool withValues;
    };
    const Row rows[] = {
        {"empty", {}, {}, false},
        {"ids of every width",
         {0, 1, 127, 128, 255, 256, 65535, 65536, 4294967295ULL, 4294967296ULL, ~0ULL},
         {Connection{1, 2, 3, 4}, Connection{300, 70000, 5000000000ULL, 9}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WireEditorResponse response;
        response.id = 77;
        WireObserveExecutionResponse& observation = response.observeExecution;
        if (row.withValues) {
            observation.values = {{5, Value(2.5)}, {6, Value("text")}};
            observation.loopCounts = {{5, 3}};
            observation.fullLoopValues = {{7, {Value(1LL), Value(true)}}};
        }
        observation.performance.executionTime = 0.25;
        observation.performance.renderTime = 0.5;
        observation.executionOrder = row.order;
        observation.backwardsEdges = row.edges;
        WireTransactionResponse transaction;
        transaction.responses.push_back(response);

        WireObserveExecutionResponse withoutPlan = observation;
        withoutPlan.executionOrder.clear();
        withoutPlan.backwardsEdges.clear();
        Bytes bytes{0xff}; // replaced
        kelvo::serializeObservationAnswer(77, withoutPlan, kelvo::encodeObservationPlan(row.edges, row.order),
                                          bytes);
        EXPECT_EQ(bytes, serialized(transaction));
        EXPECT_EQ(deserialized<WireTransactionResponse>(bytes), transaction);

        // From the values as ascending lists, the same bytes.
        const kelvo::ObservedValueList values(observation.values.begin(), observation.values.end());
        const kelvo::ObservedLoopCountList loopCounts(observation.loopCounts.begin(), observation.loopCounts.end());
        Bytes fromLists{0xff};
        kelvo::serializeObservationAnswer(77, values, loopCounts, observation.fullLoopValues,
                                          observation.performance,
                                          kelvo::encodeObservationPlan(row.edges, row.order), fromLists);
        EXPECT_EQ(fromLists, bytes);
    }
}

// One buffer reused from answer to answer keeps the execution order where the last answer with the same
// plan left it: every answer must still be exactly its own encoding, when the values before the order
// grow or shrink (moving it), when the order stays put, and when the plan changes.
TEST(ObservationAnswer, AReusedBufferKeepsTheOrderOnlyWhereItLies) {
    struct Step {
        const char* name;
        double value;           // 0.5 encodes in 9 bytes, 1e300 too; an integer-valued count is shorter
        std::int64_t loopCount; // 1 takes one byte, 1e12 nine: moves everything after the values
        int plan;
    };
    const std::vector<std::vector<std::uint64_t>> orders = {{10, 11, 12, 300000}, {12, 11, 10, 300001}};
    const std::vector<Connection> edges = {Connection{1, 2, 3, 4}};
    const Step steps[] = {
        {"first", 0.5, 1, 0},          {"same place", 2.5, 1, 0},          {"moved later", 2.5, 1000000000000, 0},
        {"stays later", 0.25, 1000000000000, 0}, {"moved back", 0.25, 1, 0}, {"new plan", 0.25, 1, 1},
        {"new plan again", 0.75, 1, 1},
    };
    Bytes bytes;
    std::size_t orderAt = kelvo::kNoKeptOrder;
    int plan = -1;
    kelvo::ObservationPlanBytes planBytes;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.plan != plan) {
            plan = step.plan;
            planBytes = kelvo::encodeObservationPlan(edges, orders[static_cast<std::size_t>(plan)]);
            orderAt = kelvo::kNoKeptOrder;
        }
        const kelvo::ObservedValueList values = {{5, Value(step.value)}, {6, Value("text")}};
        const kelvo::ObservedLoopCountList loopCounts = {{5, step.loopCount}};
        WirePerformanceInfo performance;
        performance.executionTime = step.value;
        kelvo::serializeObservationAnswer(3, values, loopCounts, {}, performance, planBytes, bytes, orderAt);

        WireEditorResponse response;
        response.id = 3;
        response.observeExecution.values = {values.begin(), values.end()};
        response.observeExecution.loopCounts = {loopCounts.begin(), loopCounts.end()};
        response.observeExecution.executionOrder = orders[static_cast<std::size_t>(plan)];
        response.observeExecution.backwardsEdges = edges;
        response.observeExecution.performance = performance;
        const Bytes expected = serialized(WireTransactionResponse{0, {response}});
        EXPECT_EQ(bytes, expected);
        ASSERT_NE(orderAt, kelvo::kNoKeptOrder);
        const Bytes& order = planBytes.executionOrder;
        ASSERT_LE(orderAt + order.size(), bytes.size());
        EXPECT_TRUE(std::equal(order.begin(), order.end(), bytes.begin() + static_cast<std::ptrdiff_t>(orderAt)));
    }
}

WireEditorRequest observeEditorRequest(std::uint64_t id, std::set<std::uint64_t> visible,
                                       std::set<std::uint64_t> fullLoop, std::uint64_t loopIndex = 0) {
    WireEditorRequest request;
    request.id = id;
    request.type = WireEditorRequestType::ObserveExecution;
    request.observeExecution.visiblePorts = std::move(visible);
    request.observeExecution.fullLoopPorts = std::move(fullLoop);
    request.observeExecution.loopIndex = loopIndex;
    return request;
}

// The span holds exactly the two port sets: splicing another request's span in its place reads as that
// request's sets with everything else of the first.
TEST(EditorRecords, ObservePortSetSpanHoldsTheTwoSetsOfALoneObserveRequest) {
    const WireTransactionRequest first{9, {observeEditorRequest(4, {1, 300, 5000000000ULL}, {2}, 7)}};
    const WireTransactionRequest second{1, {observeEditorRequest(8, {}, {128, 65536, 70000}, 0)}};
    const Bytes a = serialized(first);
    const Bytes b = serialized(second);
    const auto spanA = kelvo::observePortSetSpan(a.size(), a.data());
    const auto spanB = kelvo::observePortSetSpan(b.size(), b.data());
    ASSERT_TRUE(spanA && spanB);
    EXPECT_EQ(spanA->offset + spanA->length + 1, a.size()) << "the loop index alone follows the sets";

    Bytes spliced(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(spanA->offset));
    spliced.insert(spliced.end(), b.begin() + static_cast<std::ptrdiff_t>(spanB->offset),
                   b.begin() + static_cast<std::ptrdiff_t>(spanB->offset + spanB->length));
    spliced.insert(spliced.end(), a.begin() + static_cast<std::ptrdiff_t>(spanA->offset + spanA->length),
                   a.end());
    WireTransactionRequest expected = first;
    expected.requests[0].observeExecution.visiblePorts = {};
    expected.requests[0].observeExecution.fullLoopPorts = {128, 65536, 70000};
    EXPECT_EQ(deserialized<WireTransactionRequest>(spliced), expected);
}

// The payloads before the observation are passed over whether they are at their defaults or not.
TEST(EditorRecords, ObservePortSetSpanHoldsTheSetsWhateverThePayloadsBeforeThem) {
    WireEditorRequest filled = observeEditorRequest(4, {1, 300}, {2}, 7);
    filled.getSubGraph.patchIds = {5, 6};
    filled.setValue.value = Value("text");
    for (const WireEditorRequest& request : {observeEditorRequest(4, {1, 300}, {2}, 7), filled}) {
        const Bytes bytes = serialized(WireTransactionRequest{9, {request}});
        const auto span = kelvo::observePortSetSpan(bytes.size(), bytes.data());
        ASSERT_TRUE(span);
        Bytes sets = encodeEditorRecord(request.observeExecution.visiblePorts);
        const Bytes full = encodeEditorRecord(request.observeExecution.fullLoopPorts);
        sets.insert(sets.end(), full.begin(), full.end());
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(span->offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(span->offset + span->length)),
                  sets);
    }
}

TEST(EditorRecords, ObservePortSetSpanIsNothingForOtherTransactions) {
    WireEditorRequest setValue;
    setValue.id = 3;
    setValue.type = WireEditorRequestType::SetValue;
    const Bytes lone = serialized(WireTransactionRequest{1, {observeEditorRequest(2, {5}, {})}});
    struct Row {
        const char* name;
        Bytes bytes;
    };
    const Row rows[] = {
        {"no request", serialized(WireTransactionRequest{1, {}})},
        {"a request of another kind", serialized(WireTransactionRequest{1, {setValue}})},
        {"two requests", serialized(WireTransactionRequest{1, {observeEditorRequest(2, {5}, {}), setValue}})},
        {"an answer", serialized(everyResponse())},
        {"cut inside the sets", Bytes(lone.begin(), lone.end() - 3)},
        {"not a message", editorHex("c1 c1 c1")},
        {"nothing", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(kelvo::observePortSetSpan(row.bytes.size(), row.bytes.data()));
    }
    EXPECT_FALSE(kelvo::observePortSetSpan(0, nullptr));
}

Bytes observationAnswer(std::vector<std::uint64_t> order, std::vector<Connection> edges, double value) {
    WireObserveExecutionResponse observation;
    observation.values = {{5, Value(value)}, {6, Value("text")}};
    observation.loopCounts = {{5, 1}};
    observation.performance.executionTime = value;
    Bytes bytes;
    kelvo::serializeObservationAnswer(3, observation, kelvo::encodeObservationPlan(edges, order), bytes);
    return bytes;
}

// Where an observation answer's observation record begins: after the response's seventeen fields before it.
std::size_t observationStart(const Bytes& answer) {
    WireEditorResponse response;
    response.id = 3;
    Bytes prefix = serialized(WireTransactionResponse{0, {response}});
    // The transaction and the response's header and fields, up to the observation's own header.
    const Bytes observation = encodeEditorRecord(response.observeExecution);
    const std::size_t start = prefix.size() - observation.size() + 1;
    EXPECT_TRUE(
        std::equal(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(start - 1), answer.begin()));
    return start;
}

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// One reader gets a run of answers as a frame loop would; each must read as deserialize reads it alone,
// the failures included, whatever the reader kept from the answers before it.
TEST(ObservationAnswerReader, ReadsEveryAnswerAsDeserializeDoes) {
    const std::vector<std::uint64_t> order{2, 300, 70000, 5000000000ULL, 4};
    const std::vector<Connection> edges{Connection{1, 2, 3, 4}};
    std::vector<std::uint64_t> longer = order;
    longer.push_back(9);
    std::vector<std::uint64_t> lastChanged = order;
    lastChanged.back() = 5;
    const Bytes steady = observationAnswer(order, edges, 1.5);
    // The answer ends with the order, whose last id is one byte, and the performance record.
    WirePerformanceInfo performance;
    performance.executionTime = 1.5;
    const std::size_t tail = encodeEditorRecord(performance).size();
    Bytes withTrailing = observationAnswer(order, edges, 2.5);
    withTrailing.push_back(0xc1);
    Bytes brokenAfterPlan = observationAnswer(order, edges, 3.5);
    brokenAfterPlan[brokenAfterPlan.size() - tail] = 0xc1;
    Bytes brokenInPlan = observationAnswer(order, edges, 3.5);
    brokenInPlan[brokenInPlan.size() - tail - 1] = 0xc1;
    Bytes otherEdges = observationAnswer(order, {Connection{1, 2, 3, 5}}, 1.5);
    struct Step {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Step> steps{
        {"first answer", steady},
        {"same plan, other values", observationAnswer(order, edges, 2.0)},
        {"same plan again", steady},
        {"trailing bytes", withTrailing},
        {"broken after the plan", brokenAfterPlan},
        {"broken inside the plan", brokenInPlan},
        {"cut inside the plan", Bytes(steady.begin(), steady.end() - static_cast<std::ptrdiff_t>(tail) - 2)},
        {"cut after the plan", Bytes(steady.begin(), steady.end() - static_cast<std::ptrdiff_t>(tail))},
        {"after failures", steady},
        {"one id more", observationAnswer(longer, edges, 1.5)},
        {"the longer plan again", observationAnswer(longer, edges, 4.0)},
        {"last id changed", observationAnswer(lastChanged, edges, 1.5)},
        {"other edges", otherEdges},
        {"no plan", observationAnswer({}, {}, 1.5)},
        {"no plan again", observationAnswer({}, {}, 2.5)},
        {"an answer of every kind", serialized(everyResponse())},
        {"back to the first plan", steady},
        {"empty", Bytes{}},
        {"a transaction of no response", serialized(WireTransactionResponse{})},
        {"no response again", serialized(WireTransactionResponse{})},
        {"every kind after it", serialized(everyResponse())},
        {"every kind again", serialized(everyResponse())},
        {"no response after it", serialized(WireTransactionResponse{})},
        {"the first plan once more", observationAnswer(order, edges, 5.0)},
        {"no response after a plan", serialized(WireTransactionResponse{})},
        {"no response cut short", Bytes{0x92, 0x00}},
        {"no response after the cut", serialized(WireTransactionResponse{})},
        // Answers that begin as the last one did up to its observation, then end or break.
        {"cut inside the values",
         Bytes(steady.begin(), steady.begin() + static_cast<std::ptrdiff_t>(observationStart(steady) + 2))},
        {"steady after the cut", steady},
        {"cut at the start of the observation",
         Bytes(steady.begin(), steady.begin() + static_cast<std::ptrdiff_t>(observationStart(steady)))},
        {"values broken", withByte(steady, observationStart(steady), 0xc1)},
        {"values not a map", withByte(steady, observationStart(steady), 0x90)},
        {"steady at the end", steady},
    };
    kelvo::ObservationAnswerReader reader;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        WireTransactionResponse expected;
        bool expectedThrows = false;
        try {
            kelvo::deserialize(expected, step.bytes.size(), step.bytes.data());
        } catch (const DecodeError&) {
            expectedThrows = true;
        }
        if (expectedThrows) {
            EXPECT_THROW(reader.read(step.bytes.size(), step.bytes.data()), DecodeError);
        } else {
            EXPECT_EQ(reader.read(step.bytes.size(), step.bytes.data()), expected);
        }
    }
}

TEST(EditorRecords, EveryTruncationOfATransactionIsADecodeError) {
    const Bytes whole = serialized(everyResponse());
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        WireTransactionResponse response;
        EXPECT_THROW(kelvo::deserialize(response, length, whole.data()), DecodeError) << length;
    }
}

// ---- Reading a load answer's outline in place

using Outline = std::vector<std::pair<std::string, std::vector<std::uint64_t>>>;

// A transaction of one response whose sixteen fields end with a deserialize record, all the others empty
// records; the deserialize record's own bytes follow.
const std::string kAnswerOpening = "92 09 91 dc 00 10 04 0e 90 90 90 90 90 90 90 90 90 90 90 90 90 ";

struct OutlineRead {
    bool answered = false;
    kelvo::DeserializeAnswerOutline outline;
    Outline patches;
};

OutlineRead readOutline(const Bytes& bytes) {
    OutlineRead read;
    read.answered = kelvo::readDeserializeAnswerOutline(
        bytes.size(), bytes.data(), read.outline,
        [&read](std::string_view name, const std::vector<std::uint64_t>& outputs) {
            read.patches.emplace_back(std::string(name), outputs);
        });
    return read;
}

Port outputPort(std::uint64_t identifier) {
    Port port;
    port.identifier = identifier;
    port.name = "out";
    port.typeInfo.minimumValue = Value(0.0);
    port.defaultValue = Value(1.5);
    return port;
}

WireTransactionResponse loadAnswer(Patch root, ErrorCode code = ErrorCode::None, std::string message = {}) {
    WireEditorResponse response;
    response.id = 4;
    response.type = WireEditorRequestType::Deserialize;
    response.deserialize.patch = std::move(root);
    response.deserialize.values = {{11, Value(2.0)}};
    response.deserialize.errorCode = code;
    response.deserialize.message = std::move(message);
    WireTransactionResponse transaction;
    transaction.id = 9;
    transaction.responses = {response, WireEditorResponse{}};
    return transaction;
}

TEST(DeserializeAnswerOutline, VisitsEveryPatchDepthFirstWithItsOutputs) {
    Patch leaf{.identifier = 4, .name = "#TEST_b", .outputs = Array<Port>({outputPort(41), outputPort(42)})};
    Patch group{.identifier = 3,
                .name = "group",
                .inputs = Array<Port>({outputPort(30)}),
                .subpatches = Array<Patch>({leaf})};
    Patch root{.identifier = 1,
               .prototype = "root",
               .name = "Root",
               .outputs = Array<Port>({outputPort(10)}),
               .editorData = {{"x", kelvo::engine::Unstructured(1LL)}},
               .connections = Array<Connection>({Connection{1, 2, 3, 4}}),
               .subpatches = Array<Patch>({group, Patch{.identifier = 5, .name = "last"}})};
    const OutlineRead read = readOutline(serialized(loadAnswer(root)));
    EXPECT_TRUE(read.answered);
    EXPECT_EQ(read.outline.errorCode, 0);
    EXPECT_EQ(read.outline.message, "");
    const Outline expected{{"Root", {10}}, {"group", {}}, {"#TEST_b", {41, 42}}, {"last", {}}};
    EXPECT_EQ(read.patches, expected);
}

TEST(DeserializeAnswerOutline, ReadsTheErrorAndTheAbsentFieldsAsDecodingDoes) {
    const OutlineRead failed =
        readOutline(serialized(loadAnswer(Patch{}, ErrorCode::VersionTooNew, "File too new.")));
    EXPECT_EQ(failed.outline.errorCode, static_cast<std::int32_t>(ErrorCode::VersionTooNew));
    EXPECT_EQ(failed.outline.message, "File too new.");

    struct Case {
        const char* name;
        std::string bytes;
        bool answered;
        Outline patches;
    };
    const Case cases[] = {
        {"no responses", "92 09 90", false, {}},
        {"a transaction of its id only", "91 09", false, {}},
        {"a response without its deserialize field", "92 09 91 92 04 0e", true, {{"", {}}}},
        {"a patch of four fields, its name as bytes",
         kAnswerOpening + "91 94 01 00 a0 c4 02 68 69", true,
         {{"hi", {}}}},
        {"a name that is not UTF-8", kAnswerOpening + "91 94 01 00 a0 a1 ff",
         true, {{"\xef\xbf\xbd", {}}}},
        {"an output of its id only",
         kAnswerOpening + "91 98 01 00 a0 a1 41 80 90 93 00 90 90 91 91 07",
         true, {{"A", {7}}}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = editorHex(c.bytes);
        const OutlineRead read = readOutline(bytes);
        EXPECT_EQ(read.answered, c.answered) << c.name;
        EXPECT_EQ(read.patches, c.patches) << c.name;
        // The outline is what decoding the whole answer gives.
        const auto decoded = deserialized<WireTransactionResponse>(bytes);
        EXPECT_EQ(decoded.responses.empty(), !c.answered) << c.name;
    }
}

TEST(DeserializeAnswerOutline, MalformedAnswersGiveDecodeErrors) {
    // Cut anywhere, an answer either fails to read or reads as the whole one: nothing is read past the cut.
    const Bytes whole = serialized(loadAnswer(Patch{.name = "Root", .outputs = Array<Port>({outputPort(10)})},
                                              ErrorCode::MissingResource, "gone"));
    const OutlineRead expected = readOutline(whole);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        try {
            const OutlineRead read = readOutline(cut);
            EXPECT_EQ(read.patches, expected.patches) << length;
            EXPECT_EQ(read.outline.message, expected.outline.message) << length;
        } catch (const DecodeError&) {
        }
    }
    struct Case {
        const char* name;
        std::string bytes;
        DecodeError::Kind kind;
    };
    const Case cases[] = {
        {"a map for the transaction", "81 00 00", DecodeError::Kind::TypeError},
        {"a name that is an array", kAnswerOpening + "91 94 01 00 a0 90",
         DecodeError::Kind::TypeError},
        {"a negative output id",
         kAnswerOpening + "91 98 01 00 a0 a0 80 90 93 00 90 90 91 91 ff",
         DecodeError::Kind::TypeError},
        {"an unused type byte passed over", "92 c1 90", DecodeError::Kind::ParseError},
        {"an array announcing more elements than bytes", "92 09 dd ff ff ff ff 90", DecodeError::Kind::InsufficientBytes},
        {"a skipped map announcing more entries than bytes", "92 df ff ff ff ff 00", DecodeError::Kind::InsufficientBytes},
    };
    for (const Case& c : cases) {
        try {
            readOutline(editorHex(c.bytes));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
        }
    }
}

TEST(DeserializeAnswerOutline, PatchesDeeperThanTheLimitAreRefusedLikeDecoding) {
    // Levels of [0, 0, "", "", {}, [], [0], [], [next]] around an innermost empty record.
    const auto answerOfDepth = [](std::size_t depth) {
        std::string patches;
        for (std::size_t i = 1; i < depth; ++i) {
            patches += "99 00 00 a0 a0 80 90 91 00 90 91 ";
        }
        return editorHex(kAnswerOpening + "91 " + patches + "90");
    };
    EXPECT_EQ(readOutline(answerOfDepth(kPatchMaxDepth)).patches.size(), kPatchMaxDepth);
    EXPECT_THROW(readOutline(answerOfDepth(kPatchMaxDepth + 1)), DecodeError);
    EXPECT_THROW(deserialized<WireTransactionResponse>(answerOfDepth(kPatchMaxDepth + 1)), DecodeError);
}

// ---- Reading transactions straight from the bytes

using kelvo::wire::testing::expectDamageDecodedAsWhole;
using kelvo::wire::testing::expectSameAsWholeDecoding;

TEST(EditorDirectDecoding, EveryKindAndEveryDamageOfItDecodesAsTheWholeMessageDoes) {
    // One transaction per element, so that each is damaged byte by byte without the others around it.
    for (const WireEditorRequest& request : everyRequest().requests) {
        WireTransactionRequest transaction;
        transaction.id = 5;
        transaction.requests = {request};
        expectDamageDecodedAsWhole<WireTransactionRequest>(serialized(transaction),
                                                           "request " + std::to_string(request.id));
    }
    for (const WireEditorResponse& response : everyResponse().responses) {
        WireTransactionResponse transaction;
        transaction.responses = {response, WireEditorResponse{}};
        expectDamageDecodedAsWhole<WireTransactionResponse>(serialized(transaction),
                                                            "response " + std::to_string(response.id));
    }
    expectDamageDecodedAsWhole<WireTransactionResponse>(
        observationAnswer({2, 300, 70000}, {Connection{1, 2, 3, 4}}, 1.5), "observation answer");
    expectSameAsWholeDecoding<WireTransactionRequest>(serialized(everyRequest()), "every request");
    expectSameAsWholeDecoding<WireTransactionResponse>(serialized(everyResponse()), "every response");
}

TEST(EditorDirectDecoding, ShortAndLongRecordsAndFilledTargetsDecodeAsTheWholeMessageDoes) {
    struct Row {
        const char* name;
        std::string hex;
    };
    const Row rows[] = {
        {"no fields", "90"},
        {"id only", "91 07"},
        {"short response", "92 00 91 93 05 0e 91 cb 3f f0 00 00 00 00 00 00"},
        {"long response", "92 00 91 dc 00 13 05 0e 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 91 a1 78"},
        {"long transaction", "93 00 90 92 91 90"},
        {"broken element past the last field", "93 00 90 c1"},
        {"a map for the list", "92 00 80"},
        {"a response that is no record", "92 00 91 07"},
    };
    for (const Row& row : rows) {
        expectSameAsWholeDecoding<WireTransactionResponse>(editorHex(row.hex), row.name);
        expectSameAsWholeDecoding<WireTransactionRequest>(editorHex(row.hex), row.name);
        // A target that is not at its defaults keeps what a short record does not reach.
        expectSameAsWholeDecoding<WireTransactionResponse>(
            editorHex(row.hex), std::string(row.name) + " into a filled target", everyResponse());
        WireTransactionResponse withId;
        withId.id = 3;
        expectSameAsWholeDecoding<WireTransactionResponse>(editorHex(row.hex),
                                                           std::string(row.name) + " into an id", withId);
    }
    // Default payloads decoded into filled elements set them back to their defaults.
    WireTransactionResponse defaultResponses;
    defaultResponses.responses.resize(2);
    expectSameAsWholeDecoding<WireTransactionResponse>(serialized(defaultResponses), "default responses",
                                                       everyResponse());
    WireTransactionRequest defaultRequests;
    defaultRequests.requests.resize(2);
    expectSameAsWholeDecoding<WireTransactionRequest>(serialized(defaultRequests), "default requests",
                                                      everyRequest());
}

TEST(EditorDirectDecoding, NestingAtTheLimitIsCountedAsInTheWholeMessage) {
    // Arrays nested in an element past a response's last field, three levels below the root (the
    // transaction, its list, the response), to the message's nesting limit and just beyond.
    WireTransactionResponse transaction;
    transaction.responses.emplace_back();
    const Bytes bytes = serialized(transaction);
    ASSERT_EQ(bytes[3], 0xdc); // the response's eighteen fields
    std::size_t refused = 0;
    for (std::size_t levels = kelvo::wire::kMaxMessageDepth - 5; levels < kelvo::wire::kMaxMessageDepth;
         ++levels) {
        Bytes deep = bytes;
        deep[5] = 19;
        deep.insert(deep.end(), levels, 0x91);
        deep.push_back(0x00);
        expectSameAsWholeDecoding<WireTransactionResponse>(deep,
                                                           "extra element of " + std::to_string(levels));
        try {
            deserialized<WireTransactionResponse>(deep);
        } catch (const DecodeError&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, 5u);
}

} // namespace
