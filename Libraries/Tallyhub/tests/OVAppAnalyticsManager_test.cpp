#include "Tallyhub/OVAppAnalyticsManager.h"

#include "Netfetch/fetch_session.h"

#include "local_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kelvo::netfetch::FetchRequest;
using kelvo::testing::LocalHttpServer;
using nlohmann::json;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Records every request instead of sending it.
class RecordingTransport final : public OVAnalyticsTransport {
  public:
    void send(FetchRequest request) override { requests.push_back(std::move(request)); }
    std::vector<FetchRequest> posts() const {
        std::vector<FetchRequest> found;
        std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
                     [](const FetchRequest& request) { return request.postBody.has_value(); });
        return found;
    }
    std::vector<FetchRequest> requests;
};

// A clock of the test's own: scheduled work runs when the test moves the clock past its time.
class ManualClock {
  public:
    OVAnalyticsScheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) {
            pending_.push_back({now_ + delay, std::move(work)});
        };
    }
    void advance(std::chrono::milliseconds step) {
        now_ += step;
        for (;;) {
            auto due = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const Entry& entry) { return entry.at <= now_; });
            if (due == pending_.end()) {
                return;
            }
            std::function<void()> work = std::move(due->work);
            pending_.erase(due);
            work();
        }
    }

  private:
    struct Entry {
        std::chrono::milliseconds at;
        std::function<void()> work;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Entry> pending_;
};

class Identity final : public OVAppAnalyticsManagerDelegate {
  public:
    std::optional<std::string> distinctIdentifierForTracking() override {
        return "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    }
    std::optional<std::string> distinctNameForTracking() override {
        return "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    }
    std::optional<std::string> distinctEmailForTracking() override { return std::nullopt; }
};

OVAnalyticsEndpoints endpoints(const std::string& track = "https://track.example.com",
                               const std::string& events = "https://events.example.com") {
    OVAnalyticsEndpoints result;
    result.trackAddress = track;
    result.appEventsAddress = events;
    result.makerAppId = "1234567890123456";
    return result;
}

std::string base64Decode(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            break;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xff);
        }
    }
    return out;
}

// The record a GET carries in its query.
json recordOf(const std::string& target) {
    const std::size_t data = target.find("?data=");
    return data == std::string::npos ? json()
                                     : json::parse(base64Decode(target.substr(data + 6)), nullptr, false);
}

// A sender of the package "Lattix External" on a recording transport and a clock of the test's own.
class SenderTest : public ::testing::Test {
  protected:
    std::shared_ptr<OVAppAnalyticsManager> sender(const std::string& appId, bool withIdentity = true) {
        auto made = OVAppAnalyticsManager::create("Lattix External", kToken, appId, endpoints(), transport,
                                                  clock.scheduler());
        if (withIdentity) {
            made->setDelegate(&identity);
        }
        return made;
    }

    RecordingTransport transport;
    ManualClock clock;
    Identity identity;
};

