#include "Netfetch/fetch_session.h"

#include "Netfetch/curl_library.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::netfetch {
namespace {

using kelvo::testing::LocalHttpServer;
using namespace std::chrono_literals;

// The test server's answers, by path.
LocalHttpServer::Answer answerFor(const std::string& path, std::uint16_t port) {
    const std::string self = "http://127.0.0.1:" + std::to_string(port);
    if (path == "/hello") {
        return {200, {{"Content-Type", "text/plain"}}, "hello", 0ms};
    }
    if (path == "/created") {
        return {201, {}, "made", 0ms};
    }
    if (path == "/missing") {
        return {404, {}, "<html>not here</html>", 0ms};
    }
    if (path == "/hundred") {
        return {200, {}, std::string(100, 'x'), 0ms};
    }
    if (path == "/slow") {
        return {200, {}, "late", 3000ms};
    }
    if (path == "/brief") {
        return {200, {}, "soon", 150ms};
    }
    if (path == "/hop/2") {
        return {302, {{"Location", "/hop/1"}}, "", 0ms};
    }
    if (path == "/hop/1") {
        return {307, {{"Location", self + "/hello"}}, "", 0ms};
    }
    if (path == "/loop") {
        return {301, {{"Location", "/loop"}}, "", 0ms};
    }
    if (path == "/to-private") {
        return {302, {{"Location", "http://10.255.255.1:9/secret"}}, "", 0ms};
    }
    if (path == "/to-file") {
        return {302, {{"Location", "file:///etc/passwd"}}, "", 0ms};
    }
    if (path == "/to-credentials") {
        return {302, {{"Location", "http://user:secret@127.0.0.1:" + std::to_string(port) + "/hello"}}, "", 0ms};
    }
    if (path == "/no-location") {
        return {302, {}, "", 0ms};
    }
    return {500, {}, "?", 0ms};
}

// A server answering answerFor, and a way to wait for one transfer's outcome.
class FetchTest : public ::testing::Test {
  protected:
    FetchTest() : server([this](const std::string& path) { return answerFor(path, server.port()); }) {}

    FetchRequest request(const std::string& path, FetchLimits limits = {}) {
        FetchRequest request;
        request.url = server.url(path);
        request.limits = limits;
        request.allowedLocalAddresses = {*AddressRange::parse("127.0.0.1")};
        return request;
    }

    // Starts the transfer and waits for its outcome.
    FetchResponse fetch(FetchSession& session, FetchRequest request) {
        Outcome outcome;
        const std::unique_ptr<FetchTask> task = session.start(std::move(request), outcome.completion());
        std::optional<FetchResponse> response = outcome.wait(10s);
        EXPECT_TRUE(response) << "no outcome";
        return response.value_or(FetchResponse{"no outcome", 0, {}});
    }
    FetchResponse fetch(FetchRequest request) {
        FetchSession session;
        return fetch(session, std::move(request));
    }

    struct Outcome {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<FetchResponse> response;
        int calls = 0;

        FetchCompletion completion() {
            return [this](FetchResponse got) {
                const std::lock_guard lock(mutex);
                response = std::move(got);
                ++calls;
                arrived.notify_all();
            };
        }
        std::optional<FetchResponse> wait(std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, limit, [&] { return response.has_value(); });
            return response;
        }
    };

