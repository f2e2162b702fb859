#include "Base/log_sink.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kelvo::engine {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

// Held by shared_ptr so a line being written keeps its sink alive while another thread swaps it.
std::shared_ptr<const LogSink>& installedSink() {
    static std::shared_ptr<const LogSink> sink;
    return sink;
}

void writeToStandardOutput(std::string_view line, bool terminated) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    if (terminated) {
        text.push_back('\n');
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void log(std::string_view line, bool terminated) {
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = installedSink();
    }
    if (sink) {
        (*sink)(line);
    } else {
        writeToStandardOutput(line, terminated);
    }
}

} // namespace

void logLine(std::string_view line) {
    log(line, true);
}

void logUnterminatedLine(std::string_view text) {
    log(text, false);
}

LogSink setLogSink(LogSink sink) {
    auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    std::shared_ptr<const LogSink> previous;
    {
        std::lock_guard lock(sinkMutex());
        previous = std::exchange(installedSink(), std::move(next));
    }
    return previous ? *previous : LogSink{};
}

} // namespace kelvo::engine
