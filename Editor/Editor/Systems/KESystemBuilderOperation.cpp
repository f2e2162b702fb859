#include "Systems/KESystemBuilderOperation.h"

#include "Systems/KESystemFormats.h"

#include "EngineBridge/KEEngineBridge.h"
#include "PatchLibrary/KEPatchExporter.h"
#include "PatchLibrary/KESharedPatchLibrary.h"
#include "Resources/KEResourceManager.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Docstore/KDocument.h"
#include "Docstore/package_files.h"
#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <charconv>
#include <utility>

namespace dispatch = kelvo::dispatch;
namespace fs = std::filesystem;

std::string KESystemBuilderLocalizedFormat(const char* text, std::initializer_list<std::string> arguments) {
    const std::string pattern = QCoreApplication::translate("KESystemBuilder", text).toStdString();
    std::string result;
    auto next = arguments.begin();
    std::size_t start = 0;
    for (std::size_t found = pattern.find('%'); found != std::string::npos;
         found = pattern.find('%', start)) {
        result.append(pattern, start, found - start);
        start = found + 1;
        if (pattern.compare(found, 2, "%@") == 0) {
            if (next != arguments.end()) {
                result += *next++;
            }
            start = found + 2;
            continue;
        }
        // "%<n>$@": the n-th argument.
        std::size_t position = 0;
        const char* first = pattern.data() + found + 1;
        const char* last = pattern.data() + pattern.size();
        const auto parsed = std::from_chars(first, last, position);
        if (parsed.ec == std::errc() && last - parsed.ptr >= 2 && parsed.ptr[0] == '$' &&
            parsed.ptr[1] == '@' && position >= 1 && position <= arguments.size()) {
            result += *(arguments.begin() + (position - 1));
            start = static_cast<std::size_t>(parsed.ptr + 2 - pattern.data());
            continue;
        }
        result += '%';
    }
    result.append(pattern, start);
    return result;
}

// ======== The base step

KESystemBuilderOperation::KESystemBuilderOperation(fs::path tempURL, KESystemMakerModelRef model)
    : tempURL_(std::move(tempURL)), model_(std::move(model)) {}

KESystemBuilderOperation::~KESystemBuilderOperation() = default;

