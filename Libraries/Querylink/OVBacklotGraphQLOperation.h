// OVBacklotGraphQLOperation: one request to the Backlot site. It logs in with Backlot access, sends the
// multipart POST (OVBacklotRequestFormat.h), reads the JSON answer and, when anything fails, logs in
// afresh and resends the same request once. Its callback gets (answer, none) on success, (none, error) on
// failure and (none, none) after a cancel.
//
// Credentials travel only to the configured Backlot origin, and with it only over https (or plain http
// to 127.0.0.1): a request for any other address fails without being sent. Neither the token nor the
// cookies are ever logged.
//
// Any thread: its steps run on the threads its login and transfer answer on, one after the other.

#pragma once

#include "Querylink/OVAsyncOperation.h"
#include "Querylink/OVError.h"

#include "Netfetch/fetch_session.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVBacklotGraphQLClient;
class OVBacklotLogin;

namespace kelvo::netfetch {
class FetchSession;
class FetchTask;
struct FetchProgress;
} // namespace kelvo::netfetch

// The session every Backlot transfer runs on, one per process and never destroyed: operations may end on
// its thread, which must not be the one to destroy it.
kelvo::netfetch::FetchSession& OVBacklotFetchSession();

// Where requests go and what they go with; shared by a client and its operations.
struct OVBacklotConnection {
    std::string origin; // "https://host[:port]", no trailing "/"
    std::shared_ptr<OVBacklotLogin> login;
    // Outlives every operation: the process's Backlot session unless a test gives its own.
    kelvo::netfetch::FetchSession* session = &OVBacklotFetchSession();

    std::string graphQLEndpoint() const { return origin + "/backlot/api/graphql/"; }
    std::string genericUploadEndpoint() const { return origin + "/backlot/imagora/upload/generic/json/"; }
};

class OVBacklotGraphQLOperation : public OVAsyncOperation {
  public:
    using Callback = std::function<void(std::optional<nlohmann::json> result, std::optional<OVError> error)>;

    // A request to `url` (the GraphQL endpoint when `query` is not empty).
    OVBacklotGraphQLOperation(std::shared_ptr<const OVBacklotConnection> connection, std::string url,
                              std::string query, nlohmann::json queryParams,
                              std::vector<std::filesystem::path> filesAtURLs, Callback callback);
    ~OVBacklotGraphQLOperation() override;

    void cancel() override;

    // Progress goes to the client while it exists and relaying is on.
    void setClient(std::weak_ptr<OVBacklotGraphQLClient> client);
    void setShouldRelayProgressUpdates(bool relay);
    void setProgressMessageAuthorizing(std::string message);
    void setProgressMessageSending(std::string message);
    void setProgressMessageWaiting(std::string message);
    void setProgressMessageReceiving(std::string message);

    const nlohmann::json& queryParams() const { return queryParams_; }
    const std::string& url() const { return url_; }

    // The fields sent besides "q" and "ov_dtsg": here the single "query_params".
    virtual std::map<std::string, std::string> requestBodyParameters() const;

    // "Backlot GraphQL Error: <detail>".
    static OVError makeError(const std::string& detail);

  protected:
    void main() override;
    void didFinish() override;

  private:
    void continueWithAuthentication(int answer);
    void retry();
    void send();
    // On the session's thread: body bytes sent (sending, then waiting once all are out) or answer bytes
    // received, as a fraction of their total.
    void transferProgress(const kelvo::netfetch::FetchProgress& progress);
    void requestComplete(long status, std::string transportError, const std::string& body);
    void fail(OVError error);
    void updateProgress(double fraction, std::optional<std::string> message);
    void login();

    const std::shared_ptr<const OVBacklotConnection> connection_;
    const std::string url_;
    const std::string query_;
    const nlohmann::json queryParams_;
    const std::vector<std::filesystem::path> files_;
    Callback callback_;

    mutable std::mutex mutex_;
    std::weak_ptr<OVBacklotGraphQLClient> client_;
    bool relayProgress_ = true;
    std::string messageAuthorizing_ = "Authorizing...";
    std::string messageSending_ = "Sending request...";
    std::string messageWaiting_ = "Waiting for response...";
    std::string messageReceiving_ = "Receiving response...";
    unsigned numRetries_ = 1;
    unsigned attempts_ = 0; // sends so far; a task is kept only while its send is the latest
    // Built at the first authenticated attempt, resent by the retry; its files are read by each transfer.
    std::optional<std::vector<kelvo::netfetch::FetchBodyPart>> body_;
    std::vector<std::string> headers_;
    std::unique_ptr<kelvo::netfetch::FetchTask> task_;
    std::optional<nlohmann::json> result_;
    std::optional<OVError> error_;
};
