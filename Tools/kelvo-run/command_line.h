// The command line of kelvo-run: what to run, for how many frames, on which device, and where its
// outputs go. Parsing is separate from running so that every rule of the syntax can be tested without
// an engine.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvo::run {

struct RunOptions {
    std::string path; // the composition folder
    std::uint64_t frames = 60;
    double screenWidth = 375.0; // points
    double screenHeight = 667.0;
    double screenScale = 2.0; // pixels per point
    std::string valuesFile;   // empty: not written; "-": standard output
    std::string layersFile;   // the same
    std::string pngFolder;    // empty: no frames drawn
    std::string inputFile;    // empty: no scripted renderer input
    bool timing = false;
    // Not from the command line: sees each observation answer's bytes before they are decoded (tests).
    std::function<void(std::vector<std::uint8_t>& answer)> observationAnswerFilter;
};

struct CommandLine {
    enum class Action { Run, Help, UsageError };
    Action action = Action::UsageError;
    RunOptions options; // for Run
    std::string error;  // for UsageError: what was wrong, one line
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The help text, ending with a newline.
const char* usageText();

} // namespace kelvo::run
