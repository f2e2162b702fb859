// KEBasicComponentHostView: the base view of every declaratively built screen. A subclass builds a
// component tree from its inputs (buildComponentFromInputs); the host rebuilds it when an input or a
// component's state changes, lays it out for its size range, mounts it into a root widget of its own,
// hands the layout to the subclass (updateOutputsFromLayout) and tells its delegate.
//
// The host is a KEView: its hit testing, layout pass and tracking area are the base view's. Nothing is
// rebuilt or laid out directly: input changes and state updates only mark the host, and its next layout
// pass (posted to the event loop, so any number of requests make one pass) or a forced update does the
// work:
//   1. nothing marked: nothing happens, and the delegate is not told;
//   2. a memoizer is opened from the last pass's state and stays open through build, layout and mount;
//   3. marked for a rebuild: build with the pending state updates (which are then spent), keep the new
//      scope root and component, and mark for a layout;
//   4. marked for a layout: lay out in the range the delegate gives (by default exactly the bounds, with
//      the bounds as parent size), mount with the previously mounted components, hand the layout to the
//      subclass (currentLayout still answers the previous one meanwhile), keep the layout and, after a
//      build, the memoizer's state (a pass without a build keeps the last build's, whose components the
//      next build can reuse);
//   5. tell the delegate.
// A request made during a pass marks the host again for a later pass. A resize marks it for a layout.
//
// A subclass whose tree leaves some parts unmounted (standing in for them) may mount such a part between
// passes (mountBesideCurrentLayout); until the next build the tree no longer says what is mounted, so the
// next pass, even one marked only for a layout, builds.
//
// A subclass may also show a change of its inputs without building (updateMountedViewsInPlace): a pass
// marked for a rebuild and nothing else (no state update, no new size) first asks it. When it answers
// that the mounted views show its inputs now, the pass ends there (the delegate is told); the tree then
// no longer says what is shown, so a later pass builds, unless the subclass again updates in place.
//
// Hover: as the pointer moves over the host (its tracking area, active in the active window), the views
// under it that ask for simple entered and exited notices (KELightweightMouseEnteredExited) get them when
// the view under the pointer changes: exits to the views of the old chain that are not in the new one,
// then entries to those of the new chain that are not in the old one. A view reused for another component
// counts as left and entered again.
//
// Clicks on the parts of the host where no component view lies go to the widget behind the host.
//
// Main thread only.

#pragma once

#include "Paneware/KEView.h"

#include "Quiltwork/component_layout.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/memoizer.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/size_range.h"

#include "Toolbin/weak_delegate.h"

#include <QPointer>

#include <vector>

class KEBasicComponentHostView;

class KEBasicComponentHostViewDelegate {
  public:
    virtual ~KEBasicComponentHostViewDelegate();
    // Before every layout: may change the range the tree is laid out in and the parent size its percentages
    // are of (both start as the bounds size).
    virtual void getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                              KEBasicComponentHostView& hostView) = 0;
    // After every update that did anything.
    virtual void componentHostViewDidUpdate(KEBasicComponentHostView& hostView) = 0;
};

// Views that want the host's simple hover notices implement this. The default handlers pass the notice on
// to the enclosing host view, as a view that does not handle it would: during a hover pass that is a
// programming error.
class KELightweightMouseEnteredExited {
  public:
    virtual ~KELightweightMouseEnteredExited();
    virtual bool wantsLightweightMouseEnteredExitedEvents() const;
    virtual void mouseEntered(QEvent* event);
    virtual void mouseExited(QEvent* event);
};

// Whether a view asks for the host's simple hover notices (views that do not implement the interface do
// not).
bool ke_wantsLightweightMouseEnteredExitedEvents(const QWidget* view);

// The component action with which components ask the host (or a popover controller) for a rebuild.
class KEComponentUpdateActions {
  public:
    virtual ~KEComponentUpdateActions();
    virtual void setNeedsComponentUpdate() = 0;
};

