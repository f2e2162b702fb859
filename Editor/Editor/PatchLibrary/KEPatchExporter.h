// KEPatchExporter: turns direct subpatches of a composition's current patch into library patch documents.
// For each patch it prepares a copy fit for a library (KEPreparePatchForExport, then any registered
// steps), has an engine serialize that copy and wraps the files in a composition document for the caller
// to save.
//
// The document's engine is only read: the composition is serialized from it once per export and loaded
// into an engine of the exporter's own, which takes the prepared patch and serializes it. The editor's
// engine therefore keeps its root (a save right after an export writes the whole composition), whatever
// group the editor shows. Every wait on an engine ends after answerTimeout; a wait that ends so is a
// failure of the patch, reported like any other.
//
// Threads: exportPatches returns at once and may be called from any thread; the job runs on the
// exporter's serial queue; both callbacks run on the main queue, in the order the job produced them. A
// failure is reported through the per-patch callback with no document; under ErrorAction::stop the
// completion then receives the same error and nothing more is exported.

#pragma once

#include "PatchLibrary/KEPatchExportPreparation.h"

#include "EngineBridge/KEEngineBridge.h"
#include "EngineBridge/KEEngineTypes.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KEError.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KDocument;
namespace kelvo::dispatch {
class SerialQueue;
}

class KEPatchExporter final : public std::enable_shared_from_this<KEPatchExporter> {
    struct Passkey {};

  public:
    using PatchExported = std::function<void(const KEPatchModelRef& source, std::shared_ptr<KDocument> document,
                                             std::optional<KEError> error)>;
    using Completion = std::function<void(std::optional<KEError> error)>;
    // Answers the changed patch or the failure.
    using ExportStep = std::function<KEResult<KEPatchModelRef>(const KEPatchModelRef& patch)>;
    enum class ErrorAction { stop = 0, reportAndContinue = 1 };

    // `root` is the composition as the editor holds it; `currentPatch` the group (or the root) whose direct
    // subpatches are exported. Both must be the editor's present models, so that they agree with the
    // engine.
    static std::shared_ptr<KEPatchExporter> create(KEEngineBridgeRef documentEngine,
                                                   std::filesystem::path cacheDirectory, KEPatchModelRef root,
                                                   KEPatchModelRef currentPatch);
    KEPatchExporter(Passkey, KEEngineBridgeRef documentEngine, std::filesystem::path cacheDirectory,
                    KEPatchModelRef root, KEPatchModelRef currentPatch);
    ~KEPatchExporter();
    KEPatchExporter(const KEPatchExporter&) = delete;
    KEPatchExporter& operator=(const KEPatchExporter&) = delete;

    // Register before exporting; steps run in the order of registration.
    void registerExportStep(ExportStep step);
    // An empty list only completes, with no error.
    void exportPatches(KEIdentifierList identifiers, PatchExported patchExported = {}, Completion completion = {});
    // Exports of the process still working on their queue or not yet let go on the main queue; an export
    // whose exporter is gone still runs to its end, so whoever must outlast them (a test before the process
    // ends) waits for none.
    static std::size_t runningExports();

    // The current patch with every exported patch in its prepared form.
    KEPatchModelRef currentPatch() const;

    // Read when a job starts.
    void setOptions(const KEPatchExportOptions& options);
    void setStripCurrentValuesFromOutsidePatch(bool strip);
    void setErrorAction(ErrorAction action);
    void setAnswerTimeout(std::chrono::milliseconds timeout);

  private:
    struct Job;

    void run(Job& job);
    // The library serialization of `prepared` from the private engine, made (and loaded with the
    // composition) on first use.
    KEResult<KESerializedMembers> serialize(Job& job, const KEPatchModelRef& source, const KEPatchModelRef& prepared);
    // The composition's resource members pointed at links to their cache files in a private package folder.
    KEResult<void> stageResources(Job& job, KESerializedMembers& members) const;

    const KEEngineBridgeRef documentEngine_;
    const std::filesystem::path cacheDirectory_;

    mutable std::mutex mutex_;
    KEPatchModelRef root_;
    KEPatchModelRef currentPatch_;
    std::vector<ExportStep> steps_;
    KEPatchExportOptions options_;
    bool stripCurrentValuesFromOutsidePatch_ = true;
    ErrorAction errorAction_ = ErrorAction::stop;
    std::chrono::milliseconds answerTimeout_{20000};

    // Last, so that its thread ends before the state its jobs use goes.
    std::unique_ptr<kelvo::dispatch::SerialQueue> exportQueue_;
};
