#include "PatchLibrary/KEPatchLoader.h"

#include "EngineBridge/KEEngineBridge.h"
#include "Model/KEPatchModel.h"
#include "PatchLibrary/KELibraryUnpackFolder.h"
#include "PatchLibrary/KEShippedLayerPatches.h"
#include "PatchLibrary/KEShippedMediaPatches.h"

#include "Dispatch/concurrent_queue.h"
#include "Dispatch/group.h"
#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Docstore/KDocument.h"
#include "Docstore/package_files.h"
#include "Outcome/KELog.h"
#include "Wire/document_limits.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
namespace dispatch = kelvo::dispatch;

namespace {

const char kConsistencyQueueKey = 0;

// A package holds few members; these bound what a hostile folder can make the loader list.
constexpr std::size_t kMaxPackageMembers = 10000;
constexpr std::size_t kMaxPackageDepth = 32;
// Folder walks: deeper or larger trees are cut short (logged).
constexpr int kMaxWalkDepth = 16;
constexpr std::size_t kMaxWalkEntries = 100000;

inline constexpr const char* kLoaderErrorDomain = "com.orvanta.Kelvo.KEPatchLoader";

KEError loaderError(std::string message, std::string detail = {}) {
    return KEError{kLoaderErrorDomain, 0, std::move(message), std::move(detail)};
}

// What every loader is doing, so that the program can end without loader work running while the
// process's static objects go: work starts only while the program is not ending, and the end waits for the
// work already under way (an engine's read of a document included).
struct LoaderActivity {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t active = 0;
    bool ending = false;
};

LoaderActivity& loaderActivity() {
    // Never destroyed: work may still ask while the process ends.
    static auto* const activity = new LoaderActivity;
    return *activity;
}

// Held by a piece of loader work while it runs; false (and nothing is held) once the program is ending.
class ActivityToken {
  public:
    ActivityToken() {
        LoaderActivity& activity = loaderActivity();
        std::lock_guard lock(activity.mutex);
        held_ = !activity.ending;
        activity.active += held_ ? 1 : 0;
    }
    ~ActivityToken() {
        if (!held_) {
            return;
        }
        LoaderActivity& activity = loaderActivity();
        std::lock_guard lock(activity.mutex);
        if (--activity.active == 0) {
            activity.idle.notify_all();
        }
    }
    ActivityToken(const ActivityToken&) = delete;
    ActivityToken& operator=(const ActivityToken&) = delete;
    explicit operator bool() const { return held_; }

  private:
    bool held_ = false;
};

// Runs a work item's body, answering an exception where it is thrown instead of letting it leave the item.
template <class Body, class Failure> void guarded(const char* what, Body&& body, Failure&& failure) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        KELog(std::string("Could not ") + what + ": there was not enough memory");
        failure(loaderError(std::string("Could not ") + what + ": there was not enough memory."));
    } catch (const std::exception& error) {
        KELog(std::string("Could not ") + what + ": " + error.what());
        failure(loaderError(std::string("Could not ") + what + ": " + error.what()));
    }
}

bool isHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

