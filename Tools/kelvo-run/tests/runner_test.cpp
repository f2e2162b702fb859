// kelvo-run's runs under hostile compositions and outputs: a frame whose values cannot be read stays on its
// own line, a failed write ends the run with status 1, and the folders killed runs left are cleaned up.

#include "runner.h"

#include "run_folder.h"
#include "scratch_folder.h"

#include "Base/log_sink.h"
#include "Wire/document_limits.h"
#include "Wire/editor_records.h"
#include "Wire/wire_wire.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace kelvo::run {
namespace {

namespace fs = std::filesystem;

// ---- Compositions written as the editor saves them.

struct PortSpec {
    int id;
    int tag;
    const char* type;
    std::string value;                        // empty: no stored value
    std::vector<std::pair<int, int>> targets; // (patch, port) this output feeds
};

void appendPort(std::ostringstream& out, int fromPatch, const PortSpec& port) {
    const std::string pad(12, ' ');
    out << pad << "- port:\n"
        << pad << "    id: " << port.id << "\n"
        << pad << "    tag: " << port.tag << "\n"
        << pad << "    typeInfo:\n"
        << pad << "      type: " << port.type << "\n";
    if (!port.value.empty()) {
        out << pad << "    value:\n" << pad << "      type: " << port.type << "\n" << pad << "      value: " << port.value << "\n";
    }
    if (!port.targets.empty()) {
        out << pad << "    outgoing_connections:\n";
        for (const auto& [patch, target] : port.targets) {
            out << pad << "      - fromPatch: " << fromPatch << "\n"
                << pad << "        fromPort: " << port.id << "\n"
                << pad << "        toPatch: " << patch << "\n"
                << pad << "        toPort: " << target << "\n";
        }
    }
}

void appendPatch(std::ostringstream& out, int id, const std::string& name, const char* prototype, int builtin,
                 const std::vector<PortSpec>& inputs, const std::vector<PortSpec>& outputs) {
    out << "      - patch:\n"
        << "          id: " << id << "\n"
        << "          name: \"" << name << "\"\n"
        << "          prototype: " << prototype << "\n"
        << "          builtin: " << builtin << "\n";
    for (const auto& [key, ports] : {std::pair{"inports", &inputs}, std::pair{"outports", &outputs}}) {
        if (!ports->empty()) {
            out << "          " << key << ":\n";
            for (const PortSpec& port : *ports) {
                appendPort(out, id, port);
            }
        }
    }
}

std::string graphOf(const std::string& subpatches) {
    return "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n    name: Root\n"
           "    builtin: 0\n    subpatches:\n" +
           subpatches + "layer_hierarchy:\n  patch_id: 0\n";
}

// "#TEST_frame" is the frame number of the engine's clock. "#TEST_deep" is element (frame mod 2) of an
// array that holds a tree `depth` levels deep: in every second frame it holds that tree, and in the others
// the undefined tree.
std::string deepEverySecondFrame(int depth) {
    std::ostringstream out;
    appendPatch(out, 2, "Time", "builtin.time", 5000, {},
                {{21, 1, "float", "", {}}, {22, 2, "int", "", {{3, 31}, {4, 41}}}});
    appendPatch(out, 3, "#TEST_frame", "builtin.math.add", 1000, {{31, 1, "float", "", {}}, {32, 2, "float", "0", {}}},
                {{39, 1, "float", "", {}}});
    appendPatch(out, 4, "Every second", "builtin.math.mod", 1004,
                {{41, 1, "float", "", {}}, {42, 2, "float", "2", {}}}, {{49, 1, "float", "", {{5, 52}}}});
    appendPatch(out, 5, "#TEST_deep", "builtin.structure.array.index", 9002,
                {{51, 1, "unstructured", "", {}}, {52, 2, "int", "", {}}}, {{59, 10, "unstructured", "", {}}});
    // Each Array Builder wraps the one before in an array; the last feeds the look-up.
    const int first = 100;
    for (int i = 0; i < depth; ++i) {
        const int id = first + i;
        const std::pair<int, int> next = i + 1 < depth ? std::pair{id + 1, (id + 1) * 10 + 1} : std::pair{5, 51};
        appendPatch(out, id, "Wrap", "builtin.structure.array.builder", 9007, {{id * 10 + 1, 1, "unstructured", "", {}}},
                    {{id * 10 + 9, 10, "unstructured", "", {next}}});
    }
    return graphOf(out.str());
}

std::string writeComposition(const fs::path& folder, const std::string& graph) {
    fs::create_directories(folder);
    std::ofstream(folder / "graph", std::ios::binary) << graph;
    return folder.string();
}

std::vector<nlohmann::json> readLines(const fs::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

RunOptions optionsFor(const std::string& path, std::uint64_t frames) {
    RunOptions options;
    options.path = path;
    options.frames = frames;
    return options;
}

// Cuts the observation answers of frames 1, 3, 5... short, so that they cannot be read: the engine holds
// what it sends within what the wire reads, so only a damaged answer is unreadable.
void damageEverySecondAnswer(RunOptions& options) {
    // The filter is copied for each frame's request, so the count is shared.
    options.observationAnswerFilter = [answers = std::make_shared<std::size_t>(0)](std::vector<std::uint8_t>& answer) {
        engine::WireTransactionResponse response;
        kelvo::deserialize(response, answer.size(), answer.data());
        if (response.responses.empty() || response.responses.front().observeExecution.values.empty()) {
            return; // the immediate reply to the request, not an answer after a frame
        }
        if ((*answers)++ % 2 == 1) {
            answer.resize(answer.size() / 2);
        }
    };
}

// A frame whose observation answer cannot be read is written with null values, and every other frame
// keeps its own values.
TEST(Runner, AnUnreadableFrameIsWrittenAsNullAndTheOthersStayOnTheirFrames) {
    ScratchFolder scratch;
    RunOptions options = optionsFor(writeComposition(scratch / "deep", deepEverySecondFrame(5)), 9);
    damageEverySecondAnswer(options);
    options.valuesFile = (scratch / "values.jsonl").string();
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int status = runComposition(options);
    ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, kExitDone) << errors;

    // The answers of frames 1, 3, 5 and 7 are damaged.
    const std::vector<nlohmann::json> lines = readLines(options.valuesFile);
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t frame = 0; frame < lines.size(); ++frame) {
        const nlohmann::json& line = lines[frame];
        EXPECT_EQ(line["frame"], frame);
        const std::string notice = "kelvo-run: frame " + std::to_string(frame) +
                                   ": the test ports' values could not be read; they are written as null\n";
        if (frame % 2 == 1) {
            EXPECT_EQ(line["values"], nlohmann::json::parse(R"({"deep":null,"frame":null})")) << line;
            EXPECT_NE(errors.find(notice), std::string::npos) << errors;
        } else {
            const nlohmann::json expected = {{"deep", {{"type", "unstructured"}, {"value", nullptr}}},
                                             {"frame", {{"type", "float"}, {"value", frame + 1}}}};
            EXPECT_EQ(line["values"], expected) << line;
            EXPECT_EQ(errors.find(notice), std::string::npos) << errors;
        }
    }
}

