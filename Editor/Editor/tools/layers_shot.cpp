// layers-shot: the layers panel of a composition, written as a screenshot, so that a person can look at it.
//
//   layers-shot --screenshot FILE DOCUMENT
//   layers-shot --drag-screenshot|--menu-screenshot|--combiner-screenshot FILE DOCUMENT
//   layers-shot --group-screenshot FILE DOCUMENT
//
// Opens the document in an editor (offscreen works), selects its first layer and opens that layer's ports,
// lets the panel build, and writes the panel as a PNG. The other modes write the editor's window: with a
// drag in progress, with the first layer's interaction menu open, or with two canvas states, a number input
// of the first layer driven per state and its combiner popover open. A developer's program: not installed. Exits 0 when
// the PNG was written.

#include "LayerHierarchy/KELayerHierarchyController.h"
#include "LayerHierarchy/Components/KELayerDraggingStackComponent.h"
#include "LayerHierarchy/KELayerHitTesting.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "LayerHierarchy/Components/KECombinerCount.h"
#include "LayerHierarchy/tests/KELayerCombinerSetup.h"

#include "Document/KEDocument.h"
#include "Editor/KEEditorViewController.h"
#include "Model/KEEditorFocus.h"
#include "Operations/KEEditorRendererBridge.h"
#include "Viewer/KEDockedViewerSurface.h"

#include "Dispatch/qt_main_queue.h"

#include "tools/ke_shot_scratch.h"
#include "tools/ke_shot_support.h"

#include <QApplication>
#include <QPainter>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using namespace kelvo::quiltwork;

namespace {

void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: layers-shot --screenshot|--drag-screenshot|--menu-screenshot|--combiner-screenshot|"
                 "--group-screenshot FILE DOCUMENT\n");
    return 2;
}

// The window with the popover, a window of its own, drawn over it where it stands.
bool saveWindowWithPopover(QWidget* window, QWidget* popover, const QString& output) {
    QImage image = window->grab().toImage();
    if (popover != nullptr && popover->isVisible()) {
        QPainter painter(&image);
        painter.drawImage(popover->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), popover->grab().toImage());
    }
    return image.save(output, "PNG");
}

