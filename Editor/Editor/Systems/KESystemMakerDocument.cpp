#include "Systems/KESystemMakerDocument.h"

#include "Systems/KESystemFormats.h"

#include "Systems/KESystemMakerContentHostView.h"
#include "Systems/KESystemMakerToolbarController.h"
#include "Systems/KESystemWindowController.h"

#include "Editor/KEDocumentController.h"

#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include <limits>

#include <utility>

namespace fs = std::filesystem;

namespace {

// The maker's content view as the controller sees it.
class ContentViewSink final : public KESystemMakerContentSink {
  public:
    explicit ContentViewSink(KESystemMakerContentHostView* view) : view_(view) {}

    void setModel(const KESystemMakerModelRef& model) override {
        if (view_) {
            view_->setModel(model);
        }
    }
    void setRootRowModels(std::optional<std::vector<KESystemRowRef>> rows) override {
        if (view_) {
            view_->setRootRowModels(rows ? std::move(*rows) : std::vector<KESystemRowRef>());
        }
    }
    void setUpdatingComponentsFromMakerDocs(bool updating) override {
        if (view_) {
            view_->setUpdatingComponentsFromMakerDocs(updating);
        }
    }
    std::optional<std::string> editingIdentifier() const override {
        return view_ ? view_->editingIdentifier() : std::nullopt;
    }
    void setEditingIdentifier(std::optional<std::string> identifier) override {
        if (view_) {
            view_->setEditingIdentifier(std::move(identifier));
        }
    }
    QWidget* window() const override { return view_ ? view_->window() : nullptr; }

  private:
    QPointer<KESystemMakerContentHostView> view_;
};

} // namespace

std::unique_ptr<KESystemMakerDocument> KESystemMakerDocument::makeUntitled(Options options) {
    auto document = std::make_unique<KESystemMakerDocument>(Passkey{}, std::move(options));
    if (document->makerController_) {
        document->makerController_->setModel(KESystemMakerModel::make(), false);
    }
    return document;
}

KEResult<std::unique_ptr<KESystemMakerDocument>> KESystemMakerDocument::open(const fs::path& url, Options options) {
    auto document = std::make_unique<KESystemMakerDocument>(Passkey{}, std::move(options));
    KEResult<KESystemMakerModelRef> read = KESystemFormats::readSystemMaker(url);
    if (!read) {
        // The document goes once the user has seen why; until then the alert's callback holds it.
        KESystemMakerDocument* shown = document.release();
        shown->setCloseHandler([shown] { shown->deleteLater(); });
        shown->failLoadWithError(read.error());
        return KEResult<std::unique_ptr<KESystemMakerDocument>>(read.error());
    }
    // "Kit.lattix-system-maker/" names the same maker; its folder is the one that holds it.
    document->fileURL_ = url.has_filename() ? url : url.parent_path();
    if (document->makerController_) {
        document->makerController_->setModel(read.value(), false);
    }
    return document;
}

namespace {

std::vector<KESystemMakerDocument*>& liveDocuments() {
    static std::vector<KESystemMakerDocument*> documents;
    return documents;
}

} // namespace

KESystemMakerDocument* KESystemMakerDocument::openDocumentAtURL(const fs::path& url) {
    std::error_code ignored;
    const fs::path wanted = fs::weakly_canonical(url, ignored);
    for (KESystemMakerDocument* document : liveDocuments()) {
        if (!document->closed_ && document->fileURL_ && fs::weakly_canonical(*document->fileURL_, ignored) == wanted) {
            return document;
        }
    }
    return nullptr;
}

