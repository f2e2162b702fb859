// The login window's real page: a Qt WebEngine page on an off-the-record profile (nothing of the login is
// written to disk by the engine), whose cookies are the login's cookie jar. A module of its own, loaded with
// the first login page, so that the program starts without the web engine.

#include "Gatepass/OVCookieJar.h"
#include "Gatepass/OVPageLoader.h"

#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

OVCookie toCookie(const QNetworkCookie& cookie) {
    OVCookie converted;
    converted.name = cookie.name().toStdString();
    converted.value = cookie.value().toStdString();
    converted.domain = cookie.domain().toLower().toStdString();
    converted.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
    converted.secure = cookie.isSecure();
    return converted;
}

QNetworkCookie toNetworkCookie(const OVCookie& cookie) {
    QNetworkCookie converted(QByteArray::fromStdString(cookie.name), QByteArray::fromStdString(cookie.value));
    converted.setDomain(QString::fromStdString(cookie.domain));
    converted.setPath(QString::fromStdString(cookie.path));
    converted.setSecure(cookie.secure);
    return converted;
}

class WebEnginePageLoader final : public OVPageLoader {
  public:
    WebEnginePageLoader(OVCookieJar& cookies, const OVLoginAddresses& addresses)
        : profile_(new QWebEngineProfile()), view_(new QWebEngineView()) {
        QWebEngineCookieStore* store = profile_->cookieStore();
        // Cookies are read and sent only with the configured origins.
        store->setCookieFilter([addresses](const QWebEngineCookieStore::FilterRequest& request) {
            return addresses.mayCarryCredentials(request.origin.toString().toStdString());
        });
        for (const OVCookie& cookie : cookies.allCookies()) {
            store->setCookie(toNetworkCookie(cookie));
        }
        // The jar keeps only the cookies of the configured hosts.
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile_.get(),
                         [&cookies](const QNetworkCookie& cookie) { cookies.setCookie(toCookie(cookie)); });
        QObject::connect(
            store, &QWebEngineCookieStore::cookieRemoved, profile_.get(),
            [&cookies](const QNetworkCookie& cookie) { cookies.removeCookie(toCookie(cookie)); });
        page_ = new QWebEnginePage(profile_.get(), view_);
        view_->setPage(page_);
        QObject::connect(page_, &QWebEnginePage::loadingChanged, view_,
                         [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
    }

    ~WebEnginePageLoader() override {
        // The page goes before its profile.
        delete view_.data();
    }

    void setClient(OVPageLoaderClient* client) override { client_ = client; }
    void load(const std::string& url) override { page_->load(QUrl(QString::fromStdString(url))); }
    void stop() override {
        if (page_ != nullptr) {
            page_->triggerAction(QWebEnginePage::Stop);
        }
    }
    QWidget* widget() override { return view_; }

  private:
    void loadingChanged(const QWebEngineLoadingInfo& info) {
        const std::string url = info.url().toString().toStdString();
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            if (client_ != nullptr) {
                client_->pageLoadStarted(url);
            }
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            // The token page's JSON is its text.
            page_->toPlainText([this, view = QPointer(view_), url](const QString& text) {
                if (view && client_ != nullptr) {
                    client_->pageLoadFinished({url, 200, text.toStdString()});
                }
            });
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (client_ != nullptr) {
                const bool answered = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
                client_->pageLoadFinished({url, answered ? info.errorCode() : 0, {}});
            }
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
    }

    std::unique_ptr<QWebEngineProfile> profile_;
    QPointer<QWebEngineView> view_;
    QWebEnginePage* page_ = nullptr;
    OVPageLoaderClient* client_ = nullptr;
};

} // namespace

// The module's entry (OVPageLoader::webEngine loads the module with the first login page).
extern "C" __attribute__((visibility("default"))) OVPageLoader*
OVMakeWebEnginePageLoader(OVCookieJar& cookies, const OVLoginAddresses& addresses);

OVPageLoader* OVMakeWebEnginePageLoader(OVCookieJar& cookies, const OVLoginAddresses& addresses) {
    return new WebEnginePageLoader(cookies, addresses);
}
