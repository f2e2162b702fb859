// Where the editor window puts the live viewer. Where the window system lets a program place its windows,
// the viewer floats in a window of its own docked to a corner of the editor (KEFloatingViewerController);
// where it cannot (Wayland), the viewer is docked inside the editor window: a split view with the editor
// on the left and the viewer surface on the right, which keeps its width when the window resizes and may be
// collapsed.

#pragma once

#include "EditorSurface/KEEditorSurfaceViewController.h"

class QWidget;

// The split view holding both; `viewer` receives the viewer's surface, owned by the split view.
QWidget* KEDockViewerBesideEditor(QWidget* editor, KEEditorSurfaceContext context,
                                  KEEditorSurfaceViewController*& viewer);

// Whether the viewer may float: the window system places windows where the program asks.
bool KEViewerCanFloat();

// The editor window's central widget for `editor`: the editor itself with a floating viewer, or the split
// view of KEDockViewerBesideEditor; `viewer` receives the viewer's surface, owned by the returned widget.
QWidget* KEPlaceViewerForEditor(QWidget* editor, KEEditorSurfaceContext context,
                                KEEditorSurfaceViewController*& viewer);
