#include "Gatepass/OVAuthenticationView.h"

#include "Gatepass/OVAuthenticationManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

int milliseconds(double seconds) {
    return static_cast<int>(seconds * 1000);
}

} // namespace

OVAuthenticationView::OVAuthenticationView(bool userInitiated, std::unique_ptr<OVPageLoader> loader)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      userInitiated_(userInitiated), loader_(std::move(loader)) {
    const QString name = QCoreApplication::applicationName();
    const QString login = tr("Orvanta Login");
    setWindowTitle(name.isEmpty() ? login : name + QStringLiteral(" \u2014 ") + login);

    progressIndicator_ = new QProgressBar(this);
    progressIndicator_->setRange(0, 0); // indeterminate: it keeps moving while shown
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setGeometry(10, 10, 304, 18);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setGeometry(318, 7, 80, 24);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });

    loader_->setClient(this);
    page_ = loader_->widget();
    page_->setParent(this);
    page_->setGeometry(0, 0, kInitialWebViewSize.width(), kInitialWebViewSize.height());

    showWindowTimeout_.setSingleShot(true);
    showWindowTimeout_.setInterval(milliseconds(kOVAuthenticationWaitForLoadingWindowTimeout));
    connect(&showWindowTimeout_, &QTimer::timeout, this, [this] { timedOutWaitingForLoadingWindow(); });
    requestTimeout_.setSingleShot(true);
    requestTimeout_.setInterval(milliseconds(kOVAuthenticationRequestTimeout));
    connect(&requestTimeout_, &QTimer::timeout, this, [this] { requestTimeout(); });

    updateSubViews();
}

OVAuthenticationView::~OVAuthenticationView() {
    // The page goes before its loader (whose profile must outlive it).
    loader_->setClient(nullptr);
    loader_->stop();
    delete page_;
    page_ = nullptr;
    loader_.reset();
}

void OVAuthenticationView::loadRequest(const std::string& url) {
    setShowWebView(false);
    // The wait runs once per window: later pages do not restart it.
    if (userInitiated_ && !showWindow_ && !showWindowTimeout_.isActive()) {
        showWindowTimeout_.start();
    }
    loader_->load(url);
    requestTimeout_.start();
}

void OVAuthenticationView::setWebViewSize(QSize size) {
    webViewSize_ = size;
    updateSubViews();
}

void OVAuthenticationView::setShowWindow(bool show) {
    if (show == showWindow_) {
        return;
    }
    showWindow_ = show;
    if (show) {
        showWindowTimeout_.stop();
        centreOnScreen();
        QWidget::show();
        raise();
        activateWindow();
    }
}

void OVAuthenticationView::setShowWebView(bool show) {
    if (show == showWebView_) {
        return;
    }
    showWebView_ = show;
    if (show) {
        setShowWindow(true);
    }
    updateSubViews();
    centreOnScreen();
}

void OVAuthenticationView::updateSubViews() {
    if (showWebView_) {
        setFixedSize(webViewSize_);
        page_->setGeometry(0, 0, webViewSize_.width(), webViewSize_.height());
        progressIndicator_->hide();
        cancelButton_->hide();
        page_->show();
    } else {
        setFixedSize(kLoadingBarSize);
        page_->hide();
        progressIndicator_->show();
        cancelButton_->show();
    }
}

void OVAuthenticationView::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void OVAuthenticationView::stopLoading() {
    loader_->stop();
    setShowWebView(false);
}

void OVAuthenticationView::requestTimeout() {
    requestTimeout_.stop();
    stopLoading();
    if (delegate_ != nullptr) {
        delegate_->finishAuthRequestWithSuccessPage(nullptr);
    }
}

void OVAuthenticationView::timedOutWaitingForLoadingWindow() {
    setShowWindow(true);
}

void OVAuthenticationView::cancel() {
    if (delegate_ != nullptr) {
        delegate_->cancelAuthenticationView(*this);
    }
}

void OVAuthenticationView::closeEvent(QCloseEvent* event) {
    // The close button is a Cancel; the login sequence hides the window itself when it ends.
    event->ignore();
    cancel();
}

void OVAuthenticationView::pageLoadStarted(const std::string& url) {
    // The end pages of the steps are never shown.
    if (delegate_ != nullptr && (delegate_->isSuccessURL(url) || delegate_->isFailureURL(url))) {
        setShowWebView(false);
    }
}

void OVAuthenticationView::pageLoadFinished(const OVLoadedPage& page) {
    requestTimeout_.stop();
    if (delegate_ == nullptr) {
        return;
    }
    if (page.httpStatus == 200 && !delegate_->isFailureURL(page.url) && !delegate_->isSuccessURL(page.url)) {
        // The page waits for the user.
        setShowWebView(true);
        return;
    }
    const bool succeeded =
        page.httpStatus == 200 && delegate_->isSuccessURL(page.url) && !delegate_->isFailureURL(page.url);
    stopLoading();
    delegate_->finishAuthRequestWithSuccessPage(succeeded ? &page : nullptr);
}
