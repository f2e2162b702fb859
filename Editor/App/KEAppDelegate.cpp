#include "KEAppDelegate.h"

#include "KEAppTelemetry.h"
#include "KEDocumentationURLProtocol.h"
#include "KEDocumentationViewController.h"

#include "AppWindows/KEAboutWindowController.h"
#include "AppWindows/KEAppWindowImages.h"
#include "AppWindows/KEAppWindowSupport.h"
#include "AppWindows/KEEditablePreference.h"
#include "AppWindows/KEPreferencesWindowController.h"
#include "Editor/KEApplicationServer.h"
#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorSignaraPlugins.h"
#include "EditorSurface/KEEditorUsageEvents.h"
#include "Editor/KEEditorWindow.h"
#include "EditorSurface/KEFileDialogs.h"
#include "PatchLibrary/KESharedPatchLibrary.h"
#include "Recording/KEFloatingViewerRecordingHost.h"
#include "Sharing/KEEditorSharingHooks.h"
#include "Viewer/KEDeviceLibrary.h"

#include "Analytics/Usagelog.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"

#include <QApplication>
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>


namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;

namespace {

// The scheme as written, up to the first colon: the comparison is exact, which QUrl (it lowers the case of
// schemes) cannot tell.
QString schemeAsWritten(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon <= 0 ? QString() : text.left(colon);
}

} // namespace

fs::path KEAppDelegate::defaultResourceFolder() {
    return fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "share" / "lattix-loft";
}

KEAppDelegate::KEAppDelegate(Options options) : options_(std::move(options)) {}

KEAppDelegate::~KEAppDelegate() {
    if (registeredURLHandlers_) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(KEDocumentationScheme));
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(KELegalScheme));
    }
    delete docsWindow_;
    // The welcome window's controller holds this as its delegate.
    welcomeWindowController_.reset();
}

// ======== Launch and life cycle

bool KEAppDelegate::launch(const std::vector<std::string>& filesAndURLs) {
    applicationWillFinishLaunching();
    applicationDidFinishLaunching();
    const bool restored = !documentController().offerAutosavedDocuments().empty();
    // SIGTERM while the offer was up: the program ends, opening nothing more.
    if (documentController().isTerminating()) {
        return true;
    }
    if (filesAndURLs.empty()) {
        if (!restored && applicationShouldOpenUntitledFile()) {
            return documentController().newDocument() != nullptr;
        }
        return true;
    }
    openFilesAndURLs(filesAndURLs, [this](KEEditorWindow*, KEResult<void> result) {
        // A document the engine refuses closes its window after the launch has returned.
        if (!result) {
            showLaunchWindowsIfNoneShown();
        }
    });
    // The documents that could not be read at all were reported on the way.
    return showLaunchWindowsIfNoneShown();
}

bool KEAppDelegate::showsAnyWindow() {
    return !documentController().windows().empty() ||
           !documentController().packageDocumentWindows().empty() || docsWindow_ ||
           (licensesWindowController_ && licensesWindowController_->window() != nullptr &&
            licensesWindowController_->window()->isVisible()) ||
           (welcomeWindowController_ && welcomeWindowController_->window() != nullptr &&
            welcomeWindowController_->window()->isVisible());
}

bool KEAppDelegate::showLaunchWindowsIfNoneShown() {
    // Documents that could not be opened leave the program as the last document's closing does: with what
    // a launch without documents shows.
    if (!showsAnyWindow() && applicationShouldOpenUntitledFile()) {
        return documentController().newDocument() != nullptr;
    }
    return true;
}

void KEAppDelegate::applicationWillFinishLaunching() {
    // The move into the Applications folder has no counterpart here: the program is installed where the
    // package manager or `cmake --install` puts it.
    documentController();
    // Before any document window: the viewer's Record button and the toolbar's export and share buttons.
    KEFloatingViewerRecordingHost::install();
    KEInstallEditorSharing();
    registerForURLSchemes();
    installSketchPluginIfNecessary();
}

