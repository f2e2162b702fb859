// The senders of the plug-ins' usage events: the configured production or test destination, none without
// a token, the anonymous identifier as the tracked user, and the front end's consent before anything.

#include "Analytics/KEPackageAnalyticsSenders.h"
#include "Analytics/Usagelog.h"

#include "UsagelogTestSupport.h"

#include "Netfetch/fetch_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvo::netfetch::FetchRequest;
using nlohmann::json;

constexpr const char* kIdentifier = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
constexpr const char* kProduction = "0123456789abcdef0123456789abcdef";
constexpr const char* kTest = "fedcba9876543210fedcba9876543210";

// Records every request instead of sending it.
class RecordingTransport final : public OVAnalyticsTransport {
  public:
    explicit RecordingTransport(std::vector<FetchRequest>& requests) : requests_(requests) {}
    void send(FetchRequest request) override { requests_.push_back(std::move(request)); }

  private:
    std::vector<FetchRequest>& requests_;
};

std::string decodeBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            break; // "=" padding
        }
        bits = (bits << 6) | static_cast<unsigned int>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// The record a GET to "<address>/track/?data=…" carries.
json trackRecordOf(const FetchRequest& request) {
    const std::string marker = "/track/?data=";
    const std::size_t at = request.url.find(marker);
    if (at == std::string::npos) {
        return nullptr;
    }
    return json::parse(decodeBase64(request.url.substr(at + marker.size())), nullptr, false);
}

class PackageSendersTest : public ::testing::Test {
  protected:
    void SetUp() override { useFakeKeychain(kIdentifier); }

    std::unique_ptr<KEPackageAnalyticsSenders> make(std::optional<KEPackageAnalyticsSenders::Destination> production,
                                                    std::optional<KEPackageAnalyticsSenders::Destination> test) {
        OVAnalyticsEndpoints endpoints;
        endpoints.trackAddress = "https://track.example.com";
        endpoints.appEventsAddress = "https://events.example.com";
        endpoints.makerAppId = "1234567890123456";
        return std::make_unique<KEPackageAnalyticsSenders>(
            std::move(production), std::move(test), endpoints, std::make_unique<RecordingTransport>(requests),
            [this](std::chrono::milliseconds, std::function<void()> work) { scheduled.push_back(std::move(work)); });
    }

    std::vector<FetchRequest> requests;
    std::vector<std::function<void()>> scheduled;
};

TEST_F(PackageSendersTest, EachDestinationSendsWithItsOwnTokenAndOnlyProductionQueuesAppEvents) {
    const auto senders = make(KEPackageAnalyticsSenders::Destination{kProduction, "123456789012345"},
                              KEPackageAnalyticsSenders::Destination{kTest, "999"});
    const struct {
        bool test;
        const char* token;
        bool appEvents;
    } cases[] = {{false, kProduction, true}, {true, kTest, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        requests.clear();
        scheduled.clear();
        senders->trackEvent("com.example.signara", {{"action", "ran"}, {"density", true}}, c.test);
        ASSERT_EQ(requests.size(), 1u);
        const json record = trackRecordOf(requests.front());
        ASSERT_TRUE(record.is_object()) << requests.front().url;
        EXPECT_EQ(record["event"], "com.example.signara");
        EXPECT_EQ(record["properties"]["action"], "ran");
        EXPECT_EQ(record["properties"]["density"], true);
        EXPECT_EQ(record["properties"]["token"], c.token);
        // The tracked user is the anonymous identifier, not the login user.
        EXPECT_EQ(record["properties"]["distinct_id"], kIdentifier);
        EXPECT_EQ(!scheduled.empty(), c.appEvents);
    }
}

TEST_F(PackageSendersTest, ADestinationTheConfigurationLacksSendsNothing) {
    const struct {
        const char* name;
        std::optional<KEPackageAnalyticsSenders::Destination> production;
        std::optional<KEPackageAnalyticsSenders::Destination> test;
        bool asTest;
    } cases[] = {
        {"no production", std::nullopt, KEPackageAnalyticsSenders::Destination{kTest, ""}, false},
        {"no test", KEPackageAnalyticsSenders::Destination{kProduction, ""}, std::nullopt, true},
        {"empty token", KEPackageAnalyticsSenders::Destination{"", "1"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        requests.clear();
        const auto senders = make(c.production, c.test);
        EXPECT_EQ(senders->analyticsManagerForPackage("com.example.signara", c.asTest), nullptr) << c.name;
        senders->trackEvent("com.example.signara", {{"action", "ran"}}, c.asTest);
        EXPECT_TRUE(requests.empty()) << c.name;
    }
    const auto senders = make(KEPackageAnalyticsSenders::Destination{kProduction, ""}, std::nullopt);
    EXPECT_EQ(senders->analyticsManagerForPackage("", false), nullptr);
}

TEST_F(PackageSendersTest, AScheduledBatchFindsNothingOnceTheSendersWent) {
    auto senders = make(KEPackageAnalyticsSenders::Destination{kProduction, "123456789012345"}, std::nullopt);
    senders->trackEvent("com.example.signara", {{"action", "ran"}}, false);
    ASSERT_FALSE(scheduled.empty());
    requests.clear();
    senders.reset();
    for (const std::function<void()>& work : scheduled) {
        work();
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(PackageSendersTest, TheFrontEndHandsPackageEventsOnOnlyWithConsent) {
    Usagelog analytics;
    std::vector<std::pair<std::string, json>> handed;
    analytics.setPackageEventSender(
        [&](const std::string& package, const json& properties) { handed.emplace_back(package, properties); });
    bool consent = false;
    analytics.setConsent([&] { return consent; });
    analytics.trackPackageEvent("com.example.signara", {{"action", "ran"}});
    EXPECT_TRUE(handed.empty());

    consent = true;
    analytics.trackPackageEvent("", {{"action", "ran"}});
    EXPECT_TRUE(handed.empty());
    analytics.trackPackageEvent("com.example.signara", {{"action", "ran"}});
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, "com.example.signara");
    EXPECT_EQ(handed[0].second["action"], "ran");
}

} // namespace
