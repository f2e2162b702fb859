// The program's log on Linux: every line goes to the system log (syslog(3), which reaches the user's
// journal where there is one), and the terminal gets warnings and errors only, or everything when the
// user asks for it (--verbose). Lines printed many times a second and dumps of internal state belong in
// the log, not in the terminal the program was started from.

#pragma once

#include "Outcome/KELog.h"

#include <functional>
#include <string_view>

struct KELogDestinations {
    bool terminal = false;
    bool systemLog = false;
    bool operator==(const KELogDestinations&) const = default;
};

// Where a line of this level goes.
KELogDestinations KELogDestinationsFor(KELogLevel level, bool verbose);

// The syslog(3) priority of a level.
int KESystemLogPriority(KELogLevel level);

// A route that writes each line where KELogDestinationsFor sends it, through the two writers.
using KELogWriter = std::function<void(KELogLevel level, std::string_view line)>;
KELogRoute KEMakeSystemLogRoute(bool verbose, KELogWriter terminal, KELogWriter systemLog);

// Opens the system log under `identifier` and installs the route with standard error and syslog(3) as its
// writers. Once, at the start of the program.
void KEStartSystemLog(const char* identifier, bool verbose);
