// Component scopes: how immutable components keep state across rebuilds.
//
// A component factory that needs state or a controller opens a QWComponentScope for its component class
// and an identifier chosen from its inputs, reads the scope's state, and builds its component; the
// component of that class made while the scope is open acquires the scope. Scopes nest as their factories
// do: a scope is found again in the next build when it is opened under the same parent scope with the
// same class and identifier. Its state (an immutable value) then carries over, with the state updates
// sent to it since the last build applied in the order they were sent; its controller carries over too.
//
// Scopes live in a tree held by a QWComponentScopeRoot. Each build (QWBuildComponent) starts from the
// root of the previous build and answers a new root; a state update goes to the root's listener, which
// collects it and asks for the next build. Scopes opened outside any build keep nothing: they give their
// initial state and no controller. Main thread only.

#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>

namespace kelvo::quiltwork {

class QWComponent;
class QWComponentController;
class QWComponentScopeHandle;

// An immutable state value of any type, or none. Copies share the value.
class QWComponentState {
  public:
    QWComponentState() = default;

    template <class T> static QWComponentState make(T value) {
        return share(std::make_shared<const T>(std::move(value)));
    }
    template <class T> static QWComponentState share(std::shared_ptr<const T> value) {
        QWComponentState state;
        state.type_ = value ? &typeid(T) : nullptr;
        state.value_ = std::move(value);
        return state;
    }

    bool hasValue() const { return value_ != nullptr; }
    // The value when it is a T, else null.
    template <class T> const T* get() const {
        return type_ != nullptr && *type_ == typeid(T) ? static_cast<const T*>(value_.get()) : nullptr;
    }
    // The same value object (not an equal one).
    bool isSameAs(const QWComponentState& other) const { return value_ == other.value_; }

  private:
    std::shared_ptr<const void> value_;
    const std::type_info* type_ = nullptr;
};

// A function from a scope's state to its next state.
using QWComponentStateUpdate = std::function<QWComponentState(const QWComponentState&)>;

// How soon the sender wants an update applied; listeners may treat both alike (the host views wait for
// their next layout pass either way).
enum class QWStateUpdateMode { Asynchronous, Synchronous };

using QWComponentScopeHandleIdentifier = std::int32_t;
using QWComponentScopeRootIdentifier = std::int32_t;

// State updates waiting for the next build, by scope: several for one scope stay in the order they came
// (a multimap keeps equal keys in insertion order).
using QWPendingStateUpdates = std::multimap<QWComponentScopeHandleIdentifier, QWComponentStateUpdate>;

namespace detail {
struct ListenerLink;
struct ScopeNode;
struct ScopeFrame;
} // namespace detail

// Receives the state updates of every scope under the roots made with it. The listener need not outlive
// the scopes: when it is destroyed, later updates are dropped.
class QWComponentStateListener {
  public:
    virtual void componentScopeHandleWithIdentifier(QWComponentScopeHandleIdentifier handleIdentifier,
                                                    QWComponentScopeRootIdentifier rootIdentifier,
                                                    QWComponentStateUpdate update, QWStateUpdateMode mode) = 0;

  protected:
    QWComponentStateListener();
    virtual ~QWComponentStateListener();
    QWComponentStateListener(const QWComponentStateListener&) = delete;
    QWComponentStateListener& operator=(const QWComponentStateListener&) = delete;

  private:
    friend class QWComponentScopeRoot;
    std::shared_ptr<detail::ListenerLink> link_;
};

// The tree of scopes of one screen, as the latest build left it. Immutable: a build answers a new root
// with the same identifier and listener.
class QWComponentScopeRoot {
  public:
    static std::shared_ptr<const QWComponentScopeRoot> rootWithListener(QWComponentStateListener* listener);

    QWComponentScopeRootIdentifier globalIdentifier() const { return identifier_; }

