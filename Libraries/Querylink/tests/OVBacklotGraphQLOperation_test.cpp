#include "Querylink/OVBacklotGraphQLClient.h"
#include "Querylink/OVBacklotRequestFormat.h"

#include "Gatepass/OVAuthenticationManager.h"

#include "QuerylinkTestSupport.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

using kelvo::testing::LocalHttpServer;
using querylink_test::connectionTo;
using querylink_test::OutcomeWaiter;
using querylink_test::ScriptedLogin;

namespace {

LocalHttpServer::Answer json(const std::string& body, int status = 200) {
    LocalHttpServer::Answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

struct Progress {
    double fraction;
    std::optional<std::string> message;
    bool operator==(const Progress&) const = default;
};

struct Fixture {
    explicit Fixture(LocalHttpServer::RequestHandler handler) : server(std::move(handler)) {
        login = std::make_shared<ScriptedLogin>();
        client = OVBacklotGraphQLClient::create(connectionTo("http://127.0.0.1:" + std::to_string(server.port()), login));
        client->setProgressHandler([this](double fraction, const std::optional<std::string>& message) {
            const std::lock_guard lock(mutex);
            progress.push_back({fraction, message});
        });
    }
    std::vector<Progress> progressSeen() {
        const std::lock_guard lock(mutex);
        return progress;
    }
    // The operation's steps only: the transfer's own reports (a fraction above 0 with a message) left out.
    std::vector<Progress> stepReports() {
        std::vector<Progress> steps = progressSeen();
        std::erase_if(steps, [](const Progress& p) { return p.message && p.fraction > 0.0; });
        return steps;
    }

    LocalHttpServer server;
    std::shared_ptr<ScriptedLogin> login;
    std::shared_ptr<OVBacklotGraphQLClient> client;
    std::mutex mutex;
    std::vector<Progress> progress;
};

TEST(OVBacklotGraphQLOperation, SendsTheExactMultipartRequestWithTokenAndCookiesAndReadsThePrefixedAnswer) {
    Fixture f([](const LocalHttpServer::Request&) { return json(R"(for (;;);{"data":{"x":1}})"); });
    OutcomeWaiter waiter;
    f.client->runOperation(f.client->operationWithQuery("Query Q", {{"input", {{"k", "v"}}}}, {}, waiter.callback()));
    const auto outcome = waiter.wait();
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(*outcome.result, nlohmann::json::parse(R"({"data":{"x":1}})"));

    const auto requests = f.server.requestsReceived();
    ASSERT_EQ(requests.size(), 1u);
    const std::string b(kOVMultiTypeFormDataBoundary);
    const std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"ov_dtsg\"\r\n\r\ntoken-1\r\n" +
                                 "--" + b + "\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\nQuery Q\r\n" + "--" +
                                 b + "\r\nContent-Disposition: form-data; name=\"query_params\"\r\n\r\n" +
                                 R"({"input":"{\"k\":\"v\"}"})" + "\r\n--" + b + "--";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/backlot/api/graphql/");
    EXPECT_EQ(requests[0].body, expected);
    EXPECT_EQ(requests[0].header("content-type"), "multipart/form-data; boundary=" + b);
    EXPECT_EQ(requests[0].header("content-length"), std::to_string(expected.size()));
    EXPECT_EQ(requests[0].header("cookie"), "c_user=7; xs=secret");
    EXPECT_TRUE(f.login->lastBacklotAccess());
    EXPECT_EQ(f.login->invalidations(), 0);
    EXPECT_EQ(f.stepReports(), (std::vector<Progress>{{0.0, "Authorizing..."}, {0.0, "Sending request..."}, {1.0, std::nullopt}}));
}

