#include "Gatepass/OVAuthenticationOperation.h"

#include "Dispatch/main_queue.h"
#include "Gatepass/OVAuthenticationManager.h"

#include <nlohmann/json.hpp>

#include <cassert>

namespace {

constexpr std::string_view kJSONPrefix = "for (;;);";

std::string withoutJSONPrefix(std::string text) {
    for (std::size_t at = text.find(kJSONPrefix); at != std::string::npos; at = text.find(kJSONPrefix, at)) {
        text.erase(at, kJSONPrefix.size());
    }
    return text;
}

// Runs `work` on the main thread later, while the sequence still exists.
template <typename Work>
void onMainThread(const std::shared_ptr<OVAuthenticationOperation>& operation, Work work) {
    kelvo::dispatch::mainQueue().async([weak = std::weak_ptr(operation), work = std::move(work)] {
        if (const std::shared_ptr<OVAuthenticationOperation> alive = weak.lock()) {
            work(*alive);
        }
    });
}

} // namespace

OVAuthenticationOperation::OVAuthenticationOperation(bool wantsBacklotAccess, bool userInitiated,
                                                     OVAuthenticationManager& manager)
    : wantsBacklotAccess_(wantsBacklotAccess), userInitiated_(userInitiated), manager_(manager) {}

OVAuthenticationOperation::~OVAuthenticationOperation() {
    dropWindow();
}

void OVAuthenticationOperation::start() {
    if (isCancelled()) {
        finish(0);
        return;
    }
    manager_.clearImplicitBacklotAccess();
    continueAuthentication();
}

void OVAuthenticationOperation::continueAuthentication() {
    if (isFinished()) {
        return;
    }
    if (!manager_.hasOrvantaAccess()) {
        tryAuthFactor(hasTriedGettingOrvantaAccess_, OVAuthFactor::OrvantaLogin);
    } else if (wantsBacklotAccess_ && !manager_.hasBacklotAccess()) {
        tryAuthFactor(hasTriedGettingBacklotAccess_, OVAuthFactor::BacklotAccess);
    } else if (manager_.hasCSRFToken() || !wantsBacklotAccess_) {
        finish(1);
    } else {
        tryAuthFactor(hasTriedGettingCSRFToken_, OVAuthFactor::CSRFToken);
    }
}

void OVAuthenticationOperation::tryAuthFactor(bool& hasTried, OVAuthFactor factor) {
    // Each step once: a credential still missing after its step ends the sequence as failed.
    if (hasTried) {
        finish(0);
        return;
    }
    hasTried = true;
    startAuthFactor(factor);
}

void OVAuthenticationOperation::startAuthFactor(OVAuthFactor factor) {
    authFactor_ = factor;
    onMainThread(shared_from_this(),
                 [](OVAuthenticationOperation& operation) { operation.showAuthFactor(); });
}

void OVAuthenticationOperation::showAuthFactor() {
    if (isFinished()) {
        return;
    }
    if (!authenticationView_) {
        authenticationView_ = new OVAuthenticationView(userInitiated_, manager_.makePageLoader());
        authenticationView_->setDelegate(this);
    }
    authenticationView_->setWebViewSize(webViewSizeForAuthFactor(authFactor_));
    authenticationView_->loadRequest(authenticationURLForAuthFactor(authFactor_));
}

std::string OVAuthenticationOperation::authenticationURLForAuthFactor(OVAuthFactor factor) const {
    const OVLoginAddresses& addresses = *manager_.addresses();
    switch (factor) {
    case OVAuthFactor::OrvantaLogin:
        return addresses.orvantaLoginEndpoint() +
               "?next=" + OVPercentEncoded(successURLForAuthFactor(OVAuthFactor::OrvantaLogin)) +
               "&no_next_msg=1";
    case OVAuthFactor::BacklotAccess:
        return addresses.backlotAccessEndpoint() +
               "?redirect_uri=" + OVPercentEncoded(successURLForAuthFactor(OVAuthFactor::BacklotAccess));
    case OVAuthFactor::CSRFToken:
        return addresses.backlotCSRFEndpoint();
    case OVAuthFactor::None:
        break;
    }
    return {};
}

std::string OVAuthenticationOperation::successURLForAuthFactor(OVAuthFactor factor) const {
    const OVLoginAddresses& addresses = *manager_.addresses();
    switch (factor) {
    case OVAuthFactor::OrvantaLogin:
    case OVAuthFactor::BacklotAccess:
        return addresses.successEndpoint();
    case OVAuthFactor::CSRFToken:
        return addresses.backlotCSRFEndpoint();
    case OVAuthFactor::None:
        break;
    }
    return {};
}

