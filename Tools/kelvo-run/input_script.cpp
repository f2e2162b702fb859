#include "input_script.h"

#include "Wire/renderer_records.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::run {

namespace {

using Json = nlohmann::json;
using engine::ClientButtons;
using engine::Face;
using engine::FloatVec2;
using engine::FloatVec3;
using engine::RendererMotionInfo;
using engine::RendererTextInput;
using engine::Touch;
using engine::WireRendererUpdateInputRequest;

// What is wrong with the line, thrown up to the line's loop.
struct LineError {
    std::string message;
};

// `where` is the path to a value ("input.touches[0].location"), empty for the line itself.
std::string subject(const std::string& where) {
    return where.empty() ? "the line" : where;
}

std::string member(const std::string& where, const char* key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

[[noreturn]] void fail(const std::string& where, const char* what) {
    throw LineError{subject(where) + " " + what};
}

std::uint64_t readUnsigned(const Json& value, const std::string& where) {
    if (!value.is_number_unsigned()) {
        fail(where, "must be a whole number of 0 or more");
    }
    return value.get<std::uint64_t>();
}

std::int64_t readSigned(const Json& value, const std::string& where) {
    if (value.is_number_integer() &&
        (!value.is_number_unsigned() ||
         value.get<std::uint64_t>() <=
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        return value.get<std::int64_t>();
    }
    fail(where, "must be a whole number that fits in 64 signed bits");
}

double readNumber(const Json& value, const std::string& where) {
    if (!value.is_number()) {
        fail(where, "must be a number");
    }
    return value.get<double>();
}

bool readBool(const Json& value, const std::string& where) {
    if (!value.is_boolean()) {
        fail(where, "must be true or false");
    }
    return value.get<bool>();
}

std::string readString(const Json& value, const std::string& where) {
    if (!value.is_string()) {
        fail(where, "must be a string");
    }
    return value.get<std::string>();
}

// An array of exactly `count` numbers.
std::vector<double> readNumbers(const Json& value, const std::string& where, std::size_t count,
                                const char* what) {
    if (!value.is_array() || value.size() != count) {
        fail(where, what);
    }
    std::vector<double> numbers;
    for (std::size_t at = 0; at < count; ++at) {
        numbers.push_back(readNumber(value[at], where + "[" + std::to_string(at) + "]"));
    }
    return numbers;
}

FloatVec2 readVec2(const Json& value, const std::string& where) {
    const std::vector<double> xy = readNumbers(value, where, 2, "must be an array of two numbers");
    return {xy[0], xy[1]};
}

FloatVec3 readVec3(const Json& value, const std::string& where) {
    const std::vector<double> xyz = readNumbers(value, where, 3, "must be an array of three numbers");
    return {xyz[0], xyz[1], xyz[2]};
}

// The members of an object, each by a reader of its own; a member the object lacks keeps its value, and a
// member without a reader is an error.
class Fields {
  public:
    Fields(const Json& object, std::string where) : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) {
            fail(where_, "must be an object");
        }
    }
    // Call after every take(): refuses the members nothing took.
    void finish(std::initializer_list<const char*> known) const {
        for (const auto& [key, value] : object_.items()) {
            bool found = false;
            for (const char* name : known) {
                found = found || key == name;
            }
            if (!found) {
                throw LineError{subject(where_) + " has no field \"" + key + "\""};
            }
        }
    }
    template <class T, class Read> void take(const char* key, T& target, Read read) const {
        if (const auto found = object_.find(key); found != object_.end()) {
            target = read(*found, member(where_, key));
        }
    }
    // A member that may be null or left out for "none".
    template <class T, class Read>
    void takeOptional(const char* key, std::optional<T>& target, Read read) const {
        if (const auto found = object_.find(key); found != object_.end()) {
            target = found->is_null() ? std::nullopt : std::optional<T>(read(*found, member(where_, key)));
        }
    }
    template <class T, class Read> void takeList(const char* key, std::vector<T>& target, Read read) const {
        const auto found = object_.find(key);
        if (found == object_.end()) {
            return;
        }
        const std::string where = member(where_, key);
        if (!found->is_array()) {
            fail(where, "must be an array");
        }
        target.clear();
        target.reserve(found->size());
        for (std::size_t at = 0; at < found->size(); ++at) {
            target.push_back(read((*found)[at], where + "[" + std::to_string(at) + "]"));
        }
    }

  private:
    const Json& object_;
    std::string where_;
};

Touch readTouch(const Json& value, const std::string& where) {
    const Fields fields(value, where);
    Touch touch;
    fields.take("location", touch.location, readVec2);
    fields.take("force", touch.force, readNumber);
    fields.take("id", touch.id, readUnsigned);
    fields.take("layerId", touch.layerId, readUnsigned);
    fields.take("loopIndex", touch.loopIndex, readUnsigned);
    fields.take("reserved", touch.reserved, readUnsigned);
    fields.take("layerLocation", touch.layerLocation, readVec2);
    fields.takeList("layerIds", touch.layerIds, readUnsigned);
    fields.finish(
        {"location", "force", "id", "layerId", "loopIndex", "reserved", "layerLocation", "layerIds"});
    return touch;
}

ClientButtons readButtons(const Json& value, const std::string& where) {
    const Fields fields(value, where);
    ClientButtons buttons;
    fields.take("browserBack", buttons.browserBack, readBool);
    fields.take("browserForward", buttons.browserForward, readBool);
    fields.take("deviceBack", buttons.deviceBack, readBool);
    fields.finish({"browserBack", "browserForward", "deviceBack"});
    return buttons;
}

RendererMotionInfo readMotion(const Json& value, const std::string& where) {
    const Fields fields(value, where);
    RendererMotionInfo motion;
    fields.take("hasAcceleration", motion.hasAcceleration, readBool);
    fields.take("acceleration", motion.acceleration, readVec3);
    fields.take("hasRotationRate", motion.hasRotationRate, readBool);
    fields.take("rotationRate", motion.rotationRate, readVec3);
    fields.finish({"hasAcceleration", "acceleration", "hasRotationRate", "rotationRate"});
    return motion;
}

Face readFace(const Json& value, const std::string& where) {
    const Fields fields(value, where);
    Face face;
    fields.take("id", face.id, readUnsigned);
    fields.take("point", face.point, readVec2);
    fields.take("position", face.position, readVec2);
    fields.take("size", face.size, readVec2);
    fields.takeOptional("angle", face.angle, readNumber);
    fields.takeOptional("leftEye", face.leftEye, readVec2);
    fields.takeOptional("rightEye", face.rightEye, readVec2);
    fields.takeOptional("mouth", face.mouth, readVec2);
    fields.finish({"id", "point", "position", "size", "angle", "leftEye", "rightEye", "mouth"});
    return face;
}

RendererTextInput readTextInput(const Json& value, const std::string& where) {
    const Fields fields(value, where);
    RendererTextInput input;
    fields.take("layerId", input.layerId, readUnsigned);
    fields.take("sequence", input.sequence, readSigned);
    fields.take("text", input.text, readString);
    fields.take("enterPressed", input.enterPressed, readBool);
    fields.finish({"layerId", "sequence", "text", "enterPressed"});
    return input;
}

WireRendererUpdateInputRequest readInput(const Json& value, const std::string& where) {
    const Fields fields(value, where);
    WireRendererUpdateInputRequest input;
    fields.takeList("touches", input.touches, readTouch);
    fields.takeList("trackpadTouches", input.trackpadTouches, readTouch);
    fields.takeList("keysDown", input.keysDown, readString);
    fields.takeOptional("clientButtons", input.clientButtons, readButtons);
    fields.takeOptional("mousePosition", input.mousePosition, readTouch);
    fields.takeList("mouseHovers", input.mouseHovers, readTouch);
    fields.takeOptional("motion", input.motion, readMotion);
    fields.take("camera", input.camera, readSigned);
    fields.takeList("faces", input.faces, readFace);
    fields.takeOptional("textInput", input.textInput, readTextInput);
    fields.finish({"touches", "trackpadTouches", "keysDown", "clientButtons", "mousePosition", "mouseHovers",
                   "motion", "camera", "faces", "textInput"});
    return input;
}

// The list entries a line's input holds, counted against kMaxInputScriptEntries.
std::size_t entriesOf(const WireRendererUpdateInputRequest& input) {
    std::size_t entries = input.keysDown.size() + input.faces.size() + (input.mousePosition ? 1 : 0);
    for (const std::vector<Touch>* touches : {&input.touches, &input.trackpadTouches, &input.mouseHovers}) {
        entries += touches->size();
        for (const Touch& touch : *touches) {
            entries += touch.layerIds.size();
        }
    }
    if (input.mousePosition) {
        entries += input.mousePosition->layerIds.size();
    }
    return entries;
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

KEError scriptError(const std::string& message) {
    return KEError{"kelvo-run.input", 0, message, {}};
}

KEError lineError(std::size_t number, const std::string& message) {
    return KEError{"kelvo-run.input",
                   static_cast<std::int64_t>(number),
                   "line " + std::to_string(number) + ": " + message,
                   {}};
}

} // namespace

KEResult<ScriptedInputs> parseInputScript(std::string_view text) {
    ScriptedInputs inputs;
    std::size_t entries = 0;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (blank(line)) {
            continue;
        }
        Json object;
        try {
            object = Json::parse(line);
        } catch (const Json::parse_error& error) {
            return lineError(number, "not valid JSON (at byte " + std::to_string(error.byte) + ")");
        } catch (const Json::out_of_range&) {
            // A number beyond a double's range, such as 1e400.
            return lineError(number, "holds a number too large to read");
        } catch (const Json::exception&) {
            return lineError(number, "not valid JSON");
        }
        try {
            const Fields fields(object, "");
            if (!object.contains("frame") || !object.contains("input")) {
                throw LineError{"the line needs both \"frame\" and \"input\""};
            }
            std::uint64_t frame = 0;
            WireRendererUpdateInputRequest input;
            fields.take("frame", frame, readUnsigned);
            fields.take("input", input, readInput);
            fields.finish({"frame", "input"});
            entries += entriesOf(input);
            if (entries > kMaxInputScriptEntries) {
                throw LineError{"the script holds more than " + std::to_string(kMaxInputScriptEntries) +
                                " touches, hovers, layer ids, keys and faces in all"};
            }
            inputs.insert_or_assign(frame, std::move(input));
        } catch (const LineError& error) {
            return lineError(number, error.message);
        }
    }
    return inputs;
}

