// Broken invariants of the program's own making: an undo group ended that was never begun, a value component
// mounted without the manager it observes through. They are programming errors that the program carries
// on from, so they are logged (as warnings) rather than asserted; a test program installs a handler that
// fails the test during which one was logged, so that such a fault cannot hide behind a passing test.

#pragma once

#include <functional>
#include <string_view>

// Logs `line` as a warning; the fault handler gets it as well, also while a test captures the log, unless
// faults are expected (KEExpectedFaults).
void KELogFault(std::string_view line);

using KEFaultHandler = std::function<void(std::string_view line)>;

// Installs `handler` for the whole process and returns the one it replaces; an empty function removes it.
KEFaultHandler KESetFaultHandler(KEFaultHandler handler);

// While alive, faults are logged but kept from the handler: for a test that provokes a fault on purpose and
// checks its line itself (with a KELogCapture). Does not nest across threads.
class KEExpectedFaults {
  public:
    KEExpectedFaults();
    ~KEExpectedFaults();
    KEExpectedFaults(const KEExpectedFaults&) = delete;
    KEExpectedFaults& operator=(const KEExpectedFaults&) = delete;

  private:
    bool previous_;
};