void KESystemBuilderOperation::setDelegate(std::weak_ptr<KESystemBuilderOperationDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void KESystemBuilderOperation::start() {
    if (isCancelled()) {
        finish();
        return;
    }
    {
        const std::lock_guard lock(stateMutex_);
        executing_ = true;
    }
    main();
    if (finishesWhenMainReturns()) {
        finish();
    }
}

void KESystemBuilderOperation::cancel() {
    cancelled_.store(true);
    if (signal_) {
        const std::lock_guard lock(signal_->mutex);
        signal_->changed.notify_all();
    }
}

KESystemBuilderOperation::WaitOutcome
KESystemBuilderOperation::waitForAnswer(const std::function<bool()>& ready) {
    // As long as the patch exporter waits for one engine answer, and then some.
    constexpr auto kAnswerLimit = std::chrono::seconds(60);
    std::unique_lock lock(signal_->mutex);
    const bool ended = signal_->changed.wait_for(
        lock, kAnswerLimit, [&] { return ready() || isCancelled() || signal_->cancelled; });
    if (ready()) {
        return WaitOutcome::ready;
    }
    return ended ? WaitOutcome::cancelled : WaitOutcome::timedOut;
}

bool KESystemBuilderOperation::isExecuting() const {
    const std::lock_guard lock(stateMutex_);
    return executing_;
}

bool KESystemBuilderOperation::isFinished() const {
    const std::lock_guard lock(stateMutex_);
    return finished_;
}

void KESystemBuilderOperation::report(const std::string& message, KESystemBuilderLogLevel level) {
    if (const std::shared_ptr<KESystemBuilderOperationDelegate> delegate = delegate_.lock()) {
        delegate->reportInformation(message, level);
    }
}

void KESystemBuilderOperation::finish() {
    {
        const std::lock_guard lock(stateMutex_);
        if (finished_) {
            return;
        }
        executing_ = false;
        finished_ = true;
    }
    if (signal_) {
        const std::lock_guard lock(signal_->mutex);
        signal_->changed.notify_all();
    }
}

// ======== Folders, information and icons

KESystemBuilderCreateDirectoryOperation::KESystemBuilderCreateDirectoryOperation(fs::path tempURL,
                                                                                 KESystemMakerModelRef model,
                                                                                 std::string directoryName)
    : KESystemBuilderOperation(std::move(tempURL), std::move(model)),
      directoryName_(std::move(directoryName)) {}

void KESystemBuilderCreateDirectoryOperation::main() {
    std::error_code error;
    fs::create_directories(tempURL() / directoryName_, error);
    if (error) {
        report(KEPosixError(error.value(),
                            "Could not create " + kelvo::docstore::quotedPath(tempURL() / directoryName_))
                   .message,
               KESystemBuilderLogLevel::Error);
    }
}

void KESystemBuilderWriteManifestOperation::main() {
    const std::string writing = KESystemBuilderLocalizedFormat("Writing Metadata");
    report(writing, KESystemBuilderLogLevel::InProgress);
    const KESystemInfoModelRef info = model()->info() ? model()->info() : KESystemInfoModel::make();
    // Text that is not UTF-8 is replaced rather than failing the build.
    const std::string text =
        info->dictionaryRepresentation().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const KEData bytes(text.begin(), text.end());
    KEResult<kelvo::docstore::FolderWriter> writer = kelvo::docstore::FolderWriter::open(tempURL());
    KEResult<void> written =
        writer ? writer.value().writeFile("info.json", bytes) : KEResult<void>(writer.error());
    if (!written) {
        report(written.error().message, KESystemBuilderLogLevel::Error);
        return;
    }
    report(writing, KESystemBuilderLogLevel::Succeeded);
}

KESystemBuilderWriteIconsOperation::KESystemBuilderWriteIconsOperation(fs::path tempURL,
                                                                       KESystemMakerModelRef model,
                                                                       fs::path iconsURL)
    : KESystemBuilderOperation(std::move(tempURL), std::move(model)), iconsURL_(std::move(iconsURL)) {}

void KESystemBuilderWriteIconsOperation::main() {
    const std::string exporting = KESystemBuilderLocalizedFormat("Exporting Icons");
    report(exporting, KESystemBuilderLogLevel::InProgress);
    const KESystemInfoModelRef& info = model()->info();
    KEResult<kelvo::docstore::FolderWriter> writer = kelvo::docstore::FolderWriter::open(iconsURL_);
    if (info && info->iconImagesByScale() && writer) {
        for (const auto& [key, image] : *info->iconImagesByScale()) {
            if (!image || !KESystemFormats::isWritableIconKey(key)) {
                continue;
            }
            if (const std::optional<KEData> png = KESystemFormats::pngDataForIcon(*image)) {
                // A file that cannot be written leaves a key without an image, which readers accept.
                if (KEResult<void> written =
                        writer.value().writeFile(KESystemInfoModel::imageFileNameForScaleKey(key), *png);
                    !written) {
                    KELog("Could not write the system icon " + key + ": " + written.error().message);
                }
            }
        }
    }
    report(exporting, KESystemBuilderLogLevel::Succeeded);
}

// ======== One component

KESystemBuilderWritePatchOperation::KESystemBuilderWritePatchOperation(
    fs::path tempURL, KESystemMakerModelRef model, KEPatchAndValuesModelRef rootPatch,
    KESystemMakerComponentModelRef componentToExport, fs::path cacheURL, std::string patchesPath)
    : KESystemBuilderOperation(std::move(tempURL), std::move(model)), rootPatch_(std::move(rootPatch)),
      componentToExport_(std::move(componentToExport)), cacheURL_(std::move(cacheURL)),
      patchesPath_(std::move(patchesPath)) {}

KESystemBuilderWritePatchOperation::~KESystemBuilderWritePatchOperation() = default;

KEPatchAndValuesModelRef KESystemBuilderWritePatchOperation::copyByChangingIdentifiersInPatch(
    const KEPatchAndValuesModel& rootPatch, const KESystemMakerComponentModel& component,
    KESystemMakerComponentModelRef& remappedComponent) {
    const KEIdentifierMap map = rootPatch.patch()->changedIdentifierMap();
    remappedComponent = KESystemMakerComponentModel::modelWithIdentifier(
        map(component.identifier()), component.name(), component.documentURL(), component.shouldBeExported());
    return rootPatch.copyByChangingAllIdentifiersRecursivelyWithMap(map);
}

std::string KESystemBuilderWritePatchOperation::safeFileNameForPrototype(const std::string& prototype) {
    // Room for ".lattix" within the usual 255-byte limit of a file name.
    constexpr std::size_t kMaxNameBytes = 240;
    std::string name = prototype;
    for (char& c : name) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    for (std::size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at)) {
        name[at] = '_';
    }
    for (char& c : name) {
        if (c != '.') {
            break;
        }
        c = '_';
    }
    if (name.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a UTF-8 sequence
        }
        name.resize(cut);
    }
    return name.empty() ? "_" : name;
}

