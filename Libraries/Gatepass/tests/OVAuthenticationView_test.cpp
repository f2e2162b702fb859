#include "Gatepass/OVAuthenticationView.h"

#include "GatepassTestSupport.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using gatepass_test::FakePageLoader;
using gatepass_test::FakeWeb;

constexpr const char* kViewSuccess = "https://www.social.example/connect/blank.html";
constexpr const char* kFailure = "https://www.backlot.example/common/invalid_request.php";

// Success and failure by address prefix, and every end the window reports.
class RecordingDelegate final : public OVAuthenticationViewDelegate {
  public:
    bool isSuccessURL(const std::string& url) const override { return url.starts_with(kViewSuccess); }
    bool isFailureURL(const std::string& url) const override { return url.starts_with(kFailure); }
    void finishAuthRequestWithSuccessPage(const OVLoadedPage* page) override {
        ends.push_back(page ? std::optional<std::string>(page->url) : std::nullopt);
    }
    void cancelAuthenticationView(OVAuthenticationView&) override { ++cancels; }

    std::vector<std::optional<std::string>> ends;
    int cancels = 0;
};

class LoginWindow : public ::testing::Test {
  protected:
    std::unique_ptr<OVAuthenticationView> makeView(bool userInitiated) {
        auto view =
            std::make_unique<OVAuthenticationView>(userInitiated, std::make_unique<FakePageLoader>(web));
        view->setDelegate(&delegate);
        return view;
    }

    void finish(std::string url, int status = 200) {
        FakeAnswer served{{}, {std::move(url), status, {}}, {}};
        ASSERT_TRUE(web.serve(served, jar));
    }

    using FakeAnswer = gatepass_test::FakeAnswer;
    FakeWeb web;
    OVCookieJar jar{OVLoginAddresses(gatepass_test::testService())};
    RecordingDelegate delegate;
};

TEST_F(LoginWindow, AUserStartedLoginShowsTheBarOnlyWhenLoadingTakesLong) {
    const auto view = makeView(true);
    EXPECT_EQ(view->windowTitle(),
              QCoreApplication::applicationName() + QString::fromUtf8(" \u2014 Orvanta Login"));
    view->loadRequest("https://m.social.example/login.php");
    EXPECT_TRUE(view->isWaitingToShowWindow());
    EXPECT_TRUE(view->isTimingRequest());
    EXPECT_FALSE(view->isVisible());

    // A quick success: no window, and the request is no longer timed.
    finish(kViewSuccess);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->isTimingRequest());
    ASSERT_EQ(delegate.ends.size(), 1u);
    EXPECT_EQ(delegate.ends[0], kViewSuccess);

    // The next page does not restart the wait; when it has passed, the bar shows, at 400 x 38.
    view->loadRequest("https://backlot.example/security/reauth_extern/");
    EXPECT_TRUE(view->isWaitingToShowWindow());
    view->timedOutWaitingForLoadingWindow();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->showsWindow());
    EXPECT_FALSE(view->showsWebView());
    EXPECT_FALSE(view->isWaitingToShowWindow());
    EXPECT_EQ(view->size(), OVAuthenticationView::kLoadingBarSize);
    EXPECT_TRUE(view->progressIndicator()->isVisible());
    EXPECT_TRUE(view->cancelButton()->isVisible());
    EXPECT_FALSE(view->pageWidget()->isVisible());
    EXPECT_EQ(view->cancelButton()->text(), "Cancel");

    // Once shown, a later page does not wait again.
    finish(kViewSuccess);
    view->loadRequest("https://backlot.example/backlot/api/dtsg");
    EXPECT_FALSE(view->isWaitingToShowWindow());
    if (const char* folder = std::getenv("KELVO_SCREENSHOT_DIR")) {
        view->grab().save(QString::fromUtf8(folder) + "/login-window-loading.png");
    }
}

TEST_F(LoginWindow, ALoginThatIsNotUserStartedShowsOnlyAPageThatNeedsInput) {
    const auto view = makeView(false);
    view->setWebViewSize({375, 667});
    view->loadRequest("https://m.social.example/login.php");
    EXPECT_FALSE(view->isWaitingToShowWindow());
    EXPECT_FALSE(view->isVisible());

    finish("https://m.social.example/login.php?form=1");
    EXPECT_TRUE(delegate.ends.empty()) << "the form waits for the user";
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->showsWebView());
    EXPECT_EQ(view->size(), QSize(375, 667));
    EXPECT_TRUE(view->pageWidget()->isVisible());
    EXPECT_FALSE(view->cancelButton()->isVisible());
    if (const char* folder = std::getenv("KELVO_SCREENSHOT_DIR")) {
        view->grab().save(QString::fromUtf8(folder) + "/login-window-form.png");
    }

    // The user submits: the success page starts loading and is never shown.
    FakeAnswer redirected{{kViewSuccess}, {std::string(kViewSuccess) + "?done", 200, {}}, {}};
    web.current()->loading_ = "https://m.social.example/login.php?submit=1";
    ASSERT_TRUE(web.serve(redirected, jar));
    EXPECT_FALSE(view->showsWebView());
    EXPECT_EQ(view->size(), OVAuthenticationView::kLoadingBarSize);
    ASSERT_EQ(delegate.ends.size(), 1u);
    EXPECT_EQ(delegate.ends[0], std::string(kViewSuccess) + "?done");
}

TEST_F(LoginWindow, FailuresTimeoutsAndErrorStatusesEndThePageWithoutIt) {
    const auto view = makeView(false);
    const struct {
        const char* url;
        int status;
    } failures[] = {{kFailure, 200}, {kViewSuccess, 500}, {kViewSuccess, 0}, {"https://m.social.example/", 302}};
    for (const auto& row : failures) {
        delegate.ends.clear();
        view->loadRequest("https://m.social.example/login.php");
        finish(row.url, row.status);
        ASSERT_EQ(delegate.ends.size(), 1u) << row.url << " " << row.status;
        EXPECT_EQ(delegate.ends[0], std::nullopt) << row.url << " " << row.status;
        EXPECT_FALSE(view->isTimingRequest());
    }
    delegate.ends.clear();
    view->loadRequest("https://m.social.example/login.php");
    view->requestTimeout();
    ASSERT_EQ(delegate.ends.size(), 1u);
    EXPECT_EQ(delegate.ends[0], std::nullopt);
    EXPECT_FALSE(web.current()->loading_) << "the stuck page was stopped";
}

TEST_F(LoginWindow, TheCloseButtonAndCancelBothCancel) {
    const auto view = makeView(true);
    view->loadRequest("https://m.social.example/login.php");
    view->timedOutWaitingForLoadingWindow();
    view->cancelButton()->click();
    EXPECT_EQ(delegate.cancels, 1);
    view->close();
    EXPECT_EQ(delegate.cancels, 2);
    EXPECT_TRUE(view->isVisible()) << "the login sequence decides when the window goes";
}

} // namespace
