#include "device_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvo::device::DeviceCommandLine;
using kelvo::device::parseDeviceCommandLine;

DeviceCommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "kelvo-device");
    return parseDeviceCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(DeviceCommandLine, DefaultsListenOnTheViewerPort) {
    const DeviceCommandLine line = parse({});
    ASSERT_EQ(line.action, DeviceCommandLine::Action::Listen);
    EXPECT_EQ(line.options.port, 2871);
    EXPECT_EQ(line.options.name, "kelvo-device");
    EXPECT_EQ(line.options.run.frames, 60u);
    EXPECT_TRUE(line.options.run.path.empty());
}

TEST(DeviceCommandLine, OwnAndRunOptions) {
    const DeviceCommandLine line = parse(
        {"--port", "0", "--name", "Desk phone", "-n", "12", "--values", "v.jsonl", "--device", "390x844@3"});
    ASSERT_EQ(line.action, DeviceCommandLine::Action::Listen) << line.error;
    EXPECT_EQ(line.options.port, 0);
    EXPECT_EQ(line.options.name, "Desk phone");
    EXPECT_EQ(line.options.run.frames, 12u);
    EXPECT_EQ(line.options.run.valuesFile, "v.jsonl");
    EXPECT_EQ(line.options.run.screenWidth, 390.0);
    EXPECT_EQ(line.options.run.screenScale, 3.0);
}

TEST(DeviceCommandLine, RefusesWhatItCannotUse) {
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        const char* error;
    };
    const Case cases[] = {
        {"port too large", {"--port", "70000"}, "the port must be a number from 0 to 65535"},
        {"port not a number", {"--port", "x"}, "the port must be a number"},
        {"port missing", {"--port"}, "option --port needs a value"},
        {"empty name", {"--name", ""}, "the name must have 1 to 100 characters"},
        {"a path", {"some/folder"}, "unexpected argument"},
        {"bad run option", {"-n", "many"}, "the frame count must be a whole number"},
        {"unknown option", {"--bogus"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceCommandLine line = parse(c.arguments);
        ASSERT_EQ(line.action, DeviceCommandLine::Action::UsageError);
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
    EXPECT_EQ(parse({"--help"}).action, DeviceCommandLine::Action::Help);
}

} // namespace
