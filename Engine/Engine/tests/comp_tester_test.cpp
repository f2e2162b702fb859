// CompTester against real engines: composition folders written into a private temporary folder, loaded
// and stepped through the engine's channels.

#include "Engine/tester/comp_tester.h"

#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

namespace fs = std::filesystem;

// A private folder that also serves as TMPDIR while it lives, so the tester's cache folders land in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "comp-tester-test-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "tmp");
        const char* previous = std::getenv("TMPDIR");
        previousTmp_ = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    ~ScratchFolder() {
        if (previousTmp_) {
            ::setenv("TMPDIR", previousTmp_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // A composition folder named `name` holding `graph` and, when given, resource files.
    std::string composition(const std::string& name, const std::string& graph) const {
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        std::ofstream(folder / "graph", std::ios::binary) << graph;
        return folder.string();
    }
    void resource(const std::string& composition, const std::string& name, const std::string& bytes) const {
        fs::create_directories(fs::path(composition) / "resources");
        std::ofstream(fs::path(composition) / "resources" / name, std::ios::binary) << bytes;
    }
    // What the tester left in the temporary folder.
    std::size_t leftovers() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(root_ / "tmp"), fs::directory_iterator()));
    }

  private:
    fs::path root_;
    std::optional<std::string> previousTmp_;
};

// An addition of two stored floats; its output is port id * 10 + 9.
std::string addPatch(int id, const std::string& name, double a, double b, int indent) {
    std::ostringstream node;
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    node << pad << "- patch:\n"
         << pad << "    id: " << id << "\n"
         << pad << "    name: \"" << name << "\"\n"
         << pad << "    prototype: builtin.math.add\n"
         << pad << "    builtin: 1000\n"
         << pad << "    inports:\n";
    for (int input = 1; input <= 2; ++input) {
        node << pad << "      - port:\n"
             << pad << "          id: " << id * 10 + input << "\n"
             << pad << "          typeInfo:\n"
             << pad << "            type: float\n"
             << pad << "          value:\n"
             << pad << "            type: float\n"
             << pad << "            value: " << (input == 1 ? a : b) << "\n";
    }
    node << pad << "    outports:\n"
         << pad << "      - port:\n"
         << pad << "          id: " << id * 10 + 9 << "\n"
         << pad << "          tag: 1\n"
         << pad << "          typeInfo:\n"
         << pad << "            type: float\n";
    return node.str();
}

// A group without ports holding `subpatches` (patch nodes indented by `indent` + 4).
std::string groupPatch(int id, const std::string& name, const std::string& subpatches, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    return pad + "- patch:\n" + pad + "    id: " + std::to_string(id) + "\n" + pad + "    name: \"" + name +
           "\"\n" + pad + "    builtin: 0\n" + pad + "    subpatches:\n" + subpatches;
}

std::string graphOf(const std::string& subpatches, int version = 112) {
    return "_version: " + std::to_string(version) +
           "\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n    name: Root\n    builtin: 0\n"
           "    subpatches:\n" +
           subpatches + "layer_hierarchy:\n  patch_id: 0\n";
}

CompTester::Options options(const std::string& path, std::uint64_t frames) {
    CompTester::Options result;
    result.path = path;
    result.frameCount = frames;
    return result;
}

std::vector<double> numbers(const std::vector<std::optional<Value>>& history) {
    std::vector<double> result;
    for (const std::optional<Value>& value : history) {
        result.push_back(value ? static_cast<double>(*value) : -1.0);
    }
    return result;
}

