// lattix-loft: the editor. Opens the compositions and URLs named on the command line, or the welcome window
// (or a new composition, as the preferences say), and hands them to an editor already running for this
// user instead when there is one.

#include "KEAppCommandLine.h"
#include "KEAppDelegate.h"
#include "KEAppLogging.h"
#include "KEDocumentationViewController.h"
#include "KEScriptedRun.h"
#include "KETerminationSignal.h"
#include "KEUntitledWindowNamer.h"

#include "AppWindows/KEAppWindowImages.h"
#include "Document/KEDocument.h"
#include "Document/KEFileName.h"
#include "Editor/KEApplicationServer.h"
#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorToolbarController.h"
#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorWindow.h"
#include "Editor/KELayerPickerInsertion.h"
#include "EditorSurface/KEFileDialogs.h"
#include "Graph/KEPatchEditorViewController.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "PatchLibrary/KEPatchLoader.h"
#include "Systems/KESystemContentHostView.h"
#include "Systems/KESystemDocument.h"
#include "Systems/KESystemMakerCommands.h"
#include "Systems/KESystemMakerController.h"
#include "Systems/KESystemMakerDocument.h"
#include "Values/KEPortValueEditors.h"
#include "Viewer/KEDeviceLibrary.h"

#include "Dispatch/qt_main_queue.h"
#include "Outcome/KELog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    // Before the GUI, which needs a display: --help and usage errors answer anywhere.
    // A write past a file-size limit (ulimit -f) then fails with EFBIG, reported like a full disk, instead
    // of killing the editor halfway through unpacking or saving.
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        // Without loss: a document's name need not be UTF-8.
        arguments.push_back(KEFileNameString(argv[index]));
    }
    auto parsed = KEAppCommandLine::parse(arguments);
    if (const auto* exit = std::get_if<KEAppCommandLine::Exit>(&parsed)) {
        std::fputs(exit->text.c_str(), exit->toStandardOutput ? stdout : stderr);
        return exit->status;
    }
    KEAppCommandLine line = std::get<KEAppCommandLine>(std::move(parsed));
    // Without a display the toolkit would abort with advice about reinstalling; the program says why instead.
    if (const std::optional<std::string> missing = line.missingDisplay([](const char* name) {
            const char* value = std::getenv(name);
            return std::string(value != nullptr ? value : "");
        })) {
        std::fputs(missing->c_str(), stderr);
        return kExitNoDisplay;
    }
    KEStartProgramLog(line.verbose);
    // No OpenGL context is made here: the web engine, which needs one, comes with the first web page.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lattix-loft"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lattix Loft"));
    QApplication::setApplicationVersion(QStringLiteral(LATTIX_LOFT_VERSION));
    application.installEventFilter(new KEUntitledWindowNamer(&application));
    QApplication::setDesktopFileName(QStringLiteral("lattix-loft"));
    QApplication::setWindowIcon(KEAppWindowImages::applicationIconSet());
    kelvo::dispatch::bindMainQueueToQt();
    // Last to go before the application object, whichever way main returns: library loads still under way
    // (private engines reading documents) end before the process's static objects are destroyed.
    struct EndLoadsAtExit {
        EndLoadsAtExit() = default;
        EndLoadsAtExit(const EndLoadsAtExit&) = delete;
        EndLoadsAtExit& operator=(const EndLoadsAtExit&) = delete;
        ~EndLoadsAtExit() {
            if (!KEPatchLoader::endAllLoads(std::chrono::seconds(10))) {
                KELog("Library patches were still loading when the program ended.");
            }
        }
    } const endLoadsAtExit;
    // The graph surface, with the value editors its nodes show, in place of the stand-in.
    KEInstallPortValueEditors();
    KEEditorSurfaceFactory surfaces = KEEditorSurfaceFactory::installed();
    surfaces.graph = &KEPatchEditorViewController::createSurface;
    KEEditorSurfaceFactory::install(std::move(surfaces));
    // The graph's layer preview nodes show the real preview of their layer.
    KEInstallGraphLayerPreviews();

    const bool single = !line.scripted() && !line.newInstance;
    const QString serverName = KEApplicationServer::defaultName();
    // A running program takes everything, device bundles too: it installs them, and its editors offer them.
    std::vector<fs::path> handed(line.filesAndURLs.begin(), line.filesAndURLs.end());
    if (single && KEApplicationServer::handOff(serverName, handed)) {
        return 0;
    }
    // A device bundle opened with the program is installed among the user's devices.
    const KEDeviceBundleInstalls devices = KEInstallDeviceBundlesAmong(line.filesAndURLs, nullptr);
    if (devices.bundles > 0 && line.filesAndURLs.empty()) {
        return devices.installed == devices.bundles ? 0 : kExitOpenFailed;
    }

    KEAppDelegate::Options options;
    options.resourceFolder = KEAppDelegate::defaultResourceFolder();
    options.documentOptions.initialDevice = KEDeviceLibrary::sharedLibrary().defaultDevice();
    options.documentOptions.devices = KEDeviceLibrary::sharedLibrary().deviceList();
    if (!line.scripted()) {
        options.documentOptions.autosaveFolder =
            fs::path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) / "Autosave";
    }
    // The editors show the real layers panel.
    KEInstallLayerHierarchySurface();
    KEAppDelegate delegate(options);
    // System bundles open read-only in the system window.
    delegate.documentController().registerPackageDocumentType(
        std::string(KESystemDocumentFileExtension), [](const fs::path& folder) { return KESystemDocument::openInWindow(folder); });
    // System makers open in their own windows; the File menu makes new ones.
    KEInstallSystemMaker(delegate.documentController());
    // The editor toolbar's help menu: the documentation window and the support group's page.
    KEEditorToolbarHooks toolbarHooks;
    toolbarHooks.showHelp = [&delegate] { delegate.showHelp(); };
    toolbarHooks.supportGroupURL = KEAppDelegate::supportGroupURL();
    toolbarHooks.hostIsWhitelisted = &KEDocumentationViewController::URLHostIsWhitelisted;
    toolbarHooks.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // "Open System Maker" (and adding to a system without an identifier) opens the composition's maker.
    toolbarHooks.openSystemMaker = [&delegate](KEEditorViewController& editor, QWidget*) {
        if (const std::optional<fs::path> maker = editor.document()->systemMakerURL()) {
            delegate.documentController().openPathsReportingErrors({*maker}, editor.window());
        }
    };
    KEEditorToolbarHooks::install(std::move(toolbarHooks));
    // "New Layer": the editor's layer picker, below its toolbar button, from there or from the Layer menu.
    KEInstallLayerPicker();
    std::unique_ptr<KEApplicationServer> server;
    if (single) {
        server = std::make_unique<KEApplicationServer>([&delegate](const std::vector<fs::path>& items) {
            // A launch without documents: what a launch shows, in the running editor.
            if (items.empty()) {
                if (delegate.applicationShouldOpenUntitledFile()) {
                    delegate.documentController().newDocument();
                }
                return;
            }
            // Device bundles are installed here, where the editors that offer them run.
            std::vector<std::string> documents(items.begin(), items.end());
            KEInstallDeviceBundlesAmong(documents, QApplication::activeWindow());
            if (!documents.empty()) {
                delegate.openFilesAndURLs(documents);
            }
        });
        server->listen(serverName);
    }

    if (!line.screenshotAppWindows.isEmpty()) {
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        return KEWriteAppWindowScreenshots(delegate, line.screenshotAppWindows) ? 0 : 1;
    }

    KEDocumentController& controller = delegate.documentController();
    // SIGTERM quits keeping the unsaved work, for the next start to offer back; from before the launch,
    // whose autosave offer waits for an answer.
    const KETerminationSignal termination([&controller] { controller.terminate(); });
    KEFirstFrame firstFrame(started, line.screenshot, line.openTime);
    if (line.scripted()) {
        // A measured or pictured run ends on a document it cannot open, saying why, rather than wait for
        // a click on an error box.
        KEDocumentController::Dialogs dialogs;
        dialogs.showError = [](QWidget*, const QString& title, const KEError& error) {
            KEPrintScriptedRunError(title, error);
        };
        // Nor does it follow the files a document links to: nobody is there to agree.
        dialogs.followLinkedFiles = [](KEEditorWindow&, const std::vector<KEResourceManager::HeldLink>&) {
            return false;
        };
        controller.setDialogs(std::move(dialogs));
        // A measured or pictured run opens exactly what it was given, or one new composition.
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        if (line.filesAndURLs.empty()) {
            KEEditorWindow* window = controller.newDocument();
            if (!window) {
                return kExitOpenFailed;
            }
            QTimer::singleShot(0, &firstFrame, [&firstFrame, window] { firstFrame.windowLoaded(window, {}); });
        }
        bool first = true;
        for (const std::string& file : line.filesAndURLs) {
            std::function<void(KEEditorWindow*, KEResult<void>)> loaded;
            if (first) {
                loaded = [&firstFrame](KEEditorWindow* window, KEResult<void> result) {
                    firstFrame.windowLoaded(window, result);
                };
            }
            // Other kinds of documents (system bundles and makers) open in a window of their own, which is what
            // the run pictures.
            if (controller.isPackageDocumentPath(file)) {
                KEResult<QWidget*> opened = controller.openPackageDocument(file);
                if (!opened) {
                    KEPrintScriptedRunError(QString::fromStdString(file) + QLatin1Char(':'), opened.error());
                    return kExitOpenFailed;
                }
                if (first) {
                    QWidget* window = opened.value();
                    // A system window's contents are in once its patches have loaded, a maker's once the
                    // documents beside it have.
                    const auto ready = [window, path = KEPathWithoutTrailingSeparators(file)] {
                        if (const KESystemDocument* system = KESystemDocument::documentOfWindow(window)) {
                            return system->contentView()->systemPatches() != nullptr &&
                                   !system->contentView()->isDecodingHeaderIcon();
                        }
                        const KESystemMakerDocument* maker = KESystemMakerDocument::openDocumentAtURL(path);
                        return maker == nullptr || maker->makerController() == nullptr ||
                               maker->makerController()->hasLoadedDocumentList();
                    };
                    QTimer::singleShot(0, &firstFrame, [&firstFrame, guard = QPointer<QWidget>(window), ready] {
                        firstFrame.packageWindowOpened(guard.data(), ready);
                    });
                }
                first = false;
                continue;
            }
            first = false;
            KEResult<KEEditorWindow*> opened = controller.openDocument(file, loaded);
            if (!opened) {
                KEPrintScriptedRunError(QString::fromStdString(file) + QLatin1Char(':'), opened.error());
                return kExitOpenFailed;
            }
        }
    } else if (!delegate.launch(line.filesAndURLs)) {
        return kExitOpenFailed;
    }
    // Terminated during the launch, before there was a loop for the quit to end.
    if (controller.hasTerminated()) {
        return 0;
    }
    QObject::connect(&application, &QApplication::aboutToQuit, &controller, [&controller] {
        // Windows still open when the session ends (a signal, the last window closed) go without asking.
        for (KEEditorWindow* window : controller.windows()) {
            window->closeWithoutAsking();
            window->document()->close();
        }
    });
    return QApplication::exec();
}