TEST(OVBacklotGraphQLOperation, AFailedAnswerIsRetriedOnceAfterANewLoginWithTheSameBody) {
    std::atomic<int> served{0};
    Fixture f([&](const LocalHttpServer::Request&) { return ++served == 1 ? json("oops", 500) : json(R"({"ok":true})"); });
    OutcomeWaiter waiter;
    f.client->runOperation(f.client->operationWithQuery("Q", {}, {}, waiter.callback()));
    const auto outcome = waiter.wait();
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ((*outcome.result)["ok"], true);
    EXPECT_EQ(f.login->logins(), 2);
    EXPECT_EQ(f.login->invalidations(), 1);
    const auto requests = f.server.requestsReceived();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(f.stepReports(),
              (std::vector<Progress>{{0.0, "Authorizing..."}, {0.0, "Sending request..."}, {0.0, "Authorizing..."},
                                     {0.0, "Sending request..."}, {1.0, std::nullopt}}));
}

TEST(OVBacklotGraphQLOperation, AnUploadedFileArrivesWholeOnEachAttemptAndAFileTooLargeIsRefusedUnsent) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("querylink-upload-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Many reads' worth, so the transfer reads it piece by piece, twice.
    std::string movie(5u << 20, '\0');
    for (std::size_t at = 0; at < movie.size(); ++at) {
        movie[at] = static_cast<char>(at * 7 % 251);
    }
    std::ofstream(folder / "take.mov", std::ios::binary) << movie;
    std::atomic<int> served{0};
    {
        Fixture f(
            [&](const LocalHttpServer::Request&) { return ++served == 1 ? json("oops", 500) : json("{}"); });
        OutcomeWaiter waiter;
        f.client->runOperation(
            f.client->operationWithQuery("Q", {}, {folder / "take.mov"}, waiter.callback()));
        const auto outcome = waiter.wait();
        ASSERT_TRUE(outcome.result);
        const auto requests = f.server.requestsReceived();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& request : requests) {
            const std::string head = "filename=\"take.mov\"\r\nContent-Type: video/quicktime\r\n\r\n";
            const std::size_t start = request.body.find(head);
            ASSERT_NE(start, std::string::npos);
            EXPECT_TRUE(request.body.compare(start + head.size(), movie.size(), movie) == 0);
            EXPECT_EQ(request.body.substr(start + head.size() + movie.size()),
                      "\r\n--" + std::string(kOVMultiTypeFormDataBoundary) + "--");
            EXPECT_EQ(request.header("content-length"), std::to_string(request.body.size()));
        }
    }
    {
        std::ofstream(folder / "huge.mov") << "";
        std::filesystem::resize_file(folder / "huge.mov", kOVBacklotMaxUploadBytes + 1);
        Fixture f([&](const LocalHttpServer::Request&) { return json("{}"); });
        OutcomeWaiter waiter;
        f.client->runOperation(
            f.client->operationWithQuery("Q", {}, {folder / "huge.mov"}, waiter.callback()));
        const auto outcome = waiter.wait();
        EXPECT_FALSE(outcome.result);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->localizedDescription,
                  "Backlot GraphQL Error: \"huge.mov\" is too large to upload: the files of "
                  "one upload may hold at most 268 MB.");
        EXPECT_EQ(f.server.requests(), 0);
    }
    std::filesystem::remove_all(folder);
}

TEST(OVBacklotGraphQLOperation, FailuresOnBothAttemptsReportTheLastError) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string description;
    };
    const Case cases[] = {
        {"status", 500, "x", "Backlot GraphQL Error: Backlot GraphQL returned error status code 500."},
        {"not json", 200, "<html>", "Backlot GraphQL Error: Unable to process JSON response from Backlot GraphQL."},
        {"a list", 200, "[1]", "Backlot GraphQL Error: Unable to process JSON response from Backlot GraphQL."},
        {"answer error", 200, R"({"error":{"summary":"S","description":"D","debug_info":"X"}})",
         "Backlot GraphQL Error: S: D (X)"},
        {"answer error without members", 200, R"({"error":{"summary":"S"}})",
         "Backlot GraphQL Error: S: (null) ((null))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f([&](const LocalHttpServer::Request&) { return json(c.body, c.status); });
        OutcomeWaiter waiter;
        f.client->runOperation(f.client->operationWithQuery("Q", {}, {}, waiter.callback()));
        const auto outcome = waiter.wait();
        EXPECT_FALSE(outcome.result);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, "com.orvanta.backlotgraphql");
        EXPECT_EQ(outcome.error->localizedDescription, c.description);
        EXPECT_EQ(f.server.requests(), 2);
        EXPECT_EQ(f.login->logins(), 2);
    }
}

