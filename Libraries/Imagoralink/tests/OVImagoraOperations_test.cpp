#include "Imagoralink/OVImagoraOperations.h"

#include "QuerylinkTestSupport.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <thread>

using kelvo::testing::LocalHttpServer;
using querylink_test::connectionTo;
using querylink_test::ScriptedLogin;
using querylink_test::Waiter;

namespace {

constexpr const char* kUpload = "/backlot/imagora/upload/generic/json/";
constexpr const char* kGraphQL = "/backlot/api/graphql/";

LocalHttpServer::Answer json(const std::string& body, int status = 200) {
    LocalHttpServer::Answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

OVImagoraFileToPost entry(std::filesystem::path path) {
    return {std::move(path), nlohmann::json::object(), ""};
}

// The text of one form field of a multipart body.
std::string field(const std::string& body, const std::string& name) {
    const std::string head = "name=\"" + name + "\"\r\n\r\n";
    const std::size_t start = body.find(head);
    if (start == std::string::npos) {
        return "<absent>";
    }
    const std::size_t from = start + head.size();
    return body.substr(from, body.find("\r\n--", from) - from);
}

// The "input" map of a GraphQL request (sent as JSON text inside "query_params").
nlohmann::json input(const LocalHttpServer::Request& request) {
    const auto params = nlohmann::json::parse(field(request.body, "query_params"));
    return nlohmann::json::parse(params.at("input").get<std::string>());
}

struct RecordingProgress final : OVImagoraProgress {
    void setExpectedProgressCount(std::uint64_t count) override {
        const std::lock_guard lock(mutex);
        expected = count;
    }
    void updateProgress(double fraction, std::optional<std::string> message) override {
        const std::lock_guard lock(mutex);
        if (message) {
            // A step starts at 0; the transfer's own reports (how much is sent or received) come above it.
            (fraction > 0.0 ? transferMessages : messages).push_back(*message);
        } else {
            ++finishedSteps;
        }
    }
    void hideProgress() override {
        const std::lock_guard lock(mutex);
        ++hidden;
    }
    std::mutex mutex;
    std::uint64_t expected = 0;
    int finishedSteps = 0;
    int hidden = 0;
    std::vector<std::string> messages;         // each step's
    std::vector<std::string> transferMessages; // during the transfers
};

struct ScriptedComposer final : OVImagoraComposerHost {
    void presentComposer(std::function<void(std::optional<OVImagoraComposerResult>)> done) override {
        ++shown;
        done(result);
    }
    std::optional<OVImagoraComposerResult> result;
    int shown = 0;
};

struct PostOutcome {
    std::uint64_t postID = 0;
    std::optional<std::string> postURL;
    std::optional<OVError> error;
};

class ImagoraTest : public ::testing::Test {
  protected:
    explicit ImagoraTest(LocalHttpServer::RequestHandler handler = standardAnswers())
        : server(std::move(handler)), login(std::make_shared<ScriptedLogin>()),
          client(OVImagoraClient::create(connectionTo("http://127.0.0.1:" + std::to_string(server.port()), login),
                                         "com.orvanta.lattix-loft")),
          progress(std::make_shared<RecordingProgress>()) {
        client->setProgress(progress);
    }

    static LocalHttpServer::RequestHandler standardAnswers() {
        return [uploads = std::make_shared<std::atomic<int>>(0)](const LocalHttpServer::Request& request) {
            if (request.target == kUpload) {
                return json(R"({"file_id":")" + std::to_string(11 * ++*uploads) + "\"}");
            }
            if (field(request.body, "q").find("imagora_attachment_add_file") != std::string::npos) {
                return json(R"({"imagora_attachment_add_file":{"file":{"id":"42"}}})");
            }
            return json(R"({"imagora_post_create":{"post":{"id":"1234","short_url":"https://i.example/p/1234"}}})");
        };
    }

    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        const auto path = std::filesystem::path(folder.path().toStdString()) / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    PostOutcome post(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files, bool composer) {
        Waiter<PostOutcome> waiter;
        auto callback = [&waiter](std::uint64_t id, std::optional<std::string> url, std::optional<OVError> error) {
            waiter.set({id, std::move(url), std::move(error)});
        };
        if (composer) {
            client->composePostWithAttributes(std::move(attributes), std::move(files), callback);
        } else {
            client->publishPostWithAttributes(std::move(attributes), std::move(files), callback);
        }
        return waiter.wait();
    }

    QTemporaryDir folder;
    LocalHttpServer server;
    std::shared_ptr<ScriptedLogin> login;
    std::shared_ptr<OVImagoraClient> client;
    std::shared_ptr<RecordingProgress> progress;
};

TEST_F(ImagoraTest, APostUploadsEveryFileInOrderThenCreatesThePostWithTheirIds) {
    const auto png = file("cover.png", "PNG!");
    const auto mov = file("clip.mov", "MOVIE");
    const PostOutcome outcome =
        post({{"description", "hello"}, {"text_tags", {"lattix"}}},
             {{png, {{"w", 3}}, "cover"}, {mov, nlohmann::json::object(), ""}}, false);
    EXPECT_EQ(outcome.postID, 1234u);
    EXPECT_EQ(outcome.postURL, "https://i.example/p/1234");
    EXPECT_FALSE(outcome.error);

    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, kUpload);
    EXPECT_EQ(field(requests[0].body, "q"), "");
    EXPECT_EQ(field(requests[0].body, "ov_dtsg"), "token-1");
    EXPECT_EQ(field(requests[0].body, "extra_data"), R"({"w":3})");
    EXPECT_EQ(field(requests[0].body, "role"), "cover");
    EXPECT_EQ(field(requests[0].body, "query_params"), "<absent>");
    EXPECT_NE(requests[0].body.find("filename=\"cover.png\"\r\nContent-Type: image/png\r\n\r\nPNG!\r\n"),
              std::string::npos);
    EXPECT_EQ(requests[1].target, kUpload);
    EXPECT_EQ(field(requests[1].body, "extra_data"), "{}");
    EXPECT_NE(requests[1].body.find("filename=\"clip.mov\""), std::string::npos);

    EXPECT_EQ(requests[2].target, kGraphQL);
    EXPECT_EQ(field(requests[2].body, "q"), kOVImagoraCreatePostMutation);
    const nlohmann::json sent = input(requests[2]);
    EXPECT_EQ(sent["files"], nlohmann::json({"11", "22"}));
    EXPECT_EQ(sent["file_names"], nlohmann::json({"cover.png", "clip.mov"}));
    EXPECT_EQ(sent["file_types"], nlohmann::json({"image/png", "video/quicktime"}));
    EXPECT_EQ(sent["actor_id"], 1007);
    EXPECT_EQ(sent["description"], "hello");
    EXPECT_EQ(sent["text_tags"], nlohmann::json({"lattix"}));
    EXPECT_EQ(sent["tags"], nlohmann::json::array());
    EXPECT_EQ(sent["listed"], true);
    EXPECT_EQ(sent["client_id"], "com.orvanta.lattix-loft");
    EXPECT_EQ(sent["client_mutation_id"], 0);

    // Three steps expected, three finished: the sheet closes after the post.
    const std::lock_guard lock(progress->mutex);
    EXPECT_EQ(progress->expected, 3u);
    EXPECT_EQ(progress->finishedSteps, 3);
    EXPECT_EQ(progress->hidden, 0);
    const std::vector<std::string> expectedMessages{"Authorizing...", "Uploading to Imagora...", "Authorizing...",
                                                    "Uploading to Imagora...", "Authorizing...",
                                                    "Creating post on Imagora..."};
    EXPECT_EQ(progress->messages, expectedMessages);
    // Every transfer waits for its answer once its request is out.
    EXPECT_GE(std::count(progress->transferMessages.begin(), progress->transferMessages.end(), "Processing..."), 3);
    for (const std::string& message : progress->transferMessages) {
        EXPECT_TRUE(message == "Uploading to Imagora..." || message == "Creating post on Imagora..." ||
                    message == "Processing...")
            << message;
    }
}

TEST_F(ImagoraTest, WithoutTheComposerAbsentAttributesTakeTheirDefaults) {
    post(nlohmann::json::object(), {entry(file("a.png", "x"))}, false);
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 2u);
    const nlohmann::json sent = input(requests[1]);
    EXPECT_EQ(sent["listed"], true);
    EXPECT_EQ(sent["description"], "");
    EXPECT_EQ(sent["text_tags"], nlohmann::json::array());
}

