#include "Editor/KEDocumentController.h"
#include "EditorSurface/KEEditorUsageEvents.h"

#include "Editor/KEEditorWindow.h"
#include "EditorSurface/KEFileDialogs.h"
#include "Editor/KERecentDocuments.h"

#include "Dispatch/main_queue.h"
#include "Docstore/KDocument.h"

#include "Outcome/KELog.h"
#include "SharedViews/KEUserErrors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kAutosaveInterval{30};

KEUnsavedChangesAnswer askAboutUnsavedChanges(KEEditorWindow& window) {
    QMessageBox box(&window);
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("Do you want to save the changes made to the document “%1”?")
                    .arg(QString::fromStdString(window.document()->displayName())));
    box.setInformativeText(QObject::tr("Your changes will be lost if you don’t save them."));
    QPushButton* save = box.addButton(QObject::tr("Save…"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QObject::tr("Don’t Save"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save) {
        return KEUnsavedChangesAnswer::Save;
    }
    return box.clickedButton() == dontSave ? KEUnsavedChangesAnswer::DontSave
                                           : KEUnsavedChangesAnswer::Cancel;
}

bool askAboutLinkedFiles(KEEditorWindow& window, const std::vector<KEResourceManager::HeldLink>& links) {
    QMessageBox box(&window);
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("The document “%1” links to files outside it.")
                    .arg(QString::fromStdString(window.document()->displayName())));
    QStringList lines;
    for (const KEResourceManager::HeldLink& link : links) {
        lines.push_back(QObject::tr("%1: %2").arg(QString::fromStdString(link.resource),
                                                  link.file.empty() ? QObject::tr("(no path)")
                                                                    : QString::fromStdString(link.file)));
    }
    box.setInformativeText(
        QObject::tr("Followed, each file is read into the document whenever it changes. Follow "
                    "them only when you trust the document; otherwise the resources keep what "
                    "the document holds and the links are not saved.\n\n%1")
            .arg(lines.join(QLatin1Char('\n'))));
    QPushButton* follow = box.addButton(QObject::tr("Follow Linked Files"), QMessageBox::AcceptRole);
    QPushButton* dontFollow = box.addButton(QObject::tr("Don’t Follow"), QMessageBox::RejectRole);
    box.setDefaultButton(dontFollow);
    box.exec();
    return box.clickedButton() == follow;
}

bool confirmRevert(KEEditorWindow& window) {
    return QMessageBox::warning(&window, QObject::tr("Revert to Saved"),
                                QObject::tr("Do you want to revert to the most recently saved version of the "
                                            "document “%1”? Your current changes will be lost.")
                                    .arg(QString::fromStdString(window.document()->displayName())),
                                QMessageBox::Cancel | QMessageBox::Discard,
                                QMessageBox::Cancel) == QMessageBox::Discard;
}

KEFileChangedAnswer askAboutFileChangedOnDisk(KEEditorWindow& window) {
    QMessageBox box(&window);
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("The document “%1” was changed by another program since it was opened.")
                    .arg(QString::fromStdString(window.document()->displayName())));
    box.setInformativeText(
        QObject::tr("Saving replaces those changes with yours. Reverting drops your changes "
                    "and shows the document as it is now."));
    QPushButton* save = box.addButton(QObject::tr("Save Anyway"), QMessageBox::DestructiveRole);
    QPushButton* revert = box.addButton(QObject::tr("Revert"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == save) {
        return KEFileChangedAnswer::SaveAnyway;
    }
    return box.clickedButton() == revert ? KEFileChangedAnswer::Revert : KEFileChangedAnswer::Cancel;
}

// A question that can be put aside: Escape, the window manager's close and its title bar's close button
// end it without an answer. A message box refuses all three unless one of its buttons is a Cancel.
class DismissibleMessageBox final : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

