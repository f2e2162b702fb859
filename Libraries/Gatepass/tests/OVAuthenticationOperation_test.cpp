#include "Gatepass/OVAuthenticationOperation.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Dispatch/queue.h"
#include "GatepassTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using gatepass_test::cookie;
using gatepass_test::FakeAnswer;
using gatepass_test::FakeLogin;

constexpr const char* kLoginPage =
    "https://m.social.example/login.php?next=https%3A%2F%2Fwww.social.example%2F"
    "connect%2Fblank.html&no_next_msg=1";
constexpr const char* kBacklotPage =
    "https://backlot.example/security/reauth_extern/?redirect_uri=https%3A%2F%2F"
    "www.social.example%2Fconnect%2Fblank.html";
constexpr const char* kTokenPage = "https://backlot.example/backlot/api/dtsg";
constexpr const char* kSuccess = "https://www.social.example/connect/blank.html";
constexpr const char* kInvalid = "https://www.backlot.example/common/invalid_request.php?reason=1";

FakeAnswer answer(std::string url, int status = 200, std::string body = {}) {
    return {{}, {std::move(url), status, std::move(body)}, {}};
}

FakeAnswer loggedIn(std::string url = kSuccess) {
    FakeAnswer done = answer(std::move(url));
    done.cookies = {cookie("c_user", "4242", ".social.example"), cookie("xs", "session", ".social.example")};
    return done;
}

FakeAnswer backlotAccepted() {
    FakeAnswer done = answer(std::string(kSuccess) + "?from=backlot");
    done.cookies = {cookie("xtrn", "x", ".backlot.example")};
    return done;
}

class LoginSequence : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kelvo::dispatch::bindMainQueueToQt(); }
    void TearDown() override { pump(); }

    // Runs what the main thread has pending, the windows' deletion included.
    static void pump() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            kelvo::dispatch::mainQueue().drain();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::shared_ptr<OVAuthenticationOperation> begin(bool wantsBacklotAccess, bool userInitiated = true) {
        auto operation =
            std::make_shared<OVAuthenticationOperation>(wantsBacklotAccess, userInitiated, *manager);
        operation->start();
        pump();
        return operation;
    }

    // Serves the pending page with `served`.
    void serve(const FakeAnswer& served) {
        ASSERT_TRUE(login.web.serve(served, manager->cookies()))
            << "no page was loading for " << served.page.url;
        pump();
    }

    std::string tokenBody(double expire, const std::string& token = "T0K") {
        return "for (;;);{\"token\":\"" + token +
               "\",\"expire\":" + std::to_string(static_cast<long long>(expire)) + "}";
    }

    FakeLogin login;
    std::unique_ptr<OVAuthenticationManager> manager = login.makeManager();
};

TEST_F(LoginSequence, WithEveryCredentialPresentItFinishesWithoutAWindow) {
    login.confirmEverything(*manager);
    const auto operation = begin(true);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->callbackResult(), 1);
    EXPECT_EQ(login.web.loadersMade, 0);
}

TEST_F(LoginSequence, SocialAccessAloneIsEnoughWhenBacklotAccessIsNotWanted) {
    manager->cookies().setCookie(cookie("c_user", "4242", ".social.example"));
    manager->confirmOrvantaAccess();
    const auto operation = begin(false);
    EXPECT_EQ(operation->callbackResult(), 1);
    EXPECT_EQ(login.web.loadersMade, 0);
}