KESystemMakerDocument::KESystemMakerDocument(Passkey, Options options)
    : options_(std::move(options)), undoManager_(std::make_shared<KEUndoManager>()) {
    liveDocuments().push_back(this);
    makerController_ = KESystemMakerController::create(undoManager_, this, options_.controllerEnvironment);
    auto& center = kelvo::toolbin::NotificationCenter::defaultCenter();
    const void* sender = static_cast<const KEBasicUndoManager*>(undoManager_.get());
    for (const char* name : {KEUndoManagerDidCloseUndoGroupNotification, KEUndoManagerDidUndoChangeNotification,
                             KEUndoManagerDidRedoChangeNotification}) {
        undoTokens_.push_back(center.addObserver(name, sender, nullptr, [this](const auto&) { changed(); }));
    }
    // Quitting closes no maker window first: what was typed is saved here.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { saveBeforeClosing(); });
    }
}

KESystemMakerDocument::~KESystemMakerDocument() {
    if (!closed_) {
        saveBeforeClosing();
    }
    std::erase(liveDocuments(), this);
    undoTokens_.clear();
    makerController_.reset();
    // The window may be what is letting go of the document: it goes later, never from here.
    if (window_) {
        window_->deleteLater();
    }
}

std::optional<fs::path> KESystemMakerDocument::systemMakerDocumentRootDirectory() const {
    if (!fileURL_) {
        return std::nullopt;
    }
    return fileURL_->parent_path();
}

std::string KESystemMakerDocument::displayName() const {
    return fileURL_ ? fileURL_->stem().string() : std::string("Untitled");
}

bool KESystemMakerDocument::hasUnsavedChanges() const {
    // A change registered in a group still open is a change too.
    return undoManager_->groupingLevel() > 0 || undoManager_->undoStateMarker() != savedMarker_;
}

KEResult<void> KESystemMakerDocument::saveToURL(const fs::path& url, KESaveOperation operation) {
    if (!makerController_ || !makerController_->model()) {
        return KEResult<void>(KEError{"com.orvanta.Kelvo.engine", 0, "The system maker has nothing to save.", ""});
    }
    const std::uint64_t marker = undoManager_->undoStateMarker();
    KEResult<void> written = KESystemFormats::writeSystemMaker(*makerController_->model(), url);
    if (written && operation != KESaveOperation::SaveTo) {
        fileURL_ = url;
        savedMarker_ = marker;
    }
    return written;
}

KEResult<void> KESystemMakerDocument::save() {
    if (!fileURL_) {
        return KEResult<void>(KEError{"com.orvanta.Kelvo.engine", 0, "The system maker has not been saved yet.", ""});
    }
    return saveToURL(*fileURL_, KESaveOperation::Save);
}

void KESystemMakerDocument::changed() {
    if (!options_.autosavesInPlace || closed_ || autosaveQueued_ || !fileURL_) {
        return;
    }
    // Every registration of one turn makes one save, after the turn's group has closed.
    autosaveQueued_ = true;
    QPointer<KESystemMakerDocument> self(this);
    kelvo::dispatch::mainQueue().async([self] {
        if (!self || self->closed_) {
            return;
        }
        self->autosaveQueued_ = false;
        if (!self->hasUnsavedChanges() || !self->fileURL_) {
            return;
        }
        if (KEResult<void> saved = self->saveToURL(*self->fileURL_, KESaveOperation::Autosave); !saved) {
            KELog("Failed to autosave system maker " + self->fileURL_->string() + ": " + saved.error().message);
        }
    });
}

void KESystemMakerDocument::showError(const KEError& error, std::function<void()> dismissed) {
    QWidget* parent = window_.data();
    if (options_.showError) {
        options_.showError(parent, error, std::move(dismissed));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(error.message),
                                QString::fromStdString(error.message), QMessageBox::Ok, parent);
    box->setInformativeText(QString::fromStdString(error.recoverySuggestion));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)](int) {
        if (dismissed) {
            dismissed();
        }
    });
    box->open();
}

void KESystemMakerDocument::failLoadWithError(const KEError& error) {
    QPointer<KESystemMakerDocument> self(this);
    showError(error, [self] {
        if (self) {
            self->close();
        }
    });
}

