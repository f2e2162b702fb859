// KEPortValueHostComponent: the component every surface places where the value of a port is shown (beside
// the ports of patch nodes, in the layer inspector, the combiner popover and on the canvas overlay). It
// decides whether the port shows a value at all, chooses the editor class for the port's type, builds one
// editor to size itself, and leaves the live work to its controller.
//
// The controller builds a second editor inside the host's own view, under a scope root of its own, and
// watches the port in the surface's KEPortValuesManager. A new live value, a state change inside the editor
// or a rebuilt host asks for a remount, which the host view's next layout pass performs: the editor is
// rebuilt (reused while its memo key is unchanged) and mounted again only when it changed. So a value that
// changes every frame never rebuilds the patch node, the layer row or the surface; and the widgets the
// editor mounts are reused, so focus, caret and selection survive.
//
// The host reads from the component context: KEGraphProps (focus, live values, layer rows, drag target),
// KEPortValuesManager, KEComponentIndexPath, KEResourceManager, KEValueFormatter and KEPortValueStaticMarker.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"
#include "Values/KEPortValueEditorClass.h"

#include "GraphCore/KEPortValueObserver.h"
#include "GraphCore/KEPortValuesManager.h"

#include "SharedViews/KEComponentLayoutDescription.h"
#include "SharedViews/KEPlainBackdrop.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component.h"
#include "Quiltwork/component_controller.h"
#include "Quiltwork/memoizer.h"
#include "Quiltwork/mount.h"

#include <QPointer>
#include <QSize>

#include <memory>
#include <vector>

class KEPortValueHostComponentController;
class KEPortValueHostComponentView;