    LocalHttpServer server;
};

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Polls until the session has no transfer in progress; false after `limit`.
bool settles(const FetchSession& session, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (session.transfersInProgress() != 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(FetchTest, DeliversTheBodyOfEverySuccessStatus) {
    FetchResponse hello = fetch(request("/hello"));
    EXPECT_EQ(hello.error, "");
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(text(hello.body), "hello");
    FetchResponse created = fetch(request("/created"));
    EXPECT_EQ(created.error, "");
    EXPECT_EQ(text(created.body), "made");
}

TEST_F(FetchTest, AStatusOutsideTwoHundredsIsAFailureNamedByItsCode) {
    const FetchResponse missing = fetch(request("/missing"));
    EXPECT_EQ(missing.error, "HTTP 404");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.body.empty());
    EXPECT_EQ(fetch(request("/no-location")).error, "HTTP 302");
}

TEST_F(FetchTest, FollowsRedirectsUpToTheCap) {
    FetchLimits two;
    two.maxRedirects = 2;
    const FetchResponse followed = fetch(request("/hop/2", two));
    EXPECT_EQ(followed.error, "");
    EXPECT_EQ(text(followed.body), "hello");

    FetchLimits one;
    one.maxRedirects = 1;
    EXPECT_EQ(fetch(request("/hop/2", one)).error, "Too many redirects.");
    const int before = server.requests();
    EXPECT_EQ(fetch(request("/loop", two)).error, "Too many redirects.");
    EXPECT_EQ(server.requests() - before, 3) << "the first request and two redirects";
}

struct RefusalRow {
    const char* name;
    std::string url;            // empty: the test server's path below
    const char* path;
    const char* errorStart;
};

TEST_F(FetchTest, RefusesOtherSchemesCredentialsAndLocalAddressesFirstAndAfterRedirects) {
    const std::string port = std::to_string(server.port());
    const RefusalRow rows[] = {
        {"file address", "file:///etc/passwd", "", "Only http and https addresses can be loaded."},
        {"ftp address", "ftp://127.0.0.1:" + port + "/", "", "Only http and https addresses can be loaded."},
        {"user and password", "http://user:pw@127.0.0.1:" + port + "/hello", "",
         "Addresses with a user name or password are not loaded."},
        {"user alone", "http://user@127.0.0.1:" + port + "/hello", "",
         "Addresses with a user name or password are not loaded."},
        {"private address", "http://192.168.77.1:9/", "", "Refused to connect to 192.168.77.1:"},
        {"link-local address", "http://169.254.169.254/latest", "", "Refused to connect to 169.254.169.254:"},
        {"redirect to a private address", "", "/to-private", "Refused to connect to 10.255.255.1:"},
        {"redirect to a file", "", "/to-file", "Only http and https addresses can be loaded."},
        {"redirect with credentials", "", "/to-credentials",
         "Addresses with a user name or password are not loaded."},
    };
    FetchSession session;
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.name);
        FetchRequest refused = request(row.path);
        if (!row.url.empty()) {
            refused.url = row.url;
        }
        const FetchResponse response = fetch(session, refused);
        EXPECT_EQ(response.error.rfind(row.errorStart, 0), 0u) << response.error;
        EXPECT_TRUE(response.body.empty());
    }
}

TEST_F(FetchTest, LoopbackIsRefusedUnlessTheRequestAllowsItByAddressOrRange) {
    FetchRequest unlisted = request("/hello");
    unlisted.allowedLocalAddresses.clear();
    const FetchResponse refused = fetch(unlisted);
    EXPECT_EQ(refused.error.rfind("Refused to connect to 127.0.0.1:", 0), 0u) << refused.error;
    EXPECT_EQ(server.requests(), 0);

    FetchRequest otherRange = request("/hello");
    otherRange.allowedLocalAddresses = {*AddressRange::parse("10.0.0.0/8")};
    EXPECT_NE(fetch(otherRange).error, "");

    FetchRequest range = request("/hello");
    range.allowedLocalAddresses = {*AddressRange::parse("127.0.0.0/8")};
    EXPECT_EQ(text(fetch(range).body), "hello");
}

TEST_F(FetchTest, ABodyOverTheCapFailsAndOneAtTheCapArrives) {
    FetchLimits limits;
    limits.maxBodyBytes = 100;
    EXPECT_EQ(fetch(request("/hundred", limits)).body.size(), 100u);
    limits.maxBodyBytes = 99;
    const FetchResponse tooLarge = fetch(request("/hundred", limits));
    EXPECT_EQ(tooLarge.error, "The answer is larger than 99 bytes.");
    EXPECT_TRUE(tooLarge.body.empty());
}

TEST_F(FetchTest, ASlowAnswerTimesOutAndTheConnectionIsClosed) {
    FetchLimits limits;
    limits.totalTimeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(request("/slow", limits)).error, "The request timed out.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (server.hangUps() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.hangUps(), 1);
}

