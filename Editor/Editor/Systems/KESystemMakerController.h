// KESystemMakerController: the controller behind the window of one open system maker. It owns the maker's
// model and registers its changes with the document's undo manager; it lists the composition documents
// lying beside the maker bundle (the maker documents), watches that folder, loads them in the background
// with the patch loader, and derives from their top-level patches the maker's component entries and the
// rows of its list. It carries out every message of the maker's content view and starts the export.
//
// Loading is a small state machine: idle, loading, or loading with a reload pending. A scan always makes a
// new document list (so a rescan reloads changed documents); a load starts when the model's list is not
// the one last applied. A scan during a load only marks a reload pending: when the running load completes
// its results are dropped and one new load starts, however many scans came in between. The results of a
// load are applied one main-queue turn after its completion.
//
// What the controller reaches outside itself (the main queue, the loader, the folder watch, the trash,
// dialogs and the export sheet) goes through its Environment, so tests drive every step by hand.
//
// Main thread only.

#pragma once

#include "Systems/KESystemMakerComponentResponder.h"
#include "SystemModels/KESystemMakerModel.h"
#include "Systems/KESystemMakerToolbarController.h"
#include "SystemModels/KESystemRow.h"

#include "Document/KEUndoManager.h"
#include "Model/KEPatchAndValuesModel.h"

#include "Quiltwork/responder.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::dispatch {
class FileWriteSource;
}

class KESystemMakerDocument;
class QWidget;

// What the controller tells the maker's content view. The document adapts the real view to it; tests
// record it.
class KESystemMakerContentSink {
  public:
    virtual ~KESystemMakerContentSink();
    virtual void setModel(const KESystemMakerModelRef& model) = 0;
    // None while a load starts.
    virtual void setRootRowModels(std::optional<std::vector<KESystemRowRef>> rows) = 0;
    virtual void setUpdatingComponentsFromMakerDocs(bool updating) = 0;
    virtual std::optional<std::string> editingIdentifier() const = 0;
    virtual void setEditingIdentifier(std::optional<std::string> identifier) = 0;
    // The maker window: parent of the panels and sheets.
    virtual QWidget* window() const = 0;
};

// The loaded root patches of the maker documents, in the loader's order, with the document of each.
struct KESystemMakerLoadResult {
    std::vector<KEPatchAndValuesModelRef> models;
    std::map<KEPatchAndValuesModelRef, std::filesystem::path> documentsByModel;
};

