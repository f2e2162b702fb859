// The network request patch against a web server on 127.0.0.1 that the test starts itself.

#include "Engine/builtins/network_request.h"

#include "Engine/builtin_registration.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/resource/resource.h"
#include "patch_harness.h"
#include "record_expectations.h"
#include "temp_folder.h"

#include "Base/unstructured.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::engine {
namespace {

using kelvo::testing::LocalHttpServer;
using testing::CountingIds;
using testing::expectPorts;
using testing::identical;
using testing::PatchHarness;
using testing::TempFolder;
using namespace std::chrono_literals;

// The records in the order the kind lists them.
enum Record : std::size_t { ImageRecord, UnstructuredRecord, StringRecord };
// Input and output positions of every record.
enum Input : std::size_t { URL, Request, TypePort };
enum Output : std::size_t { Loading, Result, Error, ErrorText };

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif";

LocalHttpServer::Answer answerFor(const std::string& path) {
    if (path == "/picture.png") {
        return {200, {{"Content-Type", "image/png"}}, kPng, 0ms};
    }
    if (path == "/photo?size=2") {
        return {200, {{"Content-Type", "image/jpeg"}}, kJpeg, 0ms};
    }
    if (path == "/data.json") {
        return {200, {{"Content-Type", "application/json"}}, "[1, 2]", 0ms};
    }
    if (path == "/deep.json") {
        return {200, {}, std::string(600, '[') + std::string(600, ']'), 0ms};
    }
    if (path == "/note.txt") {
        return {200, {{"Content-Type", "text/plain"}}, std::string("h\xC3\xA9llo\0tail", 11), 0ms};
    }
    if (path == "/empty") {
        return {200, {}, "", 0ms};
    }
    if (path == "/latin1.txt") {
        return {200, {}, "caf\xE9", 0ms};
    }
    if (path == "/missing") {
        return {404, {{"Content-Type", "text/html"}}, "<html>Not Found</html>", 0ms};
    }
    if (path == "/moved") {
        return {302, {{"Location", "http://10.255.255.1/secret"}}, "", 0ms};
    }
    if (path == "/brief") {
        return {200, {}, "soon", 200ms};
    }
    if (path == "/slow") {
        return {200, {}, "late", 4000ms};
    }
    return {500, {}, "", 0ms};
}

class NetworkRequestTest : public ::testing::Test {
  protected:
    NetworkRequestTest() : server(answerFor), harness(PatchHarness::WithResourceStore{}) {
        netfetch::FetchLimits limits;
        limits.totalTimeout = 700ms;
        kind = &harness.registerKind(BuiltinNetworkRequest, std::make_unique<NetworkRequestPatch>(limits));
        harness.config().set(kNetworkAllowedLocalAddressesSetting,
                             Unstructured(Unstructured::Array{Unstructured("127.0.0.1")}));
        harness.config().set("resourceCachePath", Unstructured(cache.path()));
    }

    std::size_t place(Record record) {
        return harness.place(BuiltinNetworkRequest, NetworkRequestPatch().prototypePatches().at(record));
    }

    // Sets the URL and raises Request for one frame, then lowers it for the next (a later request needs a
    // frame in between to rise again).
    void request(const std::string& url, std::size_t patch = 0) {
        harness.set(URL, Value(url), patch);
        harness.set(Request, Value(true), patch);
        harness.frame();
        harness.set(Request, Value(false), patch);
    }

    // Steps frames until Loading falls; false when it does not within a few seconds.
    bool outcome(std::size_t patch = 0) {
        for (int frame = 0; frame < 1000; ++frame) {
            std::this_thread::sleep_for(5ms);
            harness.frame();
            if (!static_cast<bool>(harness.output(Loading, patch))) {
                return true;
            }
        }
        return false;
    }

