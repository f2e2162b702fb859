// KEPatchLoader: produces the patches the registry holds. The engine's builtin prototypes come from a
// private engine of their own; each library patch document found in a source's folder is read through the
// document containers and another private engine, used for that one request and gone after its reply. At
// most a few documents are read at a time (one engine each), however many a folder holds. The patch
// description file is read on the work queue too.
//
// Queues: folder walks, document reads and the description file run on the concurrent work queue; every
// merge of results runs on the serial consistency queue, where a patch whose identifier was already loaded
// is dropped (unless duplicates are allowed); batches and the final completion run on the main queue, the
// batches of a load before its final completion. One load at a time per loader.
//
// Outside input: a document that cannot be opened, unpacked, read or loaded is logged and left out; the
// other documents still load and a load always completes. A folder that is missing yields no documents.

#pragma once

#include "PatchLibrary/KEPatchLibrarySource.h"
#include "PatchLibrary/KEPatchYAMLDescriptionLoader.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Outcome/KEError.h"
#include "SystemModels/KESystemInfoModel.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo::dispatch {
class ConcurrentQueue;
class SerialQueue;
} // namespace kelvo::dispatch

// The document each loaded patch was read from, keyed by the patch object itself.
using KEPatchDocumentsMap = std::map<KEPatchAndValuesModelRef, std::filesystem::path>;

// What one batch delivers; sources are keyed by identity.
struct KEPatchLoadBatch {
    std::map<KEPatchLibrarySourceRef, std::vector<KEPatchAndValuesModelRef>> patchesBySource;
    std::map<KEPatchLibrarySourceRef, KESystemInfoModelRef> systemsBySource;
    KEPatchDocumentsMap documentsByPatch;
};

// The result of one folder.
struct KEPatchDirectoryLoad {
    std::vector<KEPatchAndValuesModelRef> patches; // in completion order
    std::vector<KEError> errors;
    KESystemInfoModelRef system; // for a system bundle folder
    KEPatchDocumentsMap documentsByPatch;
};

class KEPatchLoader final {
    struct Passkey {};

  public:
    using BatchCompletion = std::function<void(KEPatchLoadBatch)>;
    using FinalCompletion = std::function<void()>;
    using PatchCompletion = std::function<void(KEResult<KEPatchAndValuesModelRef>)>;

    // How many documents are read (each by its own private engine) at the same time: one per core, from 2
    // to 8.
    static std::size_t maxConcurrentDocumentReads();

    // The program ends: no loader starts work from now on, and this waits (at most `wait`) for the work under
    // way, document reads by private engines included, so that none runs while the process's static objects
    // are destroyed. Loads in flight never complete. True when nothing ran any more within `wait`.
    static bool endAllLoads(std::chrono::milliseconds wait);

    static std::shared_ptr<KEPatchLoader>
    loaderWithBuiltinSource(KEPatchLibrarySourceRef builtinSource,
                            std::vector<KEPatchLibrarySourceRef> otherSources,
                            bool allowDuplicateIdentifiers);

    KEPatchLoader(Passkey, KEPatchLibrarySourceRef builtinSource,
                  std::vector<KEPatchLibrarySourceRef> sources, bool allowDuplicateIdentifiers);
    ~KEPatchLoader();
    KEPatchLoader(const KEPatchLoader&) = delete;
    KEPatchLoader& operator=(const KEPatchLoader&) = delete;

    // With builtins: the engine's prototypes and the builtin source's folder, delivered as one batch when
    // other sources are off. With other sources: one batch per folder as each finishes, then
    // `finalCompletion`.
    void loadAllWithCompletion(BatchCompletion completion, bool loadBuiltins, bool loadOtherSources,
                               FinalCompletion finalCompletion);
    void loadAllWithCompletion(BatchCompletion completion);
    void loadBuiltinsWithCompletion(BatchCompletion completion);
    void loadOtherSourcesWithCompletion(BatchCompletion completion, FinalCompletion finalCompletion);

    // Completion on the consistency queue.
    void loadPatchDirectory(const std::filesystem::path& folder,
                            std::function<void(KEPatchDirectoryLoad)> completion);
    // One document; completion on a private engine's callback queue or the work queue.
    void deserializeLibraryPatch(const std::filesystem::path& document, PatchCompletion completion);
    // The composition documents below `folder` (hidden files skipped, documents not descended into), in walk
    // order; completion on the work queue.
    void findPatchURLsInDirectory(const std::filesystem::path& folder,
                                  std::function<void(std::vector<std::filesystem::path>)> completion);
    // The shipped description file; completion on the work queue.
    void loadPatchDescriptionsWithCompletion(std::function<void(KEPatchDescriptions)> completion);

    const KEPatchLibrarySourceRef& builtinSource() const { return builtinSource_; }
    const std::vector<KEPatchLibrarySourceRef>& sources() const { return sources_; }

  private:
    struct LoadState;
    class DocumentSlots;

    void loadBuiltinPart(const std::shared_ptr<LoadState>& state);
    void loadSourcePart(const std::shared_ptr<LoadState>& state, const KEPatchLibrarySourceRef& source);
    void merge(LoadState& state, const KEPatchLibrarySourceRef& source,
               const std::vector<KEPatchAndValuesModelRef>& patches, const KEPatchDocumentsMap& documents);
    void readDocument(const std::filesystem::path& document, PatchCompletion completion);

    std::weak_ptr<KEPatchLoader> self_;
    KEPatchLibrarySourceRef builtinSource_;
    std::vector<KEPatchLibrarySourceRef> sources_;
    bool allowDuplicateIdentifiers_;
    std::unique_ptr<kelvo::dispatch::ConcurrentQueue> workQueue_;
    std::unique_ptr<kelvo::dispatch::SerialQueue> consistencyQueue_;
    std::unique_ptr<DocumentSlots> documentSlots_;
};

// Logs "Called on incorrect queue" and answers false unless the calling code runs on a loader's
// consistency queue.
bool KEAssertPatchLoaderConsistencyQueue();
