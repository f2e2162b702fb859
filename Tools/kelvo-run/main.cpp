// kelvo-run: runs a saved composition headless and writes its test values, render hierarchies and frame
// times. See usageText() for the command line.

#include "command_line.h"
#include "runner.h"

#include <iostream>

int main(int argc, char** argv) {
    const kelvo::run::CommandLine commandLine = kelvo::run::parseCommandLine(argc, argv);
    switch (commandLine.action) {
    case kelvo::run::CommandLine::Action::Help:
        std::cout << kelvo::run::usageText();
        return kelvo::run::kExitDone;
    case kelvo::run::CommandLine::Action::UsageError:
        std::cerr << "kelvo-run: " << commandLine.error << "\n" << kelvo::run::usageText();
        return kelvo::run::kExitUsage;
    case kelvo::run::CommandLine::Action::Run:
        break;
    }
    return kelvo::run::runComposition(commandLine.options);
}
