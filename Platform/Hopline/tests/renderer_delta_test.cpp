#include "Hopline/channel.h"
#include "Hopline/peer_talk_channel.h"
#include "Hopline/remote_device_protocol.h"
#include "Hopline/renderer_delta.h"
#include "Hopline/renderer_relay.h"

#include "Dispatch/serial_queue.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kelvo::hopline::KNFrame;
using kelvo::hopline::KNRendererDeltaDecoder;
using kelvo::hopline::KNRendererDeltaEncoder;
using kelvo::hopline::KNSocketChannel;
using namespace kelvo::engine;

using Bytes = std::vector<std::uint8_t>;

// A layers answer of `count` rectangles in rows, as the engine encodes one; `moved` is nudged by `by`.
WireRendererResponse layersAnswer(std::size_t count, std::int64_t frame, std::size_t moved = 0,
                                  double by = 0) {
    WireRendererResponse answer;
    answer.id = static_cast<std::uint64_t>(frame);
    answer.type = WireRendererRequestType::GetLayers;
    answer.isPrimary = true;
    answer.getLayers.frame = frame;
    answer.getLayers.hierarchy.layer.id = 1;
    for (std::size_t i = 0; i < count; ++i) {
        RenderLayerHierarchy node;
        node.layer.type = RenderLayerType::Shape;
        node.layer.id = 100 + i;
        node.layer.parentId = 1;
        node.layer.position = {16.0 + 40.0 * static_cast<double>(i % 100),
                               16.0 + 40.0 * static_cast<double>(i / 100), 0.0};
        if (i == moved) {
            node.layer.position.x += by;
        }
        node.layer.size = {30.0, 30.0};
        node.layer.anchor = {0.0, 0.0};
        node.layer.backgroundColor = {0.5, 0.5, 0.5, 1.0};
        answer.getLayers.hierarchy.sublayers.push_back(node);
    }
    return answer;
}

Bytes encoded(const WireRendererResponse& answer) {
    Bytes bytes;
    EXPECT_TRUE(kelvo::serialize(answer, bytes));
    return bytes;
}

// A drag of one layer among many, a layer added in the middle, one taken away, and a tree of another
// shape: each answer after the first against the one before it.
std::vector<Bytes> answerSequence() {
    std::vector<Bytes> answers;
    for (int step = 0; step < 6; ++step) {
        answers.push_back(encoded(layersAnswer(400, step + 1, 123, 3.5 * step)));
    }
    WireRendererResponse added = layersAnswer(400, 7, 123, 17.5);
    RenderLayerHierarchy extra = added.getLayers.hierarchy.sublayers[200];
    extra.layer.id = 9999;
    extra.layer.text = TextSettings{};
    added.getLayers.hierarchy.sublayers.insert(added.getLayers.hierarchy.sublayers.begin() + 200, extra);
    answers.push_back(encoded(added));
    WireRendererResponse removed = added;
    removed.getLayers.frame = 8;
    removed.getLayers.hierarchy.sublayers.erase(removed.getLayers.hierarchy.sublayers.begin() + 10);
    answers.push_back(encoded(removed));
    answers.push_back(encoded(layersAnswer(3, 9)));
    answers.push_back(encoded(layersAnswer(0, 10)));
    answers.push_back(encoded(layersAnswer(400, 11, 5, 1)));
    return answers;
}

TEST(KNRendererDelta, RebuildsEachAnswerByteForByteAndSendsLittleOfADrag) {
    KNRendererDeltaEncoder encoder;
    KNRendererDeltaDecoder decoder;
    const std::vector<Bytes> answers = answerSequence();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const Bytes payload = encoder.encode(answers[i]);
        ASSERT_TRUE(decoder.decode(payload, kelvo::hopline::kKNDefaultMaxPayload)) << "answer " << i;
        EXPECT_EQ(decoder.message(), answers[i]) << "answer " << i;
        if (i > 0 && i < 6) {
            // One layer moved and the frame number: a few dozen bytes of an answer of tens of kilobytes.
            EXPECT_LT(payload.size(), 200u) << "answer " << i << " of " << answers[i].size() << " bytes";
        }
        if (i == 6 || i == 7) {
            EXPECT_LT(payload.size(), answers[i].size() / 20) << "answer " << i;
        }
    }
    // A fresh encoder (a new renderer channel on the same link) starts over against nothing.
    KNRendererDeltaEncoder fresh;
    ASSERT_TRUE(decoder.decode(fresh.encode(answers[0]), kelvo::hopline::kKNDefaultMaxPayload));
    EXPECT_EQ(decoder.message(), answers[0]);
}

