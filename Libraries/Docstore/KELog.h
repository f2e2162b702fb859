// KELog: the one sink of the editor side's log lines (bad data met in a document, a package that could not
// be read, ...). Lines go to standard error unless a sink is installed; tests install one to capture them.
// Safe to call from any thread; a sink is called under a lock, one line at a time.

#pragma once

#include <functional>
#include <string_view>

using KELogSink = std::function<void(std::string_view line)>;

// Writes one line (without its newline).
void KELog(std::string_view line);

// Installs `sink` (none: standard error again) and returns the one it replaces.
KELogSink KESetLogSink(KELogSink sink);
