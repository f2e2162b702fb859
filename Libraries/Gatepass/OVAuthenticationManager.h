// OVAuthenticationManager: the process-wide keeper of the login to the maker's web sites: the social-site
// user (from the "c_user" cookie), the Backlot access (backed by the "xtrn" cookie) and the request token
// with its expiry. It never talks to the network itself: a login queues a login sequence
// (OVAuthenticationOperation) on the manager's serial queue, one at a time, and reports its result to a
// callback on that queue's thread.
//
// Cookies live in the manager's jar, which the login window's web engine profile shares; the token and its
// expiry are kept in the secret service (OVSecretStore), which is called only on a queue of its own, so
// that a locked keyring or a slow session bus never stalls the caller: the stored token is read there
// after construction (a login waits for it), and new tokens are written there. Credentials go only to the
// configured origins and are never written to the log.
//
// Without a configured login service nobody can log in: every login fails at once (result 0) without
// asking anyone.
//
// Any thread: one mutex guards the credential states.

#pragma once

#include "Gatepass/OVCookieJar.h"
#include "Gatepass/OVLoginAddresses.h"
#include "Gatepass/OVSecretStore.h"
#include "Preferences/service_configuration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kelvo::dispatch {
class Queue;
class SerialQueue;
} // namespace kelvo::dispatch

class OVAuthenticationOperation;
class OVPageLoader;

inline constexpr const char* kOVCookieOrvantaUser = "c_user";
inline constexpr const char* kOVCookieOrvantaSession = "xs";
inline constexpr const char* kOVCookieExtern = "xtrn";
inline constexpr const char* kOVCSRFTokenDefaultsKey = "authCSRFToken";
inline constexpr const char* kOVCSRFExpirationDefaultsKey = "authCSRFExpiration";
inline constexpr const char* kOVAuthenticationErrorDomain = "com.orvanta.authentication";
inline constexpr double kOVAuthenticationWaitForLoadingWindowTimeout = 3.0; // seconds
inline constexpr double kOVAuthenticationRequestTimeout = 15.0;             // seconds

class OVAuthenticationManager {
  public:
    // The results a login callback receives.
    static constexpr int kLoginCancelled = -1;
    static constexpr int kLoginFailed = 0;
    static constexpr int kLoginSucceeded = 1;

    using LoginCallback = std::function<void(int result)>;
    // The work of one login: whether Backlot access is asked for in; one of the results out.
    using LoginOperation = std::function<int(bool backlotAccess)>;
    // Seconds since 1970.
    using Clock = std::function<double()>;
    // Makes the page loader of one login window (main thread).
    using PageLoaderFactory = std::function<std::unique_ptr<OVPageLoader>(OVAuthenticationManager&)>;

    struct Setup {
        std::optional<kelvo::preferences::LoginService> service; // none: every login fails
        std::shared_ptr<OVSecretStore> secrets;                  // none: memory
        Clock clock;                                             // none: the system clock
        PageLoaderFactory pageLoaders;                           // none: the web engine
    };

    // The one manager of the process, set up from the user's service configuration file.
    static OVAuthenticationManager& sharedInstance();

    // No login service: every login fails.
    OVAuthenticationManager();
    // Restores the credentials: the user from the cookies, Backlot access when an "xtrn" cookie exists, the
    // token from the secret store.
    explicit OVAuthenticationManager(Setup setup);
    // Cancels the running login and answers the queued ones as cancelled.
    ~OVAuthenticationManager();
    OVAuthenticationManager(const OVAuthenticationManager&) = delete;
    OVAuthenticationManager& operator=(const OVAuthenticationManager&) = delete;

    // The identifier of the logged-in social-site user (decimal), none when logged out.
    std::optional<std::string> orvantaUser() const;
    // Queues a login (user-started); `callback` (may be empty) gets its result on the operation queue.
    void loginWithBacklotAccess(bool backlotAccess, LoginCallback callback);
    void loginWithBacklotAccess(bool backlotAccess, bool userInitiated, LoginCallback callback);
    // Clears the social-site access, the Backlot access and the token, with their cookies and stored values.
    void logout();
    // Forgets all three credentials in memory only; cookies and stored values stay for a later login.
    void invalidateAuthentication();

    bool hasOrvantaAccess() const;
    // Reads the "c_user" cookie; a different user than the known one drops the other two credentials.
    void confirmOrvantaAccess();
    bool hasBacklotAccess() const;
    void confirmBacklotAccess();
    // Drops an assumed Backlot access when no "xtrn" cookie backs it.
    void clearImplicitBacklotAccess();
    // Keeps the token and its expiry (seconds since 1970), in memory at once and in the secret store soon.
    void confirmCSRFToken(const std::string& token, double expiration);
    // A token whose expiry lies strictly after now.
    bool hasCSRFToken() const;
    std::optional<std::string> csrfToken() const;

    OVCookieJar& cookies() { return cookies_; }
    // The pages of the login; none when no login service is configured.
    const std::optional<OVLoginAddresses>& addresses() const { return addresses_; }
    std::unique_ptr<OVPageLoader> makePageLoader();

    // Waits until the secret store has done everything asked of it so far (the token restored, writes).
    // Not on the main thread in the program: the store may be slow.
    void flushSecretStore();

    // The queue logins run and report on.
    kelvo::dispatch::Queue& operationQueue();

    // For tests: the logged-in user, and the work a login does instead of the login sequence (empty: the
    // sequence, or the unconfigured failure).
    void setOrvantaUserForTesting(std::optional<std::string> user);
    void setLoginOperationForTesting(LoginOperation operation);

  private:
    void runLogin(bool backlotAccess, bool userInitiated, const LoginCallback& callback);
    void restoreAuthentication();
    void invalidateLocked();

    const std::optional<OVLoginAddresses> addresses_;
    OVCookieJar cookies_;
    const std::shared_ptr<OVSecretStore> secrets_;
    const Clock clock_;
    const PageLoaderFactory pageLoaders_;

    mutable std::mutex mutex_;
    bool orvantaAccessConfirmed_ = false;
    bool backlotAccessConfirmed_ = false;
    bool csrfTokenConfirmed_ = false;
    std::string orvantaUser_; // empty when logged out
    std::optional<std::string> csrfToken_;
    double csrfTokenExpiration_ = 0;
    std::uint64_t tokenChanges_ = 0; // confirmations and logouts: a stored token read later must not win
    LoginOperation loginOperation_;
    std::weak_ptr<OVAuthenticationOperation> running_;
    bool closing_ = false;
    // Last, so that they drain while the members their work uses still exist.
    std::unique_ptr<kelvo::dispatch::SerialQueue> queue_;
    // Every call of the secret store, which may block (a locked keyring, a slow session bus): never on the
    // caller's thread, which may be the main thread.
    std::unique_ptr<kelvo::dispatch::SerialQueue> secretQueue_;
};
