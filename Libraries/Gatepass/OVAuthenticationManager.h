// OVAuthenticationManager: the process-wide login to the maker's web site. It knows the logged-in user,
// runs a user's login as an operation on its own serial queue and reports the operation's result to a
// callback on that queue's thread.
//
// This build configures no login service, so every login fails at once (result 0) and nobody is logged in
// unless a test says so. The manager never writes any credential to the log.
//
// Any thread.

#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kelvo::dispatch {
class Queue;
class SerialQueue;
} // namespace kelvo::dispatch

class OVAuthenticationManager {
  public:
    // The results a login callback receives.
    static constexpr int kLoginCancelled = -1;
    static constexpr int kLoginFailed = 0;
    static constexpr int kLoginSucceeded = 1;

    using LoginCallback = std::function<void(int result)>;
    // The work of one login: whether Backlot access is asked for in; one of the results out.
    using LoginOperation = std::function<int(bool backlotAccess)>;

    static OVAuthenticationManager& sharedInstance();

    OVAuthenticationManager();
    ~OVAuthenticationManager();
    OVAuthenticationManager(const OVAuthenticationManager&) = delete;
    OVAuthenticationManager& operator=(const OVAuthenticationManager&) = delete;

    // The identifier of the logged-in user, none when logged out.
    std::optional<std::string> orvantaUser() const;
    // Queues a user-initiated login; `callback` (may be empty) gets its result on the operation queue.
    void loginWithBacklotAccess(bool backlotAccess, LoginCallback callback);
    // Forgets the user and every access the login gave.
    void logout();

    // The queue logins run and report on.
    kelvo::dispatch::Queue& operationQueue();

    // For tests: the logged-in user, and the work a login does (empty: the unconfigured failure).
    void setOrvantaUserForTesting(std::optional<std::string> user);
    void setLoginOperationForTesting(LoginOperation operation);

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> user_;
    LoginOperation loginOperation_;
    // Last, so that it drains while the members its work uses still exist.
    std::unique_ptr<kelvo::dispatch::SerialQueue> queue_;
};
