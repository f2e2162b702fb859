#include "fault_watch.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"

#include <array>
#include <cstdio>
#include <utility>

namespace kelvo::testing {

namespace {

// The engine bridge's line for a request whose answer never came, and the undo manager's for a group it
// closed itself after a minute.
constexpr std::array<std::string_view, 2> kBrokenPathTexts = {
    "did not come within",
    "Undo group was open for over",
};

} // namespace

FaultReport reportFaults(FaultReport report) {
    return KESetFaultHandler(std::move(report));
}

FaultReport reportFaultsAndBrokenPaths(FaultReport report) {
    FaultReport replaced = reportFaults(report);
    if (!report) {
        KESetLogRoute({});
        return replaced;
    }
    KESetLogRoute([report = std::move(report)](KELogLevel, std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stderr);
        if (isBrokenPathLine(line)) {
            report(line);
        }
    });
    return replaced;
}

bool isBrokenPathLine(std::string_view line) {
    for (const std::string_view text : kBrokenPathTexts) {
        if (line.find(text) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace kelvo::testing
