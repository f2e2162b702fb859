// KESystemBuilder: packages a system maker into a system bundle ("<name>.lattix-system").
//
// The bundle is assembled step by step in a private temporary folder beside the destination (mode 0700,
// on the destination's file system): "info.json", the icons, then one library patch document per exported
// component, each exported from a copy of its maker document whose identifiers are all renewed, through
// an engine of the step's own and the patch exporter. Only when every step has run does the finished
// folder take the destination's name: the old bundle is first renamed to "systembackup" inside the
// temporary folder and comes back should the new one not move into place, so a build that fails or is
// cancelled leaves the old bundle as it was. The temporary folder goes with the build's end, or with the
// builder after a cancel; only when the old bundle could not be put back is it kept, holding it.
//
// One build per builder. Reports and the completion come on the main thread (the one exception: a
// temporary folder that cannot be made is reported at once on the thread that started the build). A
// report at the error level ends the build: the queue is cancelled on the reporting thread, then the
// completion gets an error of KESystemBuilderErrorDomain, code 0, with the report's text. After
// cancelExport no completion comes; reports of a step already under way may still arrive.

#pragma once

#include "Systems/KESystemBuilderOperation.h"
#include "SystemModels/KESystemMakerModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Outcome/KEError.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

using KESystemBuilderRootPatches = std::map<std::filesystem::path, KEPatchAndValuesModelRef>;

class KESystemBuilder final : public KESystemBuilderOperationDelegate,
                              public std::enable_shared_from_this<KESystemBuilder> {
    struct Passkey {};

  public:
    using Progress = std::function<void(double fraction)>;
    using Information = std::function<void(const std::string& message, KESystemBuilderLogLevel level)>;
    using Completion = std::function<void(std::optional<KEError> error)>;

    // `rootPatchesByDocumentURL`: each maker document's loaded root (patch, port values, resources), as the
    // maker's controller loaded them.
    static std::shared_ptr<KESystemBuilder>
    initWithSystemMaker(KESystemMakerModelRef model, std::filesystem::path cacheDirectory,
                        KESystemBuilderRootPatches rootPatchesByDocumentURL);
    KESystemBuilder(Passkey, KESystemMakerModelRef model, std::filesystem::path cacheDirectory,
                    KESystemBuilderRootPatches rootPatchesByDocumentURL);
    ~KESystemBuilder() override;

    // Starts the build and returns at once. `destination` may or may not exist. `progress` (optional) hears
    // the fraction of steps done after each step; `information` (optional) every report; `completion`
    // (required) the end: nothing on success, else the first error. Once per builder.
    void packageSystemAndWriteToURL(const std::filesystem::path& destination, Progress progress,
                                    Information information, Completion completion);
    // Cancels every step not yet finished; the completion will not come.
    void cancelExport();

    void reportInformation(const std::string& message, KESystemBuilderLogLevel level) override;

    const KESystemMakerModelRef& model() const { return model_; }
    // The folder the bundle is assembled in (empty before the build starts).
    const std::filesystem::path& temporaryFolder() const { return temporaryFolder_; }

  private:
    // Shared with the work queued on the main queue, so that late reports find their callbacks.
    struct Callbacks;

    // Puts `builtFolder` in the place of `destination` (moved there when nothing is there yet); the old
    // item waits as "systembackup" beside `builtFolder` and is back in place after a failure. Any thread.
    static KEResult<void> replaceItem(const std::filesystem::path& destination,
                                      const std::filesystem::path& builtFolder);

    const KESystemMakerModelRef model_;
    const std::filesystem::path cacheDirectory_;
    const KESystemBuilderRootPatches patchLookup_;
    std::shared_ptr<Callbacks> callbacks_;
    // The private folder that holds the bundle while it is built (and the old one while they swap).
    std::filesystem::path temporaryFolder_;
    KESystemBuilderOperationQueue exportQueue_;
};