void KEAppDelegate::applicationDidFinishLaunching() {
    startCrashHandler();
    // There is no application-wide menu with in-house items to remove, and updates come from the package
    // manager, so neither of those steps has anything to do here.
    startAnalytics();
    setUpSignaraPlugins();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            applicationDidBecomeActive();
        } else if (state == Qt::ApplicationInactive) {
            applicationDidResignActive();
        }
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &KEAppDelegate::applicationWillTerminate);
    qApp->installEventFilter(this);
}

bool KEAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Every document window gets the application's commands the first time it shows, every other window of
    // the program their keys.
    if (event->type() == QEvent::Show) {
        if (auto* window = dynamic_cast<KEEditorWindow*>(watched)) {
            if (!window->property("applicationMenu").toBool()) {
                window->setProperty("applicationMenu", true);
                installApplicationMenu(*window);
            }
        } else if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isWindow()) {
            installApplicationKeys(*widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool KEAppDelegate::applicationShouldOpenUntitledFile() {
    if (KEPreferences::showWelcomeWindowOnAppLaunch()) {
        showWelcomeWindow();
        return false;
    }
    return true;
}

QVariantMap KEAppDelegate::lifecycleEventUserInfo() const {
    const qsizetype documents = documentController_ ? qsizetype(documentController_->windows().size()) : 0;
    return {{QStringLiteral("numberOfDocuments"), QVariant::fromValue(documents)}};
}

void KEAppDelegate::applicationDidBecomeActive() {
    trackEvent(UsagelogEvent.appActive, lifecycleEventUserInfo());
}

void KEAppDelegate::applicationDidResignActive() {
    trackEvent(UsagelogEvent.appInactive, lifecycleEventUserInfo());
}

void KEAppDelegate::applicationWillTerminate() {
    trackEvent(UsagelogEvent.appClosed, lifecycleEventUserInfo());
}

void KEAppDelegate::openFilesAndURLs(const std::vector<std::string>& filesAndURLs,
                                     std::function<void(KEEditorWindow*, KEResult<void>)> loaded) {
    std::vector<fs::path> files;
    for (const std::string& item : filesAndURLs) {
        if (KEApplicationServer::isApplicationURL(item)) {
            handleGetURLEvent(QString::fromStdString(item));
        } else {
            files.emplace_back(item);
        }
    }
    if (!files.empty()) {
        documentController().openPathsReportingErrors(files, nullptr, std::move(loaded));
    }
}

KEDocumentController& KEAppDelegate::documentController() {
    if (!documentController_) {
        documentController_ = std::make_unique<KEDocumentController>(options_.documentOptions);
        // Closing the last document is not quitting: what a launch without documents shows comes back, and
        // only Quit (or closing that too) ends the program.
        documentController_->setLastWindowClosedHandler([this] {
            if (applicationShouldOpenUntitledFile()) {
                documentController().newDocument();
            }
        });
    }
    return *documentController_;
}

// ======== Steps other libraries provide

void KEAppDelegate::logStepLeftOut(const std::string& step, const std::string& what) {
    KELog("Launch: " + step + " left out (" + what + ")");
}

void KEAppDelegate::registerForURLSchemes() {
    // Links inside the program (the About window's licences link, the editor's help links) reach the
    // handler directly; the desktop entry routes the schemes to the program from outside.
    QDesktopServices::setUrlHandler(QString::fromLatin1(KEDocumentationScheme), this, "handleURL");
    QDesktopServices::setUrlHandler(QString::fromLatin1(KELegalScheme), this, "handleURL");
    registeredURLHandlers_ = true;
}

void KEAppDelegate::installSketchPluginIfNecessary() {
    // The copy-and-paste plug-in belongs in the design tool's plug-in folder, and that tool does not run here.
    KELog("Launch: the design tool's copy-and-paste plug-in not installed (the design tool is not on this "
          "system)");
}

void KEAppDelegate::startCrashHandler() {
    keInstallCrashHandler();
    keUploadPendingCrashReports();
}

void KEAppDelegate::startAnalytics() {
    keStartAnalytics();
    // The editor's own events (insertions, deletions, groupings, media) go to the same front end.
    KEEditorUsageEvents::setDefaultSink([](std::string_view name, const nlohmann::json& properties) {
        Usagelog::sharedAnalytics().trackEventWithName(std::string(name), properties);
    });
    keSendLaunchUsage(Usagelog::sharedAnalytics());
}

void KEAppDelegate::setUpSignaraPlugins() {
    signaraPlugins_ = &KEEditorSignaraPlugins();
}

void KEAppDelegate::trackEvent(const std::string& name, const QVariantMap& info) {
    Usagelog::sharedAnalytics().trackEventWithName(name, keJsonOfVariantMap(info));
}

void KEAppDelegate::openURLWithWorkspace(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

std::vector<fs::path> KEAppDelegate::chooseDocumentsToOpen(QWidget* parent) {
    return KEChooseDocumentsToOpen(parent, documentController().packageDocumentExtensions());
}

KEDocumentationViewController* KEAppDelegate::makeDocumentationViewController() {
    return new KEWebDocumentationViewController(options_.resourceFolder / "html");
}

// ======== URLs and documentation

void KEAppDelegate::handleURL(const QUrl& url) {
    handleGetURLEvent(url.toString(QUrl::FullyEncoded));
}

void KEAppDelegate::handleGetURLEvent(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return;
    }
    const QString scheme = schemeAsWritten(text);
    if (scheme == QLatin1String(KEDocumentationScheme)) {
        openDocsWindowToURL(url);
    } else if (scheme == QLatin1String(KELegalScheme)) {
        showLicenses();
    }
}

void KEAppDelegate::openDocsWindowToURL(std::optional<QUrl> url) {
    const QUrl page = url.value_or(QUrl(QStringLiteral("lattix-docs:///documentation/")));
    trackEvent(UsagelogEvent.documentationOpened,
               {{QStringLiteral("url"), page.toString(QUrl::FullyEncoded)}});
    if (!docsWindow_) {
        KEDocumentationViewController* controller = makeDocumentationViewController();
        controller->setParent(nullptr, Qt::Window);
        controller->setAttribute(Qt::WA_DeleteOnClose);
        controller->setObjectName(QStringLiteral("documentationWindow"));
        controller->setWindowIcon(KEAppWindowImages::applicationIconSet());
        controller->resize(KEDocumentationViewController::kWidth, KEDocumentationViewController::kHeight);
        KEInstallWindowCloseKeys(controller, true);
        // Closing the window forgets it: the next page opens a new one.
        connect(controller, &QObject::destroyed, this,
                [this] { trackEvent(UsagelogEvent.documentationClosed, {}); });
        controller->setOpenExample([this](const QString& name) { openExample(name); });
        docsWindow_ = controller;
    }
    KEShowWindowInFront(docsWindow_);
    docsWindow_->loadURL(page);
}

void KEAppDelegate::openExample(const QString& name) {
    // The page's link is outside input: only a plain folder name of the examples folder opens.
    const std::string folder = name.toStdString();
    if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos) {
        return;
    }
    documentController().openPathsReportingErrors({options_.resourceFolder / "examples" / name.toStdString()},
                                                  docsWindow_);
}

void KEAppDelegate::showHelp() {
    openDocsWindowToURL(std::nullopt);
}

KEDocumentationViewController* KEAppDelegate::docsWindow() const {
    return docsWindow_;
}

// ======== Application windows

KESharedPatchLibrary& KEAppDelegate::patchLibrary() const {
    return options_.patchLibrary != nullptr ? *options_.patchLibrary : KESharedPatchLibrary::sharedLibrary();
}

bool KEAppDelegate::validateShowPreferences() const {
    // The viewer's recording keeps the preferences closed.
    return !KERecordController::isInRecordMode();
}

void KEAppDelegate::showPreferences() {
    if (!validateShowPreferences()) {
        return; // the shortcut, while the menu item is off
    }
    if (preferencesWindowController_ && preferencesWindowController_->isWindowLoaded() &&
        preferencesWindowController_->window()->isActiveWindow()) {
        return;
    }
    preferencesWindowController_ = KEPreferencesWindowController::newWithEditablePreferences(
        KEEditablePreference::editablePreferenceCategoriesByIdentifier(), patchLibrary());
    preferencesWindowController_->showWindow();
}

void KEAppDelegate::showLicenses() {
    if (!licensesWindowController_) {
        licensesWindowController_ = std::make_unique<KELicensesWindowController>(options_.resourceFolder);
    }
    licensesWindowController_->showWindow();
}

void KEAppDelegate::showAboutWindow() {
    if (!aboutWindowController_) {
        aboutWindowController_ = std::make_unique<KEAboutWindowController>(options_.resourceFolder);
        KECentreWindowOnScreen(aboutWindowController_->window());
    }
    aboutWindowController_->showWindow();
}

void KEAppDelegate::showWelcomeWindow() {
    if (welcomeWindowController_) {
        welcomeWindowController_->close();
    }
    welcomeWindowController_ = std::make_unique<KEWelcomeWindowController>();
    welcomeWindowController_->setDelegate(this);
    // With no document open, the welcome window is the only way to them.
    const ApplicationItems& items = applicationItems();
    welcomeWindowController_->setApplicationItems({items.preferences, items.about, items.quit});
    installApplicationKeys(*welcomeWindowController_->window());
    welcomeWindowController_->showWindow();
}

const KEAppDelegate::ApplicationItems& KEAppDelegate::applicationItems() {
    if (applicationItems_) {
        return *applicationItems_;
    }
    const auto item = [this](const QString& title, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(title, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    ApplicationItems items;
    items.newDocument = item(tr("&New"), QKeySequence::New, [this] { documentController().newDocument(); });
    items.open = item(tr("&Open…"), QKeySequence::Open,
                      [this] { documentController().openWithDialog(QApplication::activeWindow()); });
    items.preferences =
        item(tr("&Preferences..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { showPreferences(); });
    items.about = item(tr("&About Lattix Loft"), QKeySequence(), [this] { showAboutWindow(); });
    items.documentation = item(tr("Lattix Loft &Documentation"), QKeySequence::HelpContents, [this] { showHelp(); });
    items.quit = item(tr("&Quit"), KEDocumentController::quitShortcut(), [this] { documentController().quit(); });
    applicationItems_ = items;
    return *applicationItems_;
}

void KEAppDelegate::installApplicationKeys(QWidget& window) {
    // Document windows have these items in their menus, the viewer window shares its editor window's, and
    // a dialog's keys are its own.
    if (!window.isWindow() || window.windowType() != Qt::Window || dynamic_cast<KEEditorWindow*>(&window) != nullptr ||
        qobject_cast<QDialog*>(&window) != nullptr || window.property("applicationKeys").toBool()) {
        return;
    }
    window.setProperty("applicationKeys", true);
    const ApplicationItems& items = applicationItems();
    window.addActions({items.newDocument, items.open, items.preferences, items.documentation, items.quit});
}

void KEAppDelegate::installApplicationMenu(QMainWindow& window) {
    QMenu* menu = window.menuBar()->addMenu(tr("&Lattix Loft"));
    menu->setObjectName(QStringLiteral("applicationMenu"));
    QAction* preferences = menu->addAction(tr("&Preferences..."), this, &KEAppDelegate::showPreferences);
    // The platform's Preferences binding exists on one desktop only.
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(menu, &QMenu::aboutToShow, preferences, [this, preferences] {
        preferences->setEnabled(validateShowPreferences());
    });
    menu->addAction(tr("&Welcome to Lattix Loft"), this, &KEAppDelegate::showWelcomeWindow);
    menu->addSeparator();
    menu->addAction(tr("&About Lattix Loft"), this, &KEAppDelegate::showAboutWindow)
        ->setMenuRole(QAction::AboutRole);
    // No mnemonic: Alt+H belongs to the viewer (its hands), and the menu bar's other letters are taken.
    QMenu* help = window.menuBar()->addMenu(tr("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(tr("Lattix Loft &Documentation"), this, &KEAppDelegate::showHelp)
        ->setShortcut(QKeySequence::HelpContents);
    help->addAction(tr("&Keyboard Shortcuts"), this, [this] {
        openDocsWindowToURL(QUrl(QStringLiteral("lattix-docs:///documentation/keyboard-shortcuts.html")));
    });
}

// ======== Welcome window

QUrl KEAppDelegate::samplesURL() {
    return QUrl(QStringLiteral("lattix-docs:///documentation/examples.html"));
}

QUrl KEAppDelegate::supportGroupURL() {
    return QUrl(QStringLiteral("lattix-docs:///documentation/support.html"));
}

void KEAppDelegate::performWelcomeWindowAction(std::function<void()> action, bool automaticallyCloseWindow) {
    if (!KEAssert(static_cast<bool>(action), "Invalid parameter not satisfying: action")) {
        return;
    }
    if (!welcomeWindowController_) {
        action();
        return;
    }
    welcomeWindowController_->setPerformingAction(true);
    QPointer<QWidget> window = welcomeWindowController_->window();
    QTimer::singleShot(options_.welcomeActionDelay, this, [action = std::move(action), window,
                                                           automaticallyCloseWindow] {
        action();
        if (automaticallyCloseWindow && window) {
            window->close();
        }
    });
}

void KEAppDelegate::welcomeWindowDidCreateNewDocumentWithPlatform(KEWelcomeWindowController&,
                                                                  KEDocumentPlatform platform) {
    performWelcomeWindowAction(
        [this, platform] {
            documentController().newDocumentWithDevice(
                KEDeviceLibrary::sharedLibrary().defaultDeviceForPlatform(static_cast<std::uint64_t>(platform)));
        },
        true);
}

void KEAppDelegate::welcomeWindowDidOpenRecentURL(KEWelcomeWindowController& sender, const fs::path& url) {
    QPointer<QWidget> window = sender.window();
    performWelcomeWindowAction([this, url, window] { openPathsThenClose({url}, window); }, false);
}

void KEAppDelegate::welcomeWindowDidOpenOtherDocument(KEWelcomeWindowController& sender) {
    QPointer<QWidget> window = sender.window();
    performWelcomeWindowAction(
        [this, window] {
            std::vector<fs::path> chosen = chooseDocumentsToOpen(window);
            if (chosen.empty()) {
                if (welcomeWindowController_ && welcomeWindowController_->window() == window) {
                    welcomeWindowController_->setPerformingAction(false);
                }
                return;
            }
            openPathsThenClose(std::move(chosen), window);
        },
        false);
}

void KEAppDelegate::openPathsThenClose(std::vector<fs::path> paths, QPointer<QWidget> welcomeWindow) {
    const fs::path last = paths.back();
    const auto closeWelcome = [welcomeWindow] {
        if (welcomeWindow) {
            welcomeWindow->close();
        }
    };
    for (const fs::path& path : paths) {
        std::function<void(KEEditorWindow*, KEResult<void>)> loaded;
        if (path == last) {
            loaded = [closeWelcome](KEEditorWindow*, KEResult<void>) { closeWelcome(); };
        }
        if (!documentController().openDocument(path, loaded)) {
            // The file could not be read: the controller tells the user in its usual way.
            documentController().openPathsReportingErrors({path}, welcomeWindow);
            if (path == last) {
                closeWelcome();
            }
        }
    }
}

void KEAppDelegate::welcomeWindowDidOpenSamples(KEWelcomeWindowController&) {
    openURLWithWorkspace(samplesURL());
}

void KEAppDelegate::welcomeWindowDidOpenDocumentation(KEWelcomeWindowController&) {
    openDocsWindowToURL(QUrl(QStringLiteral("lattix-docs:///documentation/")));
}

void KEAppDelegate::welcomeWindowDidOpenOrvantaCommunity(KEWelcomeWindowController&) {
    openURLWithWorkspace(supportGroupURL());
}