TEST(CompTester, FindsTestPortsDepthFirstAndRecordsEveryFrame) {
    ScratchFolder scratch;
    // Patches 2 to 8: a plain test port, the bare prefix, another letter case, a group holding a test
    // port, and two patches of one test name where the later one (inside group 7) wins.
    const std::string nested =
        addPatch(6, "#TEST_nested", 10, 20, 10) + addPatch(8, "#TEST_twice", 100, 1, 10);
    const std::string graph =
        graphOf(addPatch(2, "#TEST_sum", 1.5, 2, 6) + addPatch(3, "#TEST_", 1, 1, 6) +
                addPatch(4, "#test_lower", 1, 1, 6) + addPatch(5, "#TEST_twice", 1, 2, 6) +
                groupPatch(7, "Group", nested, 6));
    CompTester tester(options(scratch.composition("ports", graph), 3));
    const double average = tester.run();
    ASSERT_FALSE(tester.loadError()) << tester.loadError()->message;
    EXPECT_GE(average, 0.0);

    const CompTester::ValueHistories& histories = tester.valueHistories();
    EXPECT_EQ(histories.size(), 3u);
    EXPECT_EQ(numbers(histories.at("sum")), (std::vector<double>{3.5, 3.5, 3.5}));
    EXPECT_EQ(numbers(histories.at("nested")), (std::vector<double>{30, 30, 30}));
    EXPECT_EQ(numbers(histories.at("twice")), (std::vector<double>{101, 101, 101}));
    EXPECT_EQ(tester.renderHistory().size(), 3u);
    EXPECT_EQ(tester.frameTimes().size(), 3u);
    EXPECT_EQ(scratch.leftovers(), 0u);
}

TEST(CompTester, ASecondRunAppendsToTheHistories) {
    ScratchFolder scratch;
    CompTester tester(options(scratch.composition("twice", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6))), 2));
    tester.run();
    tester.run();
    EXPECT_EQ(numbers(tester.valueHistories().at("sum")), (std::vector<double>{3, 3, 3, 3}));
    EXPECT_EQ(tester.renderHistory().size(), 4u);
    // Frame times are the last run's.
    EXPECT_EQ(tester.frameTimes().size(), 2u);
}

TEST(CompTester, NoFramesStepsNothingAndAveragesZero) {
    ScratchFolder scratch;
    CompTester::Options zero =
        options(scratch.composition("zero", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6))), 0);
    zero.verbose = true;
    zero.runIndex = 4;
    CompTester tester(zero);
    ::testing::internal::CaptureStdout();
    const double average = tester.run();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(average, 0.0);
    EXPECT_TRUE(tester.valueHistories().empty());
    EXPECT_TRUE(tester.renderHistory().empty());
    EXPECT_EQ(printed.rfind(
                  "Run 4: Will load " + zero.path + " for benchmarking.\nRun 4: Loaded composition.\n", 0),
              0u)
        << printed;
    EXPECT_NE(printed.find("Run 4: total="), std::string::npos);
    EXPECT_NE(printed.find("ms, average=0\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Frame"), std::string::npos);
}

// Keeping the frame times, the observation lines come first and the times after the last frame; keeping
// none (a run of any length), each frame's two lines come right after it and no time is kept.
TEST(CompTester, VerboseLinesNumberTheFramesFromZero) {
    ScratchFolder scratch;
    const std::string path = scratch.composition("verbose", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6)));
    for (const bool keepTimes : {true, false}) {
        SCOPED_TRACE(keepTimes ? "keeping the times" : "keeping no times");
        CompTester::Options verbose = options(path, 2);
        verbose.verbose = true;
        verbose.runIndex = 7;
        verbose.keepFrameTimes = keepTimes;
        CompTester tester(verbose);
        ::testing::internal::CaptureStdout();
        tester.run();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        std::vector<std::string> lines;
        std::istringstream stream(printed);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 7u) << printed;
        const std::size_t firstTime = keepTimes ? 4 : 3;
        EXPECT_EQ(lines[2], "Run 7: Frame 0: Observed 1 values");
        EXPECT_EQ(lines[keepTimes ? 3 : 4], "Run 7: Frame 1: Observed 1 values");
        EXPECT_EQ(lines[firstTime].rfind("Run 7: Frame 0: ", 0), 0u);
        EXPECT_EQ(lines[firstTime].substr(lines[firstTime].size() - 2), "ms");
        EXPECT_EQ(lines[5].rfind("Run 7: Frame 1: ", 0), 0u);
        EXPECT_EQ(lines[5].substr(lines[5].size() - 2), "ms");
        EXPECT_EQ(lines[6].rfind("Run 7: total=", 0), 0u);
        EXPECT_EQ(tester.frameTimes().size(), keepTimes ? 2u : 0u);
        EXPECT_EQ(tester.steppedFrames(), 2u);
    }
}

TEST(CompTester, WithoutTestPortsEachFrameObservesNothing) {
    ScratchFolder scratch;
    CompTester tester(options(scratch.composition("none", graphOf(addPatch(2, "plain", 1, 2, 6))), 2));
    tester.run();
    EXPECT_FALSE(tester.loadError());
    EXPECT_TRUE(tester.valueHistories().empty());
    EXPECT_EQ(tester.renderHistory().size(), 2u);
}

