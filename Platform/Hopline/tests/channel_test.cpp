#include "Hopline/channel.h"
#include "Hopline/peer_talk_channel.h"
#include "Hopline/remote_device_protocol.h"

#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kelvo::hopline::KNEncodeFrame;
using kelvo::hopline::KNFrame;
using kelvo::hopline::KNSocketChannel;

using Bytes = std::vector<std::uint8_t>;

// Collects what a channel hands out, for a test to wait on. A test declares it before the queue that
// delivers to it: the queue, gone first, then runs nothing on an inbox that is gone (a channel's close
// reaches the queue as the channels are destroyed).
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<KNFrame> frames;
    int closes = 0;

    void add(const KNFrame& frame) {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
        changed.notify_all();
    }
    void closed() {
        std::lock_guard lock(mutex);
        ++closes;
        changed.notify_all();
    }
    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, predicate);
    }
};

struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
};

void writeRaw(int socket, const Bytes& bytes) {
    ASSERT_EQ(::write(socket, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(KNSocketChannel, CarriesFramesBothWaysAndReportsTheCloseOnce) {
    SocketPair pair;
    Inbox left;
    Inbox right;
    kelvo::dispatch::SerialQueue queue("test.channel");
    KNSocketChannel a(pair.ends[0], {});
    KNSocketChannel b(pair.ends[1], {});
    a.setFrameHandler(7, &queue, [&](const KNFrame& frame) { left.add(frame); });
    b.setFrameHandler(7, &queue, [&](const KNFrame& frame) { right.add(frame); });
    a.setCloseHandler(&left, &queue, [&] { left.closed(); });
    b.setCloseHandler(&right, &queue, [&] { right.closed(); });
    a.start();
    b.start();
    a.sendFrame(7, 1, Bytes{1, 2, 3});
    a.sendFrame(8, 2, Bytes{9}); // nobody handles type 8
    b.sendFrame(7, 3, Bytes(200000, 4));
    ASSERT_TRUE(right.waitFor([&] { return right.frames.size() == 1; }));
    ASSERT_TRUE(left.waitFor([&] { return left.frames.size() == 1; }));
    EXPECT_EQ(right.frames[0].tag, 1u);
    EXPECT_EQ(right.frames[0].payload, (Bytes{1, 2, 3}));
    EXPECT_EQ(left.frames[0].payload.size(), 200000u);

    a.close();
    EXPECT_FALSE(a.isOpen());
    ASSERT_TRUE(right.waitFor([&] { return right.closes == 1; }));
    ASSERT_TRUE(left.waitFor([&] { return left.closes == 1; }));
    EXPECT_FALSE(b.isOpen());
    a.close();
    queue.sync([] {});
    EXPECT_EQ(left.closes, 1);
}

TEST(KNSocketChannel, DropsAPeerThatSendsAnOversizedFrame) {
    SocketPair pair;
    Inbox inbox;
    kelvo::dispatch::SerialQueue queue("test.channel");
    KNSocketChannel::Options options;
    options.maxPayload = 100;
    KNSocketChannel channel(pair.ends[0], options);
    channel.setFrameHandler(7, &queue, [&](const KNFrame& frame) { inbox.add(frame); });
    channel.setCloseHandler(&inbox, &queue, [&] { inbox.closed(); });
    channel.start();
    writeRaw(pair.ends[1], KNEncodeFrame(7, 0, Bytes(101, 0)));
    ASSERT_TRUE(inbox.waitFor([&] { return inbox.closes == 1; }));
    EXPECT_TRUE(inbox.frames.empty());
    ::close(pair.ends[1]);
}

TEST(KNSocketChannel, DropsAPeerThatStopsMidFrame) {
    SocketPair pair;
    Inbox inbox;
    kelvo::dispatch::SerialQueue queue("test.channel");
    KNSocketChannel channel(pair.ends[0], {});
    channel.setCloseHandler(&inbox, &queue, [&] { inbox.closed(); });
    channel.start();
    const Bytes frame = KNEncodeFrame(7, 0, Bytes(50, 1));
    writeRaw(pair.ends[1], Bytes(frame.begin(), frame.begin() + 20));
    ::close(pair.ends[1]);
    ASSERT_TRUE(inbox.waitFor([&] { return inbox.closes == 1; }));
}

TEST(KNSocketChannel, DropsAPeerThatStopsAnswering) {
    SocketPair pair;
    Inbox inbox;
    kelvo::dispatch::SerialQueue queue("test.channel");
    KNSocketChannel::Options options;
    options.idleTimeout = 200ms;
    options.pingInterval = 50ms;
    KNSocketChannel channel(pair.ends[0], options);
    channel.setCloseHandler(&inbox, &queue, [&] { inbox.closed(); });
    channel.start();
    // The other end stays open but says nothing (it does not even read the pings).
    ASSERT_TRUE(inbox.waitFor([&] { return inbox.closes == 1; }));
    EXPECT_FALSE(channel.isOpen());
    ::close(pair.ends[1]);
}

TEST(KNSocketChannel, PingsKeepAQuietButLivePeerConnected) {
    SocketPair pair;
    Inbox inbox;
    kelvo::dispatch::SerialQueue queue("test.channel");
    KNSocketChannel::Options options;
    options.idleTimeout = 1000ms;
    options.pingInterval = 50ms;
    KNSocketChannel a(pair.ends[0], options);
    KNSocketChannel b(pair.ends[1], options);
    a.setCloseHandler(&inbox, &queue, [&] { inbox.closed(); });
    a.start();
    b.start();
    // Far longer than the timeout, with pings twenty times within it.
    std::this_thread::sleep_for(3000ms);
    EXPECT_TRUE(a.isOpen());
    EXPECT_TRUE(b.isOpen());
    queue.sync([] {});
    EXPECT_EQ(inbox.closes, 0);
}

TEST(KNReadOneFrame, ReadsTheHelloAndLeavesWhatFollows) {
    SocketPair pair;
    const Bytes hello = KNEncodeFrame(kelvo::hopline::KNFrameTypeDeviceHello, 0, Bytes{'{', '}'});
    const Bytes next = KNEncodeFrame(7, 0, Bytes{5});
    Bytes both = hello;
    both.insert(both.end(), next.begin(), next.end());
    writeRaw(pair.ends[1], both);
    auto frame = kelvo::hopline::KNReadOneFrame(pair.ends[0], 1024, 1s);
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value().type, kelvo::hopline::KNFrameTypeDeviceHello);
    auto second = kelvo::hopline::KNReadOneFrame(pair.ends[0], 1024, 1s);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value().payload, Bytes{5});
    ::close(pair.ends[0]);
    ::close(pair.ends[1]);
}

TEST(KNReadOneFrame, RefusesOversizedSilentAndTruncatedPeers) {
    {
        SocketPair pair;
        writeRaw(pair.ends[1], KNEncodeFrame(100, 0, Bytes(2000, 1)));
        EXPECT_FALSE(kelvo::hopline::KNReadOneFrame(pair.ends[0], 1024, 1s).ok());
        ::close(pair.ends[0]);
        ::close(pair.ends[1]);
    }
    {
        SocketPair pair;
        EXPECT_FALSE(kelvo::hopline::KNReadOneFrame(pair.ends[0], 1024, 100ms).ok());
        ::close(pair.ends[0]);
        ::close(pair.ends[1]);
    }
    {
        SocketPair pair;
        const Bytes frame = KNEncodeFrame(100, 0, Bytes(20, 1));
        writeRaw(pair.ends[1], Bytes(frame.begin(), frame.begin() + 15));
        ::close(pair.ends[1]);
        EXPECT_FALSE(kelvo::hopline::KNReadOneFrame(pair.ends[0], 1024, 1s).ok());
        ::close(pair.ends[0]);
    }
}

TEST(PeerTalkChannel, MessagesAreRendererFramesAndTheCloseIsADisconnection) {
    SocketPair pair;
    Inbox atDevice;
    Inbox atEditor;
    kelvo::dispatch::SerialQueue queue("test.engine");
    auto deviceSide = std::make_shared<KNSocketChannel>(pair.ends[0], KNSocketChannel::Options{});
    auto editorSide = std::make_shared<KNSocketChannel>(pair.ends[1], KNSocketChannel::Options{});
    deviceSide->setFrameHandler(kelvo::hopline::KNFrameTypeRendererMessage, &queue,
                                [&](const KNFrame& frame) { atDevice.add(frame); });
    std::shared_ptr<kelvo::PeerTalkChannel> renderer = kelvo::PeerTalkChannel::make(editorSide);
    renderer->setCallbackQueue(&queue);
    renderer->setRecieveHandler([&](const Bytes& bytes) { atEditor.add(KNFrame{0, 0, bytes}); });
    renderer->setDisconnectionHandler([&] { atEditor.closed(); });
    deviceSide->start();
    editorSide->start();

    renderer->send(Bytes{1, 2});
    deviceSide->sendFrame(kelvo::hopline::KNFrameTypeRendererMessage, 0, Bytes{3});
    ASSERT_TRUE(atDevice.waitFor([&] { return atDevice.frames.size() == 1; }));
    EXPECT_EQ(atDevice.frames[0].payload, (Bytes{1, 2}));
    ASSERT_TRUE(atEditor.waitFor([&] { return atEditor.frames.size() == 1; }));
    EXPECT_EQ(atEditor.frames[0].payload, Bytes{3});

    deviceSide->close();
    ASSERT_TRUE(atEditor.waitFor([&] { return atEditor.closes == 1; }));
}

} // namespace
