#include "Quiltwork/component_scope.h"

#include "Quiltwork/build_state.h"
#include "Quiltwork/component.h"
#include "Quiltwork/component_controller.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <typeindex>
#include <utility>

namespace kelvo::quiltwork {

namespace {

std::atomic<std::int32_t> gNextGlobalIdentifier{1};

std::int32_t nextGlobalIdentifier() {
    return gNextGlobalIdentifier.fetch_add(1, std::memory_order_relaxed);
}

thread_local detail::BuildState* tCurrentBuild = nullptr;

} // namespace

namespace detail {

bool ScopeNode::hasPendingUpdates(const QWPendingStateUpdates& updates) const {
    if (updates.empty()) {
        return false;
    }
    if (handle && updates.count(handle->globalIdentifier()) != 0) {
        return true;
    }
    return std::any_of(children.begin(), children.end(),
                       [&](const auto& child) { return child.second->hasPendingUpdates(updates); });
}

bool ScopeFrame::addChild(const ScopeKey& key, std::shared_ptr<const ScopeNode> node) {
    if (!next->children.emplace(key, node).second) {
        return false;
    }
    for (ScopeRecord* recorder : recorders) {
        recorder->emplace_back(key, node);
    }
    return true;
}

BuildState* currentBuild() {
    return tCurrentBuild;
}

void setCurrentBuild(BuildState* build) {
    tCurrentBuild = build;
}

void componentConstructed(QWComponent* component) {
    BuildState* build = tCurrentBuild;
    if (build != nullptr && build->frames.size() > 1) {
        build->frames.back()->candidates.push_back(component);
    }
}

void componentDestroyed(QWComponent* component) {
    BuildState* build = tCurrentBuild;
    if (build == nullptr) {
        return;
    }
    for (auto frame = build->frames.rbegin(); frame != build->frames.rend(); ++frame) {
        std::vector<QWComponent*>& candidates = (*frame)->candidates;
        const auto found = std::find(candidates.rbegin(), candidates.rend(), component);
        if (found != candidates.rend()) {
            candidates.erase(std::next(found).base());
            return;
        }
    }
}

} // namespace detail

QWComponentStateListener::QWComponentStateListener() : link_(std::make_shared<detail::ListenerLink>()) {
    link_->listener = this;
}

QWComponentStateListener::~QWComponentStateListener() {
    link_->listener = nullptr;
}

QWComponentScopeRoot::QWComponentScopeRoot(QWComponentScopeRootIdentifier identifier,
                                           std::shared_ptr<detail::ListenerLink> listener,
                                           std::shared_ptr<const detail::ScopeNode> tree)
    : identifier_(identifier), listener_(std::move(listener)), tree_(std::move(tree)) {}

QWComponentScopeRootRef QWComponentScopeRoot::rootWithListener(QWComponentStateListener* listener) {
    return std::make_shared<const QWComponentScopeRoot>(
        nextGlobalIdentifier(), listener != nullptr ? listener->link_ : std::make_shared<detail::ListenerLink>(),
        std::make_shared<const detail::ScopeNode>());
}

QWComponentScopeRootRef QWComponentScopeRoot::withTree(std::shared_ptr<const detail::ScopeNode> tree) const {
    return std::make_shared<const QWComponentScopeRoot>(identifier_, listener_, std::move(tree));
}

std::string QWScopeIdentifier::description() const {
    if (const auto* number = std::get_if<std::uint64_t>(&value_)) {
        char buffer[24];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, *number).ptr);
    }
    if (const auto* text = std::get_if<std::string>(&value_)) {
        return '"' + *text + '"';
    }
    return {};
}

QWComponentScopeHandle::QWComponentScopeHandle(QWComponentScopeHandleIdentifier identifier,
                                               QWComponentScopeRootIdentifier rootIdentifier,
                                               std::shared_ptr<detail::ListenerLink> listener,
                                               QWComponentState state)
    : identifier_(identifier), rootIdentifier_(rootIdentifier), listener_(std::move(listener)),
      state_(std::move(state)) {}

