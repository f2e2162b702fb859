#include "Editor/KEEditorLibraryCommands.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

QString localized(const char* text) {
    return QCoreApplication::translate("KEEditorViewController", text);
}

KEEditorLibraryHooks defaultHooks() {
    KEEditorLibraryHooks hooks;
    hooks.chooseLibraryFile = [](QWidget* window,
                                 const std::string& fileName) -> std::optional<std::filesystem::path> {
        const QString chosen = QFileDialog::getSaveFileName(window, localized("Add to Other Library"),
                                                            QString::fromStdString(fileName),
                                                            localized("Library patches (*.lattix)"));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return std::filesystem::path(chosen.toStdString());
    };
    hooks.confirmReplace = [](QWidget* window, const std::filesystem::path& file) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            window, QString(),
            localized("\"%1\" already exists. Do you want to replace it?")
                .arg(QString::fromStdString(file.filename().string())),
            QMessageBox::Cancel | QMessageBox::Yes, QMessageBox::Cancel);
        return answer == QMessageBox::Yes;
    };
    hooks.openFolder = [](const std::filesystem::path& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    hooks.showAlert = [](QWidget* window, const std::string& message, const std::string& informativeText) {
        QMessageBox alert(QMessageBox::Warning, localized(message.c_str()), localized(message.c_str()),
                          QMessageBox::Ok, window);
        alert.setInformativeText(localized(informativeText.c_str()));
        alert.exec();
    };
    return hooks;
}

KEEditorLibraryHooks& storedHooks() {
    static KEEditorLibraryHooks hooks = defaultHooks();
    return hooks;
}

} // namespace

void KEEditorLibraryHooks::install(KEEditorLibraryHooks hooks) {
    KEEditorLibraryHooks merged = defaultHooks();
    if (hooks.chooseLibraryFile) {
        merged.chooseLibraryFile = std::move(hooks.chooseLibraryFile);
    }
    if (hooks.confirmReplace) {
        merged.confirmReplace = std::move(hooks.confirmReplace);
    }
    if (hooks.openFolder) {
        merged.openFolder = std::move(hooks.openFolder);
    }
    if (hooks.showAlert) {
        merged.showAlert = std::move(hooks.showAlert);
    }
    storedHooks() = std::move(merged);
}

const KEEditorLibraryHooks& KEEditorLibraryHooks::installed() {
    return storedHooks();
}

std::string KESystemComponentPrototype(std::string_view identifier, std::string_view name) {
    std::string prototype(identifier);
    if (!prototype.ends_with('.')) {
        prototype += '.';
    }
    // White space and line breaks of every script, as the name field lets the user type them.
    const QString trimmed = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QString compact;
    compact.reserve(trimmed.size());
    for (const QChar character : trimmed) {
        if (!character.isSpace()) {
            compact += character;
        }
    }
    prototype += compact.toStdString();
    return prototype;
}

bool KECanAddToPatchLibrary(const KEEditorFocus* focus, const KEPatchModel* current) {
    if (!focus || !current || focus->selectedPatches().size() != 1) {
        return false;
    }
    const std::uint64_t selected = focus->selectedPatches().front();
    for (const KEPatchModelRef& subpatch : current->subpatches()) {
        if (subpatch->identifier() != selected) {
            continue;
        }
        const std::string& prototype = subpatch->prototype();
        if (prototype.starts_with("builtin.") || prototype.starts_with("lattix.")) {
            return false;
        }
        return !subpatch->subpatches().empty();
    }
    return false;
}

std::filesystem::path KELibraryFileWithExtension(std::filesystem::path file) {
    if (file.extension() != ".lattix") {
        file += ".lattix";
    }
    return file;
}
