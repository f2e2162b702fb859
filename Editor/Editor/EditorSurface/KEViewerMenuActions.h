// KEViewerMenuActions: the floating viewer's items of the editor window's View menu. The viewer floats in a
// window of its own, off the chain from the editor window's focus: the menus ask the editor's viewer surface
// last, and it carries the items out (KEEditorMenus).

#pragma once

#include <string>
#include <vector>

class QAction;

class KEViewerMenuActions {
  public:
    virtual void toggleExpandedViewer(QAction* sender) = 0;
    virtual void toggleViewerAutoHideTouchHint(QAction* sender) = 0;
    virtual void toggleViewerScaleTouchHintWithForce(QAction* sender) = 0;
    // The sender's data names the renderer type.
    virtual void chooseRendererType(QAction* sender) = 0;
    // The renderer types to choose from, for the menu's items.
    virtual std::vector<std::string> viewerRendererTypes() const = 0;

  protected:
    ~KEViewerMenuActions() = default;
};
