#include "Outcome/KESystemLog.h"

#include <cstdio>
#include <syslog.h>

KELogDestinations KELogDestinationsFor(KELogLevel level, bool verbose) {
    return KELogDestinations{.terminal = verbose || level != KELogLevel::info, .systemLog = true};
}

int KESystemLogPriority(KELogLevel level) {
    switch (level) {
    case KELogLevel::warning:
        return LOG_WARNING;
    case KELogLevel::error:
        return LOG_ERR;
    case KELogLevel::info:
        break;
    }
    return LOG_INFO;
}

KELogRoute KEMakeSystemLogRoute(bool verbose, KELogWriter terminal, KELogWriter systemLog) {
    return [verbose, terminal = std::move(terminal), systemLog = std::move(systemLog)](KELogLevel level,
                                                                                     std::string_view line) {
        const KELogDestinations destinations = KELogDestinationsFor(level, verbose);
        if (destinations.systemLog && systemLog) {
            systemLog(level, line);
        }
        if (destinations.terminal && terminal) {
            terminal(level, line);
        }
    };
}

void KEStartSystemLog(const char* identifier, bool verbose) {
    // The identifier must outlive the log: callers pass a literal.
    openlog(identifier, LOG_PID, LOG_USER);
    KESetLogRoute(KEMakeSystemLogRoute(
        verbose,
        [](KELogLevel, std::string_view line) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(stderr);
        },
        [](KELogLevel level, std::string_view line) {
            syslog(KESystemLogPriority(level), "%.*s", static_cast<int>(line.size()), line.data());
        }));
}