KEAutosaveAnswer askAboutAutosave(const KEAutosaveRecord& autosave) {
    DismissibleMessageBox box;
    box.setIcon(QMessageBox::Warning);
    const std::string name = autosave.info().name.empty() ? std::string("Untitled") : autosave.info().name;
    box.setText(QObject::tr("The document “%1” has changes that were not saved when Lattix Loft last ended.")
                    .arg(QString::fromStdString(name)));
    box.setInformativeText(QObject::tr("Restore them to go on where you left off, or discard them."));
    QPushButton* restore = box.addButton(QObject::tr("Restore"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QObject::tr("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(restore);
    box.exec();
    if (box.clickedButton() == restore) {
        return KEAutosaveAnswer::Restore;
    }
    // Dismissed without an answer: nothing is thrown away.
    return box.clickedButton() == discard ? KEAutosaveAnswer::Discard : KEAutosaveAnswer::Later;
}

void showErrorBox(QWidget* parent, const QString& title, const KEError& error) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    box.setText(title);
    box.setInformativeText(QString::fromStdString(error.message));
    if (!error.recoverySuggestion.empty()) {
        box.setDetailedText(QString::fromStdString(error.recoverySuggestion));
    }
    box.exec();
}

fs::path comparable(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path, error).lexically_normal() : canonical;
}

KEError cancelled() {
    return KEError{"com.orvanta.Kelvo.document", 0, {}, {}};
}

} // namespace

KEDocumentController::KEDocumentController(KEDocument::Options documentOptions, QObject* parent)
    : QObject(parent), documentOptions_(std::move(documentOptions)),
      startedAt_(std::filesystem::file_time_type::clock::now()) {
    // An editor that was killed could not remove its documents' private folders (up to the size of an
    // unpacked archive each): those nobody holds go now.
    KEDocument::removeStalePrivateFolders(documentOptions_.temporaryFolder, startedAt_);
    setDialogs({});
    autosaveTimer_.setInterval(kAutosaveInterval);
    connect(&autosaveTimer_, &QTimer::timeout, this, [this] { autosaveAll(); });
    if (!documentOptions_.autosaveFolder.empty()) {
        autosaveTimer_.start();
    }
    quitHandler_ = [] { QApplication::quit(); };
    // The quit shortcut of a window whose sheet is up reaches the sheet, not the window's menu.
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
}

KEDocumentController::~KEDocumentController() {
    for (const QPointer<KEEditorWindow>& window : windows_) {
        if (window) {
            window->document()->close();
            delete window.data();
        }
    }
    for (const PackageWindow& held : packageWindows_) {
        delete held.window.data();
    }
}

void KEDocumentController::setDialogs(Dialogs dialogs) {
    if (!dialogs.unsavedChanges) {
        dialogs.unsavedChanges = askAboutUnsavedChanges;
    }
    if (!dialogs.saveDestination) {
        dialogs.saveDestination = [](KEEditorWindow& window, KESaveOperation operation) {
            return KEChooseSaveDestination(&window, *window.document(), operation);
        };
    }
    if (!dialogs.openPaths) {
        dialogs.openPaths = [this](QWidget* parent) {
            return KEChooseDocumentsToOpen(parent, packageDocumentExtensions());
        };
    }
    if (!dialogs.confirmRevert) {
        dialogs.confirmRevert = confirmRevert;
    }
    if (!dialogs.fileChangedOnDisk) {
        dialogs.fileChangedOnDisk = askAboutFileChangedOnDisk;
    }
    if (!dialogs.restoreAutosave) {
        dialogs.restoreAutosave = askAboutAutosave;
    }
    if (!dialogs.showError) {
        dialogs.showError = showErrorBox;
    }
    if (!dialogs.followLinkedFiles) {
        dialogs.followLinkedFiles = askAboutLinkedFiles;
    }
    dialogs_ = std::move(dialogs);
}

// ======== Documents and windows

