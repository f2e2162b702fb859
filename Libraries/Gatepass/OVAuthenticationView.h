// OVAuthenticationView: the login window. It has two faces: a slim bar with a busy indicator and a Cancel
// button while a page loads, and the page itself, at the size of the current step, when the page waits for
// the user. It puts itself on screen only when a page needs input or, for a user-started login, when loading
// has taken longer than kOVAuthenticationWaitForLoadingWindowTimeout. Every page ends, for its delegate, as
// success (the loaded page), failure, or cancel (the Cancel button or the window's close button); a page
// that has not finished within kOVAuthenticationRequestTimeout fails.
//
// The timers belong to the window, so a timer never outlives it. Main thread.

#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "Gatepass/OVPageLoader.h"

class QProgressBar;
class QPushButton;

class OVAuthenticationView;

class OVAuthenticationViewDelegate {
  public:
    virtual bool isSuccessURL(const std::string& url) const = 0;
    virtual bool isFailureURL(const std::string& url) const = 0;
    // The page has ended: `page` on success, null on failure.
    virtual void finishAuthRequestWithSuccessPage(const OVLoadedPage* page) = 0;
    virtual void cancelAuthenticationView(OVAuthenticationView& view) = 0;

  protected:
    ~OVAuthenticationViewDelegate() = default;
};

class OVAuthenticationView final : public QWidget, private OVPageLoaderClient {
  public:
    static constexpr QSize kLoadingBarSize{400, 38};
    static constexpr QSize kInitialWebViewSize{640, 360};

    OVAuthenticationView(bool userInitiated, std::unique_ptr<OVPageLoader> loader);
    ~OVAuthenticationView() override;

    void setDelegate(OVAuthenticationViewDelegate* delegate) { delegate_ = delegate; }
    void loadRequest(const std::string& url);
    void setWebViewSize(QSize size);
    QSize webViewSize() const { return webViewSize_; }
    void setShowWindow(bool show);
    void setShowWebView(bool show);
    void stopLoading();

    // The timers' ends (public so that tests need not wait for them).
    void requestTimeout();
    void timedOutWaitingForLoadingWindow();
    void cancel();

    bool showsWindow() const { return showWindow_; }
    bool showsWebView() const { return showWebView_; }
    bool isWaitingToShowWindow() const { return showWindowTimeout_.isActive(); }
    bool isTimingRequest() const { return requestTimeout_.isActive(); }
    QWidget* pageWidget() const { return page_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void pageLoadStarted(const std::string& url) override;
    void pageLoadFinished(const OVLoadedPage& page) override;
    void updateSubViews();
    void centreOnScreen();

    const bool userInitiated_;
    std::unique_ptr<OVPageLoader> loader_;
    QWidget* page_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer showWindowTimeout_;
    QTimer requestTimeout_;
    bool showWindow_ = false;
    bool showWebView_ = false;
    QSize webViewSize_ = kInitialWebViewSize;
    OVAuthenticationViewDelegate* delegate_ = nullptr;
};
