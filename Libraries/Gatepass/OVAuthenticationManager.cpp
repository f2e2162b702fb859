#include "Gatepass/OVAuthenticationManager.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Gatepass/OVAuthenticationOperation.h"
#include "Gatepass/OVPageLoader.h"

#include <charconv>
#include <chrono>
#include <utility>

namespace {

// The user identifier of a "c_user" value: its leading decimal digits, empty when they make 0 or none.
std::string userOfCookie(const std::optional<OVCookie>& cookie) {
    if (!cookie) {
        return {};
    }
    std::uint64_t user = 0;
    const std::string& text = cookie->value;
    std::from_chars(text.data(), text.data() + text.size(), user);
    return user == 0 ? std::string() : std::to_string(user);
}

std::string doubleText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

double textDouble(const std::optional<std::string>& text) {
    double value = 0;
    if (text) {
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error != std::errc() || end != text->data() + text->size()) {
            return 0;
        }
    }
    return value;
}

double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

OVAuthenticationManager& OVAuthenticationManager::sharedInstance() {
    static OVAuthenticationManager manager([] {
        Setup setup;
        setup.service = kelvo::preferences::readServiceConfiguration(
                            kelvo::preferences::defaultServiceConfigurationPath())
                            .login;
        // Without a service nothing is ever stored, so the secret service is not even asked.
        setup.secrets = setup.service ? OVSecretStore::secretService() : OVSecretStore::inMemory();
        return setup;
    }());
    return manager;
}

OVAuthenticationManager::OVAuthenticationManager() : OVAuthenticationManager(Setup{}) {}

OVAuthenticationManager::OVAuthenticationManager(Setup setup)
    : addresses_(setup.service ? std::optional<OVLoginAddresses>(OVLoginAddresses(*setup.service))
                               : std::nullopt),
      cookies_(addresses_), secrets_(setup.secrets ? std::move(setup.secrets) : OVSecretStore::inMemory()),
      clock_(setup.clock ? std::move(setup.clock) : Clock(systemSeconds)),
      pageLoaders_(std::move(setup.pageLoaders)),
      queue_(std::make_unique<kelvo::dispatch::SerialQueue>("com.orvanta.gatepass.operations")),
      secretQueue_(std::make_unique<kelvo::dispatch::SerialQueue>("com.orvanta.gatepass.secrets")) {
    restoreAuthentication();
}

OVAuthenticationManager::~OVAuthenticationManager() {
    std::shared_ptr<OVAuthenticationOperation> running;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        running = running_.lock();
    }
    if (running) {
        running->cancel();
    }
    // Drain while the credentials and the queued logins' callbacks are still there; then the secret store's
    // last writes.
    queue_.reset();
    secretQueue_.reset();
}

void OVAuthenticationManager::flushSecretStore() {
    secretQueue_->sync([] {});
}

void OVAuthenticationManager::restoreAuthentication() {
    confirmOrvantaAccess();
    {
        const std::lock_guard lock(mutex_);
        backlotAccessConfirmed_ = true;
    }
    clearImplicitBacklotAccess();
    // The secret service may be slow or locked (it can wait for the user to unlock the keyring): the
    // manager is made on the main thread, so the token is read in the background. A login waits for it
    // (runLogin); until then the manager has no token.
    secretQueue_->async([this] {
        std::optional<std::string> token = secrets_->read(kOVCSRFTokenDefaultsKey);
        const double expiration = textDouble(secrets_->read(kOVCSRFExpirationDefaultsKey));
        const std::lock_guard lock(mutex_);
        if (tokenChanges_ != 0) {
            return; // a login confirmed a newer one, or the user logged out, meanwhile
        }
        csrfTokenConfirmed_ = true;
        csrfToken_ = std::move(token);
        csrfTokenExpiration_ = expiration;
    });
}

std::optional<std::string> OVAuthenticationManager::orvantaUser() const {
    const std::lock_guard lock(mutex_);
    if (!orvantaAccessConfirmed_ || orvantaUser_.empty()) {
        return std::nullopt;
    }
    return orvantaUser_;
}

void OVAuthenticationManager::loginWithBacklotAccess(bool backlotAccess, LoginCallback callback) {
    loginWithBacklotAccess(backlotAccess, true, std::move(callback));
}

void OVAuthenticationManager::loginWithBacklotAccess(bool backlotAccess, bool userInitiated,
                                                     LoginCallback callback) {
    queue_->async([this, backlotAccess, userInitiated, callback = std::move(callback)] {
        runLogin(backlotAccess, userInitiated, callback);
    });
}

