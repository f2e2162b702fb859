// KEDocumentController: the application's open documents and their windows. It makes new documents, opens
// files (from the command line, the file dialog, the recent list and other launches), saves them (save, save
// as, save a copy, revert, autosave on a timer), keeps the recent documents list, and asks about unsaved
// changes before a window closes or the application quits. A file that is open already is not opened twice:
// its window comes to the front. Other kinds of documents kept in folders of their own extension open through
// the opener registered for that extension. Main thread only.
//
// The dialogs are replaceable, so that tests and scripted runs can answer them.

#pragma once

#include "Document/KEAutosaveRecord.h"
#include "Document/KEDocument.h"
#include "EditorSurface/KEFileDialogs.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEEditorWindow;
class QWidget;

enum class KEUnsavedChangesAnswer { Save, DontSave, Cancel };
// What to do with a document whose file someone else changed since it was read: replace their changes, or
// drop one's own and read the file again.
enum class KEFileChangedAnswer { SaveAnyway, Revert, Cancel };
// What to do with the autosave of a document an editor left unsaved when it ended: open it again, remove it,
// or (the dialog dismissed) leave it to be offered at the next start.
enum class KEAutosaveAnswer { Restore, Discard, Later };

class KEDocumentController final : public QObject {
  public:
    struct Dialogs {
        // Whether to save the document's changes before it closes.
        std::function<KEUnsavedChangesAnswer(KEEditorWindow& window)> unsavedChanges;
        // Where to save (for a save as, a copy or a document without a file); none: cancelled.
        std::function<std::optional<KESaveDestination>(KEEditorWindow& window, KESaveOperation operation)>
            saveDestination;
        // Which documents to open; empty: cancelled.
        std::function<std::vector<std::filesystem::path>(QWidget* parent)> openPaths;
        // Whether to drop the changes and go back to the saved file.
        std::function<bool(KEEditorWindow& window)> confirmRevert;
        // Whether to save over a file changed on disk since the document read it.
        std::function<KEFileChangedAnswer(KEEditorWindow& window)> fileChangedOnDisk;
        // Whether to restore an autosave a crashed (or killed) editor left.
        std::function<KEAutosaveAnswer(const KEAutosaveRecord& autosave)> restoreAutosave;
        // Whether to follow the files outside the document that its live resources link to (they are read
        // into the document when they change); not asked, they stay unfollowed and are not saved.
        std::function<bool(KEEditorWindow& window, const std::vector<KEResourceManager::HeldLink>& links)>
            followLinkedFiles;
        // Tells the user what failed.
        std::function<void(QWidget* parent, const QString& title, const KEError& error)> showError;
    };

    explicit KEDocumentController(KEDocument::Options documentOptions = {}, QObject* parent = nullptr);
    ~KEDocumentController() override;

    // The dialogs of this controller; an empty function keeps the standard dialog.
    void setDialogs(Dialogs dialogs);

    // ======== Documents and windows

    // A new untitled composition in a window.
    KEEditorWindow* newDocument();
    // A new composition on `device` (none: the controller's initial device).
    KEEditorWindow* newDocumentWithDevice(KEDeviceDescriptionRef device);
    // Opens the file in a window, or brings its window forward when it is open already. The window shows at
    // once and its editor becomes ready when the composition has loaded (`loaded`, optional, is told then,
    // with the load's outcome). A file that cannot be read fails here and opens no window. A package document
    // of a registered extension opens through its opener instead: the result and `loaded` then get no editor
    // window.
    KEResult<KEEditorWindow*> openDocument(const std::filesystem::path& path,
                                           std::function<void(KEEditorWindow*, KEResult<void>)> loaded = {});
    // Offers each autosave that editors which ended without saving left (restore or discard): a restored one
    // opens in a window, as its document, with the autosave's changes unsaved; a termination ends the
    // offers, keeping those not answered. The windows it opened.
    std::vector<KEEditorWindow*> offerAutosavedDocuments();
    // Shows the open dialog and opens what the user chose, telling the user what failed.
    void openWithDialog(QWidget* parent);
    // `loaded` (optional) is told of each window's load as openDocument tells it.
    void openPathsReportingErrors(const std::vector<std::filesystem::path>& paths, QWidget* parent,
                                  std::function<void(KEEditorWindow*, KEResult<void>)> loaded = {});

    std::vector<KEEditorWindow*> windows() const;
    KEEditorWindow* windowForDocument(const KEDocument& document) const;

    // ======== Package documents other than compositions