TEST(CompTester, WithoutKeepingLayersTheValuesAreStillRecorded) {
    ScratchFolder scratch;
    CompTester::Options lean =
        options(scratch.composition("lean", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6))), 3);
    lean.keepRenderHistory = false;
    CompTester tester(lean);
    tester.run();
    EXPECT_TRUE(tester.renderHistory().empty());
    EXPECT_EQ(tester.frameTimes().size(), 3u);
    EXPECT_EQ(numbers(tester.valueHistories().at("sum")), (std::vector<double>{3, 3, 3}));
}

// A program that writes each frame as it is stepped reads it in the hook and keeps no history.
TEST(CompTester, EachFrameIsReadInTheHookWithoutHistories) {
    ScratchFolder scratch;
    CompTester::Options streaming =
        options(scratch.composition("streaming", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6) +
                                                          addPatch(3, "#TEST_another", 5, 5, 6))),
                3);
    streaming.keepRenderHistory = false;
    streaming.keepValueHistory = false;
    const CompTester* stepping = nullptr;
    std::vector<std::string> seen;
    streaming.onFrame = [&](std::uint64_t frame) {
        EXPECT_TRUE(stepping->loaded());
        EXPECT_TRUE(stepping->frameObserved());
        std::string line = std::to_string(frame) + ":";
        for (const auto& [name, value] : stepping->frameValues()) {
            line += " " + name + "=" + (value ? std::to_string(static_cast<double>(*value)) : "none");
        }
        seen.push_back(line + " layers of patch " + std::to_string(stepping->frameLayers().layer.id));
    };
    CompTester tester(streaming);
    stepping = &tester;
    tester.run();
    EXPECT_TRUE(tester.loaded());
    EXPECT_TRUE(tester.valueHistories().empty());
    EXPECT_TRUE(tester.renderHistory().empty());
    const std::string values = " another=10.000000 sum=3.000000 layers of patch 0";
    EXPECT_EQ(seen, (std::vector<std::string>{"0:" + values, "1:" + values, "2:" + values}));
}

// An attached renderer is not primary, so its Step requests step nothing, but it fetches each frame the
// tester stepped, inside the hook that follows that frame.
TEST(CompTester, AttachedRenderersFetchEachFrameWhileTheTesterSteps) {
    ScratchFolder scratch;
    CompTester::Options withRenderer =
        options(scratch.composition("attached", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6))), 3);
    auto rendererEnd = std::make_shared<BasicMessageChannel>();
    std::vector<WireRendererResponse> replies;
    rendererEnd->setRecieveHandler([&](const std::vector<std::uint8_t>& bytes) {
        WireRendererResponse reply;
        kelvo::deserialize(reply, bytes.size(), bytes.data());
        replies.push_back(reply);
    });
    const auto ask = [&](WireRendererRequestType type) {
        WireRendererRequest request;
        request.type = type;
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        kelvo::serialize(request, length, bytes);
        rendererEnd->send(std::vector<std::uint8_t>(bytes, bytes + length));
        std::free(bytes);
    };
    std::vector<std::uint64_t> hooked;
    withRenderer.rendererChannels = {rendererEnd};
    withRenderer.onFrame = [&](std::uint64_t frame) {
        hooked.push_back(frame);
        ask(WireRendererRequestType::Step);
        ask(WireRendererRequestType::GetLayers);
    };
    CompTester tester(withRenderer);
    tester.run();
    EXPECT_EQ(hooked, (std::vector<std::uint64_t>{0, 1, 2}));
    ASSERT_EQ(replies.size(), 6u);
    for (std::size_t frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(replies[2 * frame].isPrimary);
        EXPECT_EQ(replies[2 * frame + 1].getLayers.frame, static_cast<std::int64_t>(frame) + 1);
    }
    // After the run the renderer's end reaches nothing.
    ask(WireRendererRequestType::GetLayers);
    EXPECT_EQ(replies.size(), 6u);
}

