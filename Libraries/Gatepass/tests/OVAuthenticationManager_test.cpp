#include "Gatepass/OVAuthenticationManager.h"

#include "Dispatch/queue.h"

#include "GatepassTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(OVAuthenticationManager, OneProcessWideInstance) {
    EXPECT_EQ(&OVAuthenticationManager::sharedInstance(), &OVAuthenticationManager::sharedInstance());
}

TEST(OVAuthenticationManager, NobodyIsLoggedInAtFirstAndLogoutForgetsTheUser) {
    OVAuthenticationManager manager;
    EXPECT_EQ(manager.orvantaUser(), std::nullopt);
    manager.setOrvantaUserForTesting("user-7");
    EXPECT_EQ(manager.orvantaUser(), "user-7");
    manager.logout();
    EXPECT_EQ(manager.orvantaUser(), std::nullopt);
    // Logging out again changes nothing.
    manager.logout();
    EXPECT_EQ(manager.orvantaUser(), std::nullopt);
}

TEST(OVAuthenticationManager, WithoutALoginServiceALoginFailsOnTheOperationQueue) {
    OVAuthenticationManager manager;
    std::optional<int> result;
    bool onQueue = false;
    manager.loginWithBacklotAccess(true, [&](int value) {
        result = value;
        onQueue = manager.operationQueue().isCurrent();
    });
    manager.operationQueue().sync([] {});
    EXPECT_EQ(result, OVAuthenticationManager::kLoginFailed);
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(manager.orvantaUser(), std::nullopt);
}

