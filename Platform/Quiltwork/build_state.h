// Inside the library: the state of a build in progress on this thread, shared by scopes, components and
// the memoizer. A build keeps a stack of scope frames, the innermost last: the frame of the root, then one
// per scope that a factory has open.

#pragma once

#include "Quiltwork/component_scope.h"

#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace kelvo::quiltwork::detail {

struct ListenerLink {
    QWComponentStateListener* listener = nullptr; // null once the listener is gone
};

using ScopeKey = std::pair<std::type_index, QWScopeIdentifier>;

struct ScopeNode {
    std::shared_ptr<QWComponentScopeHandle> handle; // null for the root
    std::map<ScopeKey, std::shared_ptr<const ScopeNode>> children;

    // Whether an update in `updates` is for this scope or one below it.
    bool hasPendingUpdates(const QWPendingStateUpdates& updates) const;
};

// Scope nodes added to a frame while a memoized factory ran, so that reusing its component can bring them
// over into the next build.
using ScopeRecord = std::vector<std::pair<ScopeKey, std::shared_ptr<const ScopeNode>>>;

struct ScopeFrame {
    const ScopeNode* previous = nullptr; // this scope in the previous build's tree, if it was there
    ScopeNode* next = nullptr;           // this scope in the tree being built
    const std::type_info* componentClass = nullptr; // null for the root frame
    std::shared_ptr<QWComponentScopeHandle> handle;
    std::vector<QWComponent*> candidates; // components made while this frame was the innermost
    std::vector<ScopeRecord*> recorders;  // memoized factories running at this level

    // Adds a child scope to the tree being built; false when one with the same key is there already.
    bool addChild(const ScopeKey& key, std::shared_ptr<const ScopeNode> node);
};

struct BuildState {
    const QWPendingStateUpdates* updates = nullptr;
    std::shared_ptr<ListenerLink> listener;
    QWComponentScopeRootIdentifier rootIdentifier = 0;
    std::vector<ScopeFrame*> frames;
    BuildState* outer = nullptr; // a build that was running on this thread when this one began
};

// The innermost build running on this thread, or null.
BuildState* currentBuild();
void setCurrentBuild(BuildState* build);

// Called by every component as it is made and destroyed, so that the scope open around it can hand it its
// handle when the scope closes.
void componentConstructed(QWComponent* component);
void componentDestroyed(QWComponent* component);

} // namespace kelvo::quiltwork::detail
