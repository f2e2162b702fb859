#include "KEDocumentationViewController.h"

#include "KEWebDocumentationPage.h"

#include "Toolbin/web_engine_module.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <variant>

namespace fs = std::filesystem;

namespace {

// The web page module's entry, loaded once: from beside the program in the build tree, from the library
// folder where it is installed.
KEWebDocumentationPageMaker webPageEntry(std::string& error) {
    // Refused here, the window says why; made, the engine would end the editor with its documents.
    error = kelvo::toolbin::webEngineRefusal();
    if (!error.empty()) {
        return nullptr;
    }
    static const kelvo::toolbin::WebEngineModule module = [] {
        const fs::path programFolder = QCoreApplication::applicationDirPath().toStdString();
        return kelvo::toolbin::loadWebEngineModule(LATTIX_WEB_MODULE_NAME,
                                                   {programFolder, programFolder.parent_path() / "lib"},
                                                   kKEMakeWebDocumentationPageEntry);
    }();
    error = module.error;
    return reinterpret_cast<KEWebDocumentationPageMaker>(module.entry);
}

} // namespace

KEWebDocumentationViewController::KEWebDocumentationViewController(fs::path htmlFolder, QWidget* parent)
    : KEDocumentationViewController(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::string error;
    const KEWebDocumentationPageMaker make = webPageEntry(error);
    if (make == nullptr) {
        // A broken installation: the window says so instead of staying blank.
        auto* label = new QLabel(QCoreApplication::translate("KEWebDocumentationViewController",
                                                             "The documentation cannot be shown: %1")
                                     .arg(QString::fromStdString(error)),
                                 this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        pageLoaded_ = true;
        return;
    }
    KEWebDocumentationPageHooks hooks;
    hooks.answer = [pages = KEDocumentationURLProtocol(std::move(htmlFolder))](const QUrl& url)
        -> std::optional<KEWebDocumentationPageHooks::Answer> {
        const auto loaded = pages.startLoading(url);
        if (const auto* page = std::get_if<KEDocumentationResponse>(&loaded)) {
            return KEWebDocumentationPageHooks::Answer{page->data, page->mimeType};
        }
        return std::nullopt;
    };
    // The window keeps to the program's pages and sends the rest to the browser.
    hooks.acceptNavigation = [this](const QUrl& url, bool linkClicked) {
        switch (decidePolicyForNavigation(url, linkClicked)) {
        case NavigationDecision::Load:
            return true;
        case NavigationDecision::OpenInBrowser:
            openInBrowser(url);
            return false;
        case NavigationDecision::OpenExample:
            openExample(url);
            return false;
        case NavigationDecision::Ignore:
            return false;
        }
        return false;
    };
    hooks.newWindowRequested = [this](const QUrl& url) { decidePolicyForNewWindowAction(url); };
    hooks.loadStarted = [this] { pageLoaded_ = false; };
    hooks.loadFinished = [this] { pageLoaded_ = true; };
    hooks.titleChanged = [this](const QString& title) { setWindowTitle(title); };
    page_.reset(make(KEDocumentationInternalScheme, std::move(hooks), this));
    layout->addWidget(page_->widget());
}

KEWebDocumentationViewController::~KEWebDocumentationViewController() = default;

void KEWebDocumentationViewController::loadInternalURL(const QUrl& url) {
    if (page_) {
        pageLoaded_ = false;
        page_->load(url);
    }
}