TEST(OVAuthenticationManager, TheOperationHearsTheBacklotFlagAndItsResultReachesTheCallbackInOrder) {
    OVAuthenticationManager manager;
    std::vector<bool> asked;
    int next = OVAuthenticationManager::kLoginCancelled;
    manager.setLoginOperationForTesting([&](bool backlotAccess) {
        asked.push_back(backlotAccess);
        return next++;
    });
    std::vector<int> results;
    for (const bool backlot : {false, true, false}) {
        manager.loginWithBacklotAccess(backlot, [&](int value) { results.push_back(value); });
    }
    // An empty callback is allowed.
    manager.loginWithBacklotAccess(false, {});
    manager.operationQueue().sync([] {});
    EXPECT_EQ(asked, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(results, (std::vector<int>{-1, 0, 1}));
}

// ---- With a login service, on the fake clock and a memory secret store.

using gatepass_test::cookie;
using gatepass_test::FakeLogin;

TEST(OVAuthenticationManager, AFreshManagerRestoresTheTokenFromTheSecretStore) {
    FakeLogin login;
    {
        const auto first = login.makeManager();
        first->confirmCSRFToken("tok", login.clock.now + 60);
    }
    EXPECT_EQ(login.secrets->read(kOVCSRFTokenDefaultsKey), "tok");
    const auto restored = login.makeManager();
    restored->flushSecretStore();
    EXPECT_TRUE(restored->hasCSRFToken());
    EXPECT_EQ(restored->csrfToken(), "tok");
    // Nobody is logged in until a cookie says who, and no Backlot access is assumed without "xtrn".
    EXPECT_FALSE(restored->hasOrvantaAccess());
    EXPECT_FALSE(restored->hasBacklotAccess());

    // A stored expiry that does not read as a number restores as no token.
    login.secrets->write(kOVCSRFExpirationDefaultsKey, "soon");
    const auto unreadable = login.makeManager();
    unreadable->flushSecretStore();
    EXPECT_FALSE(unreadable->hasCSRFToken());
}

// A secret store that answers only once the test lets it, like a locked keyring waiting for the user.
class HeldSecretStore final : public OVSecretStore {
  public:
    std::optional<std::string> read(const std::string& key) override {
        hold();
        return memory.read(key);
    }
    void write(const std::string& key, const std::string& value) override {
        hold();
        memory.write(key, value);
    }
    void erase(const std::string& key) override {
        hold();
        memory.erase(key);
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        released.notify_all();
    }

    OVMemorySecretStore memory;
    std::atomic<int> answered{0};

  private:
    void hold() {
        std::unique_lock lock(mutex_);
        released.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        ++answered;
    }
    std::mutex mutex_;
    std::condition_variable released;
    bool released_ = false;
};

// The manager is made and used on the main thread: a secret service that does not answer must not hold it.
TEST(OVAuthenticationManager, ASecretServiceThatDoesNotAnswerHoldsNobody) {
    const auto store = std::make_shared<HeldSecretStore>();
    store->memory.write(kOVCSRFTokenDefaultsKey, "stored");
    store->memory.write(kOVCSRFExpirationDefaultsKey, "99999999999");
    FakeLogin login;
    login.secrets = store;
    const auto manager = login.makeManager();
    manager->confirmCSRFToken("new", login.clock.now + 60);
    EXPECT_EQ(manager->csrfToken(), "new");
    manager->logout();
    EXPECT_EQ(store->answered, 0) << "the calls above returned while the store was still held";
    store->release();
    manager->flushSecretStore();
    EXPECT_FALSE(manager->hasCSRFToken()) << "the stored token, read late, does not undo the logout";
    EXPECT_EQ(store->memory.read(kOVCSRFTokenDefaultsKey), std::nullopt);
}

TEST(OVAuthenticationManager, ATokenExpiringThisSecondOrEarlierIsAbsent) {
    FakeLogin login;
    const auto manager = login.makeManager();
    const double now = login.clock.now;
    const struct {
        double expiration;
        bool present;
    } cases[] = {{now + 1, true}, {now + 0.5, true}, {now, false}, {now - 1, false}, {0, false}};
    for (const auto& row : cases) {
        manager->confirmCSRFToken("tok", row.expiration);
        EXPECT_EQ(manager->hasCSRFToken(), row.present) << row.expiration - now;
    }
    manager->confirmCSRFToken("tok", now + 10);
    login.clock.now += 10;
    EXPECT_FALSE(manager->hasCSRFToken()) << "time alone expires it";
}

TEST(OVAuthenticationManager, LogoutRemovesTheCookiesAndTheStoredToken) {
    FakeLogin login;
    const auto manager = login.makeManager();
    login.confirmEverything(*manager);
    manager->cookies().setCookie(cookie("xs", "session", ".social.example"));
    manager->cookies().setCookie(cookie("other", "o", ".social.example"));
    ASSERT_TRUE(manager->hasBacklotAccess());

    manager->logout();
    EXPECT_EQ(manager->orvantaUser(), std::nullopt);
    EXPECT_FALSE(manager->hasOrvantaAccess());
    EXPECT_FALSE(manager->hasBacklotAccess());
    EXPECT_FALSE(manager->hasCSRFToken());
    for (const char* name : {"c_user", "xs", "xtrn"}) {
        EXPECT_FALSE(manager->cookies().cookieWithName(name)) << name;
    }
    EXPECT_TRUE(manager->cookies().cookieWithName("other"));
    manager->flushSecretStore();
    EXPECT_EQ(login.secrets->read(kOVCSRFTokenDefaultsKey), std::nullopt);
    EXPECT_EQ(login.secrets->read(kOVCSRFExpirationDefaultsKey), std::nullopt);
}

TEST(OVAuthenticationManager, InvalidatingForgetsInMemoryButKeepsCookiesAndTheStoredToken) {
    FakeLogin login;
    const auto manager = login.makeManager();
    login.confirmEverything(*manager);

    manager->invalidateAuthentication();
    EXPECT_FALSE(manager->hasOrvantaAccess());
    EXPECT_FALSE(manager->hasBacklotAccess());
    EXPECT_FALSE(manager->hasCSRFToken());
    EXPECT_TRUE(manager->cookies().cookieWithName("c_user"));
    manager->flushSecretStore();
    EXPECT_EQ(login.secrets->read(kOVCSRFTokenDefaultsKey), "tok");
    // The same user confirms again from the cookie.
    manager->confirmOrvantaAccess();
    EXPECT_EQ(manager->orvantaUser(), "4242");
}

TEST(OVAuthenticationManager, AnotherUserInTheCookieDropsBacklotAccessAndTheToken) {
    FakeLogin login;
    const auto manager = login.makeManager();
    login.confirmEverything(*manager);

    // The same user again keeps them.
    manager->confirmOrvantaAccess();
    EXPECT_TRUE(manager->hasBacklotAccess());
    EXPECT_TRUE(manager->hasCSRFToken());

    manager->cookies().setCookie(cookie("c_user", "78xyz", ".social.example"));
    manager->confirmOrvantaAccess();
    EXPECT_EQ(manager->orvantaUser(), "78");
    EXPECT_FALSE(manager->hasBacklotAccess());
    EXPECT_FALSE(manager->hasCSRFToken());

    // A cookie that is no number reads as nobody.
    manager->cookies().setCookie(cookie("c_user", "abc", ".social.example"));
    manager->confirmOrvantaAccess();
    EXPECT_EQ(manager->orvantaUser(), std::nullopt);
    EXPECT_FALSE(manager->hasOrvantaAccess());
}

TEST(OVAuthenticationManager, BacklotAccessIsAssumedOnlyWhileAnXtrnCookieBacksIt) {
    FakeLogin login;
    const auto manager = login.makeManager();
    manager->cookies().setCookie(cookie("c_user", "77", ".social.example"));
    manager->confirmOrvantaAccess();
    manager->confirmBacklotAccess();
    manager->clearImplicitBacklotAccess();
    EXPECT_FALSE(manager->hasBacklotAccess());
    manager->confirmBacklotAccess();
    manager->cookies().setCookie(cookie("xtrn", "x", ".backlot.example"));
    manager->clearImplicitBacklotAccess();
    EXPECT_TRUE(manager->hasBacklotAccess());
}

} // namespace
