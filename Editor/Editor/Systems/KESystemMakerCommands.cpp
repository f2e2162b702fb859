#include "Systems/KESystemMakerCommands.h"

#include "Systems/KESystemFormats.h"
#include "Systems/KESystemMakerDocument.h"

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorWindow.h"
#include "Document/KEDocument.h"
#include "SharedViews/KEUserErrors.h"

#include "Dispatch/main_queue.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <system_error>

namespace fs = std::filesystem;

KENewSystemMakerDialogs KENewSystemMakerDialogs::standard() {
    KENewSystemMakerDialogs dialogs;
    dialogs.chooseLocation = [](QWidget* parent) -> std::optional<fs::path> {
        QFileDialog dialog(parent, QObject::tr("Create a New System"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(QObject::tr("New System"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return fs::path(dialog.selectedFiles().constFirst().toStdString());
    };
    dialogs.showError = [](QWidget* parent, const KEError& error) {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(error.message),
                        QString::fromStdString(error.message), QMessageBox::Ok, parent);
        box.setInformativeText(QString::fromStdString(error.recoverySuggestion));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
    return dialogs;
}

std::optional<fs::path> KENewSystemMaker(KEDocumentController& controller, QWidget* parent,
                                         const KENewSystemMakerDialogs& dialogs) {
    const std::optional<fs::path> chosen = dialogs.chooseLocation ? dialogs.chooseLocation(parent) : std::nullopt;
    if (!chosen || chosen->filename().empty()) {
        return std::nullopt;
    }
    const std::string name = chosen->stem().string();
    const fs::path folder = fs::path(*chosen).replace_extension();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        dialogs.showError(parent, KEUserErrors::failedToSaveSystemMakerWithPath(folder.string()));
        return std::nullopt;
    }
    // A new maker is the empty model saved there; it then opens like any other, through the document
    // controller, which keeps its window.
    const fs::path maker = folder / (name + "." + std::string(KESystemMakerDocumentFileExtension));
    if (KEResult<void> saved = KESystemFormats::writeSystemMaker(*KESystemMakerModel::make(), maker); !saved) {
        dialogs.showError(parent, saved.error());
        return std::nullopt;
    }
    if (KEResult<QWidget*> opened = controller.openPackageDocument(maker); !opened) {
        dialogs.showError(parent, opened.error());
        return std::nullopt;
    }
    return maker;
}

void KEInstallSystemMaker(KEDocumentController& controller) {
    KESystemMakerDocument::registerDocumentType(controller);
    QPointer<KEDocumentController> guarded(&controller);
    KEEditorWindowFileHooks fileHooks = KEEditorWindowFileHooks::installed();
    fileHooks.newSystemMaker = [guarded](QWidget* window) {
        if (guarded) {
            KENewSystemMaker(*guarded, window, KENewSystemMakerDialogs::standard());
        }
    };
    KEEditorWindowFileHooks::install(std::move(fileHooks));

    KESystemMakerController::Hooks makerHooks = KESystemMakerController::Hooks::installed();
    // A new composition linked to the maker: saving it links it, and the folder watch finds it once it is
    // saved beside the maker.
    makerHooks.newMakerDocument = [guarded](const fs::path& maker) {
        if (!guarded) {
            return;
        }
        KEEditorWindow* window = guarded->newDocument();
        if (window != nullptr && !maker.empty()) {
            window->document()->setSystemMakerURL(maker);
        }
    };
    KESystemMakerController::Hooks::install(std::move(makerHooks));

    // A composition of a maker asks the maker for its system identifier. An open maker saves every change
    // in place at the next turn of the main queue, so its folder holds what its window shows by the time
    // this answer is read there.
    KEDocument::setSystemMakerIdentifierLookup(&KESystemIdentifierOfMaker);
}

void KESystemIdentifierOfMaker(const fs::path& maker, std::function<void(std::optional<std::string>)> completion) {
    kelvo::dispatch::mainQueue().async([maker, completion = std::move(completion)] {
        KESystemMakerModelRef model;
        if (const KESystemMakerDocument* open = KESystemMakerDocument::openDocumentAtURL(maker);
            open && open->makerController()) {
            model = open->makerController()->model();
        } else if (KEResult<KESystemMakerModelRef> read = KESystemFormats::readSystemMaker(maker)) {
            model = read.value();
        }
        completion(model && model->info() ? model->info()->system() : std::nullopt);
    });
}