    // Requests the path on the server with a new patch of the record and steps to its outcome.
    std::size_t fetch(Record record, const std::string& path) {
        const std::size_t patch = place(record);
        request(server.url(path), patch);
        EXPECT_TRUE(identical(harness.output(Loading, patch), Value(true)));
        EXPECT_TRUE(outcome(patch)) << path;
        return patch;
    }

    Value result(std::size_t patch) { return harness.output(Result, patch); }
    Value errorText(std::size_t patch) { return harness.output(ErrorText, patch); }
    bool failed(std::size_t patch) { return static_cast<bool>(harness.output(Error, patch)); }

    // A kind with the default limits in place of the test's short ones, for transfers that must not end
    // by themselves.
    void patientKind() {
        kind = &harness.registerKind(BuiltinNetworkRequest, std::make_unique<NetworkRequestPatch>());
    }

    // Waits until the server has read `count` requests in all; false after two seconds. A transfer
    // cancelled before its request arrived would leave the server nothing to notice.
    bool serverReads(int count) {
        for (int wait = 0; wait < 400 && server.requests() < count; ++wait) {
            std::this_thread::sleep_for(5ms);
        }
        return server.requests() >= count;
    }

    // Waits until the kind has no transfer left; false after two seconds.
    bool transfersEnd() {
        for (int wait = 0; wait < 400 && kind->transfersInProgress() != 0; ++wait) {
            std::this_thread::sleep_for(5ms);
        }
        return kind->transfersInProgress() == 0;
    }

    LocalHttpServer server;
    TempFolder cache{"kelvo-network"};
    PatchHarness harness;
    NetworkRequestPatch* kind = nullptr;
};

Value undefinedTree() {
    return Value(Unstructured());
}

Value text(const char* value) {
    return Value(Unstructured(value));
}

// ---- Records

TEST(NetworkRequestPatch, OffersAnImageAStructuredAndATextRecordUnderOnePrototypeIdentifier) {
    const std::vector<Patch> records = NetworkRequestPatch().prototypePatches();
    ASSERT_EQ(records.size(), 3u);
    PortEditorData hiddenVariant;
    hiddenVariant.hidden = true;
    hiddenVariant.hiddenValue = true;
    hiddenVariant.isVariant = true;
    const Type types[] = {TypeImage, TypeUnstructured, TypeString};
    for (std::size_t at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        const Value typeDefault = Value::defaultValue(types[at], 0);
        EXPECT_EQ(records[at].name, "Network Request");
        EXPECT_TRUE(records[at].editorData.empty());
        expectPorts(records[at].inputs,
                    {{1001, "URL", {TypeString, 0}, Value("")},
                     {1002, "Request", {TypeBoolean, SubtypePulse}, Value(false)},
                     {0xFFFFFFFFFFFFFFFFULL, "", {types[at], 0}, typeDefault,
                      static_cast<Unstructured::Map>(hiddenVariant)}});
        expectPorts(records[at].outputs, {{1011, "Loading", {TypeBoolean, 0}, Value(false)},
                                          {1012, "Result", {types[at], 0}, typeDefault},
                                          {1013, "Error", {TypeBoolean, 0}, Value(false)},
                                          {1014, "Error", {TypeUnstructured, 0}, undefinedTree()}});
    }

    BuiltinRegistry registry;
    CountingIds ids{0};
    registerBuiltinKinds(registry, ids);
    EXPECT_EQ(registry.builtin(BuiltinNetworkRequest), &prototypeNull) << "not registered at start-up";
    registerBuiltinKind(registry, ids, BuiltinNetworkRequest, std::make_unique<NetworkRequestPatch>());
    std::size_t offered = 0;
    for (const Patch& record : registry.prototypePatches()) {
        if (record.builtin == BuiltinNetworkRequest) {
            ++offered;
            EXPECT_EQ(record.prototype, "builtin.network.request");
        }
    }
    EXPECT_EQ(offered, 3u);
}

// ---- Outcomes

TEST_F(NetworkRequestTest, ANewPatchStartsNothingAndKeepsItsDefaults) {
    const std::size_t patch = place(StringRecord);
    harness.set(URL, Value(server.url("/note.txt")), patch);
    for (int frame = 0; frame < 3; ++frame) {
        harness.frame();
    }
    EXPECT_TRUE(identical(harness.output(Loading, patch), Value(false)));
    EXPECT_TRUE(identical(result(patch), Value("")));
    EXPECT_FALSE(failed(patch));
    EXPECT_TRUE(identical(errorText(patch), undefinedTree()));
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(NetworkRequestTest, AnImageIsStoredUnderAFreshIdWithAFileNamedByItAndWritten) {
    const std::size_t png = fetch(ImageRecord, "/picture.png");
    ASSERT_FALSE(failed(png)) << to_string(errorText(png));
    EXPECT_TRUE(identical(errorText(png), undefinedTree()));
    const Value image = result(png);
    ASSERT_EQ(image.type(), TypeImage);
    const std::uint64_t id = static_cast<unsigned long long>(image);
    const std::shared_ptr<const Resource> stored = harness.resources().findResource(id);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->isImage());
    const std::string name = std::to_string(id) + ".png";
    EXPECT_EQ(stored->name(), name);
    EXPECT_EQ(stored->asImage()->format(), ImageFormatPNG);
    EXPECT_EQ(stored->asImage()->width(), 0.0);
    EXPECT_EQ(stored->asImage()->scale(), 1.0);
    EXPECT_EQ(stored->asImage()->file().cacheFileName, name);
    std::ifstream written(cache.path() + "/" + name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), kPng);

