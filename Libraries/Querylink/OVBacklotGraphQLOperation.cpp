#include "Querylink/OVBacklotGraphQLOperation.h"

#include "Querylink/OVBacklotGraphQLClient.h"
#include "Querylink/OVBacklotLogin.h"
#include "Querylink/OVBacklotRequestFormat.h"

#include "Netfetch/fetch_session.h"
#include "Netfetch/service_request.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::string_view kJsonPrefix = "for (;;);";
// Uploads of recordings take a while on slow lines; answers are small JSON.
constexpr std::chrono::minutes kTransferTimeout{10};
constexpr std::size_t kMaxAnswerBytes = 8u << 20;

std::string memberText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return "(null)";
    }
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// True when `url` lies under `origin` ("https://host" + "/..."), which must itself be a service address.
bool mayCarryCredentials(const std::string& url, const std::string& origin) {
    return kelvo::netfetch::isServiceAddress(origin) && url.size() > origin.size() &&
           url.compare(0, origin.size(), origin) == 0 && url[origin.size()] == '/';
}

} // namespace

kelvo::netfetch::FetchSession& OVBacklotFetchSession() {
    static auto* const session = new kelvo::netfetch::FetchSession(4);
    return *session;
}

OVBacklotGraphQLOperation::OVBacklotGraphQLOperation(std::shared_ptr<const OVBacklotConnection> connection,
                                                     std::string url, std::string query,
                                                     nlohmann::json queryParams,
                                                     std::vector<std::filesystem::path> filesAtURLs,
                                                     Callback callback)
    : connection_(std::move(connection)), url_(std::move(url)), query_(std::move(query)),
      queryParams_(std::move(queryParams)), files_(std::move(filesAtURLs)), callback_(std::move(callback)) {}

OVBacklotGraphQLOperation::~OVBacklotGraphQLOperation() = default;

OVError OVBacklotGraphQLOperation::makeError(const std::string& detail) {
    return OVError{kOVBacklotGraphQLErrorDomain, 0, "Backlot GraphQL Error: " + detail, {}};
}

