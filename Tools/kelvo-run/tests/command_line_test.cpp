#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::run {
namespace {

CommandLine parse(std::vector<std::string> arguments) {
    std::vector<const char*> argv{"kelvo-run"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, DefaultsWithAPathAlone) {
    const CommandLine line = parse({"examples/counter"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.options.path, "examples/counter");
    EXPECT_EQ(line.options.frames, 60u);
    EXPECT_EQ(line.options.screenWidth, 375.0);
    EXPECT_EQ(line.options.screenHeight, 667.0);
    EXPECT_EQ(line.options.screenScale, 2.0);
    EXPECT_TRUE(line.options.valuesFile.empty());
    EXPECT_TRUE(line.options.layersFile.empty());
    EXPECT_TRUE(line.options.pngFolder.empty());
    EXPECT_TRUE(line.options.inputFile.empty());
    EXPECT_FALSE(line.options.timing);
}

TEST(CommandLine, EveryOptionInBothSpellings) {
    const CommandLine separate =
        parse({"-n", "5", "--device", "320x480@1.5", "--values", "-", "--layers", "out.jsonl", "--png",
               "frames", "--input", "in.jsonl", "--timing", "comp"});
    const CommandLine attached =
        parse({"--frames=5", "--device=320x480@1.5", "--values=-", "--layers=out.jsonl", "--png=frames",
               "--input=in.jsonl", "--timing", "comp"});
    for (const CommandLine& line : {separate, attached}) {
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.options.path, "comp");
        EXPECT_EQ(line.options.frames, 5u);
        EXPECT_EQ(line.options.screenWidth, 320.0);
        EXPECT_EQ(line.options.screenHeight, 480.0);
        EXPECT_EQ(line.options.screenScale, 1.5);
        EXPECT_EQ(line.options.valuesFile, "-");
        EXPECT_EQ(line.options.layersFile, "out.jsonl");
        EXPECT_EQ(line.options.pngFolder, "frames");
        EXPECT_EQ(line.options.inputFile, "in.jsonl");
        EXPECT_TRUE(line.options.timing);
    }
}

TEST(CommandLine, DeviceWithoutScaleKeepsTheDefaultScale) {
    const CommandLine line = parse({"--device", "1024x768", "comp"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.options.screenWidth, 1024.0);
    EXPECT_EQ(line.options.screenHeight, 768.0);
    EXPECT_EQ(line.options.screenScale, 2.0);
}

TEST(CommandLine, ZeroFramesIsAllowed) {
    const CommandLine line = parse({"-n", "0", "comp"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.options.frames, 0u);
}

TEST(CommandLine, HelpWinsWhereverItStands) {
    EXPECT_EQ(parse({"-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"comp", "--help"}).action, CommandLine::Action::Help);
    EXPECT_NE(std::string(usageText()).find("Usage: kelvo-run [options] PATH"), std::string::npos);
}

struct BadLine {
    const char* name;
    std::vector<std::string> arguments;
};

class CommandLineErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(CommandLineErrors, AreUsageErrorsWithAMessage) {
    const CommandLine line = parse(GetParam().arguments);
    EXPECT_EQ(line.action, CommandLine::Action::UsageError);
    EXPECT_FALSE(line.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    ::testing::Values(
        BadLine{"NoPath", {}}, BadLine{"OnlyOptions", {"--timing"}}, BadLine{"TwoPaths", {"a", "b"}},
        BadLine{"UnknownOption", {"--fast", "comp"}}, BadLine{"MissingValueAtTheEnd", {"comp", "-n"}},
        BadLine{"NegativeFrames", {"-n", "-1", "comp"}}, BadLine{"FramesWithText", {"-n", "5x", "comp"}},
        BadLine{"FramesBeyond64Bits", {"-n", "18446744073709551616", "comp"}},
        BadLine{"FramesEmpty", {"--frames=", "comp"}},
        BadLine{"DeviceWithoutTimes", {"--device", "375", "comp"}},
        BadLine{"DeviceZeroWidth", {"--device", "0x667", "comp"}},
        BadLine{"DeviceNegativeScale", {"--device", "375x667@-2", "comp"}},
        BadLine{"DeviceNanHeight", {"--device", "375xnan", "comp"}},
        BadLine{"DeviceInfiniteWidth", {"--device", "infx667", "comp"}},
        BadLine{"DeviceEmptyScale", {"--device", "375x667@", "comp"}},
        BadLine{"DeviceTrailingText", {"--device", "375x667@2px", "comp"}},
        BadLine{"ValueOnAFlag", {"--timing=yes", "comp"}},
        BadLine{"EmptyValuesFile", {"--values", "", "comp"}}, BadLine{"EmptyPngFolder", {"--png=", "comp"}},
        BadLine{"PngWithoutFolder", {"comp", "--png"}}, BadLine{"EmptyInputFile", {"--input=", "comp"}},
        BadLine{"InputWithoutFile", {"comp", "--input"}}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvo::run
