#include "Analytics/KEPackageAnalyticsSenders.h"

#include "Analytics/UsagelogKeychain.h"

#include <algorithm>
#include <utility>

KEPackageAnalyticsSenders::KEPackageAnalyticsSenders(std::optional<Destination> production,
                                                     std::optional<Destination> test,
                                                     OVAnalyticsEndpoints endpoints,
                                                     std::unique_ptr<OVAnalyticsTransport> transport,
                                                     OVAnalyticsScheduler scheduler)
    : production_(std::move(production)), test_(std::move(test)), endpoints_(std::move(endpoints)),
      transport_(std::move(transport)), scheduler_(std::move(scheduler)) {
    // A destination without a token is no destination.
    if (production_ && production_->token.empty()) {
        production_.reset();
    }
    if (test_ && test_->token.empty()) {
        test_.reset();
    }
}

KEPackageAnalyticsSenders::~KEPackageAnalyticsSenders() {
    // Senders kept alive by a scheduled batch outlive neither this delegate nor the transport: they must
    // find nothing to send.
    for (const std::weak_ptr<OVAppAnalyticsManager>& weak : made_) {
        if (const std::shared_ptr<OVAppAnalyticsManager> sender = weak.lock()) {
            sender->setDelegate(nullptr);
            sender->discardQueuedEvents();
        }
    }
}

std::shared_ptr<OVAppAnalyticsManager>
KEPackageAnalyticsSenders::analyticsManagerForPackage(const std::string& package, bool logEventsToTestIDs) {
    const std::optional<Destination>& destination = logEventsToTestIDs ? test_ : production_;
    if (!destination || package.empty() || !transport_) {
        return nullptr;
    }
    // The test destination never takes application events.
    const std::string appId = logEventsToTestIDs ? std::string() : destination->appId;
    std::shared_ptr<OVAppAnalyticsManager> sender =
        OVAppAnalyticsManager::create(package, destination->token, appId, endpoints_, *transport_, scheduler_);
    sender->setDelegate(this);
    std::erase_if(made_, [](const std::weak_ptr<OVAppAnalyticsManager>& weak) { return weak.expired(); });
    made_.push_back(sender);
    return sender;
}

void KEPackageAnalyticsSenders::trackEvent(const std::string& package, const nlohmann::json& properties,
                                           bool logEventsToTestIDs) {
    const std::shared_ptr<OVAppAnalyticsManager> sender = analyticsManagerForPackage(package, logEventsToTestIDs);
    if (!sender) {
        return;
    }
    std::string action;
    nlohmann::json given = properties.is_object() ? properties : nlohmann::json::object();
    if (const auto found = given.find("action"); found != given.end() && found->is_string()) {
        action = found->get<std::string>();
    }
    sender->trackEventWithAction(action, given);
}

std::optional<std::string> KEPackageAnalyticsSenders::distinctIdentifierForTracking() {
    return UsagelogUser::userName();
}

std::optional<std::string> KEPackageAnalyticsSenders::distinctNameForTracking() {
    return UsagelogUser::userName();
}

std::optional<std::string> KEPackageAnalyticsSenders::distinctEmailForTracking() {
    return std::string();
}
