// graph-shot: draws the root graph of a document to a PNG, as the editor's graph surface shows it, so that a
// person can look at it.
//
// Usage: graph-shot --screenshot FILE DOCUMENT
// Run it with QT_QPA_PLATFORM=offscreen where there is no display. Exit status 0 when the PNG was written,
// 1 when the document could not be read or the file not written, 2 for a wrong command line.
//
// A document written by hand may leave every patch at the origin, where the nodes would hide each other;
// the picture then spreads them in rows (the document itself is not changed).

#include "Graph/KEPatchEditorViewController.h"

#include "Document/KEDocument.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"
#include "ModelController/KEModelController.h"
#include "Values/KEPortValueEditors.h"

#include "tools/ke_shot_support.h"

#include "Dispatch/qt_main_queue.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The root with its patches in rows of four when they all stand on one cell.
KEPatchModelRef spreadIfPiled(const KEPatchModelRef& root) {
    const KEPatchList& patches = root->subpatches();
    if (patches.size() < 2 || !std::all_of(patches.begin(), patches.end(), [&](const KEPatchModelRef& patch) {
            return patch->position() == patches.front()->position();
        })) {
        return root;
    }
    KEPatchList spread;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        spread.push_back(patches[i]->modelWithPosition(
            {static_cast<double>(i % 4) * 40.0, static_cast<double>(i / 4) * 12.0}));
    }
    return root->modelWithSubpatches(std::move(spread));
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<KEShotArguments> arguments =
        readShotArguments(argc, argv, 1, 1, "graph-shot --screenshot FILE DOCUMENT");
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
        std::fprintf(stderr, "graph-shot: %s: %s\n", input.c_str(), opened.error().message.c_str());
        return 1;
    }
    const std::shared_ptr<KEDocument> document = opened.value();

    KEInstallPortValueEditors();
    KEInstallGraphLayerPreviews();
    KEEditorSurfaceContext context;
    context.document = document;
    KEPatchEditorViewController surface(context);
    surface.resize(1200, 800);
    KEGraphProps::Fields fields;
    fields.portValues = document->modelController()->portValues();
    const KEPatchModelRef root = spreadIfPiled(document->modelController()->root());
    // The root's layers, where the layer preview nodes find the layers their ports name.
    KELayerRowModel::PatchesByIdentifier layers;
    for (const KEPatchModelRef& subpatch : root->subpatches()) {
        layers.emplace(subpatch->identifier(), subpatch);
    }
    fields.layerRowModels = std::make_shared<const KELayerRowList>(
        KELayerRowModel::rowModelsFromLayerHierarchy(root->layerHierarchy(), layers));
    surface.setProps(KEGraphProps::make(std::move(fields)));
    surface.setRoot(root);
    surface.setCurrentPatch(root);
    surface.show();
    surface.forceComponentUpdateIfNeeded();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    surface.forceComponentUpdateIfNeeded();
    const bool written = surface.grab().save(output, "PNG");
    document->close();
    if (!written) {
        std::fprintf(stderr, "graph-shot: could not write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
