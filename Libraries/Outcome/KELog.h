// The editor's log and its policy for broken expectations.
//
// Every line the editor side writes goes through one process-wide sink, so that tests can capture what was
// logged. Without a sink, a line goes to the route of its level: standard error unless the program installs
// another (the program sends its log to the system log, and only warnings and errors to the terminal). Expectations that data from a document, the
// clipboard, a peer or the user can break are checked with KEAssert: a failed one is logged and the
// caller carries on with its defined fallback, in every build (nothing here depends on NDEBUG).

#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// How much a line matters: most lines tell what happened (info); a warning is a broken expectation the
// program carried on from; an error is something it could not do.
enum class KELogLevel { info, warning, error };

using KELogSink = std::function<void(std::string_view line)>;
using KELogRoute = std::function<void(KELogLevel level, std::string_view line)>;

// Writes one line to the current sink. Any thread; lines are never interleaved.
void KELog(std::string_view line);
void KELog(KELogLevel level, std::string_view line);

// Installs `sink` for the whole process and returns the sink it replaces; an empty function restores
// the route. A sink gets every line, whatever its level.
KELogSink KESetLogSink(KELogSink sink);

// Installs where lines go while no sink is installed, and returns the route it replaces; an empty function
// restores standard error.
KELogRoute KESetLogRoute(KELogRoute route);

// When `condition` is false, logs "Assertion failed: " followed by `message` as a warning and returns false; otherwise
// returns true. Callers branch on the result to their defined fallback.
[[nodiscard]] bool KEAssert(bool condition, std::string_view message);

// Collects every line logged while it is alive, in order, instead of writing it out; restores the previous
// sink when destroyed. For tests; captures do not nest across threads.
class KELogCapture {
  public:
    KELogCapture();
    ~KELogCapture();
    KELogCapture(const KELogCapture&) = delete;
    KELogCapture& operator=(const KELogCapture&) = delete;

    std::vector<std::string> lines() const;
    // The number of captured lines that contain `text`.
    std::size_t count(std::string_view text) const;
    // Blocks until at least `count` captured lines contain `text`, for lines logged on other threads.
    void waitForCount(std::string_view text, std::size_t count) const;
    void clear();

  private:
    std::size_t countLocked(std::string_view text) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::vector<std::string> lines_;
    KELogSink previous_;
};
