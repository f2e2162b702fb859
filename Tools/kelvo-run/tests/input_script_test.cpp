#include "input_script.h"

#include "Wire/renderer_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::run {
namespace {

using engine::ClientButtons;
using engine::Face;
using engine::FloatVec2;
using engine::RendererTextInput;
using engine::Touch;
using engine::WireRendererUpdateInputRequest;

ScriptedInputs parsed(const std::string& text) {
    KEResult<ScriptedInputs> result = parseInputScript(text);
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    return result ? std::move(result).value() : ScriptedInputs{};
}

TEST(InputScript, ReadsEveryFieldByItsName) {
    const ScriptedInputs inputs = parsed(
        R"({"frame": 3, "input": {"touches": [{"location": [1.5, -2], "force": 0.25, "id": 7, "layerId": 10,)"
        R"( "loopIndex": 2, "reserved": 9, "layerLocation": [3, 4], "layerIds": [11, 12]}],)"
        R"( "trackpadTouches": [{"location": [0.5, 0.5]}], "keysDown": ["a", "Ctrl+S"],)"
        R"( "clientButtons": {"browserBack": true, "deviceBack": true}, "mousePosition": {"location": [5, 6]},)"
        R"( "mouseHovers": [{"layerId": 10, "loopIndex": 1}],)"
        R"( "motion": {"hasAcceleration": true, "acceleration": [0, -9.8, 0], "hasRotationRate": false,)"
        R"( "rotationRate": [1, 2, 3]}, "camera": 1,)"
        R"( "faces": [{"id": 4, "point": [1, 1], "position": [10, 20], "size": [30, 40], "angle": 0.5,)"
        R"( "leftEye": [1, 2], "rightEye": null}],)"
        R"( "textInput": {"layerId": 60, "sequence": -1, "text": "h\u00e9", "enterPressed": true}}})");
    ASSERT_EQ(inputs.size(), 1u);
    const WireRendererUpdateInputRequest& input = inputs.at(3);

    Touch touch;
    touch.location = {1.5, -2.0};
    touch.force = 0.25;
    touch.id = 7;
    touch.layerId = 10;
    touch.loopIndex = 2;
    touch.reserved = 9;
    touch.layerLocation = {3.0, 4.0};
    touch.layerIds = {11, 12};
    ASSERT_EQ(input.touches.size(), 1u);
    EXPECT_EQ(input.touches[0], touch);
    ASSERT_EQ(input.trackpadTouches.size(), 1u);
    EXPECT_EQ(input.trackpadTouches[0].location, (FloatVec2{0.5, 0.5}));
    EXPECT_EQ(input.keysDown, (std::vector<std::string>{"a", "Ctrl+S"}));
    EXPECT_EQ(input.clientButtons, (ClientButtons{true, false, true}));
    ASSERT_TRUE(input.mousePosition);
    EXPECT_EQ(input.mousePosition->location, (FloatVec2{5.0, 6.0}));
    ASSERT_EQ(input.mouseHovers.size(), 1u);
    EXPECT_EQ(input.mouseHovers[0].loopIndex, 1u);
    ASSERT_TRUE(input.motion);
    EXPECT_TRUE(input.motion->hasAcceleration);
    EXPECT_EQ(input.motion->acceleration.y, -9.8);
    EXPECT_EQ(input.motion->rotationRate.z, 3.0);
    EXPECT_EQ(input.camera, 1);
    ASSERT_EQ(input.faces.size(), 1u);
    Face face;
    face.id = 4;
    face.point = {1.0, 1.0};
    face.position = {10.0, 20.0};
    face.size = {30.0, 40.0};
    face.angle = 0.5;
    face.leftEye = FloatVec2{1.0, 2.0};
    EXPECT_EQ(input.faces[0], face);
    EXPECT_EQ(input.textInput, (RendererTextInput{60, -1, "h\u00e9", true}));
}

TEST(InputScript, FieldsLeftOutOrNullKeepTheFreshRecordsValues) {
    const ScriptedInputs inputs = parsed(
        "{\"frame\": 0, \"input\": {}}\n"
        "{\"frame\": 1, \"input\": {\"clientButtons\": null, \"mousePosition\": null, \"textInput\": null,"
        " \"touches\": [{}]}}\n");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs.at(0), WireRendererUpdateInputRequest{});
    WireRendererUpdateInputRequest oneTouch;
    oneTouch.touches.resize(1);
    EXPECT_EQ(inputs.at(1), oneTouch);
}