TEST(OVBacklotGraphQLOperation, ALoginThatFailsTwiceSendsNothing) {
    Fixture f([](const LocalHttpServer::Request&) { return json("{}"); });
    f.login->script({OVBacklotLogin::kLoginFailed, OVBacklotLogin::kLoginFailed});
    OutcomeWaiter waiter;
    f.client->runOperation(f.client->operationWithQuery("Q", {}, {}, waiter.callback()));
    const auto outcome = waiter.wait();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedDescription, "Backlot GraphQL Error: Authentication failed.");
    EXPECT_EQ(f.server.requests(), 0);
}

TEST(OVBacklotGraphQLOperation, ALoginCancelledByTheUserAnswersNothingAndIsNotRetried) {
    Fixture f([](const LocalHttpServer::Request&) { return json("{}"); });
    f.login->script({OVBacklotLogin::kLoginCancelled});
    OutcomeWaiter waiter;
    f.client->runOperation(f.client->operationWithQuery("Q", {}, {}, waiter.callback()));
    const auto outcome = waiter.wait();
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(f.login->logins(), 1);
    EXPECT_EQ(f.server.requests(), 0);
}

TEST(OVBacklotGraphQLOperation, CancelWhileTheLoginIsShownFinishesWhenItAnswersAndSendsNothing) {
    Fixture f([](const LocalHttpServer::Request&) { return json("{}"); });
    f.login->hold();
    OutcomeWaiter waiter;
    auto operation = f.client->operationWithQuery("Q", {}, {}, waiter.callback());
    f.client->runOperation(operation);
    operation->cancel();
    EXPECT_FALSE(operation->isFinished());
    f.login->answerHeld(OVBacklotLogin::kLoginSucceeded);
    const auto outcome = waiter.wait();
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(f.server.requests(), 0);
}

