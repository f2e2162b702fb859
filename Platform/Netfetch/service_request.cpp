#include "Netfetch/service_request.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <string_view>
#include <utility>

namespace kelvo::netfetch {

namespace {

bool isLoopbackServiceUrl(std::string_view url) {
    constexpr std::string_view kLoopback = "http://127.0.0.1";
    return url.substr(0, kLoopback.size()) == kLoopback &&
           (url.size() == kLoopback.size() || url[kLoopback.size()] == ':' || url[kLoopback.size()] == '/');
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), prefix.begin(),
                      [](char a, char b) {
                          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
                      });
}

} // namespace

bool isServiceAddress(std::string_view address) {
    if (std::any_of(address.begin(), address.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f || c == '\\';
        })) {
        return false;
    }
    std::string_view rest;
    if (startsWithNoCase(address, "https://")) {
        rest = address.substr(8);
    } else if (startsWithNoCase(address, "http://")) {
        rest = address.substr(7);
        if (rest.substr(0, 9) != "127.0.0.1" || (rest.size() > 9 && rest[9] != ':' && rest[9] != '/')) {
            return false;
        }
    } else {
        return false;
    }
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::string_view host = authority.substr(0, authority.rfind(':'));
    return !host.empty() && authority.find('@') == std::string_view::npos;
}

FetchRequest serviceRequest(std::string url, std::chrono::milliseconds timeout) {
    FetchRequest request;
    if (isLoopbackServiceUrl(url)) {
        request.allowedLocalAddresses = {*AddressRange::parse("127.0.0.1")};
    }
    request.url = std::move(url);
    request.limits.connectTimeout = std::min(request.limits.connectTimeout, timeout);
    request.limits.totalTimeout = timeout;
    request.limits.maxBodyBytes = 1u << 20;
    request.limits.maxRedirects = 0;
    return request;
}

struct FireAndForget::Running {
    std::atomic<bool> finished{false};
    std::unique_ptr<FetchTask> task;
};

void FireAndForget::send(FetchRequest request) {
    auto running = std::make_shared<Running>();
    std::weak_ptr<Running> weak = running;
    const std::lock_guard lock(mutex_);
    std::erase_if(running_, [](const std::shared_ptr<Running>& item) { return item->finished.load(); });
    running->task = session_.start(std::move(request), [weak](FetchResponse) {
        if (const std::shared_ptr<Running> item = weak.lock()) {
            item->finished.store(true);
        }
    });
    running_.push_back(std::move(running));
}

FetchResponse fetchAndWait(FetchSession& session, FetchRequest request) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<FetchResponse> response;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::unique_ptr<FetchTask> task =
        session.start(std::move(request), [outcome](FetchResponse response) {
            const std::lock_guard lock(outcome->mutex);
            outcome->response = std::move(response);
            outcome->arrived.notify_all();
        });
    std::unique_lock lock(outcome->mutex);
    outcome->arrived.wait(lock, [&] { return outcome->response.has_value(); });
    return std::move(*outcome->response);
}

} // namespace kelvo::netfetch
