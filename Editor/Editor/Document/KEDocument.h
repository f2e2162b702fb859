// KEDocument: one open composition. It owns everything that lives exactly as long as the document: a private
// folder (made 0700 with mkdtemp, holding the resource cache and the unpacked copy of an archive, removed at
// close), the undo manager, the engine bridge with the document's own engine, and the model controller that
// holds the live model. It reads documents through the document containers and hands their members to the
// model controller, and writes them back the same way.
//
// Reading a package hands the engine the package's own resource files by path; an archive is first unpacked
// into the private folder. A bare composition folder (a "graph" file and a "resources" folder, as the
// examples are) is read like a package but stays untitled: saving it asks for a new place, so the folder is
// never rewritten in place.
//
// Saving asks the engine for the serialized members (the bridge bounds the wait), then writes on the
// document's own write queue: the container builds the new document beside the destination and exchanges
// it into place last, so a failed save leaves the previous file as it was. Edits made while a save runs
// stay unsaved changes. The dirty state compares the undo manager's state marker with the one of the last
// save, plus changes that do not undo (information, live resources).
//
// Main thread only, except where noted. Held through std::shared_ptr (the resource manager holds it weakly).

#pragma once

#include "Document/KEAutosaveRecord.h"
#include "Document/KEUndoManager.h"
#include "EngineBridge/KEEngineBridge.h"
#include "Resources/KEResourceDocument.h"
#include "Resources/KEResourceManager.h"

#include "Docstore/KDocumentInfoModel.h"
#include "Docstore/private_folder.h"
#include "Outcome/KEError.h"
#include "Toolbin/notification_center.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::dispatch {
class SerialQueue;
}

class KEModelController;

enum class KESaveOperation {
    Save,   // to the document's own file
    SaveAs, // to a new file, which becomes the document's
    SaveTo, // a copy; the document keeps its file and its changes
    Autosave,
};

// The device a document starts with until the device library chooses one: a 375 x 667 point screen at
// scale 2, as the headless runner's default.
KEDeviceDescriptionRef KEDefaultDevice();

class KEDocument final : public KEResourceDocument, public std::enable_shared_from_this<KEDocument> {
    struct Passkey {};

  public:
    using Completion = std::function<void(KEResult<void>)>;

    struct Options {
        KEDeviceDescriptionRef initialDevice; // none: KEDefaultDevice()
        // The devices the editor knows, where an opened composition's selected device is looked up; none
        // knows no devices, and such a composition keeps the initial device.
        KEDeviceList devices;
        // How long a request to the engine (the serialization of a save among them) may wait for its answer.
        std::chrono::milliseconds engineTimeout{30000};
        // How long a whole save may take before it is reported as failed. A save whose serialization comes
        // later writes nothing; one already writing finishes its write.
        std::chrono::milliseconds saveTimeout{120000};
        // Where the private folder is made; empty: the system's temporary folder.
        std::filesystem::path temporaryFolder;
        // Where autosaves go; empty: no autosave.
        std::filesystem::path autosaveFolder;
    };

    // A new untitled document with the empty composition. Fails when the private folder or the engine
    // cannot be made.
    static KEResult<std::shared_ptr<KEDocument>> create(Options options);
    static KEResult<std::shared_ptr<KEDocument>> create() { return create(Options{}); }
    KEDocument(Passkey, Options options);
    ~KEDocument() override;
    KEDocument(const KEDocument&) = delete;
    KEDocument& operator=(const KEDocument&) = delete;

    // The document type of a path: by its extension, or a bare composition folder (one that holds "graph")
    // as a package; none for anything else.
    static std::optional<std::string> documentTypeForPath(const std::filesystem::path& path);
    // The file name extension of a document type ("lattix", "kelvo", "canvas-kelvo").
    static std::string extensionForType(const std::string& type);

    // Reads the document at `path`: the container is opened (and an archive unpacked) now, and an error
    // there is returned; the composition then loads in the engine and `completion` runs on the main queue
    // with the engine's answer (not at all once the document is gone). Only once, on a new document.
    KEResult<void> read(const std::filesystem::path& path, Completion completion);
    // Reads the file again, dropping every change and the undo history (and the autosave of them).
    KEResult<void> revert(Completion completion);
    // Reads the autosave an editor that ended without saving left (KEFindLeftAutosaves), as read() reads a
    // file: the document then stands for the file the autosave was made of (or is untitled, as that
    // document was) and holds the autosave's changes unsaved. The autosave stays until the document is
    // saved or its changes are discarded; one that cannot be loaded stays to be offered again. Only once,
    // on a new document.
    KEResult<void> restoreAutosave(KEAutosaveRecord record, Completion completion);

