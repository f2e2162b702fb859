#include "KEDocumentationViewController.h"

#include <QDesktopServices>
#include <QRegularExpression>

#include <array>

KEDocumentationViewController::KEDocumentationViewController(QWidget* parent) : QWidget(parent) {
    resize(kWidth, kHeight);
    openInBrowser_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

KEDocumentationViewController::~KEDocumentationViewController() = default;

void KEDocumentationViewController::loadURL(const QUrl& url) {
    if (url.scheme() != QLatin1String(KEDocumentationScheme)) {
        return;
    }
    currentInternalURL_ = KEDocumentationURLProtocol::documentationURLForPath(url.path(QUrl::FullyEncoded));
    loadInternalURL(currentInternalURL_);
}

void KEDocumentationViewController::loadInternalURL(const QUrl&) {}

bool KEDocumentationViewController::URLHostIsWhitelisted(const QUrl& url) {
    // The sites the documentation and the licences link to.
    static constexpr std::array<const char*, 4> kHosts = {"www.qt.io", "www.gnu.org", "opensource.org",
                                                          "www.mozilla.org"};
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host();
    for (const char* allowed : kHosts) {
        if (host == QLatin1String(allowed)) {
            return true;
        }
    }
    return false;
}

void KEDocumentationViewController::decidePolicyForNewWindowAction(const QUrl& url) {
    if (URLHostIsWhitelisted(url)) {
        openInBrowser(url);
    }
}

KEDocumentationViewController::NavigationDecision KEDocumentationViewController::decidePolicyForNavigation(
    const QUrl& url, bool linkClicked) {
    if (exampleNameOfURL(url)) {
        // Only a click opens a document: a page cannot open one by itself.
        return linkClicked ? NavigationDecision::OpenExample : NavigationDecision::Ignore;
    }
    if (url.scheme() == QLatin1String(KEDocumentationInternalScheme)) {
        return NavigationDecision::Load;
    }
    const QString scheme = url.scheme();
    if (linkClicked && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                        scheme == QLatin1String("mailto"))) {
        return NavigationDecision::OpenInBrowser;
    }
    return NavigationDecision::Ignore;
}

void KEDocumentationViewController::openInBrowser(const QUrl& url) {
    if (openInBrowser_) {
        openInBrowser_(url);
    }
}

std::optional<QString> KEDocumentationViewController::exampleNameOfURL(const QUrl& url) {
    static const QRegularExpression kExample(QStringLiteral("^/documentation/examples/([A-Za-z0-9_-]+)/?$"));
    if (url.scheme() != QLatin1String(KEDocumentationInternalScheme) || !url.host().isEmpty() ||
        url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = kExample.match(url.path(QUrl::FullyEncoded));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

void KEDocumentationViewController::openExample(const QUrl& url) {
    if (const std::optional<QString> name = exampleNameOfURL(url); name && openExample_) {
        openExample_(*name);
    }
}
