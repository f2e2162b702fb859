#include "Gatepass/OVAuthenticationManager.h"

#include "Dispatch/queue.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
