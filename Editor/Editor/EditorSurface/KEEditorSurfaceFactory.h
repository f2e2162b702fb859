// KEEditorSurfaceFactory: where the program installs the surfaces the editor makes. Main thread only.

#pragma once

#include "EditorSurface/KEEditorSurfaceViewController.h"

#include <functional>

class KEPatchEditorSurface;

// Makes the editor's graph and layer surfaces. The program installs the real ones; where a slot is empty
// (tests and tools that do not link them) the editor uses its stand-ins. The graph surface adopts both
// the surface base and KEPatchEditorSurface.
struct KEEditorSurfaceFactory {
    struct GraphSurface {
        KEEditorSurfaceViewController* surface = nullptr;
        KEPatchEditorSurface* patchEditor = nullptr;
    };
    std::function<GraphSurface(const KEEditorSurfaceContext&)> graph;
    std::function<KEEditorSurfaceViewController*(const KEEditorSurfaceContext&)> layers;

    // Process-wide; install before the first editor is made.
    static void install(KEEditorSurfaceFactory factory);
    static const KEEditorSurfaceFactory& installed();
};
