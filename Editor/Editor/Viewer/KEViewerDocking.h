// The live viewer docked beside the editor in its window, until the viewer gets a floating window of its
// own: a split view with the editor on the left and the viewer surface (device picker above the viewer)
// on the right, which keeps its width when the window resizes and may be collapsed.

#pragma once

#include "Editor/KEEditorSurfaceViewController.h"

class QWidget;

// The split view holding both; `viewer` receives the viewer's surface, owned by the split view.
QWidget* KEDockViewerBesideEditor(QWidget* editor, KEEditorSurfaceContext context,
                                  KEEditorSurfaceViewController*& viewer);
