#include "Analytics/KEMixpanelAnalyticsDestination.h"

#include "UsagelogTestSupport.h"

#include "local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kelvo::testing::LocalHttpServer;
using nlohmann::json;

constexpr const char* kIdentifier = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// Events through the front end and the destination to a loopback server.
class DestinationTest : public ::testing::Test {
  protected:
    DestinationTest()
        : server([](const LocalHttpServer::Request&) {
              return LocalHttpServer::Answer{200, {}, "1"};
          }) {
        useFakeKeychain(kIdentifier);
        OVAnalyticsEndpoints endpoints;
        endpoints.trackAddress = server.url("");
        endpoints.appEventsAddress = server.url("");
        endpoints.makerAppId = "1234567890123456";
        auto transport = std::make_unique<OVFetchAnalyticsTransport>();
        sending = transport.get();
        analytics.registerDestination(std::make_shared<KEMixpanelAnalyticsDestination>(
            "0123456789abcdef0123456789abcdef", "123456789012345", endpoints, std::move(transport),
            [this](std::chrono::milliseconds, std::function<void()> work) {
                scheduled.push_back(std::move(work));
            }));
        analytics.setConsent([this] { return consent; });
    }

    void settle() {
        for (int wait = 0; wait < 2000 && sending->transfersInProgress() != 0; ++wait) {
            std::this_thread::sleep_for(5ms);
        }
    }

    bool consent = false;
    LocalHttpServer server;
    OVFetchAnalyticsTransport* sending = nullptr;
    std::vector<std::function<void()>> scheduled;
    Usagelog analytics;
};

TEST_F(DestinationTest, NothingReachesTheServerWhileConsentIsOff) {
    analytics.trackEventWithName(UsagelogEvent.appOpen);
    analytics.trackEventWithName(UsagelogEvent.compositionSaved, {{"numberOfLayers", 3}});
    analytics.trackEngagementWithPreferences({{"rendererType", ""}});
    EXPECT_TRUE(scheduled.empty());
    settle();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(DestinationTest, WithConsentTheEventIsTrackedAndBatched) {
    consent = true;
    analytics.trackEventWithName(UsagelogEvent.compositionSaved, {{"numberOfLayers", 3}});
    ASSERT_EQ(scheduled.size(), 1u);
    scheduled.back()();
    settle();
    const std::vector<LocalHttpServer::Request> got = server.requestsReceived();
    ASSERT_EQ(got.size(), 2u);
    for (const LocalHttpServer::Request& request : got) {
        if (request.method == "GET") {
            EXPECT_EQ(request.target.rfind("/track/?data=", 0), 0u);
        } else {
            const json batch = json::parse(request.body);
            EXPECT_EQ(batch["advertiser_id"], kIdentifier);
            EXPECT_EQ(batch["custom_events"][0], (json{{"_eventName", "Lattix External-compositionSaved"},
                                                       {"userName", kIdentifier},
                                                       {"hostName", ""},
                                                       {"numberOfLayers", 3}}));
        }
    }
}

} // namespace
