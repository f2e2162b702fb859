#include "Tallyhub/OVAppAnalyticsManager.h"

#include "Dispatch/after.h"
#include "Dispatch/concurrent_queue.h"
#include "Netfetch/service_request.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <utility>

namespace {

using nlohmann::json;

// The editor's bundle identifier, whose "Version" key carries the application version in batches and
// profiles.
constexpr std::string_view kBundleIdentifier = "com.orvanta.lattix-loft";

// Compact JSON; text that is not UTF-8 is replaced rather than failing the record.
std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Copies every entry of `entries` (an object) over `into`.
void addEntries(json& into, const json& entries) {
    if (!entries.is_object()) {
        return;
    }
    for (const auto& [key, value] : entries.items()) {
        into[key] = value;
    }
}

const passwd* loginUser() {
    return ::getpwuid(::geteuid());
}

std::string loginName() {
    const passwd* user = loginUser();
    return user != nullptr && user->pw_name != nullptr ? user->pw_name : "";
}

// The first field of the account's comment, or the login name.
std::string fullUserName() {
    const passwd* user = loginUser();
    if (user != nullptr && user->pw_gecos != nullptr && user->pw_gecos[0] != '\0') {
        const std::string gecos = user->pw_gecos;
        const std::string name = gecos.substr(0, gecos.find(','));
        if (!name.empty()) {
            return name;
        }
    }
    return loginName();
}

std::string operatingSystemVersion() {
    utsname system{};
    if (::uname(&system) != 0) {
        return "";
    }
    return std::string(system.sysname) + " " + system.release;
}

} // namespace

struct OVFetchAnalyticsTransport::Sending {
    kelvo::netfetch::FetchSession session{4};
    kelvo::netfetch::FireAndForget sender{session};
};

OVFetchAnalyticsTransport::OVFetchAnalyticsTransport() : sending_(std::make_unique<Sending>()) {}

OVFetchAnalyticsTransport::~OVFetchAnalyticsTransport() = default;

void OVFetchAnalyticsTransport::send(kelvo::netfetch::FetchRequest request) {
    sending_->sender.send(std::move(request));
}

std::size_t OVFetchAnalyticsTransport::transfersInProgress() const {
    return sending_->session.transfersInProgress();
}

OVAnalyticsScheduler OVAppAnalyticsManager::globalQueueScheduler() {
    return [](std::chrono::milliseconds delay, std::function<void()> work) {
        kelvo::dispatch::after(delay, kelvo::dispatch::globalQueue(), std::move(work));
    };
}

std::shared_ptr<OVAppAnalyticsManager>
OVAppAnalyticsManager::create(std::string packageName, std::string mixpanelToken, std::string appId,
                              OVAnalyticsEndpoints endpoints, OVAnalyticsTransport& transport,
                              OVAnalyticsScheduler scheduler) {
    return std::shared_ptr<OVAppAnalyticsManager>(
        new OVAppAnalyticsManager(std::move(packageName), std::move(mixpanelToken), std::move(appId),
                                  std::move(endpoints), transport, std::move(scheduler)));
}

OVAppAnalyticsManager::OVAppAnalyticsManager(std::string packageName, std::string mixpanelToken,
                                             std::string appId, OVAnalyticsEndpoints endpoints,
                                             OVAnalyticsTransport& transport, OVAnalyticsScheduler scheduler)
    : packageName_(std::move(packageName)), mixpanelToken_(std::move(mixpanelToken)),
      appId_(std::move(appId)), endpoints_(std::move(endpoints)), transport_(transport),
      scheduler_(std::move(scheduler)) {}