TEST(InputScript, SkipsBlankLinesAndALaterLineForAFrameReplacesAnEarlierOne) {
    const ScriptedInputs inputs = parsed("\n  \r\n{\"frame\": 5, \"input\": {\"keysDown\": [\"a\"]}}\r\n"
                                         "{\"input\": {\"keysDown\": [\"b\"]}, \"frame\": 2}\n"
                                         "{\"frame\": 5, \"input\": {\"keysDown\": [\"c\"]}}");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs.at(2).keysDown, std::vector<std::string>{"b"});
    EXPECT_EQ(inputs.at(5).keysDown, std::vector<std::string>{"c"});
    EXPECT_TRUE(parsed("").empty());
}

TEST(InputScript, RefusesAMalformedLineNamingItAndWhatIsWrong) {
    struct Row {
        const char* script;
        const char* message;
    };
    const Row rows[] = {
        {"{\"frame\": 0, \"input\": {}}\nnot json", "line 2: not valid JSON"},
        {"[1, 2]", "line 1: the line must be an object"},
        {"{\"frame\": 0}", "line 1: the line needs both \"frame\" and \"input\""},
        {"{\"frame\": 0, \"input\": {}, \"extra\": 1}", "line 1: the line has no field \"extra\""},
        {"{\"frame\": -1, \"input\": {}}", "line 1: frame must be a whole number of 0 or more"},
        {"{\"frame\": 1.5, \"input\": {}}", "line 1: frame must be a whole number of 0 or more"},
        {"{\"frame\": \"3\", \"input\": {}}", "line 1: frame must be a whole number of 0 or more"},
        {"{\"frame\": 0, \"input\": []}", "line 1: input must be an object"},
        {"{\"frame\": 0, \"input\": {\"touch\": []}}", "line 1: input has no field \"touch\""},
        {"{\"frame\": 0, \"input\": {\"touches\": {}}}", "line 1: input.touches must be an array"},
        {"{\"frame\": 0, \"input\": {\"touches\": [{}, {\"location\": [1]}]}}",
         "line 1: input.touches[1].location must be an array of two numbers"},
        {"{\"frame\": 0, \"input\": {\"touches\": [{\"location\": [1, \"2\"]}]}}",
         "line 1: input.touches[0].location[1] must be a number"},
        {"{\"frame\": 0, \"input\": {\"touches\": [{\"layerIds\": [3, -4]}]}}",
         "line 1: input.touches[0].layerIds[1] must be a whole number of 0 or more"},
        {"{\"frame\": 0, \"input\": {\"touches\": [{\"id\": 18446744073709551616}]}}",
         "line 1: input.touches[0].id must be a whole number of 0 or more"},
        {"{\"frame\": 0, \"input\": {\"camera\": 9223372036854775808}}",
         "line 1: input.camera must be a whole number that fits in 64 signed bits"},
        {"{\"frame\": 0, \"input\": {\"keysDown\": [1]}}", "line 1: input.keysDown[0] must be a string"},
        {"{\"frame\": 0, \"input\": {\"clientButtons\": {\"back\": true}}}",
         "line 1: input.clientButtons has no field \"back\""},
        {"{\"frame\": 0, \"input\": {\"clientButtons\": {\"deviceBack\": 1}}}",
         "line 1: input.clientButtons.deviceBack must be true or false"},
        {"{\"frame\": 0, \"input\": {\"motion\": {\"acceleration\": [1, 2]}}}",
         "line 1: input.motion.acceleration must be an array of three numbers"},
        {"{\"frame\": 0, \"input\": {\"textInput\": {\"text\": null}}}",
         "line 1: input.textInput.text must be a string"},
        {"{\"frame\": 0, \"input\": {}}\n{\"frame\": 1e400, \"input\": {}}",
         "line 2: holds a number too large to read"},
        {"{\"frame\": 0, \"input\": {\"touches\": [{\"force\": -1e400}]}}",
         "line 1: holds a number too large to read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        const KEResult<ScriptedInputs> result = parseInputScript(row.script);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message.rfind(row.message, 0), 0u) << result.error().message;
    }
}

// However short their text, the entries of a script's lists are bounded in all, across its lines.
TEST(InputScript, RefusesMoreListEntriesThanAScriptMayHold) {
    const auto touches = [](std::size_t count) {
        std::string list;
        for (std::size_t i = 0; i < count; ++i) {
            list += i == 0 ? "{}" : ",{}";
        }
        return list;
    };
    const std::size_t half = kMaxInputScriptEntries / 2;
    const std::string first = "{\"frame\": 0, \"input\": {\"touches\": [" + touches(half) + "]}}\n";
    EXPECT_TRUE(parseInputScript(first + "{\"frame\": 1, \"input\": {\"mouseHovers\": [" +
                                 touches(kMaxInputScriptEntries - half) + "]}}"));
    const KEResult<ScriptedInputs> over =
        parseInputScript(first + "{\"frame\": 1, \"input\": {\"touches\": [" +
                         touches(kMaxInputScriptEntries - half - 1) + ", {\"layerIds\": [1, 2]}]}}");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "line 2: the script holds more than " +
                                        std::to_string(kMaxInputScriptEntries) +
                                        " touches, hovers, layer ids, keys and faces in all");
}

