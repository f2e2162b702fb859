// LocalHttpServer: a small HTTP/1.1 server for tests, listening only on 127.0.0.1 on a port the system
// picks, started and stopped by the test itself.
//
// Each connection is served on a thread of its own: one request (its head and a body of the length that
// "Content-Length" gives, which the server keeps for the test in requestsReceived()), one answer from the
// test's handler, then the connection closes. An answer may wait
// before it is sent; while it waits the server notices a client that hangs up, and counts it. The
// destructor stops listening, wakes waiting answers and joins every thread.

#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvo::testing {

class LocalHttpServer {
  public:
    struct Answer {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::chrono::milliseconds delay{0}; // waited before anything is sent
    };
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers; // names in lower case
        std::string body;

        // The value of the header `name` (lower case), or empty.
        std::string header(const std::string& name) const {
            for (const auto& [key, value] : headers) {
                if (key == name) {
                    return value;
                }
            }
            return {};
        }
    };
    using Handler = std::function<Answer(const std::string& path)>;
    using RequestHandler = std::function<Answer(const Request& request)>;

    explicit LocalHttpServer(Handler handler)
        : LocalHttpServer(RequestHandler(
              [handler = std::move(handler)](const Request& request) { return handler(request.target); })) {}

    explicit LocalHttpServer(RequestHandler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the test server cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LocalHttpServer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> connections;
        {
            const std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (std::thread& connection : connections) {
            connection.join();
        }
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by the path.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    int requests() const { return requests_.load(); }
    // Every whole request received so far, in the order they arrived.
    std::vector<Request> requestsReceived() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    // The most answers that were being prepared at the same time.
    int mostAtOnce() const { return mostAtOnce_.load(); }
    // Clients that hung up while their answer waited.
    int hangUps() const { return hangUps_.load(); }

  private:
    void acceptLoop() {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
            }
            pollfd listening{listener_, POLLIN, 0};
            if (::poll(&listening, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            const std::lock_guard lock(mutex_);
            connections_.emplace_back([this, client] { serve(client); });
        }
    }

    // The request, or nothing (an empty target) when no whole head, or not the whole body, arrived.
    static Request readRequest(int client) {
        std::string data;
        char buffer[4096];
        const auto receive = [&] {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0) {
                return false;
            }
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return false;
            }
            data.append(buffer, static_cast<std::size_t>(got));
            return true;
        };
        while (data.find("\r\n\r\n") == std::string::npos && data.size() < 65536) {
            if (!receive()) {
                return {};
            }
        }
        const std::size_t headEnd = data.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return {};
        }
        Request request;
        const std::string head = data.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t first = requestLine.find(' ');
        const std::size_t second = first == std::string::npos ? first : requestLine.find(' ', first + 1);
        if (second == std::string::npos) {
            return {};
        }
        request.method = requestLine.substr(0, first);
        request.target = requestLine.substr(first + 1, second - first - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line =
                head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
            request.headers.emplace_back(name,
                                         valueStart == std::string::npos ? "" : line.substr(valueStart));
        }
        const std::size_t length = std::strtoull(request.header("content-length").c_str(), nullptr, 10);
        data.erase(0, headEnd + 4);
        while (data.size() < length && length <= (64u << 20)) {
            if (!receive()) {
                return {};
            }
        }
        request.body = data.substr(0, length);
        return request;
    }

    // Waits up to `delay`; false when the client hung up or the server stops meanwhile.
    bool wait(int client, std::chrono::milliseconds delay) {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return stopping_; })) {
                    return false;
                }
            }
            pollfd peer{client, POLLIN | POLLRDHUP, 0};
            char probe = 0;
            if (::poll(&peer, 1, 0) > 0 && ::recv(client, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                ++hangUps_;
                return false;
            }
        }
        return true;
    }

    void serve(int client) {
        const Request request = readRequest(client);
        if (!request.target.empty()) {
            {
                const std::lock_guard lock(mutex_);
                received_.push_back(request);
            }
            ++requests_;
            const int atOnce = ++preparing_;
            int most = mostAtOnce_.load();
            while (atOnce > most && !mostAtOnce_.compare_exchange_weak(most, atOnce)) {
            }
            const Answer answer = handler_(request);
            if (wait(client, answer.delay)) {
                std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " Status\r\n";
                for (const auto& [name, value] : answer.headers) {
                    out += name + ": " + value + "\r\n";
                }
                out +=
                    "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
                out += answer.body;
                std::size_t sent = 0;
                while (sent < out.size()) {
                    const ssize_t wrote = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                    if (wrote <= 0) {
                        break;
                    }
                    sent += static_cast<std::size_t>(wrote);
                }
            }
            --preparing_;
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }

    RequestHandler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Request> received_;        // guarded by mutex_
    bool stopping_ = false;                // guarded by mutex_
    std::vector<std::thread> connections_; // guarded by mutex_
    std::atomic<int> requests_{0};
    std::atomic<int> preparing_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<int> hangUps_{0};
};

} // namespace kelvo::testing