// Random edits of every kind a tree's bytes see (bytes changed in place, spans put in, taken out, moved
// or repeated), each message against the one before; the same seed every run.
TEST(KNRendererDelta, RebuildsMessagesAfterAnyEdit) {
    std::mt19937 random(7);
    const auto below = [&](std::size_t bound) {
        return bound == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    Bytes message = encoded(layersAnswer(60, 1));
    KNRendererDeltaEncoder encoder;
    KNRendererDeltaDecoder decoder;
    for (int round = 0; round < 300; ++round) {
        const std::size_t at = below(message.size() + 1);
        const std::size_t length = below(std::min<std::size_t>(message.size() - at, 200) + 1);
        switch (below(5)) {
        case 0:
            for (std::size_t i = at; i < at + length; ++i) {
                message[i] = static_cast<std::uint8_t>(below(256));
            }
            break;
        case 1: {
            Bytes inserted(below(100));
            for (std::uint8_t& byte : inserted) {
                byte = static_cast<std::uint8_t>(below(256));
            }
            message.insert(message.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(),
                           inserted.end());
            break;
        }
        case 2:
            message.erase(message.begin() + static_cast<std::ptrdiff_t>(at),
                          message.begin() + static_cast<std::ptrdiff_t>(at + length));
            break;
        case 3: {
            const Bytes span(message.begin() + static_cast<std::ptrdiff_t>(at),
                             message.begin() + static_cast<std::ptrdiff_t>(at + length));
            const std::size_t to = below(message.size() + 1);
            message.insert(message.begin() + static_cast<std::ptrdiff_t>(to), span.begin(), span.end());
            break;
        }
        default:
            if (message.size() > 20000) {
                message.resize(message.size() / 2);
            } else {
                message.insert(message.end(), message.begin(), message.end());
            }
            break;
        }
        const Bytes payload = encoder.encode(message);
        ASSERT_TRUE(decoder.decode(payload, kelvo::hopline::kKNDefaultMaxPayload)) << "round " << round;
        ASSERT_EQ(decoder.message(), message) << "round " << round;
        // An edit of a message of thousands of bytes is sent in little more than the edit.
        if (round > 0 && message.size() > 4000) {
            EXPECT_LT(payload.size(), 600u) << "round " << round << " of " << message.size() << " bytes";
        }
    }
}

// A payload written by hand: the header, then operations.
struct Delta {
    Bytes bytes;
    Delta(std::uint32_t serial, std::uint32_t base, std::uint32_t length) {
        put(serial), put(base), put(length);
    }
    Delta& put(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        return *this;
    }
    Delta& copy(std::uint32_t offset, std::uint32_t count) {
        bytes.push_back(1);
        return put(offset).put(count);
    }
    Delta& literal(const Bytes& data) {
        bytes.push_back(2);
        put(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};

Bytes withoutLastByte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

struct HostileDelta {
    const char* name;
    Bytes payload;
    const char* why;
};

TEST(KNRendererDelta, RefusesHostileDeltasAndForgetsTheBase) {
    // Each case follows a good first message of 10 bytes, serial 1.
    const Bytes first{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<HostileDelta> cases = {
        {"shorter than its header", Bytes{0, 0, 0, 2, 0, 0}, "shorter than its header"},
        {"serial 0", Delta(0, 1, 2).copy(0, 2).bytes, "serial number is 0"},
        {"against another message", Delta(3, 2, 2).copy(0, 2).bytes, "written against message 2"},
        {"copy without a base", Delta(2, 0, 2).copy(0, 2).bytes, "copies from no earlier message"},
        {"copy past the base", Delta(2, 1, 4).copy(8, 4).bytes, "copies bytes 8 to 12 of a message of 10"},
        {"copy wrapping around", Delta(2, 1, 4).copy(0xFFFFFFFE, 4).bytes, "copies bytes 4294967294"},
        {"empty copy", Delta(2, 1, 0).copy(0, 0).bytes, "a copy is empty"},
        {"empty literal", Delta(2, 1, 0).literal({}).bytes, "a literal is empty"},
        {"cut copy", withoutLastByte(Delta(2, 1, 2).copy(0, 2).bytes), "a copy runs past the frame's end"},
        {"cut literal header", Delta(2, 1, 2).put(0x02000000).bytes, "a literal runs past the frame's end"},
        {"literal past the end", Delta(2, 1, 5).put(0x02000000).put(0x05010203).bytes,
         "a literal of 5 bytes runs past the frame's end"},
        {"unknown operation", Delta(2, 1, 1).literal({7}).put(0x09000000).bytes, "unknown kind 9"},
        {"more than its length", Delta(2, 1, 3).copy(0, 2).copy(0, 2).bytes,
         "make more than its length of 3"},
        {"less than its length", Delta(2, 1, 30).copy(0, 10).bytes, "make 10 bytes, not its length of 30"},
        {"past the channel's limit", Delta(2, 1, 1001).copy(0, 10).bytes, "passes the limit of 1000 bytes"},
        {"a huge claim with no bytes", Delta(2, 0, 0xFFFFFFFF).bytes, "passes the limit of 1000 bytes"},
    };
    for (const HostileDelta& hostile : cases) {
        KNRendererDeltaDecoder decoder;
        ASSERT_TRUE(decoder.decode(Delta(1, 0, 10).literal(first).bytes, 1000));
        const KEResult<void> refused = decoder.decode(hostile.payload, 1000);
        ASSERT_FALSE(refused) << hostile.name;
        EXPECT_NE(refused.error().message.find(hostile.why), std::string::npos)
            << hostile.name << ": " << refused.error().message;
        EXPECT_EQ(refused.error().message.rfind("A renderer delta was refused: ", 0), 0u) << hostile.name;
        EXPECT_TRUE(decoder.message().empty()) << hostile.name;
        // The base is gone: a delta against the first message is refused too, a fresh start is taken.
        EXPECT_FALSE(decoder.decode(Delta(2, 1, 2).copy(0, 2).bytes, 1000)) << hostile.name;
        ASSERT_TRUE(decoder.decode(Delta(5, 0, 3).literal({4, 5, 6}).bytes, 1000)) << hostile.name;
        EXPECT_EQ(decoder.message(), (Bytes{4, 5, 6})) << hostile.name;
    }
}

struct HelloCase {
    const char* hello;
    bool offers;
};

TEST(KNRendererDelta, OnlyAHelloThatOffersTheFormGetsDeltas) {
    const std::vector<HelloCase> cases = {
        {R"({"name":"Phone","apiVersion":123})", false},
        {R"({"name":"Phone","apiVersion":123,"rendererDeltas":1})", true},
        {R"({"rendererDeltas":2})", false},
        {R"({"rendererDeltas":0})", false},
        {R"({"rendererDeltas":1.0})", false},
        {R"({"rendererDeltas":"1"})", false},
        {R"({"rendererDeltas":true})", false},
        {R"([{"rendererDeltas":1}])", false},
        {R"({"rendererDeltas":1)", false},
        {"", false},
    };
    for (const HelloCase& hello : cases) {
        const std::string text = hello.hello;
        EXPECT_EQ(kelvo::hopline::KNHelloOffersRendererDeltas(Bytes(text.begin(), text.end())), hello.offers)
            << text;
    }
}

// Collects what reaches one end, for a test to wait on.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<KNFrame> frames;

    void add(const KNFrame& frame) {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
        changed.notify_all();
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return frames.size() >= count; });
    }
};

struct Link {
    int ends[2] = {-1, -1};
    std::shared_ptr<KNSocketChannel> editorSide;
    std::shared_ptr<KNSocketChannel> deviceSide;

    explicit Link(bool offered) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        KNSocketChannel::Options editor;
        editor.peerTakesRendererDeltas = offered;
        editorSide = std::make_shared<KNSocketChannel>(ends[0], editor);
        deviceSide = std::make_shared<KNSocketChannel>(ends[1], KNSocketChannel::Options{});
    }
    ~Link() {
        editorSide->close();
        deviceSide->close();
    }
};

