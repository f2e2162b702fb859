// Inside the library: what mounting records on components and controllers.

#pragma once

#include "Quiltwork/component.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace kelvo::quiltwork::detail {

struct ComponentMountState {
    bool mounted = false;
    QPointer<QWidget> view;      // the component's own view
    QPointer<QWidget> container; // the view that `frame` is in
    QWRect frame{};              // exact, in the container's coordinates
    std::weak_ptr<const QWComponent> supercomponent;
    bool hasSupercomponent = false;
    QPointer<QWidget> rootView; // where the mount began: the root's next responder without a supercomponent
};

struct ControllerMountState {
    bool mounted = false;
    QPointer<QWidget> view;
    std::weak_ptr<const QWComponent> lastMounted; // the version of the last mount, for didUpdateComponent
    std::uint64_t pass = 0;                       // the mount pass that mounted the controller last
};

} // namespace kelvo::quiltwork::detail