void KEDocumentController::addWindow(KEEditorWindow* window) {
    const std::vector<KEEditorWindow*> open = windows();
    const std::shared_ptr<KEDocument>& document = window->document();
    if (document->isUntitled()) {
        std::set<int> taken;
        for (KEEditorWindow* other : open) {
            if (other->document()->isUntitled()) {
                taken.insert(other->document()->untitledNumber());
            }
        }
        int number = 1;
        while (taken.contains(number)) {
            ++number;
        }
        document->setUntitledNumber(number);
        window->updateTitle();
    }
    // The front window: the one the user works in, else the one opened last.
    KEEditorWindow* front = nullptr;
    for (KEEditorWindow* other : open) {
        if (other->isVisible() && (front == nullptr || !front->isActiveWindow())) {
            front = other;
        }
    }
    if (front != nullptr && front->screen() != nullptr) {
        // The new window has no frame before it shows: it will get the one the window manager gave the
        // front window, title bar and all, and the whole frame is to stay on the screen.
        const QSize decoration = front->frameGeometry().size() - front->geometry().size();
        window->move(KEEditorWindow::cascadedPosition(front->frameGeometry(), window->size() + decoration,
                                                      front->screen()->availableGeometry()));
    }
    windows_.emplace_back(window);
}

std::vector<KEEditorWindow*> KEDocumentController::windows() const {
    std::vector<KEEditorWindow*> windows;
    for (const QPointer<KEEditorWindow>& window : windows_) {
        if (window) {
            windows.push_back(window.data());
        }
    }
    return windows;
}

KEEditorWindow* KEDocumentController::windowForDocument(const KEDocument& document) const {
    for (KEEditorWindow* window : windows()) {
        if (window->document().get() == &document) {
            return window;
        }
    }
    return nullptr;
}

// ======== Package documents other than compositions

void KEDocumentController::registerPackageDocumentType(const std::string& extension,
                                                       PackageDocumentOpener opener) {
    std::erase_if(packageTypes_, [&extension](const PackageType& type) { return type.extension == extension; });
    packageTypes_.push_back({extension, std::move(opener)});
}

std::vector<std::string> KEDocumentController::packageDocumentExtensions() const {
    std::vector<std::string> extensions;
    for (const PackageType& type : packageTypes_) {
        extensions.push_back(type.extension);
    }
    return extensions;
}

bool KEDocumentController::isPackageDocumentPath(const fs::path& path) const {
    const std::string extension = KEPathWithoutTrailingSeparators(path).extension().string();
    return std::ranges::any_of(packageTypes_,
                               [&extension](const PackageType& type) { return "." + type.extension == extension; });
}

std::vector<QWidget*> KEDocumentController::packageDocumentWindows() const {
    std::vector<QWidget*> windows;
    for (const PackageWindow& held : packageWindows_) {
        if (held.window) {
            windows.push_back(held.window.data());
        }
    }
    return windows;
}

KEResult<QWidget*> KEDocumentController::openPackageDocument(const fs::path& path) {
    const fs::path trimmed = KEPathWithoutTrailingSeparators(path);
    const std::string extension = trimmed.extension().string();
    const auto type = std::ranges::find_if(
        packageTypes_, [&extension](const PackageType& candidate) { return "." + candidate.extension == extension; });
    if (type == packageTypes_.end()) {
        return KEError{"com.orvanta.Kelvo.document", 2,
                       "No kind of document opens files named “" + trimmed.filename().string() + "”.", {}};
    }
    std::erase_if(packageWindows_, [](const PackageWindow& held) { return !held.window; });
    const fs::path wanted = comparable(trimmed);
    for (const PackageWindow& held : packageWindows_) {
        if (held.path == wanted) {
            held.window->show();
            held.window->raise();
            held.window->activateWindow();
            return held.window.data();
        }
    }
    // The opener may replace the registration while it runs: call a copy.
    const PackageDocumentOpener opener = type->opener;
    KEResult<QWidget*> opened = opener(trimmed);
    if (!opened) {
        return opened.error();
    }
    if (opened.value() == nullptr) {
        return KEError{"com.orvanta.Kelvo.document", 2, "The document made no window.", {}};
    }
    packageWindows_.push_back({wanted, opened.value()});
    KERecentDocuments::noteDocument(fs::absolute(trimmed));
    updateRecentMenus();
    return opened.value();
}