class KEPortValueHostComponent final : public kelvo::quiltwork::QWComponent,
                                       public KEComponentLayoutNestedHost,
                                       public KEComponentLayoutPath {
  public:
    // A port of a patch node: location 0, scope identifier the port's.
    static std::shared_ptr<const KEPortValueHostComponent>
    newForPatchWithPort(const KEPortModelRef& port, bool isInput, kelvo::quiltwork::QWComponentSize size,
                        KEPatchColor patchColor);
    // A layer input in the layer inspector, with the caller's attribute set.
    static std::shared_ptr<const KEPortValueHostComponent>
    newForLayerValuePort(const KEPortModelRef& port, std::uint64_t identifier,
                         const KEPortBindingModelRef& bindingModel,
                         const KEPortValueComponentStyling::Attributes& styleAttributes);
    // One component of an unbound vector layer input.
    static std::shared_ptr<const KEPortValueHostComponent>
    newForUnboundLayerVectorSubport(const KEPortModelRef& port, std::uint64_t identifier,
                                    std::uint64_t component);
    static std::shared_ptr<const KEPortValueHostComponent> newForCanvasWithPort(const KEPortModelRef& port,
                                                                                bool isInput);
    static std::shared_ptr<const KEPortValueHostComponent>
    newForCanvasCombinerTypePort(const KEPortModelRef& port);
    static std::shared_ptr<const KEPortValueHostComponent>
    newForCombinerPopoverWithPort(const KEPortModelRef& port);

    // The host, or none when the port shows no value (no port, a hidden value, no editor class, an editor
    // with nothing to show, a port identifier of 0).
    static std::shared_ptr<const KEPortValueHostComponent>
    newWithPort(const KEPortModelRef& port, std::uint64_t identifier, bool isInput,
                KEPortValueLocation location, const KEPortBindingModelRef& bindingModel,
                const KEPortValueComponentStyling::Attributes& style, std::uint64_t component,
                kelvo::quiltwork::QWComponentSize size);

    // The editor class for the port, or none.
    static const KEPortValueEditorClass* componentClassToRenderPort(const KEPortModel& port);
    // A configured editor, or none when there is no class, no constructor or nothing to show. Callers
    // without a host pass KENotFound as component and may pass no path.
    static KEPortValueDynamicComponentRef createComponentWithPort(
        const KEPortModelRef& port, const KEPortValueEditorClass* componentClass, std::uint64_t component,
        const KEComponentIndexPathRef& path, KEPortValueLocation location,
        const std::vector<KELayerRowModelRef>& layerRowModels, bool isInput,
        const KEPortValueComponentStyling::Attributes& styling, const KEValueRef& value, bool editing,
        std::uint64_t editingSubport, std::uint64_t connectionDragIndex,
        const KEPortBindingModelRef& bindingModel, const std::shared_ptr<KEResourceManager>& resourceManager,
        const KEValueFormatterRef& valueFormatter);

    // What the editor of `componentClass` for `component` (KENotFound: the whole port) shows of `value`:
    // one number of a vector, or the value itself.
    static KEValueRef editorValueOf(const KEValueRef& value, const KEPortValueEditorClass* componentClass,
                                    std::uint64_t component);

    // While mounted in a view; else null.
    KEPortValueHostComponentController* hostController() const;
    const KEPortModelRef& port() const { return port_; }
    const KEComponentIndexPathRef& path() const { return path_; }
    bool canHaveFocus() const { return canHaveFocus_; }
    const std::shared_ptr<KEPortValuesManager>& manager() const { return manager_; }

    std::uint64_t identifier() const { return identifier_; }
    bool editing() const { return editing_; }
    std::uint64_t editingSubport() const { return editingSubport_; }
    std::uint64_t connectionDragIndex() const { return connectionDragIndex_; }
    const KEPortValueEditorClass* valueComponentClass() const { return valueComponentClass_; }
    const KEPortValueDynamicComponentRef& initialValueComponent() const { return initialValueComponent_; }
    const KEPortValueComponentStyling::Attributes& style() const { return style_; }
    KEPortValueLocation location() const { return location_; }
    std::uint64_t component() const { return component_; }
    const std::vector<KELayerRowModelRef>& layerRowModels() const { return layerRowModels_; }
    const KEPortBindingModelRef& bindingModel() const { return bindingModel_; }
    const std::shared_ptr<KEResourceManager>& resourceManager() const { return resourceManager_; }
    const KEValueFormatterRef& valueFormatter() const { return valueFormatter_; }
    // The initial editor's layout from the last layout pass.
    const kelvo::quiltwork::QWComponentLayout& calculatedLayout() const { return calculatedLayout_; }

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize,
                          const kelvo::quiltwork::QWComponentSize& restrictedToSize,
                          kelvo::quiltwork::QWSize relativeToParentSize) const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    // The host's view class.
    static const kelvo::quiltwork::QWViewClass& viewClass();

    // In a layout description the host shows its path, and below its own subtree the live editor's tree,
    // which its controller lays out apart.
    bool hasNestedController() const override;
    kelvo::quiltwork::QWComponentLayout nestedLayout() const override;
    std::string layoutDescriptionPath() const override;

  private:
    KEPortValueHostComponent(kelvo::quiltwork::QWComponentSize size);

    std::uint64_t identifier_ = 0;
    KEPortModelRef port_;
    KEComponentIndexPathRef path_;
    std::vector<KELayerRowModelRef> layerRowModels_;
    bool editing_ = false;
    std::uint64_t editingSubport_ = KENotFound;
    std::uint64_t connectionDragIndex_ = KENotFound;
    const KEPortValueEditorClass* valueComponentClass_ = nullptr;
    KEPortValueDynamicComponentRef initialValueComponent_;
    KEPortValueComponentStyling::Attributes style_;
    KEPortValueLocation location_ = KEPortValueLocation::PatchNode;
    std::uint64_t component_ = KENotFound;
    KEPortBindingModelRef bindingModel_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    KEValueFormatterRef valueFormatter_;
    mutable kelvo::quiltwork::QWComponentLayout calculatedLayout_;
    bool canHaveFocus_ = false;
    std::shared_ptr<KEPortValuesManager> manager_;
};

