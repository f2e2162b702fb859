// FetchSession: loads the body at a web address off the calling thread, the stand-in for the platform's
// URL loading system (an ephemeral session: no cookies, no cache, no credentials).
//
// Addresses come from documents, so a transfer keeps to safe ground: http and https only, for the first
// request and every redirect; no user name or password in an address; redirects followed only up to a
// cap; no connection to a loopback, private, link-local or unspecified address unless the request lists
// it (address_policy.h); connection and total timeouts; a cap on the body's size; no proxy (the address
// check must see the host itself). A status outside 2xx is a failure ("HTTP 404").
//
// One worker thread per session, started by the first transfer, runs every transfer with libcurl, which
// is opened when the process first needs it (curl_library.h); when it cannot be, every transfer fails
// saying why. At most `maxTransfersAtOnce` run at once and the others wait their turn in order. The
// completion of each transfer runs once on that thread, unless the transfer was cancelled first:
// dropping the last handle of a transfer cancels it, and so does destroying the session, which waits
// for its thread.

#pragma once

#include "Netfetch/address_policy.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::netfetch {

struct FetchLimits {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{60'000}; // from the first request to the last byte, redirects included
    std::size_t maxBodyBytes = 64u << 20;
    int maxRedirects = 5;
};

// How far one request of a transfer has come. A total is 0 while unknown (no body to send, or an answer
// without "Content-Length"); a redirect's request starts again from 0.
struct FetchProgress {
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesToSend = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesToReceive = 0;
    bool operator==(const FetchProgress&) const = default;
};

// Runs on the session's thread in the midst of the transfer, so it must be quick and must not wait for
// a transfer of the same session.
using FetchProgressHandler = std::function<void(const FetchProgress&)>;

// One piece of a streamed POST body: `bytes`, then, when `file` is set, the first `fileBytes` bytes of that
// file, read while the transfer sends them.
struct FetchBodyPart {
    std::string bytes;
    std::filesystem::path file;
    std::uint64_t fileBytes = 0;
};

struct FetchRequest {
    std::string url;
    FetchLimits limits;
    // Local addresses this request may connect to all the same.
    std::vector<AddressRange> allowedLocalAddresses;
    // A POST of this body instead of a GET. A redirect is not followed with it: it ends the transfer.
    std::optional<std::string> postBody;
    // A POST whose body is these parts in order, read as they are sent, when `postBody` is unset: an
    // upload of large files holds only a buffer of them. Each file is opened when its turn comes; one
    // that cannot be opened, or ends before its `fileBytes`, ends the transfer with an error naming it
    // (the length announced cannot change any more). Redirects end it as they end a `postBody` POST.
    std::vector<FetchBodyPart> streamedPostBody;
    // Further request headers, each "Name: value".
    std::vector<std::string> headers;
    // Called whenever a count above changes, never after the transfer ends or is cancelled. Optional.
    FetchProgressHandler progress;
};

struct FetchResponse {
    std::string error;          // empty on success; else why the transfer failed, for the user
    long status = 0;            // the last answer's HTTP status; 0 when none arrived
    std::vector<std::uint8_t> body; // of a successful transfer
};

using FetchCompletion = std::function<void(FetchResponse)>;

// The address, when the text is a whole absolute URL (scheme, host, no spaces or other characters a URL
// cannot hold). Nothing says whether it may be loaded. Without libcurl the text is returned unchecked,
// so that the transfer started with it reports why it fails.
std::optional<std::string> parseAbsoluteUrl(const std::string& text);

namespace detail {
struct Transfer;
class SessionCore;
class CurlLibrary;
} // namespace detail

// The caller's hold on one transfer. Any thread.
class FetchTask {
  public:
    FetchTask(std::shared_ptr<detail::Transfer> transfer, std::weak_ptr<detail::SessionCore> core);
    // Cancels the transfer when it has not finished.
    ~FetchTask();
    FetchTask(const FetchTask&) = delete;
    FetchTask& operator=(const FetchTask&) = delete;

    // The completion will not run (unless it already runs); the connection is closed.
    void cancel();

  private:
    std::shared_ptr<detail::Transfer> transfer_;
    std::weak_ptr<detail::SessionCore> core_;
};

class FetchSession {
  public:
    explicit FetchSession(std::size_t maxTransfersAtOnce = 8);
    // Runs transfers on `curl` (which outlives the session) instead of the process's libcurl.
    FetchSession(std::size_t maxTransfersAtOnce, detail::CurlLibrary& curl);
    // Cancels every transfer and waits for the worker thread.
    ~FetchSession();
    FetchSession(const FetchSession&) = delete;
    FetchSession& operator=(const FetchSession&) = delete;

    // Queues the transfer; `completion` runs later on the session's thread with its outcome, also when
    // the address is refused at once. Keep the task for as long as the outcome is wanted.
    [[nodiscard]] std::unique_ptr<FetchTask> start(FetchRequest request, FetchCompletion completion);

    // Transfers started and neither finished nor cancelled, waiting ones included.
    std::size_t transfersInProgress() const;

  private:
    std::shared_ptr<detail::SessionCore> core_;
};

} // namespace kelvo::netfetch
