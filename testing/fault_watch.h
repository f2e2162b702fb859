// What fails a test or a benchmark's run besides its own checks: a broken invariant of the program's own
// making (KELogFault) fails the test during which it was logged, and a benchmark program's run. A benchmark
// also fails on the lines that tell that the path it times did not run whole (a request the engine never
// answered, an undo group left open until it was closed for it): its figure would stand for work not done.

#pragma once

#include <functional>
#include <string_view>

namespace kelvo::testing {

using FaultReport = std::function<void(std::string_view line)>;

// Hands `report` every broken invariant logged from now on, on the thread that logs it (the line is logged
// as well), and returns the report it replaces. An empty function stops the reports.
FaultReport reportFaults(FaultReport report);

// The same, and the lines of a path that did not run whole, which still reach standard error: the log's
// route is taken for that (an empty function gives it back), so a program that installs its own afterwards
// hears of those no longer. A line the route hands on is reported while the log is held: `report` must not
// log.
FaultReport reportFaultsAndBrokenPaths(FaultReport report);

// Whether a logged line tells that a path did not run whole.
bool isBrokenPathLine(std::string_view line);

} // namespace kelvo::testing