    // Saves as `type` to `path`; `completion` runs on the main queue. A save asked for while an autosave
    // runs waits for it and then runs; one asked for while any other save runs (or a save waits) fails at
    // once.
    void save(const std::filesystem::path& path, const std::string& type, KESaveOperation operation,
              Completion completion);
    // Writes the unsaved changes into the autosave folder, when there are any not yet autosaved, beside the
    // record that says whose they are; removes the autosave of a document that has none left (undone).
    void autosave(Completion completion);
    // Why the last autosave failed (a full disk, a folder that cannot be written), while the document has
    // changes that no autosave or save has kept since; the state handler is told when it comes and goes.
    const std::optional<KEError>& autosaveFailure() const { return autosaveFailure_; }
    // Writes a copy as an archive named after the document into the private folder (where it goes with the
    // document) for sharing; `completion` gets its path. The document keeps its own file and type.
    void zipDocument(std::function<void(KEResult<std::filesystem::path>)> completion);
    bool isSaving() const { return saving_; }
    // Runs the main queue until no save is running or `timeout` passes; false when one still runs.
    bool waitForSave(std::chrono::milliseconds timeout);

    // Tears the document down: the engine ends, the private folder and the autosave are removed.
    void close();
    // The same, but an autosave of unsaved changes stays, to be offered at the next start.
    void closeKeepingAutosave();
    bool isClosed() const { return closed_; }

    // ======== State

    std::optional<std::filesystem::path> fileURLPath() const;
    const std::string& fileType() const { return fileType_; }
    // The file name without its extension; "Untitled" without a file (a bare folder gives its name), with
    // its untitled number from 2 on ("Untitled 2").
    std::string displayName() const;
    // Neither a file nor a bare folder's name: the document is named by its untitled number.
    bool isUntitled() const;
    // Tells untitled documents open at the same time apart; 1 (the first) shows no number.
    int untitledNumber() const { return untitledNumber_; }
    void setUntitledNumber(int number) { untitledNumber_ = number; }
    bool isEmptyDocument() const { return emptyDocument_; }
    bool isCanvasDocument() const { return fileType_ == "com.orvanta.kelvo.canvas-composition"; }
    bool isLoaded() const { return loaded_; }
    bool hasUnsavedChanges() const;
    // Whether the document's file changed on disk (its modification time or size) since the document read or
    // last wrote it, so that saving would overwrite someone else's changes. False without a file, or once
    // the file is gone.
    bool fileChangedOnDisk() const;
    // The package that was read last (an archive's unpacked copy); the files saving takes resources from.
    const std::optional<std::filesystem::path>& readBundleFileURL() const { return readBundleFileURL_; }
    std::optional<std::filesystem::path> packageURL() const;
    const std::filesystem::path& privateFolder() const { return privateFolder_; }

    // The name of a document's private folder: this prefix and six letters or digits.
    static constexpr const char* kPrivateFolderPrefix = "lattix-loft-document-";
    // Removes the private folders that editors killed before they could close their documents left in
    // `temporaryFolder` (empty: the system's): those made before `startedAt` that no living document
    // holds. Returns the paths removed.
    static std::vector<std::string> removeStalePrivateFolders(const std::filesystem::path& temporaryFolder,
                                                              std::filesystem::file_time_type startedAt);
    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
    std::optional<std::filesystem::path> autosaveURL() const;
    // The system maker the document belongs to: the one it links to, else the first one (by name) in the
    // folder that holds the document, which is then kept; none for an untitled document or a folder without
    // one (looked for again on the next call).
    std::optional<std::filesystem::path> systemMakerURL();
    void setSystemMakerURL(std::optional<std::filesystem::path> url);
    bool isPartOfSystemMaker() { return systemMakerURL().has_value(); }
    // The identifier of the system whose maker the document belongs to, on the main queue: none at once for
    // a document of no maker, the remembered one at once, else asked of the maker (opened without showing
    // it) through the installed lookup, and remembered when it is not empty.
    using SystemIdentifierCompletion = std::function<void(std::optional<std::string>)>;
    void systemMakerIdentifier(SystemIdentifierCompletion completion);
    // The program's way to read a maker's system identifier (answering on the main queue); without one no
    // document finds an identifier.
    using SystemMakerIdentifierLookup =
        std::function<void(const std::filesystem::path& maker, SystemIdentifierCompletion completion)>;
    static void setSystemMakerIdentifierLookup(SystemMakerIdentifierLookup lookup);
    // The device the document starts with; a different one is handed to the model controller.
    const KEDeviceDescriptionRef& initialDevice() const { return initialDevice_; }
    void setInitialDevice(KEDeviceDescriptionRef device);

