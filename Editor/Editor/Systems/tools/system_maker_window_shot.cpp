// system-maker-window-shot: a system maker's window with its maker documents loaded, written as a
// screenshot so that a person can look at it.
//
//   system-maker-window-shot --screenshot FILE
//
// Makes a folder with two composition documents (three components, one plain group) and a maker beside
// them with one component excluded from export, opens the maker in its window (offscreen works), waits for
// the documents to load and writes the window as a PNG. A developer's program: not installed. Exits 0 when
// the PNG was written.

#include "Systems/KESystemFormats.h"
#include "Systems/KESystemMakerDocument.h"
#include "Systems/KESystemWindowController.h"
#include "Systems/tests/KESystemMakerDocuments.h"

#include "PatchLibrary/tests/KEPatchLibraryDocuments.h"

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
using kesystemmakertest::makerGraph;

namespace {

// Two composition documents in `folder` (three components and a plain group) and a maker beside them
// with one component excluded from export; the maker's path, or none (reported) when writing failed.
std::optional<fs::path> writeExampleMaker(const fs::path& folder) {
    const std::string buttons = makerGraph(100, {{11, "Primary Button", "com.lattix.kit.primary", "iOS"},
                                                 {12, "Secondary Button", "com.lattix.kit.secondary", "iOS"},
                                                 {13, "Scratch Group", "", ""}});
    const std::string cards = makerGraph(200, {{21, "Profile Card", "com.lattix.kit.card", "Android"}});
    if (!kelibrarytest::writeLibraryDocument(folder / "Buttons.kelvo", buttons) ||
        !kelibrarytest::writeLibraryDocument(folder / "Cards.lattix", cards)) {
        std::fprintf(stderr, "system-maker-window-shot: could not write the maker documents\n");
        return std::nullopt;
    }
    const auto info = KESystemInfoModel::newWithName("Buttons Kit", "Buttons and cards for every screen.",
                                                     "Lattix Design", "1.0", "com.lattix.kit", {});
    const KESystemMakerComponentList components = {
        KESystemMakerComponentModel::modelWithIdentifier(12, "Secondary Button", folder / "Buttons.kelvo", false)};
    const fs::path maker = folder / "Buttons Kit.lattix-system-maker";
    const KEResult<void> saved =
        KESystemFormats::writeSystemMaker(*KESystemMakerModel::newWithSystemInfo(info, {}, components), maker);
    if (!saved) {
        std::fprintf(stderr, "system-maker-window-shot: %s\n", saved.error().message.c_str());
        return std::nullopt;
    }
    return maker;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--screenshot") != 0) {
        std::fprintf(stderr, "usage: system-maker-window-shot --screenshot FILE\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);

    // The user's folders and preferences stay out of the run.
    QTemporaryDir scratch;
    if (!keepUserFoldersIn(scratch, "system-maker-window-shot")) {
        return 3;
    }

    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();

    const std::optional<fs::path> maker = writeExampleMaker(fs::path(scratch.path().toStdString()) / "Buttons Kit");
    if (!maker) {
        return 4;
    }

    KESystemMakerDocument::Options options;
    options.controllerEnvironment.temporaryFolder = fs::path(scratch.filePath(QStringLiteral("cache")).toStdString());
    options.autosavesInPlace = false;
    KEResult<std::unique_ptr<KESystemMakerDocument>> opened = KESystemMakerDocument::open(*maker, options);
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
