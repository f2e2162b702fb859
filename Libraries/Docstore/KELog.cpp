#include "Docstore/KELog.h"

#include <iostream>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

KELogSink& installedSink() {
    static KELogSink sink;
    return sink;
}

} // namespace

void KELog(std::string_view line) {
    std::lock_guard<std::mutex> guard(sinkLock());
    if (const KELogSink& sink = installedSink()) {
        sink(line);
        return;
    }
    std::string text(line);
    text += '\n';
    std::cerr << text << std::flush;
}

KELogSink KESetLogSink(KELogSink sink) {
    std::lock_guard<std::mutex> guard(sinkLock());
    return std::exchange(installedSink(), std::move(sink));
}