TEST_F(ImagoraTest, TheComposerReplacesCaptionAndFeedAndAddsItsTagsOnce) {
    auto composer = std::make_shared<ScriptedComposer>();
    composer->result = OVImagoraComposerResult{"caption", {"a", "b"}, false};
    client->setComposerHost(composer);
    post({{"description", "old"}, {"text_tags", {"b", "c"}}, {"listed", true}}, {entry(file("a.png", "x"))}, true);
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 2u);
    const nlohmann::json sent = input(requests[1]);
    EXPECT_EQ(sent["description"], "caption");
    EXPECT_EQ(sent["listed"], false);
    const auto tags = sent["text_tags"].get<std::vector<std::string>>();
    EXPECT_EQ(std::multiset<std::string>(tags.begin(), tags.end()), (std::multiset<std::string>{"a", "b", "c"}));
}

TEST_F(ImagoraTest, CancelInTheComposerSendsNothingAndAnswersNothing) {
    auto composer = std::make_shared<ScriptedComposer>();
    client->setComposerHost(composer);
    const PostOutcome outcome = post(nlohmann::json::object(), {entry(file("a.png", "x"))}, true);
    EXPECT_EQ(composer->shown, 1);
    EXPECT_EQ(outcome.postID, 0u);
    EXPECT_FALSE(outcome.postURL);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ImagoraTest, APostWithoutFilesFailsWithoutARequest) {
    const PostOutcome outcome = post(nlohmann::json::object(), {}, false);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedDescription, "Imagora Error");
    EXPECT_EQ(outcome.error->localizedRecoverySuggestion, "ImagoraCreatePost: filesAtURLs must contain at least one url.");
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ImagoraTest, AFailedPostHidesTheProgressAndReportsTheError) {
    // The upload's login succeeds; both of the post's fail.
    login->script({OVBacklotLogin::kLoginSucceeded, OVBacklotLogin::kLoginFailed, OVBacklotLogin::kLoginFailed});
    const PostOutcome outcome = post(nlohmann::json::object(), {entry(file("a.png", "x"))}, false);
    EXPECT_EQ(outcome.postID, 0u);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedDescription, "Backlot GraphQL Error: Authentication failed.");
    const std::lock_guard lock(progress->mutex);
    EXPECT_EQ(progress->hidden, 1);
}