// The messages an engine sends a device between its answers to GetLayers.
Bytes stepAnswer() {
    WireRendererResponse answer;
    answer.type = WireRendererRequestType::Step;
    answer.isPrimary = true;
    return encoded(answer);
}

TEST(PeerTalkChannelDeltas, TheDevicesRendererGetsTheVeryMessagesTheEngineSent) {
    kelvo::dispatch::SerialQueue queue("test.device");
    Link link(true);
    kelvo::hopline::KNRendererRelay relay(link.deviceSide, queue);
    Arrivals atRenderer;
    relay.rendererEnd()->setRecieveHandler([&](const Bytes& bytes) { atRenderer.add(KNFrame{0, 0, bytes}); });
    std::shared_ptr<kelvo::PeerTalkChannel> editor = kelvo::PeerTalkChannel::make(link.editorSide);
    link.deviceSide->start();
    link.editorSide->start();

    std::vector<Bytes> sent;
    for (const Bytes& answer : answerSequence()) {
        sent.push_back(stepAnswer());
        sent.push_back(answer);
    }
    for (const Bytes& message : sent) {
        editor->send(message);
    }
    ASSERT_TRUE(atRenderer.waitFor(sent.size()));
    ASSERT_EQ(atRenderer.frames.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(atRenderer.frames[i].payload, sent[i]) << "message " << i;
    }
    const kelvo::PeerTalkChannel::Traffic traffic = editor->traffic();
    EXPECT_EQ(traffic.messages, sent.size());
    EXPECT_EQ(traffic.deltaMessages, sent.size() / 2);
    EXPECT_LT(traffic.payloadBytes * 5, traffic.messageBytes);
    EXPECT_LT(traffic.deltaPayloadBytes, traffic.payloadBytes);
}

