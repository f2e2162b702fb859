#include "KEDocumentationViewController.h"

#include <QBuffer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <variant>

namespace fs = std::filesystem;

// Answers the internal scheme from the documentation folder, at once and in full.
class KEWebDocumentationViewController::SchemeHandler final : public QWebEngineUrlSchemeHandler {
  public:
    SchemeHandler(fs::path htmlFolder, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), pages_(std::move(htmlFolder)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const auto loaded = pages_.startLoading(job->requestUrl());
        if (const auto* page = std::get_if<KEDocumentationResponse>(&loaded)) {
            auto* body = new QBuffer(job);
            body->setData(page->data);
            job->reply(page->mimeType.toUtf8(), body);
        } else {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
    }

  private:
    KEDocumentationURLProtocol pages_;
};

// Keeps the window on the program's pages and sends the rest to the browser.
class KEWebDocumentationViewController::Page final : public QWebEnginePage {
  public:
    Page(QWebEngineProfile* profile, KEDocumentationViewController& controller)
        : QWebEnginePage(profile, &controller), controller_(controller) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        switch (decidePolicyForNavigation(url, type == NavigationTypeLinkClicked)) {
        case NavigationDecision::Load:
            return true;
        case NavigationDecision::OpenInBrowser:
            controller_.openInBrowser(url);
            return false;
        case NavigationDecision::Ignore:
            return false;
        }
        return false;
    }

    // The page that a new window would show learns its address from its first navigation, hands it to the
    // policy and goes; no window is ever made.
    QWebEnginePage* createWindow(WebWindowType) override {
        auto* catcher = new NewWindowCatcher(profile(), controller_);
        return catcher;
    }

  private:
    class NewWindowCatcher final : public QWebEnginePage {
      public:
        NewWindowCatcher(QWebEngineProfile* profile, KEDocumentationViewController& controller)
            : QWebEnginePage(profile, &controller), controller_(controller) {}

      protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
            controller_.decidePolicyForNewWindowAction(url);
            deleteLater();
            return false;
        }

      private:
        KEDocumentationViewController& controller_;
    };

    KEDocumentationViewController& controller_;
};

void KEWebDocumentationViewController::registerScheme() {
    QWebEngineUrlScheme scheme(KEDocumentationInternalScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

KEWebDocumentationViewController::KEWebDocumentationViewController(fs::path htmlFolder, QWidget* parent)
    : KEDocumentationViewController(parent) {
    // A profile of its own, kept off the disk, with the scheme's handler installed in it.
    auto* profile = new QWebEngineProfile(this);
    profile->installUrlSchemeHandler(KEDocumentationInternalScheme, new SchemeHandler(std::move(htmlFolder), profile));
    view_ = new QWebEngineView(this);
    page_ = new Page(profile, *this);
    view_->setPage(page_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &QWebEngineView::loadStarted, this, [this] { pageLoaded_ = false; });
    connect(view_, &QWebEngineView::loadFinished, this, [this] { pageLoaded_ = true; });
    connect(view_, &QWebEngineView::titleChanged, this, [this](const QString& title) { setWindowTitle(title); });
}

KEWebDocumentationViewController::~KEWebDocumentationViewController() {
    // The page goes before its profile.
    delete view_;
    delete page_;
}

void KEWebDocumentationViewController::loadInternalURL(const QUrl& url) {
    pageLoaded_ = false;
    view_->load(url);
}
