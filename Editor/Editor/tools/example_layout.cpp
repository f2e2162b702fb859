// example-layout: brings the examples up to date the way the editor does, so that they open ready to read.
// Each example folder is opened in an editor with the program's graph surface; an offer to upgrade its
// patches to the library's versions is accepted; the root graph's nodes are laid out left to right in the
// order the values flow (sized as the graph view sizes them, none overlapping); and the document is saved
// by the editor's own save, whose "graph" replaces the example's.
//
// Usage: example-layout FOLDER...
// Run it with QT_QPA_PLATFORM=offscreen where there is no display. Exit status 0 when every folder was
// written, 1 otherwise. A developer's program: not installed.

#include "Graph/KEPatchEditorViewController.h"

#include "Graph/KEGraphComponent.h"
#include "GraphCore/KEGraphPlacement.h"

#include "Document/KEDocument.h"
#include "Editor/KEEditorViewController.h"
#include "EditorSurface/KEPatchEditorSurface.h"
#include "Editor/KEPatchUpgradeController.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"
#include "ModelController/KEModelController.h"
#include "Operations/KEInsertionModel.h"
#include "Values/KEPortValueEditors.h"

#include "tools/ke_shot_support.h"

#include "Dispatch/qt_main_queue.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Grid cells between columns and between the nodes of one column.
constexpr double kColumnGap = 6.0;
constexpr double kRowGap = 2.0;

// The corner of the graph that the docked viewer covers when a document opens at the default window size
// with the default device, in grid cells from the top-left node (which the graph shows 40 points in from
// its corner): the viewer reaches 258 points right and 476 points down; 20 points of room are added. The
// graph places its top-left node there whatever its position, so the first column starts below the viewer
// and the others right of it: the top and the left of the graph are then set by different nodes.
constexpr double kViewerCornerColumns = 34.0; // (258 + 20 - 40) / 7, rounded up
constexpr double kViewerCornerRows = 33.0;    // (476 + 20 - 40) / 14, rounded up

// Each node's column: the longest chain of connections that leads to it, cycles (a feedback loop's
// closing connection) broken where a depth-first walk first meets them.
std::map<std::uint64_t, int> columnsOf(const KEPatchModel& root) {
    std::map<std::uint64_t, std::vector<std::uint64_t>> feeds;
    std::set<std::uint64_t> nodes;
    for (const KEPatchModelRef& patch : root.subpatches()) {
        nodes.insert(patch->identifier());
    }
    for (const KEConnectionModel& connection : root.connections()) {
        if (nodes.contains(connection.fromPatch()) && nodes.contains(connection.toPatch()) &&
            connection.fromPatch() != connection.toPatch()) {
            feeds[connection.fromPatch()].push_back(connection.toPatch());
        }
    }
    // Forward edges only: those a depth-first walk does not find going back to a node still on its path.
    std::map<std::uint64_t, std::vector<std::uint64_t>> forward;
    std::map<std::uint64_t, int> state; // 1 on the path, 2 done
    std::function<void(std::uint64_t)> walk = [&](std::uint64_t node) {
        state[node] = 1;
        for (std::uint64_t next : feeds[node]) {
            if (state[next] == 1) {
                continue;
            }
            forward[node].push_back(next);
            if (state[next] == 0) {
                walk(next);
            }
        }
        state[node] = 2;
    };
    for (const KEPatchModelRef& patch : root.subpatches()) {
        if (state[patch->identifier()] == 0) {
            walk(patch->identifier());
        }
    }
    std::map<std::uint64_t, int> column;
    std::function<int(std::uint64_t)> depth = [&](std::uint64_t node) -> int {
        if (const auto found = column.find(node); found != column.end()) {
            return found->second;
        }
        int deepest = 0;
        for (const auto& [from, targets] : forward) {
            if (std::find(targets.begin(), targets.end(), node) != targets.end()) {
                deepest = std::max(deepest, depth(from) + 1);
            }
        }
        column[node] = deepest;
        return deepest;
    };
    for (std::uint64_t node : nodes) {
        depth(node);
    }
    return column;
}

