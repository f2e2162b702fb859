#include "runner.h"

#include "composition_document.h"
#include "frame_times.h"
#include "input_script.h"
#include "json_lines.h"
#include "png_frames.h"
#include "run_folder.h"

#include "Base/log_sink.h"
#include "Engine/tester/comp_tester.h"
#include "Outcome/KESystemLog.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo::run {

namespace {

using engine::CompTester;

// Standard output or a file opened for writing; `name` as the command line gave it.
class Output {
  public:
    bool open(const std::string& name) {
        if (name == "-") {
            name_ = "standard output";
            stream_ = &std::cout;
            return true;
        }
        name_ = name;
        file_ = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
        stream_ = file_.get();
        return file_->good();
    }
    bool isOpen() const { return stream_ != nullptr; }
    const std::string& name() const { return name_; }
    std::ostream& stream() { return *stream_; }

  private:
    std::string name_;
    std::unique_ptr<std::ofstream> file_;
    std::ostream* stream_ = nullptr;
};

// Leaves run() through the frame hook when an output cannot take a frame, which ends the run.
class OutputFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One line of a frame; the stream's failure (a full disk, a closed pipe) or any exception while the line
// is made ends the run as an OutputFailure that names the output.
template <class MakeLine> void writeFrameLine(Output& output, MakeLine makeLine) {
    try {
        const std::string line = makeLine();
        std::ostream& stream = output.stream();
        stream.write(line.data(), static_cast<std::streamsize>(line.size()));
        stream.put('\n');
        if (stream) {
            return;
        }
    } catch (const std::exception& error) {
        throw OutputFailure("could not write " + output.name() + ": " + error.what());
    }
    throw OutputFailure("could not write " + output.name());
}

// One line of kelvo-run's own on standard error; what it echoes is escaped.
void report(const std::string& message) {
    std::cerr << "kelvo-run: " << KETerminalText(message) << "\n";
}

// The engine's lines (paths among them, escaped) on `stream`, standard output or standard error.
void writeEngineLine(std::FILE* stream, std::string_view line) {
    std::string text = KETerminalText(line, true);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// "Timing: frames N, total T ms, mean M ms, median D ms, max X ms".
std::string timingSummary(const CompTester& tester, const FrameTimes& times, double mean) {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << "Timing: frames " << times.count() << ", total " << tester.totalTime() * 1000.0 << " ms, mean "
         << mean << " ms, median " << times.median() * 1000.0 << " ms, max " << times.maximum() * 1000.0
         << " ms\n";
    return line.str();
}

int run(const RunOptions& options) {
    // Folders of earlier runs are stale only when they were last changed before this run began.
    const std::filesystem::file_time_type startedAt = std::filesystem::file_time_type::clock::now();

    // Read first, so that a bad script leaves the output files alone.
    ScriptedInputs inputs;
    if (!options.inputFile.empty()) {
        KEResult<ScriptedInputs> script = readInputScript(options.inputFile);
        if (!script) {
            report(options.inputFile + ": " + script.error().message);
            return kExitUsage;
        }
        inputs = std::move(script).value();
    }
    Output values;
    Output layers;
    for (auto [output, name] : {std::pair{&values, &options.valuesFile}, std::pair{&layers, &options.layersFile}}) {
        if (!name->empty() && !output->open(*name)) {
            report("cannot write " + *name);
            return kExitUsage;
        }
    }
    const bool dataOnStdout = options.valuesFile == "-" || options.layersFile == "-";
    std::unique_ptr<PngFrames> png;
    if (!options.pngFolder.empty()) {
        png = std::make_unique<PngFrames>();
        if (const auto error =
                png->open(options.pngFolder, options.screenWidth, options.screenHeight, options.screenScale)) {
            report(*error);
            return kExitUsage;
        }
    }

    const std::filesystem::path temporaryBase = kelvo::run::temporaryBase();
    removeStaleRunFolders(temporaryBase, startedAt);
    KEResult<RunFolder> runFolder = RunFolder::make(temporaryBase);
    if (!runFolder) {
        report(describeError(runFolder.error()));
        return kExitRunFailed;
    }

    // A package or an archive becomes a composition folder first; an unpacked archive lives as long as this.
    KEResult<CompositionDocument> document = CompositionDocument::open(options.path, runFolder.value().path());
    if (!document) {
        report("could not open " + options.path + ": " + describeError(document.error()));
        return kExitNotLoaded;
    }

    CompTester::Options testerOptions;
    testerOptions.path = document.value().folder();
    testerOptions.frameCount = options.frames;
    testerOptions.verbose = options.timing;
    testerOptions.screenSize = {options.screenWidth, options.screenHeight};
    testerOptions.screenScale = options.screenScale;
    testerOptions.observationAnswerFilter = options.observationAnswerFilter;
    testerOptions.inputs = std::move(inputs);
    testerOptions.temporaryFolder = runFolder.value().path();
    // Each frame is written as it is stepped; nothing of it is kept.
    testerOptions.keepRenderHistory = false;
    testerOptions.keepValueHistory = false;
    // The timing's summary is kept in bounded memory, and the frames' lines are written as they run.
    testerOptions.keepFrameTimes = false;
    if (png != nullptr) {
        testerOptions.rendererChannels = {png->channel()};
    }
    // While data go to standard output, the engine's lines and the timing go to standard error.
    std::FILE* const progressFile = dataOnStdout ? stderr : stdout;
    std::ostream& progress = dataOnStdout ? std::cerr : std::cout;
    FrameTimes frameTimes;
    const CompTester* stepping = nullptr;
    testerOptions.onFrame = [&](std::uint64_t frame) {
        const CompTester& tester = *stepping;
        frameTimes.add(tester.lastFrameTime());
        // The timing is an output too: a full disk or a closed pipe ends the run.
        if (options.timing && std::ferror(progressFile)) {
            throw OutputFailure(std::string("could not write the timing to ") +
                                (dataOnStdout ? "standard error" : "standard output"));
        }
        if (!tester.frameObserved() && !tester.frameValues().empty()) {
            report("frame " + std::to_string(frame) +
                   ": the test ports' values could not be read; they are written as null");
        }
        if (png != nullptr) {
            if (const std::optional<std::string> error = png->writeFrame(frame)) {
                throw OutputFailure(*error);
            }
        }
        if (values.isOpen()) {
            writeFrameLine(values, [&] { return valuesLine(frame, tester.frameValues()); });
        }
        if (layers.isOpen()) {
            writeFrameLine(layers, [&] { return layersLine(frame, tester.frameLayers()); });
        }
    };
    CompTester tester(testerOptions);
    stepping = &tester;

    {
        const engine::ScopedLogSink engineLines(
            [progressFile](std::string_view line) { writeEngineLine(progressFile, line); });
        double mean = 0.0;
        try {
            mean = tester.run();
        } catch (const OutputFailure& failure) {
            report(failure.what());
            return kExitRunFailed;
        } catch (const std::exception& error) {
            if (tester.loaded()) {
                report("the run of " + options.path + " failed in frame " +
                       std::to_string(tester.steppedFrames()) + ": " + error.what());
                return kExitRunFailed;
            }
            report("could not load " + options.path + ": " + error.what());
            return kExitNotLoaded;
        }
        if (tester.loadError()) {
            report("could not load " + options.path + ": error " +
                   std::to_string(static_cast<int>(tester.loadError()->code)) + ": " +
                   tester.loadError()->message);
            return kExitNotLoaded;
        }
        if (options.timing) {
            progress << timingSummary(tester, frameTimes, mean) << std::flush;
            if (!progress || std::fflush(progressFile) != 0 || std::ferror(progressFile)) {
                report(std::string("could not write the timing to ") +
                       (dataOnStdout ? "standard error" : "standard output"));
                return kExitRunFailed;
            }
        }
    }

    for (Output* output : {&values, &layers}) {
        if (output->isOpen() && !output->stream().flush()) {
            report("could not write " + output->name());
            return kExitRunFailed;
        }
    }
    return kExitDone;
}

} // namespace

int runComposition(const RunOptions& options) noexcept {
    try {
        return run(options);
    } catch (const std::exception& error) {
        report(std::string("the run failed: ") + error.what());
    } catch (...) {
        std::cerr << "kelvo-run: the run failed\n";
    }
    return kExitRunFailed;
}

} // namespace kelvo::run
