// KEAppDelegate: the application shell. It runs the launch in its fixed order, owns the windows that belong
// to the application rather than to a document (preferences, welcome, About, licences, documentation),
// answers the application's URL schemes ("lattix-docs" opens the documentation window at a page,
// "lattix-legal" the licences window), reports the life cycle as usage events, and carries out what the user
// picks in the welcome window. Main thread only.
//
// The launch steps that other libraries provide (crash handler, analytics, plug-in runner, the design
// tool's plug-in installer) are virtual functions of their own, so tests can replace them; the crash
// handler and analytics do nothing unless the user turned them on. The design tool's plug-in is not
// installed: that tool does not run on this system.

#pragma once

#include "AppWindows/KEWelcomeWindowController.h"
#include "Document/KEDocument.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEAboutWindowController;
class KEDocumentationViewController;
class KEEditorWindow;
class KEDocumentController;
class KELicensesWindowController;
class KEPreferencesWindowController;
class KESharedPatchLibrary;
class KESignaraPlugins;
class QAction;
class QMainWindow;
class QWidget;

class KEAppDelegate : public QObject, public KEWelcomeWindowDelegate {
    Q_OBJECT

  public:
    struct Options {
        KEDocument::Options documentOptions;
        // The program's resources ("share/lattix-loft"): "html", "examples", "Credits.html", "Licenses.html".
        std::filesystem::path resourceFolder;
        // None: the process-wide library.
        KESharedPatchLibrary* patchLibrary = nullptr;
        // How long after a click a welcome action runs.
        std::chrono::milliseconds welcomeActionDelay{50};
    };

    // The program's resources beside the program: "../share/lattix-loft" from its folder.
    static std::filesystem::path defaultResourceFolder();

    explicit KEAppDelegate(Options options);
    ~KEAppDelegate() override;

    // ======== Launch and life cycle

    // The whole launch: the steps before and after it completes, the offer of the autosaves a crash left,
    // then the files and URLs given (a launch by the desktop) or, without any (and nothing restored), the
    // welcome window or an untitled composition. Documents that cannot be opened (unreadable, or refused
    // by the engine after the launch returned) are reported and, when nothing else is shown, leave the
    // welcome window or an untitled composition too. False when nothing could be shown.
    bool launch(const std::vector<std::string>& filesAndURLs);
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Shows the welcome window and answers false when the preference asks for it; otherwise true.
    bool applicationShouldOpenUntitledFile();
    void applicationDidBecomeActive();
    void applicationDidResignActive();
    void applicationWillTerminate();
    // Files open in their windows (`loaded`, optional, is told of each load); URLs of the application's
    // schemes go to the URL handler.
    void openFilesAndURLs(const std::vector<std::string>& filesAndURLs,
                          std::function<void(KEEditorWindow*, KEResult<void>)> loaded = {});

    KEDocumentController& documentController();
    // The plug-in runner, once the launch has made it.
    KESignaraPlugins* signaraPlugins() const { return signaraPlugins_; }

    // ======== URLs and documentation

    // A URL handed over by the desktop or another launch: "lattix-docs" (exactly, case-sensitive) opens the
    // documentation, "lattix-legal" the licences; anything else is ignored.
    void handleGetURLEvent(const QString& text);
    // None: the start page.
    void openDocsWindowToURL(std::optional<QUrl> url);
    void showHelp();
    KEDocumentationViewController* docsWindow() const;
    // Opens the example composition `name` (a folder of the resources' "examples") in an editor window, as
    // the Examples page's links ask; a name that is none of them is reported as a document that could not
    // be opened.
    void openExample(const QString& name);

    // ======== Application windows

    void showPreferences();
    void showLicenses();
    void showAboutWindow();
    void showWelcomeWindow();
    // Whether the preferences can be opened now (not while the viewer records).
    bool validateShowPreferences() const;
    // Adds the application's commands (welcome, preferences, About, documentation) to a document window.
    void installApplicationMenu(QMainWindow& window);