    const std::size_t jpeg = fetch(ImageRecord, "/photo?size=2");
    const std::uint64_t photo = static_cast<unsigned long long>(result(jpeg));
    ASSERT_NE(harness.resources().findResource(photo), nullptr);
    EXPECT_EQ(harness.resources().findResource(photo)->asImage()->format(), ImageFormatJPEG);
    EXPECT_TRUE(std::filesystem::exists(cache.path() + "/" + std::to_string(photo) + ".jpg"));
}

TEST_F(NetworkRequestTest, ANewImageOfTheSameSliceReleasesTheOneBefore) {
    const std::size_t patch = fetch(ImageRecord, "/picture.png");
    const std::uint64_t first = static_cast<unsigned long long>(result(patch));
    request(server.url("/picture.png"), patch);
    ASSERT_TRUE(outcome(patch));
    const std::uint64_t second = static_cast<unsigned long long>(result(patch));
    EXPECT_NE(second, first);
    EXPECT_EQ(harness.resources().findResource(first), nullptr);
    EXPECT_NE(harness.resources().findResource(second), nullptr);
}

struct OutcomeRow {
    const char* what;
    Record record;
    const char* path;
    Value result;         // on success
    const char* error;    // the start of the failure text; null on success
};

TEST_F(NetworkRequestTest, EachRecordReportsTheServersAnswersAsTheRulesSay) {
    const OutcomeRow rows[] = {
        {"JSON", UnstructuredRecord, "/data.json",
         Value(Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured(2LL)})), nullptr},
        {"text up to its NUL", StringRecord, "/note.txt", Value("h\xC3\xA9llo"), nullptr},
        {"an empty text", StringRecord, "/empty", Value(""), nullptr},
        {"text that is not UTF-8", StringRecord, "/latin1.txt", Value(), "Data does not represent valid UTF8 encoding."},
        {"a 404 as text", StringRecord, "/missing", Value(), "HTTP 404"},
        {"a 404 as JSON", UnstructuredRecord, "/missing", Value(), "HTTP 404"},
        {"text that is not JSON", UnstructuredRecord, "/note.txt", Value(), ""},
        {"JSON nested too deeply", UnstructuredRecord, "/deep.json", Value(), "nesting deeper than 512 levels"},
        {"text as an image", ImageRecord, "/note.txt", Value(), "The answer is not a PNG or JPEG image."},
        {"an empty image", ImageRecord, "/empty", Value(), "The answer is not a PNG or JPEG image."},
        {"a redirect to a private address", StringRecord, "/moved", Value(), "Refused to connect to 10.255.255.1:"},
        {"a slow answer", StringRecord, "/slow", Value(), "The request timed out."},
    };
    for (const OutcomeRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t patch = fetch(row.record, row.path);
        if (row.error == nullptr) {
            EXPECT_FALSE(failed(patch)) << to_string(errorText(patch));
            EXPECT_TRUE(identical(result(patch), row.result));
            EXPECT_TRUE(identical(errorText(patch), undefinedTree()));
            continue;
        }
        EXPECT_TRUE(failed(patch));
        // On failure Result is the undefined tree whatever the record's type.
        EXPECT_TRUE(identical(result(patch), undefinedTree()));
        const Unstructured error = errorText(patch).asUnstructured();
        ASSERT_EQ(error.type(), Unstructured::Type::STRING);
        EXPECT_FALSE(error.asString().empty());
        EXPECT_NE(error.asString().find(row.error), std::string::npos) << error.asString();
    }
}