class KEBasicComponentHostView : public KEView,
                                 public kelvo::quiltwork::QWComponentStateListener,
                                 public KEComponentUpdateActions {
  public:
    explicit KEBasicComponentHostView(QWidget* parent = nullptr);
    ~KEBasicComponentHostView() override;

    // Marks the tree for a rebuild and asks for a layout pass.
    void setNeedsComponentUpdate() override;
    // Marks the tree for a layout and mount without a rebuild, and asks for a layout pass.
    void setNeedsComponentLayoutUpdate();
    // Runs the update now instead of at the next layout pass.
    void forceComponentUpdateIfNeeded();
    // Whether the next pass builds.
    bool needsComponentUpdate() const { return needsComponentUpdate_; }

    // The layout of the last pass; valid until the next pass replaces it.
    const kelvo::quiltwork::QWComponentLayout& currentLayout() const { return currentLayout_; }
    const kelvo::quiltwork::QWComponentRef& currentComponent() const { return currentComponent_; }
    const kelvo::quiltwork::QWMountedComponents& mountedComponents() const { return mountedComponents_; }
    // The view the tree is mounted in: the host's only child, at its size.
    KEView* rootView() const { return root_; }

    // Held weakly: a delegate that is a QObject is forgotten when it is destroyed; any other must clear
    // itself before it goes.
    KEBasicComponentHostViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEBasicComponentHostViewDelegate* delegate) { delegate_.set(delegate); }

    // The base view's hit test, except that the root view (where no component view lies) answers null.
    QWidget* hitTest(QPoint point) const override;

    // The tracking area's notices; each runs the hover pass.
    void mouseEntered(QEvent* event) override;
    void mouseMoved(QSinglePointEvent* event) override;
    void mouseExited(QEvent* event) override;

    void componentScopeHandleWithIdentifier(kelvo::quiltwork::QWComponentScopeHandleIdentifier handleIdentifier,
                                            kelvo::quiltwork::QWComponentScopeRootIdentifier rootIdentifier,
                                            kelvo::quiltwork::QWComponentStateUpdate update,
                                            kelvo::quiltwork::QWStateUpdateMode mode) override;

  protected:
    // The root component built from the subclass's inputs; the base builds nothing.
    virtual kelvo::quiltwork::QWComponentRef buildComponentFromInputs();
    // Right after mounting, with the new layout and what is mounted; the base does nothing.
    virtual void updateOutputsFromLayout(kelvo::quiltwork::QWComponentLayout& layout,
                                         const kelvo::quiltwork::QWMountedComponents& mountedComponents);

    // The base view's pass (the tracking area), then a changed size is noticed and what is marked updated.
    void layoutPass() override;
    // Mounts a laid-out part at `origin` (root view coordinates) beside what the last pass mounted, its
    // actions going to `supercomponent`; it joins mountedComponents(). Answers what was mounted.
    kelvo::quiltwork::QWMountedComponents
    mountBesideCurrentLayout(const kelvo::quiltwork::QWComponentLayout& layout,
                             kelvo::quiltwork::QWPoint origin,
                             const kelvo::quiltwork::QWComponentRef& supercomponent);
    // After views were changed in place (QWApplyMountedViewAttribute) to show what the tree's components do
    // not: like a part mounted beside, the next pass builds, so that no layout of the old tree undoes it.
    void viewsChangedBesideTree() {
        mountedBesideTree_ = true;
        updatedInPlace_ = false;
    }
    // For a pass marked for a rebuild and nothing else, before building: when the subclass can make the
    // mounted views show its inputs as a build and mount of them would, it does so and answers true, and
    // nothing is built. It is asked only while the views are those of the last pass (its own in-place
    // updates included). The base answers false.
    virtual bool updateMountedViewsInPlace();
    // After parts were mounted beside it: the last pass's layout with them in it, for currentLayout().
    void setCurrentLayoutWithPartsMountedBeside(kelvo::quiltwork::QWComponentLayout layout) {
        currentLayout_ = std::move(layout);
    }
    // For a subclass whose layout does not depend on the host's bounds, which it sets from the layout: the
    // bounds it has now ask for no new layout.
    void takeBoundsAsLaidOut() {
        boundsSizeForCurrentLayout_ = {static_cast<double>(width()), static_cast<double>(height())};
    }

    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void dirtySizeIfChanged();
    void updateComponentsIfNeeded();
    void processHover(QEvent* event, bool inside);
    std::vector<QWidget*> ancestorSet(QWidget* view) const;
    // The widget behind the host at `point` (host coordinates), or null.
    QWidget* widgetBehind(QPoint point) const;
    bool passToWidgetBehind(QMouseEvent* event);

    kelvo::quiltwork::QWComponentScopeRootRef scopeRoot_;
    KEView* root_;
    kelvo::quiltwork::QWComponentRef currentComponent_;
    kelvo::quiltwork::QWComponentLayout currentLayout_;
    kelvo::quiltwork::QWMountedComponents mountedComponents_;
    kelvo::quiltwork::QWPendingStateUpdates pendingStateUpdates_;
    kelvo::quiltwork::QWComponentMemoizerStateRef memoizerState_;
    kelvo::quiltwork::QWSize boundsSizeForCurrentLayout_{};
    QPointer<QWidget> hoverHitView_;
    kelvo::quiltwork::QWComponentRef hoverHitComponent_;
    bool processingHover_ = false;
    bool needsComponentUpdate_ = true;
    bool needsComponentLayoutUpdate_ = true;
    bool mountedBesideTree_ = false; // a part was mounted since the last build
    bool updatedInPlace_ = false;    // ... by nobody but the subclass's in-place updates
    kelvo::toolbin::WeakDelegate<KEBasicComponentHostViewDelegate> delegate_;
    QPointer<QWidget> pressTarget_;     // the widget behind that took the current press
};
