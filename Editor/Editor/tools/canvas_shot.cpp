// canvas-shot: draws the canvas of a document to a PNG, so that a person can look at it: every canvas state's
// live screen laid out as the state tree, their titles and the lines between them, a selected layer with
// its handles, and the guides of a move under way. The editor keeps its canvas slot empty; this program
// opens the document in an editor and makes the canvas surface itself.
//
// Usage: canvas-shot --screenshot FILE DOCUMENT
// FILE shows a move under way (its guides, the readout); FILE with "-selected" before its extension shows
// the selected layer at rest with its handles.
// A document with only its start state gets a second state (in memory; nothing is saved), so that the
// picture shows a connection. Run it with QT_QPA_PLATFORM=offscreen where there is no display. Exit status
// 0 when the PNG was written, 1 when the document could not be opened or the file not written, 2 for a
// wrong command line.

#include "Canvas/KECanvasController.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/KECanvasView.h"

#include "Document/KEDocument.h"
#include "Editor/KEEditorViewController.h"
#include "Model/KEPatchModel.h"
#include "ModelController/KEModelController.h"

#include "tools/ke_shot_support.h"

#include "Dispatch/qt_main_queue.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The editor's state handed to the canvas, as the editor does for its own surfaces.
void canvasShotSync(KEEditorViewController& editor, KECanvasController& canvas) {
    waitFor([] { return false; }, 30);
    canvas.setDevice(editor.device());
    canvas.setRoot(editor.root());
    canvas.setCurrentPatch(editor.currentPatch());
    canvas.setFocus(editor.focus());
    canvas.setProps(editor.props());
}

void canvasShotDraw(KEEditorViewController& editor, KECanvasController& canvas) {
    for (int i = 0; i < 4; ++i) {
        canvas.renderFrames();
        waitFor([] { return false; }, 10);
    }
    canvasShotSync(editor, canvas);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<KEShotArguments> arguments =
        readShotArguments(argc, argv, 1, 1, "canvas-shot --screenshot FILE DOCUMENT");
    if (!arguments) {
        return 2;
    }
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    const QString output = arguments->file;
    const std::filesystem::path input = arguments->rest[0];

    QTemporaryDir temporary;
    KEResult<std::shared_ptr<KEDocument>> opened = openDocumentAndWait(input, temporary.path().toStdString());
    if (!opened) {
        std::fprintf(stderr, "canvas-shot: %s: %s\n", input.c_str(), opened.error().message.c_str());
        return 1;
    }
    const std::shared_ptr<KEDocument> document = opened.value();

    int status = 0;
    {
        KEEditorViewController editor(document);
        editor.setAwaitingDocumentLoading(false);
        if (!waitFor([&] { return editor.isReady() && editor.upgradeCheckDone(); }, 60'000)) {
            std::fprintf(stderr, "canvas-shot: the editor did not become ready\n");
            document->close();
            return 1;
        }
        // The offer to upgrade old builtin patches is answered "Later": the document stays as it was.
        if (const QPointer<QMessageBox> offer = editor.patchUpgradeController().sheet()) {
            offer->reject();
            delete offer.data();
        }

        KEEditorSurfaceContext context;
        context.editor = &editor;
        context.document = document;
        context.patchLibrary = &editor.patchLibrary();
        KECanvasController canvas(context);
        canvas.setRenderersRunOnTheirOwn(false);
        canvas.resize(1400, 900);
        KECanvasView* view = canvas.canvasView();
        canvasShotSync(editor, canvas);
        waitFor([&] { return canvas.activeRenderer() != nullptr; }, 60'000);
        if (canvas.stateIdentifiers().size() < 2) {
            canvas.canvasAddState();
            canvasShotSync(editor, canvas);
            waitFor(
                [&] {
                    for (const std::uint64_t state : canvas.stateIdentifiers()) {
                        if (!canvas.rendererForState(state)) {
                            return false;
                        }
                    }
                    return true;
                },
                60'000);
            // Back to the start state.
            canvas.selectCanvasState(0);
            canvasShotSync(editor, canvas);
        }
        view->setMagnification(0.75);
        canvasShotDraw(editor, canvas);

        // Shown before anything is placed by window coordinates: the pane settles in the visible area.
        canvas.show();
        waitFor([] { return false; }, 100);
        // The start state's screen near the top left.
        if (KECanvasRenderComponent* start = view->screenForState(0)) {
            view->scrollView()->horizontalScrollBar()->setValue(start->x() - 60);
            view->scrollView()->verticalScrollBar()->setValue(start->y() - 60);
        }
        // The first layer of the start state that the canvas can select and that does not fill the screen.
        const KECanvasScreen screen = canvas.canvasScreen();
        for (const KEPatchModelRef& patch : editor.root()->subpatches()) {
            canvas.focusLayersInState({patch->identifier()}, 0);
            canvasShotSync(editor, canvas);
            canvasShotDraw(editor, canvas);
            const auto& frames = canvas.selectedLayerFrames();
            if (!canvas.selectedLayerModels().empty() && !frames.empty() &&
                frames.begin()->second.size.width > 0.0 && frames.begin()->second.size.width < screen.width) {
                break;
            }
        }
        // The selected layer at rest, with its handles, beside the main picture ("NAME-selected.png"):
        // while a move runs the handles step aside.
        {
            view->invalidateOverlay();
            waitFor([] { return false; }, 50);
            QString selectedOutput = output;
            const int dot = selectedOutput.lastIndexOf('.');
            selectedOutput.insert(dot > 0 ? dot : selectedOutput.size(), QStringLiteral("-selected"));
            for (const KELayerHandlesView* handles : view->handlesViews()) {
                std::fprintf(stderr, "canvas-shot: at rest, handles of layer %llu show %s\n",
                             static_cast<unsigned long long>(handles->layer()),
                             handles->handleVisible(0) ? "all eight" : "none");
            }
            if (!canvas.grab().save(selectedOutput, "PNG")) {
                std::fprintf(stderr, "canvas-shot: could not write %s\n", qPrintable(selectedOutput));
                status = 1;
            }
        }
        // A move under way, so that the guides it snaps to show.
        if (!canvas.selectedLayerModels().empty()) {
            // The pointer on the middle of the layer (in the screen's points), where the readout stands
            // beside it.
            const KERect frame = canvas.selectedLayerFrames().begin()->second;
            const KEPoint cursor{frame.origin.x + frame.size.width / 2.0,
                                 frame.origin.y + frame.size.height / 2.0};
            canvas.draggedLayers({0.0, 0.0}, KECanvasGestureState::Began, false, cursor);
            canvas.draggedLayers({0.4, 0.4}, KECanvasGestureState::Changed, false, cursor);
            waitFor([] { return false; }, 30);
        }
        view->invalidateOverlay();
        waitFor([] { return false; }, 50);
        for (const KELayerHandlesView* handles : view->handlesViews()) {
            std::fprintf(stderr, "canvas-shot: handles of layer %llu at (%d, %d) size %d x %d\n",
                         static_cast<unsigned long long>(handles->layer()), handles->x(), handles->y(),
                         handles->width(), handles->height());
        }
        std::fprintf(stderr, "canvas-shot: %zu guides shown\n", canvas.visibleGuides().size());
        if (!canvas.grab().save(output, "PNG")) {
            std::fprintf(stderr, "canvas-shot: could not write %s\n", qPrintable(output));
            status = 1;
        }
        if (canvas.dragMoving()) {
            canvas.draggedLayers({0.4, 0.4}, KECanvasGestureState::Ended);
        }
        canvas.hide();
    }
    document->close();
    waitFor([] { return true; });
    return status;
}