// Scripted input goes out right before the Step of its frame and stands until replaced: the example's
// button is pressed in frames 1 and 2 and released in frame 3, which taps it.
TEST(CompTester, ScriptedInputReachesTheEngineBeforeTheFrameItNames) {
    CompTester::Options scripted =
        options((kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "tap_button").string(), 5);
    WireRendererUpdateInputRequest press;
    Touch touch;
    touch.id = 1;
    touch.layerId = 10;
    press.touches = {touch};
    scripted.inputs = {{1, press}, {3, WireRendererUpdateInputRequest{}}};
    CompTester tester(scripted);
    tester.run();
    ASSERT_FALSE(tester.loadError()) << tester.loadError()->message;
    EXPECT_EQ(numbers(tester.valueHistories().at("down")), (std::vector<double>{0, 1, 1, 0, 0}));
    EXPECT_EQ(numbers(tester.valueHistories().at("taps")), (std::vector<double>{0, 0, 0, 1, 1}));
}

struct RefusedTesterCase {
    const char* name;
    std::string graph;
    ErrorCode code;
    const char* message;
};

class CompTesterRefusal : public ::testing::TestWithParam<RefusedTesterCase> {};

TEST_P(CompTesterRefusal, ReportsTheEnginesCodeAndStepsNothing) {
    ScratchFolder scratch;
    CompTester tester(options(scratch.composition("refused", GetParam().graph), 5));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(tester.run(), 0.0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(tester.loadError());
    EXPECT_EQ(tester.loadError()->code, GetParam().code);
    EXPECT_EQ(tester.loadError()->message, GetParam().message);
    EXPECT_TRUE(tester.valueHistories().empty());
    EXPECT_TRUE(tester.renderHistory().empty());
    EXPECT_EQ(scratch.leftovers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompTesterRefusal,
    ::testing::Values(
        RefusedTesterCase{"TooOld", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6), 103), ErrorCode::VersionTooOld,
                    "File too old. Use an older kelvo version to open this file."},
        RefusedTesterCase{"EmptyGraph", "", ErrorCode::UnreadableGraph, "Couldn't read YAML"},
        RefusedTesterCase{"MissingResourceFile",
                    graphOf(addPatch(2, "#TEST_sum", 1, 2, 6)) +
                        "resources:\n  - name: a.png\n    id: 5\n    type: image\n    format: png\n"
                        "    size: [2, 2]\n    scale: 1\n",
                    ErrorCode::MissingResource, "Declared resource \"a.png\" but couldn't find it! :("}),
    [](const ::testing::TestParamInfo<RefusedTesterCase>& info) { return std::string(info.param.name); });

TEST(CompTester, ResourcesTravelByPathAndDotFilesStayBehind) {
    ScratchFolder scratch;
    const std::string table = "resources:\n  - name: a.png\n    id: 5\n    type: image\n    format: png\n"
                              "    size: [2, 2]\n    scale: 1\n";
    const std::string present =
        scratch.composition("present", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6)) + table);
    scratch.resource(present, "a.png", "not really a picture");
    CompTester loads(options(present, 1));
    loads.run();
    EXPECT_FALSE(loads.loadError()) << loads.loadError()->message;
    EXPECT_EQ(numbers(loads.valueHistories().at("sum")), (std::vector<double>{3}));

    const std::string hidden = "resources:\n  - name: .a.png\n    id: 5\n    type: image\n    format: png\n"
                               "    size: [2, 2]\n    scale: 1\n";
    const std::string dotted =
        scratch.composition("dotted", graphOf(addPatch(2, "#TEST_sum", 1, 2, 6)) + hidden);
    scratch.resource(dotted, ".a.png", "hidden");
    CompTester refuses(options(dotted, 1));
    ::testing::internal::CaptureStdout();
    refuses.run();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(refuses.loadError());
    EXPECT_EQ(refuses.loadError()->code, ErrorCode::MissingResource);
    EXPECT_EQ(scratch.leftovers(), 0u);
}

TEST(CompTester, AnUnreadableGraphThrowsAndLeavesNothingBehind) {
    ScratchFolder scratch;
    CompTester tester(options(scratch.composition("empty-folder", "") + "/missing", 3));
    EXPECT_THROW(tester.run(), std::runtime_error);
    EXPECT_FALSE(tester.loaded());
    EXPECT_TRUE(tester.renderHistory().empty());
    EXPECT_EQ(scratch.leftovers(), 0u);
}

} // namespace
} // namespace kelvo::engine
