// system-shot: opens a system bundle in the system window and writes the window as a PNG, so that a person
// can look at it: the information, the patch list, the preview of the selected patch and the install
// toolbar.
//
// Usage: system-shot --screenshot FILE [--install] [--select N] [--brightness B] [BUNDLE]
// Without BUNDLE it writes a demonstration bundle ("Kit": a toggle, a stepper and a card layer) into a
// temporary folder and shows that. --install installs the system where it lies first (the toolbar then
// shows "System Already Installed"); --select picks the Nth patch of the list (0 is the first); --brightness
// sets the preview background's brightness (0 to 1). The preferences and the user's patch folder are
// temporary ones, so nothing of the user's changes. Run it with QT_QPA_PLATFORM=offscreen where there is no
// display. Exit status 0 when the PNG was written, 1 when the bundle could not be opened or the file not
// written, 2 for a wrong command line.

#include "Systems/KESystemContentHostView.h"
#include "Systems/KESystemController.h"
#include "Systems/KESystemDocument.h"
#include "Systems/tests/KESystemBundleFixture.h"
#include "tools/ke_shot_support.h"

#include "PatchLibrary/KESharedPatchLibrary.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: system-shot --screenshot FILE [--install] [--select N] [--brightness B] [BUNDLE]\n");
    return 2;
}

// The main queue and Qt's events, with objects deleted later, until `done`.
bool settle(const std::function<bool()>& done, int milliseconds = 30000) {
    return waitFor(
        [&] {
            kelvo::dispatch::mainQueue().drain();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        },
        milliseconds);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    QString screenshot;
    std::string bundleArgument;
    bool install = false;
    std::uint64_t select = 0;
    double brightness = 1.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--install") == 0) {
            install = true;
        } else if (std::strcmp(argv[i], "--select") == 0 && i + 1 < argc) {
            select = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--brightness") == 0 && i + 1 < argc) {
            brightness = std::strtod(argv[++i], nullptr);
        } else if (argv[i][0] != '-' && bundleArgument.empty()) {
            bundleArgument = argv[i];
        } else {
            return usage();
        }
    }
    if (screenshot.isEmpty()) {
        return usage();
    }

    QTemporaryDir scratch;
    const fs::path temporary = scratch.path().toStdString();
    kelvo::preferences::KEPreferences::useStoreFile((temporary / "preferences.ini").string());
    KESharedPatchLibrary library({temporary / "resources", temporary / "data"});
    fs::path bundle = bundleArgument;
    if (bundle.empty()) {
        bundle = temporary / "Kit.lattix-system";
        if (!kesystemtest::writeSystemBundle(bundle, kesystemtest::kitInfoJSON(), kesystemtest::kitComponents())) {
            std::fprintf(stderr, "system-shot: could not write the demonstration bundle\n");
            return 1;
        }
    }

    KEResult<QWidget*> opened = KESystemDocument::openInWindow(bundle, library);
    if (!opened) {
        std::fprintf(stderr, "system-shot: %s: %s\n", bundle.c_str(), opened.error().message.c_str());
        return 1;
    }
    QWidget* window = opened.value();
    KESystemDocument* document = KESystemDocument::documentOfWindow(window);
    KESystemContentHostView* view = document->contentView();
    if (!settle([&] { return view->systemPatches() != nullptr && !view->isDecodingHeaderIcon(); })) {
        std::fprintf(stderr, "system-shot: the patches did not load\n");
        return 1;
    }
    if (install) {
        KESystemController* controller = document->systemController();
        // The install's message would wait for a click: it goes to the terminal instead.
        controller->setAlerts({[](QWidget*, const KEError& error) {
                                   std::fprintf(stderr, "system-shot: %s\n", error.message.c_str());
                               },
                               [](QWidget*, const QString& message, const QString& informative) {
                                   std::fprintf(stderr, "system-shot: %s %s\n", qPrintable(message),
                                                qPrintable(informative));
                               }});
        controller->installSystemByMovingFirst(false);
    }
    view->setSelectedPatchIndex(select);
    view->setPreviewBackgroundWhiteBalance(brightness);
    // A live preview needs a moment for its engine to start and draw its first frames.
    settle([] { return false; }, 1800);
    if (!window->grab().save(screenshot, "PNG")) {
        std::fprintf(stderr, "system-shot: could not write %s\n", qPrintable(screenshot));
        return 1;
    }
    window->close();
    settle([] { return false; }, 100);
    return 0;
}
