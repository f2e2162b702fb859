// system-preview-shot: the live preview of one system patch, written as a screenshot, so that a person can
// look at it.
//
//   system-preview-shot --screenshot FILE EXAMPLE PATCH
//
// Reads the example's composition (a folder of the examples with its "graph"), shows its subpatch PATCH
// (an identifier) in a 360 by 240 point preview, waits until the preview's own engine has drawn it and
// writes the window as a PNG. A developer's program: not installed. Exits 0 when the PNG was written.

#include "Systems/KESystemPatchPreviewComponent.h"

#include "Systems/tests/KESystemPreviewTestSupport.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include "tools/ke_shot_support.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "--screenshot") != 0) {
        std::fprintf(stderr, "usage: system-preview-shot --screenshot FILE EXAMPLE PATCH\n");
        return 2;
    }
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();

    const KEPatchAndValuesModelRef model =
        kesystempreviewtest::examplePatch(argv[3], std::strtoull(argv[4], nullptr, 10));
    if (!model) {
        std::fprintf(stderr, "system-preview-shot: no patch %s in %s\n", argv[4], argv[3]);
        return 3;
    }
    kesystempreviewtest::PreviewHost host(model, {1, 1, 1, 1});
    host.resize(360, 240);
    host.show();
    host.forceComponentUpdateIfNeeded();
    const KESystemPatchPreviewComponentController* controller = host.controller();
    const bool drawn = waitFor([&] {
        kelvo::dispatch::mainQueue().drain();
        if (controller == nullptr || controller->renderer() == nullptr) {
            return false;
        }
        const auto image = controller->renderer()->outputImage();
        return image && !image->empty() && controller->renderer()->nextFrameNumber() > 3;
    });
    if (!drawn) {
        std::fprintf(stderr, "system-preview-shot: the preview drew nothing\n");
        return 4;
    }
    waitFor([] { return false; }, 200); // the last frame reaches the output view
    if (!host.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "system-preview-shot: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
