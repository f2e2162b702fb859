// The command line of kelvo-device: where it listens, what it calls itself, and how it runs what it
// receives. The run options are kelvo-run's own (frames, device, values, layers, PNG frames, input), read
// by kelvo-run's parser, so the two programs run a composition the same way.

#pragma once

#include "command_line.h"

#include <cstdint>
#include <string>

namespace kelvo::device {

struct DeviceOptions {
    // 0: a free port the system picks. Always on 127.0.0.1.
    std::uint16_t port = 2871;
    std::string name = "kelvo-device";
    // The path is left empty: each received composition gets its own.
    run::RunOptions run;
};

struct DeviceCommandLine {
    enum class Action { Listen, Help, UsageError };
    Action action = Action::UsageError;
    DeviceOptions options;
    std::string error;
};

DeviceCommandLine parseDeviceCommandLine(int argc, const char* const* argv);
const char* deviceUsageText();

} // namespace kelvo::device
