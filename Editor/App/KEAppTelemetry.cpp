#include "KEAppTelemetry.h"

#include "Analytics/KEMixpanelAnalyticsDestination.h"
#include "Analytics/KEPackageAnalyticsSenders.h"
#include "Analytics/Usagelog.h"
#include "Analytics/UsagelogKeychain.h"
#include "Catchsetup/OVExceptionHandlerProvider.h"
#include "Crashcatch/OVBreakpadExceptionHandler.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"
#include "Preferences/service_configuration.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

using kelvo::preferences::KEPreferences;

constexpr const char* kBundleIdentifier = "com.orvanta.lattix-loft";

// The crash reports' device identifier is the anonymous usage identifier.
class KEAppExceptionHandlerProvider final : public OVExceptionHandlerProvider {
  public:
    std::optional<std::string> deviceIdentifier() const override {
        return UsagelogKeychain::sharedKeychain().storedUserIdentifier();
    }
};

// The service configuration, read once per launch.
const kelvo::preferences::ServiceConfiguration& services() {
    static const kelvo::preferences::ServiceConfiguration read = [] {
        kelvo::preferences::ServiceConfiguration configuration = kelvo::preferences::readServiceConfiguration(
            kelvo::preferences::defaultServiceConfigurationPath());
        for (const std::string& problem : configuration.problems) {
            KELog("Service configuration: " + problem);
        }
        return configuration;
    }();
    return read;
}

// The handler lives as long as the process.
std::shared_ptr<OVBreakpadExceptionHandler>& crashHandler() {
    static std::shared_ptr<OVBreakpadExceptionHandler> handler;
    return handler;
}

bool crashReportsWanted() {
    return !kelvo::preferences::telemetryForcedOff() && KEPreferences::sendCrashReports() &&
           services().crashReports.has_value();
}

} // namespace

void keInstallCrashHandler() {
    if (crashHandler() || !crashReportsWanted()) {
        return;
    }
    const kelvo::preferences::CrashReportService& service = *services().crashReports;
    const OVApplicationInfo application{kBundleIdentifier, service.appId, "", ""};
    crashHandler() = KEAppExceptionHandlerProvider().provideConfiguredExceptionHandler(
        service.uploadAddress, application,
        OVBreakpadExceptionHandler::defaultExceptionDirectory(kBundleIdentifier));
}

void keUploadPendingCrashReports() {
    if (crashHandler() && crashReportsWanted()) {
        crashHandler()->process(
            std::make_shared<OVBreakpadCrashReportSender>(services().crashReports->compress));
    }
}

void keStartAnalytics() {
    Usagelog& analytics = Usagelog::sharedAnalytics();
    analytics.setConsent(
        [] { return !kelvo::preferences::telemetryForcedOff() && KEPreferences::sendUsageAnalytics(); });
    if (kelvo::preferences::telemetryForcedOff() || !services().analytics) {
        return;
    }
    const kelvo::preferences::AnalyticsService& service = *services().analytics;
    OVAnalyticsEndpoints endpoints;
    endpoints.trackAddress = service.trackAddress;
    endpoints.appEventsAddress = service.appEventsAddress;
    endpoints.makerAppId = service.makerAppId;
    analytics.registerDestination(std::make_shared<KEMixpanelAnalyticsDestination>(
        service.token, service.appId, endpoints, std::make_unique<OVFetchAnalyticsTransport>(),
        OVAppAnalyticsManager::globalQueueScheduler()));
    // The plug-ins' events: one sender per event for the plug-in's package, on the production destination.
    std::optional<KEPackageAnalyticsSenders::Destination> test;
    if (!service.testToken.empty()) {
        test = KEPackageAnalyticsSenders::Destination{service.testToken, ""};
    }
    static const std::shared_ptr<KEPackageAnalyticsSenders> packages = std::make_shared<KEPackageAnalyticsSenders>(
        KEPackageAnalyticsSenders::Destination{service.token, service.appId}, test, endpoints,
        std::make_unique<OVFetchAnalyticsTransport>(), OVAppAnalyticsManager::globalQueueScheduler());
    analytics.setPackageEventSender([](const std::string& package, const nlohmann::json& properties) {
        packages->trackEvent(package, properties, false);
    });
}

nlohmann::json keJsonOfVariantMap(const QVariantMap& map) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    nlohmann::json properties = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return properties.is_object() ? properties : nlohmann::json::object();
}
