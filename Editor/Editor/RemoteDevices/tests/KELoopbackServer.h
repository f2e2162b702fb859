// A listening socket on 127.0.0.1 at a port the system picks, for the tests' fake servers and peers.

#pragma once

#include "Dispatch/main_queue.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

class KELoopbackServer {
  public:
    KELoopbackServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(socket_, 8);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~KELoopbackServer() { ::close(socket_); }
    KELoopbackServer(const KELoopbackServer&) = delete;
    KELoopbackServer& operator=(const KELoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The next connection, or -1 when the listener was shut down.
    int accept() { return ::accept(socket_, nullptr, nullptr); }
    void shutdown() { ::shutdown(socket_, SHUT_RDWR); }

  private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

// Runs the main queue's work until `done` holds or `limit` passes; whether it held.
template <class Predicate>
bool KEDrainMainQueueUntil(Predicate done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        kelvo::dispatch::mainQueue().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