TEST_F(SenderTest, TrackRecordHasTheFixedPropertiesThenTheGivenOnes) {
    const auto sender = this->sender("");
    sender->trackEventWithAction("layerInserted", {{"source", "Popover"}, {"userName", "u"}});
    sender->trackEventWithAction("patchDeleted", {{"action", "replaced"}});
    ASSERT_EQ(transport.requests.size(), 2u);
    EXPECT_EQ(transport.requests[0].url.rfind("https://track.example.com/track/?data=", 0), 0u);
    EXPECT_EQ(recordOf(transport.requests[0].url),
              (json{{"event", "Lattix External"},
                    {"properties",
                     {{"action", "layerInserted"},
                      {"token", kToken},
                      {"distinct_id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
                      {"source", "Popover"},
                      {"userName", "u"}}}}));
    EXPECT_EQ(recordOf(transport.requests[1].url)["properties"]["action"], "replaced");
    EXPECT_EQ(transport.requests[0].limits.totalTimeout, 60s);
    EXPECT_FALSE(transport.requests[0].postBody);
}

TEST_F(SenderTest, EngagementCarriesOnlyWhatItIsGiven) {
    const auto sender = this->sender("123456789012345");
    sender->trackEngagementWithUserInfo({{"lattix_rendererType", "software"}});
    sender->trackEngagementForOrganization("pack", "team", "role");
    ASSERT_EQ(transport.requests.size(), 2u);
    const json plain = recordOf(transport.requests[0].url);
    EXPECT_EQ(transport.requests[0].url.rfind("https://track.example.com/engage/?data=", 0), 0u);
    EXPECT_EQ(plain["$token"], kToken);
    EXPECT_EQ(plain["$distinct_id"], "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    const json& profile = plain["$set"];
    EXPECT_EQ(profile["$name"], "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(profile["$email"], "");
    EXPECT_EQ(profile["lattix_rendererType"], "software");
    EXPECT_EQ(profile[OVAppAnalyticsManager::versionKey()], "1");
    EXPECT_TRUE(profile.contains("os_version"));
    for (const char* absent : {"pack", "team", "position", "plugin_version"}) {
        EXPECT_FALSE(profile.contains(absent)) << absent;
    }
    const json given = recordOf(transport.requests[1].url)["$set"];
    EXPECT_EQ(given["pack"], "pack");
    EXPECT_EQ(given["team"], "team");
    EXPECT_EQ(given["position"], "role");
    // Engagement also queues the activation event.
    clock.advance(3s);
    ASSERT_EQ(transport.posts().size(), 1u);
    const json batch = json::parse(*transport.posts()[0].postBody);
    EXPECT_EQ(batch["custom_events"], json::parse(R"([{"_eventName": "ov_mobile_activate_app"},
                                                      {"_eventName": "ov_mobile_activate_app"}])"));
}

TEST_F(SenderTest, ABurstLeavesInOneBatchThreeSecondsAfterItsLastEvent) {
    const auto sender = this->sender("123456789012345");
    for (int i = 0; i < 10; ++i) {
        sender->trackEventWithAction("insertPatch", {{"index", i}});
        clock.advance(100ms);
    }
    EXPECT_EQ(transport.requests.size(), 10u) << "one track request per event, at once";
    clock.advance(2899ms); // 2.999 s after the tenth event
    EXPECT_TRUE(transport.posts().empty());
    clock.advance(1ms);
    ASSERT_EQ(transport.posts().size(), 1u);
    const FetchRequest post = transport.posts()[0];
    EXPECT_EQ(post.url, "https://events.example.com/1234567890123456/activities");
    EXPECT_EQ(post.limits.totalTimeout, 10s);
    const json batch = json::parse(*post.postBody);
    EXPECT_EQ(batch["event"], "CUSTOM_APP_EVENTS");
    EXPECT_EQ(batch["advertiser_id"], "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(batch["advertiser_tracking_enabled"], "1");
    EXPECT_EQ(batch["application_tracking_enabled"], "1");
    ASSERT_EQ(batch["custom_events"].size(), 10u);
    EXPECT_EQ(batch["custom_events"][9], (json{{"_eventName", "Lattix External-insertPatch"}, {"index", 9}}));
    const auto& headers = post.headers;
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Content-Type: application/json"), headers.end());
    EXPECT_NE(
        std::find(headers.begin(), headers.end(), "Content-Length: " + std::to_string(post.postBody->size())),
        headers.end());
    clock.advance(10s);
    EXPECT_EQ(transport.posts().size(), 1u) << "the queue was emptied";
}

TEST_F(SenderTest, WithoutAnApplicationIdentifierNoEventIsQueued) {
    const auto sender = this->sender("", false);
    sender->trackEventWithAction("appOpen", json::object());
    sender->trackEngagement();
    clock.advance(1min);
    EXPECT_EQ(transport.requests.size(), 2u);
    EXPECT_TRUE(transport.posts().empty());
}

TEST(OVAppAnalyticsManager, Base64KeepsItsAlphabetAndPadding) {
    struct Case {
        const char* text;
        const char* base64;
    };
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="}};
    for (const Case& row : cases) {
        EXPECT_EQ(OVAppAnalyticsManager::base64StringFromString(row.text), row.base64) << row.text;
    }
}

// ---- On a loopback server

class LoopbackTest : public ::testing::Test {
  protected:
    LoopbackTest()
        : server([this](const LocalHttpServer::Request&) {
              return LocalHttpServer::Answer{200, {}, "1", delay};
          }) {}

    // Waits until the transport has nothing in flight.
    void settle() {
        for (int wait = 0; wait < 2000 && transport.transfersInProgress() != 0; ++wait) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(transport.transfersInProgress(), 0u);
    }

    std::chrono::milliseconds delay{0};
    LocalHttpServer server;
    OVFetchAnalyticsTransport transport;
    ManualClock clock;
    Identity identity;
};

TEST_F(LoopbackTest, TheQueryDecodesToTheRecordAndTheBatchArrivesAsJson) {
    const auto sender = OVAppAnalyticsManager::create("Lattix External", kToken, "123456789012345",
                                                      endpoints(server.url(""), server.url("")), transport,
                                                      clock.scheduler());
    sender->setDelegate(&identity);
    // Chosen so that the Base64 text holds "+" and "/".
    const json properties = {{"name", "\xc3\xbf\xc3\xbe?>~~~"}};
    sender->trackEventWithAction("patchGrouped", properties);
    clock.advance(3s);
    settle();
    const std::vector<LocalHttpServer::Request> got = server.requestsReceived();
    ASSERT_EQ(got.size(), 2u);
    const auto get = std::find_if(got.begin(), got.end(), [](const auto& r) { return r.method == "GET"; });
    const auto post = std::find_if(got.begin(), got.end(), [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(get, got.end());
    ASSERT_NE(post, got.end());
    EXPECT_EQ(get->target.rfind("/track/?data=", 0), 0u);
    EXPECT_NE(get->target.find_first_of("+/", 13), std::string::npos) << get->target;
    EXPECT_EQ(get->target.find('%'), std::string::npos) << "the Base64 text is not percent-encoded";
    EXPECT_EQ(recordOf(get->target), sender->trackRecord("patchGrouped", properties));
    EXPECT_EQ(post->target, "/1234567890123456/activities");
    EXPECT_EQ(post->header("content-type"), "application/json");
    EXPECT_EQ(post->header("content-length"), std::to_string(post->body.size()));
    const json batch = json::parse(post->body);
    EXPECT_EQ(
        batch["custom_events"],
        (json::array({json{{"_eventName", "Lattix External-patchGrouped"}, {"name", properties["name"]}}})));
}

TEST_F(LoopbackTest, ASilentServerIsLeftAfterTheTimeout) {
    delay = 30s;
    OVAnalyticsEndpoints silent = endpoints(server.url(""), server.url(""));
    silent.recordTimeout = 300ms;
    silent.batchTimeout = 300ms;
    const auto sender = OVAppAnalyticsManager::create("Lattix External", kToken, "123456789012345", silent,
                                                      transport, clock.scheduler());
    sender->trackEventWithAction("appOpen", json::object());
    clock.advance(3s);
    settle();
    EXPECT_EQ(server.requests(), 2);
    for (int wait = 0; wait < 400 && server.hangUps() < 2; ++wait) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.hangUps(), 2);
}

} // namespace
