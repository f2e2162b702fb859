// KEEditorSurfaceViewController: the base of every editing surface the editor hosts (the patch graph, the
// layer panel, the viewer). It holds the references every surface shares (held without being retained: the
// editor owns them and the surfaces), receives the editor's state through setters that announce each change
// to a hook before it is stored, offers the two lifecycle hooks, and gives neutral answers that subclasses
// override.
//
// A setter acts only when handed a different object (identity, not equality): the hook runs with the new
// value while the getter still returns the old one, then the new value is stored. State objects are
// immutable, so holding the shared object stands for a copy of its value. Main thread only.

#pragma once

#include "EditorSurface/KEEditorControllerInterface.h"
#include "GraphCore/KEGraphProps.h"

#include "EngineBridge/KEDeviceDescription.h"
#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"
#include "ModelController/KEModelController.h"
#include "SystemModels/KESystemLookup.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class KEDocument;
class KEEditorRendererBridge;
class KEEditorShortcutRouter;
class KEPatchLibrary;
class KEPatchBackStack;
class KEResourceManaging;
class KEValueFormatter;

// The references a surface is made with; every one may be empty.
struct KEEditorSurfaceContext {
    KEEditorControllerInterface* editor = nullptr;
    std::weak_ptr<KEDocument> document;
    std::weak_ptr<KEResourceManaging> resourceManager;
    KEPatchBackStack* patchBackStack = nullptr;
    KEEditorShortcutRouter* shortcutRouter = nullptr;
    // The window's library, for the patch picker.
    const KEPatchLibrary* patchLibrary = nullptr;
    // The window's one reader of typed values, whose device constants follow the previewed device.
    std::weak_ptr<KEValueFormatter> valueFormatter{};
};

class KEEditorSurfaceViewController : public QWidget {
  public:
    explicit KEEditorSurfaceViewController(KEEditorSurfaceContext context, QWidget* parent = nullptr);
    ~KEEditorSurfaceViewController() override;

    KEEditorControllerInterface* editor() const { return context_.editor; }
    std::shared_ptr<KEDocument> document() const { return context_.document.lock(); }
    std::shared_ptr<KEResourceManaging> resourceManager() const { return context_.resourceManager.lock(); }
    KEPatchBackStack* patchBackStack() const { return context_.patchBackStack; }
    KEEditorShortcutRouter* shortcutRouter() const { return context_.shortcutRouter; }
    const KEPatchLibrary* patchLibrary() const { return context_.patchLibrary; }
    std::shared_ptr<KEValueFormatter> valueFormatter() const { return context_.valueFormatter.lock(); }

    // ======== State

    const KEGraphPropsRef& props() const { return props_; }
    const KEPatchModelRef& root() const { return root_; }
    const KEPatchModelRef& currentPatch() const { return currentPatch_; }
    const KEPatchModelRef& currentLayerPatch() const { return currentLayerPatch_; }
    const KEEditorFocusRef& focus() const { return focus_; }
    std::uint64_t hoveredLayer() const { return hoveredLayer_; }
    const KECanvasStateTreeNodeRef& rootStateTreeNode() const { return rootStateTreeNode_; }
    const KEDeviceDescriptionRef& device() const { return device_; }
    const KEPatchPrototypeNameLookupRef& prototypeNameLookup() const { return prototypeNameLookup_; }
    const KESystemLookupRef& systemLookup() const { return systemLookup_; }
    const KEFullLoopValuesRef& observedLoopValues() const { return observedLoopValues_; }

    void setProps(KEGraphPropsRef props);
    void setRoot(KEPatchModelRef root);
    void setCurrentPatch(KEPatchModelRef patch);
    void setCurrentLayerPatch(KEPatchModelRef patch);
    void setFocus(KEEditorFocusRef focus);
    void setHoveredLayer(std::uint64_t layer);
    void setRootStateTreeNode(KECanvasStateTreeNodeRef node);
    void setDevice(KEDeviceDescriptionRef device);
    void setPrototypeNameLookup(KEPatchPrototypeNameLookupRef lookup);
    void setSystemLookup(KESystemLookupRef lookup);
    void setObservedLoopValues(KEFullLoopValuesRef values);

    // ======== Lifecycle hooks (empty here)

    // Once, when the document and the builtin patches have loaded.
    virtual void documentIsReadyForInteraction() {}
    // Once, at the editor's tear-down, after the surface left its parent.
    virtual void documentWillClose() {}

    // ======== Neutral answers

    virtual KEIdentifierSet visiblePorts() const { return {}; }
    virtual KEConnectionDraggingTargetRef draggingTargetAtPoint(QPointF /*point*/) const { return nullptr; }
    virtual KEPatchModelRef hoveredPatch() const { return nullptr; }
    // The layer geometry of a surface that renders the prototype.
    virtual const KEEditorRendererBridge* rendererBridge() const { return nullptr; }
    // The layers panel's port lists (the panel answers them).
    virtual void expandPorts(std::uint64_t /*layer*/, bool /*closeOther*/) {}
    virtual void collapseAllPorts() {}
    virtual void expandAllPortCategoriesForPatch(std::uint64_t /*layer*/) {}
    // The editor's running state, for a surface that shows the running composition.
    virtual void setPaused(bool /*paused*/) {}
    // A viewer that records: the editor observes no port values meanwhile, and its stop command ends or
    // cancels the recording instead of stopping the composition.
    virtual bool recordingMode() const { return false; }
    virtual void recordStopOrCancelRequested() {}

    // Asks the editor to delete the selection.
    void deleteSelection();

  protected:
    // Hooks: called with the new value before it is stored.
    virtual void propsWillChange(const KEGraphPropsRef& /*props*/) {}
    virtual void rootWillChange(const KEPatchModelRef& /*root*/) {}
    virtual void currentPatchWillChange(const KEPatchModelRef& /*patch*/) {}
    virtual void currentLayerPatchWillChange(const KEPatchModelRef& /*patch*/) {}
    virtual void focusWillChange(const KEEditorFocusRef& /*focus*/) {}
    virtual void hoveredLayerWillChange(std::uint64_t /*layer*/) {}
    virtual void rootStateTreeNodeWillChange(const KECanvasStateTreeNodeRef& /*node*/) {}
    virtual void deviceWillChange(const KEDeviceDescriptionRef& /*device*/) {}
    virtual void prototypeNameLookupWillChange(const KEPatchPrototypeNameLookupRef& /*lookup*/) {}
    virtual void systemLookupWillChange(const KESystemLookupRef& /*lookup*/) {}
    virtual void observedLoopValuesWillChange(const KEFullLoopValuesRef& /*values*/) {}

    // The delete and forward-delete keys delete the selection through the editor; other keys go to the
    // shortcut router, first as they are pressed, then as typed text.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    KEEditorSurfaceContext context_;
    KEGraphPropsRef props_;
    KEPatchModelRef root_;
    KEPatchModelRef currentPatch_;
    KEPatchModelRef currentLayerPatch_;
    KEEditorFocusRef focus_;
    std::uint64_t hoveredLayer_ = 0;
    KECanvasStateTreeNodeRef rootStateTreeNode_;
    KEDeviceDescriptionRef device_;
    KEPatchPrototypeNameLookupRef prototypeNameLookup_;
    KESystemLookupRef systemLookup_;
    KEFullLoopValuesRef observedLoopValues_;
};
