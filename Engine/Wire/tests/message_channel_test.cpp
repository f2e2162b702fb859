#include "Wire/message_channel.h"

#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelvo::BasicMessageChannel;
using kelvo::dispatch::SerialQueue;
using Bytes = kelvo::IMessageChannel::Bytes;

struct Link {
    std::shared_ptr<BasicMessageChannel> a = std::make_shared<BasicMessageChannel>();
    std::shared_ptr<BasicMessageChannel> b = std::make_shared<BasicMessageChannel>();
    std::vector<Bytes> receivedByA;
    std::vector<Bytes> receivedByB;

    Link() {
        a->setRecieveHandler([this](const Bytes& bytes) { receivedByA.push_back(bytes); });
        b->setRecieveHandler([this](const Bytes& bytes) { receivedByB.push_back(bytes); });
    }
    ~Link() {
        a->disconnect();
        b->disconnect();
    }
};

TEST(BasicMessageChannel, WithoutPeerSendsAreDropped) {
    Link link;
    link.a->send({1, 2, 3});
    link.a->connect(link.b);
    link.a->disconnect();
    link.a->send({4});
    EXPECT_TRUE(link.receivedByB.empty());
}

TEST(BasicMessageChannel, ConnectIsOneDirectional) {
    Link link;
    link.a->connect(link.b);
    link.a->send({1, 2});
    link.b->send({3});
    EXPECT_EQ(link.receivedByB, (std::vector<Bytes>{{1, 2}}));
    EXPECT_TRUE(link.receivedByA.empty());
}

TEST(BasicMessageChannel, PeerWithoutHandlerDropsTheMessage) {
    Link link;
    link.a->connect(link.b);
    link.b->setRecieveHandler(nullptr);
    link.a->send({1});
    EXPECT_TRUE(link.receivedByB.empty());
}

TEST(BasicMessageChannel, EmptyMessageIsDeliveredAsEmpty) {
    Link link;
    link.a->connect(link.b);
    link.a->send({});
    ASSERT_EQ(link.receivedByB.size(), 1u);
    EXPECT_TRUE(link.receivedByB[0].empty());
}

TEST(BasicMessageChannel, ConnectingAndDisconnectingCallNoHandler) {
    Link link;
    int calls = 0;
    for (const auto& end : {link.a, link.b}) {
        end->setConnectionHandler([&calls] { ++calls; });
        end->setDisconnectionHandler([&calls] { ++calls; });
    }
    link.a->connect(link.b);
    link.b->connect(link.a);
    link.a->disconnect();
    link.b->disconnect();
    EXPECT_EQ(calls, 0);
}

TEST(BasicMessageChannel, WithoutCallbackQueueTheHandlerRunsInsideSend) {
    Link link;
    link.a->connect(link.b);
    bool returned = false;
    bool ranBeforeReturn = false;
    link.b->setRecieveHandler([&](const Bytes&) { ranBeforeReturn = !returned; });
    link.a->send({7});
    returned = true;
    EXPECT_TRUE(ranBeforeReturn);
}

// A handler may replace or clear itself while it runs (a reply handler that has what it waited for): the
// rest of its run still has what it holds, and later messages go to the new handler.
TEST(BasicMessageChannel, AHandlerThatReplacesItselfFinishesItsRun) {
    Link link;
    link.a->connect(link.b);
    std::vector<std::string> seen;
    const auto replaceWith = [&](BasicMessageChannel::ReceiveHandler next) {
        const std::string name(64, 'x'); // held by the running handler, beyond any small-object buffer
        link.b->setRecieveHandler([&seen, &link, name, next](const Bytes&) {
            link.b->setRecieveHandler(next);
            seen.push_back(name);
        });
    };
    replaceWith([&seen](const Bytes&) { seen.push_back("second"); });
    link.a->send({1});
    link.a->send({2});
    replaceWith(nullptr);
    link.a->send({3});
    link.a->send({4});
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(64, 'x'), "second", std::string(64, 'x')}));
}

TEST(BasicMessageChannel, SynchronousHandlerExceptionReachesTheSender) {
    Link link;
    link.a->connect(link.b);
    link.b->setRecieveHandler([](const Bytes&) { throw std::runtime_error("refused"); });
    EXPECT_THROW(link.a->send({1}), std::runtime_error);
}