std::string extensionOf(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// The engine's form of a package: "graph" as bytes, each resource as the absolute path of its file.
KEResult<KESerializedMembers> serializedPackage(const fs::path& package) {
    std::error_code error;
    if (!fs::is_directory(package, error)) {
        return loaderError("The document is not a folder.", package.string());
    }
    const KEError tooMany = loaderError("The document holds too many files.", package.string());
    const KEError tooDeep = loaderError("The document's folders are nested too deeply.", package.string());
    KEResult<std::set<std::string>> members =
        kelvo::docstore::listMemberFiles(package, kMaxPackageMembers, kMaxPackageDepth, tooMany, tooDeep);
    if (!members.ok()) {
        return members.error();
    }
    if (!members.value().contains("graph")) {
        return loaderError("The document has no graph.", package.string());
    }
    const KEError tooLarge = loaderError("The document's graph is too large.", package.string());
    KEResult<kelvo::docstore::Bytes> graph =
        kelvo::docstore::readMemberFile(package, "graph", kelvo::wire::kMaxGraphBytes, tooLarge);
    if (!graph.ok()) {
        return graph.error();
    }
    KESerializedMembers serialized;
    serialized.emplace("graph", std::move(graph).value());
    const fs::path base = fs::absolute(package, error);
    for (const std::string& member : members.value()) {
        if (member.starts_with("resources/")) {
            serialized.emplace(member, (base / member).string());
        }
    }
    return serialized;
}

void removeTemporaryPackage(const std::optional<fs::path>& temporary) {
    if (!temporary) {
        return;
    }
    std::error_code error;
    fs::remove_all(*temporary, error);
    if (error) {
        KELog("Failed to cleanup temp file at " + temporary->string() + " : " + error.message());
    }
}

// The resource files of a patch read from an archive lie in the folder the archive was unpacked into,
// and whoever takes the patch (an insertion, the system builder, a preview) reads them long after the
// read: the folder goes when the last holder of the patch's resource list lets it go.
KEResourceList resourcesKeepingPackage(std::vector<KEResourceInfoRef> resources,
                                       const std::optional<fs::path>& temporary) {
    if (!temporary || resources.empty()) {
        removeTemporaryPackage(temporary);
        return std::make_shared<const std::vector<KEResourceInfoRef>>(std::move(resources));
    }
    return KEResourceList(new std::vector<KEResourceInfoRef>(std::move(resources)),
                          [temporary](const std::vector<KEResourceInfoRef>* list) {
                              delete list;
                              removeTemporaryPackage(temporary);
                          });
}

// The composition documents below `folder` (hidden files skipped, documents not descended into), in walk
// order, added to `documents`.
void walkFolder(const fs::path& folder, std::vector<fs::path>& documents) {
    std::error_code error;
    const auto options = fs::directory_options::skip_permission_denied;
    // One iterator per folder being listed, so that a folder that cannot be opened or read ends only
    // itself, not the walk.
    std::vector<fs::directory_iterator> open;
    open.emplace_back(folder, options, error);
    if (error) {
        if (error != std::errc::no_such_file_or_directory) {
            KELog("findPatchURLsInDirectory error: " + error.message());
        }
        return;
    }
    std::size_t visited = 0;
    while (!open.empty()) {
        fs::directory_iterator& walk = open.back();
        if (walk == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::directory_entry entry = *walk;
        walk.increment(error);
        if (error) {
            KELog("findPatchURLsInDirectory error: " + error.message() + " in " +
                  entry.path().parent_path().string() + "; the rest of that folder is skipped");
            walk = fs::directory_iterator();
        }
        if (++visited > kMaxWalkEntries) {
            KELog("findPatchURLsInDirectory error: more than " + std::to_string(kMaxWalkEntries) +
                  " items below " + folder.string() + "; the rest is skipped");
            break;
        }
        std::error_code kind;
        const bool isFolder = entry.is_directory(kind) && !entry.is_symlink(kind);
        if (isHidden(entry.path())) {
            continue;
        }
        if (KDocument::fileExtensionIsValidLattixLoftDocument(extensionOf(entry.path()))) {
            documents.push_back(entry.path());
            continue;
        }
        // A folder at the deepest level walked is listed but not entered.
        if (!isFolder || static_cast<int>(open.size()) > kMaxWalkDepth) {
            continue;
        }
        fs::directory_iterator inner(entry.path(), options, error);
        if (error) {
            KELog("findPatchURLsInDirectory error: " + error.message() + ": " + entry.path().string() +
                  " is skipped");
            continue;
        }
        open.push_back(std::move(inner));
    }
}

} // namespace

// Bounds how many documents are being read at once: a read takes a slot before it starts and gives it
// back when its engine has replied; reads beyond the bound wait in submission order.
class KEPatchLoader::DocumentSlots {
  public:
    DocumentSlots(dispatch::Queue& queue, std::size_t limit) : queue_(queue), limit_(limit) {}

    void run(dispatch::Queue::Work work) {
        {
            std::lock_guard lock(mutex_);
            if (running_ >= limit_) {
                waiting_.push_back(std::move(work));
                return;
            }
            ++running_;
        }
        queue_.async(std::move(work));
    }

    void release() {
        dispatch::Queue::Work next;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) {
                --running_;
                return;
            }
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        queue_.async(std::move(next));
    }

  private:
    dispatch::Queue& queue_;
    const std::size_t limit_;
    std::mutex mutex_;
    std::size_t running_ = 0;
    std::deque<dispatch::Queue::Work> waiting_;
};

// The accumulators of one load; consistency queue only, except that the final step reads them on the main
// queue once every part has left the group.
struct KEPatchLoader::LoadState {
    BatchCompletion completion;
    bool builtinsOnly = false;
    dispatch::Group group;
    KEPatchLoadBatch accumulated;
    std::set<std::uint64_t> seenIdentifiers;
};

std::size_t KEPatchLoader::maxConcurrentDocumentReads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

bool KEAssertPatchLoaderConsistencyQueue() {
    return KEAssert(dispatch::getSpecific(&kConsistencyQueueKey) == 1, "Called on incorrect queue");
}

