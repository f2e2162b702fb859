#include "KEScriptedRun.h"

#include "KEAppDelegate.h"
#include "KEDocumentationViewController.h"

#include "AppWindows/KEAboutWindowController.h"
#include "AppWindows/KENSToolbarComponent.h"
#include "AppWindows/KEPreferencesWindowController.h"
#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorWindow.h"
#include "Outcome/KESystemLog.h"
#include "Viewer/KEFloatingViewerController.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

// The floating viewer's window, while it shows beside this editor window.
KEViewerWindow* shownViewerWindow(KEEditorWindow* window) {
    auto* surface = dynamic_cast<KEFloatingViewerController*>(window->viewerSurface());
    if (surface == nullptr || surface->windowController() == nullptr) {
        return nullptr;
    }
    KEViewerWindow* viewer = surface->windowController()->window();
    return viewer != nullptr && viewer->isVisible() ? viewer : nullptr;
}

// What the user sees of the editor: its window with the floating viewer's window drawn over it where it
// stands (each window grabs only itself).
QPixmap editorPicture(KEEditorWindow* window) {
    QPixmap picture = window->grab();
    KEViewerWindow* viewer = shownViewerWindow(window);
    if (viewer == nullptr) {
        return picture;
    }
    viewer->finishFrameAnimation();
    viewer->repaint();
    QPainter painter(&picture);
    painter.drawPixmap(viewer->geometry().topLeft() - window->geometry().topLeft(), viewer->grab());
    return picture;
}

} // namespace

void KEPrintScriptedRunError(const QString& title, const KEError& error) {
    QString text = title;
    for (const std::string& part : {error.message, error.recoverySuggestion}) {
        if (!part.empty()) {
            text += QLatin1Char(' ') + QString::fromStdString(part);
        }
    }
    std::fprintf(stderr, "lattix-loft: %s\n", KETerminalText(text.toStdString()).c_str());
}

std::optional<unsigned long long> KEProcessStartTicksFromStat(std::string_view stat) {
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // After the name: the state (field 3) up to the start time (field 22).
    std::istringstream fields{std::string(stat.substr(nameEnd + 1))};
    std::string field;
    for (int index = 3; index < 22; ++index) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    return ticks;
}

std::optional<long long> KEMillisecondsSinceProcessStart() {
    std::ifstream file("/proc/self/stat");
    std::stringstream text;
    text << file.rdbuf();
    const std::optional<unsigned long long> ticks = KEProcessStartTicksFromStat(text.str());
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ticks || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::nullopt;
    }
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return nowMs - static_cast<long long>(*ticks * 1000 / static_cast<unsigned long long>(perSecond));
}

KEFirstFrame::KEFirstFrame(QElapsedTimer started, QString screenshot, bool printTime)
    : started_(started), screenshot_(std::move(screenshot)), printTime_(printTime) {
    // The time is counted from the process's start: loading the libraries and their static set-up come
    // before `started`, and a user waits for them too.
    if (const std::optional<long long> sinceStart = KEMillisecondsSinceProcessStart()) {
        beforeStarted_ = std::max(0LL, *sinceStart - started_.elapsed());
    }
}

void KEFirstFrame::windowLoaded(KEEditorWindow* window, const KEResult<void>& result) {
    if (!result || !window) {
        if (!screenshot_.isEmpty() || printTime_) {
            QCoreApplication::exit(kExitOpenFailed);
        }
        return;
    }
    waitForExposure(window, 0);
}

void KEFirstFrame::packageWindowOpened(QWidget* window, std::function<bool()> ready) {
    if (window == nullptr) {
        if (!screenshot_.isEmpty() || printTime_) {
            QCoreApplication::exit(kExitOpenFailed);
        }
        return;
    }
    if (!ready) {
        ready = [] { return true; };
    }
    waitForExposure(window, ready, [window] { return window->grab(); }, 0);
}

