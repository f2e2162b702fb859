#include "Systems/KESystemDocument.h"

#include "Systems/KESystemContentHostView.h"
#include "Systems/KESystemController.h"
#include "Systems/KESystemFormats.h"
#include "Systems/KESystemToolbarController.h"
#include "Systems/KESystemWindowController.h"

#include "EditorSurface/KEFileDialogs.h"
#include "PatchLibrary/KESharedPatchLibrary.h"

#include <QToolBar>
#include <QVariant>

namespace fs = std::filesystem;

namespace {

constexpr QSizeF kMinimumSize{800, 600};
constexpr QSizeF kMaximumSize{1024, 768};
constexpr const char* kDocumentProperty = "systemDocument";

} // namespace

KESystemDocument::KESystemDocument(KESharedPatchLibrary& sharedLibrary)
    : systemController_(std::make_unique<KESystemController>(sharedLibrary)) {}

KESystemDocument::~KESystemDocument() = default;

std::string KESystemDocument::autosavingFileType() {
    return std::string(KESystemDocumentType);
}

std::vector<std::string> KESystemDocument::writableTypesForSaveOperation() {
    return {autosavingFileType()};
}

std::string KESystemDocument::displayName() const {
    return fileURL_.stem().string();
}

KESystemDocument* KESystemDocument::documentOfWindow(const QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    return dynamic_cast<KESystemDocument*>(window->property(kDocumentProperty).value<QObject*>());
}

KESystemContentHostView* KESystemDocument::contentView() const {
    return static_cast<KESystemContentHostView*>(contentView_.data());
}

KESystemWindow* KESystemDocument::window() const {
    return windowController_ ? windowController_->window() : nullptr;
}

KEResult<void> KESystemDocument::readFromURL(const fs::path& folder) {
    const fs::path location = fs::absolute(KEPathWithoutTrailingSeparators(folder));
    KEResult<KESystemModelRef> model = KESystemFormats::readSystemBundle(location);
    if (!model) {
        return model.error();
    }
    fileURL_ = location;
    systemController_->setModel(model.value());
    return {};
}

void KESystemDocument::makeWindowControllers() {
    if (windowController_) {
        return;
    }
    windowController_ = std::make_unique<KESystemWindowController>(kMinimumSize, kMaximumSize);
    auto* contentView = new KESystemContentHostView;
    contentView->setModel(systemController_->model());
    contentView_ = contentView;
    windowController_->setContentView(contentView);
    systemController_->setContentView(contentView);

    KESystemWindow* window = windowController_->window();
    window->setProperty(kDocumentProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    window->setWindowTitle(QString::fromStdString(displayName()));
    toolbarController_ = std::make_unique<KESystemToolbarController>(window);
    toolbarController_->setSystemController(systemController_.get());
    window->addToolBar(Qt::TopToolBarArea, toolbarController_->toolbar());
    systemController_->setToolbarController(toolbarController_.get());
    // Actions the content view does not handle reach the controller, and from there the window.
    systemController_->setNextResponder(contentView->parentWidget());
    contentView->setNextResponder(systemController_.get());
    systemController_->readyForInteraction();
}

KEResult<QWidget*> KESystemDocument::openInWindow(const fs::path& folder) {
    return openInWindow(folder, KESharedPatchLibrary::sharedLibrary());
}

KEResult<QWidget*> KESystemDocument::openInWindow(const fs::path& folder, KESharedPatchLibrary& sharedLibrary) {
    auto document = std::make_shared<KESystemDocument>(sharedLibrary);
    if (KEResult<void> read = document->readFromURL(folder); !read) {
        return read.error();
    }
    document->makeWindowControllers();
    KESystemWindow* window = document->window();
    window->keepAlive(document);
    window->show();
    return static_cast<QWidget*>(window);
}