TEST_F(NetworkRequestTest, LoadingAndAnUndefinedResultShowWhileTheTransferRuns) {
    const std::size_t patch = place(StringRecord);
    request(server.url("/slow"), patch);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(identical(harness.output(Loading, patch), Value(true)));
        EXPECT_TRUE(identical(result(patch), undefinedTree()));
        EXPECT_FALSE(failed(patch));
        harness.frame();
    }
}

TEST_F(NetworkRequestTest, RequestsWhileLoadingAndInTheReportingFrameStartNothing) {
    const std::size_t patch = place(StringRecord);
    request(server.url("/brief"), patch);
    // Rises during the transfer: ignored.
    harness.frame();
    harness.set(URL, Value(server.url("/data.json")), patch);
    harness.set(Request, Value(true), patch);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(Loading, patch), Value(true)));
    harness.set(Request, Value(false), patch);
    ASSERT_TRUE(outcome(patch));
    EXPECT_TRUE(identical(result(patch), Value("soon")));
    EXPECT_EQ(server.requests(), 1);

    // A rise in the frame that reports an outcome starts nothing either. The answer takes a while, so that
    // the frame after the request cannot already report it on a loaded machine.
    request(server.url("/brief"), patch);
    harness.frame();
    ASSERT_TRUE(transfersEnd());
    harness.set(Request, Value(true), patch);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(Loading, patch), Value(false)));
    harness.set(Request, Value(false), patch);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(Loading, patch), Value(false)));
    EXPECT_EQ(server.requests(), 2);
    // The next rising edge starts a transfer again.
    request(server.url("/note.txt"), patch);
    EXPECT_TRUE(identical(harness.output(Loading, patch), Value(true)));
    ASSERT_TRUE(outcome(patch));
    EXPECT_EQ(server.requests(), 3);
}

TEST_F(NetworkRequestTest, TextThatIsNoURLStartsNothingButAForbiddenURLFails) {
    const std::size_t patch = place(StringRecord);
    for (const char* notAnAddress : {"http://exa mple.com/", "", "just words"}) {
        request(notAnAddress, patch);
        EXPECT_TRUE(identical(harness.output(Loading, patch), Value(false))) << notAnAddress;
        EXPECT_TRUE(identical(errorText(patch), undefinedTree()));
        harness.frame();
    }
    EXPECT_EQ(kind->transfersInProgress(), 0u);

    const std::size_t forbidden = fetch(StringRecord, "/note.txt");
    request("file:///etc/passwd", forbidden);
    ASSERT_TRUE(outcome(forbidden));
    EXPECT_TRUE(failed(forbidden));
    EXPECT_TRUE(identical(errorText(forbidden), text("Only http and https addresses can be loaded.")));
}