TEST(BasicMessageChannel, WithCallbackQueueDeliveryRunsAfterTheCurrentWorkItem) {
    SerialQueue queue("test.engine");
    Link link;
    link.a->connect(link.b);
    link.a->setCallbackQueue(&queue);
    std::vector<std::string> events;
    link.b->setRecieveHandler(
        [&](const Bytes&) { events.push_back(queue.isCurrent() ? "delivered on queue" : "off"); });
    queue.sync([&] {
        link.a->send({1});
        events.push_back("send returned");
    });
    queue.sync([] {});
    EXPECT_EQ(events, (std::vector<std::string>{"send returned", "delivered on queue"}));
}

TEST(BasicMessageChannel, TheSendersQueueDecidesNotTheReceivers) {
    SerialQueue queue("test.receiver");
    Link link;
    link.a->connect(link.b);
    link.b->setCallbackQueue(&queue); // the receiver's queue plays no part in a's sends
    bool onQueue = true;
    link.b->setRecieveHandler([&](const Bytes&) { onQueue = queue.isCurrent(); });
    link.a->send({1});
    EXPECT_FALSE(onQueue);
}

TEST(BasicMessageChannel, AsynchronousDeliveryUsesTheHandlerSetAtSend) {
    SerialQueue queue("test.handler");
    Link link;
    link.a->connect(link.b);
    link.a->setCallbackQueue(&queue);
    std::vector<std::string> events;
    queue.sync([&] {
        link.b->setRecieveHandler([&](const Bytes&) { events.push_back("first"); });
        link.a->send({1});
        link.b->setRecieveHandler([&](const Bytes&) { events.push_back("second"); });
        link.a->send({2});
    });
    queue.sync([] {});
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second"}));
}

TEST(BasicMessageChannel, AsynchronousDeliveryOutlivesTheSendingEnd) {
    SerialQueue queue("test.lifetime");
    auto receiver = std::make_shared<BasicMessageChannel>();
    std::vector<Bytes> received;
    receiver->setRecieveHandler([&](const Bytes& bytes) { received.push_back(bytes); });
    queue.sync([&] {
        auto sender = std::make_shared<BasicMessageChannel>();
        sender->connect(receiver);
        sender->setCallbackQueue(&queue);
        Bytes message{9, 8, 7};
        sender->send(message);
        message.clear(); // the delivery holds its own copy
        sender->disconnect();
    });
    queue.sync([] {});
    EXPECT_EQ(received, (std::vector<Bytes>{{9, 8, 7}}));
}

TEST(BasicMessageChannel, ThrowingHandlerOnQueueIsReportedAndTheQueueGoesOn) {
    SerialQueue queue("test.throwing");
    Link link;
    link.a->connect(link.b);
    link.a->setCallbackQueue(&queue);
    link.b->setRecieveHandler([](const Bytes& bytes) {
        if (bytes.front() == 1) {
            throw std::runtime_error("cannot decode");
        }
    });
    testing::internal::CaptureStdout();
    link.a->send({1});
    bool later = false;
    queue.sync([&] { later = true; });
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(later);
    EXPECT_EQ(output, "Message receive handler failed: cannot decode\n");
}

} // namespace

// An attachment reaches only a receiver that takes attachments, the same object, on the sender's queue as
// the bytes do; any other receiver gets the bytes alone, and the sender can tell which it is sending to.
TEST(BasicMessageChannel, AnAttachmentReachesOnlyAReceiverThatTakesIt) {
    SerialQueue queue("test.attachments");
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "on a queue" : "inside send");
        Link link;
        link.a->connect(link.b);
        link.a->setCallbackQueue(queued ? &queue : nullptr);
        const auto object = std::make_shared<const int>(7);
        EXPECT_FALSE(link.a->peerTakesAttachments());
        link.a->sendWithAttachment({1}, object);
        queue.sync([] {});
        EXPECT_EQ(link.receivedByB, (std::vector<Bytes>{{1}}));

        std::vector<std::pair<Bytes, const void*>> attached;
        link.b->setAttachmentReceiveHandler(
            [&](const Bytes& bytes, const kelvo::IMessageChannel::Attachment& with) {
                attached.emplace_back(bytes, with.get());
            });
        EXPECT_TRUE(link.a->peerTakesAttachments());
        link.a->sendWithAttachment({2}, object);
        link.a->send({3});
        queue.sync([] {});
        EXPECT_EQ(attached, (std::vector<std::pair<Bytes, const void*>>{{{2}, object.get()}}));
        EXPECT_EQ(link.receivedByB, (std::vector<Bytes>{{1}, {3}}));

        link.b->setAttachmentReceiveHandler(nullptr);
        EXPECT_FALSE(link.a->peerTakesAttachments());
        link.a->disconnect();
        EXPECT_FALSE(link.a->peerTakesAttachments());
    }
}