namespace {

// The patch whose direct subpatch has `identifier`, at any depth below (and including) `root`.
KEPatchModelRef parentOfPatch(const KEPatchModelRef& root, std::uint64_t identifier) {
    for (const KEPatchModelRef& subpatch : root->subpatches()) {
        if (subpatch->identifier() == identifier) {
            return root;
        }
    }
    for (const KEPatchModelRef& subpatch : root->subpatches()) {
        if (KEPatchModelRef parent = parentOfPatch(subpatch, identifier)) {
            return parent;
        }
    }
    return nullptr;
}

} // namespace

void KESystemBuilderWritePatchOperation::main() {
    if (!componentToExport_->shouldBeExported()) {
        finish();
        return;
    }
    const std::string documentName = componentToExport_->documentURL().filename().string();
    report(KESystemBuilderLocalizedFormat("Exporting %@...", {componentToExport_->name()}),
           KESystemBuilderLogLevel::InProgress);
    if (!rootPatch_) {
        report(KESystemBuilderLocalizedFormat("Failed to find maker document %@.", {documentName}),
               KESystemBuilderLogLevel::Warning);
        finish();
        return;
    }
    rootPatch_ = copyByChangingIdentifiersInPatch(*rootPatch_, *componentToExport_, remappedComponent_);
    const KEPatchModelRef root = rootPatch_->patch();
    const KEPatchModelRef found = root->findPatchRecursivelyWithIdentifier(remappedComponent_->identifier());
    const KEPatchModelRef parent = found ? parentOfPatch(root, found->identifier()) : nullptr;
    if (!found || !parent) {
        report(KESystemBuilderLocalizedFormat("Failed to find patch/component %1$@ in maker document %2$@.",
                                              {remappedComponent_->name(), documentName}),
               KESystemBuilderLogLevel::Warning);
        finish();
        return;
    }
    const KEPatchAndValuesModelRef exportModel =
        KEPatchAndValuesModel::modelWithPatch(found, rootPatch_->values(), rootPatch_->resources());

    engineBridge_ = KEEngineBridge::create();
    if (!engineBridge_) {
        report(KESystemBuilderLocalizedFormat("Could not create an engine to export the patch."),
               KESystemBuilderLogLevel::Error);
        finish();
        return;
    }
    if (!cacheURL_.empty()) {
        engineBridge_->setResourceCachePath(cacheURL_.string());
    }
    // The engine's answers land in `answers` under the signal's lock; this thread waits for both unless
    // the build is cancelled meanwhile, or the engine stays silent.
    struct Answers {
        std::optional<KEResult<void>> updated;
        bool uploaded = false;
    };
    const auto answers = std::make_shared<Answers>();
    const std::shared_ptr<KESystemBuilderSignal> signal = this->signal();
    const auto answered = [signal, answers](const std::function<void(Answers&)>& change) {
        const std::lock_guard lock(signal->mutex);
        change(*answers);
        signal->changed.notify_all();
    };
    engineBridge_->updatePatch(*root, false, [answered](KEResult<void> result) {
        answered([&](Answers& state) { state.updated = std::move(result); });
    });
    engineBridge_->setValuesForPorts(rootPatch_->values());

    resourceQueue_ = std::make_unique<dispatch::SerialQueue>("com.lattix.patch-serialize");
    resourceManager_ = KEResourceManager::create(*resourceQueue_, nullptr);
    resourceManager_->setEngineBridge(engineBridge_);
    resourceManager_->setCacheDirectoryURL(cacheURL_.string());
    std::vector<KEResourceInfoRef> resources;
    if (exportModel->resources()) {
        resources = *exportModel->resources();
    }
    resourceManager_->uploadResourcesToEngine(std::move(resources), [answered](KEResourceUploadBatch batch) {
        KELog("Uploaded resources: " + std::to_string(batch.uploaded.size()) + " uploaded, " +
              std::to_string(batch.errors.size()) + " failed");
        answered([](Answers& state) { state.uploaded = true; });
    });
    const WaitOutcome waited =
        waitForAnswer([&] { return answers->updated.has_value() && answers->uploaded; });
    if (waited == WaitOutcome::cancelled) {
        finish();
        return;
    }
    std::optional<KEError> failure;
    if (waited == WaitOutcome::timedOut) {
        failure = KEError{KESystemBuilderErrorDomain, 0, "The engine did not answer in time.", {}};
    } else {
        const std::lock_guard lock(signal->mutex);
        if (!*answers->updated) {
            failure = answers->updated->error();
        }
    }
    if (failure) {
        report(failure->message, KESystemBuilderLogLevel::Error);
        finish();
        return;
    }

    patchExporter_ = KEPatchExporter::create(engineBridge_, cacheURL_, root, parent);
    const std::weak_ptr<KESystemBuilderOperation> weak = weak_from_this();
    const std::string patchName = found->name();
    patchExporter_->exportPatches(
        {found->identifier()},
        [weak](const KEPatchModelRef& source, std::shared_ptr<KDocument> document, std::optional<KEError>) {
            if (const auto step = std::static_pointer_cast<KESystemBuilderWritePatchOperation>(weak.lock())) {
                step->patchExported(source, document);
            }
        },
        [weak, patchName](std::optional<KEError> error) {
            if (const auto step = std::static_pointer_cast<KESystemBuilderWritePatchOperation>(weak.lock())) {
                step->exportEnded(error, patchName);
            }
        });
}

