#include "EditorCommands/KEDialogButtonComponent.h"

#include "EditorCommands/KEPasteRules.h"

#include "SharedViews/KEActionProxy.h"

#include "Outcome/KELog.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

#include <memory>

using kelvo::quiltwork::QWResponderRef;

KEDialogButtonComponent::KEDialogButtonComponent(const QString& title, bool isDefaultButton, QVariant value,
                                                 QWidget* parent)
    : QPushButton(title, parent), value_(std::move(value)) {
    // Only the default button answers Return; the others never become default on focus.
    setAutoDefault(isDefaultButton);
    setDefault(isDefaultButton);
    connect(this, &QPushButton::clicked, this, [this] { buttonClicked(); });
}

void KEDialogButtonComponent::buttonClicked() {
    ke_sendAction<&KEDialogButtonComponentResponder::dialogButtonWasClicked>(QWResponderRef(this), *this);
}

bool KEImageFileExtensionIsReadable(const std::string& extension) {
    // PNG and JPEG the renderer decodes itself; other image files are converted through the platform's
    // image readers, which may lack a format (Photoshop files most often).
    if (extension == "png" || extension == "jpg" || extension == "jpeg") {
        return true;
    }
    const QByteArray format = extension == "tif" ? QByteArray("tiff") : QByteArray::fromStdString(extension);
    return QImageReader::supportedImageFormats().contains(format);
}

void KEShowMediaPicker(std::uint64_t kind, QWidget* window,
                       std::function<void(std::optional<std::string>)> completion) {
    const std::optional<std::vector<std::string>> extensions = KEMediaPickerExtensions(kind);
    if (!extensions) {
        KELog("invalid media type");
        return;
    }
    QStringList patterns;
    for (const std::string& extension : *extensions) {
        if (kind != static_cast<std::uint64_t>(KEMediaKind::image) || KEImageFileExtensionIsReadable(extension)) {
            patterns << QStringLiteral("*.") + QString::fromStdString(extension);
        }
    }
    auto* dialog = new QFileDialog(window);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto shared = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(completion));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, shared](int result) {
        std::optional<std::string> chosen;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            chosen = dialog->selectedFiles().constFirst().toStdString();
        }
        if (*shared) {
            (*shared)(chosen);
        }
    });
    dialog->open();
}
