#include "Imagoralink/OVImagoraSketchHelper.h"

#include "QuerylinkTestSupport.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <thread>

using kelvo::testing::LocalHttpServer;
using querylink_test::connectionTo;
using querylink_test::ScriptedLogin;
using querylink_test::Waiter;

namespace {

struct Report {
    nlohmann::json attributes;
    std::optional<std::string> postURL;
    std::optional<OVError> error;
};

// Every report, kept apart from the delegate so that they outlive it.
struct Reports {
    std::mutex mutex;
    std::vector<Report> reports;
    std::size_t size() {
        const std::lock_guard lock(mutex);
        return reports.size();
    }
};

struct RecordingDelegate final : OVImagoraSketchHelperDelegate {
    explicit RecordingDelegate(std::shared_ptr<Reports> into) : reports(std::move(into)) {}
    void imagoraHelperDidFinish(const nlohmann::json& attributes, const std::optional<std::string>& postURL,
                                const std::optional<OVError>& error) override {
        {
            const std::lock_guard lock(reports->mutex);
            reports->reports.push_back({attributes, postURL, error});
        }
        arrived.set(true);
    }
    std::shared_ptr<Reports> reports;
    Waiter<bool> arrived;
};

class ImagoraSketchHelperTest : public ::testing::Test {
  protected:
    ImagoraSketchHelperTest()
        : server([](const LocalHttpServer::Request& request) {
              LocalHttpServer::Answer answer;
              answer.body = request.target == "/backlot/imagora/upload/generic/json/"
                                ? R"({"file_id":"11"})"
                                : R"({"imagora_post_create":{"post":{"id":"77","short_url":"https://i.example/p/77"}}})";
              return answer;
          }),
          login(std::make_shared<ScriptedLogin>()),
          client(OVImagoraClient::create(connectionTo("http://127.0.0.1:" + std::to_string(server.port()), login),
                                         "com.orvanta.lattix-loft")),
          helper(OVImagoraSketchHelper::create(client)), reports(std::make_shared<Reports>()),
          delegate(std::make_shared<RecordingDelegate>(reports)) {
        helper->setDelegate(delegate);
    }

    std::vector<OVImagoraFileToPost> files() {
        const auto path = std::filesystem::path(folder.path().toStdString()) / "sketch.png";
        std::ofstream(path, std::ios::binary) << "PNG";
        return {{path, nlohmann::json::object(), ""}};
    }

    // Returns once every post queued before has ended and called back: the client runs one at a time.
    void waitForQueuedPosts() {
        Waiter<bool> done;
        client->publishPostWithAttributes(nlohmann::json::object(), {},
                                          [&done](std::uint64_t, std::optional<std::string>,
                                                  std::optional<OVError>) { done.set(true); });
        done.wait();
    }

    QTemporaryDir folder;
    LocalHttpServer server;
    std::shared_ptr<ScriptedLogin> login;
    std::shared_ptr<OVImagoraClient> client;
    std::shared_ptr<OVImagoraSketchHelper> helper;
    std::shared_ptr<Reports> reports;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(ImagoraSketchHelperTest, APublishIsReportedWithItsAttributesAndPostURL) {
    const nlohmann::json attributes{{"description", "first sketch"}, {"text_tags", {"loft"}}, {"listed", false}};
    helper->publishPostWithAttributes(attributes, files());
    delegate->arrived.wait();
    waitForQueuedPosts();
    ASSERT_EQ(reports->size(), 1u);
    const Report& report = reports->reports[0];
    EXPECT_EQ(report.attributes, attributes);
    EXPECT_EQ(report.postURL, "https://i.example/p/77");
    EXPECT_FALSE(report.error);
    // The attributes went to the service unchanged.
    const auto requests = server.requestsReceived();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("first sketch"), std::string::npos);
}

TEST_F(ImagoraSketchHelperTest, AFailedPublishIsReportedWithItsError) {
    login->script({OVBacklotLogin::kLoginFailed, OVBacklotLogin::kLoginFailed});
    const nlohmann::json attributes{{"description", "doomed"}};
    helper->publishPostWithAttributes(attributes, files());
    delegate->arrived.wait();
    ASSERT_EQ(reports->size(), 1u);
    const Report& report = reports->reports[0];
    EXPECT_EQ(report.attributes, attributes);
    EXPECT_FALSE(report.postURL);
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->localizedDescription, "Imagora Error");
}

TEST_F(ImagoraSketchHelperTest, APublishWithoutFilesReportsItsError) {
    helper->publishPostWithAttributes(nlohmann::json{{"description", "empty"}}, {});
    delegate->arrived.wait();
    ASSERT_EQ(reports->size(), 1u);
    ASSERT_TRUE(reports->reports[0].error);
    EXPECT_EQ(reports->reports[0].attributes, nlohmann::json({{"description", "empty"}}));
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ImagoraSketchHelperTest, ACancelledPublishIsNotReported) {
    // The user cancels the login: the post ends with neither a link nor an error.
    login->script({OVBacklotLogin::kLoginCancelled});
    helper->publishPostWithAttributes(nlohmann::json::object(), files());
    waitForQueuedPosts();
    EXPECT_EQ(reports->size(), 0u);
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ImagoraSketchHelperTest, ADelegateGoneIsNotCalled) {
    delegate.reset(); // the helper holds it weakly, so it goes here
    helper->publishPostWithAttributes(nlohmann::json::object(), files());
    waitForQueuedPosts();
    EXPECT_EQ(server.requests(), 2); // the post was made, and no one was told
    EXPECT_EQ(reports->size(), 0u);
}

TEST_F(ImagoraSketchHelperTest, APublishEndingAfterTheHelperIsGoneIsNotReported) {
    login->hold();
    helper->publishPostWithAttributes(nlohmann::json::object(), files());
    while (login->logins() == 0) {
        std::this_thread::yield();
    }
    helper.reset();
    login->answerHeld(OVBacklotLogin::kLoginSucceeded);
    waitForQueuedPosts();
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(reports->size(), 0u);
}

} // namespace