TEST_F(FetchTest, NoMoreThanTheCapRunAtOnceAndTheRestWaitTheirTurn) {
    FetchSession session(2);
    std::vector<std::unique_ptr<Outcome>> outcomes;
    std::vector<std::unique_ptr<FetchTask>> tasks;
    for (int at = 0; at < 5; ++at) {
        outcomes.push_back(std::make_unique<Outcome>());
        tasks.push_back(session.start(request("/brief"), outcomes.back()->completion()));
    }
    for (const std::unique_ptr<Outcome>& outcome : outcomes) {
        const std::optional<FetchResponse> response = outcome->wait(10s);
        ASSERT_TRUE(response);
        EXPECT_EQ(text(response->body), "soon");
    }
    EXPECT_EQ(server.requests(), 5);
    EXPECT_EQ(server.mostAtOnce(), 2);
    EXPECT_TRUE(settles(session, 2s));
}

TEST_F(FetchTest, DroppingTheTaskCancelsTheTransferWithoutItsCompletion) {
    FetchSession session;
    Outcome outcome;
    std::unique_ptr<FetchTask> task = session.start(request("/slow"), outcome.completion());
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (server.requests() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(session.transfersInProgress(), 1u);
    task.reset();
    EXPECT_TRUE(settles(session, 2s));
    while (server.hangUps() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.hangUps(), 1);
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(FetchTest, DestroyingTheSessionEndsItsTransfersPromptly) {
    Outcome outcome;
    std::unique_ptr<FetchTask> task;
    const auto started = std::chrono::steady_clock::now();
    {
        FetchSession session;
        task = session.start(request("/slow"), outcome.completion());
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
    task.reset(); // after its session: nothing left to cancel
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(FetchTest, WithoutLibcurlEveryTransferFailsNamingTheLibrary) {
    detail::CurlLibrary missing("libkelvo-absent-curl.so.4");
    FetchSession session(2, missing);
    std::vector<std::unique_ptr<Outcome>> outcomes;
    std::vector<std::unique_ptr<FetchTask>> tasks;
    for (const char* path : {"/hello", "/brief", "/missing"}) {
        outcomes.push_back(std::make_unique<Outcome>());
        tasks.push_back(session.start(request(path), outcomes.back()->completion()));
    }
    for (const std::unique_ptr<Outcome>& outcome : outcomes) {
        const std::optional<FetchResponse> response = outcome->wait(10s);
        ASSERT_TRUE(response);
        const std::string& error = response->error;
        EXPECT_EQ(error.rfind("Web transfers need libkelvo-absent-curl.so.4, which could not be loaded: ", 0), 0u)
            << error;
        EXPECT_EQ(response->status, 0);
        EXPECT_EQ(outcome->calls, 1);
    }
    EXPECT_TRUE(settles(session, 2s));
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(FetchTest, TheProgressHandlerHearsTheUploadThenTheDownloadOnTheSessionThread) {
    // Large enough to go out in many pieces.
    const std::string body(4u << 20, 'b');
    FetchRequest post = request("/hundred");
    post.postBody = body;
    std::mutex mutex;
    std::vector<FetchProgress> seen;
    std::vector<std::thread::id> threads;
    post.progress = [&](const FetchProgress& progress) {
        const std::lock_guard lock(mutex);
        seen.push_back(progress);
        threads.push_back(std::this_thread::get_id());
    };
    std::thread::id completionThread;
    Outcome outcome;
    FetchCompletion complete = outcome.completion();
    FetchSession session;
    const std::unique_ptr<FetchTask> task =
        session.start(std::move(post), [&](FetchResponse response) {
            completionThread = std::this_thread::get_id();
            complete(std::move(response));
        });
    const std::optional<FetchResponse> response = outcome.wait(10s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error, "");
    EXPECT_EQ(response->body.size(), 100u);

    const std::lock_guard lock(mutex);
    ASSERT_GE(seen.size(), 2u);
    for (std::size_t at = 1; at < seen.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_NE(seen[at], seen[at - 1]); // only changes are reported
        EXPECT_GE(seen[at].bytesSent, seen[at - 1].bytesSent);
        EXPECT_GE(seen[at].bytesReceived, seen[at - 1].bytesReceived);
    }
    for (const FetchProgress& progress : seen) {
        EXPECT_LE(progress.bytesSent, body.size());
        if (progress.bytesToSend != 0) {
            EXPECT_EQ(progress.bytesToSend, body.size());
        }
        if (progress.bytesReceived != 0) {
            EXPECT_EQ(progress.bytesSent, body.size()); // the answer comes after the whole body
        }
    }
    const bool partlySent = std::any_of(seen.begin(), seen.end(), [&](const FetchProgress& progress) {
        return progress.bytesSent > 0 && progress.bytesSent < body.size();
    });
    EXPECT_TRUE(partlySent);
    EXPECT_EQ(seen.back(), (FetchProgress{body.size(), body.size(), 100, 100}));
    for (const std::thread::id thread : threads) {
        EXPECT_EQ(thread, completionThread);
    }
}

TEST_F(FetchTest, AProgressHandlerThatThrowsDoesNotDisturbTheTransfer) {
    FetchRequest get = request("/hundred");
    int calls = 0; // the session's thread alone, read after the outcome
    get.progress = [&](const FetchProgress&) {
        ++calls;
        throw std::runtime_error("handler failed");
    };
    const FetchResponse response = fetch(get);
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.body.size(), 100u);
    EXPECT_GT(calls, 0);
}

// A folder of its own for the files a test sends, removed with it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "netfetch-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no scratch folder");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return path_ / name;
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST_F(FetchTest, AStreamedBodyArrivesWholeWithItsFilesReadAsItGoes) {
    ScratchFolder folder;
    // Large enough to take many reads, and not a multiple of any buffer size.
    std::string large(3u << 20, '\0');
    for (std::size_t at = 0; at < large.size(); ++at) {
        large[at] = static_cast<char>('a' + at % 23);
    }
    large += "tail";
    const std::filesystem::path largeFile = folder.write("large.bin", large);
    const std::filesystem::path longer = folder.write("longer.bin", "0123456789");
    FetchRequest post = request("/hello");
    post.streamedPostBody = {
        {"head|", largeFile, large.size()}, {"|only the bytes|", {}, 0}, {"", longer, 4}, {"|end", {}, 0}};
    const FetchResponse response = fetch(post);
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(text(response.body), "hello");
    const std::vector<LocalHttpServer::Request> received = server.requestsReceived();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    const std::string expected = "head|" + large + "|only the bytes|0123|end";
    EXPECT_EQ(received[0].header("content-length"), std::to_string(expected.size()));
    EXPECT_TRUE(received[0].body == expected) << "the body differs from the parts and their files";
}

TEST_F(FetchTest, AStreamedFileThatCannotBeSentWholeEndsTheTransferNamingIt) {
    ScratchFolder folder;
    const std::filesystem::path shorter = folder.write("shorter.bin", std::string(1000, 's'));
    struct Case {
        const char* label;
        std::vector<FetchBodyPart> parts;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a file shorter than announced",
         {{"a", shorter, 5000}, {"b", {}, 0}},
         "\"shorter.bin\" became shorter while it was sent."},
        {"a file that is gone",
         {{"a", folder.path() / "gone.bin", 10}},
         "\"gone.bin\" could not be opened to be sent."},
        {"a folder in place of a file",
         {{"a", folder.path(), 10}},
         "\"" + folder.path().filename().string() + "\" could not be read while it was sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FetchRequest post = request("/hello");
        post.streamedPostBody = c.parts;
        const FetchResponse response = fetch(post);
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.body.empty());
    }
    // No request arrived whole.
    EXPECT_TRUE(server.requestsReceived().empty());
}

TEST(ParseAbsoluteUrl, AcceptsWholeAbsoluteAddressesOnly) {
    for (const char* text : {"http://example.com/a?b=c", "https://127.0.0.1:8080/x", "ftp://host/file",
                             "HTTP://EXAMPLE.COM/"}) {
        EXPECT_TRUE(parseAbsoluteUrl(text)) << text;
    }
    for (const std::string& text : {std::string(), std::string("example.com/x"), std::string("http://a b/"),
                                   std::string("http://exa mple.com"), std::string("http://"),
                                   std::string("http://x/\n"), std::string("http://x/\0y", 11)}) {
        EXPECT_FALSE(parseAbsoluteUrl(text)) << text;
    }
}

} // namespace
} // namespace kelvo::netfetch
