#include "command_line.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace kelvo::run {

namespace {

std::optional<std::uint64_t> parseCount(std::string_view text) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// A finite number above zero, in plain decimal or exponent form; nothing else.
std::optional<double> parsePositive(std::string_view text) {
    double number = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number) ||
        number <= 0.0) {
        return std::nullopt;
    }
    return number;
}

// WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE.
bool parseDevice(std::string_view text, RunOptions& options) {
    const std::size_t times = text.find('x');
    if (times == std::string_view::npos) {
        return false;
    }
    const std::size_t at = text.find('@', times);
    const auto width = parsePositive(text.substr(0, times));
    const auto height =
        parsePositive(text.substr(times + 1, at == std::string_view::npos ? at : at - times - 1));
    std::optional<double> scale = options.screenScale;
    if (at != std::string_view::npos) {
        scale = parsePositive(text.substr(at + 1));
    }
    if (!width || !height || !scale) {
        return false;
    }
    options.screenWidth = *width;
    options.screenHeight = *height;
    options.screenScale = *scale;
    return true;
}

CommandLine usageError(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::UsageError;
    result.error = std::move(message);
    return result;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    result.action = CommandLine::Action::Run;
    RunOptions& options = result.options;
    bool havePath = false;

    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        std::string_view name = argument;
        std::optional<std::string_view> attached;
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            if (equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                attached = argument.substr(equals + 1);
            }
        }
        const bool takesValue = name == "-n" || name == "--frames" || name == "--device" ||
                                name == "--values" || name == "--layers" || name == "--png" ||
                                name == "--input";
        if (!takesValue && attached) {
            return usageError("option " + std::string(name) + " takes no value");
        }
        std::string_view value;
        if (takesValue) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return usageError("option " + std::string(name) + " needs a value");
            }
        }

        if (name == "-h" || name == "--help") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (name == "-n" || name == "--frames") {
            const auto frames = parseCount(value);
            if (!frames) {
                return usageError("the frame count must be a whole number of 0 or more, not \"" +
                                  std::string(value) + "\"");
            }
            options.frames = *frames;
        } else if (name == "--device") {
            if (!parseDevice(value, options)) {
                return usageError(
                    "the device must be WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE with numbers above 0, "
                    "not \"" +
                    std::string(value) + "\"");
            }
        } else if (name == "--values" || name == "--layers") {
            if (value.empty()) {
                return usageError("option " + std::string(name) + " needs a file name or -");
            }
            (name == "--values" ? options.valuesFile : options.layersFile) = std::string(value);
        } else if (name == "--png") {
            if (value.empty()) {
                return usageError("option --png needs a folder");
            }
            options.pngFolder = std::string(value);
        } else if (name == "--input") {
            if (value.empty()) {
                return usageError("option --input needs a file name");
            }
            options.inputFile = std::string(value);
        } else if (name == "--timing") {
            options.timing = true;
        } else if (argument.size() > 1 && argument.front() == '-') {
            return usageError("unknown option " + std::string(argument));
        } else if (havePath) {
            return usageError("only one composition folder can be run, \"" + std::string(argument) +
                              "\" is one too many");
        } else if (argument.empty()) {
            return usageError("the composition folder is an empty name");
        } else {
            options.path = std::string(argument);
            havePath = true;
        }
    }
    if (!havePath) {
        return usageError("no composition folder given");
    }
    return result;
}

const char* usageText() {
    return "Usage: kelvo-run [options] PATH\n"
           "Runs the composition PATH frame by frame without a user interface: a composition folder (its\n"
           "\"graph\" file and its \"resources\" folder), a \".kelvo\" or \".canvas-kelvo\" package or a "
           "\".lattix\"\n"
           "archive, which is unpacked into a temporary folder for the run.\n"
           "\n"
           "Options:\n"
           "  -n, --frames N       frames to step (default 60)\n"
           "  --device WIDTHxHEIGHT[@SCALE]\n"
           "                       the device's screen size in points and its scale (default 375x667@2)\n"
           "  --values FILE        write the test ports' values, one JSON object per line per frame:\n"
           "                       {\"frame\":0,\"values\":{\"name\":{\"type\":T,\"value\":V},...}}; - is "
           "standard output\n"
           "  --layers FILE        write each frame's render hierarchy as one JSON line; - is standard "
           "output\n"
           "  --png DIR            draw every frame at the device's size and scale into DIR as\n"
           "                       frame-00000.png, frame-00001.png, ... (DIR is made when missing)\n"
           "  --input FILE         send the renderer input scripted in FILE, one JSON object per line:\n"
           "                       {\"frame\":F,\"input\":{...}} goes out right before frame F is\n"
           "                       stepped and stands until a later line replaces it\n"
           "  --timing             print the frame times and a summary (frames, total, mean, median, max)\n"
           "  -h, --help           print this help\n"
           "\n"
           "A test port is the first output of a patch whose name begins with \"#TEST_\"; the rest of the\n"
           "name is the name in the values. Each frame is written as soon as it is stepped; a frame whose\n"
           "values cannot be read is written with null values and a line on standard error. While a data\n"
           "file goes to standard output, the engine's lines and the timing go to standard error.\n"
           "\n"
           "Exit status: 0 done, 1 an output could not be written or the run failed after loading, 2 usage\n"
           "error, 3 the composition could not be opened or loaded (why, or the engine's code and message,\n"
           "on standard error).\n";
}

} // namespace kelvo::run
