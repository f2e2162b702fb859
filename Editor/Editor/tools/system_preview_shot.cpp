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
    const std::optional<KEShotArguments> arguments = readShotArguments(argc, argv, 2, 2, "system-preview-shot --screenshot FILE EXAMPLE PATCH");
    if (!arguments) {
        return 2;
    }
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();

    const KEPatchAndValuesModelRef model =
        kesystempreviewtest::examplePatch(arguments->rest[0], std::strtoull(arguments->rest[1].c_str(), nullptr, 10));
    if (!model) {
        std::fprintf(stderr, "system-preview-shot: no patch %s in %s\n", arguments->rest[1].c_str(),
                     arguments->rest[0].c_str());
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
    if (!host.grab().save(arguments->file, "PNG")) {
        std::fprintf(stderr, "system-preview-shot: could not write %s\n", qPrintable(arguments->file));
        return 1;
    }
    return 0;
}