    // The application's own items, which belong to no document and work from every window: New, Open,
    // Preferences, About, the documentation and Quit. Made on first use.
    struct ApplicationItems {
        QAction* newDocument = nullptr;
        QAction* open = nullptr;
        QAction* preferences = nullptr;
        QAction* about = nullptr;
        QAction* documentation = nullptr;
        QAction* quit = nullptr;
    };
    const ApplicationItems& applicationItems();
    // Their keys in a window that is not a document's (whose menus have items of their own for them): the
    // welcome, Preferences, About, licences, documentation and system windows. Dialogs, tool windows and
    // menus get none.
    void installApplicationKeys(QWidget& window);

    KEWelcomeWindowController* welcomeWindowController() const { return welcomeWindowController_.get(); }
    KEPreferencesWindowController* preferencesWindowController() const { return preferencesWindowController_.get(); }
    KEAboutWindowController* aboutWindowController() const { return aboutWindowController_.get(); }
    KELicensesWindowController* licensesWindowController() const { return licensesWindowController_.get(); }

    // ======== Welcome window

    // Shows the window busy, then runs the action after the delay and, when asked, closes the window.
    void performWelcomeWindowAction(std::function<void()> action, bool automaticallyCloseWindow);

    void welcomeWindowDidCreateNewDocumentWithPlatform(KEWelcomeWindowController& sender,
                                                       KEDocumentPlatform platform) override;
    void welcomeWindowDidOpenSamples(KEWelcomeWindowController& sender) override;
    void welcomeWindowDidOpenDocumentation(KEWelcomeWindowController& sender) override;
    void welcomeWindowDidOpenOrvantaCommunity(KEWelcomeWindowController& sender) override;
    void welcomeWindowDidOpenOtherDocument(KEWelcomeWindowController& sender) override;
    void welcomeWindowDidOpenRecentURL(KEWelcomeWindowController& sender, const std::filesystem::path& url) override;

    // The pages the welcome window's "Learn from Examples" and "Open Support Group" open.
    static QUrl samplesURL();
    static QUrl supportGroupURL();

  public slots:
    // The desktop's URL handler for the application's schemes, inside the process.
    void handleURL(const QUrl& url);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ======== Steps other libraries provide (the launch calls them in order)

    virtual void registerForURLSchemes();
    virtual void installSketchPluginIfNecessary();
    virtual void startCrashHandler();
    virtual void startAnalytics();
    virtual void setUpSignaraPlugins();
    // A usage event with its information.
    virtual void trackEvent(const std::string& name, const QVariantMap& info);
    // Opens a URL with the desktop (the user's browser, file browser or the URL's handler).
    virtual void openURLWithWorkspace(const QUrl& url);
    // Which documents to open; empty: cancelled.
    virtual std::vector<std::filesystem::path> chooseDocumentsToOpen(QWidget* parent);
    virtual KEDocumentationViewController* makeDocumentationViewController();
    // Logs once that the step is not part of this program yet.
    void logStepLeftOut(const std::string& step, const std::string& what);

  private:
    QVariantMap lifecycleEventUserInfo() const;
    // Whether a document, documentation, licences or welcome window is up.
    bool showsAnyWindow();
    // What a launch without documents shows, when no window is shown; false when that failed.
    bool showLaunchWindowsIfNoneShown();
    KESharedPatchLibrary& patchLibrary() const;
    // Opens each file, telling the user what failed; `opened` is told when the last one completes.
    void openPathsThenClose(std::vector<std::filesystem::path> paths, QPointer<QWidget> welcomeWindow);

    Options options_;
    std::unique_ptr<KEDocumentController> documentController_;
    QPointer<KEDocumentationViewController> docsWindow_;
    std::unique_ptr<KEPreferencesWindowController> preferencesWindowController_;
    std::unique_ptr<KEWelcomeWindowController> welcomeWindowController_;
    std::unique_ptr<KEAboutWindowController> aboutWindowController_;
    std::unique_ptr<KELicensesWindowController> licensesWindowController_;
    std::optional<ApplicationItems> applicationItems_;
    bool registeredURLHandlers_ = false;
    KESignaraPlugins* signaraPlugins_ = nullptr;
};