    const KDocumentInfoModelRef& infoModel() const { return infoModel_; }
    // A different object marks the document changed.
    void setInfoModel(KDocumentInfoModelRef info);

    // The types a save may write, the preferred first: a canvas document only its own; any other the archive
    // and the package.
    std::vector<std::string> writableTypes() const;
    std::string autosavingFileType() const;

    const std::shared_ptr<KEUndoManager>& undoManager() const { return undoManager_; }
    const std::shared_ptr<KEEngineBridge>& engineBridge() const { return engineBridge_; }
    const std::shared_ptr<KEModelController>& modelController() const { return modelController_; }

    // Told after every change of the dirty state, the file or the name (main thread).
    void setStateHandler(std::function<void()> handler) { stateHandler_ = std::move(handler); }
    // Told the resource errors (main thread); without a handler they are logged.
    void setErrorHandler(std::function<void(const KEError&)> handler) { errorHandler_ = std::move(handler); }

    // Live links that came with the document (or a paste) are not followed until the user agrees; a save
    // stores nothing of a link that is not followed. The links held (main thread).
    std::vector<KEResourceManager::HeldLink> linksAwaitingConsent() const;
    // The user agreed: the held links are followed from now on.
    void followLinksAwaitingConsent();

    // ======== KEResourceDocument (any thread)

    std::optional<std::string> fileURL() const override;
    void resourcesDidChange() override;
    void reportResourceError(const KEError& error) override;

  private:
    KEResult<void> makeFolders();
    // Opens the container at `path`; an archive, or any document when `copy` is set, is unpacked or copied
    // into the private folder first.
    KEResult<void> readContainer(const std::filesystem::path& path, const std::string& type,
                                 bool copy = false);
    // Loads the members the last readContainer gathered.
    void startLoad(const std::string& type, Completion completion);
    void finishSave(const KEResult<void>& result, const std::filesystem::path& path, const std::string& type,
                    KESaveOperation operation, std::uint64_t marker, std::uint64_t otherChanges);
    void stateChanged();
    void removeAutosave();
    // An autosave failed: it is told, and a record that stands for no autosave goes.
    void autosaveFailed(const KEError& error);
    void setAutosaveFailure(std::optional<KEError> failure);

    Options options_;
    std::filesystem::path privateFolder_;
    kelvo::docstore::LockedFolder
        privateFolderLock_; // held while the document lives (see kPrivateFolderPrefix)
    std::filesystem::path cacheDirectory_;
    std::shared_ptr<KEUndoManager> undoManager_;
    std::shared_ptr<KEEngineBridge> engineBridge_;
    std::shared_ptr<KEModelController> modelController_;
    std::shared_ptr<kelvo::dispatch::SerialQueue> writeQueue_;
    std::vector<kelvo::toolbin::NotificationToken> undoTokens_;

    mutable std::mutex fileMutex_; // fileURL_ is read by the resource manager's threads
    std::optional<std::filesystem::path> fileURL_;
    std::string fileType_;
    std::string bareFolderName_;
    int untitledNumber_ = 1;
    std::optional<std::filesystem::path> readBundleFileURL_;
    std::optional<std::filesystem::path> systemMakerURL_;
    std::string systemMakerIdentifier_;
    std::optional<std::vector<std::uint8_t>> systemLinkData_;
    KDocumentInfoModelRef infoModel_;
    KEDeviceDescriptionRef initialDevice_;
    KESerializedMembers pendingMembers_;
    std::string autosaveName_;

    bool emptyDocument_ = true;
    bool loaded_ = false;
    bool saving_ = false;
    KESaveOperation savingOperation_ = KESaveOperation::Save;
    std::function<void()> waitingSave_; // asked for while an autosave ran; runs once it has ended
    bool closed_ = false;
    std::uint64_t unpackCount_ = 0;
    std::uint64_t savedMarker_ = 0;
    // Changes that the undo manager does not record; those up to savedOtherChanges_ are saved.
    std::uint64_t otherChanges_ = 0;
    std::uint64_t savedOtherChanges_ = 0;
    std::uint64_t autosavedMarker_ = 0;
    std::uint64_t autosavedOtherChanges_ = 0;
    bool hasAutosave_ = false;
    std::filesystem::path autosavedPath_; // where the last autosave went (the type decides the extension)
    KEAutosaveRecord autosaveRecord_;     // held from the first autosave
    bool restoring_ = false;              // loading an autosave, whose changes stay unsaved
    bool keepAutosave_ = false;
    std::optional<KEError> autosaveFailure_;
    std::optional<KEFileStamp> fileStamp_; // the file as read or last written

    std::function<void()> stateHandler_;
    std::function<void(const KEError&)> errorHandler_;
};