// ======== Compositions

KEEditorWindow* KEDocumentController::newDocument() {
    return newDocumentWithDevice(nullptr);
}

KEEditorWindow* KEDocumentController::newDocumentWithDevice(KEDeviceDescriptionRef device) {
    KEDocument::Options options = documentOptions_;
    if (device) {
        options.initialDevice = std::move(device);
    }
    KEResult<std::shared_ptr<KEDocument>> document = KEDocument::create(options);
    if (!document) {
        reportError(nullptr, tr("The document could not be created."), document.error());
        return nullptr;
    }
    auto* window = new KEEditorWindow(*this, document.value());
    addWindow(window);
    window->show();
    // Nothing to load: the editor is ready at once.
    window->documentHasFinishedLoading();
    return window;
}

KEResult<KEEditorWindow*>
KEDocumentController::openDocument(const fs::path& path,
                                   std::function<void(KEEditorWindow*, KEResult<void>)> loaded) {
    if (isPackageDocumentPath(path)) {
        KEResult<QWidget*> opened = openPackageDocument(path);
        if (!opened) {
            return opened.error();
        }
        if (loaded) {
            loaded(nullptr, KEResult<void>::success());
        }
        return static_cast<KEEditorWindow*>(nullptr);
    }
    const fs::path wanted = comparable(path);
    for (KEEditorWindow* window : windows()) {
        const auto file = window->document()->fileURLPath();
        if (file && comparable(*file) == wanted) {
            window->show();
            window->raise();
            window->activateWindow();
            if (loaded) {
                loaded(window, KEResult<void>::success());
            }
            return window;
        }
    }
    KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create(documentOptions_);
    if (!made) {
        return made.error();
    }
    std::shared_ptr<KEDocument> document = made.value();
    auto* window = new KEEditorWindow(*this, document);
    // A refusal names the document as the user named it, with its extension.
    const QString name = QString::fromStdString(KEPathWithoutTrailingSeparators(path).filename().string());
    const KEResult<void> read = document->read(path, loadCompletion(*window, name, std::move(loaded)));
    if (!read) {
        document->close();
        delete window;
        return read.error();
    }
    addWindow(window);
    window->show();
    // A composition folder opens without a file of its own (its first save asks where), yet it is opened
    // again from the recent list as it was opened now.
    const std::optional<fs::path> file = document->fileURLPath();
    std::error_code error;
    const fs::path recent = file ? *file : fs::absolute(KEPathWithoutTrailingSeparators(path), error);
    if ((file || KEIsCompositionFolder(path)) && !recent.empty()) {
        KERecentDocuments::noteDocument(recent);
        updateRecentMenus();
    }
    return window;
}