// A tree deeper than the wire carries is never made: the patch that would make it keeps its output, so
// every frame of a composition that tries is read.
TEST(Runner, ATreeTooDeepForTheWireNeverReachesAnAnswer) {
    ScratchFolder scratch;
    RunOptions options = optionsFor(writeComposition(scratch / "deep", deepEverySecondFrame(600)), 4);
    options.valuesFile = (scratch / "values.jsonl").string();
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int status = runComposition(options);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, kExitDone) << errors;
    EXPECT_EQ(printed.find("Could not decode"), std::string::npos) << printed;
    EXPECT_EQ(errors.find("could not be read"), std::string::npos) << errors;
    const std::vector<nlohmann::json> lines = readLines(options.valuesFile);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t frame = 0; frame < lines.size(); ++frame) {
        EXPECT_EQ(lines[frame]["values"]["frame"]["value"], frame + 1) << lines[frame];
    }
}

// The engine's lines (here the tester's progress lines and its refusals to decode) go to standard error
// while data go to standard output, to standard output otherwise; the run leaves the log as it found it.
TEST(Runner, EngineLinesStayOutOfDataOnStandardOutput) {
    ScratchFolder scratch;
    for (const bool valuesOnStdout : {true, false}) {
        RunOptions options = optionsFor(writeComposition(scratch / "deep", deepEverySecondFrame(5)), 2);
        damageEverySecondAnswer(options);
        options.timing = true;
        options.valuesFile = valuesOnStdout ? std::string("-") : (scratch / "values.jsonl").string();
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = runComposition(options);
        engine::logLine("after the run");
        const std::string printed = ::testing::internal::GetCapturedStdout();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, kExitDone) << errors;

        const std::string& engineLines = valuesOnStdout ? errors : printed;
        const std::string& dataLines = valuesOnStdout ? printed : errors;
        for (const char* line : {"Run 0: Loaded composition.\n", "FAIL: Could not decode an editor reply: ",
                                 "Timing: frames 2, "}) {
            EXPECT_NE(engineLines.find(line), std::string::npos) << line << " in\n" << engineLines;
            EXPECT_EQ(dataLines.find(line), std::string::npos) << line << " in\n" << dataLines;
        }
        EXPECT_EQ(printed.substr(printed.size() - 14), "after the run\n");
        if (valuesOnStdout) {
            std::istringstream stream(printed);
            std::string line;
            for (std::size_t frame = 0; frame < 2; ++frame) {
                ASSERT_TRUE(std::getline(stream, line));
                EXPECT_EQ(nlohmann::json::parse(line)["frame"], frame) << printed;
            }
            ASSERT_TRUE(std::getline(stream, line));
            EXPECT_EQ(line, "after the run");
        }
    }
}

