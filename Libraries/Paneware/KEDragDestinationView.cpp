#include "Paneware/KEDragDestinationView.h"

#include "Paneware/KEDraggedFiles.h"

#include "Docstore/KPlatformFileTypes.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

#include <utility>

namespace {

const std::vector<std::string> kNoTypes;

// Each kind's list, copied once for the whole process.
const std::vector<std::string>& imageTypes() {
    static const std::vector<std::string> types = KPlatformFileTypes::imageTypes();
    return types;
}
const std::vector<std::string>& videoTypes() {
    static const std::vector<std::string> types = KPlatformFileTypes::videoTypes();
    return types;
}
const std::vector<std::string>& soundTypes() {
    static const std::vector<std::string> types = KPlatformFileTypes::audioTypes();
    return types;
}
const std::vector<std::string>& modelTypes() {
    static const std::vector<std::string> types = KPlatformFileTypes::modelTypes();
    return types;
}
const std::vector<std::string>& dataTypes() {
    static const std::vector<std::string> types = KPlatformFileTypes::dataTypes();
    return types;
}

std::string listDescription(const QStringList& items) {
    return (QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")")).toStdString();
}

bool isExistingFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

Qt::DropAction dropAction(KEDragOperation operation) {
    switch (operation) {
    case KEDragOperation::copy:
        return Qt::CopyAction;
    case KEDragOperation::link:
        return Qt::LinkAction;
    case KEDragOperation::none:
        break;
    }
    return Qt::IgnoreAction;
}

// Answers a drag event with `operation`: accepted with that action, or refused.
void answer(QDropEvent* event, KEDragOperation operation) {
    if (operation == KEDragOperation::none) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(dropAction(operation));
    event->accept();
}

} // namespace

KEDragDestinationView::KEDragDestinationView(KEDragAcceptance acceptance, QWidget* parent)
    : KEView(parent), acceptance_(acceptance) {
    setAcceptDrops(acceptsDraggedItems());
}

KEDragDestinationView::~KEDragDestinationView() = default;

bool KEDragDestinationView::acceptsDraggedItems() const {
    return acceptance_.images || acceptance_.videos || acceptance_.sounds || acceptance_.models ||
           acceptance_.dataFiles || acceptance_.pasteboardData;
}

const std::vector<std::string>& KEDragDestinationView::acceptedImageTypes() const {
    return acceptance_.images ? imageTypes() : kNoTypes;
}
const std::vector<std::string>& KEDragDestinationView::acceptedVideoTypes() const {
    return acceptance_.videos ? videoTypes() : kNoTypes;
}
const std::vector<std::string>& KEDragDestinationView::acceptedSoundTypes() const {
    return acceptance_.sounds ? soundTypes() : kNoTypes;
}
const std::vector<std::string>& KEDragDestinationView::acceptedModelTypes() const {
    return acceptance_.models ? modelTypes() : kNoTypes;
}
const std::vector<std::string>& KEDragDestinationView::acceptedDataTypes() const {
    return acceptance_.dataFiles ? dataTypes() : kNoTypes;
}

std::vector<std::string> KEDragDestinationView::allowedFileTypes() const {
    std::vector<std::string> types;
    for (const auto* list : {&acceptedSoundTypes(), &acceptedImageTypes(), &acceptedVideoTypes(),
                             &acceptedModelTypes(), &acceptedDataTypes()}) {
        types.insert(types.end(), list->begin(), list->end());
    }
    return types;
}

QStringList KEDragDestinationView::acceptedPasteboardDataTypes() const {
    if (!acceptance_.pasteboardData) {
        return {};
    }
    QStringList types{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                      QStringLiteral("image/tiff")};
    const QString pdf = QStringLiteral("application/pdf");
    if (kelvo::preferences::KEPreferences::pasteAsPDFDataWhenAvailable()) {
        types.prepend(pdf);
    } else {
        types.append(pdf);
    }
    return types;
}

QStringList KEDragDestinationView::allowedFilesFromDraggingInfo(const QMimeData* data) const {
    const QStringList paths = KEDraggedFilePaths(data);
    const std::vector<std::string> allowed = allowedFileTypes();
    QStringList files;
    for (const QString& path : paths) {
        if (KEHasExtensionIn(path, allowed)) {
            files.push_back(path);
        }
    }
    if (acceptance_.folders) {
        for (const QString& path : paths) {
            if (isExistingFolder(path) && !files.contains(path)) {
                files.push_back(path);
            }
        }
    }
    return files;
}

QStringList KEDragDestinationView::allowedPromisedFileNamesFromDraggingInfo(const QMimeData* data) const {
    const KEFilePromiseProvider* promise = KEFilePromiseOf(data);
    if (promise == nullptr || KEHasFileNameList(data)) {
        return {};
    }
    const std::vector<std::string> allowed = allowedFileTypes();
    QStringList names;
    for (const QString& name : promise->promisedFileNames()) {
        if (KEHasExtensionIn(name, allowed)) {
            names.push_back(name);
        }
    }
    return names;
}

