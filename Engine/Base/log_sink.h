// The engine's one way out for the lines it prints (refused requests, dropped ports, patch logs). By default
// a line goes to standard output as the engine has always printed it; a program that owns standard output
// (kelvo-run writing data there, the editor with its own log) installs a sink of its own instead of
// redirecting std::cout. The sink is process-wide because engines print from any thread they run on.
#pragma once

#include <functional>
#include <locale>
#include <sstream>
#include <string_view>

namespace kelvo::engine {

// Receives one line without its trailing newline. Called from whichever thread logs; must be thread-safe.
using LogSink = std::function<void(std::string_view line)>;

// Writes `line` (without a trailing newline) to the installed sink, standard output when none is.
void logLine(std::string_view line);

// As logLine, but standard output gets the text without a line end: for the few lines defined that way.
// An installed sink receives it as a line like any other.
void logUnterminatedLine(std::string_view text);

// Logs `parts` as one line, each written as std::ostream writes it, in the classic locale.
template <class... Parts> void logLineOf(const Parts&... parts) {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    (line << ... << parts);
    logLine(line.str());
}

// Installs `sink` for every later line and returns the one it replaces; an empty sink restores standard
// output. Lines logged concurrently with the swap go to either sink, never to neither.
LogSink setLogSink(LogSink sink);

// Restores the sink that was installed before it was made: for a scope that routes lines elsewhere.
class ScopedLogSink {
  public:
    explicit ScopedLogSink(LogSink sink) : previous_(setLogSink(std::move(sink))) {}
    ~ScopedLogSink() { setLogSink(std::move(previous_)); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

  private:
    LogSink previous_;
};

} // namespace kelvo::engine