TEST(OVBacklotGraphQLOperation, CancelDuringTheTransferAnswersNothing) {
    Fixture f([](const LocalHttpServer::Request&) {
        auto answer = json("{}");
        answer.delay = std::chrono::seconds(10);
        return answer;
    });
    OutcomeWaiter waiter;
    auto operation = f.client->operationWithQuery("Q", {}, {}, waiter.callback());
    f.client->runOperation(operation);
    while (f.server.requests() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    operation->cancel();
    const auto outcome = waiter.wait();
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(waiter.calls(), 1);
}

TEST(OVBacklotGraphQLOperation, WithoutRelayTheClientHearsNoProgressAtAll) {
    Fixture f([](const LocalHttpServer::Request&) { return json("{}"); });
    OutcomeWaiter waiter;
    auto operation = f.client->operationWithQuery("Q", {}, {}, waiter.callback());
    operation->setShouldRelayProgressUpdates(false);
    f.client->runOperation(operation);
    waiter.wait();
    EXPECT_TRUE(f.progressSeen().empty());
}

TEST(OVBacklotGraphQLOperation, ALargeTransferReportsSendingThenWaitingThenReceivingOnlyWhenRelayed) {
    // Big enough both ways to travel in many pieces.
    const std::string query(4u << 20, 'q');
    const std::string answer = R"({"data":")" + std::string(2u << 20, 'a') + R"("})";
    for (const bool relay : {true, false}) {
        SCOPED_TRACE(relay ? "relayed" : "not relayed");
        Fixture f([&](const LocalHttpServer::Request&) { return json(answer); });
        OutcomeWaiter waiter;
        auto operation = f.client->operationWithQuery(query, {}, {}, waiter.callback());
        operation->setShouldRelayProgressUpdates(relay);
        operation->setProgressMessageSending("Up");
        operation->setProgressMessageWaiting("Wait");
        operation->setProgressMessageReceiving("Down");
        f.client->runOperation(operation);
        const auto outcome = waiter.wait();
        ASSERT_TRUE(outcome.result);
        const std::vector<Progress> seen = f.progressSeen();
        if (!relay) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        EXPECT_EQ(f.stepReports(), (std::vector<Progress>{{0.0, "Authorizing..."}, {0.0, "Up"}, {1.0, std::nullopt}}));
        // The transfer's reports, in their order: sending below 1, waiting at 1, then receiving.
        enum Phase { kSending, kWaiting, kReceiving };
        std::vector<std::pair<Phase, double>> transfer;
        for (std::size_t at = 2; at + 1 < seen.size(); ++at) {
            const Progress& p = seen[at];
            ASSERT_TRUE(p.message);
            if (*p.message == "Up") {
                EXPECT_GT(p.fraction, 0.0);
                EXPECT_LT(p.fraction, 1.0);
                transfer.emplace_back(kSending, p.fraction);
            } else if (*p.message == "Wait") {
                EXPECT_EQ(p.fraction, 1.0);
                transfer.emplace_back(kWaiting, p.fraction);
            } else {
                EXPECT_EQ(*p.message, "Down");
                EXPECT_GT(p.fraction, 0.0);
                EXPECT_LE(p.fraction, 1.0);
                transfer.emplace_back(kReceiving, p.fraction);
            }
        }
        for (std::size_t at = 1; at < transfer.size(); ++at) {
            SCOPED_TRACE(at);
            EXPECT_GE(transfer[at].first, transfer[at - 1].first);
            if (transfer[at].first == transfer[at - 1].first) {
                EXPECT_GE(transfer[at].second, transfer[at - 1].second);
            }
        }
        const auto count = [&](Phase phase) {
            return std::count_if(transfer.begin(), transfer.end(), [&](const auto& t) { return t.first == phase; });
        };
        EXPECT_GE(count(kSending), 1);
        EXPECT_GE(count(kWaiting), 1);
        EXPECT_GE(count(kReceiving), 1);
        ASSERT_FALSE(transfer.empty());
        EXPECT_EQ(transfer.back(), std::make_pair(kReceiving, 1.0));
    }
}

TEST(OVBacklotGraphQLOperation, CredentialsNeverGoToAnotherHostOrOverPlainHttp) {
    Fixture f([](const LocalHttpServer::Request&) { return json("{}"); });
    const std::string port = std::to_string(f.server.port());
    // Another host than the configured origin (the same server, reached by another name).
    {
        OutcomeWaiter waiter;
        f.client->runOperation(f.client->operationWithURL("http://localhost:" + port + "/x", {}, {}, waiter.callback()));
        const auto outcome = waiter.wait();
        ASSERT_TRUE(outcome.error);
        EXPECT_FALSE(outcome.result);
    }
    // An address that only starts like the origin.
    {
        OutcomeWaiter waiter;
        f.client->runOperation(f.client->operationWithURL("http://127.0.0.1:" + port + "0/x", {}, {}, waiter.callback()));
        EXPECT_TRUE(waiter.wait().error);
    }
    // A configured origin on plain http to a host other than 127.0.0.1.
    {
        auto client = OVBacklotGraphQLClient::create(connectionTo("http://localhost:" + port, f.login));
        OutcomeWaiter waiter;
        client->runOperation(client->operationWithQuery("Q", {}, {}, waiter.callback()));
        EXPECT_TRUE(waiter.wait().error);
    }
    EXPECT_EQ(f.server.requests(), 0);
}

// The login's cookies and token were made for its Backlot origin: a connection to another origin (both on
// 127.0.0.1, told apart by their ports) gets neither, while the login's own origin gets both.
TEST(OVBacklotGraphQLOperation, TheLoginsCredentialsGoOnlyToTheOriginTheyWereMadeFor) {
    LocalHttpServer loginOrigin([](const LocalHttpServer::Request&) { return json("{}"); });
    LocalHttpServer otherOrigin([](const LocalHttpServer::Request&) { return json("{}"); });
    kelvo::preferences::LoginService service;
    service.socialMobileOrigin = "https://m.social.example";
    service.socialOrigin = "https://www.social.example";
    service.backlotOrigin = "http://127.0.0.1:" + std::to_string(loginOrigin.port());
    service.backlotWebOrigin = "https://www.backlot.example";
    OVAuthenticationManager::Setup setup;
    setup.service = service;
    setup.clock = [] { return 1000.0; };
    OVAuthenticationManager manager(std::move(setup));
    manager.setLoginOperationForTesting([](bool) { return OVAuthenticationManager::kLoginSucceeded; });
    manager.confirmCSRFToken("tok-9", 5000.0);
    ASSERT_TRUE(manager.cookies().setCookie({"xs", "secret-9", "127.0.0.1", "/", false}));
    const auto login = std::make_shared<OVGatepassBacklotLogin>(manager);
    for (LocalHttpServer* server : {&otherOrigin, &loginOrigin}) {
        auto connection = std::make_shared<OVBacklotConnection>();
        connection->origin = "http://127.0.0.1:" + std::to_string(server->port());
        connection->login = login;
        auto client = OVBacklotGraphQLClient::create(connection);
        OutcomeWaiter waiter;
        client->runOperation(client->operationWithQuery("Q", {}, {}, waiter.callback()));
        waiter.wait();
        const auto requests = server->requestsReceived();
        ASSERT_EQ(requests.size(), 1u);
        const bool own = server == &loginOrigin;
        EXPECT_EQ(requests[0].header("cookie"), own ? "xs=secret-9" : "") << own;
        EXPECT_EQ(requests[0].body.find("tok-9") != std::string::npos, own) << own;
    }
}

TEST(OVBacklotGraphQLClient, OperationsAddedTogetherRunOneAfterTheOther) {
    OutcomeWaiter first;
    OutcomeWaiter second;
    // Whether B's request came only after A had answered its caller (the server's own count of answers
    // at once cannot tell: it counts an answer until its last byte left, when the client may be on to B).
    std::atomic<int> secondAfterFirst{-1};
    Fixture f([&](const LocalHttpServer::Request& request) {
        if (request.body.find("\r\n\r\nB\r\n") != std::string::npos) {
            secondAfterFirst = first.calls();
        }
        auto answer = json("{}");
        answer.delay = std::chrono::milliseconds(50);
        return answer;
    });
    f.client->runOperations({f.client->operationWithQuery("A", {}, {}, first.callback()),
                             f.client->operationWithQuery("B", {}, {}, second.callback())});
    EXPECT_TRUE(first.wait().result);
    EXPECT_TRUE(second.wait().result);
    EXPECT_EQ(secondAfterFirst.load(), 1);
    const auto requests = f.server.requestsReceived();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("\r\n\r\nA\r\n"), std::string::npos);
    EXPECT_NE(requests[1].body.find("\r\n\r\nB\r\n"), std::string::npos);
}

