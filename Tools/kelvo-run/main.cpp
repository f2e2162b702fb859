// kelvo-run: runs a saved composition headless and writes its test values, render hierarchies and frame
// times. See usageText() for the command line.

#include "command_line.h"
#include "runner.h"

#include "Outcome/KESystemLog.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // A reader that goes away (`| head`) makes a write fail, which ends the run with status 1 and a word,
    // rather than killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Under a file-size limit a write past it fails with EFBIG and is reported like a full disk, rather
    // than the signal killing the process halfway through unpacking or writing.
    std::signal(SIGXFSZ, SIG_IGN);
    const kelvo::run::CommandLine commandLine = kelvo::run::parseCommandLine(argc, argv);
    switch (commandLine.action) {
    case kelvo::run::CommandLine::Action::Help:
        std::cout << kelvo::run::usageText();
        return kelvo::run::kExitDone;
    case kelvo::run::CommandLine::Action::UsageError:
        std::cerr << "kelvo-run: " << KETerminalText(commandLine.error) << "\n" << kelvo::run::usageText();
        return kelvo::run::kExitUsage;
    case kelvo::run::CommandLine::Action::Run:
        break;
    }
    return kelvo::run::runComposition(commandLine.options);
}
