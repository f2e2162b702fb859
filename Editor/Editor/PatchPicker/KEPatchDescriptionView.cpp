#include "PatchPicker/KEPatchDescriptionView.h"

#include "EditorSurface/KEToolbarGlyph.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"

#include "Quiltwork/qt_values.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmark.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr const char* kStyleSheet =
    "body { margin: 10px; font-size: 12px; } table { font-size: inherit; } "
    "h1 { font-size: 20px; font-weight: 300; } a { text-decoration: none; color: #0288F6; }";

// The documented prototypes, read once from the folder, again after the folder is set.
struct KEDocumentedPrototypes {
    std::mutex mutex;
    std::optional<fs::path> folder;
    std::optional<std::set<std::string>> prototypes;
};

KEDocumentedPrototypes& documentedPrototypes() {
    static KEDocumentedPrototypes shared;
    return shared;
}

QUrl baseURL() {
    return QUrl(QStringLiteral("https://%1/documentation/patches/somefile.html")
                    .arg(QLatin1String(KEPatchDescriptionView::kDocumentationHost)));
}

} // namespace

KEPatchDescriptionOpenInDocsBar::KEPatchDescriptionOpenInDocsBar(QWidget* parent)
    : QWidget(parent), label_(new QLabel(QObject::tr("View documentation"), this)) {
    setObjectName(QStringLiteral("openInDocs"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    const QColor text = kelvo::quiltwork::QWQtColor(KEColors::ovePatchPickerPopoverOpenInDocsTextColor().color);
    label_->setFont(kelvo::quiltwork::QWQtFont(KEFonts::ovePatchPickerPopoverItemFont()));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, text);
    label_->setPalette(palette);
    label_->setFixedHeight(17);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("openInDocsIcon"));
    icon->setPixmap(KEToolbarGlyph("toolbar_help", text).pixmap(16, 16));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);
    layout->addWidget(label_, 1, Qt::AlignVCenter);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
}

void KEPatchDescriptionOpenInDocsBar::paintEvent(QPaintEvent*) {
    // The divider along the top, the full width.
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1),
                     kelvo::quiltwork::QWQtColor(KEColors::ovePatchPickerPopoverDivider().color));
}

void KEPatchDescriptionOpenInDocsBar::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void KEPatchDescriptionOpenInDocsBar::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click && clicked && !prototype_.empty()) {
        clicked(KEPatchDescriptionView::documentationURLForPrototype(prototype_));
    }
}

KEPatchDescriptionView::KEPatchDescriptionView(QWidget* parent)
    : QTextBrowser(parent), openURL_([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      docsBar_(new KEPatchDescriptionOpenInDocsBar(this)) {
    docsBar_->hide();
    docsBar_->clicked = [this](const QUrl& url) {
        if (openURL_) {
            openURL_(url);
        }
    };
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
    const bool documented = info_ && documentationExistsForPrototype(info_->prototype());
    docsBar_->setPrototype(documented ? info_->prototype() : std::string());
    docsBar_->setVisible(documented);
    // The text takes the whole view unless the bar is under it.
    setViewportMargins(0, 0, 0, documented ? KEPatchDescriptionOpenInDocsBar::kHeight : 0);
    placeDocumentationBar();
}

void KEPatchDescriptionView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    placeDocumentationBar();
}

void KEPatchDescriptionView::placeDocumentationBar() {
    const int height = KEPatchDescriptionOpenInDocsBar::kHeight;
    docsBar_->setGeometry(0, this->height() - height, width(), height);
    docsBar_->raise();
}

std::set<std::string> KEPatchDescriptionView::documentedPrototypesInFolder(const fs::path& folder) {
    std::set<std::string> prototypes;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code kind;
        if (entry->path().extension() == ".html" && entry->is_regular_file(kind) &&
            entry->path().filename() != "index.html") {
            prototypes.insert(entry->path().stem().string());
        }
    }
    return prototypes;
}

fs::path KEPatchDescriptionView::documentationFolder() {
    KEDocumentedPrototypes& shared = documentedPrototypes();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.folder) {
            return *shared.folder;
        }
    }
    return fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "share" / "lattix-loft" /
           "html" / "documentation" / "patches";
}

void KEPatchDescriptionView::setDocumentationFolder(fs::path folder) {
    KEDocumentedPrototypes& shared = documentedPrototypes();
    std::lock_guard lock(shared.mutex);
    shared.folder = std::move(folder);
    shared.prototypes.reset();
}

bool KEPatchDescriptionView::documentationExistsForPrototype(std::string_view prototype) {
    const fs::path folder = documentationFolder();
    KEDocumentedPrototypes& shared = documentedPrototypes();
    std::lock_guard lock(shared.mutex);
    if (!shared.prototypes) {
        shared.prototypes = documentedPrototypesInFolder(folder);
    }
    return shared.prototypes->contains(std::string(prototype));
}

QUrl KEPatchDescriptionView::documentationURLForPrototype(std::string_view prototype) {
    const QByteArray name = QUrl::toPercentEncoding(
        QString::fromUtf8(prototype.data(), static_cast<qsizetype>(prototype.size())));
    return QUrl(QStringLiteral("%1:///documentation/patches/%2.html")
                    .arg(QLatin1String(kDocumentationScheme), QString::fromLatin1(name)));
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
