// A real engine's renderer answers, from the scroll_list example scrolled by its scripted finger, through
// the editor's end of a device link and the device's relay: the device's renderer gets each message byte
// for byte as the engine sent it, whether it offered renderer deltas in its hello (then the layer answers
// go as deltas, a fraction of their bytes) or not (then every message goes whole).

#include "input_script.h"

#include "Hopline/channel.h"
#include "Hopline/peer_talk_channel.h"
#include "Hopline/renderer_delta.h"
#include "Hopline/renderer_relay.h"

#include "Dispatch/serial_queue.h"
#include "Engine/tester/comp_tester.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using kelvo::engine::WireRendererRequestType;

// Each frame's answers to a second renderer's Step and GetLayers, as the engine encoded them.
std::vector<Bytes> engineAnswers(std::uint64_t frames) {
    const auto folder = kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "scroll_list";
    kelvo::engine::CompTester::Options options;
    options.path = folder.string();
    options.frameCount = frames;
    KEResult<kelvo::run::ScriptedInputs> inputs =
        kelvo::run::readInputScript((folder / "input.jsonl").string());
    EXPECT_TRUE(inputs);
    if (inputs) {
        options.inputs = inputs.value();
    }
    auto rendererEnd = std::make_shared<kelvo::BasicMessageChannel>();
    std::vector<Bytes> answers;
    rendererEnd->setRecieveHandler([&](const Bytes& bytes) { answers.push_back(bytes); });
    const auto ask = [&](WireRendererRequestType type) {
        kelvo::engine::WireRendererRequest request;
        request.type = type;
        Bytes bytes;
        EXPECT_TRUE(kelvo::serialize(request, bytes));
        rendererEnd->send(bytes);
    };
    options.rendererChannels = {rendererEnd};
    options.onFrame = [&](std::uint64_t) {
        ask(WireRendererRequestType::Step);
        ask(WireRendererRequestType::GetLayers);
    };
    kelvo::engine::CompTester tester(options);
    tester.run();
    EXPECT_FALSE(tester.loadError());
    return answers;
}

struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Bytes> messages;
};

struct DeltaCase {
    const char* name;
    const char* hello;
};

TEST(KelvoDeviceRendererDeltas, TheDevicesRendererGetsTheEnginesAnswersByteForByte) {
    const std::vector<Bytes> answers = engineAnswers(40);
    ASSERT_EQ(answers.size(), 80u);
    std::size_t layers = 0;
    for (const Bytes& answer : answers) {
        layers += kelvo::hopline::KNIsLayersAnswer(answer) ? 1 : 0;
    }
    ASSERT_EQ(layers, 40u);

    for (const DeltaCase& hello :
         {DeltaCase{"offered", R"({"name":"d","apiVersion":123,"rendererDeltas":1})"},
          DeltaCase{"not offered", R"({"name":"d","apiVersion":123})"}}) {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        const std::string helloText = hello.hello;
        kelvo::hopline::KNSocketChannel::Options editorOptions;
        editorOptions.peerTakesRendererDeltas =
            kelvo::hopline::KNHelloOffersRendererDeltas(Bytes(helloText.begin(), helloText.end()));
        auto editorSide = std::make_shared<kelvo::hopline::KNSocketChannel>(ends[0], editorOptions);
        auto deviceSide = std::make_shared<kelvo::hopline::KNSocketChannel>(
            ends[1], kelvo::hopline::KNSocketChannel::Options{});
        kelvo::dispatch::SerialQueue queue("test.device");
        Received received;
        {
            kelvo::hopline::KNRendererRelay relay(deviceSide, queue);
            relay.rendererEnd()->setRecieveHandler([&](const Bytes& bytes) {
                std::lock_guard lock(received.mutex);
                received.messages.push_back(bytes);
                received.changed.notify_all();
            });
            std::shared_ptr<kelvo::PeerTalkChannel> editor = kelvo::PeerTalkChannel::make(editorSide);
            deviceSide->start();
            editorSide->start();
            for (const Bytes& answer : answers) {
                editor->send(answer);
            }
            {
                std::unique_lock lock(received.mutex);
                ASSERT_TRUE(received.changed.wait_for(lock, 30s, [&] {
                    return received.messages.size() == answers.size();
                })) << hello.name;
            }
            for (std::size_t i = 0; i < answers.size(); ++i) {
                EXPECT_EQ(received.messages[i], answers[i]) << hello.name << ", message " << i;
            }
            const kelvo::PeerTalkChannel::Traffic traffic = editor->traffic();
            if (editorOptions.peerTakesRendererDeltas) {
                EXPECT_EQ(traffic.deltaMessages, layers);
                // The list scrolls every frame, yet most of each tree stays as it was.
                EXPECT_LT(traffic.deltaPayloadBytes * 3, traffic.deltaMessageBytes)
                    << traffic.deltaPayloadBytes << " of " << traffic.deltaMessageBytes;
            } else {
                EXPECT_EQ(traffic.deltaMessages, 0u);
                EXPECT_EQ(traffic.payloadBytes, traffic.messageBytes);
            }
            queue.sync([] {});
        }
        editorSide->close();
        deviceSide->close();
    }
}

} // namespace
