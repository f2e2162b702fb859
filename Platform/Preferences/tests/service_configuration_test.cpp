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
                      "makerAppId": "1234567890123456", "testToken": "fedcba9876543210fedcba9876543210"},
        "crashReports": {"uploadAddress": "https://crash.example.com/mobile/ios_breakpad_crash_logs/",
                         "appId": "42", "compress": true}})");
    ASSERT_TRUE(read.analytics);
    EXPECT_EQ(read.analytics->trackAddress, "https://track.example.com");
    EXPECT_EQ(read.analytics->appEventsAddress, "http://127.0.0.1:9");
    EXPECT_EQ(read.analytics->appId, "123456789012345");
    EXPECT_EQ(read.analytics->makerAppId, "1234567890123456");
    EXPECT_EQ(read.analytics->testToken, "fedcba9876543210fedcba9876543210");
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
        {"bad test token",
         R"({"analytics": {"trackAddress": "https://example.com", "token": "0123456789abcdef0123456789abcdef",
                                 "testToken": "test"}})"},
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

// ---- The login section.

TEST(ServiceConfiguration, ReadsTheLoginOriginsInLowerCaseWithoutATrailingSlash) {
    const ServiceConfiguration read = parseServiceConfiguration(R"({"login": {
        "socialMobileOrigin": "https://M.Social.example/", "socialOrigin": "https://social.example:8443",
        "backlotOrigin": "http://127.0.0.1:9000", "backlotWebOrigin": "https://www.backlot.example"}})");
    ASSERT_TRUE(read.login);
    EXPECT_EQ(read.login->socialMobileOrigin, "https://m.social.example");
    EXPECT_EQ(read.login->socialOrigin, "https://social.example:8443");
    EXPECT_EQ(read.login->backlotOrigin, "http://127.0.0.1:9000");
    EXPECT_EQ(read.login->backlotWebOrigin, "https://www.backlot.example");
    EXPECT_TRUE(read.problems.empty());
    EXPECT_FALSE(read.analytics);
}

TEST(ServiceConfiguration, LeavesTheLoginOffWhenAnOriginIsWrong) {
    const std::string good = R"("socialOrigin": "https://s.example", "backlotOrigin": "https://b.example",
                                "backlotWebOrigin": "https://w.example")";
    const BadCase cases[] = {
        {"missing origin", R"({"login": {"socialOrigin": "https://s.example"}})"},
        {"not an object", R"({"login": ["https://s.example"]})"},
        {"not a string", R"({"login": {"socialMobileOrigin": 7}})"},
        {"plain http", "http://m.example"},
        {"http on another loopback address", "http://127.0.0.2"},
        {"http on a host that starts like loopback", "http://127.0.0.1.evil.example"},
        {"a path", "https://m.example/login.php"},
        {"a query", "https://m.example?next=x"},
        {"a fragment", "https://m.example#x"},
        {"user name", "https://user@m.example"},
        {"port not digits", "https://m.example:443x"},
        {"another scheme", "ftp://m.example"},
        {"empty", ""},
        {"spaces", "https://m.example /"},
    };
    for (const BadCase& row : cases) {
        const std::string text = row.text[0] == '{' ? std::string(row.text)
                                                    : R"({"login": {"socialMobileOrigin": ")" +
                                                          std::string(row.text) + R"(", )" + good + "}}";
        const ServiceConfiguration read = parseServiceConfiguration(text);
        EXPECT_FALSE(read.login) << row.name;
        ASSERT_EQ(read.problems.size(), 1u) << row.name;
        EXPECT_EQ(read.problems.front().rfind("login: ", 0), 0u) << row.name << ": " << read.problems.front();
    }
    // The other sections do not depend on it.
    const ServiceConfiguration mixed = parseServiceConfiguration(
        R"({"login": 3, "crashReports": {"uploadAddress": "https://crash.example.com"}})");
    EXPECT_FALSE(mixed.login);
    EXPECT_TRUE(mixed.crashReports);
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

TEST(ServiceConfiguration, TheToolchestPageIsAnHttpsAddressWhenGiven) {
    const std::pair<const char*, bool> cases[] = {
        {"https://maker.example/toolchest/download", true},
        {"http://127.0.0.1:8080/toolchest", true},
        {"http://maker.example/toolchest", false},
        {"file:///tmp/toolchest", false},
        {"", false},
    };
    for (const auto& [address, accepted] : cases) {
        SCOPED_TRACE(address);
        const ServiceConfiguration configuration = parseServiceConfiguration(
            std::string(R"({"plugins":{"toolchestDownloadAddress":")") + address + "\"}}");
        ASSERT_EQ(configuration.plugins.has_value(), accepted);
        EXPECT_EQ(configuration.problems.size(), accepted ? 0u : 1u);
        if (accepted) {
            EXPECT_EQ(configuration.plugins->toolchestDownloadAddress, address);
        }
    }
    EXPECT_FALSE(parseServiceConfiguration("{}").plugins);
}

} // namespace
