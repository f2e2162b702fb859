// KESystemMakerDocument: one open system maker, the folder bundle ".lattix-system-maker" that lies beside
// the composition documents holding a system's components. It owns the undo manager and the maker
// controller (which owns the model), reads and writes its folder through the system formats, saves itself
// in place after every change (autosave in place), and assembles its window: the system window with the
// maker's content view, the publish toolbar and the controller in the responder chain.
//
// A maker that cannot be read (no readable "components.json") shows the error and then closes: opening it
// gives no document. A new untitled maker has the empty model and no folder until it is saved.
//
// Main thread only.

#pragma once

#include "Systems/KESystemFormats.h"
#include "Systems/KESystemMakerController.h"

#include "Document/KEDocument.h"
#include "Document/KEUndoManager.h"
#include "Outcome/KEError.h"
#include "Toolbin/notification_center.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class KEDocumentController;
class KESystemMakerToolbarController;
class KESystemWindow;
class KESystemWindowController;
class QWidget;

struct KESystemMakerDocumentOptions {
    KESystemMakerController::Environment controllerEnvironment = KESystemMakerController::Environment::standard();
    // Shows an error on `parent` (none: application-modal) and calls `dismissed` once the user has seen
    // it. Empty: a message box.
    std::function<void(QWidget* parent, const KEError& error, std::function<void()> dismissed)> showError;
    // Whether every change is saved to the folder at once.
    bool autosavesInPlace = true;
};

class KESystemMakerDocument final : public QObject {
    struct Passkey {};

  public:
    using Options = KESystemMakerDocumentOptions;

    // A new, untitled maker with the empty model.
    static std::unique_ptr<KESystemMakerDocument> makeUntitled(Options options = {});
    // Reads the maker folder at `url`. On failure the error is shown (failLoadWithError) and returned, and
    // no document is left.
    static KEResult<std::unique_ptr<KESystemMakerDocument>> open(const std::filesystem::path& url,
                                                                 Options options = {});

    KESystemMakerDocument(Passkey, Options options);
    ~KESystemMakerDocument() override;

    // The maker bundle; none until the maker is saved.
    const std::optional<std::filesystem::path>& fileURLPath() const { return fileURL_; }
    void setFileURL(std::filesystem::path url) { fileURL_ = std::move(url); }
    // The folder that holds the maker bundle, where its maker documents lie.
    std::optional<std::filesystem::path> systemMakerDocumentRootDirectory() const;
    // The file name without its extension; "Untitled" without a file.
    std::string displayName() const;

    const std::shared_ptr<KEUndoManager>& undoManager() const { return undoManager_; }
    // None when its cache folder could not be made: nothing of the window then works.
    KESystemMakerController* makerController() const { return makerController_.get(); }

    // Writes the controller's model as a maker folder to `url`. A save (or an autosave) makes the file the
    // document's own and clears its changes; a save-to leaves both as they were.
    KEResult<void> saveToURL(const std::filesystem::path& url, KESaveOperation operation);
    // Saves to its own file; an error without one.
    KEResult<void> save();
    bool hasUnsavedChanges() const;

    // Shows the error (on the window when there is one) and closes the document when it is dismissed.
    void failLoadWithError(const KEError& error);

    // The maker's window, made once: see the file comment.
    void makeWindowControllers();
    KESystemWindow* window() const;
    KESystemMakerToolbarController* toolbarController() const { return toolbarController_; }
    void showWindows();

    // From now on the document controller opens maker folders as maker documents in their windows, each
    // window keeping its document. `options` gives the options of each (none: the standard ones).
    static void registerDocumentType(KEDocumentController& controller, std::function<Options()> options = {});

    // The open (not closed) maker document of that folder, if any.
    static KESystemMakerDocument* openDocumentAtURL(const std::filesystem::path& url);

    // Ends the editing of a field and, for a maker that saves in place, saves what is not saved yet: what
    // closing the window, closing the document and quitting do first. True when nothing is left unsaved.
    bool saveBeforeClosing();

    // Saves what is left (saveBeforeClosing), stops the folder watch, drops the window and tells the close
    // handler once.
    void close();
    bool isClosed() const { return closed_; }
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void changed();
    void showError(const KEError& error, std::function<void()> dismissed);

    Options options_;
    std::optional<std::filesystem::path> fileURL_;
    std::shared_ptr<KEUndoManager> undoManager_;
    std::unique_ptr<KESystemMakerController> makerController_;
    std::vector<kelvo::toolbin::NotificationToken> undoTokens_;
    std::unique_ptr<KESystemWindowController> windowController_;
    QPointer<KESystemWindow> window_;
    QPointer<KESystemMakerToolbarController> toolbarController_;
    std::uint64_t savedMarker_ = 0;
    bool autosaveQueued_ = false;
    bool closed_ = false;
    std::function<void()> closeHandler_;
};
