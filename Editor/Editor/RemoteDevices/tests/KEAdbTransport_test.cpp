#include "RemoteDevices/KEAdbTransport.h"

#include "KELoopbackServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string block(const std::string& payload) {
    char length[5];
    std::snprintf(length, sizeof length, "%04zx", payload.size());
    return length + payload;
}

void sendText(int socket, const std::string& text) {
    ASSERT_EQ(::send(socket, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

std::string readRequest(int socket) {
    char length[5] = {};
    if (::recv(socket, length, 4, MSG_WAITALL) != 4) {
        return {};
    }
    const std::size_t count = std::stoul(length, nullptr, 16);
    std::string service(count, '\0');
    if (::recv(socket, service.data(), count, MSG_WAITALL) != static_cast<ssize_t>(count)) {
        return {};
    }
    return service;
}

TEST(KEAdbTransport, OnlyDevicesInTheDeviceStateAreReady) {
    struct Case {
        const char* name;
        const char* list;
        std::set<std::string> ready;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"two ready", "abc\tdevice\nxyz\tdevice\n", {"abc", "xyz"}},
        {"other states", "a\toffline\nb\tunauthorized\nc\tdevice\n", {"c"}},
        {"no tab", "garbage\n", {}},
        {"carriage return", "r\tdevice\r\n", {"r"}},
        {"control character in serial", "a\x01z\tdevice\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KEAdbTransport::readyDevices(c.list), c.ready);
    }
}

TEST(KEAdbTransport, FollowsTheServersDeviceListsAndReportsItsEnd) {
    KELoopbackServer server;
    std::thread adb([&] {
        const int client = server.accept();
        EXPECT_EQ(readRequest(client), "host:track-devices");
        sendText(client, "OKAY");
        sendText(client, block("one\tdevice\ntwo\toffline\n"));
        sendText(client, block("one\tdevice\ntwo\tdevice\n"));
        sendText(client, block("two\tdevice\n"));
        ::close(client);
    });
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    KEAdbTransport transport(server.port(), 60s);
    transport.start([&](const KEDeviceTransport::Event& event) {
        std::lock_guard lock(mutex);
        events.push_back((event.kind == KEDeviceTransport::Event::Kind::Attached ? "+" : "-") +
                         event.identifier);
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return events.size() == 4; }));
    }
    adb.join();
    transport.stop();
    EXPECT_EQ(events, (std::vector<std::string>{"+one", "+two", "-one", "-two"}));
}

TEST(KEAdbTransport, ConnectsThroughTheServerToTheDevicePort) {
    KELoopbackServer server;
    std::vector<std::string> requests;
    std::thread adb([&] {
        const int client = server.accept();
        requests.push_back(readRequest(client));
        sendText(client, "OKAY");
        requests.push_back(readRequest(client));
        sendText(client, "OKAY");
        sendText(client, "stream");
        ::close(client);
    });
    KEAdbTransport transport(server.port());
    KEResult<int> socket = transport.connect("serial-1", 2871);
    adb.join();
    ASSERT_TRUE(socket.ok()) << socket.error().message;
    char text[6];
    EXPECT_EQ(::recv(socket.value(), text, 6, MSG_WAITALL), 6);
    EXPECT_EQ(std::string(text, 6), "stream");
    ::close(socket.value());
    EXPECT_EQ(requests, (std::vector<std::string>{"host:transport:serial-1", "tcp:2871"}));
}

TEST(KEAdbTransport, ReportsTheServersRefusal) {
    KELoopbackServer server;
    std::thread adb([&] {
        const int client = server.accept();
        readRequest(client);
        sendText(client, "FAIL" + block("device 'x' not found"));
        ::close(client);
    });
    KEAdbTransport transport(server.port());
    KEResult<int> socket = transport.connect("x", 2871);
    adb.join();
    ASSERT_FALSE(socket.ok());
    EXPECT_NE(socket.error().message.find("device 'x' not found"), std::string::npos);
    EXPECT_FALSE(transport.connect("bad serial", 2871).ok());
}

} // namespace
