#include "KEAppTelemetry.h"

#include "Analytics/Usagelog.h"
#include "Analytics/UsagelogKeychain.h"
#include "Crashcatch/OVCrashCapture.h"
#include "Preferences/preferences.h"

#include "local_http_server.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;
using kelvo::testing::LocalHttpServer;
using nlohmann::json;

// The identifier lives in the test, not in the user's secret service.
class MemorySecretStore final : public UsagelogSecretStore {
  public:
    Lookup lookup() override { return {Lookup::Status::Found, "TEST-IDENTIFIER", ""}; }
    std::string store(const std::string&) override { return {}; }
};

// Sets LATTIX_TELEMETRY_OFF for its lifetime, or makes sure it is not set.
class TelemetryOffVariable {
  public:
    explicit TelemetryOffVariable(bool set) {
        if (set) {
            ::setenv("LATTIX_TELEMETRY_OFF", "", 1);
        } else {
            ::unsetenv("LATTIX_TELEMETRY_OFF");
        }
    }
    ~TelemetryOffVariable() { ::unsetenv("LATTIX_TELEMETRY_OFF"); }
};

class TelemetryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        root_ = fs::path(folder_.path().toStdString());
        KEPreferences::useStoreFile((root_ / "prefs.ini").string());
        UsagelogKeychain::sharedKeychain().useStore(std::make_unique<MemorySecretStore>());
    }
    void TearDown() override {
        KEPreferences::setSendCrashReports(false);
        KEPreferences::setSendUsageAnalytics(false);
        ::unsetenv("LATTIX_TELEMETRY_OFF");
    }

    QTemporaryDir folder_;
    fs::path root_;
};

// The records of every request the server received, decoded from their "?data=" query.
std::vector<json> recordsReceived(const LocalHttpServer& server) {
    std::vector<json> records;
    for (const LocalHttpServer::Request& request : server.requestsReceived()) {
        const std::size_t data = request.target.find("?data=");
        if (data != std::string::npos) {
            const QByteArray text =
                QByteArray::fromBase64(QByteArray::fromStdString(request.target.substr(data + 6)));
            records.push_back(json::parse(text.toStdString(), nullptr, false));
        }
    }
    return records;
}

// With consent on, the launch's records (the engagement and "appOpen") carry the settings and nothing that
// names a file, a folder or free text; with consent off, or LATTIX_TELEMETRY_OFF set, nothing arrives.
TEST_F(TelemetryTest, LaunchUsageCarriesSettingsButNoPathAndOnlyWithConsent) {
    const std::string document = "/home/someone/Secret Plans/launch.lattix";
    const std::string patches = "/home/someone/patches";
    KEPreferences::setRecentDocumentURLs({document});
    KEPreferences::setAdditionalPatchSources({patches});
    KEPreferences::setShowExecutionOrder(true);
    struct Case {
        bool consent;
        bool forcedOff;
        std::string rendererType;
        bool sent;
    };
    const Case cases[] = {
        {true, false, "software", true},
        {true, false, "/home/someone/renderer", true}, // edited by hand: withheld
        {false, false, "software", false},
        {true, true, "software", false},
    };
    for (const Case& row : cases) {
        const TelemetryOffVariable variable(row.forcedOff);
        KEPreferences::setSendUsageAnalytics(row.consent);
        KEPreferences::setRendererType(row.rendererType);
        LocalHttpServer server([](const LocalHttpServer::Request&) {
            return LocalHttpServer::Answer{200, {}, "1"};
        });
        {
            Usagelog analytics;
            kelvo::preferences::AnalyticsService service;
            service.trackAddress = server.url("");
            service.token = "0123456789abcdef0123456789abcdef";
            keStartAnalytics(analytics, service);
            keSendLaunchUsage(analytics);
            for (int wait = 0; wait < 400 && row.sent && server.requests() < 2; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } // the destination goes, ending its transfers
        const std::vector<json> records = recordsReceived(server);
        if (!row.sent) {
            EXPECT_EQ(server.requests(), 0) << row.consent << row.forcedOff;
            continue;
        }
        ASSERT_EQ(records.size(), 2u) << row.rendererType;
        for (const json& record : records) {
            const std::string text = record.dump();
            EXPECT_EQ(text.find("/home/someone"), std::string::npos) << text;
            EXPECT_EQ(text.find("Secret Plans"), std::string::npos) << text;
            EXPECT_EQ(text.find("recentDocumentURLs"), std::string::npos) << text;
            EXPECT_EQ(text.find("additionalPatchSources"), std::string::npos) << text;
        }
        const auto engage = std::find_if(records.begin(), records.end(),
                                         [](const json& record) { return record.contains("$set"); });
        ASSERT_NE(engage, records.end());
        const json& profile = (*engage)["$set"];
        EXPECT_EQ(profile.value("lattix_showExecutionOrder", json()), json(true));
        EXPECT_EQ(profile.value("lattix_fixedPortInspectorSizeRatio", json()), json(0.3));
        EXPECT_EQ(profile.contains("lattix_rendererType"), row.rendererType == "software")
            << row.rendererType;
    }
}

// Whether crash reports are wanted: the switch, an address, and no LATTIX_TELEMETRY_OFF; the capture follows
// the switch while the program runs.
TEST_F(TelemetryTest, CrashCaptureFollowsTheSwitchTheAddressAndTheEnvironment) {
    kelvo::preferences::CrashReportService service;
    service.uploadAddress = "http://127.0.0.1:9/crash/";
    struct Case {
        bool switchOn;
        bool configured;
        bool forcedOff;
        bool wanted;
    };
    const Case cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const Case& row : cases) {
        const TelemetryOffVariable variable(row.forcedOff);
        KEPreferences::setSendCrashReports(row.switchOn);
        const std::optional<kelvo::preferences::CrashReportService> given =
            row.configured ? std::optional(service) : std::nullopt;
        EXPECT_EQ(keCrashReportsWanted(given), row.wanted) << row.switchOn << row.configured << row.forcedOff;
        keInstallCrashHandler(given, root_ / "Crashes");
        EXPECT_EQ(keCrashCaptureInstalled(), row.wanted) << row.switchOn << row.configured << row.forcedOff;
        EXPECT_EQ(OVCrashCapture::isInstalled(), row.wanted);
        KEPreferences::setSendCrashReports(false);
        EXPECT_FALSE(keCrashCaptureInstalled());
        EXPECT_FALSE(OVCrashCapture::isInstalled()) << "turned off while running: uninstalled";
    }
    KEPreferences::setSendCrashReports(false);
    keInstallCrashHandler(service, root_ / "Crashes");
    EXPECT_FALSE(keCrashCaptureInstalled());
    KEPreferences::setSendCrashReports(true);
    EXPECT_TRUE(keCrashCaptureInstalled()) << "turned on while running: installed";
    EXPECT_TRUE(OVCrashCapture::isInstalled());
    KEPreferences::setSendCrashReports(false);
    EXPECT_FALSE(OVCrashCapture::isInstalled());
}

} // namespace