// Two states, the first layer's first number input driven in both, the layer inspected in the second
// state and its badge's popover open.
bool openCombinerPopover(KEEditorViewController& editor, KELayerHierarchyController& panel, std::uint64_t layer) {
    const auto settled = [&editor] {
        waitFor([&editor] { return editor.root() == editor.document()->modelController()->root(); });
    };
    const std::vector<KECanvasStateModelRef> states = kelayersetup::addCanvasStates(editor, 2, settled);
    const KEPatchModelRef patch = editor.currentPatch()->findPatchWithIdentifier(layer);
    const KEPortModelRef input = patch ? kelayersetup::firstNumberInput(*patch) : nullptr;
    if (states.size() < 2 || !input) {
        return false;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const KEPatchModelRef current = editor.currentPatch()->findPatchWithIdentifier(layer);
        if (!kelayersetup::addCombiner(editor, current, input, states[i]->identifier(), 0.5 - 0.25 * i, settled)) {
            return false;
        }
    }
    editor.focusLayer(layer, states[1]->identifier());
    settle(300);
    panel.hostView()->forceComponentUpdateIfNeeded();
    const QWComponent* badge = nullptr;
    KELayoutQuery(panel.hostView()->currentLayout(), KELayoutQueryDirection::Forward,
                  [&](const QWComponentLayout& child, QWRect) {
                      if (badge == nullptr && dynamic_cast<const KECombinerCountComponent*>(child.component().get())) {
                          badge = child.component().get();
                      }
                      return badge != nullptr ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Enter;
                  });
    if (badge == nullptr) {
        return false;
    }
    const auto* counted = static_cast<const KECombinerCountComponent*>(badge);
    panel.showCombinerPopover(badge, counted->stack(), layer);
    settle(300);
    return panel.combinerPopover() != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // --drag-screenshot: the bottom layer dragged over the top of the list, before the release.
    const bool dragging = argc == 4 && std::strcmp(argv[1], "--drag-screenshot") == 0;
    const bool menu = argc == 4 && std::strcmp(argv[1], "--menu-screenshot") == 0;
    const bool combiner = argc == 4 && std::strcmp(argv[1], "--combiner-screenshot") == 0;
    // --group-screenshot: the third and fourth layers from the back grouped with the Group Layers command, the new
    // group open. Grouping measures the layers in the viewer, so a viewer runs beside the editor.
    const bool grouping = argc == 4 && std::strcmp(argv[1], "--group-screenshot") == 0;
    if (argc != 4 || (!dragging && !menu && !combiner && !grouping && std::strcmp(argv[1], "--screenshot") != 0)) {
        return usage();
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    const fs::path documentPath = fs::path(argv[3]);

    // The user's folders and preferences stay out of the run.
    QTemporaryDir scratch;
    if (!keepUserFoldersIn(scratch, "layers-shot")) {
        return 3;
    }

    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    KEInstallLayerHierarchySurface();

    KEDocument::Options options;
    options.temporaryFolder = fs::path(scratch.filePath(QStringLiteral("documents")).toStdString());
    fs::create_directories(options.temporaryFolder);
    KEResult<std::shared_ptr<KEDocument>> created = KEDocument::create(options);
    if (!created) {
        std::fprintf(stderr, "layers-shot: %s\n", created.error().message.c_str());
        return 3;
    }
    std::shared_ptr<KEDocument> document = created.value();
    std::optional<KEResult<void>> read;
    if (KEResult<void> started = document->read(documentPath, [&](KEResult<void> result) { read = result; });
        !started) {
        std::fprintf(stderr, "layers-shot: %s\n", started.error().message.c_str());
        return 4;
    }
    if (!waitFor([&] { return read.has_value(); }) || !*read) {
        std::fprintf(stderr, "layers-shot: %s could not be read\n", documentPath.string().c_str());
        return 4;
    }

    int status = 0;
    {
        KEEditorViewController editor(document);
        editor.resize(1100, 760);
        editor.setAwaitingDocumentLoading(false);
        if (!waitFor([&] { return editor.isReady(); })) {
            std::fprintf(stderr, "layers-shot: the editor did not become ready\n");
            return 5;
        }
        auto* panel = dynamic_cast<KELayerHierarchyController*>(editor.layerSurface());
        if (panel == nullptr) {
            std::fprintf(stderr, "layers-shot: the editor shows no layers panel\n");
            return 5;
        }
        editor.show();
        const KELayerRowList& rows = panel->visibleRowModels();
        if (grouping && rows.size() > 4) {
            KEDockedViewerSurface viewer({&editor, document, {}, nullptr, nullptr});
            viewer.resize(400, 720);
            editor.setViewerSurface(&viewer);
            viewer.show();
            const std::uint64_t first = rows[rows.size() - 3]->identifier();
            const std::uint64_t second = rows[rows.size() - 4]->identifier();
            if (!waitFor([&] {
                    const KEEditorRendererBridge* bridge = editor.editorRendererBridge();
                    return bridge != nullptr && !(bridge->boundingRectOfLayerPatch(first) == KERect{});
                })) {
                std::fprintf(stderr, "layers-shot: the viewer drew no layers\n");
                status = 5;
            } else {
                editor.focusLayers({first, second});
                settle(200);
                panel->createPatchGroup(nullptr);
                settle(400);
                const std::uint64_t group = editor.focus() ? editor.focus()->selectedPatch() : 0;
                const auto shown = [&](std::uint64_t layer) {
                    return std::any_of(panel->visibleRowModels().begin(), panel->visibleRowModels().end(),
                                       [&](const KELayerRowModelRef& row) { return row->identifier() == layer; });
                };
                if (group != 0 && !shown(first)) {
                    panel->layerRowToggleGroupExpansion(nullptr, group);
                }
                settle(400);
                panel->hostView()->forceComponentUpdateIfNeeded();
                settle(200);
                status = panel->grab().save(output, "PNG") ? 0 : 6;
            }
            editor.setViewerSurface(nullptr);
            viewer.documentWillClose();
        } else if (dragging && rows.size() > 2) {
            settle(400);
            panel->hostView()->forceComponentUpdateIfNeeded();
            const auto rowPoint = [&](std::uint64_t layer, double fraction) {
                QWidget* view = layerRowViewForLayer(layer, panel->hostView()->currentLayout());
                return view != nullptr ? QPointF(view->mapTo(view->window(), QPointF(70, view->height() * fraction)))
                                       : QPointF();
            };
            const std::uint64_t top = rows[1]->identifier();
            const QPointF target = rowPoint(top, 0.3) + QPointF(12, 0);
            panel->beginLayerDrag(rows.back()->identifier(), rowPoint(rows.back()->identifier(), 0.5), false);
            panel->hostView()->forceComponentUpdateIfNeeded();
            panel->moveLayerDrag(target);
            settle(300);
            panel->hostView()->forceComponentUpdateIfNeeded();
            if (panel->draggingStack() != nullptr) {
                panel->draggingStack()->forceComponentUpdateIfNeeded();
            }
            settle(200);
            status = editor.window()->grab().save(output, "PNG") ? 0 : 6;
            panel->cancelLayerDrag();
        } else if ((menu || combiner) && rows.size() > 1) {
            const std::uint64_t layer = rows[1]->identifier();
            editor.focusLayer(layer);
            settle(400);
            panel->hostView()->forceComponentUpdateIfNeeded();
            QWidget* popover = nullptr;
            if (menu) {
                QWidget* rowView = layerRowViewForLayer(layer, panel->hostView()->currentLayout());
                panel->layerRowPresentInteractionMenu(nullptr, editor.currentPatch()->findPatchWithIdentifier(layer), {},
                                                      rowView);
                popover = panel->addInteractionPopover();
            } else if (openCombinerPopover(editor, *panel, layer)) {
                popover = panel->combinerPopover();
            }
            settle(300);
            if (popover == nullptr) {
                std::fprintf(stderr, "layers-shot: the popover did not open\n");
                status = 7;
            } else if (!saveWindowWithPopover(editor.window(), popover, output)) {
                status = 6;
            }
        } else {
            // The first layer selected, with its ports open; the second hovered.
            if (rows.size() > 1) {
                editor.focusLayer(rows[1]->identifier());
                panel->expandPorts(rows[1]->identifier(), true);
            }
            if (rows.size() > 2) {
                editor.setHoveredLayer(rows[2]->identifier());
            }
            settle(400);
            panel->hostView()->forceComponentUpdateIfNeeded();
            settle(200);
            if (!panel->grab().save(output, "PNG")) {
                std::fprintf(stderr, "layers-shot: %s could not be written\n", qPrintable(output));
                status = 6;
            }
        }
    }
    document->close();
    settle(50);
    return status;
}
