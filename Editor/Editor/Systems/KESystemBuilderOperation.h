// The steps of a system build and the queue that runs them one at a time.
//
// A step runs on the queue's worker thread. A plain step does its work there and is finished when it
// returns; the patch step starts an export whose callbacks come on the main thread and stays executing
// until the export has ended. The queue starts a step only after the one before it has finished, or after
// a cancellation: a cancelled queue starts nothing more and no longer waits for the running step, whose
// late callbacks then see it cancelled and do nothing. Steps report through their delegate from whatever
// thread they are on.

#pragma once

#include "SystemModels/KESystemMakerModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Outcome/KEError.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class KDocument;
class KEEngineBridge;
class KEPatchExporter;
class KEResourceManager;
namespace kelvo::dispatch {
class SerialQueue;
}

inline constexpr const char* KESystemBuilderErrorDomain = "KESystemBuilderError";

enum class KESystemBuilderLogLevel : std::uint64_t {
    InProgress = 0, // a step begins
    Warning = 1,    // a problem that does not stop the build
    Complete = 2,   // the whole build finished
    Error = 3,      // a failure; ends the build
    Succeeded = 4,  // a step finished
};

// The translation of a report text (its English text is the key) with "%@" filled by the arguments in
// order and "%1$@", "%2$@" by position; arguments are taken as they stand.
std::string KESystemBuilderLocalizedFormat(const char* text,
                                           std::initializer_list<std::string> arguments = {});

class KESystemBuilderOperationDelegate {
  public:
    virtual ~KESystemBuilderOperationDelegate() = default;
    // Any thread.
    virtual void reportInformation(const std::string& message, KESystemBuilderLogLevel level) = 0;
};

// Wakes the queue when a step finishes or the queue is cancelled.
struct KESystemBuilderSignal {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
};

class KESystemBuilderOperation : public std::enable_shared_from_this<KESystemBuilderOperation> {
  public:
    KESystemBuilderOperation(std::filesystem::path tempURL, KESystemMakerModelRef model);
    virtual ~KESystemBuilderOperation();
    KESystemBuilderOperation(const KESystemBuilderOperation&) = delete;
    KESystemBuilderOperation& operator=(const KESystemBuilderOperation&) = delete;

    const std::filesystem::path& tempURL() const { return tempURL_; }
    const KESystemMakerModelRef& model() const { return model_; }
    void setDelegate(std::weak_ptr<KESystemBuilderOperationDelegate> delegate);

    // Queue thread: a cancelled step only finishes; any other one executes its work.
    void start();
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const;
    bool isFinished() const;

    // Set by the queue when the step is added to it.
    void setSignal(std::shared_ptr<KESystemBuilderSignal> signal) { signal_ = std::move(signal); }

  protected:
    // The step's work. A step that finishes later (the patch step) returns without calling finish().
    virtual void main() = 0;
    virtual bool finishesWhenMainReturns() const { return true; }
    void report(const std::string& message, KESystemBuilderLogLevel level);
    // Any thread; only the first call counts.
    void finish();

    enum class WaitOutcome { ready, cancelled, timedOut };
    // Waits, under the signal's lock, until `ready` holds, the step or its queue is cancelled, or a generous
    // while has passed without an answer.
    WaitOutcome waitForAnswer(const std::function<bool()>& ready);
    const std::shared_ptr<KESystemBuilderSignal>& signal() const { return signal_; }

  private:
    const std::filesystem::path tempURL_;
    const KESystemMakerModelRef model_;
    std::weak_ptr<KESystemBuilderOperationDelegate> delegate_;
    std::shared_ptr<KESystemBuilderSignal> signal_;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex stateMutex_;
    bool executing_ = false;
    bool finished_ = false;
};
using KESystemBuilderOperationRef = std::shared_ptr<KESystemBuilderOperation>;

// Creates `directoryName` (with intermediate folders) in the temporary folder; only a failure is reported.
class KESystemBuilderCreateDirectoryOperation final : public KESystemBuilderOperation {
  public:
    KESystemBuilderCreateDirectoryOperation(std::filesystem::path tempURL, KESystemMakerModelRef model,
                                            std::string directoryName);
    const std::string& directoryName() const { return directoryName_; }

  private:
    void main() override;
    std::string directoryName_;
};