KEResult<ScriptedInputs> readInputScript(const std::string& path) {
    // Not blocking on a named pipe, and measured before anything is read: a device or a pipe has no end
    // to wait for, and every byte of a script is held several times over once it is parsed.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return KEPosixError(errno, "Could not open \"" + path + "\"");
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return KEPosixError(errno, "Could not read \"" + path + "\"");
    }
    if (S_ISDIR(status.st_mode)) {
        return KEPosixError(EISDIR, "Could not read \"" + path + "\"");
    }
    if (!S_ISREG(status.st_mode)) {
        return scriptError("\"" + path + "\" is not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > kMaxInputScriptBytes) {
        return scriptError("\"" + path + "\" is too large to read (" + std::to_string(size / 1'000'000) +
                           " MB; at most " + std::to_string(kMaxInputScriptBytes / 1'000'000) + " MB)");
    }
    // One byte more than the file had is asked for: a file that grows while it is read is refused.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t count = ::read(descriptor, text.data() + filled, text.size() - filled);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return KEPosixError(errno, "Could not read \"" + path + "\"");
        }
        filled += static_cast<std::size_t>(count);
    }
    if (filled > size) {
        return scriptError("\"" + path + "\" changed while it was read");
    }
    text.resize(filled);
    return parseInputScript(text);
}

} // namespace kelvo::run
