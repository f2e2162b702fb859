#include "Document/KEDocument.h"

#include "ModelController/KEModelController.h"
#include "Resources/KEResourceManager.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Docstore/KDocument.h"
#include "Docstore/package_files.h"
#include "Outcome/KELog.h"
#include "Wire/codec.h"
#include "Wire/document_limits.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include <sys/stat.h>

namespace fs = std::filesystem;
using kelvo::dispatch::mainQueue;

namespace {

constexpr const char* kTypeComposition = KDocumentTypeComposition;
constexpr const char* kTypeCanvas = KDocumentTypeCanvasComposition;
constexpr const char* kTypeZip = KDocumentTypeZipComposition;
constexpr const char* kResourcesPrefix = "resources/";

class KEScreenDevice final : public KEDeviceDescription {
  public:
    std::string key() const override { return "kelvo.default"; }
    nlohmann::json serialized() const override {
        return nlohmann::json{{"key", key()}, {"screenSize", {375, 667}}, {"screenScale", 2}};
    }
};

// A graph of the largest size, with the resource paths beside it, still fits one message to the engine.
static_assert(kelvo::wire::kMaxGraphBytes + (std::size_t{16} << 20) <= kelvo::wire::kMaxMessageBytes);

KEError documentError(std::string message, std::string suggestion = {}) {
    return KEError{"com.orvanta.Kelvo.document", 1, std::move(message), std::move(suggestion)};
}

void removeTree(const fs::path& path) {
    if (!path.empty()) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

// A bookmark is stored only for a followed link: one that came with the document and was not agreed to leaves
// nothing of itself behind. The engine names each resource file member by its file in the cache folder.
void dropUnfollowedBookmarks(KESerializedMembers& members, const std::set<std::string>& followed) {
    std::erase_if(members, [&followed](const auto& member) {
        const auto& [name, value] = member;
        if (!name.starts_with(kResourcesPrefix) || !name.ends_with(".bookmark")) {
            return false;
        }
        const std::string cached =
            std::visit([](const auto& bytes) { return std::string(bytes.begin(), bytes.end()); }, value);
        return !followed.contains(fs::path(cached).filename().string());
    });
}

// The members the engine reads: the graph's bytes and the path of every resource file of the package.
KEResult<KESerializedMembers> membersOfPackage(KDocument& document, const fs::path& package) {
    // The graph travels whole to the engine in one message: a graph too large for it is refused here, with
    // a word, before it is read.
    struct stat graphStatus {};
    if (::lstat((package / "graph").c_str(), &graphStatus) == 0 && S_ISREG(graphStatus.st_mode) &&
        static_cast<std::uint64_t>(graphStatus.st_size) > kelvo::wire::kMaxGraphBytes) {
        return documentError(
            "The composition's graph is too large to open (" +
                std::to_string(graphStatus.st_size / 1'000'000) + " MB; at most " +
                std::to_string(kelvo::wire::kMaxGraphBytes / 1'000'000) + " MB).",
            "The graph holds the composition's patches and layers; a larger one cannot be read.");
    }
    KEResult<KDocumentBytes> graph = document.readDataForFilename("graph");
    if (!graph) {
        return graph.error();
    }
    KESerializedMembers members;
    members.emplace("graph", std::move(graph).value());
    const fs::path base = fs::absolute(package);
    for (const std::string& name : document.filenames()) {
        if (name.starts_with(kResourcesPrefix) && name.size() > std::string_view(kResourcesPrefix).size()) {
            members.emplace(name, (base / name).string());
        }
    }
    // Links, named pipes and folders are no members of the package, but the engine names a resource that is
    // one and refuses it as what it is, rather than report it missing.
    std::error_code error;
    for (fs::directory_iterator entry(base / kResourcesPrefix, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code statusError;
        const std::string name = entry->path().filename().string();
        const fs::file_type type = entry->symlink_status(statusError).type();
        if (!name.starts_with('.') && !statusError && type != fs::file_type::regular) {
            members.emplace(kResourcesPrefix + name, (base / kResourcesPrefix / name).string());
        }
    }
    return members;
}

fs::path trimmed(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

} // namespace

KEDeviceDescriptionRef KEDefaultDevice() {
    static const KEDeviceDescriptionRef device = std::make_shared<KEScreenDevice>();
    return device;
}

// ======== Creation and tear-down

KEResult<std::shared_ptr<KEDocument>> KEDocument::create(Options options) {
    auto document = std::make_shared<KEDocument>(Passkey{}, std::move(options));
    if (KEResult<void> made = document->makeFolders(); !made) {
        return made.error();
    }
    KELog("Document Cache Directory: " + document->cacheDirectory_.string());
    document->undoManager_ = std::make_shared<KEUndoManager>();

    KEEngineBridgeOptions bridgeOptions;
    bridgeOptions.requestTimeout = document->options_.engineTimeout;
    bridgeOptions.devices = document->options_.devices;
    document->engineBridge_ = KEEngineBridge::create(bridgeOptions);
    if (!document->engineBridge_) {
        return documentError("The composition's engine could not be started.");
    }
    document->engineBridge_->setResourceCachePath(document->cacheDirectory_.string());

    const KEDeviceDescriptionRef device =
        document->options_.initialDevice ? document->options_.initialDevice : KEDefaultDevice();
    document->initialDevice_ = device;
    document->modelController_ = KEModelController::create(
        document->engineBridge_, document->undoManager_, device, nullptr,
        [weak = std::weak_ptr<KEResourceDocument>(document), cache = document->cacheDirectory_.string()](
            kelvo::dispatch::SerialQueue& queue, KEDeviceDescriptionRef initial, KEDocument*) {
            auto manager = KEResourceManager::create(queue, std::move(initial), weak);
            manager->setCacheDirectoryURL(cache);
            return KEResourceManagingRef(manager);
        });
    // The empty composition is in place at once.
    document->loaded_ = true;

    auto& center = kelvo::toolbin::NotificationCenter::defaultCenter();
    const void* sender = static_cast<const KEBasicUndoManager*>(document->undoManager_.get());
    for (const char* name :
         {KEUndoManagerDidCloseUndoGroupNotification, KEUndoManagerDidUndoChangeNotification,
          KEUndoManagerDidRedoChangeNotification}) {
        document->undoTokens_.push_back(center.addObserver(
            name, sender, nullptr, [weak = std::weak_ptr<KEDocument>(document)](const auto&) {
                if (const auto self = weak.lock()) {
                    self->stateChanged();
                }
            }));
    }
    return document;
}

KEDocument::KEDocument(Passkey, Options options)
    : options_(std::move(options)),
      writeQueue_(std::make_shared<kelvo::dispatch::SerialQueue>("com.orvanta.Kelvo.DocumentWrite")),
      autosaveName_(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()) {}

KEDocument::~KEDocument() {
    close();
}

KEResult<void> KEDocument::makeFolders() {
    std::error_code noTemporaryFolder;
    fs::path base = options_.temporaryFolder.empty() ? fs::temp_directory_path(noTemporaryFolder)
                                                     : options_.temporaryFolder;
    if (noTemporaryFolder) {
        base = "/tmp";
    }
    // Locked while the document lives: the folder of a killed editor, with its unpacked archive, is
    // removed at the next start (removeStalePrivateFolders), the folders of running editors are not.
    KEResult<kelvo::docstore::LockedFolder> folder =
        kelvo::docstore::LockedFolder::make(base, kPrivateFolderPrefix);
    if (!folder) {
        return folder.error();
    }
    privateFolderLock_ = std::move(folder).value();
    privateFolder_ = privateFolderLock_.path();
    cacheDirectory_ = privateFolder_ / "Cache";
    if (::mkdir(cacheDirectory_.c_str(), 0700) != 0) {
        const int error = errno;
        removeTree(privateFolder_);
        return KEPosixError(error, "Could not make the document's cache folder");
    }
    return {};
}

void KEDocument::closeKeepingAutosave() {
    keepAutosave_ = true;
    close();
}

void KEDocument::close() {
    if (closed_) {
        return;
    }
    // A restored autosave still loading holds changes that do not count yet, and nobody was asked about
    // them: it stays, however the document closes.
    const bool keepAutosave = hasAutosave_ && ((keepAutosave_ && hasUnsavedChanges()) || restoring_);
    closed_ = true;
    // A save that waited for the autosave is told that the document closed.
    if (std::function<void()> waiting = std::exchange(waitingSave_, nullptr)) {
        waiting();
    }
    undoTokens_.clear();
    stateHandler_ = {};
    errorHandler_ = {};
    if (undoManager_) {
        undoManager_->removeAllActions();
    }
    if (engineBridge_) {
        engineBridge_->invalidate();
    }
    modelController_.reset();
    engineBridge_.reset();
    // A write still running reads the cache folder: it finishes first.
    writeQueue_.reset();
    if (keepAutosave) {
        autosaveRecord_ = KEAutosaveRecord();
    } else {
        removeAutosave();
    }
    removeTree(privateFolder_);
    privateFolderLock_.release();
}

std::vector<std::string> KEDocument::removeStalePrivateFolders(const fs::path& temporaryFolder,
                                                               fs::file_time_type startedAt) {
    std::error_code error;
    fs::path base = temporaryFolder.empty() ? fs::temp_directory_path(error) : temporaryFolder;
    if (error) {
        return {};
    }
    return kelvo::docstore::removeStaleLockedFolders(base, {kPrivateFolderPrefix}, startedAt);
}

// ======== Types

std::optional<std::string> KEDocument::documentTypeForPath(const fs::path& path) {
    const fs::path location = trimmed(path);
    const std::string extension = location.extension().string();
    if (!extension.empty()) {
        if (auto type = KDocument::documentTypeForFileExtension(extension.substr(1))) {
            return type;
        }
    }
    std::error_code error;
    if (fs::is_directory(location, error) && fs::is_regular_file(location / "graph", error)) {
        return std::string(kTypeComposition);
    }
    return std::nullopt;
}

std::string KEDocument::extensionForType(const std::string& type) {
    if (type == kTypeZip) {
        return "lattix";
    }
    return type == kTypeCanvas ? "canvas-kelvo" : "kelvo";
}

std::vector<std::string> KEDocument::writableTypes() const {
    if (isCanvasDocument()) {
        return {kTypeCanvas};
    }
    return {kTypeZip, kTypeComposition};
}

std::string KEDocument::autosavingFileType() const {
    if (isCanvasDocument()) {
        return kTypeCanvas;
    }
    return fileType_.empty() ? std::string(kTypeZip) : fileType_;
}

// ======== Reading

KEResult<void> KEDocument::readContainer(const fs::path& path, const std::string& type, bool copy) {
    const std::optional<KDocumentClass> kind = KDocument::classForFileType(type);
    if (!kind) {
        return documentError("The file “" + path.filename().string() + "” is not a composition.");
    }
    KEResult<std::unique_ptr<KDocument>> opened = KDocument::openWithContentsOfURL(path, type);
    if (!opened) {
        return opened.error();
    }
    std::unique_ptr<KDocument> container = std::move(opened).value();
    fs::path package = path;
    std::unique_ptr<KDocument> packageDocument;
    if (*kind == KDocumentClass::Zip || copy) {
        package = privateFolder_ / ("Unpacked-" + std::to_string(++unpackCount_) + ".kelvo");
        if (KEResult<void> unpacked = container->writeKelvoBundleToURL(package); !unpacked) {
            return unpacked.error();
        }
        KEResult<std::unique_ptr<KDocument>> reopened =
            KDocument::openWithContentsOfURL(package, kTypeComposition);
        if (!reopened) {
            removeTree(package);
            return reopened.error();
        }
        packageDocument = std::move(reopened).value();
    }
    KDocument& source = packageDocument ? *packageDocument : *container;
    KEResult<KESerializedMembers> members = membersOfPackage(source, package);
    if (!members) {
        return members.error();
    }

    // Committed only now that everything could be read.
    const std::optional<fs::path> previousUnpacked = readBundleFileURL_;
    readBundleFileURL_ = package;
    if (previousUnpacked && *previousUnpacked != package &&
        previousUnpacked->parent_path() == privateFolder_) {
        removeTree(*previousUnpacked);
    }
    infoModel_ = container->info();
    systemMakerURL_ = container->systemMakerURL();
    systemLinkData_ = container->systemLinkData();
    pendingMembers_ = std::move(members).value();
    return {};
}

KEResult<void> KEDocument::read(const fs::path& requested, Completion completion) {
    if (closed_ || !emptyDocument_) {
        return documentError("A document reads one file, once.");
    }
    const fs::path path = trimmed(requested);
    std::error_code missing;
    if (!fs::exists(path, missing) && !missing) {
        return documentError("The file “" + path.filename().string() + "” does not exist.",
                             "Nothing is at " + fs::absolute(path, missing).string() + ".");
    }
    const std::optional<std::string> type = documentTypeForPath(path);
    if (!type) {
        return documentError("The file “" + path.filename().string() + "” is not a composition.",
                             "Open a \".lattix\" archive, a \".kelvo\" package or a composition folder.");
    }
    std::error_code error;
    const std::string extension = path.extension().string();
    const bool bareFolder =
        extension.empty() || !KDocument::documentTypeForFileExtension(std::string_view(extension).substr(1));
    // What saves killed midway left beside the file goes now; the file's state is taken before it is read,
    // so that a change made meanwhile counts as a change on disk.
    kelvo::docstore::removeStaleTemporarySiblings(path);
    const std::optional<KEFileStamp> stamp = KEFileStamp::of(path);
    if (KEResult<void> read = readContainer(path, *type); !read) {
        return read;
    }
    fileStamp_ = stamp;
    {
        std::lock_guard lock(fileMutex_);
        if (bareFolder) {
            fileURL_.reset();
            bareFolderName_ = path.filename().string();
        } else {
            fileURL_ = fs::absolute(path, error);
        }
    }
    fileType_ = *type;
    emptyDocument_ = false;
    loaded_ = false;
    startLoad(*type == kTypeZip ? std::string(kTypeComposition) : *type, std::move(completion));
    // The window is named after the document while it loads.
    stateChanged();
    return {};
}

KEResult<void> KEDocument::restoreAutosave(KEAutosaveRecord record, Completion completion) {
    if (closed_ || !emptyDocument_) {
        return documentError("A document reads one file, once.");
    }
    const fs::path autosave = record.autosave();
    const std::optional<std::string> type = documentTypeForPath(autosave);
    if (!type) {
        return documentError("The autosave “" + autosave.filename().string() + "” is not a composition.");
    }
    // Copied into the private folder: the autosave itself goes once the document is saved.
    if (KEResult<void> read = readContainer(autosave, *type, true); !read) {
        return read;
    }
    const KEAutosaveInfo& info = record.info();
    {
        std::lock_guard lock(fileMutex_);
        fileURL_ = info.file;
    }
    // An untitled document's autosave carries its numbered name ("Untitled 2"), which it does not keep.
    static const std::regex untitled("Untitled( [0-9]+)?");
    bareFolderName_ = info.file || std::regex_match(info.name, untitled) ? std::string() : info.name;
    fileType_ = KDocument::classForFileType(info.fileType) ? info.fileType : *type;
    fileStamp_ = info.stamp;
    autosaveName_ = record.name();
    autosaveRecord_ = std::move(record);
    autosavedPath_ = autosave;
    hasAutosave_ = true;
    restoring_ = true;
    emptyDocument_ = false;
    loaded_ = false;
    startLoad(*type == kTypeZip ? std::string(kTypeComposition) : *type, std::move(completion));
    stateChanged();
    return {};
}

KEResult<void> KEDocument::revert(Completion completion) {
    const std::optional<fs::path> file = fileURLPath();
    if (closed_ || !file) {
        return documentError("The document has no file to go back to.");
    }
    if (saving_) {
        return documentError("The document is being saved.");
    }
    const std::optional<KEFileStamp> stamp = KEFileStamp::of(*file);
    if (KEResult<void> read = readContainer(*file, fileType_); !read) {
        return read;
    }
    fileStamp_ = stamp;
    // The changes are dropped, and so is their autosave.
    removeAutosave();
    loaded_ = false;
    startLoad(fileType_ == kTypeZip ? std::string(kTypeComposition) : fileType_, std::move(completion));
    return {};
}

void KEDocument::startLoad(const std::string& type, Completion completion) {
    KESerializedMembers members = std::move(pendingMembers_);
    pendingMembers_.clear();
    modelController_->loadFromSerializedRepresentation(
        members, type, [weak = weak_from_this(), completion = std::move(completion)](KEResult<void> result) {
            mainQueue().async([weak, completion, result] {
                const auto self = weak.lock();
                if (!self || self->closed_) {
                    return;
                }
                const bool restored = std::exchange(self->restoring_, false);
                if (!result && restored) {
                    // An autosave that cannot be loaded is offered again rather than lost with the window.
                    self->autosaveRecord_ = KEAutosaveRecord();
                    self->autosavedPath_.clear();
                    self->hasAutosave_ = false;
                }
                if (result) {
                    self->loaded_ = true;
                    self->undoManager_->removeAllActions();
                    self->savedMarker_ = self->undoManager_->undoStateMarker();
                    self->otherChanges_ = self->savedOtherChanges_ = 0;
                    if (restored) {
                        // The autosave's changes are the document's unsaved changes, autosaved already.
                        self->otherChanges_ = self->autosavedOtherChanges_ = 1;
                        self->autosavedMarker_ = self->savedMarker_;
                    }
                    // The device the composition names (when the library has it) is the one the editor
                    // starts on, rather than the default a new document was made with.
                    if (KEDeviceDescriptionRef loaded = self->modelController_->device()) {
                        self->initialDevice_ = std::move(loaded);
                    }
                    self->stateChanged();
                }
                if (completion) {
                    completion(result);
                }
            });
        });
}

// ======== Saving

void KEDocument::save(const fs::path& path, const std::string& type, KESaveOperation operation,
                      Completion completion) {
    const auto fail = [&completion](KEError error) {
        if (completion) {
            mainQueue().async([completion, error = std::move(error)] { completion(error); });
        }
    };
    if (closed_) {
        return fail(documentError("The document is closed."));
    }
    if (saving_ && savingOperation_ == KESaveOperation::Autosave && operation != KESaveOperation::Autosave &&
        !waitingSave_) {
        // The autosave is the document's own: the user's save goes on from where it ends.
        waitingSave_ = [weak = weak_from_this(), path, type, operation, completion = std::move(completion)] {
            if (const auto self = weak.lock()) {
                self->save(path, type, operation, completion);
            } else if (completion) {
                completion(documentError("The document closed before it was saved."));
            }
        };
        return;
    }
    if (saving_) {
        return fail(documentError("The document is being saved already.", "Try again when that save ends."));
    }
    if (!KDocument::classForFileType(type)) {
        return fail(documentError("Compositions cannot be saved as “" + type + "”."));
    }
    if (operation == KESaveOperation::Save && !fileURLPath()) {
        return fail(documentError("The document has no file yet.", "Choose where to save it."));
    }
    saving_ = true;
    savingOperation_ = operation;
    const std::uint64_t marker = undoManager_->undoStateMarker();
    const std::uint64_t otherChanges = otherChanges_;

    // One end for the save, whichever comes first: its own, or the time allowed for it.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The written file's state, taken where it was written (a change by someone else afterwards is theirs).
    auto written = std::make_shared<std::optional<KEFileStamp>>();
    auto end = [weak = weak_from_this(), finished, written, path, type, operation, marker, otherChanges,
                completion](const KEResult<void>& result) {
        mainQueue().async([weak, finished, written, path, type, operation, marker, otherChanges, completion,
                           result] {
            if (finished->exchange(true)) {
                // A write that ended after its time was up is still this document's own: the file it left
                // is not one that another program changed.
                if (const auto self = weak.lock();
                    self && !self->closed_ && result && *written &&
                    (operation == KESaveOperation::Save || operation == KESaveOperation::SaveAs) &&
                    self->fileURLPath() == path) {
                    self->fileStamp_ = *written;
                }
                return;
            }
            if (const auto self = weak.lock(); self && !self->closed_) {
                if (result && (operation == KESaveOperation::Save || operation == KESaveOperation::SaveAs)) {
                    self->fileStamp_ = *written;
                }
                self->finishSave(result, path, type, operation, marker, otherChanges);
            }
            if (completion) {
                completion(result);
            }
        });
    };
    QTimer::singleShot(options_.saveTimeout, [end] {
        end(documentError("The document could not be saved in time.",
                          "The composition's engine or the disk did not answer. Try saving again."));
    });

    KDocumentSaveArguments arguments;
    arguments.fileType = type;
    arguments.preferredFilename = path.filename().string();
    arguments.documentInfo = infoModel_;
    arguments.systemURL = systemMakerURL_;
    arguments.systemLinkData = systemLinkData_;
    arguments.cacheDirectoryURL = cacheDirectory_;
    arguments.existingPackageURL = readBundleFileURL_;
    const auto manager = std::dynamic_pointer_cast<KEResourceManager>(modelController_->resourceManager());
    std::set<std::string> followed = manager ? manager->followedBookmarkFileNames() : std::set<std::string>{};
    engineBridge_->requestSerializedRepresentationWithCompletion(
        [weakQueue = std::weak_ptr<kelvo::dispatch::SerialQueue>(writeQueue_),
         arguments = std::move(arguments), path, end, finished, written,
         followed = std::move(followed)](KEResult<KESerializedMembers> serialized) mutable {
            if (*finished) {
                return; // the save was reported as failed already: nothing may be written now
            }
            if (!serialized) {
                KEError error = serialized.error();
                if (error.message.empty()) {
                    error.message = "Unknown serialization error";
                }
                return end(error);
            }
            // The document drops its write queue when it closes; a write already queued still runs.
            const std::shared_ptr<kelvo::dispatch::SerialQueue> queue = weakQueue.lock();
            if (!queue) {
                return end(documentError("The document closed before it was saved."));
            }
            arguments.serialized = std::move(serialized).value();
            dropUnfollowedBookmarks(arguments.serialized, followed);
            queue->async([arguments = std::move(arguments), path, end, written]() mutable {
                std::unique_ptr<KDocument> container = KDocument::makeWithSerialized(std::move(arguments));
                if (!container) {
                    return end(documentError("The document type cannot be written."));
                }
                KEResult<void> result = container->writeToURL(path);
                if (result) {
                    *written = KEFileStamp::of(path);
                }
                end(result);
            });
        });
}

void KEDocument::finishSave(const KEResult<void>& result, const fs::path& path, const std::string& type,
                            KESaveOperation operation, std::uint64_t marker, std::uint64_t otherChanges) {
    saving_ = false;
    if (result) {
        switch (operation) {
        case KESaveOperation::Save:
        case KESaveOperation::SaveAs: {
            std::error_code error;
            {
                std::lock_guard lock(fileMutex_);
                fileURL_ = fs::absolute(path, error);
            }
            bareFolderName_.clear();
            fileType_ = type;
            savedMarker_ = marker;
            savedOtherChanges_ = otherChanges;
            if (KDocument::classForFileType(type) == KDocumentClass::Bundle) {
                const std::optional<fs::path> previous = readBundleFileURL_;
                readBundleFileURL_ = fileURL_;
                if (previous && previous->parent_path() == privateFolder_) {
                    removeTree(*previous);
                }
            }
            if (!hasUnsavedChanges()) {
                if (hasAutosave_) {
                    removeAutosave();
                }
                autosaveFailure_.reset();
            }
            break;
        }
        case KESaveOperation::Autosave:
            autosaveFailure_.reset();
            autosavedMarker_ = marker;
            autosavedOtherChanges_ = otherChanges;
            hasAutosave_ = true;
            // An autosave of another type (after a save as) has another extension: the earlier one goes.
            if (!autosavedPath_.empty() && autosavedPath_ != path) {
                removeTree(autosavedPath_);
            }
            autosavedPath_ = path;
            autosaveRecord_.setAutosave(path);
            break;
        case KESaveOperation::SaveTo:
            break;
        }
    } else if (operation == KESaveOperation::Autosave) {
        return autosaveFailed(result.error()); // tells the state
    }
    stateChanged();
    if (std::function<void()> waiting = std::exchange(waitingSave_, nullptr)) {
        waiting();
    }
}

void KEDocument::autosaveFailed(const KEError& error) {
    // A record whose autosave was never written would bring back nothing after a crash.
    if (!hasAutosave_) {
        autosaveRecord_.removeWithAutosave();
    }
    setAutosaveFailure(error);
}

void KEDocument::setAutosaveFailure(std::optional<KEError> failure) {
    const bool told = autosaveFailure_.has_value() || failure.has_value();
    autosaveFailure_ = std::move(failure);
    if (told) {
        stateChanged();
    }
}

void KEDocument::autosave(Completion completion) {
    const auto answer = [&completion](KEResult<void> result) {
        if (completion) {
            completion(std::move(result));
        }
    };
    const std::optional<fs::path> destination = autosaveURL();
    // Undone back to the saved state (a restored autosave's changes count once it has loaded).
    if (!closed_ && loaded_ && !saving_ && hasAutosave_ && !hasUnsavedChanges()) {
        removeAutosave();
    }
    const bool autosaved = hasAutosave_ && autosavedMarker_ == undoManager_->undoStateMarker() &&
                           autosavedOtherChanges_ == otherChanges_;
    if (!closed_ && loaded_ && !hasUnsavedChanges() && autosaveFailure_) {
        setAutosaveFailure(std::nullopt); // nothing left to keep
    }
    if (!destination || closed_ || !loaded_ || saving_ || !hasUnsavedChanges() || autosaved) {
        return answer(KEResult<void>::success());
    }
    std::error_code error;
    fs::create_directories(options_.autosaveFolder, error);
    ::chmod(options_.autosaveFolder.c_str(), 0700);
    // The record first: an autosave is never on disk without the word of whose it is.
    if (!autosaveRecord_.isHeld()) {
        KEResult<KEAutosaveRecord> record = KEAutosaveRecord::create(options_.autosaveFolder, autosaveName_);
        if (!record) {
            autosaveFailed(record.error());
            return answer(record.error());
        }
        autosaveRecord_ = std::move(record).value();
    }
    if (KEResult<void> written =
            autosaveRecord_.write(KEAutosaveInfo{fileURLPath(), fileType_, displayName(), fileStamp_});
        !written) {
        autosaveFailed(written.error());
        return answer(written);
    }
    save(*destination, autosavingFileType(), KESaveOperation::Autosave, std::move(completion));
}

void KEDocument::zipDocument(std::function<void(KEResult<fs::path>)> completion) {
    fs::path destination = privateFolder_ / "Shared" / (displayName() + ".lattix");
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    save(destination, kTypeZip, KESaveOperation::SaveTo,
         [destination, completion = std::move(completion)](KEResult<void> result) {
             if (!result) {
                 return completion(result.error());
             }
             completion(destination);
         });
}

void KEDocument::setInitialDevice(KEDeviceDescriptionRef device) {
    if (!device || device == initialDevice_) {
        return;
    }
    initialDevice_ = device;
    if (modelController_) {
        modelController_->setDevice(std::move(device));
    }
}

bool KEDocument::waitForSave(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (saving_ && std::chrono::steady_clock::now() < deadline) {
        mainQueue().drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !saving_;
}

// ======== State

std::optional<fs::path> KEDocument::fileURLPath() const {
    std::lock_guard lock(fileMutex_);
    return fileURL_;
}

std::optional<std::string> KEDocument::fileURL() const {
    const std::optional<fs::path> path = fileURLPath();
    return path ? std::optional<std::string>(path->string()) : std::nullopt;
}

std::string KEDocument::displayName() const {
    if (const auto path = fileURLPath()) {
        return path->stem().string();
    }
    if (!bareFolderName_.empty()) {
        return bareFolderName_;
    }
    return untitledNumber_ > 1 ? "Untitled " + std::to_string(untitledNumber_) : std::string("Untitled");
}

bool KEDocument::isUntitled() const {
    return !fileURLPath() && bareFolderName_.empty();
}

namespace {

KEDocument::SystemMakerIdentifierLookup& installedSystemMakerIdentifierLookup() {
    static KEDocument::SystemMakerIdentifierLookup lookup;
    return lookup;
}

constexpr std::string_view kSystemMakerExtension = ".lattix-system-maker";

// The first system maker folder, by name, among the items of `folder`; a folder that cannot be listed holds
// none.
std::optional<fs::path> firstSystemMakerIn(const fs::path& folder) {
    std::optional<fs::path> first;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& item = it->path();
        std::error_code ignored;
        if (item.extension() != kSystemMakerExtension || !it->is_directory(ignored)) {
            continue;
        }
        if (!first || item.filename() < first->filename()) {
            first = item;
        }
    }
    return first;
}

} // namespace

std::optional<fs::path> KEDocument::systemMakerURL() {
    if (!systemMakerURL_) {
        if (const std::optional<fs::path> path = fileURLPath()) {
            systemMakerURL_ = firstSystemMakerIn(path->parent_path());
        }
    }
    return systemMakerURL_;
}

void KEDocument::setSystemMakerURL(std::optional<fs::path> url) {
    systemMakerURL_ = std::move(url);
    systemMakerIdentifier_.clear();
}

void KEDocument::setSystemMakerIdentifierLookup(SystemMakerIdentifierLookup lookup) {
    installedSystemMakerIdentifierLookup() = std::move(lookup);
}

void KEDocument::systemMakerIdentifier(SystemIdentifierCompletion completion) {
    const std::optional<fs::path> maker = systemMakerURL();
    if (!maker) {
        completion(std::nullopt);
        return;
    }
    if (!systemMakerIdentifier_.empty()) {
        completion(systemMakerIdentifier_);
        return;
    }
    const SystemMakerIdentifierLookup& lookup = installedSystemMakerIdentifierLookup();
    if (!lookup) {
        completion(std::nullopt);
        return;
    }
    const std::weak_ptr<KEDocument> weak = weak_from_this();
    lookup(*maker, [weak, completion = std::move(completion)](std::optional<std::string> identifier) {
        if (const std::shared_ptr<KEDocument> document = weak.lock(); document && identifier && !identifier->empty()) {
            document->systemMakerIdentifier_ = *identifier;
        }
        completion(std::move(identifier));
    });
}

std::optional<fs::path> KEDocument::packageURL() const {
    return readBundleFileURL_ ? readBundleFileURL_ : fileURLPath();
}

std::optional<fs::path> KEDocument::autosaveURL() const {
    if (options_.autosaveFolder.empty()) {
        return std::nullopt;
    }
    return options_.autosaveFolder / (autosaveName_ + "." + extensionForType(autosavingFileType()));
}

bool KEDocument::fileChangedOnDisk() const {
    const std::optional<fs::path> file = fileURLPath();
    if (!file || !fileStamp_) {
        return false;
    }
    // The document's own save is writing the file: what changes there is not another program's doing.
    if (saving_ &&
        (savingOperation_ == KESaveOperation::Save || savingOperation_ == KESaveOperation::SaveAs)) {
        return false;
    }
    const std::optional<KEFileStamp> now = KEFileStamp::of(*file);
    return now && *now != *fileStamp_;
}

void KEDocument::removeAutosave() {
    if (!autosavedPath_.empty()) {
        removeTree(autosavedPath_);
        autosavedPath_.clear();
    }
    autosaveRecord_.removeWithAutosave();
    hasAutosave_ = false;
}

bool KEDocument::hasUnsavedChanges() const {
    return !closed_ &&
           (undoManager_->undoStateMarker() != savedMarker_ || otherChanges_ != savedOtherChanges_);
}

void KEDocument::setInfoModel(KDocumentInfoModelRef info) {
    if (info == infoModel_) {
        return;
    }
    infoModel_ = std::move(info);
    ++otherChanges_;
    stateChanged();
}

void KEDocument::stateChanged() {
    if (stateHandler_) {
        stateHandler_();
    }
}

// ======== Links that came with the document

std::vector<KEResourceManager::HeldLink> KEDocument::linksAwaitingConsent() const {
    const auto manager =
        modelController_ ? std::dynamic_pointer_cast<KEResourceManager>(modelController_->resourceManager())
                         : nullptr;
    return manager ? manager->linksAwaitingConsent() : std::vector<KEResourceManager::HeldLink>{};
}

void KEDocument::followLinksAwaitingConsent() {
    if (const auto manager = modelController_ ? std::dynamic_pointer_cast<KEResourceManager>(
                                                    modelController_->resourceManager())
                                              : nullptr) {
        manager->followLinksAwaitingConsent();
    }
}

// ======== KEResourceDocument

void KEDocument::resourcesDidChange() {
    mainQueue().async([weak = weak_from_this()] {
        if (const auto self = weak.lock(); self && !self->closed_) {
            ++self->otherChanges_;
            self->stateChanged();
        }
    });
}

void KEDocument::reportResourceError(const KEError& error) {
    mainQueue().async([weak = weak_from_this(), error] {
        const auto self = weak.lock();
        if (self && !self->closed_ && self->errorHandler_) {
            self->errorHandler_(error);
        } else {
            KELog("Resource error: " + error.message);
        }
    });
}
