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

#include <algorithm>
#include <memory>

namespace {

using kelvo::preferences::KEPreferenceKey;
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

// The crash capture as the user's switch wants it: made when crash reports are on, uninstalled when they are
// turned off, so that nothing is written while they are off.
struct CrashReporting {
    std::optional<kelvo::preferences::CrashReportService> service;
    std::filesystem::path directory;
    std::shared_ptr<OVBreakpadExceptionHandler> handler;
    kelvo::toolbin::NotificationToken switchObserver;
};

CrashReporting& crashReporting() {
    static CrashReporting state;
    return state;
}

void followCrashReportsSwitch() {
    CrashReporting& state = crashReporting();
    const bool wanted = keCrashReportsWanted(state.service);
    if (wanted && !state.handler) {
        const OVApplicationInfo application{kBundleIdentifier, state.service->appId, "", ""};
        state.handler = KEAppExceptionHandlerProvider().provideConfiguredExceptionHandler(
            state.service->uploadAddress, application, state.directory);
    } else if (!wanted && state.handler) {
        state.handler->uninstall();
        state.handler.reset();
    }
}

// Which preferences the engagement record carries. Every key must be placed here (the switch has no
// default), so a new preference is withheld or kept by a decision, never by accident.
enum class EngagementKind { Kept, Word, Withheld };

EngagementKind engagementKind(KEPreferenceKey key) {
    using K = KEPreferenceKey;
    switch (key) {
    case K::additionalPatchSources: // folders of the user
    case K::recentDocumentURLs:     // paths of the user's documents
        return EngagementKind::Withheld;
    case K::rendererType: // a renderer's name, unless the file was edited by hand
        return EngagementKind::Word;
    case K::allowExpandingBuiltinPatches:
    case K::autoHideTouchHint:
    case K::deviceHandVisible:
    case K::fixedPortInspectorSizeRatio:
    case K::highlightBackwardsConnections:
    case K::lastLeftHanded:
    case K::lastSelectedHandIndex:
    case K::originDocumentScaleForPastingImages:
    case K::pasteAsPDFDataWhenAvailable:
    case K::pastePreferSignaraOverImage:
    case K::presentationMode:
    case K::rememberAdditionalWindowSettings:
    case K::rememberOriginDocumentScaleForPastingImages:
    case K::scaleTouchHintWithForce:
    case K::sendCrashReports:
    case K::sendUsageAnalytics:
    case K::shouldAutoMinimizeFloatingViewer:
    case K::showAllGuides:
    case K::showExecutionOrder:
    case K::showHiddenPatchesAndPorts:
    case K::showPerformanceTracker:
    case K::showWelcomeWindowOnAppLaunch:
    case K::useLargeLayerPreviews:
    case K::useTranslucentBackground:
        return EngagementKind::Kept;
    }
    return EngagementKind::Withheld;
}

// A short name of letters, digits, "-" and "_": what the program itself stores as a renderer type.
bool isSettingWord(const QString& text) {
    if (text.size() > 32) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
               c == QLatin1Char('_');
    });
}

} // namespace

bool keCrashReportsWanted(const std::optional<kelvo::preferences::CrashReportService>& service) {
    return !kelvo::preferences::telemetryForcedOff() && KEPreferences::sendCrashReports() &&
           service.has_value();
}

void keInstallCrashHandler() {
    keInstallCrashHandler(services().crashReports,
                          OVBreakpadExceptionHandler::defaultExceptionDirectory(kBundleIdentifier));
}

void keInstallCrashHandler(const std::optional<kelvo::preferences::CrashReportService>& service,
                           const std::filesystem::path& directory) {
    CrashReporting& state = crashReporting();
    state.service = service;
    state.directory = directory;
    if (!state.switchObserver) {
        state.switchObserver =
            KEPreferences::observe(KEPreferenceKey::sendCrashReports, followCrashReportsSwitch);
    }
    followCrashReportsSwitch();
}

bool keCrashCaptureInstalled() {
    return crashReporting().handler != nullptr;
}

void keUploadPendingCrashReports() {
    const CrashReporting& state = crashReporting();
    if (state.handler && keCrashReportsWanted(state.service)) {
        state.handler->process(std::make_shared<OVBreakpadCrashReportSender>(state.service->uploadAddress,
                                                                             state.service->compress));
    }
}

void keStartAnalytics() {
    keStartAnalytics(Usagelog::sharedAnalytics(), services().analytics);
}

void keStartAnalytics(Usagelog& analytics,
                      const std::optional<kelvo::preferences::AnalyticsService>& configured) {
    analytics.setConsent(
        [] { return !kelvo::preferences::telemetryForcedOff() && KEPreferences::sendUsageAnalytics(); });
    if (kelvo::preferences::telemetryForcedOff() || !configured) {
        return;
    }
    const kelvo::preferences::AnalyticsService& service = *configured;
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

void keSendLaunchUsage(Usagelog& analytics) {
    analytics.trackEngagementWithPreferences(keEngagementPreferences());
    analytics.trackEventWithName(UsagelogEvent.appOpen);
}

nlohmann::json keEngagementPreferences() {
    const QVariantMap all = KEPreferences::preferencesDictionaryRepresentation();
    nlohmann::json settings = nlohmann::json::object();
    for (int index = 0; index < kelvo::preferences::kKEPreferenceKeyCount; ++index) {
        const auto key = static_cast<KEPreferenceKey>(index);
        const std::string_view name = kelvo::preferences::preferenceKeyName(key);
        const QVariant value = all.value(QString::fromLatin1(name.data(), qsizetype(name.size())));
        switch (engagementKind(key)) {
        case EngagementKind::Kept:
            break;
        case EngagementKind::Word:
            if (!isSettingWord(value.toString())) {
                continue;
            }
            break;
        case EngagementKind::Withheld:
            continue;
        }
        const nlohmann::json one = keJsonOfVariantMap({{QStringLiteral("v"), value}});
        if (one.contains("v") && (one["v"].is_boolean() || one["v"].is_number() || one["v"].is_string())) {
            settings[std::string(name)] = one["v"];
        }
    }
    return settings;
}

nlohmann::json keJsonOfVariantMap(const QVariantMap& map) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    nlohmann::json properties = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return properties.is_object() ? properties : nlohmann::json::object();
}
