// KELayerMenuActions: the Layer menu's commands. The layers panel carries them out while the focus is in
// it; elsewhere the items have no target and stay disabled. Declared here so that the menus can name the
// actions without depending on the panel.

#pragma once

class QAction;

class KELayerMenuActions {
  public:
    virtual void createPatchGroup(QAction* sender) = 0;
    virtual void ungroupPatches(QAction* sender) = 0;
    virtual void createComponent(QAction* sender) = 0;
    virtual void toggleLayerEnabled(QAction* sender) = 0;
    virtual void createLayerMask(QAction* sender) = 0;
    virtual void addToLayerMask(QAction* sender) = 0;
    virtual void bringToFront(QAction* sender) = 0;
    virtual void bringForward(QAction* sender) = 0;
    virtual void sendBackward(QAction* sender) = 0;
    virtual void sendToBack(QAction* sender) = 0;
    virtual void showPatchInfo(QAction* sender) = 0;

  protected:
    ~KELayerMenuActions() = default;
};