bool KESystemMakerDocument::saveBeforeClosing() {
    if (makerController_) {
        makerController_->endEditing();
    }
    if (!hasUnsavedChanges()) {
        return true;
    }
    if (!options_.autosavesInPlace || !fileURL_) {
        return false;
    }
    if (KEResult<void> saved = saveToURL(*fileURL_, KESaveOperation::Autosave); !saved) {
        KELog("Failed to save system maker " + fileURL_->string() + " before closing: " + saved.error().message);
        return false;
    }
    return true;
}

bool KESystemMakerDocument::eventFilter(QObject* watched, QEvent* event) {
    // The window closes with its content view: the field being typed into ends its editing while it is there.
    // The type first: the window's own events come while it is being destroyed too, when it may not be
    // looked at as a window any more.
    if (event->type() == QEvent::Close && !closed_ && watched == static_cast<QObject*>(window_.data())) {
        saveBeforeClosing();
    }
    return QObject::eventFilter(watched, event);
}

void KESystemMakerDocument::close() {
    if (closed_) {
        return;
    }
    saveBeforeClosing();
    closed_ = true;
    if (makerController_) {
        makerController_->stopWatchingFolder();
    }
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
    if (auto handler = std::move(closeHandler_)) {
        handler();
    }
}

// ======== Window

void KESystemMakerDocument::makeWindowControllers() {
    if (windowController_) {
        return;
    }
    constexpr double kUnbounded = std::numeric_limits<double>::max();
    windowController_ = std::make_unique<KESystemWindowController>(QSizeF(1024, 768), QSizeF(kUnbounded, kUnbounded));
    auto* contentView = new KESystemMakerContentHostView();
    if (makerController_) {
        contentView->setModel(makerController_->model());
    }
    windowController_->setContentView(contentView);
    window_ = windowController_->window();

    toolbarController_ = new KESystemMakerToolbarController(window_);
    if (makerController_) {
        toolbarController_->setMakerController(makerController_.get());
    }
    window_->addToolBar(Qt::TopToolBarArea, toolbarController_->toolbar());
    window_->setWindowTitle(QString::fromStdString(displayName()));
    QMenu* edit = window_->menuBar()->addMenu(QObject::tr("&Edit"));
    QAction* undo = edit->addAction(QObject::tr("&Undo"), window_, [manager = undoManager_] { manager->undo(); });
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = edit->addAction(QObject::tr("&Redo"), window_, [manager = undoManager_] { manager->redo(); });
    redo->setShortcut(QKeySequence::Redo);
    QObject::connect(edit, &QMenu::aboutToShow, edit, [undo, redo, manager = undoManager_] {
        undo->setEnabled(manager->canUndo());
        redo->setEnabled(manager->canRedo());
    });

    if (makerController_) {
        // The controller comes between the content view and the view's superview in the responder chain.
        makerController_->setContentView(std::make_unique<ContentViewSink>(contentView));
        contentView->setNextResponder(makerController_.get());
        makerController_->setNextResponder(contentView->parentWidget());
        makerController_->readyForInteraction();
    }
    // Closing the window closes the document.
    window_->installEventFilter(this);
    // A window being destroyed is no window any more: it is let go before the close looks at it.
    QObject::connect(window_, &QObject::destroyed, this, [this] {
        window_ = nullptr;
        close();
    });
}

void KESystemMakerDocument::showWindows() {
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
}

KESystemWindow* KESystemMakerDocument::window() const { return window_.data(); }

void KESystemMakerDocument::registerDocumentType(KEDocumentController& controller, std::function<Options()> options) {
    controller.registerPackageDocumentType(
        std::string(KESystemMakerDocumentFileExtension), [options](const fs::path& path) -> KEResult<QWidget*> {
            KEResult<std::unique_ptr<KESystemMakerDocument>> opened = open(path, options ? options() : Options{});
            if (!opened) {
                return opened.error();
            }
            std::shared_ptr<KESystemMakerDocument> document = std::move(opened.value());
            document->makeWindowControllers();
            KESystemWindow* window = document->window();
            window->keepAlive(document);
            document->showWindows();
            return static_cast<QWidget*>(window);
        });
}