QSize OVAuthenticationOperation::webViewSizeForAuthFactor(OVAuthFactor factor) {
    switch (factor) {
    case OVAuthFactor::None:
        return {};
    case OVAuthFactor::BacklotAccess:
    case OVAuthFactor::CSRFToken:
        return {640, 360};
    case OVAuthFactor::OrvantaLogin:
        break;
    }
    return {375, 667};
}

bool OVAuthenticationOperation::isSuccessURL(const std::string& url) const {
    const std::string success = successURLForAuthFactor(authFactor_);
    if (!success.empty() && url.starts_with(success)) {
        return true;
    }
    const OVLoginAddresses& addresses = *manager_.addresses();
    return authFactor_ == OVAuthFactor::OrvantaLogin && (url.starts_with(addresses.newsfeedEndpoint()) ||
                                                         url.starts_with(addresses.deviceLoginEndpoint()));
}

bool OVAuthenticationOperation::isFailureURL(const std::string& url) const {
    return url.starts_with(manager_.addresses()->invalidRequestEndpoint());
}

void OVAuthenticationOperation::finishAuthRequestWithSuccessPage(const OVLoadedPage* page) {
    if (isFinished()) {
        return;
    }
    if (isCancelled()) {
        finish(0);
        return;
    }
    std::optional<OVLoadedPage> loaded = page ? std::optional<OVLoadedPage>(*page) : std::nullopt;
    const OVAuthFactor factor = authFactor_;
    onMainThread(
        shared_from_this(), [factor, loaded = std::move(loaded)](OVAuthenticationOperation& operation) {
            switch (factor) {
            case OVAuthFactor::OrvantaLogin:
                operation.finishOrvantaAccess(loaded);
                break;
            case OVAuthFactor::BacklotAccess:
                operation.finishBacklotAccess(loaded);
                break;
            case OVAuthFactor::CSRFToken:
                operation.finishCSRFToken(loaded);
                break;
            case OVAuthFactor::None:
                assert(false && "Should not try to finish an auth request without an auth factor specified.");
                break;
            }
        });
}

void OVAuthenticationOperation::finishOrvantaAccess(const std::optional<OVLoadedPage>& page) {
    if (page) {
        manager_.confirmOrvantaAccess();
    }
    continueAuthentication();
}

void OVAuthenticationOperation::finishBacklotAccess(const std::optional<OVLoadedPage>& page) {
    if (page) {
        manager_.confirmBacklotAccess();
    }
    continueAuthentication();
}

void OVAuthenticationOperation::finishCSRFToken(const std::optional<OVLoadedPage>& page) {
    if (page) {
        const nlohmann::json answer = nlohmann::json::parse(withoutJSONPrefix(page->body), nullptr, false);
        if (answer.is_object()) {
            const auto token = answer.find("token");
            const auto expire = answer.find("expire");
            // A token that is no string, or an expiry that is no whole number, is no usable token.
            if (token != answer.end() && token->is_string() && expire != answer.end() &&
                expire->is_number_integer()) {
                manager_.confirmCSRFToken(token->get<std::string>(),
                                          static_cast<double>(expire->get<std::int64_t>()));
            }
        }
    }
    continueAuthentication();
}

void OVAuthenticationOperation::cancelAuthenticationView(OVAuthenticationView&) {
    cancel();
}

void OVAuthenticationOperation::cancel() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    finish(0);
}

void OVAuthenticationOperation::finish(int result) {
    {
        const std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        finished_ = true;
        result_ = result;
    }
    // Off the main thread (a cancel from elsewhere) the window goes with the sequence, which its owner
    // releases on the main thread; meanwhile a finished sequence ignores the window.
    if (kelvo::dispatch::isMainThread()) {
        dropWindow();
    }
    finishedChanged_.notify_all();
}

void OVAuthenticationOperation::dropWindow() {
    // The window exists only on the main thread, and a sequence with a window is released there.
    if (authenticationView_) {
        authenticationView_->setDelegate(nullptr);
        authenticationView_->hide();
        // Later: this may run inside the window's own Cancel or close handling.
        authenticationView_->deleteLater();
        authenticationView_ = nullptr;
    }
}

int OVAuthenticationOperation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_; });
    return cancelled_ ? -1 : result_;
}

bool OVAuthenticationOperation::isFinished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

bool OVAuthenticationOperation::isCancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

int OVAuthenticationOperation::callbackResult() const {
    const std::lock_guard lock(mutex_);
    return cancelled_ ? -1 : result_;
}