QWComponentScopeHandle::~QWComponentScopeHandle() = default;

void QWComponentScopeHandle::updateState(QWComponentStateUpdate update, QWStateUpdateMode mode) const {
    if (!update || !listener_ || listener_->listener == nullptr) {
        return;
    }
    listener_->listener->componentScopeHandleWithIdentifier(identifier_, rootIdentifier_, std::move(update), mode);
}

QWComponentScope::QWComponentScope(const std::type_info& componentClass, QWScopeIdentifier identifier,
                                   const std::function<QWComponentState()>& initialState) {
    detail::BuildState* build = detail::currentBuild();
    if (build == nullptr) {
        detachedState_ = initialState ? initialState() : QWComponentState();
        return;
    }
    detail::ScopeFrame& parent = *build->frames.back();
    const detail::ScopeKey key{std::type_index(componentClass), std::move(identifier)};

    frame_ = std::make_unique<detail::ScopeFrame>();
    frame_->componentClass = &componentClass;

    const detail::ScopeNode* previous = nullptr;
    if (parent.previous != nullptr) {
        const auto found = parent.previous->children.find(key);
        if (found != parent.previous->children.end()) {
            previous = found->second.get();
        }
    }
    if (previous != nullptr && previous->handle) {
        handle_ = previous->handle;
        const auto [first, last] = build->updates->equal_range(handle_->identifier_);
        for (auto update = first; update != last; ++update) {
            if (update->second) {
                handle_->state_ = update->second(handle_->state_);
            }
        }
    } else {
        handle_ = std::make_shared<QWComponentScopeHandle>(nextGlobalIdentifier(), build->rootIdentifier,
                                                           build->listener,
                                                           initialState ? initialState() : QWComponentState());
    }

    auto node = std::make_shared<detail::ScopeNode>();
    node->handle = handle_;
    if (parent.addChild(key, node)) {
        frame_->previous = previous;
    } else {
        // Two scopes of one class with one identifier under one parent cannot both keep their state: the
        // second starts afresh every build and keeps nothing.
        KELog("Quiltwork: scope collision for " + std::string(componentClass.name()) + " with identifier " +
              key.second.description() + "; its state will not be kept");
        handle_ = std::make_shared<QWComponentScopeHandle>(nextGlobalIdentifier(), build->rootIdentifier, nullptr,
                                                           initialState ? initialState() : QWComponentState());
        node->handle = handle_;
        collisionNode_ = node;
    }
    frame_->next = node.get();
    frame_->handle = handle_;
    build->frames.push_back(frame_.get());
}

QWComponentScope::~QWComponentScope() {
    if (!frame_) {
        return;
    }
    detail::BuildState* build = detail::currentBuild();
    if (build == nullptr || build->frames.empty() || build->frames.back() != frame_.get()) {
        KELog("Quiltwork: a component scope closed out of order");
        return;
    }
    build->frames.pop_back();

    // The outermost component of the scope's class made inside the scope is the one the scope is for: it is
    // made last, after the children it holds.
    const auto owner = std::find_if(frame_->candidates.rbegin(), frame_->candidates.rend(),
                                    [&](QWComponent* candidate) { return typeid(*candidate) == *frame_->componentClass; });
    if (owner == frame_->candidates.rend()) {
        return;
    }
    QWComponent& component = **owner;
    component.scopeHandle_ = handle_;
    if (!handle_->controller_) {
        handle_->controller_ = component.newController();
        if (handle_->controller_) {
            handle_->controller_->handle_ = handle_.get();
        }
    }
    if (QWComponentController* controller = handle_->controller_.get(); controller != nullptr && !controller->isMounted()) {
        controller->component_ = component.weak_from_this();
    }
}

const QWComponentState& QWComponentScope::state() const {
    return handle_ ? handle_->state() : detachedState_;
}

} // namespace kelvo::quiltwork