std::function<void(KEResult<void>)>
KEDocumentController::loadCompletion(KEEditorWindow& window, QString name,
                                     std::function<void(KEEditorWindow*, KEResult<void>)> loaded) {
    const QPointer<KEEditorWindow> guard(&window);
    return [this, guard, name = std::move(name), loaded = std::move(loaded)](KEResult<void> result) {
        if (!guard) {
            return;
        }
        if (result) {
            trackDocumentEvent(*guard, "compositionOpened");
            guard->documentHasFinishedLoading();
            // Asked once the window shows what it opened; the links are held meanwhile.
            QTimer::singleShot(0, guard, [this, guard] {
                if (!guard || guard->document()->linksAwaitingConsent().empty()) {
                    return;
                }
                if (dialogs_.followLinkedFiles(*guard, guard->document()->linksAwaitingConsent())) {
                    guard->document()->followLinksAwaitingConsent();
                }
            });
        } else {
            // The editor's own errors carry a title and a reason; the engine's and the containers' a message.
            // The title names the document, as when it cannot be opened at all.
            KEError error = result.error();
            const QString title = tr("The document “%1” could not be opened.").arg(name);
            if (error.message == "Could not open document" && !error.recoverySuggestion.empty()) {
                error.message = std::exchange(error.recoverySuggestion, {});
            }
            if (error.domain == KEEditorErrorDomain && error.code == 0) {
                // "Could not load composition" says less than the title: the reason is the message.
                error.message = std::exchange(error.recoverySuggestion, {});
            }
            reportError(guard, title, error);
            guard->closeWithoutAsking();
            closeDocumentOf(*guard);
        }
        if (loaded) {
            loaded(guard, result);
        }
    };
}

std::vector<KEEditorWindow*> KEDocumentController::offerAutosavedDocuments() {
    std::vector<KEEditorWindow*> restored;
    if (documentOptions_.autosaveFolder.empty()) {
        return restored;
    }
    for (KEAutosaveRecord& autosave : KEFindLeftAutosaves(documentOptions_.autosaveFolder, startedAt_)) {
        if (terminating_) {
            break; // the rest stay for the next start
        }
        const KEAutosaveAnswer answer = dialogs_.restoreAutosave(autosave);
        // The termination dismissed the question: the autosave stays, whatever the box said.
        if (terminating_) {
            break;
        }
        switch (answer) {
        case KEAutosaveAnswer::Restore: {
            KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create(documentOptions_);
            if (!made) {
                reportError(nullptr, tr("The document could not be restored."), made.error());
                break;
            }
            std::shared_ptr<KEDocument> document = made.value();
            auto* window = new KEEditorWindow(*this, document);
            const QString name = QString::fromStdString(
                autosave.info().file ? autosave.info().file->filename().string() : autosave.info().name);
            const KEResult<void> read =
                document->restoreAutosave(std::move(autosave), loadCompletion(*window, name, {}));
            if (!read) {
                document->close();
                delete window;
                reportError(nullptr, tr("The document could not be restored."), read.error());
                break;
            }
            addWindow(window);
            window->show();
            restored.push_back(window);
            break;
        }
        case KEAutosaveAnswer::Discard:
            autosave.removeWithAutosave();
            break;
        case KEAutosaveAnswer::Later:
            break;
        }
    }
    return restored;
}

void KEDocumentController::openPathsReportingErrors(
    const std::vector<fs::path>& paths, QWidget* parent,
    std::function<void(KEEditorWindow*, KEResult<void>)> loaded) {
    for (const fs::path& path : paths) {
        KEResult<KEEditorWindow*> opened = openDocument(path, loaded);
        if (!opened) {
            reportError(parent,
                        tr("The document “%1” could not be opened.")
                            .arg(QString::fromStdString(path.filename().string())),
                        opened.error());
        }
    }
}

void KEDocumentController::openWithDialog(QWidget* parent) {
    openPathsReportingErrors(dialogs_.openPaths(parent), parent);
}

// ======== Saving

void KEDocumentController::saveDocument(KEEditorWindow& window, KEDocument::Completion done) {
    const std::shared_ptr<KEDocument> document = window.document();
    const auto file = document->fileURLPath();
    if (!file) {
        return saveDocumentAs(window, KESaveOperation::SaveAs, std::move(done));
    }
    if (document->fileChangedOnDisk()) {
        switch (dialogs_.fileChangedOnDisk(window)) {
        case KEFileChangedAnswer::SaveAnyway:
            break;
        case KEFileChangedAnswer::Revert:
            revertWithoutAsking(window);
            [[fallthrough]];
        case KEFileChangedAnswer::Cancel:
            if (done) {
                done(cancelled());
            }
            return;
        }
    }
    QPointer<KEEditorWindow> guard(&window);
    document->save(*file, document->fileType(), KESaveOperation::Save,
                   [this, guard, done](KEResult<void> result) {
                       if (result && guard) {
                           trackDocumentEvent(*guard, "compositionSaved");
                       }
                       if (!result && guard) {
                           reportError(guard,
                                       tr("The document “%1” could not be saved.")
                                           .arg(QString::fromStdString(guard->document()->displayName())),
                                       result.error());
                       }
                       if (done) {
                           done(result);
                       }
                   });
}