    // For the build: a root like this one holding `tree`.
    std::shared_ptr<const QWComponentScopeRoot> withTree(std::shared_ptr<const detail::ScopeNode> tree) const;
    const std::shared_ptr<const detail::ScopeNode>& tree() const { return tree_; }
    const std::shared_ptr<detail::ListenerLink>& listenerLink() const { return listener_; }

    QWComponentScopeRoot(QWComponentScopeRootIdentifier identifier, std::shared_ptr<detail::ListenerLink> listener,
                         std::shared_ptr<const detail::ScopeNode> tree);

  private:
    QWComponentScopeRootIdentifier identifier_;
    std::shared_ptr<detail::ListenerLink> listener_;
    std::shared_ptr<const detail::ScopeNode> tree_;
};

using QWComponentScopeRootRef = std::shared_ptr<const QWComponentScopeRoot>;

// The identifier of a scope among the scopes of its class under one parent: none, a number or a string.
// Signed numbers are kept as their unsigned 64-bit pattern, so -1 and 2^64 - 1 name the same scope.
class QWScopeIdentifier {
  public:
    QWScopeIdentifier() = default;
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    QWScopeIdentifier(I number) : value_(static_cast<std::uint64_t>(number)) {}
    QWScopeIdentifier(std::string text) : value_(std::move(text)) {}
    QWScopeIdentifier(const char* text) : value_(std::string(text)) {}

    auto operator<=>(const QWScopeIdentifier&) const = default;
    bool operator==(const QWScopeIdentifier&) const = default;

    // For messages: "" for none, the number, or the string in quotes.
    std::string description() const;

  private:
    std::variant<std::monostate, std::uint64_t, std::string> value_;
};

// The lasting part of a scope, shared by every version of its component: its state, its controller and
// where its state updates go.
class QWComponentScopeHandle {
  public:
    QWComponentScopeHandleIdentifier globalIdentifier() const { return identifier_; }
    QWComponentScopeRootIdentifier rootIdentifier() const { return rootIdentifier_; }
    const QWComponentState& state() const { return state_; }
    // Null when the component class makes none.
    QWComponentController* controller() const { return controller_.get(); }

    // Sends the update to the listener of the scope's root, to be applied at the next build.
    void updateState(QWComponentStateUpdate update, QWStateUpdateMode mode) const;

    QWComponentScopeHandle(QWComponentScopeHandleIdentifier identifier, QWComponentScopeRootIdentifier rootIdentifier,
                           std::shared_ptr<detail::ListenerLink> listener, QWComponentState state);
    ~QWComponentScopeHandle();
    QWComponentScopeHandle(const QWComponentScopeHandle&) = delete;
    QWComponentScopeHandle& operator=(const QWComponentScopeHandle&) = delete;

  private:
    friend class QWComponentScope;
    friend class QWComponentMemoizer;
    friend struct detail::ScopeNode;

    QWComponentScopeHandleIdentifier identifier_;
    QWComponentScopeRootIdentifier rootIdentifier_;
    std::shared_ptr<detail::ListenerLink> listener_;
    QWComponentState state_;
    std::shared_ptr<QWComponentController> controller_;
};

// Opened in a component's factory, for as long as the factory builds: see the file comment. The initial
// state is asked for only when the scope is new.
class QWComponentScope {
  public:
    QWComponentScope(const std::type_info& componentClass, QWScopeIdentifier identifier = {},
                     const std::function<QWComponentState()>& initialState = {});
    ~QWComponentScope();
    QWComponentScope(const QWComponentScope&) = delete;
    QWComponentScope& operator=(const QWComponentScope&) = delete;

    const QWComponentState& state() const;
    // Null outside a build.
    const std::shared_ptr<QWComponentScopeHandle>& handle() const { return handle_; }

  private:
    std::shared_ptr<QWComponentScopeHandle> handle_;
    QWComponentState detachedState_; // outside a build
    std::unique_ptr<detail::ScopeFrame> frame_; // in a build
    std::shared_ptr<detail::ScopeNode> collisionNode_; // the node of a scope that collided, kept by nobody
};

} // namespace kelvo::quiltwork