struct WriteFailure {
    const char* name;
    bool values;
};

class RunnerWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

// A full disk takes nothing: the run stops with status 1 and the output named.
TEST_P(RunnerWriteFailure, EndsTheRunWithStatusOne) {
    ScratchFolder scratch;
    RunOptions options = optionsFor(writeComposition(scratch / "deep", deepEverySecondFrame(3)), 400);
    (GetParam().values ? options.valuesFile : options.layersFile) = "/dev/full";
    ::testing::internal::CaptureStderr();
    const int status = runComposition(options);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitRunFailed);
    EXPECT_NE(errors.find("kelvo-run: could not write /dev/full"), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_empty(scratch.temporary()));
}

INSTANTIATE_TEST_SUITE_P(Outputs, RunnerWriteFailure,
                         ::testing::Values(WriteFailure{"Values", true}, WriteFailure{"Layers", false}),
                         [](const ::testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

// What killed runs left goes at the next start; the run's own folder goes at its end.
TEST(Runner, RemovesTheFoldersKilledRunsLeftAndItsOwn) {
    ScratchFolder scratch;
    const fs::path stale = scratch.temporary() / "kelvo-run-Killed";
    const fs::path foreign = scratch.temporary() / "kelvo-viewer-Killed";
    for (const fs::path& folder : {stale, foreign}) {
        fs::create_directories(folder);
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    RunOptions options = optionsFor(writeComposition(scratch / "deep", deepEverySecondFrame(3)), 2);
    options.valuesFile = (scratch / "values.jsonl").string();
    EXPECT_EQ(runComposition(options), kExitDone);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.temporary()), fs::directory_iterator()), 1);
}

// A composition that is not there is a load failure, not a run failure.
TEST(Runner, AMissingGraphIsALoadFailure) {
    ScratchFolder scratch;
    fs::create_directories(scratch / "empty");
    RunOptions options = optionsFor((scratch / "empty").string(), 2);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runComposition(options), kExitNotLoaded);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("kelvo-run: could not load "), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_empty(scratch.temporary()));
}

// A graph that is not a regular file of the composition is refused before it is read: a link is not
// followed (not even to a good graph), a named pipe does not block the run, and a file larger than a graph
// may be is not read into memory (the sparse file here takes no room on disk).
TEST(Runner, AGraphThatIsNotAPlainFileIsRefusedUnread) {
    ScratchFolder scratch;
    const std::string outside = writeComposition(scratch / "outside", graphOf(""));
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* says;
    } cases[] = {
        {"link", [&](const fs::path& graph) { fs::create_symlink(fs::path(outside) / "graph", graph); },
         "is a symbolic link, which is not followed."},
        {"pipe", [](const fs::path& graph) { ASSERT_EQ(::mkfifo(graph.c_str(), 0600), 0); },
         "is not a regular file."},
        {"folder", [](const fs::path& graph) { fs::create_directories(graph); }, "is not a regular file."},
        {"huge",
         [](const fs::path& graph) {
             std::ofstream(graph).put('_');
             fs::resize_file(graph, wire::kMaxGraphBytes + 1);
         },
         "is too large to open (251 MB; at most 251 MB)."},
    };
    for (const auto& each : cases) {
        const fs::path folder = scratch / each.name;
        fs::create_directories(folder);
        each.make(folder / "graph");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runComposition(optionsFor(folder.string(), 1)), kExitNotLoaded) << each.name;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("kelvo-run: could not load " + folder.string() +
                              ": The composition's graph \"" + (folder / "graph").string() + "\" " +
                              each.says),
                  std::string::npos)
            << errors;
        EXPECT_TRUE(fs::is_empty(scratch.temporary())) << each.name;
    }
}

} // namespace
} // namespace kelvo::run