void KEDocumentController::saveDocumentAs(KEEditorWindow& window, KESaveOperation operation,
                                          KEDocument::Completion done) {
    const std::optional<KESaveDestination> destination = dialogs_.saveDestination(window, operation);
    if (!destination) {
        if (done) {
            done(cancelled());
        }
        return;
    }
    QPointer<KEEditorWindow> guard(&window);
    window.document()->save(destination->path, destination->type, operation,
                            [this, guard, done, path = destination->path, operation](KEResult<void> result) {
                                if (result && operation != KESaveOperation::SaveTo) {
                                    KERecentDocuments::noteDocument(path);
                                    updateRecentMenus();
                                }
                                if (result && guard && operation == KESaveOperation::SaveAs) {
                                    trackDocumentEvent(*guard, "compositionSavedAs");
                                }
                                if (!result && guard) {
                                    reportError(guard,
                                                tr("The document could not be saved as “%1”.")
                                                    .arg(QString::fromStdString(path.filename().string())),
                                                result.error());
                                }
                                if (done) {
                                    done(result);
                                }
                            });
}

void KEDocumentController::revertDocument(KEEditorWindow& window) {
    const std::shared_ptr<KEDocument> document = window.document();
    if (!document->fileURLPath() || !dialogs_.confirmRevert(window)) {
        return;
    }
    revertWithoutAsking(window);
}

void KEDocumentController::revertWithoutAsking(KEEditorWindow& window) {
    const std::shared_ptr<KEDocument> document = window.document();
    QPointer<KEEditorWindow> guard(&window);
    const KEResult<void> reverted = document->revert([this, guard](KEResult<void> result) {
        if (!guard) {
            return;
        }
        if (result) {
            guard->documentHasFinishedLoading();
            guard->editor()->graphUpdated(guard->document()->modelController()->root());
        } else {
            reportError(guard, tr("The document could not be reverted."), result.error());
        }
    });
    if (!reverted) {
        reportError(&window, tr("The document could not be reverted."), reverted.error());
    }
}

void KEDocumentController::duplicateDocument(KEEditorWindow& window, std::function<void(KEEditorWindow*)> opened) {
    const std::shared_ptr<KEDocument> document = window.document();
    const std::string suggested = document->displayName() + " copy";
    // The copy is written as a bare folder of that name, which opens as an untitled document named after it.
    std::error_code error;
    const fs::path base = documentOptions_.temporaryFolder.empty() ? fs::temp_directory_path(error)
                                                                   : documentOptions_.temporaryFolder;
    std::string pattern = (base / "Duplicate-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
        reportError(&window, tr("The document could not be duplicated."),
                    KEError{"com.orvanta.Kelvo.document", 1, "No folder for the copy could be made.", {}});
        if (opened) {
            opened(nullptr);
        }
        return;
    }
    const fs::path copy = fs::path(pattern) / suggested;
    QPointer<KEEditorWindow> guard(&window);
    document->save(copy, KDocumentTypeComposition, KESaveOperation::SaveTo,
                   [this, guard, copy, suggested, opened](KEResult<void> saved) {
                       const auto fail = [&](const KEError& reason) {
                           reportError(guard, tr("The document could not be duplicated."), reason);
                           if (opened) {
                               opened(nullptr);
                           }
                       };
                       if (!saved) {
                           return fail(saved.error());
                       }
                       KEResult<KEEditorWindow*> made =
                           openDocument(copy, [suggested, opened](KEEditorWindow* duplicate, KEResult<void> loaded) {
                               if (duplicate != nullptr && loaded) {
                                   duplicate->editor()->usageEvents()->track(
                                       "compositionDuplicated",
                                       KEEditorUsageEvents::analyticsUserInfoForDuplicatedDocument(
                                           *duplicate->document(), duplicate->editor()->device(), suggested));
                               }
                               if (opened) {
                                   opened(loaded ? duplicate : nullptr);
                               }
                           });
                       if (!made) {
                           fail(made.error());
                       }
                   });
}

