#include "AppWindows/KEAboutWindowController.h"

#include "AppWindows/KEAppWindowSupport.h"
#include "AppWindows/KEAppWindowImages.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEUserErrors.h"

#include "Quiltwork/qt_values.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace fs = std::filesystem;
using kelvo::quiltwork::QWQtFont;

namespace {

constexpr qint64 kMaximumResourceBytes = 4 * 1024 * 1024;

} // namespace

std::optional<QString> KEReadResourceText(const fs::path& file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly) || input.size() > kMaximumResourceBytes) {
        return std::nullopt;
    }
    return QString::fromUtf8(input.readAll());
}

KEAboutWindowController::KEAboutWindowController(fs::path resourceFolder)
    : resourceFolder_(std::move(resourceFolder)) {}

KEAboutWindowController::~KEAboutWindowController() {
    delete window_;
}

std::optional<QString> KEAboutWindowController::creditsHTML(const fs::path& resourceFolder) {
    return KEReadResourceText(resourceFolder / "Credits.html");
}

QString KEAboutWindowController::footerHTML() {
    const QColor gray = KEColors::oveAboutWindowGrayTextColor().qColor();
    const QColor link = KEColors::oveAboutWindowLinkTextColor().qColor();
    const QString copyright = QCoreApplication::translate("KEAboutWindow", "\u00a9 2026 Orvanta");
    return QStringLiteral("<div align=\"center\" style=\"color: %1\">%2 <a href=\"%3\" style=\"color: %4; "
                          "text-decoration: none\">%5</a></div>")
        .arg(gray.name(), copyright.toHtmlEscaped(), QString::fromLatin1(kLicensesURL), link.name(),
             QCoreApplication::translate("KEAboutWindow", "View 3rd party licenses").toHtmlEscaped());
}

QWidget* KEAboutWindowController::window() {
    if (!window_) {
        loadWindow();
    }
    return window_;
}

void KEAboutWindowController::loadWindow() {
    // Titled and closable; no zoom or minimise button, not resizable.
    auto* window = new QWidget(nullptr, KEAppWindowFlags);
    window->setObjectName(QStringLiteral("aboutWindow"));
    window->setFixedSize(kWidth, kHeight);
    KEInstallWindowCloseKeys(window, true);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, KEColors::oveAboutWindowBackgroundColor().qColor());
    window->setPalette(palette);
    auto* stack = new QVBoxLayout(window);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Product information: 164 high, centred.
    auto* product = new QWidget();
    product->setFixedHeight(164);
    auto* productLayout = new QVBoxLayout(product);
    productLayout->setSpacing(0);
    productLayout->addStretch(1);
    auto* icon = new QLabel();
    icon->setFixedSize(85, 85);
    icon->setPixmap(KEAppWindowImages::applicationIcon(85));
    productLayout->addWidget(icon, 0, Qt::AlignHCenter);
    productLayout->addSpacing(4);
    auto* version = new QLabel(QString::fromStdString(appVersionString()));
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setFont(QWQtFont(KEFonts::oveAboutWindowVersionNumberFont()));
    version->setStyleSheet(QStringLiteral("color: %1;").arg(KEColors::oveAboutWindowGrayTextColor().qColor().name()));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    productLayout->addWidget(version, 0, Qt::AlignHCenter);
    productLayout->addStretch(1);
    stack->addWidget(product);
    stack->addWidget(KEAppWindowDivider(Qt::Horizontal));

    // The credits; a missing resource leaves the place empty.
    auto* credits = new QWidget();
    credits->setAutoFillBackground(true);
    QPalette white = credits->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    credits->setPalette(white);
    if (const std::optional<QString> html = creditsHTML(resourceFolder_)) {
        auto* inset = new QVBoxLayout(credits);
        inset->setContentsMargins(40, 24, 40, 24);
        auto* text = new QTextBrowser();
        text->setObjectName(QStringLiteral("aboutCredits"));
        text->setFrameShape(QFrame::NoFrame);
        text->setPalette(white);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setOpenLinks(false);
        text->setHtml(*html);
        inset->addWidget(text);
    }
    stack->addWidget(credits, 1);
    stack->addWidget(KEAppWindowDivider(Qt::Horizontal));

    // The footer: the copyright line and the licences link.
    auto* footer = new QLabel(footerHTML());
    footer->setObjectName(QStringLiteral("aboutFooter"));
    footer->setFont(QWQtFont(KEFonts::oveAboutWindowFooterTextFont()));
    footer->setAlignment(Qt::AlignCenter);
    footer->setFixedHeight(40);
    footer->setTextInteractionFlags(Qt::TextBrowserInteraction);
    footer->setOpenExternalLinks(false);
    QObject::connect(footer, &QLabel::linkActivated, footer,
                     [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    auto* footerBox = new QVBoxLayout();
    footerBox->setContentsMargins(40, 18, 40, 12);
    footerBox->addWidget(footer);
    stack->addLayout(footerBox);
    window_ = window;
}

void KEAboutWindowController::showWindow() {
    KEShowWindowInFront(window());
}

KELicensesWindowController::KELicensesWindowController(fs::path resourceFolder)
    : resourceFolder_(std::move(resourceFolder)) {}

KELicensesWindowController::~KELicensesWindowController() {
    delete window_;
}

QWidget* KELicensesWindowController::window() {
    if (!loaded_) {
        loaded_ = true;
        loadWindow();
    }
    return window_;
}

void KELicensesWindowController::loadWindow() {
    const std::optional<QString> html = KEReadResourceText(resourceFolder_ / "Licenses.html");
    if (!html) {
        return;
    }
    auto* window = new QWidget(nullptr, KEAppWindowFlags | Qt::WindowMinimizeButtonHint);
    window->setObjectName(QStringLiteral("licensesWindow"));
    window->setWindowTitle(QCoreApplication::translate("KELicensesWindow", "Lattix Loft Licenses"));
    window->setFixedSize(800, 600);
    KEInstallWindowCloseKeys(window, true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QTextBrowser();
    text->setObjectName(QStringLiteral("licensesText"));
    text->setReadOnly(true);
    text->setOpenExternalLinks(true);
    text->setHtml(*html);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(text);
    KECentreWindowOnScreen(window);
    window_ = window;
}

void KELicensesWindowController::showWindow() {
    if (QWidget* shown = window()) {
        KEShowWindowInFront(shown);
    }
}
