#include "runner.h"

#include "composition_document.h"
#include "input_script.h"
#include "json_lines.h"
#include "png_frames.h"
#include "run_folder.h"

#include "Base/log_sink.h"
#include "Engine/tester/comp_tester.h"

#include <algorithm>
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
#include <vector>

namespace kelvo::run {

namespace {

using engine::CompTester;

// Standard output or a file opened for writing; `name` as the command line gave it.
class Output {
  public:
    bool open(const std::string& name) {
        name_ = name;
        if (name == "-") {
            stream_ = &std::cout;
            return true;
        }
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

void writeToStandardError(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// "Timing: frames N, total T ms, mean M ms, median D ms, max X ms".
std::string timingSummary(const CompTester& tester, double mean) {
    std::vector<double> times = tester.frameTimes();
    double median = 0.0;
    double maximum = 0.0;
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        median = times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
        maximum = times.back();
    }
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << "Timing: frames " << times.size() << ", total " << tester.totalTime() * 1000.0 << " ms, mean "
         << mean << " ms, median " << median * 1000.0 << " ms, max " << maximum * 1000.0 << " ms\n";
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
            std::cerr << "kelvo-run: " << options.inputFile << ": " << script.error().message << "\n";
            return kExitUsage;
        }
        inputs = std::move(script).value();
    }
    Output values;
    Output layers;
    for (auto [output, name] : {std::pair{&values, &options.valuesFile}, std::pair{&layers, &options.layersFile}}) {
        if (!name->empty() && !output->open(*name)) {
            std::cerr << "kelvo-run: cannot write " << *name << "\n";
            return kExitUsage;
        }
    }
    const bool dataOnStdout = options.valuesFile == "-" || options.layersFile == "-";
    std::unique_ptr<PngFrames> png;
    if (!options.pngFolder.empty()) {
        png = std::make_unique<PngFrames>();
        if (const auto error =
                png->open(options.pngFolder, options.screenWidth, options.screenHeight, options.screenScale)) {
            std::cerr << "kelvo-run: " << *error << "\n";
            return kExitUsage;
        }
    }

    const std::filesystem::path temporaryBase = kelvo::run::temporaryBase();
    removeStaleRunFolders(temporaryBase, startedAt);
    KEResult<RunFolder> runFolder = RunFolder::make(temporaryBase);
    if (!runFolder) {
        std::cerr << "kelvo-run: " << describeError(runFolder.error()) << "\n";
        return kExitRunFailed;
    }

    // A package or an archive becomes a composition folder first; an unpacked archive lives as long as this.
    KEResult<CompositionDocument> document = CompositionDocument::open(options.path, runFolder.value().path());
    if (!document) {
        std::cerr << "kelvo-run: could not open " << options.path << ": " << describeError(document.error())
                  << "\n";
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
    if (png != nullptr) {
        testerOptions.rendererChannels = {png->channel()};
    }
    const CompTester* stepping = nullptr;
    if (png != nullptr || values.isOpen() || layers.isOpen()) {
        testerOptions.onFrame = [&](std::uint64_t frame) {
            const CompTester& tester = *stepping;
            if (!tester.frameObserved() && !tester.frameValues().empty()) {
                std::cerr << "kelvo-run: frame " << frame
                          << ": the test ports' values could not be read; they are written as null\n";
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
    }
    CompTester tester(testerOptions);
    stepping = &tester;

    {
        // While data go to standard output, the engine's lines and the timing go to standard error.
        std::optional<engine::ScopedLogSink> logToStandardError;
        if (dataOnStdout) {
            logToStandardError.emplace(writeToStandardError);
        }
        std::ostream& progress = dataOnStdout ? std::cerr : std::cout;
        double mean = 0.0;
        try {
            mean = tester.run();
        } catch (const OutputFailure& failure) {
            std::cerr << "kelvo-run: " << failure.what() << "\n";
            return kExitRunFailed;
        } catch (const std::exception& error) {
            if (tester.loaded()) {
                std::cerr << "kelvo-run: the run of " << options.path << " failed in frame "
                          << tester.frameTimes().size() << ": " << error.what() << "\n";
                return kExitRunFailed;
            }
            std::cerr << "kelvo-run: could not load " << options.path << ": " << error.what() << "\n";
            return kExitNotLoaded;
        }
        if (tester.loadError()) {
            std::cerr << "kelvo-run: could not load " << options.path << ": error "
                      << static_cast<int>(tester.loadError()->code) << ": " << tester.loadError()->message << "\n";
            return kExitNotLoaded;
        }
        if (options.timing) {
            progress << timingSummary(tester, mean) << std::flush;
        }
    }

    for (Output* output : {&values, &layers}) {
        if (output->isOpen() && !output->stream().flush()) {
            std::cerr << "kelvo-run: could not write " << output->name() << "\n";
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
        std::cerr << "kelvo-run: the run failed: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "kelvo-run: the run failed\n";
    }
    return kExitRunFailed;
}

} // namespace kelvo::run