TEST_F(LoginSequence, AFullLoginWalksTheThreePagesInOrderAndKeepsTheToken) {
    const auto operation = begin(true);
    ASSERT_EQ(login.web.loads, std::vector<std::string>{kLoginPage});
    ASSERT_TRUE(operation->authenticationView());
    EXPECT_EQ(operation->authenticationView()->webViewSize(), QSize(375, 667));
    serve(loggedIn());
    EXPECT_EQ(manager->orvantaUser(), "4242");
    ASSERT_EQ(login.web.loads.size(), 2u);
    EXPECT_EQ(login.web.loads[1], kBacklotPage);
    EXPECT_EQ(operation->authenticationView()->webViewSize(), QSize(640, 360));
    serve(backlotAccepted());
    EXPECT_TRUE(manager->hasBacklotAccess());
    ASSERT_EQ(login.web.loads.size(), 3u);
    EXPECT_EQ(login.web.loads[2], kTokenPage);
    serve(answer(kTokenPage, 200, tokenBody(login.clock.now + 3600)));

    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->callbackResult(), 1);
    EXPECT_EQ(manager->csrfToken(), "T0K");
    EXPECT_TRUE(manager->hasCSRFToken());
    manager->flushSecretStore();
    EXPECT_EQ(login.secrets->read(kOVCSRFTokenDefaultsKey), "T0K");
    // One window for the whole sequence, gone at its end.
    EXPECT_EQ(login.web.loadersMade, 1);
    EXPECT_FALSE(operation->authenticationView());
    EXPECT_TRUE(login.web.loaders.empty());
}