TEST(OVBacklotGraphQLClient, AfterCancelAllANewOperationStartsAtOnce) {
    Fixture f([](const LocalHttpServer::Request&) { return json("{}"); });
    f.login->hold();
    OutcomeWaiter cancelled;
    OutcomeWaiter queuedBehind;
    f.client->runOperation(f.client->operationWithQuery("A", {}, {}, cancelled.callback()));
    f.client->runOperation(f.client->operationWithQuery("B", {}, {}, queuedBehind.callback()));
    f.client->cancelAllOperations();
    // The first still waits for its login; a new one does not wait for it.
    OutcomeWaiter fresh;
    auto operation = f.client->operationWithQuery("C", {}, {}, fresh.callback());
    f.client->runOperation(operation);
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_EQ(cancelled.calls(), 0);
    // The cancelled one ends when its login answers, and the one behind it with it; nothing was sent.
    f.login->answerHeld(OVBacklotLogin::kLoginSucceeded);
    const auto first = cancelled.wait();
    EXPECT_FALSE(first.result || first.error);
    const auto behind = queuedBehind.wait();
    EXPECT_FALSE(behind.result || behind.error);
    EXPECT_EQ(f.server.requests(), 0);
    f.login->answerHeld(OVBacklotLogin::kLoginSucceeded); // the fresh one's
    EXPECT_TRUE(fresh.wait().result);
}

} // namespace
