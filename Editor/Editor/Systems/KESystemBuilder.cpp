#include "Systems/KESystemBuilder.h"

#include "Dispatch/main_queue.h"
#include "Docstore/package_files.h"
#include "Outcome/KELog.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dispatch = kelvo::dispatch;
namespace docstore = kelvo::docstore;
namespace fs = std::filesystem;

namespace {

constexpr const char* kIconsFolderName = "icons";
constexpr const char* kPatchesFolderName = "patches";
constexpr const char* kBackupName = "systembackup";

} // namespace

struct KESystemBuilder::Callbacks {
    Progress progress;
    Information information;
    Completion completion;
    fs::path temporaryFolder;
    std::atomic<bool> userCancelled{false};
    // Set when the temporary folder holds the only copy of the old bundle.
    std::atomic<bool> keepTemporaryFolder{false};
    // Main thread.
    bool completed = false;

    void inform(const std::string& message, KESystemBuilderLogLevel level) const {
        if (information) {
            information(message, level);
        }
    }
    // Removes the temporary folder, then ends the build; only the first end counts.
    void cleanUp(std::optional<KEError> error) {
        if (completed) {
            return;
        }
        completed = true;
        std::error_code removal;
        if (!keepTemporaryFolder.load()) {
            fs::remove_all(temporaryFolder, removal);
        }
        if (removal) {
            KELog(KESystemBuilderLocalizedFormat("Failed to cleanup temp files with error: %@",
                                                 {removal.message()}));
        }
        if (completion) {
            completion(std::move(error));
        }
    }
};

std::shared_ptr<KESystemBuilder>
KESystemBuilder::initWithSystemMaker(KESystemMakerModelRef model, fs::path cacheDirectory,
                                     KESystemBuilderRootPatches rootPatchesByDocumentURL) {
    return std::make_shared<KESystemBuilder>(Passkey{}, std::move(model), std::move(cacheDirectory),
                                             std::move(rootPatchesByDocumentURL));
}

KESystemBuilder::KESystemBuilder(Passkey, KESystemMakerModelRef model, fs::path cacheDirectory,
                                 KESystemBuilderRootPatches rootPatchesByDocumentURL)
    : model_(model ? std::move(model) : KESystemMakerModel::make()),
      cacheDirectory_(std::move(cacheDirectory)), patchLookup_(std::move(rootPatchesByDocumentURL)),
      callbacks_(std::make_shared<Callbacks>()) {}

KESystemBuilder::~KESystemBuilder() {
    exportQueue_.stop();
    // A cancelled build leaves nothing behind either.
    if (!temporaryFolder_.empty() && !callbacks_->keepTemporaryFolder.load()) {
        docstore::removeTree(temporaryFolder_);
    }
}

