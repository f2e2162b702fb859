#include "RemoteDevices/KEAdbTransport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kMaxSerialLength = 200;

KEError adbError(const std::string& message) {
    return KEError{"com.orvanta.kelvo.adb", 1, message, {}};
}

KEResult<void> sendAll(int socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return KEPosixError(errno, "Could not talk to the adb server");
        }
        done += static_cast<std::size_t>(sent);
    }
    return {};
}

KEResult<std::string> readExactly(int socket, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::recv(socket, bytes.data() + done, count - done, 0);
        if (got == 0) {
            return adbError("The adb server closed the connection");
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return KEPosixError(errno, "Could not read from the adb server");
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// A block of the server: four hex digits of length, then that many bytes.
KEResult<std::string> readBlock(int socket) {
    KEResult<std::string> length = readExactly(socket, 4);
    if (!length) {
        return length.error();
    }
    unsigned count = 0;
    const std::string& digits = length.value();
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, count, 16);
    if (error != std::errc() || end != digits.data() + 4) {
        return adbError("The adb server sent a malformed length");
    }
    return readExactly(socket, count);
}

KEResult<void> request(int socket, const std::string& service) {
    char length[5];
    std::snprintf(length, sizeof length, "%04zx", service.size());
    if (KEResult<void> sent = sendAll(socket, length + service); !sent) {
        return sent;
    }
    KEResult<std::string> status = readExactly(socket, 4);
    if (!status) {
        return status.error();
    }
    if (status.value() == "OKAY") {
        return {};
    }
    if (status.value() == "FAIL") {
        KEResult<std::string> message = readBlock(socket);
        return adbError("The adb server refused " + service + ": " +
                        (message ? message.value() : "no reason"));
    }
    return adbError("The adb server answered neither OKAY nor FAIL");
}

bool isPlainSerial(std::string_view serial) {
    return !serial.empty() && serial.size() <= kMaxSerialLength &&
           std::all_of(serial.begin(), serial.end(), [](char c) { return c > ' ' && c != 0x7F; });
}

} // namespace

KEAdbTransport::~KEAdbTransport() {
    stop();
}

std::set<std::string> KEAdbTransport::readyDevices(std::string_view list) {
    std::set<std::string> ready;
    while (!list.empty()) {
        const std::size_t newline = list.find('\n');
        const std::string_view line = list.substr(0, newline);
        list = newline == std::string_view::npos ? std::string_view() : list.substr(newline + 1);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        const std::string_view serial = line.substr(0, tab);
        std::string_view state = line.substr(tab + 1);
        if (!state.empty() && state.back() == '\r') {
            state.remove_suffix(1);
        }
        if (state == "device" && isPlainSerial(serial)) {
            ready.emplace(serial);
        }
    }
    return ready;
}

void KEAdbTransport::start(EventHandler handler) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        return;
    }
    handler_ = std::move(handler);
    stopping_ = false;
    thread_ = std::thread([this] { track(); });
}

void KEAdbTransport::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (trackingSocket_ >= 0) {
            ::shutdown(trackingSocket_, SHUT_RDWR);
        }
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
}

void KEAdbTransport::report(const std::set<std::string>& now) {
    std::vector<Event> events;
    EventHandler handler;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& serial : attached_) {
            if (!now.contains(serial)) {
                events.push_back(Event{Event::Kind::Detached, serial, {}});
            }
        }
        for (const std::string& serial : now) {
            if (!attached_.contains(serial)) {
                events.push_back(Event{Event::Kind::Attached, serial, "Android device " + serial});
            }
        }
        attached_ = now;
        handler = handler_;
    }
    if (handler) {
        for (const Event& event : events) {
            handler(event);
        }
    }
}

void KEAdbTransport::track() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        KEResult<int> socket = KEConnectToLoopback(serverPort_);
        if (socket) {
            bool tracking = false;
            {
                std::lock_guard lock(mutex_);
                tracking = !stopping_;
                trackingSocket_ = tracking ? socket.value() : -1;
            }
            if (tracking && request(socket.value(), "host:track-devices")) {
                for (;;) {
                    KEResult<std::string> list = readBlock(socket.value());
                    if (!list) {
                        break;
                    }
                    report(readyDevices(list.value()));
                }
            }
            {
                std::lock_guard lock(mutex_);
                trackingSocket_ = -1;
            }
            ::close(socket.value());
            // The server went away, and its devices with it.
            report({});
        }
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, retry_, [this] { return stopping_; });
    }
}

KEResult<int> KEAdbTransport::connect(const std::string& identifier, std::uint32_t port) {
    if (!isPlainSerial(identifier)) {
        return adbError("Not a device serial number");
    }
    KEResult<int> socket = KEConnectToLoopback(serverPort_);
    if (!socket) {
        return socket;
    }
    KEResult<void> done = request(socket.value(), "host:transport:" + identifier);
    if (done) {
        done = request(socket.value(), "tcp:" + std::to_string(port));
    }
    if (!done) {
        ::close(socket.value());
        return done.error();
    }
    return socket;
}
