// Test support for the system maker's controller and document: a recording content view, an environment whose main-queue turns, loads, watch, trash and dialogs the test drives by hand,
// and real composition documents with top-level component patches.

#pragma once

#include "Systems/KESystemMakerController.h"
#include "Systems/KESystemMakerDocument.h"

#include "Model/tests/KEModelTestSupport.h"
#include "PatchLibrary/tests/KEPatchLibraryDocuments.h"
#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"
#include "Systems/tests/KESystemMakerDocuments.h"

#include "Dispatch/file_write_source.h"
#include "Dispatch/main_queue.h"

#include <gtest/gtest.h>


#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesystemmakertest {

namespace fs = std::filesystem;

using kelibrarytest::TemporaryFolder;
using kelibrarytest::drainMainQueueUntil;

// What the controller told its view, in order.
class RecordingView final : public KESystemMakerContentSink {
  public:
    void setModel(const KESystemMakerModelRef& model) override { models.push_back(model); }
    void setRootRowModels(std::optional<std::vector<KESystemRowRef>> rows) override { rowLists.push_back(rows); }
    void setUpdatingComponentsFromMakerDocs(bool updating) override { updatingFlags.push_back(updating); }
    std::optional<std::string> editingIdentifier() const override { return editing; }
    void setEditingIdentifier(std::optional<std::string> identifier) override { editing = std::move(identifier); }
    QWidget* window() const override { return nullptr; }

    bool updating() const { return !updatingFlags.empty() && updatingFlags.back(); }
    // The rows shown now; none when the last list given was none.
    std::optional<std::vector<KESystemRowRef>> rows() const {
        return rowLists.empty() ? std::nullopt : rowLists.back();
    }

    std::vector<KESystemMakerModelRef> models;
    std::vector<std::optional<std::vector<KESystemRowRef>>> rowLists;
    std::vector<bool> updatingFlags;
    std::optional<std::string> editing;
};

// The controller's outside world, run by hand: main-queue turns, loads and the folder watch happen only
// when the test says so.
struct ManualEnvironment {
    struct Load {
        fs::path folder;
        KESystemMakerController::LoadCompletion completion;
    };

    std::deque<std::function<void()>> mainQueue;
    std::vector<Load> loads;
    std::function<void()> watchHandler;
    std::function<bool(std::string_view)> watchConcerns;
    std::vector<fs::path> watchedFolders;
    std::vector<fs::path> trashed;
    std::vector<fs::path> opened;
    std::vector<fs::path> newDocumentsFor;
    std::optional<fs::path> exportAnswer;
    std::vector<std::string> exportSuggestedNames;
    std::vector<KESystemMakerController::ExportRequest> exports;
    fs::path temporaryFolder;

    KESystemMakerController::Environment make() {
        KESystemMakerController::Environment environment;
        environment.postToMain = [this](std::function<void()> work) { mainQueue.push_back(std::move(work)); };
        environment.startLoad = [this](const fs::path& folder, KESystemMakerController::LoadCompletion completion) {
            loads.push_back({folder, std::move(completion)});
        };
        environment.watchFolder = [this](const fs::path& folder, std::function<bool(std::string_view)> concerns,
                                         std::function<void()> handler) -> std::unique_ptr<kelvo::dispatch::FileWriteSource> {
            watchedFolders.push_back(folder);
            watchConcerns = std::move(concerns);
            watchHandler = std::move(handler);
            return nullptr;
        };
        environment.moveToTrash = [this](const fs::path& document) { trashed.push_back(document); };
        environment.openDocument = [this](const fs::path& document) { opened.push_back(document); };
        environment.newMakerDocument = [this](const fs::path& maker) { newDocumentsFor.push_back(maker); };
        environment.exportDestination = [this](QWidget*, const std::string& name) {
            exportSuggestedNames.push_back(name);
            return exportAnswer;
        };
        environment.showExportSheet = [this](QWidget*, KESystemMakerController::ExportRequest request) {
            exports.push_back(std::move(request));
        };
        environment.temporaryFolder = temporaryFolder;
        return environment;
    }

    // Runs the work queued before this turn; work it queues waits for the next turn.
    void runMainTurn() {
        std::deque<std::function<void()>> turn;
        turn.swap(mainQueue);
        for (auto& work : turn) {
            work();
        }
    }
    // Completes load `index` with `result` (on the main queue, as the loader does).
    void completeLoad(std::size_t index, KESystemMakerLoadResult result) {
        ASSERT_LT(index, loads.size());
        loads[index].completion(std::move(result));
    }
};

// A maker document's loaded root: a root patch holding `subpatches`.
inline KEPatchAndValuesModelRef makerRoot(std::uint64_t identifier, KEPatchList subpatches) {
    return KEPatchAndValuesModel::modelWithPatch(
        kemodeltest::makePatch({.identifier = identifier, .name = "root", .subpatches = std::move(subpatches)}), {});
}

inline KEPatchModelRef componentPatch(std::uint64_t identifier, const std::string& name, const std::string& prototype) {
    return kemodeltest::makePatch({.identifier = identifier, .prototype = prototype, .name = name});
}

} // namespace kesystemmakertest
