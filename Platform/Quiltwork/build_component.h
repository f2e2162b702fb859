// QWBuildComponent: builds a component tree with its scopes.
//
// The builder makes the root component, usually by calling one factory that calls the others. Every scope
// opened meanwhile is looked up in the previous root's tree; the pending state updates of the scopes found
// are applied, in the order they were sent, before their factories read the state. The result holds the
// root component and the new scope root, which the caller keeps for the next build; the pending updates
// the caller passed are then spent and should be dropped.
//
// Builds may nest (a controller that builds and mounts a subtree of its own while its parent is mounted):
// each has its own root, updates and scopes.

#pragma once

#include "Quiltwork/component_scope.h"

#include <functional>
#include <memory>

namespace kelvo::quiltwork {

class QWComponent;
using QWComponentRef = std::shared_ptr<const QWComponent>;

struct QWBuildComponentResult {
    QWComponentRef component; // what the builder answered; may be null
    QWComponentScopeRootRef scopeRoot;
};

// `previousRoot` null: a root without listener, as for a first build that needs no updates.
QWBuildComponentResult QWBuildComponent(const QWComponentScopeRootRef& previousRoot,
                                        const QWPendingStateUpdates& pendingStateUpdates,
                                        const std::function<QWComponentRef()>& builder);

} // namespace kelvo::quiltwork
