// Broken invariants of the program's own making: an undo group ended that was never begun, a value component
// mounted without the manager it observes through. They are programming errors that the program carries
// on from, so they are logged (as warnings) rather than asserted; a test program installs a handler that
// fails the test during which one was logged, so that such a fault cannot hide behind a passing test.

#pragma once

#include <functional>
#include <string_view>

// Logs `line` as a warning. While no log capture is installed (a test that captures the log checks its
// lines itself), the fault handler gets it as well.
void KELogFault(std::string_view line);

using KEFaultHandler = std::function<void(std::string_view line)>;

// Installs `handler` for the whole process and returns the one it replaces; an empty function removes it.
KEFaultHandler KESetFaultHandler(KEFaultHandler handler);
