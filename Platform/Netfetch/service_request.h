// Requests to the services the user configured for usage events and crash reports.
//
// Their addresses were checked when the configuration was read (https, or http on 127.0.0.1); a request to
// 127.0.0.1 is let through the local-address rule of FetchSession, and no other local address is.
// FireAndForget keeps each transfer going until it ends, whatever its outcome, which nobody reads;
// fetchAndWait blocks the calling thread (never the main thread) until the transfer's end.

#pragma once

#include "Netfetch/fetch_session.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::netfetch {

// True for an https address with a host (no user name or password, no spaces or control characters), and
// for an http address whose host is 127.0.0.1.
bool isServiceAddress(std::string_view address);

// A request for `url` that ends after `timeout`, redirects not followed.
FetchRequest serviceRequest(std::string url, std::chrono::milliseconds timeout);

class FireAndForget {
  public:
    // Transfers run on `session`, which outlives this object.
    explicit FireAndForget(FetchSession& session) : session_(session) {}
    // Cancels the transfers still running.
    ~FireAndForget() = default;
    FireAndForget(const FireAndForget&) = delete;
    FireAndForget& operator=(const FireAndForget&) = delete;

    // Any thread.
    void send(FetchRequest request);

  private:
    struct Running;

    FetchSession& session_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Running>> running_; // guarded by mutex_; finished ones go at the next send
};

// Runs the transfer and answers its outcome.
FetchResponse fetchAndWait(FetchSession& session, FetchRequest request);

} // namespace kelvo::netfetch
