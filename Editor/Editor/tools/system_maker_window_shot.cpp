// system-maker-window-shot: a system maker's window with its maker documents loaded, written as a
// screenshot so that a person can look at it.
//
//   system-maker-window-shot --screenshot FILE
//
// Makes a folder with two composition documents (three components, one plain group) and a maker beside
// them with one component excluded from export, opens the maker in its window (offscreen works), waits for
// the documents to load and writes the window as a PNG. A developer's program: not installed. Exits 0 when
// the PNG was written.

#include "Systems/KESystemMakerDocument.h"
#include "Systems/KESystemWindowController.h"
#include "Systems/tests/KESystemMakerExample.h"

#include "Dispatch/qt_main_queue.h"

#include "tools/ke_shot_scratch.h"
#include "tools/ke_shot_support.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::optional<KEShotArguments> arguments = readShotArguments(argc, argv, 0, 0, "system-maker-window-shot --screenshot FILE");
    if (!arguments) {
        return 2;
    }
    const QString output = arguments->file;

    // The user's folders and preferences stay out of the run.
    QTemporaryDir scratch;
    if (!keepUserFoldersIn(scratch, "system-maker-window-shot")) {
        return 3;
    }

    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();

    const fs::path maker = fs::path(scratch.path().toStdString()) / "Buttons Kit" / "Buttons Kit.lattix-system-maker";
    if (!kesystemmakertest::writeExampleMaker(maker)) {
        std::fprintf(stderr, "system-maker-window-shot: could not write the example maker\n");
        return 4;
    }

    KESystemMakerDocument::Options options;
    options.controllerEnvironment.temporaryFolder = fs::path(scratch.filePath(QStringLiteral("cache")).toStdString());
    options.autosavesInPlace = false;
    KEResult<std::unique_ptr<KESystemMakerDocument>> opened = KESystemMakerDocument::open(maker, options);
    if (!opened) {
        std::fprintf(stderr, "system-maker-window-shot: %s\n", opened.error().message.c_str());
        return 5;
    }
    KESystemMakerDocument& document = *opened.value();
    document.makeWindowControllers();
    document.showWindows();
    KESystemMakerController* controller = document.makerController();
    const bool loaded = controller != nullptr && waitFor([controller] {
        return !controller->isLoading() && controller->visibleRowModels().size() == 6;
    });
    if (!loaded) {
        std::fprintf(stderr, "system-maker-window-shot: the maker documents did not load\n");
        return 6;
    }
    // Two passes of the event loop lay the rebuilt view out.
    waitFor([] { return false; }, 300);
    const int status = document.window()->grab().save(output, "PNG") ? 0 : 7;
    document.close();
    return status;
}
