// OVAppAnalyticsManager: turns usage events and engagement into requests to two services, the analytics
// service (each event a "track" record, the user's profile an "engage" record, sent as GET with the record's
// JSON in Base64 in the query) and the application-events endpoint (events batched, POSTed 3 s after the
// last one was queued).
//
// Requests are fire-and-forget: nothing is retried, stored or reported. The addresses come from the service
// configuration; none is built in. One sender belongs to one package name. Any thread: the queue of
// application events is guarded, and its batch leaves from the scheduler's thread.

#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::netfetch {
struct FetchRequest;
}

// Where the records go, and how long each kind of request may take.
struct OVAnalyticsEndpoints {
    std::string trackAddress;     // GET <trackAddress>/track/?data=… and /engage/?data=…
    std::string appEventsAddress; // POST <appEventsAddress>/<makerAppId>/activities; empty: none
    std::string makerAppId;
    std::chrono::milliseconds recordTimeout{60'000};
    std::chrono::milliseconds batchTimeout{10'000};
};

// Hands each request on; its outcome is nobody's business.
class OVAnalyticsTransport {
  public:
    virtual ~OVAnalyticsTransport() = default;
    virtual void send(kelvo::netfetch::FetchRequest request) = 0;
};

// The transport of the editor: its own session of at most four transfers at once, each kept going until it
// ends. Destroying it cancels the transfers still running.
class OVFetchAnalyticsTransport final : public OVAnalyticsTransport {
  public:
    OVFetchAnalyticsTransport();
    ~OVFetchAnalyticsTransport() override;
    void send(kelvo::netfetch::FetchRequest request) override;
    std::size_t transfersInProgress() const;

  private:
    struct Sending;
    std::unique_ptr<Sending> sending_;
};

// Runs work once a delay has passed (production: dispatch::after on the default global queue; tests: a
// clock of their own).
using OVAnalyticsScheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

// The tracked identity. Each answer is optional: nothing means the delegate does not answer, and the sender
// falls back to the login user.
class OVAppAnalyticsManagerDelegate {
  public:
    virtual std::optional<std::string> distinctIdentifierForTracking() { return std::nullopt; }
    virtual std::optional<std::string> distinctNameForTracking() { return std::nullopt; }
    virtual std::optional<std::string> distinctEmailForTracking() { return std::nullopt; }

  protected:
    ~OVAppAnalyticsManagerDelegate() = default;
};

class OVAppAnalyticsManager : public std::enable_shared_from_this<OVAppAnalyticsManager> {
  public:
    static constexpr std::chrono::milliseconds kBatchDelay{3000};

    // Runs the batch on the default global queue.
    static OVAnalyticsScheduler globalQueueScheduler();

    // `appId` empty: no application events are queued. The transport outlives the sender.
    static std::shared_ptr<OVAppAnalyticsManager> create(std::string packageName, std::string mixpanelToken,
                                                         std::string appId, OVAnalyticsEndpoints endpoints,
                                                         OVAnalyticsTransport& transport,
                                                         OVAnalyticsScheduler scheduler);

    // Not retained; it must outlive the sender or be reset first.
    void setDelegate(OVAppAnalyticsManagerDelegate* delegate);

    void trackEngagement();
    void trackEngagementWithUserInfo(const nlohmann::json& userInfo);
    void trackEngagementForOrganization(const std::optional<std::string>& organization,
                                        const std::optional<std::string>& team,
                                        const std::optional<std::string>& role,
                                        const nlohmann::json& userInfo = nlohmann::json::object());

    // Queues the application event "<package>-<action>" and sends the track record.
    void trackEventWithAction(const std::string& action, const nlohmann::json& properties);

    // Queues one application event (when the sender has an application identifier); the batch leaves
    // kBatchDelay after the last one queued.
    void postToOrvantaAnalyticsWithEventName(const std::string& name,
                                             const nlohmann::json& properties = nlohmann::json::object());
    // Sends the queued application events as one batch now, and empties the queue.
    void sendQueuedEventsToOrvantaAnalytics();
    // Forgets the queued application events and the scheduled batch; nothing more reaches the transport
    // unless new events are tracked.
    void discardQueuedEvents();
    // Sends one record to the endpoint "track" or "engage".
    void postToMixpanel(std::string_view endpoint, const nlohmann::json& payload);

    std::string installationID() const;
    std::string mixpanelInstallationID() const { return installationID(); }

    // The records, as sent.
    nlohmann::json trackRecord(const std::string& action, const nlohmann::json& properties) const;
    nlohmann::json engageRecord(const nlohmann::json& profile) const;
    nlohmann::json appEventsBatch(const std::vector<nlohmann::json>& events) const;

    static std::string appVersion();
    static std::string versionKey();
    static std::string base64StringFromString(std::string_view text);

  private:
    OVAppAnalyticsManager(std::string packageName, std::string mixpanelToken, std::string appId,
                          OVAnalyticsEndpoints endpoints, OVAnalyticsTransport& transport,
                          OVAnalyticsScheduler scheduler);

    const std::string packageName_;
    const std::string mixpanelToken_;
    const std::string appId_;
    const OVAnalyticsEndpoints endpoints_;
    OVAnalyticsTransport& transport_;
    const OVAnalyticsScheduler scheduler_;

    mutable std::mutex mutex_;
    std::vector<nlohmann::json> queuedEventsForOVAnalytics_; // guarded by mutex_
    std::uint64_t scheduledBatch_ = 0; // guarded by mutex_: the one scheduled send still wanted
    OVAppAnalyticsManagerDelegate* delegate_ = nullptr; // guarded by mutex_
};