TEST_F(NetworkRequestTest, LoopbackIsRefusedUnlessTheConfigurationListsIt) {
    harness.config().set(kNetworkAllowedLocalAddressesSetting,
                         Unstructured(Unstructured::Array{Unstructured("10.0.0.0/8"), Unstructured("nonsense")}));
    const std::size_t patch = fetch(StringRecord, "/note.txt");
    EXPECT_TRUE(failed(patch));
    EXPECT_EQ(errorText(patch).asUnstructured().asString().rfind("Refused to connect to 127.0.0.1:", 0), 0u);
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(NetworkRequestTest, EverySliceRunsATransferOfItsOwn) {
    const std::size_t patch = place(UnstructuredRecord);
    harness.setLoop(URL, {Value(server.url("/data.json")), Value(server.url("/missing")),
                          Value(server.url("/data.json"))},
                    patch);
    harness.set(Request, Value(true), patch);
    harness.frame();
    harness.set(Request, Value(false), patch);
    for (int frame = 0; frame < 1000 && kind->transfersInProgress() != 0; ++frame) {
        std::this_thread::sleep_for(5ms);
    }
    harness.frame();
    EXPECT_EQ(server.requests(), 3);
    const Value array(Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured(2LL)}));
    EXPECT_TRUE(identical(harness.output(Result, patch, 0), array));
    EXPECT_TRUE(identical(harness.output(Error, patch, 1), Value(true)));
    EXPECT_TRUE(identical(harness.output(ErrorText, patch, 1), text("HTTP 404")));
    EXPECT_TRUE(identical(harness.output(Result, patch, 2), array));
}

TEST_F(NetworkRequestTest, AnyOtherTypeOnTheTypePortWritesNothing) {
    Patch record = NetworkRequestPatch().prototypePatches().at(StringRecord);
    std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
    inputs[TypePort].typeInfo = {TypeUnstructured, SubtypeLayer};
    record.inputs = Array<Port>(std::move(inputs));
    const std::size_t patch = harness.place(BuiltinNetworkRequest, testing::withUntouchedOutputs(record));
    request(server.url("/note.txt"), patch);
    harness.frame();
    EXPECT_TRUE(identical(harness.output(Loading, patch), testing::untouchedOutput()));
    EXPECT_EQ(kind->transfersInProgress(), 0u);
}

// ---- Cancellation

TEST_F(NetworkRequestTest, ATransferEndsWhenItsSliceGoesAway) {
    patientKind();
    const std::size_t patch = place(StringRecord);
    harness.setLoop(URL, {Value(server.url("/note.txt")), Value(server.url("/slow"))}, patch);
    harness.set(Request, Value(true), patch);
    harness.frame();
    harness.set(Request, Value(false), patch);
    ASSERT_TRUE(serverReads(2));
    harness.setLoop(URL, {Value(server.url("/note.txt"))}, patch);
    harness.frame();
    EXPECT_TRUE(transfersEnd());
    for (int wait = 0; wait < 400 && server.hangUps() == 0; ++wait) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.hangUps(), 1);
}

TEST_F(NetworkRequestTest, TransfersEndWhenTheEvaluationEndsOrTheKindGoes) {
    patientKind();
    const std::size_t patch = place(StringRecord);
    request(server.url("/slow"), patch);
    ASSERT_TRUE(serverReads(1));
    harness.stop();
    EXPECT_TRUE(transfersEnd());

    harness.frame();
    request(server.url("/slow"), patch);
    EXPECT_EQ(kind->transfersInProgress(), 1u);
    ASSERT_TRUE(serverReads(2));
    const auto started = std::chrono::steady_clock::now();
    harness.registerKind(BuiltinNetworkRequest, std::make_unique<NetworkRequestPatch>());
    kind = nullptr; // replaced and destroyed with its session
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    for (int wait = 0; wait < 400 && server.hangUps() < 2; ++wait) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.hangUps(), 2);
}

} // namespace
} // namespace kelvo::engine