    // Reads the folder, makes the document's window and shows it. The window is top-level and deletes itself
    // (and its document) when it closes; an error when the folder cannot be opened.
    using PackageDocumentOpener = std::function<KEResult<QWidget*>(const std::filesystem::path& path)>;
    // From now on a path whose name ends in "." + `extension` opens through `opener`, whichever way it is
    // opened (`openDocument`, the open dialog, the recent list). A later registration of the same extension
    // replaces the earlier one.
    void registerPackageDocumentType(const std::string& extension, PackageDocumentOpener opener);
    // The registered extensions (without the dot), in the order of registration.
    std::vector<std::string> packageDocumentExtensions() const;
    bool isPackageDocumentPath(const std::filesystem::path& path) const;
    // Opens a path of a registered extension, or brings the window of that folder forward when it is open.
    KEResult<QWidget*> openPackageDocument(const std::filesystem::path& path);
    std::vector<QWidget*> packageDocumentWindows() const;

    // ======== Saving (the window's document)

    // Saves to the document's file, or asks where when it has none. A file changed on disk since it was read
    // is saved over only when the user says so (or the document reverts to it). `done` (optional) gets the
    // outcome; a cancelled dialog (and a revert instead) is a failure with an empty message.
    void saveDocument(KEEditorWindow& window, KEDocument::Completion done = {});
    void saveDocumentAs(KEEditorWindow& window, KESaveOperation operation, KEDocument::Completion done = {});
    void revertDocument(KEEditorWindow& window);
    // A new untitled composition holding what the window's document holds now, named "<name> copy", in a
    // window of its own. `opened` (optional) gets the new window once it is loaded, or null.
    void duplicateDocument(KEEditorWindow& window, std::function<void(KEEditorWindow*)> opened = {});
    // Autosaves every document with unsaved changes.
    void autosaveAll();

    // ======== Closing

    // Asks about unsaved changes when there are any, and closes the window and its document unless the user
    // cancels or the save fails. True when the window closed.
    bool closeWindow(KEEditorWindow& window);
    // Closes every window the same way; false (and the rest stay open) as soon as one stays open.
    bool closeAll();

    // The window's close button: the answer is whether it may close.
    bool windowShouldClose(KEEditorWindow& window);

    // ======== Quitting

    // Closes every window as closeAll() does and ends the program, unless a window stays open. The quit
    // shortcut does this from a sheet too: the sheet (a window-modal dialog on one of the windows, which
    // blocks the window's menus) is closed as if cancelled first.
    void quit();
    // The quit shortcut: the platform's, else Ctrl+Q (a platform theme without one leaves it empty).
    static QKeySequence quitShortcut();
    // A quit that keeps unsaved work without asking (the system or the session ends the program): dialogs
    // up are dismissed, each changed document is autosaved, and every document closes keeping its autosave
    // for the next start to offer; then the program ends. Runs once the event loop is back at its top.
    void terminate();
    // Whether a termination has begun, and whether it has ended (the windows closed, the quit handler
    // called): one that comes while the program starts (its autosave offer up) ends the start too.
    bool isTerminating() const { return terminating_; }
    bool hasTerminated() const { return terminated_; }
    // What ends the program; QApplication::quit unless replaced (tests).
    void setQuitHandler(std::function<void()> handler);
    // Told when the user closed the last document window (not on quitting), before the program would end
    // for having no window left: a window it shows keeps the program running.
    void setLastWindowClosedHandler(std::function<void()> handler);

    // ======== Recent documents

    void clearRecentDocuments();
    void updateRecentMenus();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    KEResult<void> saveAndWait(KEEditorWindow& window);
    // What a window whose document loads does when the load ends: shows the editor, or the error and closes.
    // `name` is the document's name in the title of a refusal.
    std::function<void(KEResult<void>)>
    loadCompletion(KEEditorWindow& window, QString name,
                   std::function<void(KEEditorWindow*, KEResult<void>)> loaded);
    void revertWithoutAsking(KEEditorWindow& window);
    void finishTerminating();
    void closeDocumentOf(KEEditorWindow& window);
    // Takes a new window among the open ones: an untitled document gets the lowest number no other untitled
    // document shows, and the window steps down from the front window instead of covering it.
    void addWindow(KEEditorWindow* window);
    // The composition usage event `name`, with the document's analytics information.
    void trackDocumentEvent(KEEditorWindow& window, const char* name);
    void reportError(QWidget* parent, const QString& title, const KEError& error);

    KEDocument::Options documentOptions_;
    Dialogs dialogs_;
    std::function<void()> quitHandler_;
    std::function<void()> lastWindowClosedHandler_;
    bool quitting_ = false;
    bool terminating_ = false;
    bool terminated_ = false;
    std::filesystem::file_time_type startedAt_;
    std::vector<QPointer<KEEditorWindow>> windows_;
    QTimer autosaveTimer_;
    struct PackageType {
        std::string extension;
        PackageDocumentOpener opener;
    };
    std::vector<PackageType> packageTypes_;
    struct PackageWindow {
        std::filesystem::path path;
        QPointer<QWidget> window;
    };
    std::vector<PackageWindow> packageWindows_;
};
