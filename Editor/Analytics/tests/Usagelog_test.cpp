#include "Analytics/Usagelog.h"

#include "UsagelogTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

constexpr const char* kIdentifier = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

class RecordingDestination final : public UsagelogDestination {
  public:
    std::string name() const override { return "Recording"; }
    void trackEngagementWithCurrentPreferences(const json& preferences) override {
        engagements.push_back(preferences);
    }
    void trackEventWithName(const std::string& name, const json& info) override {
        events.emplace_back(name, info);
    }

    std::vector<std::pair<std::string, json>> events;
    std::vector<json> engagements;
};

class UsagelogTest : public ::testing::Test {
  protected:
    UsagelogTest() {
        keychain = useFakeKeychain(kIdentifier);
        analytics.registerDestination(destination);
        analytics.registerDestination(destination);
        analytics.setConsent([this] { return consent; });
    }

    bool consent = true;
    std::shared_ptr<FakeSecretStore::State> keychain;
    std::shared_ptr<RecordingDestination> destination = std::make_shared<RecordingDestination>();
    Usagelog analytics;
};

TEST_F(UsagelogTest, AddsTheBasePropertiesBeforeTheGivenOnes) {
    analytics.trackEventWithName(UsagelogEvent.layerInserted, {{"source", "Popover"}, {"numberOfLayers", 2}});
    analytics.trackEventWithName(UsagelogEvent.appOpen);
    analytics.trackEventWithName(UsagelogEvent.patchGrouped, json::object());
    ASSERT_EQ(destination->events.size(), 3u) << "a destination registered twice hears each event once";
    EXPECT_EQ(destination->events[0].first, "layerInserted");
    EXPECT_EQ(
        destination->events[0].second,
        (json{{"userName", kIdentifier}, {"hostName", ""}, {"source", "Popover"}, {"numberOfLayers", 2}}));
    EXPECT_EQ(destination->events[1].second, (json{{"userName", kIdentifier}, {"hostName", ""}}));
    EXPECT_EQ(destination->events[2].second, (json{{"userName", kIdentifier}, {"hostName", ""}}));
}

TEST_F(UsagelogTest, WithoutConsentNothingIsSentAndNoIdentifierIsRead) {
    consent = false;
    analytics.trackEventWithName(UsagelogEvent.compositionOpened);
    analytics.trackEngagementWithPreferences({{"rendererType", "software"}});
    EXPECT_TRUE(destination->events.empty());
    EXPECT_TRUE(destination->engagements.empty());
    EXPECT_EQ(keychain->lookups, 0);
    Usagelog fresh; // no consent installed at all
    fresh.registerDestination(destination);
    fresh.trackEventWithName(UsagelogEvent.compositionOpened);
    EXPECT_TRUE(destination->events.empty());
}

TEST_F(UsagelogTest, WhileTheKeychainRefusesEventsAreDroppedAndEachOneTriesAgain) {
    keychain = useFakeKeychain("");
    keychain->status = UsagelogSecretStore::Lookup::Status::Unavailable;
    KELogCapture log;
    analytics.trackEventWithName(UsagelogEvent.compositionOpened);
    analytics.trackEventWithName(UsagelogEvent.appOpen);
    EXPECT_TRUE(destination->events.empty());
    EXPECT_GE(log.count("Failed to access keychain"), 2u);
    keychain->status = UsagelogSecretStore::Lookup::Status::NotFound;
    analytics.trackEventWithName(UsagelogEvent.appOpen);
    ASSERT_EQ(destination->events.size(), 1u);
    EXPECT_EQ(destination->events[0].second["userName"], keychain->value);
    EXPECT_FALSE(keychain->value.empty());
}

TEST_F(UsagelogTest, AnEmptyNameIsAProgrammingErrorThatSendsNothing) {
    KELogCapture log;
    analytics.trackEventWithName("");
    EXPECT_TRUE(destination->events.empty());
    EXPECT_EQ(log.count("Can't send analytics event without a valid name"), 1u);
}

TEST_F(UsagelogTest, EngagementKeysArePrefixed) {
    analytics.trackEngagementWithPreferences({{"rendererType", "software"}, {"showAllGuides", false}});
    ASSERT_EQ(destination->engagements.size(), 1u);
    EXPECT_EQ(destination->engagements[0],
              (json{{"lattix_rendererType", "software"}, {"lattix_showAllGuides", false}}));
}

TEST(UsagelogEvent, HoldsTheSixtyNamesInTheirOrder) {
    const auto* names = reinterpret_cast<const char* const*>(&UsagelogEvent);
    constexpr std::size_t kCount = sizeof(UsagelogEventNames) / sizeof(const char*);
    static_assert(kCount == 60);
    std::set<std::string> distinct(names, names + kCount);
    EXPECT_EQ(distinct.size(), kCount);
    const std::pair<std::size_t, const char*> rows[] = {
        {0, "appOpen"},
        {7, "disconnectedRemoteViewer"},
        {6, "connectRemoteViewer"},
        {17, "layerInserted"},
        {26, "insertPatch"},
        {45, "shareServiceSucceeded"},
        {46, "ShareServiceCancelled"},
        {47, "ShareServiceFailed"},
        {48, "RecordingWindowOpened"},
        {59, "RecordingPostToImagoraCancelled"},
    };
    for (const auto& [index, name] : rows) {
        EXPECT_STREQ(names[index], name) << index;
    }
    EXPECT_STREQ(UsagelogEvent.ShareServiceCancelled, "ShareServiceCancelled");
    EXPECT_STREQ(UsagelogEvent.simulatedViewerDeviceChanged, "simulatedViewerDeviceChanged");
}

TEST(UsagelogBoolString, SaysTrueOrFalse) {
    EXPECT_STREQ(UsagelogBoolString(true), "true");
    EXPECT_STREQ(UsagelogBoolString(false), "false");
}

} // namespace