void KESystemBuilderWritePatchOperation::patchExported(const KEPatchModelRef& source,
                                                       const std::shared_ptr<KDocument>& document) {
    if (isFinished()) {
        return;
    }
    if (isCancelled()) {
        finish();
        return;
    }
    if (!document) {
        return; // the failure arrives with the export's end
    }
    std::string prototype = source->prototype();
    if (prototype.empty()) {
        prototype = KESharedPatchLibrary::defaultPrototypeForPatch(*source);
    }
    const fs::path target = tempURL() / patchesPath_ / (safeFileNameForPrototype(prototype) + ".lattix");
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
        report(
            KESystemBuilderLocalizedFormat(
                "Component %1$@ has already been exported. It will be replaced with the version from %2$@.",
                {remappedComponent_->name(), componentToExport_->documentURL().filename().string()}),
            KESystemBuilderLogLevel::Warning);
    }
    if (KEResult<void> written = document->writeToURL(target); !written) {
        report(written.error().message, KESystemBuilderLogLevel::Error);
    }
}

void KESystemBuilderWritePatchOperation::exportEnded(const std::optional<KEError>& error,
                                                     const std::string& patchName) {
    if (isFinished()) {
        return;
    }
    if (!isCancelled()) {
        if (error) {
            report(error->message, KESystemBuilderLogLevel::Error);
        } else {
            report(KESystemBuilderLocalizedFormat("Exported %@", {patchName}),
                   KESystemBuilderLogLevel::Succeeded);
        }
    }
    finish();
}

// ======== A step of a function

KESystemBuilderBlockOperation::KESystemBuilderBlockOperation(fs::path tempURL, KESystemMakerModelRef model,
                                                             std::function<void()> work)
    : KESystemBuilderOperation(std::move(tempURL), std::move(model)), work_(std::move(work)) {}

void KESystemBuilderBlockOperation::main() {
    if (work_) {
        work_();
    }
}

// ======== The queue

KESystemBuilderOperationQueue::KESystemBuilderOperationQueue()
    : signal_(std::make_shared<KESystemBuilderSignal>()) {}

KESystemBuilderOperationQueue::~KESystemBuilderOperationQueue() {
    stop();
}

void KESystemBuilderOperationQueue::stop() {
    cancelAllOperations();
    if (!worker_.joinable()) {
        return;
    }
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach(); // the last owner went on the worker itself; it holds what it still uses
    } else {
        worker_.join();
    }
}

void KESystemBuilderOperationQueue::addOperation(KESystemBuilderOperationRef operation) {
    if (!KEAssert(!worker_.joinable(), "Steps are added while the queue is suspended")) {
        return;
    }
    operation->setSignal(signal_);
    operations_.push_back(std::move(operation));
}

void KESystemBuilderOperationQueue::setStepEnded(std::function<void(std::size_t, std::size_t)> stepEnded) {
    stepEnded_ = std::move(stepEnded);
}

void KESystemBuilderOperationQueue::resume() {
    if (worker_.joinable()) {
        return;
    }
    worker_ = std::thread([operations = operations_, signal = signal_, stepEnded = stepEnded_] {
        std::size_t ended = 0;
        for (const KESystemBuilderOperationRef& operation : operations) {
            bool cancelled = false;
            {
                const std::lock_guard lock(signal->mutex);
                cancelled = signal->cancelled;
            }
            if (cancelled) {
                operation->cancel();
            }
            operation->start();
            {
                std::unique_lock lock(signal->mutex);
                signal->changed.wait(lock, [&] { return operation->isFinished() || signal->cancelled; });
            }
            if (stepEnded) {
                stepEnded(++ended, operations.size());
            }
        }
    });
}

void KESystemBuilderOperationQueue::cancelAllOperations() {
    // The queue's own flag first: a running step that ends because it is cancelled must find the queue
    // cancelled when the worker moves on, or the worker could start a later step (the final move of the
    // bundle) before this loop reaches it.
    {
        const std::lock_guard lock(signal_->mutex);
        signal_->cancelled = true;
    }
    for (const KESystemBuilderOperationRef& operation : operations_) {
        if (!operation->isFinished()) {
            operation->cancel();
        }
    }
    const std::lock_guard lock(signal_->mutex);
    signal_->changed.notify_all();
}