void KEDocumentController::trackDocumentEvent(KEEditorWindow& window, const char* name) {
    KEEditorViewController* editor = window.editor();
    if (editor != nullptr && window.document()) {
        editor->usageEvents()->track(
            name, KEEditorUsageEvents::analyticsUserInfoForDocument(*window.document(), editor->device()));
    }
}

void KEDocumentController::autosaveAll() {
    for (KEEditorWindow* window : windows()) {
        window->document()->autosave([](KEResult<void> result) {
            if (!result) {
                // The window says so too; the line is for the log's reader.
                KELog(KELogLevel::error, "Autosave failed: " + result.error().message);
            }
        });
    }
}

KEResult<void> KEDocumentController::saveAndWait(KEEditorWindow& window) {
    std::optional<KEResult<void>> outcome;
    QEventLoop loop;
    saveDocument(window, [&outcome, &loop](KEResult<void> result) {
        outcome = result;
        loop.quit();
    });
    // The save ends, one way or the other, within the document's own time limit.
    if (!outcome) {
        loop.exec();
    }
    return *outcome;
}

// ======== Closing

bool KEDocumentController::windowShouldClose(KEEditorWindow& window) {
    return closeWindow(window);
}

bool KEDocumentController::closeWindow(KEEditorWindow& window) {
    if (terminating_) {
        return false; // the termination closes it, keeping its changes, without a question
    }
    const std::shared_ptr<KEDocument> document = window.document();
    if (document->isSaving() && !document->waitForSave(std::chrono::seconds(5))) {
        reportError(&window,
                    tr("The document “%1” is still being saved.")
                        .arg(QString::fromStdString(document->displayName())),
                    KEError{"com.orvanta.Kelvo.document", 1, "Close it when the save has ended.", {}});
        return false;
    }
    if (document->hasUnsavedChanges()) {
        window.show();
        window.raise();
        switch (dialogs_.unsavedChanges(window)) {
        case KEUnsavedChangesAnswer::Cancel:
            return false;
        case KEUnsavedChangesAnswer::Save:
            if (!saveAndWait(window)) {
                return false;
            }
            break;
        case KEUnsavedChangesAnswer::DontSave:
            break;
        }
    }
    window.closeWithoutAsking();
    closeDocumentOf(window);
    // The window's closing has asked the application to end (no window left); a window shown now, before
    // that request is handled, takes it back.
    if (!quitting_ && windows().empty() && packageDocumentWindows().empty() && lastWindowClosedHandler_) {
        lastWindowClosedHandler_();
    }
    return true;
}

bool KEDocumentController::closeAll() {
    for (KEEditorWindow* window : windows()) {
        if (!closeWindow(*window)) {
            return false;
        }
    }
    for (QWidget* window : packageDocumentWindows()) {
        if (!window->close()) {
            return false;
        }
    }
    return true;
}

// ======== Quitting

void KEDocumentController::setQuitHandler(std::function<void()> handler) {
    quitHandler_ = std::move(handler);
}

void KEDocumentController::setLastWindowClosedHandler(std::function<void()> handler) {
    lastWindowClosedHandler_ = std::move(handler);
}

