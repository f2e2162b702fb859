// lattix-loft: the editor. Opens the compositions named on the command line (or a new one) in their windows,
// and hands them to an editor already running for this user instead when there is one.

#include "KEAppTelemetry.h"

#include "Editor/KEApplicationServer.h"
#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorWindow.h"
#include "Viewer/KEDeviceLibrary.h"

#include "Dispatch/qt_main_queue.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kExitOpenFailed = 3;

// Once the window's composition has loaded: draws it, reports the time, writes the screenshot, quits.
class FirstFrame final : public QObject {
  public:
    FirstFrame(QElapsedTimer started, QString screenshot, bool printTime)
        : started_(started), screenshot_(std::move(screenshot)), printTime_(printTime) {}

    void windowLoaded(KEEditorWindow* window, const KEResult<void>& result) {
        if (!result || !window) {
            if (!screenshot_.isEmpty() || printTime_) {
                QCoreApplication::exit(kExitOpenFailed);
            }
            return;
        }
        waitForExposure(window, 0);
    }

  private:
    void waitForExposure(KEEditorWindow* window, int attempts) {
        QWindow* handle = window->windowHandle();
        // The editor shows the composition once the builtin patches are in as well.
        if ((!handle || !handle->isExposed() || !window->editor()->isReady()) && attempts < 500) {
            QTimer::singleShot(10, this, [this, window, attempts] { waitForExposure(window, attempts + 1); });
            return;
        }
        window->repaint();
        if (printTime_) {
            std::fprintf(stderr,
                         "lattix-loft: first frame %lld ms after start (window shown, composition loaded, "
                         "engine running)\n",
                         static_cast<long long>(started_.elapsed()));
        }
        if (screenshot_.isEmpty()) {
            return;
        }
        if (!window->grab().save(screenshot_, "PNG")) {
            std::fprintf(stderr, "lattix-loft: could not write the screenshot %s\n", qPrintable(screenshot_));
            QCoreApplication::exit(1);
            return;
        }
        QCoreApplication::quit();
    }

    QElapsedTimer started_;
    QString screenshot_;
    bool printTime_;
};

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lattix-loft"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lattix Loft"));
    kelvo::dispatch::bindMainQueueToQt();
    keInstallCrashHandler(); // each is off unless the user turned it on
    keUploadPendingCrashReports();
    keStartAnalytics();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lattix Loft: opens each composition FILE (a \".lattix\" archive, a \".kelvo\" or \".canvas-kelvo\" "
        "package, or a composition folder) in a window of its own, or a new composition without FILE. "
        "When an editor already runs for this user, the files open there."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral(
            "Once the first window has drawn its composition, write it to PATH as a PNG and quit."),
        QStringLiteral("PATH"));
    const QCommandLineOption openTime(
        QStringLiteral("open-time"),
        QStringLiteral("Print on standard error how long the first window took to "
                       "draw its loaded composition."));
    const QCommandLineOption newInstance(
        QStringLiteral("new-instance"),
        QStringLiteral("Do not hand the files to an editor already running."));
    parser.addOptions({screenshot, openTime, newInstance});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Compositions to open."),
                                 QStringLiteral("[FILE...]"));
    parser.process(application);

    std::vector<fs::path> files;
    int devices = 0;
    int installed = 0;
    for (const QString& file : parser.positionalArguments()) {
        // A device bundle opened with the program is installed among the user's devices.
        if (fs::path(file.toStdString()).extension() == std::string(".") + kKEDeviceBundleExtension) {
            ++devices;
            installed += KEInstallDeviceBundle(file.toStdString(), nullptr) ? 1 : 0;
            continue;
        }
        files.emplace_back(file.toStdString());
    }
    if (devices > 0 && files.empty()) {
        return installed == devices ? 0 : kExitOpenFailed;
    }
    const bool scripted = parser.isSet(screenshot) || parser.isSet(openTime);
    const bool single = !scripted && !parser.isSet(newInstance);
    const QString serverName = KEApplicationServer::defaultName();
    if (single && KEApplicationServer::handOff(serverName, files)) {
        return 0;
    }

    KEDocument::Options options;
    options.initialDevice = KEDeviceLibrary::sharedLibrary().defaultDevice();
    if (!scripted) {
        options.autosaveFolder =
            fs::path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) /
            "Autosave";
    }
    KEDocumentController controller(options);
    std::unique_ptr<KEApplicationServer> server;
    if (single) {
        server = std::make_unique<KEApplicationServer>([&controller](const std::vector<fs::path>& paths) {
            if (paths.empty()) {
                controller.newDocument();
            } else {
                controller.openPathsReportingErrors(paths, nullptr);
            }
        });
        server->listen(serverName);
    }

    FirstFrame firstFrame(started, parser.value(screenshot), parser.isSet(openTime));
    if (files.empty()) {
        KEEditorWindow* window = controller.newDocument();
        if (!window) {
            return kExitOpenFailed;
        }
        if (scripted) {
            QTimer::singleShot(0, &firstFrame,
                               [&firstFrame, window] { firstFrame.windowLoaded(window, {}); });
        }
    }
    if (scripted) {
        bool first = true;
        for (const fs::path& file : files) {
            std::function<void(KEEditorWindow*, KEResult<void>)> loaded;
            if (first) {
                loaded = [&firstFrame](KEEditorWindow* window, KEResult<void> result) {
                    firstFrame.windowLoaded(window, result);
                };
            }
            first = false;
            KEResult<KEEditorWindow*> opened = controller.openDocument(file, loaded);
            if (!opened) {
                std::fprintf(stderr, "lattix-loft: %s: %s\n", file.c_str(), opened.error().message.c_str());
                return kExitOpenFailed;
            }
        }
    } else {
        controller.openPathsReportingErrors(files, nullptr);
    }
    if (controller.windows().empty()) {
        return kExitOpenFailed;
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