void OVBacklotGraphQLOperation::setClient(std::weak_ptr<OVBacklotGraphQLClient> client) {
    const std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

void OVBacklotGraphQLOperation::setShouldRelayProgressUpdates(bool relay) {
    const std::lock_guard lock(mutex_);
    relayProgress_ = relay;
}

void OVBacklotGraphQLOperation::setProgressMessageAuthorizing(std::string message) {
    const std::lock_guard lock(mutex_);
    messageAuthorizing_ = std::move(message);
}

void OVBacklotGraphQLOperation::setProgressMessageSending(std::string message) {
    const std::lock_guard lock(mutex_);
    messageSending_ = std::move(message);
}

void OVBacklotGraphQLOperation::setProgressMessageWaiting(std::string message) {
    const std::lock_guard lock(mutex_);
    messageWaiting_ = std::move(message);
}

void OVBacklotGraphQLOperation::setProgressMessageReceiving(std::string message) {
    const std::lock_guard lock(mutex_);
    messageReceiving_ = std::move(message);
}

std::map<std::string, std::string> OVBacklotGraphQLOperation::requestBodyParameters() const {
    return {{"query_params", OVBacklotQueryParamsText(queryParams_)}};
}

void OVBacklotGraphQLOperation::updateProgress(double fraction, std::optional<std::string> message) {
    std::shared_ptr<OVBacklotGraphQLClient> client;
    {
        const std::lock_guard lock(mutex_);
        if (!relayProgress_) {
            return;
        }
        client = client_.lock();
    }
    if (client) {
        client->updateProgress(fraction, std::move(message));
    }
}

void OVBacklotGraphQLOperation::main() {
    markExecuting();
    std::string message;
    {
        const std::lock_guard lock(mutex_);
        message = messageAuthorizing_;
    }
    updateProgress(0.0, message);
    login();
}

void OVBacklotGraphQLOperation::login() {
    const std::weak_ptr<OVAsyncOperation> weak = weak_from_this();
    connection_->login->loginWithBacklotAccess(true, [weak](int answer) {
        const auto self = std::static_pointer_cast<OVBacklotGraphQLOperation>(weak.lock());
        if (!self) {
            return;
        }
        if (self->isCancelled()) {
            self->markFinished();
            return;
        }
        self->continueWithAuthentication(answer);
    });
}

void OVBacklotGraphQLOperation::continueWithAuthentication(int answer) {
    if (answer == OVBacklotLogin::kLoginCancelled) {
        OVAsyncOperation::cancel();
        markFinished();
        return;
    }
    if (answer != OVBacklotLogin::kLoginSucceeded) {
        fail(makeError("Authentication failed."));
        return;
    }
    send();
}

void OVBacklotGraphQLOperation::send() {
    if (!mayCarryCredentials(url_, connection_->origin)) {
        // No retry can change the address: give up at once, sending nothing.
        {
            const std::lock_guard lock(mutex_);
            error_ = makeError("Refused to send credentials to an address outside the Backlot service.");
        }
        markFinished();
        return;
    }
    kelvo::netfetch::FetchRequest request = kelvo::netfetch::serviceRequest(url_, kTransferTimeout);
    request.limits.maxBodyBytes = kMaxAnswerBytes;
    std::string sending;
    unsigned attempt = 0;
    bool refused = false;
    {
        const std::lock_guard lock(mutex_);
        attempt = ++attempts_;
        if (!body_) {
            OVBacklotRequestBody built = OVBacklotBuildRequestBody(
                query_, connection_->login->csrfTokenForAddress(url_), requestBodyParameters(), files_);
            if (!built.error.empty()) {
                // No retry can make the files smaller: give up at once, sending nothing.
                error_ = makeError(built.error);
                refused = true;
            } else {
                body_ = std::move(built.parts);
                headers_ = std::move(built.headers);
            }
        }
        if (!refused) {
            request.streamedPostBody = *body_;
            request.headers = headers_;
            sending = messageSending_;
        }
    }
    if (refused) {
        markFinished();
        return;
    }
    if (std::string cookies = connection_->login->cookieHeaderForAddress(url_); !cookies.empty()) {
        request.headers.push_back("Cookie: " + cookies);
    }
    updateProgress(0.0, sending);
    const std::weak_ptr<OVAsyncOperation> weak = weak_from_this();
    request.progress = [weak](const kelvo::netfetch::FetchProgress& progress) {
        if (const auto self = std::static_pointer_cast<OVBacklotGraphQLOperation>(weak.lock())) {
            self->transferProgress(progress);
        }
    };
    auto task = connection_->session->start(std::move(request), [weak](kelvo::netfetch::FetchResponse response) {
        if (const auto self = std::static_pointer_cast<OVBacklotGraphQLOperation>(weak.lock())) {
            const std::string body(response.body.begin(), response.body.end());
            self->requestComplete(response.status, std::move(response.error), body);
        }
    });
    const std::lock_guard lock(mutex_);
    // The answer may have come on the session's thread already and sent the retry, whose task is the
    // one to keep: dropping it would cancel the retry and leave the operation waiting for ever.
    if (attempts_ == attempt) {
        task_ = std::move(task);
    }
}

void OVBacklotGraphQLOperation::transferProgress(const kelvo::netfetch::FetchProgress& progress) {
    if (isCancelled() || isFinished()) {
        return; // the final report has gone, or is about to
    }
    double fraction = 0.0;
    std::string message;
    {
        const std::lock_guard lock(mutex_);
        if (!relayProgress_) {
            return;
        }
        if (progress.bytesReceived > 0 && progress.bytesToReceive > 0) {
            fraction = static_cast<double>(progress.bytesReceived) / static_cast<double>(progress.bytesToReceive);
            message = messageReceiving_;
        } else if (progress.bytesReceived == 0 && progress.bytesSent > 0 && progress.bytesToSend > 0) {
            fraction = static_cast<double>(progress.bytesSent) / static_cast<double>(progress.bytesToSend);
            message = fraction < 1.0 ? messageSending_ : messageWaiting_;
        } else {
            return; // nothing moved yet, or an answer of unknown length
        }
    }
    updateProgress(std::min(fraction, 1.0), std::move(message));
}

void OVBacklotGraphQLOperation::requestComplete(long status, std::string transportError, const std::string& body) {
    if (isCancelled()) {
        markFinished();
        return;
    }
    std::optional<OVError> failure;
    nlohmann::json json;
    if (status == 0) {
        failure = OVError{kOVTransferErrorDomain, 0, transportError, {}};
    } else if (status != 200) {
        failure = makeError("Backlot GraphQL returned error status code " + OVBacklotDecimal(static_cast<std::uint64_t>(status)) + ".");
    } else {
        const std::string_view text(body);
        const std::string_view payload =
            text.substr(0, kJsonPrefix.size()) == kJsonPrefix ? text.substr(kJsonPrefix.size()) : text;
        json = nlohmann::json::parse(payload, nullptr, false);
        if (!json.is_object()) {
            failure = makeError("Unable to process JSON response from Backlot GraphQL.");
        } else if (const auto answerError = json.find("error"); answerError != json.end()) {
            const nlohmann::json details = answerError->is_object() ? *answerError : nlohmann::json::object();
            failure = makeError(memberText(details, "summary") + ": " + memberText(details, "description") +
                                " (" + memberText(details, "debug_info") + ")");
        }
    }
    if (!failure) {
        {
            const std::lock_guard lock(mutex_);
            result_ = std::move(json);
        }
        markFinished();
        return;
    }
    fail(std::move(*failure));
}

void OVBacklotGraphQLOperation::fail(OVError error) {
    bool retryLeft = false;
    {
        const std::lock_guard lock(mutex_);
        retryLeft = numRetries_ != 0;
        if (!retryLeft) {
            error_ = std::move(error);
        }
    }
    if (retryLeft) {
        retry();
    } else {
        markFinished();
    }
}

void OVBacklotGraphQLOperation::retry() {
    std::string message;
    {
        const std::lock_guard lock(mutex_);
        task_.reset();
        --numRetries_;
        message = messageAuthorizing_;
    }
    updateProgress(0.0, message);
    connection_->login->invalidateAuthentication();
    login();
}

void OVBacklotGraphQLOperation::cancel() {
    std::unique_ptr<kelvo::netfetch::FetchTask> task;
    {
        const std::lock_guard lock(mutex_);
        task = std::move(task_);
    }
    OVAsyncOperation::cancel();
    if (task) {
        // The transfer's answer will not come: the operation ends here.
        task->cancel();
        markFinished();
    }
}

void OVBacklotGraphQLOperation::didFinish() {
    std::optional<nlohmann::json> result;
    std::optional<OVError> error;
    {
        const std::lock_guard lock(mutex_);
        task_.reset();
        result = result_;
        error = error_;
    }
    updateProgress(1.0, std::nullopt);
    if (callback_) {
        if (isCancelled()) {
            callback_(std::nullopt, std::nullopt);
        } else {
            callback_(std::move(result), std::move(error));
        }
    }
}
