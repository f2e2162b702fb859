// OVAuthenticationOperation: one login sequence. It checks the manager's three credentials in order (the
// social-site user, the Backlot access when wanted, the request token) and obtains each missing one by
// loading one page into the login window: the social site's login form, the Backlot site's re-authentication
// page, the Backlot site's token page. A step succeeds when the window arrives at that step's success
// address; each step is tried at most once, so a step that fails ends the sequence with 0 at the next
// decision.
//
// `start` and the first decision run on the caller's thread (the manager's queue); the pages, their ends and
// the later decisions run on the main thread, reached through the main queue with the sequence held weakly.
// The login window exists only while a step needs it. Results: 1 every wanted credential present, 0 a step
// failed, -1 cancelled (Cancel, the window's close button, or the manager going away).

#pragma once

#include "Gatepass/OVAuthenticationView.h"

#include <QPointer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class OVAuthenticationManager;

enum class OVAuthFactor { None = 0, OrvantaLogin = 1, BacklotAccess = 2, CSRFToken = 3 };

class OVAuthenticationOperation final : public std::enable_shared_from_this<OVAuthenticationOperation>,
                                        private OVAuthenticationViewDelegate {
  public:
    // `manager` outlives the sequence (it cancels the running one when it goes) and has login addresses.
    OVAuthenticationOperation(bool wantsBacklotAccess, bool userInitiated, OVAuthenticationManager& manager);
    ~OVAuthenticationOperation();

    void start();
    // Any thread: ends the sequence as cancelled.
    void cancel();
    // Blocks until the sequence has finished (never on the main thread while it shows pages); the result.
    int waitUntilFinished();

    bool isFinished() const;
    bool isCancelled() const;
    // -1 when cancelled, the result otherwise.
    int callbackResult() const;

    // The page of a step, its success address, and the window size it shows at.
    std::string authenticationURLForAuthFactor(OVAuthFactor factor) const;
    std::string successURLForAuthFactor(OVAuthFactor factor) const;
    static QSize webViewSizeForAuthFactor(OVAuthFactor factor);

    // The window of the current step (tests); null when none.
    OVAuthenticationView* authenticationView() const { return authenticationView_; }
    OVAuthFactor authFactor() const { return authFactor_; }

    // The login window's delegate.
    bool isSuccessURL(const std::string& url) const override;
    bool isFailureURL(const std::string& url) const override;
    void finishAuthRequestWithSuccessPage(const OVLoadedPage* page) override;
    void cancelAuthenticationView(OVAuthenticationView& view) override;

  private:
    void continueAuthentication();
    void tryAuthFactor(bool& hasTried, OVAuthFactor factor);
    void startAuthFactor(OVAuthFactor factor);
    void showAuthFactor();
    void finishOrvantaAccess(const std::optional<OVLoadedPage>& page);
    void finishBacklotAccess(const std::optional<OVLoadedPage>& page);
    void finishCSRFToken(const std::optional<OVLoadedPage>& page);
    void finish(int result);
    void dropWindow();

    const bool wantsBacklotAccess_;
    const bool userInitiated_;
    OVAuthenticationManager& manager_;
    bool hasTriedGettingOrvantaAccess_ = false;
    bool hasTriedGettingBacklotAccess_ = false;
    bool hasTriedGettingCSRFToken_ = false;
    OVAuthFactor authFactor_ = OVAuthFactor::None;
    QPointer<OVAuthenticationView> authenticationView_; // main thread

    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
    bool cancelled_ = false;
    int result_ = 0;
};