// The root with every node of the graph placed (layers are not drawn there and keep their places): columns
// left to right, each node below the one before it in its column, ordered by where the nodes feeding it
// stand; the first column below the viewer's corner, the others right of it. In a graph of one column its
// first node goes right of the viewer; a graph of one node cannot keep clear of it (the graph shows that
// node in the corner wherever it is).
KEPatchModelRef laidOut(const KEPatchModelRef& root, const KEPatchLayoutCoordinator& coordinator,
                        const std::map<std::uint64_t, KESize>& shown) {
    const std::map<std::uint64_t, int> column = columnsOf(*root);
    const KESize grid = coordinator.graphGrid();
    std::map<int, std::vector<KEPatchModelRef>> columns;
    for (const KEPatchModelRef& patch : root->subpatches()) {
        if (!patch->isLayer()) {
            columns[column.at(patch->identifier())].push_back(patch);
        }
    }
    const bool oneColumn = columns.size() == 1;
    std::map<std::uint64_t, double> rowOf;
    std::map<std::uint64_t, KEPoint> placed;
    double x = 0.0;
    bool first = true;
    for (auto& [index, patches] : columns) {
        const auto feederRow = [&](const KEPatchModelRef& patch) {
            double sum = 0.0;
            int count = 0;
            for (const KEConnectionModel& connection : root->connections()) {
                if (connection.toPatch() == patch->identifier() && rowOf.contains(connection.fromPatch())) {
                    sum += rowOf[connection.fromPatch()];
                    ++count;
                }
            }
            return count == 0 ? 1e9 : sum / count;
        };
        std::stable_sort(patches.begin(), patches.end(), [&](const KEPatchModelRef& a, const KEPatchModelRef& b) {
            return feederRow(a) < feederRow(b);
        });
        double y = first && !oneColumn ? kViewerCornerRows : 0.0;
        double widest = 0.0;
        for (const KEPatchModelRef& patch : patches) {
            const auto found = shown.find(patch->identifier());
            const KESize size = found != shown.end() ? found->second : coordinator.sizeForPatchModel(*patch);
            const double width = std::ceil(size.width / grid.width);
            const double height = std::ceil(size.height / grid.height);
            if (oneColumn && patches.size() > 1 && patch == patches.front()) {
                // Beside the viewer it sets the graph's top; the nodes below the viewer set its left.
                placed[patch->identifier()] = KEPoint{std::max(x, kViewerCornerColumns), 0.0};
                rowOf[patch->identifier()] = 0.0;
                y = kViewerCornerRows;
                continue;
            }
            placed[patch->identifier()] = KEPoint{x, y};
            rowOf[patch->identifier()] = y;
            y += height + kRowGap;
            widest = std::max(widest, width);
        }
        x += widest + kColumnGap;
        if (first) {
            x = std::max(x, kViewerCornerColumns);
            first = false;
        }
    }
    KEPatchList subpatches;
    for (const KEPatchModelRef& patch : root->subpatches()) {
        const auto found = placed.find(patch->identifier());
        subpatches.push_back(found != placed.end() ? patch->modelWithPosition(found->second) : patch);
    }
    return root->modelWithSubpatches(std::move(subpatches));
}

bool relayOut(const fs::path& folder, const fs::path& temporary) {
    const auto fail = [&folder](const std::string& why) {
        std::fprintf(stderr, "example-layout: %s: %s\n", folder.c_str(), why.c_str());
        return false;
    };
    KEResult<std::shared_ptr<KEDocument>> opened = openDocumentAndWait(folder, temporary);
    if (!opened) {
        return fail(opened.error().message);
    }
    const std::shared_ptr<KEDocument> document = opened.value();

    auto editor = std::make_unique<KEEditorViewController>(document);
    editor->resize(1400, 900);
    editor->setAwaitingDocumentLoading(false);
    if (!waitFor([&] { return editor->isReady() && editor->upgradeCheckDone(); }, 60'000)) {
        return fail("the editor did not become ready");
    }
    if (const QPointer<QMessageBox> offer = editor->patchUpgradeController().sheet()) {
        std::printf("%s: %s\n", folder.filename().c_str(), qPrintable(offer->informativeText().section('\n', -1)));
        for (QAbstractButton* button : offer->buttons()) {
            if (button->text() == QStringLiteral("Upgrade All")) {
                button->click();
            }
        }
        waitFor([&] { return editor->root() == document->modelController()->root(); }, 60'000);
    }
    KEPatchEditorSurface* surface = editor->patchEditor();
    if (surface == nullptr) {
        return fail("no graph surface");
    }
    // The nodes' sizes as the graph view draws them, value editors and all.
    std::map<std::uint64_t, KESize> shown;
    if (auto* graph = dynamic_cast<KEPatchEditorViewController*>(editor->graphSurface())) {
        editor->show();
        for (int pass = 0; pass < 3; ++pass) {
            graph->forceComponentUpdateIfNeeded();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        for (const KEPatchNodeFrame& node : graph->editorView()->hostView()->snapshot()->frames()) {
            shown[node.patch] = node.frame.size;
        }
    }
    const KEInsertionModelRef model = editor->currentPatchInsertionModel();
    editor->insertInsertionModel(
        model->insertionModelWithPatch(laidOut(model->patch(), surface->layoutCoordinator(), shown)));
    if (!waitFor([&] { return editor->root() == document->modelController()->root(); }, 60'000)) {
        return fail("the layout did not reach the document");
    }

    const fs::path saved = temporary / (folder.filename().string() + ".kelvo");
    std::optional<KEResult<void>> written;
    document->save(saved, "com.orvanta.kelvo.composition", KESaveOperation::SaveTo,
                   [&](KEResult<void> result) { written = result; });
    if (!waitFor([&] { return written.has_value(); }, 60'000) || !*written) {
        return fail(written ? written->error().message : "no answer in time");
    }
    // The example's opening comment (what it shows and how it is run) is kept above the saved graph.
    std::string text;
    {
        std::ifstream old(folder / "graph");
        for (std::string line; std::getline(old, line) && line.starts_with('#');) {
            text += line + '\n';
        }
        std::ifstream in(saved / "graph");
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    editor.reset();
    document->close();
    std::ofstream out(folder / "graph", std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        return fail("could not write the graph");
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    if (argc < 2) {
        std::fprintf(stderr, "usage: example-layout FOLDER...\n");
        return 2;
    }
    KEInstallPortValueEditors();
    KEInstallGraphLayerPreviews();
    KEEditorSurfaceFactory surfaces = KEEditorSurfaceFactory::installed();
    surfaces.graph = &KEPatchEditorViewController::createSurface;
    KEEditorSurfaceFactory::install(std::move(surfaces));

    QTemporaryDir temporary;
    bool written = true;
    for (int index = 1; index < argc; ++index) {
        written &= relayOut(fs::absolute(argv[index]), temporary.path().toStdString());
    }
    return written ? 0 : 1;
}
