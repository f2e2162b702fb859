#include "Viewer/KEViewerDocking.h"

#include "Viewer/KEDockedViewerSurface.h"
#include "Viewer/KEFloatingViewerController.h"

#include "EditorSurface/KESplitViewController.h"

#include <QGuiApplication>

namespace {

constexpr double kViewerMinimumWidth = 260.0;
constexpr double kViewerPreferredWidth = 400.0;

} // namespace

QWidget* KEDockViewerBesideEditor(QWidget* editor, KEEditorSurfaceContext context,
                                  KEEditorSurfaceViewController*& viewer) {
    viewer = new KEDockedViewerSurface(std::move(context));
    auto editorItem = std::make_shared<KESplitViewItem>(editor, "editor");
    editorItem->minimumSize = 400;
    auto viewerItem = std::make_shared<KESplitViewItem>(viewer, "viewer");
    viewerItem->minimumSize = kViewerMinimumWidth;
    viewerItem->preferredInitialSize = kViewerPreferredWidth;
    viewerItem->isFixedPanel = true;
    viewerItem->canCollapse = true;
    return new KESplitViewController({editorItem, viewerItem}, 0);
}

bool KEViewerCanFloat() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

QWidget* KEPlaceViewerForEditor(QWidget* editor, KEEditorSurfaceContext context,
                                KEEditorSurfaceViewController*& viewer) {
    if (!KEViewerCanFloat()) {
        return KEDockViewerBesideEditor(editor, std::move(context), viewer);
    }
    // The surface takes no room: it only keeps the viewer, whose window it docks to the editor's.
    viewer = new KEFloatingViewerController(std::move(context), editor);
    return editor;
}