// "info.json", compact.
class KESystemBuilderWriteManifestOperation final : public KESystemBuilderOperation {
  public:
    using KESystemBuilderOperation::KESystemBuilderOperation;

  private:
    void main() override;
};

// One PNG per icon that has pixels; others are passed over without a report.
class KESystemBuilderWriteIconsOperation final : public KESystemBuilderOperation {
  public:
    KESystemBuilderWriteIconsOperation(std::filesystem::path tempURL, KESystemMakerModelRef model,
                                       std::filesystem::path iconsURL);
    const std::filesystem::path& iconsURL() const { return iconsURL_; }

  private:
    void main() override;
    std::filesystem::path iconsURL_;
};

// One component: a copy of its maker document with every identifier renewed, loaded into a private engine,
// its resources uploaded there, and the component's patch exported as a library patch document named after
// its prototype.
class KESystemBuilderWritePatchOperation final : public KESystemBuilderOperation {
  public:
    // `rootPatch` may be none (the component's document was not loaded).
    KESystemBuilderWritePatchOperation(std::filesystem::path tempURL, KESystemMakerModelRef model,
                                       KEPatchAndValuesModelRef rootPatch,
                                       KESystemMakerComponentModelRef componentToExport,
                                       std::filesystem::path cacheURL, std::string patchesPath);
    ~KESystemBuilderWritePatchOperation() override;

    // The root with every identifier renewed through one fresh mapping, and the component with its
    // identifier mapped the same way.
    static KEPatchAndValuesModelRef
    copyByChangingIdentifiersInPatch(const KEPatchAndValuesModel& rootPatch,
                                     const KESystemMakerComponentModel& component,
                                     KESystemMakerComponentModelRef& remappedComponent);
    // The file name a prototype gives a patch document: "/" and NUL become "_", as do leading dots and each
    // dot of a "..", and the name is cut to leave room for the extension; an empty prototype gives "_".
    static std::string safeFileNameForPrototype(const std::string& prototype);

  private:
    void main() override;
    bool finishesWhenMainReturns() const override { return false; }
    void patchExported(const KEPatchModelRef& source, const std::shared_ptr<KDocument>& document);
    void exportEnded(const std::optional<KEError>& error, const std::string& patchName);

    KEPatchAndValuesModelRef rootPatch_;
    const KESystemMakerComponentModelRef componentToExport_;
    KESystemMakerComponentModelRef remappedComponent_;
    const std::filesystem::path cacheURL_;
    const std::string patchesPath_;

    // Live while the export runs; the queue first, so the manager that refers to it goes before it.
    std::unique_ptr<kelvo::dispatch::SerialQueue> resourceQueue_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    std::shared_ptr<KEEngineBridge> engineBridge_;
    std::shared_ptr<KEPatchExporter> patchExporter_;
};

// A step made of a function (the builder's final replacement).
class KESystemBuilderBlockOperation final : public KESystemBuilderOperation {
  public:
    KESystemBuilderBlockOperation(std::filesystem::path tempURL, KESystemMakerModelRef model,
                                  std::function<void()> work);

  private:
    void main() override;
    std::function<void()> work_;
};

// Runs its steps one at a time on a thread of its own, in the order added, once resumed. Made suspended.
class KESystemBuilderOperationQueue final {
  public:
    KESystemBuilderOperationQueue();
    // stop().
    ~KESystemBuilderOperationQueue();
    KESystemBuilderOperationQueue(const KESystemBuilderOperationQueue&) = delete;
    KESystemBuilderOperationQueue& operator=(const KESystemBuilderOperationQueue&) = delete;

    // Only while suspended.
    void addOperation(KESystemBuilderOperationRef operation);
    const std::vector<KESystemBuilderOperationRef>& operations() const { return operations_; }
    // Starts the worker; once.
    void resume();
    // Every step not finished is cancelled; no further step starts.
    void cancelAllOperations();
    // Cancels every step and waits for the worker to end (unless called on it).
    void stop();
    // Called on the worker after each step has ended.
    void setStepEnded(std::function<void(std::size_t ended, std::size_t total)> stepEnded);

  private:
    std::vector<KESystemBuilderOperationRef> operations_;
    std::shared_ptr<KESystemBuilderSignal> signal_;
    std::function<void(std::size_t, std::size_t)> stepEnded_;
    std::thread worker_;
};
