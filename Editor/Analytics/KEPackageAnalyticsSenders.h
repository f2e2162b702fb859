// KEPackageAnalyticsSenders: the senders of usage events that name a package of their own, the Signara
// plug-ins' events. Each event gets a sender of its own for its package, made for one of two destinations of
// the service configuration: production (its token and application identifier) or test (its own token, no
// application events). No token is built in: a destination the configuration lacks gives no sender, and its
// events go nowhere.
//
// Every sender tracks the anonymous identifier of the front end, never the login user. Events reach this
// through Usagelog::trackPackageEvent, which sends nothing without consent. Main thread only.

#pragma once

#include "Tallyhub/OVAppAnalyticsManager.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEPackageAnalyticsSenders final : private OVAppAnalyticsManagerDelegate {
  public:
    struct Destination {
        std::string token;
        std::string appId; // empty: no application events
    };

    KEPackageAnalyticsSenders(std::optional<Destination> production, std::optional<Destination> test,
                              OVAnalyticsEndpoints endpoints, std::unique_ptr<OVAnalyticsTransport> transport,
                              OVAnalyticsScheduler scheduler);
    ~KEPackageAnalyticsSenders();
    KEPackageAnalyticsSenders(const KEPackageAnalyticsSenders&) = delete;
    KEPackageAnalyticsSenders& operator=(const KEPackageAnalyticsSenders&) = delete;

    // A new sender of the package for the test or the production destination; none when the configuration
    // has no such destination or the package name is empty. A test sender queues no application events.
    std::shared_ptr<OVAppAnalyticsManager> analyticsManagerForPackage(const std::string& package,
                                                                      bool logEventsToTestIDs);

    // One event of the package: the action is the properties' "action" (a string), and the properties go
    // with it. Nothing without a sender.
    void trackEvent(const std::string& package, const nlohmann::json& properties, bool logEventsToTestIDs);

  private:
    std::optional<std::string> distinctIdentifierForTracking() override;
    std::optional<std::string> distinctNameForTracking() override;
    std::optional<std::string> distinctEmailForTracking() override;

    std::optional<Destination> production_;
    std::optional<Destination> test_;
    OVAnalyticsEndpoints endpoints_;
    std::unique_ptr<OVAnalyticsTransport> transport_;
    OVAnalyticsScheduler scheduler_;
    // The senders made, for the tear-down: a batch still scheduled keeps its sender alive.
    std::vector<std::weak_ptr<OVAppAnalyticsManager>> made_;
};
