#include "EditorSurface/KEFileDialogs.h"

#include "Docstore/KDocument.h"
#include "Document/KEFileName.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStyle>


#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

QString filterForType(const std::string& type) {
    if (type == KDocumentTypeZipComposition) {
        return QObject::tr("Lattix Loft Archive (*.lattix)");
    }
    if (type == KDocumentTypeCanvasComposition) {
        return QObject::tr("Lattix Loft Canvas (*.canvas-kelvo)");
    }
    return QObject::tr("Lattix Loft Package (*.kelvo)");
}

class PackageIconProvider final : public QAbstractFileIconProvider {
  public:
    // The other package extensions of the dialog being shown (dialogs are modal, one at a time), and whether
    // it opens composition folders.
    std::vector<std::string> otherExtensions;
    bool compositionFolders = false;

    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir() && (KEIsDocumentPackage(info.filePath().toStdString(), otherExtensions) ||
                             (compositionFolders && KEIsCompositionFolder(info.filePath().toStdString())))) {
            return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        }
        return QAbstractFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir() && (KEIsDocumentPackage(info.filePath().toStdString()) ||
                             (compositionFolders && KEIsCompositionFolder(info.filePath().toStdString())))) {
            return QObject::tr("Composition");
        }
        if (info.isDir() && KEIsDocumentPackage(info.filePath().toStdString(), otherExtensions)) {
            return QObject::tr("Document");
        }
        return QAbstractFileIconProvider::type(info);
    }
};

// A dialog in which entering a package chooses it. One that opens composition folders (folders holding a
// "graph") chooses them the same way, and the "graph" of one chooses its folder.
class PackageFileDialog final : public QFileDialog {
  public:
    explicit PackageFileDialog(QWidget* parent, std::vector<std::string> otherExtensions = {},
                               bool compositionFolders = false)
        : QFileDialog(parent), otherExtensions_(std::move(otherExtensions)), compositionFolders_(compositionFolders) {
        setOption(QFileDialog::DontUseNativeDialog);
        // The dialog does not own its icon provider and uses it until the end of its own destructor, after
        // the members of a subclass have gone: one provider serves every dialog.
        static PackageIconProvider icons;
        icons.otherExtensions = otherExtensions_;
        icons.compositionFolders = compositionFolders_;
        setIconProvider(&icons);
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            const std::optional<fs::path> document = documentAt(folder);
            if (!document) {
                return;
            }
            chosenPackage_ = *document;
            setDirectory(QString::fromStdString(chosenPackage_->parent_path().string()));
            done(QDialog::Accepted);
        });
    }

    // Open (or Save) on a package chooses it rather than entering it.
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            if (const std::optional<fs::path> document = documentAt(files.front())) {
                chosenPackage_ = *document;
                done(QDialog::Accepted);
                return;
            }
        }
        QFileDialog::accept();
    }

    std::vector<fs::path> chosen() const {
        if (chosenPackage_) {
            return {*chosenPackage_};
        }
        std::vector<fs::path> paths;
        for (const QString& file : selectedFiles()) {
            paths.emplace_back(KEFileNameChosen(file));
        }
        return paths;
    }

  private:
    // The document a chosen path stands for, when it is a folder that opens as one.
    std::optional<fs::path> documentAt(const QString& chosen) const {
        const fs::path path = KEPathWithoutTrailingSeparators(fs::path(KEFileNameChosen(chosen)));
        if (KEIsDocumentPackage(path, otherExtensions_)) {
            return path;
        }
        if (!compositionFolders_) {
            return std::nullopt;
        }
        if (KEIsCompositionFolder(path)) {
            return path;
        }
        std::error_code error;
        if (path.filename() == "graph" && fs::is_regular_file(path, error) &&
            KEIsCompositionFolder(path.parent_path())) {
            return path.parent_path();
        }
        return std::nullopt;
    }

    std::vector<std::string> otherExtensions_;
    bool compositionFolders_;
    std::optional<fs::path> chosenPackage_;
};

} // namespace

