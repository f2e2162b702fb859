// The documentation window's web view on Qt WebEngine: a module of its own (see KEWebDocumentationPage.h).

#include "KEWebDocumentationPage.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// Answers the internal scheme through the hook, at once and in full.
class SchemeHandler final : public QWebEngineUrlSchemeHandler {
  public:
    SchemeHandler(const KEWebDocumentationPageHooks& hooks, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), hooks_(hooks) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const std::optional<KEWebDocumentationPageHooks::Answer> answer =
            hooks_.answer ? hooks_.answer(job->requestUrl()) : std::nullopt;
        if (!answer) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(answer->data);
        job->reply(answer->mimeType.toUtf8(), body);
    }

  private:
    const KEWebDocumentationPageHooks& hooks_;
};

// The page that a new window would show learns its address from its first navigation, hands it to the hook
// and goes.
class NewWindowCatcher final : public QWebEnginePage {
  public:
    NewWindowCatcher(QWebEngineProfile* profile, const KEWebDocumentationPageHooks& hooks, QObject* parent)
        : QWebEnginePage(profile, parent), hooks_(hooks) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (hooks_.newWindowRequested) {
            hooks_.newWindowRequested(url);
        }
        deleteLater();
        return false;
    }

  private:
    const KEWebDocumentationPageHooks& hooks_;
};

class Page final : public QWebEnginePage {
  public:
    Page(QWebEngineProfile* profile, const KEWebDocumentationPageHooks& hooks, QObject* parent)
        : QWebEnginePage(profile, parent), hooks_(hooks) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        return !hooks_.acceptNavigation || hooks_.acceptNavigation(url, type == NavigationTypeLinkClicked);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return new NewWindowCatcher(profile(), hooks_, this); }

  private:
    const KEWebDocumentationPageHooks& hooks_;
};

class WebDocumentationPage final : public KEWebDocumentationPage {
  public:
    WebDocumentationPage(const char* scheme, KEWebDocumentationPageHooks hooks, QWidget* parent)
        : hooks_(std::move(hooks)) {
        // A profile of its own, kept off the disk, with the scheme's handler installed in it.
        profile_ = std::make_unique<QWebEngineProfile>();
        profile_->installUrlSchemeHandler(scheme, new SchemeHandler(hooks_, profile_.get()));
        view_ = new QWebEngineView(parent);
        page_ = new Page(profile_.get(), hooks_, parent);
        view_->setPage(page_);
        QObject::connect(view_, &QWebEngineView::loadStarted, view_, [this] {
            if (hooks_.loadStarted) {
                hooks_.loadStarted();
            }
        });
        QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this] {
            if (hooks_.loadFinished) {
                hooks_.loadFinished();
            }
        });
        QObject::connect(view_, &QWebEngineView::titleChanged, view_, [this](const QString& title) {
            if (hooks_.titleChanged) {
                hooks_.titleChanged(title);
            }
        });
    }
    ~WebDocumentationPage() override {
        // The view and the page go before their profile.
        delete view_.data();
        delete page_.data();
    }

    QWidget* widget() override { return view_; }
    void load(const QUrl& url) override { view_->load(url); }

  private:
    KEWebDocumentationPageHooks hooks_;
    std::unique_ptr<QWebEngineProfile> profile_;
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) KEWebDocumentationPage*
KEMakeWebDocumentationPage(const char* scheme, KEWebDocumentationPageHooks hooks, QWidget* parent);

KEWebDocumentationPage* KEMakeWebDocumentationPage(const char* scheme, KEWebDocumentationPageHooks hooks,
                                                   QWidget* parent) {
    // Before the first profile: the engine reads its schemes once.
    static const bool registered = [scheme] {
        QWebEngineUrlScheme internal(scheme);
        internal.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        internal.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                          QWebEngineUrlScheme::LocalAccessAllowed);
        QWebEngineUrlScheme::registerScheme(internal);
        return true;
    }();
    (void)registered;
    return new WebDocumentationPage(scheme, std::move(hooks), parent);
}