class KEPortValueHostComponentController final : public kelvo::quiltwork::QWComponentController,
                                                 public KEPortValueObserver,
                                                 public kelvo::quiltwork::QWComponentStateListener {
  public:
    KEPortValueHostComponentController();
    ~KEPortValueHostComponentController() override;

    // A new live value of the observed port (null: the port left the values, its default shows).
    void setValue(const KEValueRef& value, std::uint64_t port) override;

    const kelvo::quiltwork::QWComponentLayout& currentLayout() const { return currentLayout_; }
    const KEValueRef& value() const { return value_; }
    KEPortModelRef port() const;
    std::shared_ptr<const KEPortValueHostComponent> hostComponent() const;
    // The editor last built, and what is mounted for it.
    const KEPortValueDynamicComponentRef& valueComponent() const { return valueComponent_; }
    const kelvo::quiltwork::QWMountedComponents& mountedComponents() const { return mountedComponents_; }
    std::uint64_t observingIdentifier() const { return observingIdentifier_; }
    bool needsValueRemount() const { return needsValueRemount_; }

    // Asks for a rebuild and remount at the next layout pass of the host's view.
    void setNeedsValueRemount();
    // A new live value alone is shown in place by the mounted editor when it can (not editing, the same
    // shape); anything else rebuilds and remounts.
    void remountValueIfNeeded();
    // Rebuilds the editor, and mounts it when it changed.
    void mountValueComponent();
    // Takes over the editor class, first value and observed port from the host now owning the controller.
    void updateStateFromHostComponent();

    void didMount() override;
    void didRemount() override;
    void componentWillRelinquishView() override;

    void
    componentScopeHandleWithIdentifier(kelvo::quiltwork::QWComponentScopeHandleIdentifier handleIdentifier,
                                       kelvo::quiltwork::QWComponentScopeRootIdentifier rootIdentifier,
                                       kelvo::quiltwork::QWComponentStateUpdate update,
                                       kelvo::quiltwork::QWStateUpdateMode mode) override;

  private:
    void stopObserving();
    // Asks for a layout pass of the host's view; `rebuild` rules out showing the live value in place.
    void requestRemount(bool rebuild);
    bool showValueInPlace();

    kelvo::quiltwork::QWPendingStateUpdates pendingStateUpdates_;
    kelvo::quiltwork::QWComponentScopeRootRef scopeRoot_;
    const KEPortValueEditorClass* valueComponentClass_ = nullptr;
    std::uint64_t observingIdentifier_ = 0;
    std::weak_ptr<KEPortValuesManager> observedManager_;
    kelvo::quiltwork::QWComponentLayout currentLayout_;
    kelvo::quiltwork::QWMountedComponents mountedComponents_;
    bool needsValueRemount_ = false;
    bool needsRebuild_ = false;
    KEPortValueDynamicComponentRef valueComponent_;
    // The host and view size the editor was last built for.
    std::weak_ptr<const kelvo::quiltwork::QWComponent> mountedHost_;
    QSize mountedViewSize_;
    kelvo::quiltwork::QWComponentMemoizerStateRef memoizationState_;
    KEValueRef value_;
    // The view last asked for a pass, so that it can forget this controller when the controller goes first.
    QPointer<KEPortValueHostComponentView> askedView_;
};

// The host's view: its layout pass remounts the live editor when asked. Its first child is the wrapper the
// editor is mounted in. It draws nothing itself.
class KEPortValueHostComponentView final : public KEView, public KEDrawsNothing {
    Q_OBJECT

  public:
    explicit KEPortValueHostComponentView(QWidget* parent = nullptr);

  protected:
    void layoutPass() override;

  private:
    friend class KEPortValueHostComponentController;
    // The controller that asked for the coming pass: found without a lookup by view, which a frame of
    // live values would otherwise do once per host.
    KEPortValueHostComponentController* askingController_ = nullptr;
};