TEST(InputScript, AFileThatCannotBeReadFailsWithTheSystemsReason) {
    const KEResult<ScriptedInputs> missing = readInputScript("/nonexistent/input.jsonl");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, KEPosixErrorDomain);
    EXPECT_NE(missing.error().message.find("/nonexistent/input.jsonl"), std::string::npos);

    const KEResult<ScriptedInputs> folder = readInputScript(std::filesystem::temp_directory_path().string());
    EXPECT_FALSE(folder);
}

// What is not a regular file of a script's size is refused before it is read: a device has no end, a named
// pipe would block the run, and a larger file (sparse here, taking no room) would take far more memory
// parsed.
TEST(InputScript, AFileThatIsNoScriptIsRefusedUnread) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("input-script-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path pipe = folder / "pipe.jsonl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path huge = folder / "huge.jsonl";
    std::ofstream(huge).put('\n');
    std::filesystem::resize_file(huge, kMaxInputScriptBytes + 1);
    const struct {
        std::string path;
        std::string says;
    } rows[] = {
        {"/dev/zero", "\"/dev/zero\" is not a regular file"},
        {pipe.string(), "\"" + pipe.string() + "\" is not a regular file"},
        {huge.string(), "\"" + huge.string() + "\" is too large to read (4 MB; at most 4 MB)"},
    };
    for (const auto& row : rows) {
        const KEResult<ScriptedInputs> result = readInputScript(row.path);
        ASSERT_FALSE(result) << row.path;
        EXPECT_EQ(result.error().message, row.says);
    }
    std::filesystem::remove_all(folder);
}

TEST(InputScript, ReadsAFile) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("input-script-test-" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream(file) << "{\"frame\": 4, \"input\": {\"keysDown\": [\" \"]}}\n";
    const KEResult<ScriptedInputs> result = readInputScript(file.string());
    std::filesystem::remove(file);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().at(4).keysDown, std::vector<std::string>{" "});
}

} // namespace
} // namespace kelvo::run