std::shared_ptr<KEPatchLoader>
KEPatchLoader::loaderWithBuiltinSource(KEPatchLibrarySourceRef builtinSource,
                                       std::vector<KEPatchLibrarySourceRef> otherSources,
                                       bool allowDuplicateIdentifiers) {
    // The last holder may be work of the loader's own queues, which cannot destroy them: the loader then
    // goes on a global queue.
    std::shared_ptr<KEPatchLoader> loader(
        new KEPatchLoader(Passkey{}, std::move(builtinSource), std::move(otherSources),
                          allowDuplicateIdentifiers),
        [](KEPatchLoader* loader) {
            if (loader->workQueue_->isCurrent() || loader->consistencyQueue_->isCurrent()) {
                dispatch::globalQueue().async([loader] { delete loader; });
            } else {
                delete loader;
            }
        });
    loader->self_ = loader;
    return loader;
}

KEPatchLoader::KEPatchLoader(Passkey, KEPatchLibrarySourceRef builtinSource,
                             std::vector<KEPatchLibrarySourceRef> sources, bool allowDuplicateIdentifiers)
    : builtinSource_(std::move(builtinSource)), sources_(std::move(sources)),
      allowDuplicateIdentifiers_(allowDuplicateIdentifiers),
      workQueue_(std::make_unique<dispatch::ConcurrentQueue>("com.orvanta.Kelvo.KEPatchLoader.work")),
      consistencyQueue_(
          std::make_unique<dispatch::SerialQueue>("com.orvanta.Kelvo.KEPatchLoader.consistency")),
      documentSlots_(std::make_unique<DocumentSlots>(*workQueue_, maxConcurrentDocumentReads())) {
    consistencyQueue_->setSpecific(&kConsistencyQueueKey, 1);
}

KEPatchLoader::~KEPatchLoader() {
    // Queued work holds the loader, so nothing of it is left when this runs; the queues end empty.
    workQueue_.reset();
    consistencyQueue_.reset();
}

bool KEPatchLoader::endAllLoads(std::chrono::milliseconds wait) {
    LoaderActivity& activity = loaderActivity();
    std::unique_lock lock(activity.mutex);
    activity.ending = true;
    return activity.idle.wait_for(lock, wait, [&activity] { return activity.active == 0; });
}

// ======== Loads

void KEPatchLoader::loadAllWithCompletion(BatchCompletion completion) {
    loadAllWithCompletion(std::move(completion), true, true, nullptr);
}

void KEPatchLoader::loadBuiltinsWithCompletion(BatchCompletion completion) {
    loadAllWithCompletion(std::move(completion), true, false, nullptr);
}

void KEPatchLoader::loadOtherSourcesWithCompletion(BatchCompletion completion,
                                                   FinalCompletion finalCompletion) {
    loadAllWithCompletion(std::move(completion), false, true, std::move(finalCompletion));
}

void KEPatchLoader::loadAllWithCompletion(BatchCompletion completion, bool loadBuiltins,
                                          bool loadOtherSources, FinalCompletion finalCompletion) {
    auto state = std::make_shared<LoadState>();
    state->completion = std::move(completion);
    state->builtinsOnly = loadBuiltins && !loadOtherSources;

    // The final step is set up once every part has entered the group, so it waits for them all.
    if (builtinSource_ && loadBuiltins) {
        loadBuiltinPart(state);
    }
    for (const KEPatchLibrarySourceRef& source : sources_) {
        const bool isBuiltin = source == builtinSource_;
        const bool load = loadBuiltins ? (isBuiltin || loadOtherSources) : (!isBuiltin && loadOtherSources);
        if (load) {
            loadSourcePart(state, source);
        }
    }
    state->group.notify(dispatch::mainQueue(), [state, finalCompletion = std::move(finalCompletion)] {
        if (state->builtinsOnly && state->completion) {
            state->completion(std::move(state->accumulated));
        }
        if (finalCompletion) {
            finalCompletion();
        }
    });
}