const QMimeData* KEDragDestinationView::allowedPasteboardFromDraggingInfo(const QMimeData* data) const {
    if (data == nullptr) {
        return nullptr;
    }
    for (const QString& type : acceptedPasteboardDataTypes()) {
        if (data->hasFormat(type)) {
            return data;
        }
    }
    return nullptr;
}

KEDragOperation KEDragDestinationView::validDragOperation(Qt::KeyboardModifiers modifiers) const {
    if (!filesToImport_.isEmpty() || !promisedFiles_.isEmpty()) {
        return (modifiers & Qt::AltModifier) != 0 ? KEDragOperation::link : KEDragOperation::copy;
    }
    return pasteboardAccepted_ ? KEDragOperation::copy : KEDragOperation::none;
}

void KEDragDestinationView::acceptDraggedImages(const QStringList&, QPointF) {}
void KEDragDestinationView::acceptDraggedVideos(const QStringList&, QPointF) {}
void KEDragDestinationView::acceptDraggedSounds(const QStringList&, QPointF) {}
void KEDragDestinationView::acceptDraggedModels(const QStringList&, QPointF) {}
void KEDragDestinationView::acceptDraggedDataFile(const QStringList&, QPointF) {}
void KEDragDestinationView::acceptDraggedFilesInFolders(const QStringList&, QPointF) {}
void KEDragDestinationView::acceptedDraggedPasteboardData(const QMimeData*, QPointF) {}

void KEDragDestinationView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    const QStringList types = data != nullptr ? data->formats() : QStringList();
    KELog("draggingEntered : drag at (" + QString::number(event->position().x()).toStdString() + ", " +
          QString::number(event->position().y()).toStdString() + "). types " + listDescription(types));
    filesToImport_ = allowedFilesFromDraggingInfo(data);
    promisedFiles_ = allowedPromisedFileNamesFromDraggingInfo(data);
    pasteboardAccepted_ = allowedPasteboardFromDraggingInfo(data) != nullptr;
    QStringList described = filesToImport_;
    for (const QString& name : promisedFiles_) {
        described.push_back(QStringLiteral("promised ") + name);
    }
    KELog("Allowed files: " + listDescription(described) +
          ", pasteboard: " + (pasteboardAccepted_ ? listDescription(types) : std::string("(null)")));
    answer(event, validDragOperation(event->modifiers()));
}

void KEDragDestinationView::dragMoveEvent(QDragMoveEvent* event) {
    answer(event, validDragOperation(event->modifiers()));
}

void KEDragDestinationView::dragLeaveEvent(QDragLeaveEvent* event) {
    KEView::dragLeaveEvent(event);
    concludeDrag();
}

void KEDragDestinationView::dropEvent(QDropEvent* event) {
    const KEDragOperation operation = validDragOperation(event->modifiers());
    if (performDrop(event->mimeData(), event->position())) {
        answer(event, operation == KEDragOperation::none ? KEDragOperation::copy : operation);
    } else {
        answer(event, KEDragOperation::none);
    }
    concludeDrag();
}

bool KEDragDestinationView::performDrop(const QMimeData* data, QPointF point) {
    if (filesToImport_.isEmpty() && !promisedFiles_.isEmpty()) {
        if (const KEFilePromiseProvider* promise = KEFilePromiseOf(data)) {
            const QStringList promised = promisedFiles_;
            filesToImport_ = KEReceivePromisedFiles(
                *promise, [&promised](const QString& name) { return promised.contains(name); });
        }
    }
    if (!filesToImport_.isEmpty()) {
        using Hook = void (KEDragDestinationView::*)(const QStringList&, QPointF);
        const std::pair<const std::vector<std::string>*, Hook> kinds[] = {
            {&acceptedImageTypes(), &KEDragDestinationView::acceptDraggedImages},
            {&acceptedVideoTypes(), &KEDragDestinationView::acceptDraggedVideos},
            {&acceptedSoundTypes(), &KEDragDestinationView::acceptDraggedSounds},
            {&acceptedModelTypes(), &KEDragDestinationView::acceptDraggedModels},
            {&acceptedDataTypes(), &KEDragDestinationView::acceptDraggedDataFile},
        };
        for (const auto& [types, hook] : kinds) {
            QStringList paths;
            for (const QString& path : filesToImport_) {
                if (KEHasExtensionIn(path, *types)) {
                    paths.push_back(path);
                }
            }
            if (!paths.isEmpty()) {
                (this->*hook)(paths, point);
            }
        }
        QStringList folders;
        for (const QString& path : filesToImport_) {
            if (isExistingFolder(path)) {
                folders.push_back(path);
            }
        }
        if (!folders.isEmpty()) {
            acceptDraggedFilesInFolders(folders, point);
        }
        return true;
    }
    if (pasteboardAccepted_ && data != nullptr) {
        acceptedDraggedPasteboardData(data, point);
        return true;
    }
    return false;
}

void KEDragDestinationView::concludeDrag() {
    filesToImport_.clear();
    promisedFiles_.clear();
    pasteboardAccepted_ = false;
}