TEST(PeerTalkChannelDeltas, ADeviceThatDidNotOfferThemGetsEachMessageWhole) {
    kelvo::dispatch::SerialQueue queue("test.device");
    Link link(false);
    Arrivals atDevice;
    for (const std::uint32_t type :
         {kelvo::hopline::KNFrameTypeRendererMessage, kelvo::hopline::KNFrameTypeRendererDelta}) {
        link.deviceSide->setFrameHandler(type, &queue, [&](const KNFrame& frame) { atDevice.add(frame); });
    }
    std::shared_ptr<kelvo::PeerTalkChannel> editor = kelvo::PeerTalkChannel::make(link.editorSide);
    link.deviceSide->start();
    link.editorSide->start();
    const std::vector<Bytes> answers = answerSequence();
    for (const Bytes& answer : answers) {
        editor->send(answer);
    }
    ASSERT_TRUE(atDevice.waitFor(answers.size()));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(atDevice.frames[i].type, kelvo::hopline::KNFrameTypeRendererMessage);
        EXPECT_EQ(atDevice.frames[i].payload, answers[i]);
    }
    EXPECT_EQ(editor->traffic().deltaMessages, 0u);
    EXPECT_EQ(editor->traffic().payloadBytes, editor->traffic().messageBytes);
}

TEST(PeerTalkChannelDeltas, ADeviceWhoseRelayBeganAnewAsksForAFreshStartAndGetsIt) {
    kelvo::dispatch::SerialQueue queue("test.device");
    Link link(true);
    auto relay = std::make_unique<kelvo::hopline::KNRendererRelay>(link.deviceSide, queue);
    Arrivals first;
    relay->rendererEnd()->setRecieveHandler([&](const Bytes& bytes) { first.add(KNFrame{0, 0, bytes}); });
    std::shared_ptr<kelvo::PeerTalkChannel> editor = kelvo::PeerTalkChannel::make(link.editorSide);
    link.deviceSide->start();
    link.editorSide->start();
    const std::vector<Bytes> answers = answerSequence();
    editor->send(answers[0]);
    editor->send(answers[1]);
    ASSERT_TRUE(first.waitFor(2));

    // The device stopped being a viewer and became one again: its new relay holds no earlier answer, so
    // the editor's next delta is refused, and the device asks for a fresh start.
    queue.sync([&] { relay.reset(); });
    relay = std::make_unique<kelvo::hopline::KNRendererRelay>(link.deviceSide, queue);
    Arrivals second;
    relay->rendererEnd()->setRecieveHandler([&](const Bytes& bytes) { second.add(KNFrame{0, 0, bytes}); });
    editor->send(answers[2]);
    std::size_t sent = 2;
    while (sent + 1 < answers.size()) {
        editor->send(answers[++sent]);
        std::unique_lock lock(second.mutex);
        if (second.changed.wait_for(lock, 1s, [&] { return !second.frames.empty(); })) {
            break;
        }
    }
    queue.sync([] {});
    ASSERT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(second.frames[0].payload, answers[sent]);
    queue.sync([&] { relay.reset(); });
}

TEST(PeerTalkChannelDeltas, ARefusedDeltaReachesNoRendererAndTheNextFreshStartDoes) {
    kelvo::dispatch::SerialQueue queue("test.device");
    Link link(true);
    kelvo::hopline::KNRendererRelay relay(link.deviceSide, queue);
    Arrivals atRenderer;
    relay.rendererEnd()->setRecieveHandler([&](const Bytes& bytes) { atRenderer.add(KNFrame{0, 0, bytes}); });
    link.deviceSide->start();
    link.editorSide->start();
    // From the editor's channel as a hostile editor would write them: a copy against nothing, then a
    // message whole, then a copy past it.
    link.editorSide->sendFrame(kelvo::hopline::KNFrameTypeRendererDelta, 0, Delta(1, 0, 4).copy(0, 4).bytes);
    link.editorSide->sendFrame(kelvo::hopline::KNFrameTypeRendererDelta, 0,
                               Delta(2, 0, 2).literal({1, 2}).bytes);
    link.editorSide->sendFrame(kelvo::hopline::KNFrameTypeRendererDelta, 0, Delta(3, 2, 4).copy(0, 4).bytes);
    link.editorSide->sendFrame(kelvo::hopline::KNFrameTypeRendererMessage, 0, Bytes{7});
    ASSERT_TRUE(atRenderer.waitFor(2));
    queue.sync([] {});
    ASSERT_EQ(atRenderer.frames.size(), 2u);
    EXPECT_EQ(atRenderer.frames[0].payload, (Bytes{1, 2}));
    EXPECT_EQ(atRenderer.frames[1].payload, Bytes{7});
    EXPECT_TRUE(link.deviceSide->isOpen());
}

} // namespace
