// KEMixpanelAnalyticsDestination: the front end's destination, handing events and engagement to the sender
// of the package "Lattix External" (Tallyhub) with the token and addresses of the service configuration,
// and naming the anonymous identifier as the tracked user.

#pragma once

#include "Analytics/Usagelog.h"

#include "Tallyhub/OVAppAnalyticsManager.h"

#include <memory>
#include <string>

class KEMixpanelAnalyticsDestination final : public UsagelogDestination,
                                             private OVAppAnalyticsManagerDelegate {
  public:
    KEMixpanelAnalyticsDestination(std::string token, std::string appId, OVAnalyticsEndpoints endpoints,
                                   std::unique_ptr<OVAnalyticsTransport> transport,
                                   OVAnalyticsScheduler scheduler);
    ~KEMixpanelAnalyticsDestination() override;

    std::string name() const override { return "Mixpanel"; }
    void trackEngagementWithCurrentPreferences(const nlohmann::json& preferences) override;
    void trackEventWithName(const std::string& name, const nlohmann::json& info) override;

  private:
    std::optional<std::string> distinctIdentifierForTracking() override;
    std::optional<std::string> distinctNameForTracking() override;
    std::optional<std::string> distinctEmailForTracking() override;

    std::unique_ptr<OVAnalyticsTransport> transport_;
    std::shared_ptr<OVAppAnalyticsManager> sender_;
};
