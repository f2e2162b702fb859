#include "Outcome/KELog.h"
#include "Outcome/KEFault.h"

#include <cstdio>
#include <utility>

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

KELogSink& currentSink() {
    static KELogSink sink;
    return sink;
}

KELogRoute& currentRoute() {
    static KELogRoute route;
    return route;
}

KEFaultHandler& currentFaultHandler() {
    static KEFaultHandler handler;
    return handler;
}

// Set while a KEExpectedFaults lives.
bool& faultsExpected() {
    static bool expected = false;
    return expected;
}

} // namespace

void KELog(std::string_view line) {
    KELog(KELogLevel::info, line);
}

void KELog(KELogLevel level, std::string_view line) {
    std::lock_guard lock(sinkMutex());
    if (const KELogSink& sink = currentSink()) {
        sink(line);
        return;
    }
    if (const KELogRoute& route = currentRoute()) {
        route(level, line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

void KELogFault(std::string_view line) {
    KEFaultHandler handler;
    {
        std::lock_guard lock(sinkMutex());
        if (!faultsExpected()) {
            handler = currentFaultHandler();
        }
    }
    KELog(KELogLevel::warning, line);
    if (handler) {
        handler(line);
    }
}

KEFaultHandler KESetFaultHandler(KEFaultHandler handler) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentFaultHandler(), std::move(handler));
}

KELogSink KESetLogSink(KELogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

KELogRoute KESetLogRoute(KELogRoute route) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentRoute(), std::move(route));
}

bool KEAssert(bool condition, std::string_view message) {
    if (!condition) {
        std::string line = "Assertion failed: ";
        line.append(message);
        KELog(KELogLevel::warning, line);
    }
    return condition;
}

KEExpectedFaults::KEExpectedFaults() {
    std::lock_guard lock(sinkMutex());
    previous_ = std::exchange(faultsExpected(), true);
}

KEExpectedFaults::~KEExpectedFaults() {
    std::lock_guard lock(sinkMutex());
    faultsExpected() = previous_;
}

KELogCapture::KELogCapture() {
    previous_ = KESetLogSink([this](std::string_view line) {
        {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        }
        logged_.notify_all();
    });
}

KELogCapture::~KELogCapture() {
    KESetLogSink(std::move(previous_));
}

std::vector<std::string> KELogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t KELogCapture::count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return countLocked(text);
}

void KELogCapture::waitForCount(std::string_view text, std::size_t count) const {
    std::unique_lock lock(mutex_);
    logged_.wait(lock, [&] { return countLocked(text) >= count; });
}

std::size_t KELogCapture::countLocked(std::string_view text) const {
    std::size_t found = 0;
    for (const std::string& line : lines_) {
        if (line.find(text) != std::string::npos) {
            ++found;
        }
    }
    return found;
}

void KELogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}
