// KEWebDocumentationPage: the web view of the documentation window, behind an interface so that the web
// engine lives in a module of its own (KEWebDocumentationPage.cpp), loaded with the first page shown
// rather than with the program. The page knows nothing of the documentation: the hooks answer the internal
// scheme and decide where navigations go. Main thread only.

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

struct KEWebDocumentationPageHooks {
    struct Answer {
        QByteArray data;
        QString mimeType;
    };
    // The internal scheme's answer for an address; none: not found.
    std::function<std::optional<Answer>(const QUrl& url)> answer;
    // Whether the view loads a navigation of one of its frames; otherwise the hook has dealt with it.
    std::function<bool(const QUrl& url, bool linkClicked)> acceptNavigation;
    // A page asked for a new window to show `url`; none is ever made.
    std::function<void(const QUrl& url)> newWindowRequested;
    std::function<void()> loadStarted;
    std::function<void()> loadFinished;
    std::function<void(const QString& title)> titleChanged;
};

class KEWebDocumentationPage {
  public:
    virtual ~KEWebDocumentationPage() = default;
    // The view, a child of the parent the page was made with.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
};

// The module's entry: registers `scheme` with the web engine (the first time, before any page exists) and
// makes a page of that scheme whose view is a child of `parent`.
using KEWebDocumentationPageMaker = KEWebDocumentationPage* (*)(const char* scheme, KEWebDocumentationPageHooks hooks,
                                                               QWidget* parent);
inline constexpr const char* kKEMakeWebDocumentationPageEntry = "KEMakeWebDocumentationPage";