void OVAppAnalyticsManager::setDelegate(OVAppAnalyticsManagerDelegate* delegate) {
    const std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void OVAppAnalyticsManager::trackEngagement() {
    trackEngagementForOrganization(std::nullopt, std::nullopt, std::nullopt);
}

void OVAppAnalyticsManager::trackEngagementWithUserInfo(const json& userInfo) {
    trackEngagementForOrganization(std::nullopt, std::nullopt, std::nullopt, userInfo);
}

void OVAppAnalyticsManager::trackEngagementForOrganization(const std::optional<std::string>& organization,
                                                           const std::optional<std::string>& team,
                                                           const std::optional<std::string>& role,
                                                           const json& userInfo) {
    postToOrvantaAnalyticsWithEventName("ov_mobile_activate_app");
    std::optional<std::string> name;
    std::optional<std::string> email;
    {
        const std::lock_guard lock(mutex_);
        if (delegate_ != nullptr) {
            name = delegate_->distinctNameForTracking();
            email = delegate_->distinctEmailForTracking();
        }
    }
    json profile = json::object();
    profile["$name"] = name ? *name : fullUserName();
    profile["$email"] = email.value_or("");
    profile["os_version"] = operatingSystemVersion();
    profile[versionKey()] = appVersion();
    if (organization) {
        profile["pack"] = *organization;
    }
    if (team) {
        profile["team"] = *team;
    }
    if (role) {
        profile["position"] = *role;
    }
    // No "plugin_version": the design tool whose plug-in it would name does not run on this system.
    addEntries(profile, userInfo);
    postToMixpanel("engage", engageRecord(profile));
}

void OVAppAnalyticsManager::trackEventWithAction(const std::string& action, const json& properties) {
    postToOrvantaAnalyticsWithEventName(packageName_ + "-" + action, properties);
    postToMixpanel("track", trackRecord(action, properties));
}

void OVAppAnalyticsManager::postToOrvantaAnalyticsWithEventName(const std::string& name,
                                                                const json& properties) {
    if (appId_.empty()) {
        return;
    }
    json event = json::object();
    event["_eventName"] = name;
    addEntries(event, properties);
    std::uint64_t batch = 0;
    {
        const std::lock_guard lock(mutex_);
        queuedEventsForOVAnalytics_.push_back(std::move(event));
        batch = ++scheduledBatch_; // the earlier schedule, if any, is no longer wanted
    }
    // The scheduled send keeps the sender alive until its batch has left.
    scheduler_(kBatchDelay, [self = shared_from_this(), batch] {
        {
            const std::lock_guard lock(self->mutex_);
            if (self->scheduledBatch_ != batch) {
                return;
            }
        }
        self->sendQueuedEventsToOrvantaAnalytics();
    });
}

void OVAppAnalyticsManager::sendQueuedEventsToOrvantaAnalytics() {
    std::vector<json> events;
    {
        const std::lock_guard lock(mutex_);
        events.swap(queuedEventsForOVAnalytics_);
        ++scheduledBatch_;
    }
    if (events.empty() || endpoints_.appEventsAddress.empty()) {
        return;
    }
    const std::string body = compact(appEventsBatch(events));
    kelvo::netfetch::FetchRequest request = kelvo::netfetch::serviceRequest(
        endpoints_.appEventsAddress + "/" + endpoints_.makerAppId + "/activities", endpoints_.batchTimeout);
    request.headers = {"Content-Type: application/json", "Content-Length: " + std::to_string(body.size())};
    request.postBody = body;
    transport_.send(std::move(request));
}

void OVAppAnalyticsManager::discardQueuedEvents() {
    const std::lock_guard lock(mutex_);
    queuedEventsForOVAnalytics_.clear();
    ++scheduledBatch_;
}

void OVAppAnalyticsManager::postToMixpanel(std::string_view endpoint, const json& payload) {
    // Base64's "+", "/" and "=" go into the query as they are.
    const std::string url = endpoints_.trackAddress + "/" + std::string(endpoint) +
                            "/?data=" + base64StringFromString(compact(payload));
    transport_.send(kelvo::netfetch::serviceRequest(url, endpoints_.recordTimeout));
}

std::string OVAppAnalyticsManager::installationID() const {
    std::optional<std::string> identifier;
    {
        const std::lock_guard lock(mutex_);
        if (delegate_ != nullptr) {
            identifier = delegate_->distinctIdentifierForTracking();
        }
    }
    return identifier ? *identifier : loginName();
}

json OVAppAnalyticsManager::trackRecord(const std::string& action, const json& properties) const {
    json fixed = json::object();
    fixed["action"] = action;
    fixed["token"] = mixpanelToken_;
    fixed["distinct_id"] = installationID();
    addEntries(fixed, properties);
    return json{{"event", packageName_}, {"properties", std::move(fixed)}};
}

json OVAppAnalyticsManager::engageRecord(const json& profile) const {
    return json{{"$set", profile}, {"$token", mixpanelToken_}, {"$distinct_id", installationID()}};
}

json OVAppAnalyticsManager::appEventsBatch(const std::vector<json>& events) const {
    return json{{"event", "CUSTOM_APP_EVENTS"},        {"custom_events", events},
                {"advertiser_id", installationID()},   {"advertiser_tracking_enabled", "1"},
                {"application_tracking_enabled", "1"}, {versionKey(), appVersion()}};
}

std::string OVAppAnalyticsManager::appVersion() {
    return "1"; // the sender library carries no version of its own
}

std::string OVAppAnalyticsManager::versionKey() {
    return std::string(kBundleIdentifier) + "Version";
}

std::string OVAppAnalyticsManager::base64StringFromString(std::string_view text) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8 |
                       static_cast<unsigned char>(text[i + 2]);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    if (i < text.size()) {
        const bool two = i + 1 < text.size();
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
                       (two ? static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8 : 0u);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += two ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}
