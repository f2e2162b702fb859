#include "Outcome/KESystemLog.h"

#include <cstdio>
#include <syslog.h>

std::string KETerminalText(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        char escape[8];
        if ((byte < 0x20 || byte == 0x7f) && !(keepLineBreaks && (byte == '\n' || byte == '\t'))) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else if (byte == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
            out += escape;
            ++at;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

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
            // Lines echo paths and names from documents.
            const std::string text = KETerminalText(line, true);
            std::fprintf(stderr, "%s\n", text.c_str());
            std::fflush(stderr);
        },
        [](KELogLevel level, std::string_view line) {
            syslog(KESystemLogPriority(level), "%.*s", static_cast<int>(line.size()), line.data());
        }));
}