void KEPatchLoader::loadBuiltinPart(const std::shared_ptr<LoadState>& state) {
    state->group.enter();
    const std::shared_ptr<KEPatchLoader> self = self_.lock();
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    if (!bridge) {
        KELog("Could not create an engine for the builtin patches.");
        state->group.leave();
        return;
    }
    auto token = std::make_shared<ActivityToken>();
    if (!*token) {
        return; // the program is ending
    }
    // The pending request holds the bridge until it has replied; nothing else does.
    bridge->requestBuiltinsWithCompletion(
        [self, state, token](KEResult<std::vector<KEPatchAndValuesModelRef>> builtins) {
            std::vector<KEPatchAndValuesModelRef> patches;
            if (builtins.ok()) {
                patches = std::move(builtins).value();
            } else {
                KELog("Error loading the builtin patches: " + builtins.error().message);
            }
            // The layer kinds and media constants the library ships made of the engine's kinds stand with
            // the builtins.
            std::vector<KEPatchAndValuesModelRef> shipped = KEShippedLayerPatches(patches);
            for (KEPatchAndValuesModelRef& media : KEShippedMediaPatches(patches)) {
                shipped.push_back(std::move(media));
            }
            patches.insert(patches.end(), shipped.begin(), shipped.end());
            self->consistencyQueue_->async([self, state, token, patches = std::move(patches)] {
                if (KEAssertPatchLoaderConsistencyQueue()) {
                    self->merge(*state, self->builtinSource_, patches, {});
                }
                state->group.leave();
            });
        });
}

void KEPatchLoader::loadSourcePart(const std::shared_ptr<LoadState>& state,
                                   const KEPatchLibrarySourceRef& source) {
    state->group.enter();
    const std::shared_ptr<KEPatchLoader> self = self_.lock();
    const auto finish = [self, state, source](KEPatchDirectoryLoad loaded) {
        const ActivityToken token;
        if (!token) {
            return;
        }
        if (KEAssertPatchLoaderConsistencyQueue()) {
            if (loaded.system) {
                state->accumulated.systemsBySource[source] = loaded.system;
            }
            self->merge(*state, source, loaded.patches, loaded.documentsByPatch);
        }
        state->group.leave();
    };
    if (!source->baseURL()) {
        consistencyQueue_->async([finish] { finish({}); });
        return;
    }
    loadPatchDirectory(*source->baseURL(), finish);
}

void KEPatchLoader::merge(LoadState& state, const KEPatchLibrarySourceRef& source,
                          const std::vector<KEPatchAndValuesModelRef>& patches,
                          const KEPatchDocumentsMap& documents) {
    state.accumulated.documentsByPatch.insert(documents.begin(), documents.end());
    std::vector<KEPatchAndValuesModelRef>& kept = state.accumulated.patchesBySource[source];
    for (const KEPatchAndValuesModelRef& patch : patches) {
        const std::uint64_t identifier = patch->patch()->identifier();
        if (!allowDuplicateIdentifiers_ && state.seenIdentifiers.contains(identifier)) {
            KELog("Duplicate patches found with same identifier: " + std::to_string(identifier) + " (" +
                  patch->patch()->name() + ") - Skipping");
            continue;
        }
        state.seenIdentifiers.insert(identifier);
        kept.push_back(patch);
    }
    if (!state.builtinsOnly) {
        KEPatchLoadBatch batch = std::exchange(state.accumulated, {});
        dispatch::mainQueue().async([completion = state.completion, batch = std::move(batch)]() mutable {
            if (completion) {
                completion(std::move(batch));
            }
        });
    }
}

// ======== Folders and documents

void KEPatchLoader::loadPatchDirectory(const fs::path& folder,
                                       std::function<void(KEPatchDirectoryLoad)> completion) {
    const std::shared_ptr<KEPatchLoader> self = self_.lock();
    findPatchURLsInDirectory(
        folder, [self, folder, completion = std::move(completion)](std::vector<fs::path> documents) {
            struct Collected {
                std::mutex mutex;
                KEPatchDirectoryLoad result;
                std::size_t remaining = 0;
            };
            auto collected = std::make_shared<Collected>();
            if (extensionOf(folder) == KESystemDocumentFileExtension) {
                collected->result.system = KESystemInfoModel::systemInfoModelForSystemAtURL(folder);
            }
            collected->remaining = documents.size();
            const auto finish = [self, collected, completion] {
                self->consistencyQueue_->async([collected, completion] {
                    if (const ActivityToken token; token) {
                        completion(std::move(collected->result));
                    }
                });
            };
            if (documents.empty()) {
                finish();
                return;
            }
            for (const fs::path& document : documents) {
                self->deserializeLibraryPatch(document, [collected, document,
                                                         finish](KEResult<KEPatchAndValuesModelRef> read) {
                    bool last = false;
                    {
                        std::lock_guard lock(collected->mutex);
                        if (read.ok()) {
                            collected->result.patches.push_back(read.value());
                            collected->result.documentsByPatch.emplace(read.value(), document);
                        } else {
                            KELog("Error loading patch " + document.string() + ": " + read.error().message +
                                  (read.error().recoverySuggestion.empty()
                                       ? ""
                                       : " (" + read.error().recoverySuggestion + ")"));
                            collected->result.errors.push_back(read.error());
                        }
                        last = --collected->remaining == 0;
                    }
                    if (last) {
                        finish();
                    }
                });
            }
        });
}