QKeySequence KEDocumentController::quitShortcut() {
    const QList<QKeySequence> platform = QKeySequence::keyBindings(QKeySequence::Quit);
    return platform.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : platform.first();
}

void KEDocumentController::quit() {
    if (quitting_ || terminating_) {
        return;
    }
    quitting_ = true;
    const bool closed = closeAll();
    quitting_ = false;
    if (closed && quitHandler_) {
        quitHandler_();
    }
}

void KEDocumentController::terminate() {
    if (terminating_) {
        return;
    }
    terminating_ = true;
    finishTerminating();
}

void KEDocumentController::finishTerminating() {
    // A dialog's own event loop may be below this call, holding its window: the dialogs end first, and the
    // windows close once the loop is back at its top.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    if (QApplication::activeModalWidget() != nullptr || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, [this] { finishTerminating(); });
        return;
    }
    const std::vector<KEEditorWindow*> open = windows();
    int autosaving = 0;
    for (KEEditorWindow* window : open) {
        const std::shared_ptr<KEDocument> document = window->document();
        // A save running ends first (each has its own time limit): its edits may still be unsaved after it.
        if (document->isSaving()) {
            document->waitForSave(std::chrono::minutes(5));
        }
        ++autosaving;
        document->autosave([&autosaving, name = document->displayName()](KEResult<void> result) {
            if (!result) {
                KELog(KELogLevel::error,
                      "The changes of \"" + name + "\" could not be kept: " + result.error().message);
            }
            --autosaving;
        });
    }
    while (autosaving > 0) {
        kelvo::dispatch::mainQueue().drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (KEEditorWindow* window : open) {
        window->closeWithoutAsking();
        window->document()->closeKeepingAutosave();
        window->deleteLater();
    }
    windows_.clear();
    terminated_ = true;
    if (quitHandler_) {
        quitHandler_();
    }
}

bool KEDocumentController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) != quitShortcut()) {
        return QObject::eventFilter(watched, event);
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->windowModality() != Qt::WindowModal || modal->parentWidget() == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    QWidget* owner = modal->parentWidget()->window();
    const std::vector<KEEditorWindow*> editors = windows();
    const std::vector<QWidget*> packages = packageDocumentWindows();
    const bool ours = std::any_of(editors.begin(), editors.end(), [owner](QWidget* w) { return w == owner; }) ||
                      std::find(packages.begin(), packages.end(), owner) != packages.end();
    if (!ours) {
        return QObject::eventFilter(watched, event);
    }
    // Cancelled, as its Escape would: a sheet's choice is not made for the user.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
    // Once the sheet has gone: closing the windows may ask about unsaved changes.
    QTimer::singleShot(0, this, [this] { quit(); });
    return true;
}

void KEDocumentController::closeDocumentOf(KEEditorWindow& window) {
    trackDocumentEvent(window, "compositionClosed");
    window.document()->close();
    std::erase_if(windows_,
                  [&window](const QPointer<KEEditorWindow>& held) { return !held || held == &window; });
    window.deleteLater();
}

// ======== Recent documents and errors

void KEDocumentController::clearRecentDocuments() {
    KERecentDocuments::clear();
    updateRecentMenus();
}

void KEDocumentController::updateRecentMenus() {
    for (KEEditorWindow* window : windows()) {
        window->updateRecentMenu();
    }
}

void KEDocumentController::reportError(QWidget* parent, const QString& title, const KEError& given) {
    // An error whose description only repeats the title ("Could not open document" twice) has its reason
    // in the recovery suggestion: that is what the user is shown, not hidden under the details.
    KEError error = given;
    if ((error.message.empty() || QString::fromStdString(error.message) == title) &&
        !error.recoverySuggestion.empty()) {
        error.message = std::exchange(error.recoverySuggestion, {});
    }
    KELog(KELogLevel::error, title.toStdString() + " " + error.message);
    dialogs_.showError(parent, title, error);
}
