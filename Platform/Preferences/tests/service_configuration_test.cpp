#include "Preferences/service_configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace kelvo::preferences;

TEST(ServiceConfiguration, ReadsBothSections) {
    const ServiceConfiguration read = parseServiceConfiguration(R"({
        "analytics": {"trackAddress": "https://track.example.com/", "appEventsAddress": "http://127.0.0.1:9/",
                      "token": "0123456789abcdef0123456789abcdef", "appId": "123456789012345",
                      "makerAppId": "1234567890123456"},
        "crashReports": {"uploadAddress": "https://crash.example.com/mobile/ios_breakpad_crash_logs/",
                         "appId": "42", "compress": true}})");
    ASSERT_TRUE(read.analytics);
    EXPECT_EQ(read.analytics->trackAddress, "https://track.example.com");
    EXPECT_EQ(read.analytics->appEventsAddress, "http://127.0.0.1:9");
    EXPECT_EQ(read.analytics->appId, "123456789012345");
    EXPECT_EQ(read.analytics->makerAppId, "1234567890123456");
    ASSERT_TRUE(read.crashReports);
    EXPECT_EQ(read.crashReports->uploadAddress, "https://crash.example.com/mobile/ios_breakpad_crash_logs/");
    EXPECT_EQ(read.crashReports->appId, "42");
    EXPECT_TRUE(read.crashReports->compress);
    EXPECT_TRUE(read.problems.empty());
}

struct BadCase {
    const char* name;
    const char* text;
};

TEST(ServiceConfiguration, LeavesAServiceOffWhenItsSectionIsWrong) {
    const BadCase cases[] = {
        {"not json", "{"},
        {"not an object", "[1, 2]"},
        {"plain http",
         R"({"analytics": {"trackAddress": "http://example.com", "token": "0123456789abcdef0123456789abcdef"},
                           "crashReports": {"uploadAddress": "http://example.com"}})"},
        {"bad token",
         R"({"analytics": {"trackAddress": "https://example.com", "token": "0123456789ABCDEF0123456789ABCDEF"}})"},
        {"path in maker id",
         R"({"analytics": {"trackAddress": "https://example.com", "token": "0123456789abcdef0123456789abcdef",
                                 "appEventsAddress": "https://example.com", "makerAppId": "../x"}})"},
        {"section not an object", R"({"analytics": "https://example.com", "crashReports": 3})"},
    };
    for (const BadCase& row : cases) {
        const ServiceConfiguration read = parseServiceConfiguration(row.text);
        EXPECT_FALSE(read.analytics) << row.name;
        EXPECT_FALSE(read.crashReports) << row.name;
        EXPECT_FALSE(read.problems.empty()) << row.name;
    }
}

TEST(ServiceConfiguration, AMissingFileConfiguresNothing) {
    const ServiceConfiguration read = readServiceConfiguration("/nonexistent/lattix-loft/services.json");
    EXPECT_FALSE(read.analytics);
    EXPECT_FALSE(read.crashReports);
    EXPECT_TRUE(read.problems.empty());
}

TEST(ServiceConfiguration, TheEnvironmentSwitchTurnsEverythingOff) {
    ::unsetenv("LATTIX_TELEMETRY_OFF");
    EXPECT_FALSE(telemetryForcedOff());
    ::setenv("LATTIX_TELEMETRY_OFF", "", 1);
    EXPECT_TRUE(telemetryForcedOff());
    ::unsetenv("LATTIX_TELEMETRY_OFF");
}

TEST(ServiceConfiguration, TheUploadTakesOnlyAnHttpsOrigin) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://backlot.example", "https://backlot.example"},
        {"https://backlot.example:8443/", "https://backlot.example:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://backlot.example", nullptr},
        {"http://localhost:8080", nullptr},
        {"https://backlot.example/api", nullptr},
        {"https://user:pw@backlot.example", nullptr},
        {"ftp://backlot.example", nullptr},
        {"", nullptr},
    };
    for (const auto& [origin, expected] : cases) {
        SCOPED_TRACE(origin);
        const ServiceConfiguration configuration =
            parseServiceConfiguration(std::string(R"({"imagora":{"backlotOrigin":")") + origin + "\"}}");
        if (expected == nullptr) {
            EXPECT_FALSE(configuration.imagora);
            EXPECT_EQ(configuration.problems.size(), 1u);
        } else {
            ASSERT_TRUE(configuration.imagora);
            EXPECT_EQ(configuration.imagora->backlotOrigin, expected);
        }
    }
    EXPECT_FALSE(parseServiceConfiguration("{}").imagora);
    EXPECT_FALSE(parseServiceConfiguration(R"({"imagora":"https://backlot.example"})").imagora);
}

} // namespace