TEST_F(ImagoraTest, AddFileSendsTheMutationWithTheFileAndReadsTheFileId) {
    Waiter<std::tuple<std::uint64_t, std::uint64_t, std::optional<OVError>>> waiter;
    client->addFile(file("comp.zip", "ZIP"), 77, [&](std::uint64_t postID, std::uint64_t fileID, std::optional<OVError> error) {
        waiter.set({postID, fileID, error});
    });
    const auto [postID, fileID, error] = waiter.wait();
    EXPECT_EQ(postID, 77u);
    EXPECT_EQ(fileID, 42u);
    EXPECT_FALSE(error);
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("name=\"file\"; filename=\"comp.zip\""), std::string::npos);
    const nlohmann::json sent = input(requests[0]);
    EXPECT_EQ(sent["type"], "lattix_composition");
    EXPECT_EQ(sent["post_id"], 77);
    EXPECT_EQ(sent["file_name"], "comp.zip");
    const std::lock_guard lock(progress->mutex);
    EXPECT_TRUE(progress->messages.empty());
    EXPECT_TRUE(progress->transferMessages.empty());
    EXPECT_EQ(progress->finishedSteps, 0);
}

TEST_F(ImagoraTest, AddFileAfterACancelledOrFailedLogin) {
    struct Case {
        int login;
        std::optional<std::string> suggestion;
    };
    const Case cases[] = {{OVBacklotLogin::kLoginCancelled, std::nullopt},
                          {OVBacklotLogin::kLoginFailed, "ImagoraAddFileToPost: Unable to get Orvanta authentication."}};
    for (const Case& c : cases) {
        login->script({c.login});
        Waiter<std::tuple<std::uint64_t, std::uint64_t, std::optional<OVError>>> waiter;
        client->addFile(file("comp.zip", "ZIP"), 9, [&](std::uint64_t postID, std::uint64_t fileID, std::optional<OVError> error) {
            waiter.set({postID, fileID, error});
        });
        const auto [postID, fileID, error] = waiter.wait();
        EXPECT_EQ(postID, 9u);
        EXPECT_EQ(fileID, 0u);
        EXPECT_EQ(error ? std::optional<std::string>(error->localizedRecoverySuggestion) : std::nullopt, c.suggestion);
    }
    EXPECT_EQ(server.requests(), 0);
}

class ImagoraFailingUploadTest : public ImagoraTest {
  protected:
    ImagoraFailingUploadTest()
        : ImagoraTest([](const LocalHttpServer::Request& request) {
              if (request.target == kUpload) {
                  return request.body.find("bad.png") != std::string::npos ? json("no", 500)
                                                                            : json(R"({"file_id":7})");
              }
              return json(R"({"imagora_post_create":{"post":{"id":5,"short_url":"https://i.example/p/5"}}})");
          }) {}
};

TEST_F(ImagoraFailingUploadTest, AFailedUploadLeavesItsFileOutAndIsReported) {
    const PostOutcome outcome =
        post(nlohmann::json::object(), {entry(file("bad.png", "x")), entry(file("good.png", "y"))}, false);
    EXPECT_EQ(outcome.postID, 5u);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedRecoverySuggestion,
              "Could not upload file. Error: Backlot GraphQL Error: Backlot GraphQL returned error status code 500.");
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 4u); // the bad upload twice, the good one, the post
    EXPECT_EQ(input(requests[3])["files"], nlohmann::json({7}));
}

