#include "Analytics/KEMixpanelAnalyticsDestination.h"

#include "Analytics/UsagelogKeychain.h"

#include <utility>

KEMixpanelAnalyticsDestination::KEMixpanelAnalyticsDestination(
    std::string token, std::string appId, OVAnalyticsEndpoints endpoints,
    std::unique_ptr<OVAnalyticsTransport> transport, OVAnalyticsScheduler scheduler)
    : transport_(std::move(transport)),
      sender_(OVAppAnalyticsManager::create("Lattix External", std::move(token), std::move(appId),
                                            std::move(endpoints), *transport_, std::move(scheduler))) {
    sender_->setDelegate(this);
}

KEMixpanelAnalyticsDestination::~KEMixpanelAnalyticsDestination() {
    // A batch still scheduled keeps the sender alive, but neither this delegate nor the transport: it must
    // find nothing to send.
    sender_->setDelegate(nullptr);
    sender_->discardQueuedEvents();
}

void KEMixpanelAnalyticsDestination::trackEngagementWithCurrentPreferences(
    const nlohmann::json& preferences) {
    sender_->trackEngagementWithUserInfo(preferences);
}

void KEMixpanelAnalyticsDestination::trackEventWithName(const std::string& name, const nlohmann::json& info) {
    sender_->trackEventWithAction(name, info);
}

std::optional<std::string> KEMixpanelAnalyticsDestination::distinctIdentifierForTracking() {
    return UsagelogUser::userName();
}

std::optional<std::string> KEMixpanelAnalyticsDestination::distinctNameForTracking() {
    return UsagelogUser::userName();
}

std::optional<std::string> KEMixpanelAnalyticsDestination::distinctEmailForTracking() {
    return std::string();
}
