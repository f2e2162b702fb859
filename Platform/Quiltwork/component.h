// QWComponent: the immutable unit of a declarative screen. A component is built once, by a factory, from
// all of its inputs; a screen that changes builds new components. It holds a view configuration (the view
// that shows it, if any, and that view's attributes) and the size its builder asked for, and it knows how
// to lay itself out.
//
// Components live in std::shared_ptr<const ...> only (the factories make them so): layouts keep them
// alive and the mounting layer tells them apart by identity.
//
// Layout: a parent calls layoutThatFits(range, parentSize). The component's own QWComponentSize is
// resolved against parentSize (so percentages are of the parent) and intersected with the range, and
// computeLayoutThatFits answers the layout. Subclasses override one of the two computeLayoutThatFits:
// the three-argument one when they need the parent size or their unresolved size (containers pass a
// parent size on to their children), the one-argument one otherwise. The plain component is a leaf of
// the smallest size its range allows.
//
// A component made inside a scope of its class (QWComponentScope) acquires the scope, and with it the
// scope's controller when its class makes one (newController). Once mounted (QWMountComponentLayout) it
// knows its view and frame (viewContext) and the component that contains it; in the responder chain its
// next responder is its controller, or else that containing component.

#pragma once

#include "Quiltwork/component_controller.h"
#include "Quiltwork/component_layout.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/component_size.h"
#include "Quiltwork/geometry.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/size_range.h"
#include "Quiltwork/view_configuration.h"

#include <cstdint>
#include <memory>

namespace kelvo::quiltwork {

namespace detail {
struct ComponentMountState;
} // namespace detail

class QWComponent : public QWResponder, public std::enable_shared_from_this<QWComponent> {
  public:
    // A leaf: a view of the given configuration at the given size.
    static QWComponentRef newWithView(QWComponentViewConfiguration view, QWComponentSize size);

    virtual ~QWComponent();
    QWComponent(const QWComponent&) = delete;
    QWComponent& operator=(const QWComponent&) = delete;

    const QWComponentViewConfiguration& viewConfiguration() const { return view_; }
    const QWComponentSize& size() const { return size_; }

    // The layout of this component within `constrainedSize`, relative to `parentSize` (whose dimensions
    // may be kQWComponentParentDimensionUndefined). The range is normalized first (see QWSizeRange), and
    // the layout's size always lies within it: a size a subclass answers outside it is clamped.
    QWComponentLayout layoutThatFits(const QWSizeRange& constrainedSize, QWSize parentSize) const;

    // Resolves `restrictedToSize` against `relativeToParentSize`, intersects it with `constrainedSize`
    // (which wins where they disagree) and asks the one-argument form.
    virtual QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                    const QWComponentSize& restrictedToSize,
                                                    QWSize relativeToParentSize) const;
    // The plain component's layout: itself at the range's minimum size, no children.
    virtual QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const;

    // Whether a memoizer open around a layout pass may hand back this component's layout from the last
    // pass for the same range and parent size (see memoizer.h). Components whose layout depends on nothing
    // but their fields answer true; the default is false.
    virtual bool shouldMemoizeLayout() const;

    // Scope and controller.
    // The controller a new scope of this component's class keeps; null (the default) for none.
    virtual std::shared_ptr<QWComponentController> newController() const;
    // Null when the component acquired no scope.
    const std::shared_ptr<QWComponentScopeHandle>& scopeHandle() const { return scopeHandle_; }
    QWComponentController* controller() const;
    // Sends an update of the component's scope state (dropped when it has no scope).
    void updateState(QWComponentStateUpdate update, QWStateUpdateMode mode) const;

    // Mounting.
    // For components whose view shows more than its attributes say (a table's rows): called after every
    // mount of the component on its view, and when the component leaves the view. The base does nothing.
    virtual void didMountView(QWidget* view) const;
    virtual void willUnmountView(QWidget* view) const;
    // The widget the children are mounted in, once the component's own view is mounted with `layout`:
    // the view itself, unless the view keeps its content in an inner widget (a scroll view's document
    // view), which the component then answers, set up for `layout`. Children are placed in it relative
    // to the component's frame. Called at every mount that gives the component a view; null means `view`.
    virtual QWidget* childMountView(QWidget* view, const QWComponentLayout& layout) const;
    // Whether a mount may leave this component's children as they are when the component has its view
    // of the last mount, at the same frame, with the same layout below it (components, sizes and
    // positions): their views, attributes and controllers are then untouched (no didRemount). For
    // components with a view whose subtree depends on nothing but its layout, mounted in large numbers
    // (the nodes of a graph); the default is false.
    virtual bool remountsChildrenOnlyWhenChanged() const;
    // Widgets are reused by view class and position among their siblings; a component whose siblings come
    // and go (a node among the nodes of a graph) answers an identity (non-zero, unique among the siblings
    // of its view class) under which it gets back the widget it had, wherever it stands. The default, 0,
    // reuses by position.
    virtual std::uint64_t viewReuseIdentity() const;
    bool isMounted() const;
    QWComponentViewContext viewContext() const;
    // The component that contains this one in the mounted tree (or the one given to the mount for its
    // root); null when not mounted or at the root without one.
    QWComponentRef supercomponent() const;
    // The controller; else the supercomponent; else, at the root of a mount, the widget the tree is
    // mounted in; none when not mounted.
    QWResponderRef nextResponder() const override;
    // What follows the controller in the chain: the supercomponent, or the widget the tree is mounted in.
    QWResponderRef nextResponderAfterController() const;

  protected:
    QWComponent(QWComponentViewConfiguration view, QWComponentSize size);

    // This component as the layouts hold it.
    QWComponentRef self() const { return shared_from_this(); }

  private:
    friend class QWComponentScope;
    friend class QWComponentMounter;

    QWComponentViewConfiguration view_;
    QWComponentSize size_;
    mutable std::shared_ptr<QWComponentScopeHandle> scopeHandle_;
    mutable std::unique_ptr<detail::ComponentMountState> mount_;
};

} // namespace kelvo::quiltwork