TEST_F(LoginSequence, TheTokenPageMustGiveAStringTokenAndAFutureExpiry) {
    const struct {
        const char* name;
        std::string body;
        int result;
        std::optional<std::string> stored;
    } cases[] = {
        {"prefixed JSON", tokenBody(login.clock.now + 3600), 1, "T0K"},
        {"without prefix", R"({"token":"A","expire":)" + std::to_string(1'800'003'600) + "}", 1, "A"},
        {"prefix twice", "for (;;);for (;;);" + tokenBody(login.clock.now + 60, "B").substr(9), 1, "B"},
        {"expiry in the past: kept, but no token", tokenBody(login.clock.now - 1, "OLD"), 0, "OLD"},
        {"expiry now", tokenBody(login.clock.now, "NOW"), 0, "NOW"},
        {"not JSON", "for (;;);<html>nope</html>", 0, std::nullopt},
        {"JSON array", "for (;;);[1,2]", 0, std::nullopt},
        {"token not a string", R"(for (;;);{"token":12,"expire":1900000000})", 0, std::nullopt},
        {"expiry not a number", R"(for (;;);{"token":"C","expire":"1900000000"})", 0, std::nullopt},
        {"no expiry", R"(for (;;);{"token":"C"})", 0, std::nullopt},
        {"empty", "", 0, std::nullopt},
    };
    for (const auto& row : cases) {
        login.secrets = OVSecretStore::inMemory();
        manager = login.makeManager();
        login.web.loads.clear();
        manager->cookies().setCookie(cookie("c_user", "4242", ".social.example"));
        manager->cookies().setCookie(cookie("xtrn", "x", ".backlot.example"));
        manager->confirmOrvantaAccess();
        manager->confirmBacklotAccess();
        const auto operation = begin(true);
        ASSERT_EQ(login.web.loads, std::vector<std::string>{kTokenPage}) << row.name;
        serve(answer(kTokenPage, 200, row.body));
        EXPECT_TRUE(operation->isFinished()) << row.name;
        EXPECT_EQ(operation->callbackResult(), row.result) << row.name;
        manager->flushSecretStore();
        EXPECT_EQ(login.secrets->read(kOVCSRFTokenDefaultsKey), row.stored) << row.name;
        EXPECT_EQ(login.web.loads.size(), 1u) << row.name << ": the token page is asked once";
    }
}

TEST_F(LoginSequence, TheLoginStepEndsByTheAddressItReaches) {
    const struct {
        const char* name;
        FakeAnswer served;
        int result;
    } cases[] = {
        {"success page", loggedIn(), 1},
        {"news feed instead", loggedIn("https://m.social.example/home.php?ref=login"), 1},
        {"saving the device", loggedIn("https://m.social.example/login/save-device/?x=1"), 1},
        {"success address with an error status",
         [] {
             FakeAnswer failed = loggedIn();
             failed.page.httpStatus = 500;
             return failed;
         }(),
         0},
        {"invalid request page", answer(kInvalid), 0},
        {"no answer at all", answer(kSuccess, 0), 0},
        {"success address of another origin", loggedIn("https://evil.example/connect/blank.html"), -2},
    };
    for (const auto& row : cases) {
        manager = login.makeManager();
        const auto operation = begin(false);
        serve(row.served);
        if (row.result == -2) {
            // Neither success nor failure: the page waits for the user, shown at the step's size.
            EXPECT_FALSE(operation->isFinished()) << row.name;
            ASSERT_TRUE(operation->authenticationView()) << row.name;
            EXPECT_TRUE(operation->authenticationView()->showsWebView()) << row.name;
            EXPECT_EQ(operation->authenticationView()->size(), QSize(375, 667)) << row.name;
            operation->cancel();
            continue;
        }
        EXPECT_TRUE(operation->isFinished()) << row.name;
        EXPECT_EQ(operation->callbackResult(), row.result) << row.name;
    }
}

TEST_F(LoginSequence, TheFailurePageEndsTheBacklotAndTokenStepsToo) {
    for (const int failingStep : {2, 3}) {
        manager = login.makeManager();
        login.web.loads.clear();
        const auto operation = begin(true);
        serve(loggedIn());
        if (failingStep == 3) {
            serve(backlotAccepted());
        }
        serve(answer(kInvalid));
        EXPECT_TRUE(operation->isFinished()) << failingStep;
        EXPECT_EQ(operation->callbackResult(), 0) << failingStep;
        EXPECT_EQ(login.web.loads.size(), static_cast<std::size_t>(failingStep)) << "no step is retried";
    }
}

TEST_F(LoginSequence, AFailedStepIsNotTriedAgain) {
    const auto operation = begin(false);
    serve(answer(kSuccess, 404));
    EXPECT_EQ(operation->callbackResult(), 0);
    EXPECT_EQ(login.web.loads, std::vector<std::string>{kLoginPage});
    EXPECT_FALSE(login.web.serve(loggedIn(), manager->cookies()));
}

TEST_F(LoginSequence, APageThatNeverEndsFailsAtTheRequestTimeout) {
    const auto operation = begin(false);
    ASSERT_TRUE(operation->authenticationView());
    EXPECT_TRUE(operation->authenticationView()->isTimingRequest());
    operation->authenticationView()->requestTimeout();
    pump();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->callbackResult(), 0);
}

TEST_F(LoginSequence, CancelOrClosingTheWindowEndsTheLoginAsCancelled) {
    for (const bool viaCloseButton : {false, true}) {
        manager = login.makeManager();
        const auto operation = begin(false);
        OVAuthenticationView* view = operation->authenticationView();
        ASSERT_TRUE(view);
        serve(answer("https://m.social.example/login.php?step=form"));
        ASSERT_TRUE(view->isVisible());
        if (viaCloseButton) {
            view->close();
        } else {
            view->cancelButton()->click();
        }
        EXPECT_TRUE(operation->isFinished());
        EXPECT_EQ(operation->callbackResult(), -1) << viaCloseButton;
        pump();
        EXPECT_FALSE(operation->authenticationView());
        EXPECT_TRUE(login.web.loaders.empty());
    }
}

TEST_F(LoginSequence, TwoLoginsRunOneAfterTheOtherAndTheSecondNeedsNoPage) {
    std::vector<int> results;
    std::atomic<int> done = 0;
    std::atomic<bool> onQueue = true;
    for (int i = 0; i < 2; ++i) {
        manager->loginWithBacklotAccess(false, [&](int result) {
            onQueue = onQueue && manager->operationQueue().isCurrent();
            results.push_back(result);
            ++done;
        });
    }
    // Bounded waits for the queue's thread; no assertion on how long they take.
    auto waitFor = [&](auto condition) {
        for (int i = 0; i < 20'000 && !condition(); ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    waitFor([&] { return login.web.current() != nullptr && login.web.current()->loading_.has_value(); });
    serve(loggedIn());
    waitFor([&] { return done == 2; });
    manager->operationQueue().sync([] {});
    EXPECT_EQ(results, (std::vector<int>{1, 1}));
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(login.web.loadersMade, 1);
    EXPECT_EQ(manager->orvantaUser(), "4242");
}

TEST_F(LoginSequence, AManagerGoingAwayCancelsItsRunningLogin) {
    std::atomic<int> result = 99;
    manager->loginWithBacklotAccess(false, [&](int value) { result = value; });
    for (int i = 0; i < 20'000 && login.web.current() == nullptr; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(login.web.current());
    manager.reset();
    EXPECT_EQ(result, -1);
}

} // namespace