void KESystemBuilder::packageSystemAndWriteToURL(const fs::path& destination, Progress progress,
                                                 Information information, Completion completion) {
    if (!KEAssert(static_cast<bool>(completion), "A system build needs a completion") ||
        !KEAssert(temporaryFolder_.empty(), "A system builder builds once")) {
        return;
    }
    callbacks_->progress = std::move(progress);
    callbacks_->information = std::move(information);
    callbacks_->completion = std::move(completion);

    // A private folder beside the destination: nobody else can put anything into it, and the finished
    // bundle moves from it to the destination by renaming, on the same file system.
    const fs::path target = destination.has_filename() ? destination : destination.parent_path();
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (parent / ("." + target.filename().string() + ".build-XXXXXX")).string();
    fs::path builtFolder;
    std::optional<KEError> failure;
    if (::mkdtemp(pattern.data()) == nullptr) { // mode 0700
        failure = KEPosixError(errno, "Could not create a folder in " + docstore::quotedPath(parent));
    } else {
        temporaryFolder_ = pattern;
        callbacks_->temporaryFolder = temporaryFolder_;
        builtFolder = temporaryFolder_ / target.filename();
        if (::mkdir(builtFolder.c_str(), 0777) != 0) {
            failure = KEPosixError(errno, "Could not create " + docstore::quotedPath(builtFolder));
        }
    }
    if (failure) {
        callbacks_->inform(KESystemBuilderLocalizedFormat(
                               "Failed to create temp directory to export system: %@", {failure->message}),
                           KESystemBuilderLogLevel::Error);
        callbacks_->cleanUp(failure);
        return;
    }

    exportQueue_.addOperation(std::make_shared<KESystemBuilderWriteManifestOperation>(builtFolder, model_));
    exportQueue_.addOperation(
        std::make_shared<KESystemBuilderCreateDirectoryOperation>(builtFolder, model_, kIconsFolderName));
    exportQueue_.addOperation(std::make_shared<KESystemBuilderWriteIconsOperation>(
        builtFolder, model_, builtFolder / kIconsFolderName));
    exportQueue_.addOperation(
        std::make_shared<KESystemBuilderCreateDirectoryOperation>(builtFolder, model_, kPatchesFolderName));
    for (const KESystemMakerComponentModelRef& component : model_->components()) {
        if (!component) {
            continue;
        }
        const auto found = patchLookup_.find(component->documentURL());
        exportQueue_.addOperation(std::make_shared<KESystemBuilderWritePatchOperation>(
            builtFolder, model_, found != patchLookup_.end() ? found->second : nullptr, component,
            cacheDirectory_, kPatchesFolderName));
    }
    // The final step holds neither the builder nor its queue: only the paths and the callbacks.
    exportQueue_.addOperation(std::make_shared<KESystemBuilderBlockOperation>(
        builtFolder, model_, [callbacks = callbacks_, destination = target, builtFolder] {
            KEResult<void> replaced = replaceItem(destination, builtFolder);
            std::error_code ignored;
            if (!replaced &&
                fs::exists(fs::symlink_status(builtFolder.parent_path() / kBackupName, ignored))) {
                callbacks->keepTemporaryFolder.store(true); // the old bundle could not be put back: keep it
            }
            dispatch::mainQueue().async([callbacks, replaced] {
                if (!replaced) {
                    callbacks->inform(KESystemBuilderLocalizedFormat("Failed to export system: %@!",
                                                                     {replaced.error().message}),
                                      KESystemBuilderLogLevel::Error);
                    callbacks->cleanUp(replaced.error());
                    return;
                }
                callbacks->inform(KESystemBuilderLocalizedFormat("Export Complete!"),
                                  KESystemBuilderLogLevel::Complete);
                callbacks->cleanUp(std::nullopt);
            });
        }));

    const std::weak_ptr<KESystemBuilder> weak = weak_from_this();
    for (const KESystemBuilderOperationRef& operation : exportQueue_.operations()) {
        operation->setDelegate(weak);
    }
    exportQueue_.setStepEnded([callbacks = callbacks_](std::size_t ended, std::size_t total) {
        if (!callbacks->progress || callbacks->userCancelled.load()) {
            return;
        }
        const double fraction = static_cast<double>(ended) / static_cast<double>(total);
        dispatch::mainQueue().async([callbacks, fraction] {
            if (!callbacks->completed && !callbacks->userCancelled.load()) {
                callbacks->progress(fraction);
            }
        });
    });
    exportQueue_.resume();
}

void KESystemBuilder::cancelExport() {
    callbacks_->userCancelled.store(true);
    exportQueue_.cancelAllOperations();
}

void KESystemBuilder::reportInformation(const std::string& message, KESystemBuilderLogLevel level) {
    const bool ends = level == KESystemBuilderLogLevel::Error;
    if (ends) {
        // Before the failing step finishes, so that the queue starts nothing more.
        exportQueue_.cancelAllOperations();
    }
    dispatch::mainQueue().async([callbacks = callbacks_, message, level, ends] {
        callbacks->inform(message, level);
        if (ends && !callbacks->userCancelled.load()) {
            callbacks->cleanUp(KEError{KESystemBuilderErrorDomain, 0, message, {}});
        }
    });
}

KEResult<void> KESystemBuilder::replaceItem(const fs::path& destination, const fs::path& builtFolder) {
    struct stat status {};
    if (::lstat(destination.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return KEPosixError(errno, "Could not replace " + docstore::quotedPath(destination));
        }
        if (::rename(builtFolder.c_str(), destination.c_str()) != 0) {
            return KEPosixError(errno, "Could not move the system to " + docstore::quotedPath(destination));
        }
        return {};
    }
    // The old item steps aside into the private folder and comes back should the new one not move in.
    const fs::path backup = builtFolder.parent_path() / kBackupName;
    if (::rename(destination.c_str(), backup.c_str()) != 0) {
        return KEPosixError(errno, "Could not replace " + docstore::quotedPath(destination));
    }
    if (::rename(builtFolder.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        if (::rename(backup.c_str(), destination.c_str()) != 0) {
            KELog("Could not put " + docstore::quotedPath(destination) + " back from " +
                  docstore::quotedPath(backup));
        }
        return KEPosixError(error, "Could not move the system to " + docstore::quotedPath(destination));
    }
    return {};
}
