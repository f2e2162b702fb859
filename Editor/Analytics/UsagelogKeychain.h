// UsagelogKeychain: the anonymous identifier of this user, made once (the upper-case text of a fresh UUID)
// and kept in the secret service under the service "com.orvanta.lattix-loft" and the account "uniqueid", so
// that it outlives reinstalls. It is also the crash reports' "device_id".
//
// When no secret service answers (no session bus, no keyring daemon) or it refuses the identifier, there is
// no identifier and so no usage events; each later event asks the service again.
// The identifier is read on the first event (or crash-handler set-up), never before the user has turned
// one of them on.

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Where the identifier is kept.
class UsagelogSecretStore {
  public:
    struct Lookup {
        enum class Status { Found, NotFound, Unavailable } status = Status::Unavailable;
        std::string value; // when Found
        std::string error; // when Unavailable
    };

    virtual ~UsagelogSecretStore() = default;
    virtual Lookup lookup() = 0;
    // Empty on success; else why the identifier could not be stored.
    virtual std::string store(const std::string& identifier) = 0;

    // The user's secret service (libsecret).
    static std::unique_ptr<UsagelogSecretStore> secretService();
};

class UsagelogKeychain {
  public:
    static UsagelogKeychain& sharedKeychain();

    explicit UsagelogKeychain(std::unique_ptr<UsagelogSecretStore> store);

    // The identifier: read once from the store, or made and stored there; none (logged) when the store
    // cannot be used, and then the next call tries again. Any thread.
    std::optional<std::string> storedUserIdentifier();

    // Keeps the identifier in `store` from now on, forgetting the one read (tests).
    void useStore(std::unique_ptr<UsagelogSecretStore> store);

    // Upper-case UUID text, 36 characters.
    static std::string newIdentifier();

  private:
    std::mutex mutex_;
    std::unique_ptr<UsagelogSecretStore> store_; // guarded by mutex_
    std::string identifier_;                     // guarded by mutex_; empty until the first success
};

class UsagelogUser {
  public:
    UsagelogUser() = delete;
    static std::string userName(); // the shared keychain's identifier, or empty
    static std::string hostName(); // always empty
    static bool userIsValidForTrackingAnalytics();
};
