#include "device_options.h"

#include "Hopline/remote_device_protocol.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace kelvo::device {

namespace {

DeviceCommandLine usageError(std::string message) {
    DeviceCommandLine result;
    result.action = DeviceCommandLine::Action::UsageError;
    result.error = std::move(message);
    return result;
}

} // namespace

DeviceCommandLine parseDeviceCommandLine(int argc, const char* const* argv) {
    DeviceCommandLine result;
    result.action = DeviceCommandLine::Action::Listen;
    result.options.port = static_cast<std::uint16_t>(kelvo::hopline::KelvoPeerTalkPortNumber);
    // Everything but our own options goes to kelvo-run's parser, with a stand-in for the path it requires.
    std::vector<const char*> runArguments{argc > 0 ? argv[0] : "kelvo-device"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            result.action = DeviceCommandLine::Action::Help;
            return result;
        }
        if (argument == "--port" || argument == "--name") {
            if (i + 1 >= argc) {
                return usageError("option " + std::string(argument) + " needs a value");
            }
            const std::string_view value = argv[++i];
            if (argument == "--name") {
                if (value.empty() || value.size() > 100) {
                    return usageError("the name must have 1 to 100 characters");
                }
                result.options.name = std::string(value);
                continue;
            }
            unsigned port = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || port > 65535) {
                return usageError("the port must be a number from 0 to 65535, not \"" + std::string(value) +
                                  "\"");
            }
            result.options.port = static_cast<std::uint16_t>(port);
            continue;
        }
        if (!argument.starts_with("-")) {
            return usageError("unexpected argument \"" + std::string(argument) + "\"");
        }
        runArguments.push_back(argv[i]);
        const bool takesValue = argument == "-n" || argument == "--frames" || argument == "--device" ||
                                argument == "--values" || argument == "--layers" || argument == "--png" ||
                                argument == "--input";
        if (takesValue && i + 1 < argc) {
            runArguments.push_back(argv[++i]);
        }
    }
    runArguments.push_back("received-composition");
    const run::CommandLine run =
        run::parseCommandLine(static_cast<int>(runArguments.size()), runArguments.data());
    if (run.action != run::CommandLine::Action::Run) {
        return usageError(run.error);
    }
    result.options.run = run.options;
    result.options.run.path.clear();
    return result;
}

const char* deviceUsageText() {
    return "Usage: kelvo-device [options]\n"
           "Acts as a phone running the viewer app, for tests and for trying the USB viewers without a "
           "phone:\n"
           "listens on 127.0.0.1, says hello to every editor that connects, runs each composition the "
           "editor\n"
           "sends with the engine (as kelvo-run does) and answers whether it ran, and while the editor makes "
           "it\n"
           "a viewer, draws the editor's prototype.\n"
           "\n"
           "Options:\n"
           "  --port N             the loopback port to listen on (default 2871; 0 picks a free one). The\n"
           "                       port is printed on standard output: \"listening on 127.0.0.1:N\"\n"
           "  --name TEXT          the device name the editor shows (default kelvo-device)\n"
           "  -n, --frames N       frames to run each received composition for (default 60); also the most\n"
           "                       viewer frames written with --png\n"
           "  --device WIDTHxHEIGHT[@SCALE], --values FILE, --layers FILE, --png DIR, --input FILE, "
           "--timing\n"
           "                       as kelvo-run has them, for every received composition; --png also takes\n"
           "                       the viewer's frames (viewer-00000.png, ...)\n"
           "  -h, --help           print this help\n";
}

} // namespace kelvo::device
