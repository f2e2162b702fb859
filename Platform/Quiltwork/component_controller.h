// QWComponentController: the behaviour of a component, which lives as long as the component's scope.
//
// Components are immutable and rebuilt often; a controller is made once, when a component of a class that
// has one (see QWComponent::newController) first acquires its scope, and every later version of the
// component built in that scope shares it. It knows the version that owns it now, that version's view
// while it is mounted, and it hears of the mounting:
//
// - first mount: componentDidAcquireView (when the component has a view; before its children are mounted),
//   then didMount, then didUpdateComponent (after the children);
// - remount (the tree was mounted again with this scope still in it): componentWillRelinquishView and
//   componentDidAcquireView when the component's view changed, then didRemount, then didUpdateComponent
//   when a new version of the component took over;
// - unmount: willUnmount, then componentWillRelinquishView when it had a view.
//
// didUpdateComponent thus comes after every mount in which the mounted version is not the one mounted
// last, the first mount included. The base versions of the hooks do nothing.
//
// In the responder chain the controller comes right after its component and before the component that
// contains it. Main thread only.

#pragma once

#include "Quiltwork/component_scope.h"
#include "Quiltwork/geometry.h"
#include "Quiltwork/responder.h"

#include <memory>

class QWidget;

namespace kelvo::quiltwork {

class QWComponent;
using QWComponentRef = std::shared_ptr<const QWComponent>;

// Where a mounted component shows: its own view and that view's bounds, or, for a component without a view
// of its own, the view it lies in and its frame there.
struct QWComponentViewContext {
    QWidget* view = nullptr; // null when not mounted
    QWRect frame{};
};

namespace detail {
struct ControllerMountState;
} // namespace detail

class QWComponentController : public QWResponder {
  public:
    ~QWComponentController() override;
    QWComponentController(const QWComponentController&) = delete;
    QWComponentController& operator=(const QWComponentController&) = delete;

    // The version of the component that owns the controller: the one mounted last, or before any mount the
    // one that made it. Null once that version is gone.
    QWComponentRef component() const;
    // The component's own view while it is mounted, else null.
    QWidget* view() const;
    QWComponentViewContext viewContext() const;
    bool isMounted() const;

    // The state of the controller's scope, and updates to it (applied at the next build).
    const QWComponentState& state() const;
    void updateState(QWComponentStateUpdate update, QWStateUpdateMode mode) const;

    virtual void didMount();
    virtual void didRemount();
    virtual void didUpdateComponent();
    virtual void willUnmount();
    virtual void componentDidAcquireView();
    virtual void componentWillRelinquishView();

    // The component that contains the controller's component, or at the root of a mount what the root
    // leads to (see QWComponent::nextResponder).
    QWResponderRef nextResponder() const override;

  protected:
    QWComponentController();

  private:
    friend class QWComponentScope;
    friend struct detail::ControllerMountState;
    friend class QWComponentMounter;

    std::weak_ptr<const QWComponent> component_;
    QWComponentScopeHandle* handle_ = nullptr; // the handle owns the controller
    std::unique_ptr<detail::ControllerMountState> mount_;
};

} // namespace kelvo::quiltwork