class KESystemMakerController final : public QObject,
                                      public kelvo::quiltwork::QWResponder,
                                      public KESystemMakerComponentResponder,
                                      public KESystemMakerToolbarTarget {
  public:
    using LoadCompletion = std::function<void(KESystemMakerLoadResult)>;
    using RootPatchesByDocumentURL = std::map<std::filesystem::path, KEPatchAndValuesModelRef>;

    struct ExportRequest {
        KESystemMakerModelRef model;
        std::filesystem::path cacheDirectory;
        RootPatchesByDocumentURL rootPatchesByDocumentURL;
        std::filesystem::path destination;
    };

    struct Environment {
        // Runs work on the main queue at a later turn.
        std::function<void(std::function<void()>)> postToMain;
        // Loads every composition document in `folder` and below it in the background; the completion runs
        // once, on the main queue.
        std::function<void(const std::filesystem::path& folder, LoadCompletion completion)> startLoad;
        // Watches `folder` for entries added, removed or renamed whose names `concerns` accepts; the
        // handler runs on the main queue. Null when the folder cannot be watched.
        std::function<std::unique_ptr<kelvo::dispatch::FileWriteSource>(
            const std::filesystem::path& folder, std::function<bool(std::string_view name)> concerns,
            std::function<void()> handler)>
            watchFolder;
        // Moves a maker document to the desktop's trash; failures are ignored.
        std::function<void(const std::filesystem::path& document)> moveToTrash;
        // Opens a maker document the way the desktop opens files.
        std::function<void(const std::filesystem::path& document)> openDocument;
        // A new untitled composition that belongs to the maker at `makerURL` (empty for a maker not saved
        // yet), shown in its window; saving it beside the maker makes it a maker document.
        std::function<void(const std::filesystem::path& makerURL)> newMakerDocument;
        // Asks where to export the system; none when the user cancels. The answer ends in ".lattix-system".
        std::function<std::optional<std::filesystem::path>(QWidget* parent, const std::string& suggestedName)>
            exportDestination;
        // Shows the export sheet on `parent` and builds the system into the destination.
        std::function<void(QWidget* parent, ExportRequest request)> showExportSheet;
        // Where the cache folder is made; empty: the system's temporary folder.
        std::filesystem::path temporaryFolder;

        // The real main queue, patch loader, inotify watch, trash, desktop, dialogs and export sheet; the
        // application's hook (Hooks::install) makes the new maker documents.
        static Environment standard();
    };

    // What the application adds to the standard environment: the document controller's new composition.
    struct Hooks {
        std::function<void(const std::filesystem::path& makerURL)> newMakerDocument;
        static void install(Hooks hooks);
        static const Hooks& installed();
    };

    // Keeps the undo manager and the document (which outlives the controller) and makes the cache folder.
    // Null when the cache folder cannot be made.
    static std::unique_ptr<KESystemMakerController> create(std::shared_ptr<KEUndoManager> undoManager,
                                                           KESystemMakerDocument* document,
                                                           Environment environment = Environment::standard());
    ~KESystemMakerController() override;

    // Called once the window exists: the first scan and load, then the folder watch.
    void readyForInteraction();

    void setModel(KESystemMakerModelRef model) { setModel(std::move(model), true); }
    void setModel(KESystemMakerModelRef model, bool registerUndo);
    const KESystemMakerModelRef& model() const { return model_; }

    // Lists the maker documents again and loads them.
    void invalidateLoadedMakerDocsAndComponents();
    // Starts a load when the model's document list is not the one last loaded.
    void loadMakerDocsAndUpdateRowModelsIfRequired();

    KESystemMakerComponentModelRef existingComponentModelWithIdentifier(std::uint64_t identifier,
                                                                        const std::string& name,
                                                                        const std::filesystem::path& makerDocURL) const;

    const std::vector<KESystemRowRef>& rowModels() const { return rowModels_; }
    void setRowModels(std::vector<KESystemRowRef> rows);
    const std::set<std::filesystem::path>& collapsedSystemMakerURLs() const { return collapsedSystemMakerURLs_; }
    void setCollapsedSystemMakerURLs(std::set<std::filesystem::path> urls);
    // Hands the rows of the expanded documents to the view.
    void filterRowModelsWithVisibleURLs();
    // The rows last handed to the view.
    const std::vector<KESystemRowRef>& visibleRowModels() const { return visibleRowModels_; }

    // The publish button (the sender is ignored): asks for a destination, then shows the export sheet.
    void buildClicked(QObject* sender) override;

    KESystemMakerContentSink* contentView() const { return contentView_.get(); }
    void setContentView(std::unique_ptr<KESystemMakerContentSink> contentView);
    // The responder after the controller (the content view's superview).
    void setNextResponder(QObject* next) { nextResponder_ = next; }

    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
    const RootPatchesByDocumentURL& rootDocumentPatchesByDocumentURL() const { return rootPatchesByDocumentURL_; }
    bool isLoading() const { return loading_; }
    bool isLoadPending() const { return pendingLoad_; }
    // Whether the rows show the loaded documents of the current list: nothing loading, pending or withdrawn.
    bool hasLoadedDocumentList() const {
        return !loading_ && !pendingLoad_ && !rowsWithdrawn_ && currentlyLoadedListToken_ == documentListToken_;
    }
    bool isWatchingFolder() const { return folderTrackerSource_ != nullptr; }

    // Stops the folder watch (the document closes).
    void stopWatchingFolder();

    // Whether a change of the entry `name` of the maker folder can change the maker documents: not the
    // maker bundle `makerName` itself, nor the temporary siblings its saves write beside it.
    static bool folderEntryConcernsMakerDocuments(std::string_view name, std::string_view makerName);

    // Ends the editing of the field being typed into: what was typed stays in the model, and the field's
    // undo group closes, so that the change counts as one to save.
    void endEditing();

    // ======== KESystemMakerComponentResponder

    void systemMakerDidBeginEditingValueWithIdentifier(const std::string& identifier) override;
    void systemMakerDidUpdateName(const std::string& name) override;
    void systemMakerDidUpdateSystem(const std::string& system) override;
    void systemMakerDidUpdateAuthor(const std::string& author) override;
    void systemMakerDidUpdateDescription(const std::string& description) override;
    void systemMakerDidUpdateVersion(const std::string& version) override;
    void systemMakerDidUpdateIcon(const KEImageRef& image, const std::string& scaleName) override;
    void systemMakerDidToggleExpansionOfMakerWithURL(const std::filesystem::path& url) override;
    void systemMakerDidToggleExportOfComponentWithIdentifier(std::uint64_t identifier) override;
    void systemMakerDidAddComponentMakerDocument() override;
    void systemMakerDidRemoveComponentMakerDocumentAtIndex(std::uint64_t index) override;
    void systemMakerDidRequestToEditMakerDocumentWithURL(const std::filesystem::path& url) override;
    void systemMakerDidEndEditingValueWithIdentifier(const std::string& identifier) override;

    // ======== QWResponder

    kelvo::quiltwork::QWResponderRef nextResponder() const override;

  private:
    struct Passkey {};

  public:
    KESystemMakerController(Passkey, std::shared_ptr<KEUndoManager> undoManager, KESystemMakerDocument* document,
                            Environment environment, std::filesystem::path cacheDirectory);

  private:
    KESystemInfoModelRef currentInfo() const;
    // The model with `info` in place of its information, registered for undo.
    void updateInfo(const KESystemInfoModelRef& info);
    // Replaces the model; `listToken` names its document list (see documentListToken_).
    void replaceModel(KESystemMakerModelRef model, bool registerUndo, std::uint64_t listToken);
    std::uint64_t knownListToken(const KESystemMakerModelRef& model) const;
    void loadCompleted(KESystemMakerLoadResult result);
    void applyLoad(std::vector<KESystemMakerComponentModelRef> components, std::vector<KESystemRowRef> rows,
                   RootPatchesByDocumentURL roots);
    std::optional<std::filesystem::path> makerFolder() const;

    std::shared_ptr<KEUndoManager> undoManager_;
    KESystemMakerDocument* document_;
    Environment environment_;
    std::filesystem::path cacheDirectory_;
    std::unique_ptr<KESystemMakerContentSink> contentView_;
    QPointer<QObject> nextResponder_;

    KESystemMakerModelRef model_;
    // The document list of a maker model is compared by identity: every scan makes a new list, and changes
    // of the information or the components keep it. A token stands for that identity: each scan draws a
    // new one, models derived from the current one keep its token, and a model seen before (one an undo
    // brings back) gets its own again. 0 is the list of a model given from outside before any scan.
    std::uint64_t documentListToken_ = 0;
    std::uint64_t lastListToken_ = 0;
    std::vector<std::pair<std::weak_ptr<const KESystemMakerModel>, std::uint64_t>> listTokensByModel_;
    // The token of the list whose load was applied last; none before the first.
    std::optional<std::uint64_t> currentlyLoadedListToken_;

    bool loading_ = false;
    bool pendingLoad_ = false;
    // The view's rows were taken away for a load that has not been applied yet.
    bool rowsWithdrawn_ = false;
    RootPatchesByDocumentURL rootPatchesByDocumentURL_;
    std::vector<KESystemRowRef> rowModels_;
    std::vector<KESystemRowRef> visibleRowModels_;
    std::set<std::filesystem::path> collapsedSystemMakerURLs_;
    std::unique_ptr<kelvo::dispatch::FileWriteSource> folderTrackerSource_;
    // Whether this controller opened the undo group of the field being edited.
    bool editingGroupOpen_ = false;
    // Queued work holds it weakly: nothing runs once the controller is gone.
    std::shared_ptr<KESystemMakerController*> self_;
};