void KEFirstFrame::waitForExposure(KEEditorWindow* window, int attempts) {
    // The editor shows the composition once the builtin patches are in as well, and the floating viewer
    // beside it is part of what the user sees.
    waitForExposure(
        window,
        [window] {
            const KEViewerWindow* viewer = shownViewerWindow(window);
            const bool viewerExposed =
                viewer == nullptr || (viewer->windowHandle() && viewer->windowHandle()->isExposed());
            return viewerExposed && window->editor()->isReady();
        },
        [window] { return editorPicture(window); }, attempts);
}

void KEFirstFrame::waitForExposure(QPointer<QWidget> window, const std::function<bool()>& ready,
                                   const std::function<QPixmap()>& picture, int attempts) {
    if (!window) {
        std::fprintf(stderr, "lattix-loft: the document's window closed before it was drawn\n");
        QCoreApplication::exit(kExitOpenFailed);
        return;
    }
    QWindow* handle = window->windowHandle();
    if ((!handle || !handle->isExposed() || !ready()) && attempts < 500) {
        QTimer::singleShot(10, this, [this, window, ready, picture, attempts] {
            waitForExposure(window, ready, picture, attempts + 1);
        });
        return;
    }
    // Surfaces built from components update in posted layout passes: let them take the loaded state first.
    QCoreApplication::sendPostedEvents();
    window->repaint();
    if (printTime_) {
        std::fprintf(stderr,
                     "lattix-loft: first frame %lld ms after start (window shown, composition loaded, "
                     "engine running)\n",
                     static_cast<long long>(started_.elapsed()) + beforeStarted_);
    }
    if (screenshot_.isEmpty()) {
        return;
    }
    if (!picture().save(screenshot_, "PNG")) {
        std::fprintf(stderr, "lattix-loft: could not write the screenshot %s\n",
                     KETerminalText(screenshot_.toStdString()).c_str());
        QCoreApplication::exit(1);
        return;
    }
    // Ends the event loop as it is: quit() first asks every window to close, and an editor window answers
    // that asynchronously through its controller, which cancels the quit with more than one window open.
    // The windows left go when the program ends.
    QCoreApplication::exit(0);
}

namespace {

// Lets the window reach the screen and lay itself out, then writes it.
bool writeWindow(QWidget* window, const QString& file) {
    if (window == nullptr) {
        std::fprintf(stderr, "lattix-loft: no window for %s\n", qPrintable(file));
        return false;
    }
    window->show();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QWindow* handle = window->windowHandle();
        if (handle != nullptr && handle->isExposed()) {
            break;
        }
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!window->grab().save(file, "PNG")) {
        std::fprintf(stderr, "lattix-loft: could not write the screenshot %s\n",
                     KETerminalText(file.toStdString()).c_str());
        return false;
    }
    return true;
}

} // namespace

bool KEWriteAppWindowScreenshots(KEAppDelegate& delegate, const QString& folder) {
    QDir().mkpath(folder);
    const QDir out(folder);
    bool written = true;
    delegate.showWelcomeWindow();
    written &= writeWindow(delegate.welcomeWindowController()->window(), out.filePath("welcome.png"));
    delegate.welcomeWindowController()->close();

    delegate.showPreferences();
    KEPreferencesWindowController* preferences = delegate.preferencesWindowController();
    KENSToolbarComponent* toolbar = preferences->hostView()->toolbarComponent();
    for (const std::string& identifier : toolbar->toolbarAllowedItemIdentifiers()) {
        toolbar->toolbarItemAction(identifier);
        written &= writeWindow(preferences->window(),
                               out.filePath(QStringLiteral("preferences-%1.png").arg(QString::fromStdString(identifier))));
    }
    preferences->window()->close();

    delegate.showAboutWindow();
    written &= writeWindow(delegate.aboutWindowController()->window(), out.filePath("about.png"));
    delegate.aboutWindowController()->window()->close();

    delegate.showLicenses();
    written &= writeWindow(delegate.licensesWindowController()->window(), out.filePath("licenses.png"));
    delegate.licensesWindowController()->window()->close();

    delegate.showHelp();
    KEDocumentationViewController* docs = delegate.docsWindow();
    for (int attempt = 0; attempt < 300 && docs != nullptr && !docs->pageLoaded(); ++attempt) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The web view draws a moment after the page is there.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    written &= writeWindow(docs, out.filePath("documentation.png"));
    return written;
}