TEST_F(ImagoraFailingUploadTest, WhenEveryUploadFailsNoPostIsCreated) {
    const PostOutcome outcome = post(nlohmann::json::object(), {entry(file("bad.png", "x"))}, false);
    EXPECT_EQ(outcome.postID, 0u);
    ASSERT_TRUE(outcome.error);
    for (const auto& request : server.requestsReceived()) {
        EXPECT_EQ(request.target, kUpload);
    }
}

class ImagoraSlowUploadTest : public ImagoraTest {
  protected:
    // Uploads of "slow.png" are answered only after the test is over; everything else at once.
    ImagoraSlowUploadTest()
        : ImagoraTest([](const LocalHttpServer::Request& request) {
              if (request.target == kUpload) {
                  auto answer = json(R"({"file_id":"3"})");
                  if (request.body.find("slow.png") != std::string::npos) {
                      answer.delay = std::chrono::seconds(30);
                  }
                  return answer;
              }
              return json(R"({"imagora_post_create":{"post":{"id":"8","short_url":"https://i.example/p/8"}}})");
          }) {}
};

TEST_F(ImagoraSlowUploadTest, CancelOnTheProgressSheetEndsTheRunningPostAndTheNextStartsAtOnce) {
    Waiter<PostOutcome> cancelled;
    client->publishPostWithAttributes(nlohmann::json::object(), {entry(file("slow.png", "x")), entry(file("b.png", "y"))},
                                      [&](std::uint64_t id, std::optional<std::string> url, std::optional<OVError> error) {
                                          cancelled.set({id, std::move(url), std::move(error)});
                                      });
    while (server.requests() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client->progressShouldCancel();
    const PostOutcome first = cancelled.wait();
    EXPECT_EQ(first.postID, 0u);
    EXPECT_FALSE(first.postURL);
    EXPECT_FALSE(first.error);

    const PostOutcome next = post(nlohmann::json::object(), {entry(file("c.png", "z"))}, false);
    EXPECT_EQ(next.postID, 8u);
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 3u); // the cancelled upload, then the next post's upload and mutation
    EXPECT_EQ(input(requests[2])["files"], nlohmann::json({"3"}));
}

TEST_F(ImagoraSlowUploadTest, CancelAfterSomeUploadsEndedCreatesNoPostWithThem) {
    Waiter<PostOutcome> cancelled;
    client->publishPostWithAttributes(nlohmann::json::object(), {entry(file("a.png", "x")), entry(file("slow.png", "y"))},
                                      [&](std::uint64_t id, std::optional<std::string> url, std::optional<OVError> error) {
                                          cancelled.set({id, std::move(url), std::move(error)});
                                      });
    while (server.requests() < 2) { // the first upload answered, the slow one under way
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client->progressShouldCancel();
    const PostOutcome first = cancelled.wait();
    EXPECT_EQ(first.postID, 0u);
    EXPECT_FALSE(first.error);

    // The next post runs behind anything the cancelled one might still have queued.
    EXPECT_EQ(post(nlohmann::json::object(), {entry(file("c.png", "z"))}, false).postID, 8u);
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 4u); // two uploads of the cancelled post, the next one's upload and mutation
    EXPECT_EQ(requests[2].target, kUpload);
    EXPECT_EQ(requests[3].target, kGraphQL);
}

TEST_F(ImagoraTest, PostsQueuedTogetherRunOneAfterTheOther) {
    Waiter<PostOutcome> first;
    Waiter<PostOutcome> second;
    const auto callback = [](Waiter<PostOutcome>& waiter) {
        return [&waiter](std::uint64_t id, std::optional<std::string> url, std::optional<OVError> error) {
            waiter.set({id, std::move(url), std::move(error)});
        };
    };
    client->publishPostWithAttributes({{"description", "one"}}, {entry(file("a.png", "x"))}, callback(first));
    client->publishPostWithAttributes({{"description", "two"}}, {entry(file("b.png", "y"))}, callback(second));
    EXPECT_EQ(first.wait().postID, 1234u);
    EXPECT_EQ(second.wait().postID, 1234u);
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, kUpload);
    EXPECT_EQ(input(requests[1])["description"], "one");
    EXPECT_EQ(input(requests[1])["client_mutation_id"], 0);
    EXPECT_EQ(requests[2].target, kUpload);
    EXPECT_EQ(input(requests[3])["description"], "two");
    EXPECT_EQ(input(requests[3])["client_mutation_id"], 1);
}

} // namespace