void KEPatchLoader::deserializeLibraryPatch(const fs::path& document, PatchCompletion completion) {
    if (!completion) {
        return;
    }
    const std::shared_ptr<KEPatchLoader> self = self_.lock();
    documentSlots_->run([self, document, completion = std::move(completion)]() mutable {
        // Held until the engine's reply has been handed on; an end of the program reads nothing more.
        auto token = std::make_shared<ActivityToken>();
        if (!*token) {
            return;
        }
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto answer = [self, token, answered,
                       completion = std::move(completion)](KEResult<KEPatchAndValuesModelRef> read) {
            if (answered->exchange(true)) {
                return;
            }
            self->documentSlots_->release();
            completion(std::move(read));
        };
        guarded(("read the library patch " + document.string()).c_str(),
                [&] { self->readDocument(document, answer); },
                [&answer](KEError error) { answer(std::move(error)); });
    });
}

void KEPatchLoader::readDocument(const fs::path& document, PatchCompletion completion) {
    const std::optional<std::string> type = KDocument::documentTypeForFileExtension(extensionOf(document));
    if (!type) {
        completion(loaderError("Not a composition document.", document.string()));
        return;
    }
    KEResult<std::unique_ptr<KDocument>> opened = KDocument::openWithContentsOfURL(document, *type);
    if (!opened.ok()) {
        completion(opened.error());
        return;
    }
    if (!opened.value()) {
        completion(loaderError("The document could not be opened.", document.string()));
        return;
    }
    std::optional<fs::path> temporary;
    std::shared_ptr<void> reading; // until the engine has answered
    fs::path package = document;
    if (*type == KDocumentTypeZipComposition) {
        // In the program's own folder, which goes when the program ends.
        KEResult<KELibraryUnpackFolder::Package> unpacked = KELibraryUnpackFolder::unpack(
            [&opened](const fs::path& location) { return opened.value()->writeKelvoBundleToURL(location); });
        if (!unpacked.ok()) {
            completion(unpacked.error());
            return;
        }
        temporary = unpacked.value().location;
        reading = std::move(unpacked.value().reading);
        package = *temporary;
    }
    KEResult<KESerializedMembers> members = serializedPackage(package);
    if (!members.ok()) {
        removeTemporaryPackage(temporary);
        completion(members.error());
        return;
    }
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    if (!bridge) {
        removeTemporaryPackage(temporary);
        completion(loaderError("Could not create an engine to read the document.", document.string()));
        return;
    }
    // The pending request holds the bridge (and its engine) until it has replied.
    bridge->loadFromSerializedRepresentation(
        members.value(), *type,
        [temporary, reading, completion = std::move(completion)](KEResult<KELoadedComposition> loaded) {
            (void)KEAssert(!dispatch::isMainThread(), "Must not be on main");
            if (!loaded.ok()) {
                removeTemporaryPackage(temporary);
                completion(loaded.error());
                return;
            }
            KELoadedComposition& composition = loaded.value();
            KEResourceList resources = resourcesKeepingPackage(std::move(composition.resources), temporary);
            completion(KEPatchAndValuesModel::modelWithPatch(
                std::move(composition.patch), std::move(composition.values), std::move(resources)));
        });
}

void KEPatchLoader::findPatchURLsInDirectory(const fs::path& folder,
                                             std::function<void(std::vector<fs::path>)> completion) {
    const std::shared_ptr<KEPatchLoader> self = self_.lock();
    workQueue_->async([self, folder, completion = std::move(completion)] {
        const ActivityToken token;
        if (!token) {
            return;
        }
        std::vector<fs::path> documents;
        // What was found before an exception (memory running out in a huge folder) is kept.
        guarded(("list " + folder.string()).c_str(), [&] { walkFolder(folder, documents); },
                [](const KEError&) {});
        completion(std::move(documents));
    });
}

void KEPatchLoader::loadPatchDescriptionsWithCompletion(std::function<void(KEPatchDescriptions)> completion) {
    const std::shared_ptr<KEPatchLoader> self = self_.lock();
    workQueue_->async([self, completion = std::move(completion)] {
        const ActivityToken token;
        if (!token) {
            return;
        }
        KEPatchDescriptions descriptions;
        guarded(
            "read the patch descriptions",
            [&] { descriptions = KEPatchYAMLDescriptionLoader::shippedDescriptions(); },
            [](const KEError&) {});
        completion(std::move(descriptions));
    });
}
