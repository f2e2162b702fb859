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

} // namespace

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
    const std::unique_ptr<FetchTask> task = session.start(std::move(request), [outcome](FetchResponse response) {
        const std::lock_guard lock(outcome->mutex);
        outcome->response = std::move(response);
        outcome->arrived.notify_all();
    });
    std::unique_lock lock(outcome->mutex);
    outcome->arrived.wait(lock, [&] { return outcome->response.has_value(); });
    return std::move(*outcome->response);
}

} // namespace kelvo::netfetch
