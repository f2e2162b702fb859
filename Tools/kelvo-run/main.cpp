// kelvo-run: runs a saved composition headless and writes its test values, render hierarchies and frame
// times. See usageText() for the command line.

#include "command_line.h"
#include "composition_document.h"
#include "input_script.h"
#include "json_lines.h"
#include "png_frames.h"

#include "Engine/tester/comp_tester.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelvo::engine::CompTester;
using kelvo::run::CommandLine;
using kelvo::run::RunOptions;

constexpr int kExitDone = 0;
constexpr int kExitOutputFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotLoaded = 3;

// Standard output or a file opened for writing.
class Output {
  public:
    bool open(const std::string& name) {
        if (name == "-") {
            stream_ = &std::cout;
            return true;
        }
        file_ = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
        stream_ = file_.get();
        return file_->good();
    }
    std::ostream& stream() { return *stream_; }

  private:
    std::unique_ptr<std::ofstream> file_;
    std::ostream* stream_ = nullptr;
};

// Sends std::cout to std::cerr while it lives, so that lines printed during the run stay out of data
// written to standard output.
class CoutToCerr {
  public:
    explicit CoutToCerr(bool active) : saved_(active ? std::cout.rdbuf(std::cerr.rdbuf()) : nullptr) {}
    ~CoutToCerr() {
        if (saved_ != nullptr) {
            std::cout.rdbuf(saved_);
        }
    }
    CoutToCerr(const CoutToCerr&) = delete;
    CoutToCerr& operator=(const CoutToCerr&) = delete;

  private:
    std::streambuf* saved_;
};

void writeValues(std::ostream& out, const CompTester::ValueHistories& histories, std::size_t frames) {
    std::vector<std::string> names;
    for (const auto& [name, history] : histories) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, const std::optional<kelvo::engine::Value>*>> row;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        row.clear();
        for (const std::string& name : names) {
            const auto& history = histories.at(name);
            row.emplace_back(name, frame < history.size() ? &history[frame] : nullptr);
        }
        out << kelvo::run::valuesLine(frame, row) << '\n';
    }
}

void writeLayers(std::ostream& out, const std::vector<kelvo::engine::RenderLayerHierarchy>& history) {
    for (std::size_t frame = 0; frame < history.size(); ++frame) {
        out << kelvo::run::layersLine(frame, history[frame]) << '\n';
    }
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

int runComposition(const RunOptions& options) {
    // Read first, so that a bad script leaves the output files alone.
    kelvo::run::ScriptedInputs inputs;
    if (!options.inputFile.empty()) {
        KEResult<kelvo::run::ScriptedInputs> script = kelvo::run::readInputScript(options.inputFile);
        if (!script) {
            std::cerr << "kelvo-run: " << options.inputFile << ": " << script.error().message << "\n";
            return kExitUsage;
        }
        inputs = std::move(script).value();
    }
    Output values;
    Output layers;
    if (!options.valuesFile.empty() && !values.open(options.valuesFile)) {
        std::cerr << "kelvo-run: cannot write " << options.valuesFile << "\n";
        return kExitUsage;
    }
    if (!options.layersFile.empty() && !layers.open(options.layersFile)) {
        std::cerr << "kelvo-run: cannot write " << options.layersFile << "\n";
        return kExitUsage;
    }
    const bool dataOnStdout = options.valuesFile == "-" || options.layersFile == "-";
    std::unique_ptr<kelvo::run::PngFrames> png;
    if (!options.pngFolder.empty()) {
        png = std::make_unique<kelvo::run::PngFrames>();
        if (const auto error =
                png->open(options.pngFolder, options.screenWidth, options.screenHeight, options.screenScale)) {
            std::cerr << "kelvo-run: " << *error << "\n";
            return kExitUsage;
        }
    }
    std::optional<std::string> pngError;

    // A package or an archive becomes a composition folder first; an unpacked archive lives as long as this.
    KEResult<kelvo::run::CompositionDocument> document = kelvo::run::CompositionDocument::open(options.path);
    if (!document) {
        std::cerr << "kelvo-run: could not open " << options.path << ": "
                  << kelvo::run::describeError(document.error()) << "\n";
        return kExitNotLoaded;
    }

    CompTester::Options testerOptions;
    testerOptions.path = document.value().folder();
    testerOptions.frameCount = options.frames;
    testerOptions.verbose = options.timing;
    testerOptions.screenSize = {options.screenWidth, options.screenHeight};
    testerOptions.screenScale = options.screenScale;
    testerOptions.inputs = std::move(inputs);
    // The hierarchies are kept only to be written: a long run of a large composition would otherwise
    // hold every frame's layers in memory.
    testerOptions.keepRenderHistory = !options.layersFile.empty();
    if (png != nullptr) {
        testerOptions.rendererChannels = {png->channel()};
        testerOptions.onFrame = [&](std::uint64_t frame) {
            if (!pngError) {
                pngError = png->writeFrame(frame);
            }
        };
    }
    CompTester tester(testerOptions);

    double mean = 0.0;
    {
        CoutToCerr redirect(dataOnStdout);
        try {
            mean = tester.run();
        } catch (const std::exception& error) {
            std::cerr << "kelvo-run: could not load " << options.path << ": " << error.what() << "\n";
            return kExitNotLoaded;
        }
        if (tester.loadError()) {
            std::cerr << "kelvo-run: could not load " << options.path << ": error "
                      << static_cast<int>(tester.loadError()->code) << ": " << tester.loadError()->message
                      << "\n";
            return kExitNotLoaded;
        }
        if (options.timing) {
            std::cout << timingSummary(tester, mean) << std::flush;
        }
    }

    if (pngError) {
        std::cerr << "kelvo-run: " << *pngError << "\n";
        return kExitOutputFailed;
    }
    const std::size_t frames = tester.frameTimes().size();
    if (!options.valuesFile.empty()) {
        writeValues(values.stream(), tester.valueHistories(), frames);
        if (!values.stream().flush()) {
            std::cerr << "kelvo-run: could not write " << options.valuesFile << "\n";
            return kExitOutputFailed;
        }
    }
    if (!options.layersFile.empty()) {
        writeLayers(layers.stream(), tester.renderHistory());
        if (!layers.stream().flush()) {
            std::cerr << "kelvo-run: could not write " << options.layersFile << "\n";
            return kExitOutputFailed;
        }
    }
    return kExitDone;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = kelvo::run::parseCommandLine(argc, argv);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::cout << kelvo::run::usageText();
        return kExitDone;
    case CommandLine::Action::UsageError:
        std::cerr << "kelvo-run: " << commandLine.error << "\n" << kelvo::run::usageText();
        return kExitUsage;
    case CommandLine::Action::Run:
        break;
    }
    return runComposition(commandLine.options);
}
