#include "PatchPicker/KEGraphDrops.h"

#include "PatchPicker/KEPatchPickerInsertion.h"

#include "Document/KEFileName.h"
#include "EditorSurface/KEFileDialogs.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "PatchLibrary/KEPatchLoader.h"
#include "PatchLibrary/KESharedPatchLibrary.h"

#include "Dispatch/main_queue.h"
#include "Docstore/KPlatformFileTypes.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return extension;
}

bool among(const std::string& extension, const std::vector<std::string>& types) {
    return std::find(types.begin(), types.end(), extension) != types.end();
}

bool isMediaFile(const std::string& extension) {
    return among(extension, KPlatformFileTypes::imageTypes()) || among(extension, KPlatformFileTypes::videoTypes()) ||
           among(extension, KPlatformFileTypes::audioTypes()) || among(extension, KPlatformFileTypes::dataTypes());
}

std::vector<std::string> imagesInFolder(const fs::path& folder) {
    std::vector<std::string> images;
    std::error_code error;
    for (fs::directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code kind;
        const fs::path& path = entry->path();
        if (!path.filename().string().starts_with(".") && entry->is_regular_file(kind) &&
            among(lowerExtension(path), KPlatformFileTypes::imageTypes())) {
            images.push_back(path.string());
        }
    }
    std::sort(images.begin(), images.end());
    if (images.size() > KEGraphDropMaxFolderImages) {
        images.resize(KEGraphDropMaxFolderImages);
    }
    return images;
}

std::vector<std::string> localFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            // Its bytes: a name need not be UTF-8.
            paths.push_back(KEFileNameOfURL(url));
        }
    }
    return paths;
}

} // namespace

KEGraphDrop KEGraphDropForPaths(const std::vector<std::string>& paths) {
    KEGraphDrop drop;
    for (const std::string& item : paths) {
        const fs::path path(item);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        const std::string extension = lowerExtension(path);
        if (fs::is_directory(status)) {
            if (!KEIsDocumentPackage(path)) {
                std::vector<std::string> images = imagesInFolder(path);
                drop.loopImages.insert(drop.loopImages.end(), images.begin(), images.end());
            }
        } else if (fs::is_regular_file(status)) {
            if (extension == "lattix") {
                drop.libraryPatches.push_back(item);
            } else if (isMediaFile(extension)) {
                drop.mediaFiles.push_back(item);
            }
        }
    }
    return drop;
}

KEGraphDrops::KEGraphDrops(QWidget* view, KEEditorControllerInterface* editor, CellForPoint cellForPoint)
    : QObject(view), view_(view), editor_(editor), cellForPoint_(std::move(cellForPoint)),
      alive_(std::make_shared<bool>(true)) {
    if (view_) {
        view_->setAcceptDrops(true);
        view_->installEventFilter(this);
    }
}

KEGraphDrops::~KEGraphDrops() {
    *alive_ = false;
    if (view_) {
        view_->removeEventFilter(this);
    }
}

bool KEGraphDrops::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (KEGraphDropForPaths(localFiles(drag->mimeData())).empty()) {
            drag->ignore();
        } else {
            // Alt links the dropped files; otherwise they are copied into the document.
            drag->setDropAction((drag->modifiers() & Qt::AltModifier) ? Qt::LinkAction : Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* dropped = static_cast<QDropEvent*>(event);
        const bool live = (dropped->modifiers() & Qt::AltModifier) != 0;
        if (drop(localFiles(dropped->mimeData()), dropped->position(), live)) {
            dropped->acceptProposedAction();
        } else {
            dropped->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

bool KEGraphDrops::drop(const std::vector<std::string>& paths, QPointF viewPoint, bool live) {
    const KEGraphDrop plan = KEGraphDropForPaths(paths);
    if (plan.empty() || !editor_) {
        return false;
    }
    const KEPoint cell = cellForPoint_ ? cellForPoint_(viewPoint) : KEPoint{};
    if (!plan.mediaFiles.empty()) {
        // The kind of each resource comes from its own file.
        editor_->addResourcesFromFilesAsPatches(plan.mediaFiles, live, 0, cell);
    }
    if (!plan.loopImages.empty()) {
        editor_->addResourcesFromFilesAsLoopPatch(plan.loopImages, 1, cell);
    }
    for (const std::string& document : plan.libraryPatches) {
        placeLibraryPatch(document, cell);
    }
    return true;
}

void KEGraphDrops::placeLibraryPatch(const std::string& path, KEPoint cell) {
    KESharedPatchLibrary& shared = KESharedPatchLibrary::sharedLibrary();
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(shared.builtinSource(), {}, false);
    // The loader reads the document in an engine of its own and answers off the main thread.
    loader->deserializeLibraryPatch(
        path, [alive = alive_, editor = editor_, cell, path, loader](KEResult<KEPatchAndValuesModelRef> read) {
            kelvo::dispatch::mainQueue().async([alive, editor, cell, path, read = std::move(read)] {
                if (!*alive) {
                    return;
                }
                if (!read || !read.value() || !read.value()->patch()) {
                    KELog("Dropped library patch could not be read: " + path +
                          (read ? std::string() : " (" + read.error().message + ")"));
                    return;
                }
                const KEInsertionModelRef current = editor->currentPatchInsertionModel();
                if (current) {
                    editor->insertInsertionModel(KEPatchPickerInsertion::insertionForPick(*current, read.value(), cell));
                }
            });
        });
}