fs::path KEPathWithoutTrailingSeparators(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

bool KEIsDocumentPackage(const fs::path& path, const std::vector<std::string>& otherExtensions) {
    const fs::path trimmed = KEPathWithoutTrailingSeparators(path);
    const std::string extension = trimmed.extension().string();
    const bool known = extension == ".kelvo" || extension == ".canvas-kelvo" ||
                       std::ranges::any_of(otherExtensions,
                                           [&extension](const std::string& other) { return "." + other == extension; });
    std::error_code error;
    return known && fs::is_directory(trimmed, error);
}

bool KEIsCompositionFolder(const fs::path& path) {
    const fs::path trimmed = KEPathWithoutTrailingSeparators(path);
    if (trimmed.empty() || KEIsDocumentPackage(trimmed)) {
        return false;
    }
    std::error_code error;
    return fs::is_directory(trimmed, error) && fs::is_regular_file(trimmed / "graph", error);
}

namespace {

std::optional<fs::path>& lastDialogFolder() {
    static std::optional<fs::path> folder;
    return folder;
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

} // namespace

fs::path KEDefaultDialogFolder() {
    if (const std::optional<fs::path>& last = lastDialogFolder(); last && isFolder(*last)) {
        return *last;
    }
    const fs::path documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (isFolder(documents)) {
        return documents;
    }
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
}

void KENoteDialogChoice(const fs::path& chosen) {
    const fs::path folder = KEPathWithoutTrailingSeparators(chosen).parent_path();
    if (!folder.empty()) {
        lastDialogFolder() = folder;
    }
}

void KEForgetDialogChoice() {
    lastDialogFolder().reset();
}

std::vector<fs::path> KEChooseDocumentsToOpen(QWidget* parent, std::vector<std::string> otherPackageExtensions) {
    QString patterns = QStringLiteral("*.lattix *.kelvo *.canvas-kelvo");
    for (const std::string& extension : otherPackageExtensions) {
        patterns += QStringLiteral(" *.") + QString::fromStdString(extension);
    }
    PackageFileDialog dialog(parent, std::move(otherPackageExtensions), true);
    dialog.setWindowTitle(QObject::tr("Open"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QString kind = patterns.count(QLatin1Char('*')) > 3 ? QObject::tr("Documents") : QObject::tr("Compositions");
    dialog.setNameFilters({kind + QStringLiteral(" (%1)").arg(patterns), QObject::tr("All files (*)")});
    dialog.setDirectory(QString::fromStdString(KEDefaultDialogFolder().string()));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    std::vector<fs::path> chosen = dialog.chosen();
    if (!chosen.empty()) {
        KENoteDialogChoice(chosen.front());
    }
    return chosen;
}

fs::path KESaveDialogFolder(KEDocument& document) {
    if (const std::optional<fs::path> file = document.fileURLPath()) {
        return file->parent_path();
    }
    if (const std::optional<fs::path> maker = document.systemMakerURL()) {
        return KEPathWithoutTrailingSeparators(*maker).parent_path();
    }
    return KEDefaultDialogFolder();
}

std::optional<KESaveDestination> KEChooseSaveDestination(QWidget* parent, KEDocument& document,
                                                         KESaveOperation operation) {
    PackageFileDialog dialog(parent);
    dialog.setWindowTitle(operation == KESaveOperation::SaveTo ? QObject::tr("Save a Copy")
                                                               : QObject::tr("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const std::vector<std::string> types = document.writableTypes();
    QStringList filters;
    for (const std::string& type : types) {
        filters.push_back(filterForType(type));
    }
    dialog.setNameFilters(filters);
    dialog.setDirectory(QString::fromStdString(KESaveDialogFolder(document).string()));
    dialog.selectFile(
        QString::fromStdString(document.displayName() + "." + KEDocument::extensionForType(types.front())));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const std::vector<fs::path> chosen = dialog.chosen();
    if (chosen.empty()) {
        return std::nullopt;
    }
    KENoteDialogChoice(chosen.front());
    const auto filter =
        static_cast<std::size_t>(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
    KESaveDestination destination{chosen.front(), types[std::min(filter, types.size() - 1)]};
    const std::string extension = "." + KEDocument::extensionForType(destination.type);
    if (destination.path.extension() != extension) {
        destination.path += extension;
    }
    return destination;
}
