#include "PatchPicker/KEPatchDescriptionView.h"

#include <QDesktopServices>

#include <cmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kStyleSheet =
    "body { margin: 10px; font-size: 12px; } table { font-size: inherit; } "
    "h1 { font-size: 20px; font-weight: 300; } a { text-decoration: none; color: #0288F6; }";

QUrl baseURL() {
    return QUrl(QStringLiteral("https://%1/documentation/patches/somefile.html")
                    .arg(QLatin1String(KEPatchDescriptionView::kDocumentationHost)));
}

} // namespace

KEPatchDescriptionView::KEPatchDescriptionView(QWidget* parent)
    : QTextBrowser(parent), openURL_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDefaultStyleSheet(QLatin1String(kStyleSheet));
    connect(this, &QTextBrowser::anchorClicked, this, &KEPatchDescriptionView::linkClicked);
    setHtml(htmlForInfo(nullptr));
}

void KEPatchDescriptionView::setInfo(KEPatchLibraryInfoRef info) {
    if (info == info_) {
        return;
    }
    info_ = std::move(info);
    setHtml(htmlForInfo(info_.get()));
}

QString KEPatchDescriptionView::htmlForInfo(const KEPatchLibraryInfo* info) {
    if (!info) {
        return QStringLiteral("<html><body></body></html>");
    }
    QString body = htmlForMarkdown(info->about());
    if (body.isEmpty()) {
        body = QStringLiteral("<p>%1</p>").arg(QObject::tr("No description available.").toHtmlEscaped());
    }
    return QStringLiteral("<html><body><h1>%1</h1>%2</body></html>")
        .arg(QString::fromStdString(info->name()).toHtmlEscaped(), body);
}

QString KEPatchDescriptionView::htmlForMarkdown(std::string_view markdown) {
    if (markdown.empty()) {
        return {};
    }
    // CMARK_OPT_DEFAULT is safe: raw HTML is left out and javascript:, vbscript:, file: and data: links
    // lose their targets.
    std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT | CMARK_OPT_NOBREAKS),
        &std::free);
    return html ? QString::fromUtf8(html.get()) : QString();
}

std::optional<QUrl> KEPatchDescriptionView::linkTarget(const QUrl& link) {
    const QUrl resolved = link.isRelative() ? baseURL().resolved(link) : link;
    const QString scheme = resolved.scheme().toLower();
    if (scheme == QLatin1String(kDocumentationScheme)) {
        return resolved;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    if (resolved.host().compare(QLatin1String(kDocumentationHost), Qt::CaseInsensitive) == 0) {
        QUrl docs(QStringLiteral("%1://%2")
                      .arg(QLatin1String(kDocumentationScheme), resolved.path(QUrl::FullyEncoded)));
        docs.setFragment(resolved.fragment());
        return docs;
    }
    return resolved;
}

QVariant KEPatchDescriptionView::loadResource(int /*type*/, const QUrl& /*name*/) {
    // Descriptions never reach files or the network.
    return {};
}

void KEPatchDescriptionView::linkClicked(const QUrl& link) {
    if (const std::optional<QUrl> target = linkTarget(link); target && openURL_) {
        openURL_(*target);
    }
}
