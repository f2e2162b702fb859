// The program's log on Linux: every line goes to the system log (syslog(3), which reaches the user's
// journal where there is one), and the terminal gets warnings and errors only, or everything when the
// user asks for it (--verbose). Lines printed many times a second and dumps of internal state belong in
// the log, not in the terminal the program was started from.

#pragma once

#include "Outcome/KELog.h"

#include <functional>
#include <string>
#include <string_view>

struct KELogDestinations {
    bool terminal = false;
    bool systemLog = false;
    bool operator==(const KELogDestinations&) const = default;
};

// `text` as it may be echoed to a terminal: each C0 control character and DEL written as \xNN and each C1
// control character (U+0080 to U+009F, in UTF-8) as \u00NN, so that a file name cannot move the cursor,
// recolour or retitle the terminal; line breaks and tabs are kept when asked for (lines of the log), and
// everything else, invalid UTF-8 included, stays as it is.
std::string KETerminalText(std::string_view text, bool keepLineBreaks = false);

// Where a line of this level goes.
KELogDestinations KELogDestinationsFor(KELogLevel level, bool verbose);

// The syslog(3) priority of a level.
int KESystemLogPriority(KELogLevel level);

// A route that writes each line where KELogDestinationsFor sends it, through the two writers.
using KELogWriter = std::function<void(KELogLevel level, std::string_view line)>;
KELogRoute KEMakeSystemLogRoute(bool verbose, KELogWriter terminal, KELogWriter systemLog);

// Opens the system log under `identifier` and installs the route with standard error (through
// KETerminalText, keeping line breaks) and syslog(3) as its writers. Once, at the start of the program.
void KEStartSystemLog(const char* identifier, bool verbose);
