// Inside the library: what mounting records on components and controllers.

#pragma once

#include "Quiltwork/component.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo::quiltwork::detail {

struct ComponentMountState {
    bool mounted = false;
    QPointer<QWidget> view;      // the component's own view
    QPointer<QWidget> container; // the view that `frame` is in
    QWRect frame{};              // exact, in the container's coordinates
    std::weak_ptr<const QWComponent> supercomponent;
    bool hasSupercomponent = false;
    QPointer<QWidget> rootView; // where the mount began: the root's next responder without a supercomponent
    // For components that remount their children only when changed: the layout last mounted below the
    // component (its size, insets and children; not the layout itself, which would hold the component)
    // and the components mounted under it then.
    std::optional<QWSize> mountedSize;
    QWEdgeInsets mountedInsets{};
    std::vector<QWComponentLayoutChild> mountedChildren;
    std::vector<std::weak_ptr<const QWComponent>> subtree;
};

struct ControllerMountState {
    bool mounted = false;
    QPointer<QWidget> view;
    std::weak_ptr<const QWComponent> lastMounted; // the version of the last mount, for didUpdateComponent
    std::uint64_t pass = 0;                       // the mount pass that mounted the controller last
};

} // namespace kelvo::quiltwork::detail