void OVAuthenticationManager::runLogin(bool backlotAccess, bool userInitiated,
                                       const LoginCallback& callback) {
    // The stored token first (this queue is never the main thread, so it may wait).
    secretQueue_->sync([] {});
    LoginOperation operation;
    bool closing = false;
    {
        const std::lock_guard lock(mutex_);
        operation = loginOperation_;
        closing = closing_;
    }
    int result = kLoginFailed;
    if (closing) {
        result = kLoginCancelled;
    } else if (operation) {
        result = operation(backlotAccess);
    } else if (addresses_) {
        auto sequence = std::make_shared<OVAuthenticationOperation>(backlotAccess, userInitiated, *this);
        {
            const std::lock_guard lock(mutex_);
            running_ = sequence;
        }
        sequence->start();
        // The pages run on the main thread; this queue waits, so logins never overlap.
        result = sequence->waitUntilFinished();
        {
            const std::lock_guard lock(mutex_);
            running_.reset();
        }
        // Its window, if any, belongs to the main thread: the sequence is released there.
        kelvo::dispatch::mainQueue().async([sequence = std::move(sequence)] {});
    }
    // Without a configured service the attempt fails without asking anyone.
    if (callback) {
        callback(result);
    }
}

void OVAuthenticationManager::logout() {
    {
        const std::lock_guard lock(mutex_);
        orvantaAccessConfirmed_ = false;
        orvantaUser_.clear();
        backlotAccessConfirmed_ = false;
        csrfTokenConfirmed_ = false;
        csrfToken_.reset();
        csrfTokenExpiration_ = 0;
        ++tokenChanges_;
    }
    cookies_.deleteCookie(kOVCookieOrvantaUser);
    cookies_.deleteCookie(kOVCookieOrvantaSession);
    cookies_.deleteCookie(kOVCookieExtern);
    secretQueue_->async([secrets = secrets_] {
        secrets->erase(kOVCSRFTokenDefaultsKey);
        secrets->erase(kOVCSRFExpirationDefaultsKey);
    });
}

void OVAuthenticationManager::invalidateAuthentication() {
    const std::lock_guard lock(mutex_);
    invalidateLocked();
}

void OVAuthenticationManager::invalidateLocked() {
    orvantaAccessConfirmed_ = false;
    backlotAccessConfirmed_ = false;
    csrfTokenConfirmed_ = false;
    orvantaUser_.clear();
    csrfToken_.reset();
    csrfTokenExpiration_ = 0;
}

bool OVAuthenticationManager::hasOrvantaAccess() const {
    const std::lock_guard lock(mutex_);
    return orvantaAccessConfirmed_ && !orvantaUser_.empty();
}

void OVAuthenticationManager::confirmOrvantaAccess() {
    std::string user = userOfCookie(cookies_.cookieWithName(kOVCookieOrvantaUser));
    const std::lock_guard lock(mutex_);
    if (user != orvantaUser_) {
        invalidateLocked();
        orvantaAccessConfirmed_ = true;
        orvantaUser_ = std::move(user);
    }
}

bool OVAuthenticationManager::hasBacklotAccess() const {
    const std::lock_guard lock(mutex_);
    return backlotAccessConfirmed_ && orvantaAccessConfirmed_ && !orvantaUser_.empty();
}

void OVAuthenticationManager::confirmBacklotAccess() {
    const std::lock_guard lock(mutex_);
    backlotAccessConfirmed_ = true;
}

void OVAuthenticationManager::clearImplicitBacklotAccess() {
    const bool backed = cookies_.cookieWithName(kOVCookieExtern).has_value();
    const std::lock_guard lock(mutex_);
    if (!backed) {
        backlotAccessConfirmed_ = false;
    }
}

void OVAuthenticationManager::confirmCSRFToken(const std::string& token, double expiration) {
    {
        const std::lock_guard lock(mutex_);
        csrfTokenConfirmed_ = true;
        csrfToken_ = token;
        csrfTokenExpiration_ = expiration;
        ++tokenChanges_;
    }
    secretQueue_->async([secrets = secrets_, token, expiration = doubleText(expiration)] {
        secrets->write(kOVCSRFTokenDefaultsKey, token);
        secrets->write(kOVCSRFExpirationDefaultsKey, expiration);
    });
}

bool OVAuthenticationManager::hasCSRFToken() const {
    const double now = clock_();
    const std::lock_guard lock(mutex_);
    return csrfTokenConfirmed_ && csrfToken_ && csrfTokenExpiration_ > now;
}

std::optional<std::string> OVAuthenticationManager::csrfToken() const {
    const std::lock_guard lock(mutex_);
    return csrfToken_;
}

std::unique_ptr<OVPageLoader> OVAuthenticationManager::makePageLoader() {
    return pageLoaders_ ? pageLoaders_(*this) : OVPageLoader::webEngine(cookies_, *addresses_);
}

kelvo::dispatch::Queue& OVAuthenticationManager::operationQueue() {
    return *queue_;
}

void OVAuthenticationManager::setOrvantaUserForTesting(std::optional<std::string> user) {
    const std::lock_guard lock(mutex_);
    orvantaAccessConfirmed_ = user.has_value();
    orvantaUser_ = user.value_or("");
}

void OVAuthenticationManager::setLoginOperationForTesting(LoginOperation operation) {
    const std::lock_guard lock(mutex_);
    loginOperation_ = std::move(operation);
}
