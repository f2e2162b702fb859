// layer-picker-shot: the "New Layer" popover of an empty composition, written as a screenshot, so that a
// person can look at it.
//
//   layer-picker-shot --screenshot FILE [SEARCH]
//
// Opens an empty composition in an editor (offscreen works), opens the layer picker from a button, types
// the search when one is given, moves the selection one row down and one tile right, and writes the popover
// as a PNG. A developer's program: not installed. Exits 0 when the PNG was written.

#include "Editor/KELayerPickerInsertion.h"

#include "Document/KEDocument.h"
#include "Editor/KEEditorViewController.h"
#include "Viewer/KEDeviceInfo.h"

#include "Dispatch/qt_main_queue.h"

#include "tools/ke_shot_scratch.h"
#include "tools/ke_shot_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::optional<KEShotArguments> arguments =
        readShotArguments(argc, argv, 0, 1, "layer-picker-shot --screenshot FILE [SEARCH]");
    if (!arguments) {
        return 2;
    }
    const QString output = arguments->file;
    const std::string search = arguments->rest.empty() ? "" : arguments->rest[0];

    // The user's folders and preferences stay out of the run.
    QTemporaryDir scratch;
    if (!keepUserFoldersIn(scratch, "layer-picker-shot")) {
        return 3;
    }

    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();

    KEDocument::Options options;
    options.temporaryFolder = fs::path(scratch.filePath(QStringLiteral("documents")).toStdString());
    options.initialDevice = KEDeviceInfo::genericDeviceWithName("Phone", 2, {375, 667});
    fs::create_directories(options.temporaryFolder);
    KEResult<std::shared_ptr<KEDocument>> created = KEDocument::create(options);
    if (!created) {
        std::fprintf(stderr, "layer-picker-shot: %s\n", created.error().message.c_str());
        return 3;
    }
    std::shared_ptr<KEDocument> document = created.value();
    int status = 0;
    {
        KEEditorViewController editor(document);
        editor.resize(1100, 760);
        editor.setAwaitingDocumentLoading(false);
        // Every source loaded first: a later library update would select the first entry again.
        if (!waitFor([&] { return editor.isReady() && !editor.awaitingOtherSourcesLoading(); })) {
            std::fprintf(stderr, "layer-picker-shot: the editor did not become ready\n");
            return 5;
        }
        auto* button = new QPushButton(QStringLiteral("+"), &editor);
        button->setGeometry(300, 10, 44, 27);
        editor.show();
        KELayerPickerInsertion& insertion = KELayerPickerInsertion::forEditor(editor);
        insertion.show(button, KELayerPickerController::Source::Toolbar);
        KELayerPickerPopoverController* content = insertion.picker().content();
        if (content == nullptr || insertion.picker().popover() == nullptr) {
            std::fprintf(stderr, "layer-picker-shot: the picker did not open\n");
            return 6;
        }
        if (!search.empty()) {
            content->changeSearch(search);
        }
        content->selectNextPatch(0, 1);
        content->selectNextPatch(1, 0);
        QElapsedTimer clock;
        clock.start();
        waitFor([&] { return clock.elapsed() > 400; });
        content->hostView()->forceComponentUpdateIfNeeded();
        waitFor([&] { return clock.elapsed() > 700; });
        status = insertion.picker().popover()->grab().save(output, "PNG") ? 0 : 7;
    }
    document->close();
    return status;
}
